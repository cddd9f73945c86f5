// Not a test by itself: plays a song through the preview and the system's
// real audio output, pressing the preview's controls on a timetable and
// logging what it did, for tests/sound_check.py to judge the recording.
// Usage: preview_sound_player SONG short|full
// Prints one JSON object a line; exits 77 when there is no audio output.
#include "app/PreviewWindow.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "lha/LhaArchive.h"
#include "song/PackedSongLoader.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using velmora::PreviewTransport;

class NoDisplay final : public velmora::SongInfoDisplay {
    void SetSongInfoText(velmora::SongInfoField, std::string_view) override {}
    void EnableSettingsControls() override {}
    void ShowUnsupportedType(std::string_view) override {}
};

struct Step {
    double At;  // seconds after Play
    const char* Action;
};

// The setting changed while the MIDI side plays: voice A's instrument
// becomes General MIDI 74, the flute (the check renders both conversions).
constexpr int OtherProgram = 73;

const std::vector<Step> ShortPlan = {
    {0.0, "play"},    {2.0, "midi"},    {3.5, "original"}, {4.5, "pause"},
    {5.0, "play"},    {6.0, "midi"},    {7.0, "setting"},  {8.5, "quit"},
};
const std::vector<Step> FullPlan = {
    {0.0, "play"},      {3.0, "midi"},     {5.0, "original"}, {7.0, "midi"},     {9.0, "original"},
    {11.0, "midi"},     {13.0, "original"}, {14.0, "pause"},   {15.0, "play"},    {16.0, "midi"},
    {17.5, "setting"},  {19.0, "mute"},    {20.0, "unmute"},  {21.0, "original"}, {24.5, "quit"},
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SONG short|full\n", argv[0]);
        return 2;
    }
    const std::vector<Step>& plan = QByteArray(argv[2]) == "full" ? FullPlan : ShortPlan;

    auto song = std::make_unique<velmora::SongRegisters>();
    velmora::TLhaArchive archive;
    NoDisplay display;
    try {
        velmora::LoadChosenSongFile(std::filesystem::path(QString::fromLocal8Bit(argv[1]).toStdU16String()), archive,
                                    *song, display);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    // Song timing: a frame of the MIDI side lasts as long as the chip's.
    velmora::ConversionSettings settings;
    settings.Timing = velmora::TimingMode::Song;

    auto preview = std::make_unique<velmora::PreviewWindow>();
    PreviewTransport& transport = preview->Transport();
    if (!transport.Unavailable().isEmpty()) {
        std::printf("{\"skip\": \"%s\"}\n", qPrintable(transport.Unavailable()));
        return 77;
    }
    velmora::NoteModel model = velmora::BuildNoteModel(*song, settings);
    std::printf("{\"rate\": %d, \"ticksPerFrame\": %d, \"ticksPerQuarter\": %d, \"tempo\": %u, \"frameRate\": %d}\n",
                transport.Output().SampleRate(), model.Time.TicksPerFrame, model.Time.TicksPerQuarter,
                model.Time.MicrosecondsPerQuarter, song->FrameRate);
    preview->ShowModel(model, song.get());
    preview->show();
    QElapsedTimer clock;
    const auto log = [&](const char* action) {
        const bool midi = transport.CurrentSide() == PreviewTransport::Side::Midi;
        std::printf("{\"t\": %.4f, \"action\": \"%s\", \"heard\": %.3f, \"side\": \"%s\", \"held\": %lld, "
                    "\"dropouts\": %lld, \"problem\": \"%s\"}\n",
                    clock.isValid() ? clock.nsecsElapsed() / 1e9 : 0.0, action, transport.HeardFrame(),
                    midi ? "midi" : "original", static_cast<long long>(transport.Output().Held()),
                    static_cast<long long>(transport.Dropouts()), qPrintable(transport.Problem()));
        std::fflush(stdout);
    };
    const auto click = [&](const char* name) {
        if (auto* button = preview->findChild<QAbstractButton*>(QLatin1String(name)))
            button->click();
    };
    // The SoundFont loads in the background; the plan starts once both
    // sides are ready.
    while (transport.Loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    transport.WaitForSound();
    if (!transport.MidiUnavailable().isEmpty()) {
        std::printf("{\"skip\": \"%s\"}\n", qPrintable(transport.MidiUnavailable()));
        return 77;
    }

    std::vector<Step> steps = plan;
    std::size_t next = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    int sinceLog = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = clock.isValid() ? clock.nsecsElapsed() / 1e9 : 0;
        if (++sinceLog >= 20) {
            sinceLog = 0;
            log("playhead");
        }
        if (next >= steps.size() || now < steps[next].At)
            return;
        const double due = steps[next].At;
        const QByteArray action = steps[next++].Action;
        if (action == "play") {
            if (!clock.isValid())
                clock.start();
            click("playButton");
        } else if (action == "pause") {
            click("playButton");
        } else if (action == "midi") {
            click("midiButton");
        } else if (action == "original") {
            click("originalButton");
        } else if (action == "setting") {
            velmora::ConversionSettings other = settings;
            other.Programs[0] = OtherProgram;
            preview->ShowModel(velmora::BuildNoteModel(*song, other), song.get());
        } else if (action == "mute") {
            click("muteButton0");
        } else if (action == "unmute") {
            click("muteButton0");
        } else if (action == "quit") {
            log("quit");
            // Quitting while it plays and while a SoundFont loads returns at once.
            QElapsedTimer closing;
            closing.start();
            if (const auto& soundFont = transport.SoundFont())
                transport.SetSoundFont(soundFont->parent_path() / "." / soundFont->filename());
            preview.reset();
            std::printf("{\"closed\": %.4f}\n", closing.nsecsElapsed() / 1e9);
            std::fflush(stdout);
            app.quit();
            return;
        }
        log(action.constData());
        // A slow step (a setting change of a long song in a sanitizer build
        // converts for seconds) moves the rest on, so that they stay apart.
        const double late = clock.nsecsElapsed() / 1e9 - due;
        if (late > 0.1)
            for (std::size_t i = next; i < steps.size(); ++i)
                steps[i].At += late;
    });
    ticks.start();
    return QApplication::exec();
}
