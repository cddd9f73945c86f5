// Draws the main window with a song loaded, the about box and the preview
// of a song (song timing on, playing where there is a sound server) into
// PNG files for the README.
// Usage: window_screenshot SONG WINDOW.png [ABOUT.png [PREVIEW.png [PREVIEW-SONG]]]
#include "app/MainWindow.h"
#include "app/AboutBox.h"
#include "app/PreviewWindow.h"
#include "convert/ConversionSettings.h"
#include "midi/MidiWriter.h"
#include "song/SongRegisters.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Lets the event loop run for `milliseconds`, or until `done` says so.
void Wait(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds && !(done && done()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SONG WINDOW.png [ABOUT.png [PREVIEW.png [PREVIEW-SONG]]]\n", argv[0]);
        return 2;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));

    auto store = std::make_unique<velmora::SongRegisters>();
    velmora::ConversionSettings settings;
    velmora::MidiWriter writer;
    velmora::ScriptedDialogs dialogs;
    // The classic defaults, whatever this user's settings are.
    QTemporaryDir folder;
    QSettings remembered(folder.filePath(QStringLiteral("velmora.ini")), QSettings::IniFormat);
    velmora::MainWindow form(*store, settings, writer, dialogs, remembered);
    form.show();
    dialogs.FilesToChoose.push_back(QString::fromLocal8Bit(argv[1]));
    form.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
    for (const auto& message : dialogs.Messages)
        std::fprintf(stderr, "%s\n", qPrintable(message.Text));
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    if (argc > 3) {
        velmora::AboutBox about(&form);
        about.show();
        QApplication::processEvents();
        if (!about.grab().save(QString::fromLocal8Bit(argv[3])))
            return 1;
    }
    if (argc > 4) {
        if (argc > 5) {
            dialogs.FilesToChoose.push_back(QString::fromLocal8Bit(argv[5]));
            form.findChild<QPushButton*>(QStringLiteral("loadButton"))->click();
        }
        // Song timing, so that the axis counts bars and beats.
        form.findChild<QCheckBox*>(QStringLiteral("songTimingCheckBox"))->click();
        form.findChild<QPushButton*>(QStringLiteral("previewButton"))->click();
        velmora::PreviewWindow* preview = form.Preview();
        if (!preview)
            return 1;
        preview->resize(860, 520);
        preview->Roll().SetPixelsPerFrame(1.25);
        // Heard from the conversion a few seconds in, where a sound server runs.
        velmora::PreviewTransport& transport = preview->Transport();
        Wait(30000, [&] { return !transport.Loading(); });
        if (transport.Unavailable().isEmpty() && transport.MidiUnavailable().isEmpty()) {
            preview->findChild<QAbstractButton*>(QStringLiteral("midiButton"))->click();
            preview->findChild<QAbstractButton*>(QStringLiteral("playButton"))->click();
            Wait(4000);
        }
        Wait(200);
        const bool saved = preview->grab().save(QString::fromLocal8Bit(argv[4]));
        transport.Pause();
        if (!saved)
            return 1;
    }
    for (const auto& message : dialogs.Messages)
        if (message.Kind != QStringLiteral("help"))
            return 1;
    return 0;
}
