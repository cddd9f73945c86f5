// The main window: its start state, both load routes, the settings
// handlers, Convert and the outer error handler.
#include "app/AdvancedDialog.h"
#include "app/MainWindow.h"
#include "app/PreviewWindow.h"
#include "app/StartArguments.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "midi/MidiWriter.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "support/MidiEvents.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QPushButton>
#include <QSettings>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace velmora;

namespace {

// The test data folder comes from the build as a quoted string, so the compiler joins it with
// "/gui/" into one literal.
QString DataFile(const char* name)
{
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/gui/") + QLatin1String(name);
}

QByteArray Contents(const QString& fileName)
{
    // A file that is missing or cannot be opened reads as empty, so a check such as
    // startsWith("MThd") fails on it instead of stopping the run, and QTRY_VERIFY can call this
    // again until the file is there.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Drives a real MainWindow with mouse, key and drop events and checks the settings, the controls
// and the written MIDI files. Qt Test runs the private slots as tests, with init() before and
// cleanup() after each test or data row; a slot whose name ends in _data supplies the rows for its
// namesake. File, folder and message boxes go through ScriptedDialogs, which takes its answers
// beforehand and records what was shown.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The window is built on store, settings, writer, dialogs and remembered, which stay owned
    // here, so they must outlive it. Tests read store and settings directly to see what the window
    // put there.
    std::unique_ptr<SongRegisters> store;
    std::unique_ptr<ConversionSettings> settings;
    std::unique_ptr<MidiWriter> writer;
    // Tests fill FilesToChoose, FoldersToChoose, YesNoAnswers or OwnDialog before the click that
    // needs them, and afterwards read Messages, FileDialogs and the members that begin with Last.
    // Messages adds up over a whole test, so a check on its size counts the earlier boxes too.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<QTemporaryDir> folder;
    // Kept in an INI file inside folder, apart from any settings the user has. It outlives form,
    // so a second window made in the same test reads what the first one stored.
    std::unique_ptr<QSettings> remembered;

    template <typename T>
    T& Control(const char* name)
    {
        // Looks a control up by type and object name, so a renamed object in the window shows up
        // here. A reference cannot be null, and QVERIFY can only leave a function that returns
        // nothing; qFatal therefore stops the whole run.
        T* control = form->findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return *control;
    }

    // The song information fields, 1 (title) to 5 (length).
    static constexpr const char* FieldNames[] = {"titleField", "authorField", "commentField",
                                                 "formatField", "lengthField"};
    // The number counts from 1 and must stay within 5: Field(5) reads FieldNames[4], the length.
    QString Field(int number) { return Control<QLineEdit>(FieldNames[number - 1]).text(); }

    // A copy of a test song in the test's own folder, under a name of choice.
    QString SongCopy(const char* source, const QString& name)
    {
        // QFile::copy refuses to replace a file, so an older copy of that name goes first. Working
        // on a copy also keeps the MIDI file, which Convert writes beside the song, out of the
        // test data.
        const QString target = folder->filePath(name);
        QFile::remove(target);
        if (!QFile::copy(DataFile(source), target))
            qFatal("cannot copy %s", source);
        return target;
    }

    void LoadThroughDialog(const QString& fileName)
    {
        // An empty name stands for a cancelled dialog. The click runs the window's handler before
        // it returns, so the load has succeeded or failed by the time this function ends.
        dialogs->FilesToChoose.push_back(fileName);
        QTest::mouseClick(&Control<QPushButton>("loadButton"), Qt::LeftButton);
    }

    void Drop(const QStringList& fileNames)
    {
        // Plays the two events a drop consists of. The window has to accept the enter event before
        // the drop counts, and the point (150, 150) lies inside its 329 by 446 pixels.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& name : fileNames)
            urls.append(QUrl::fromLocalFile(name));
        data.setUrls(urls);
        const QPoint at(150, 150);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QVERIFY(drop.isAccepted());
        // The load runs once the drop is over.
        QCoreApplication::processEvents();
    }

    // Enabled state, in the order presetList, tempoBar, centerFrequencyBar, convertButton,
    // tempoLabel, centerFrequencyLabel, sensitivityBar, sensitivityLabel, chordsCheckBox, helpButton, loadButton, aboutButton, exitButton.
    QList<bool> EnabledStates()
    {
        // Two tests compare the result as a whole list, one before and one after a load. A name
        // added here needs a value at the same place in both.
        QList<bool> states;
        for (const char* name : {"presetList", "tempoBar", "centerFrequencyBar", "convertButton", "tempoLabel",
                                 "centerFrequencyLabel", "sensitivityBar", "sensitivityLabel", "chordsCheckBox", "helpButton",
                                 "loadButton", "aboutButton", "exitButton"})
            states.append(Control<QWidget>(name).isEnabled());
        return states;
    }

    // The MIDI file Convert writes for the loaded song, read back.
    std::vector<std::uint8_t> ConvertedBytes(const QString& output)
    {
        // With the old file gone Convert has nothing to ask about overwriting, and a conversion
        // that fails reads back as no bytes instead of the last result. The output has to be the
        // path that Convert picks itself: the song's name with .mid.
        QFile::remove(output);
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        const QByteArray bytes = Contents(output);
        return {bytes.begin(), bytes.end()};
    }

    // The keys struck on one voice track (1: voice A).
    static std::vector<int> StruckKeys(const std::vector<std::uint8_t>& midi, std::size_t track)
    {
        std::vector<int> keys;
        const auto tracks = test::Tracks(midi);
        // Track 0 belongs to no voice; A is 1 and the noise is 5. A track that the file lacks
        // gives no keys.
        if (track >= tracks.size())
            return keys;
        // MIDI lets a note-on with velocity 0 stand for a note-off, so data2 above 0 picks the
        // strikes and drops the releases.
        for (const test::ChannelEvent& e : test::NoteEvents(tracks[track]))
            if (e.data2 > 0)
                keys.push_back(e.data1);
        return keys;
    }

    // The value of a controller's first event on a track, or -1.
    static int ControllerValue(const std::vector<std::uint8_t>& midi, std::size_t track, int controller)
    {
        // The high half of a status byte is the kind of event, 0xB0 for a controller change, and
        // the low half the channel, which may be any here. Values run from 0 to 127, so -1 cannot
        // be mistaken for one. A track the file lacks makes at() throw.
        const auto tracks = test::Tracks(midi);
        for (const test::ChannelEvent& e : test::ChannelEvents(tracks.at(track)))
            if ((e.status & 0xF0) == 0xB0 && e.data1 == controller)
                return e.data2;
        return -1;
    }

    // The first tempo of the file in microseconds a quarter note, or -1.
    static int Tempo(const std::vector<std::uint8_t>& midi)
    {
        const auto tracks = test::Tracks(midi);
        const auto& first = tracks.at(0);
        // Searches the raw bytes for the tempo event, FF 51 03, and joins the three bytes after
        // it, high byte first: 0E A6 00 is 14 * 65536 + 166 * 256 = 960000. Adding 5 to i instead
        // of taking it from the unsigned size keeps a track shorter than 6 bytes out of the loop.
        for (std::size_t i = 0; i + 5 < first.size(); ++i)
            if (first[i] == 0xFF && first[i + 1] == 0x51 && first[i + 2] == 3)
                return first[i + 3] << 16 | first[i + 4] << 8 | first[i + 5];
        return -1;
    }

    // Opens Advanced..., lets `change` work on the dialog, then presses OK.
    void ChangeAdvanced(const std::function<void(QDialog&)>& change)
    {
        // The scripted dialogs call OwnDialog where the program would wait for the user, and its
        // return value says how the dialog was closed. It holds a reference to change, so it is
        // cleared before this function returns and later dialogs cannot call it.
        dialogs->OwnDialog = [&change](QDialog& dialog) {
            change(dialog);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(&Control<QPushButton>("advancedButton"), Qt::LeftButton);
        dialogs->OwnDialog = nullptr;
    }

private slots:
    void init()
    {
        // Builds a new set for each test. The folder comes before the settings file inside it, and
        // the window last, as its constructor takes the others and writes its start values into
        // the settings.
        store = std::make_unique<SongRegisters>();
        settings = std::make_unique<ConversionSettings>();
        // Values the window must overwrite with its start values.
        settings->CenterFrequency = 0;
        settings->TicksPerFrame = 0;
        settings->Sensitivity = 0;
        settings->NoteOffset = 0;
        writer = std::make_unique<MidiWriter>();
        dialogs = std::make_unique<ScriptedDialogs>();
        folder = std::make_unique<QTemporaryDir>();
        remembered = std::make_unique<QSettings>(folder->filePath(QStringLiteral("velmora.ini")),
                                                 QSettings::IniFormat);
        form = std::make_unique<MainWindow>(*store, *settings, *writer, *dialogs, *remembered);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        // The window goes first because it works on the other objects. QSettings writes its file
        // when destroyed, so it has to go before the folder that holds the file is deleted.
        form.reset();
        remembered.reset();
        folder.reset();
    }

    void startsEmptyWithSettingsDisabledAndLoadFocused()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(form->objectName(), QStringLiteral("MainWindow"));
        // The form's size at the least; it may grow.
        QCOMPARE(form->size(), QSize(329, 446));
        // The start size is also the minimum while the maximum is far off, so the window can grow
        // and not shrink.
        QCOMPARE(form->minimumSize(), form->size());
        QVERIFY(form->maximumSize().width() > 2000 && form->maximumSize().height() > 2000);
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(Field(i), QString());
        // Help is there before a song is.
        QCOMPARE(EnabledStates(), (QList<bool>{false, false, false, false, false, false, false,
                                               false, false, true, true, true, true}));
        QCOMPARE(form->focusWidget(), &Control<QWidget>("loadButton"));
        // No default button: Return must never quit.
        for (QPushButton* button : form->findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        // Position 106 of the frequency bar is 440 + 106 / 2 = 493 Hz. These four were 0 before
        // the window was made, so it must have written them.
        QCOMPARE(settings->CenterFrequency, 493.0);
        QCOMPARE(settings->TicksPerFrame, 6);
        QCOMPARE(settings->Sensitivity, 2);
        QCOMPARE(settings->NoteOffset, 12);
        QVERIFY(form->acceptDrops());
        QVERIFY(form->CurrentFileName().isEmpty());
    }

    void placesEveryControlAsTheFormHasIt_data()
    {
        // Places are x, y, width and height within the parent, not within the window: helpButton
        // at x 286 in settingsGroup, itself at 8, stands 294 pixels from the window's left edge.
        // The texts keep their & signs, so the mnemonics are checked with them.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        const struct {
            const char* name;
            const char* parent;
            QRect place;
            const char* text;
        } controls[] = {
            {"songInfoGroup", "MainWindow", {8, 3, 313, 121}, "Song Info:"},
            {"titleLabel", "songInfoGroup", {30, 22, 23, 13}, "Title:"},
            {"authorLabel", "songInfoGroup", {19, 46, 34, 13}, "Author:"},
            {"commentLabel", "songInfoGroup", {6, 70, 47, 13}, "Comment:"},
            {"formatLabel", "songInfoGroup", {21, 94, 32, 13}, "Format:"},
            {"lengthLabel", "songInfoGroup", {117, 94, 36, 13}, "Length:"},
            {"titleField", "songInfoGroup", {56, 19, 247, 19}, ""},
            {"authorField", "songInfoGroup", {56, 43, 247, 19}, ""},
            {"commentField", "songInfoGroup", {56, 67, 247, 19}, ""},
            {"formatField", "songInfoGroup", {56, 91, 49, 19}, ""},
            {"lengthField", "songInfoGroup", {156, 91, 43, 19}, ""},
            {"settingsGroup", "MainWindow", {8, 128, 313, 196}, "Conversion settings:"},
            {"conversionLabel", "conversionChoiceRow", {9, 5, 58, 13}, "Conve&rsion:"},
            {"conversionList", "conversionChoiceRow", {73, 1, 120, 21}, "Classic"},
            {"presetList", "settingsGroup", {15, 44, 264, 21}, "Most common settings"},
            {"helpButton", "settingsGroup", {286, 48, 15, 14}, "?"},
            {"centerFrequencyLabel", "settingsGroup", {16, 71, 119, 13}, "Center &frequency: 493.0"},
            {"centerFrequencyBar", "settingsGroup", {16, 86, 137, 14}, ""},
            {"tempoLabel", "settingsGroup", {16, 103, 51, 13}, "&Tempo: [6]"},
            {"tempoBar", "settingsGroup", {16, 118, 137, 14}, ""},
            {"chordsFrame", "settingsGroup", {168, 80, 134, 57}, ""},
            {"chordsCheckBox", "settingsGroup", {185, 74, 89, 17}, "Arps to C&hords"},
            {"sensitivityLabel", "settingsGroup", {184, 97, 65, 13}, "&Sensitivity: [2]"},
            {"sensitivityBar", "settingsGroup", {184, 113, 105, 14}, ""},
            {"songTimingCheckBox", "settingsGroup", {16, 144, 90, 17}, "Song t&iming"},
            {"clockTuningCheckBox", "settingsGroup", {112, 144, 90, 17}, "Clock t&uning"},
            {"bendsCheckBox", "settingsGroup", {208, 144, 90, 17}, "Pitch &bends"},
            {"gmDrumsCheckBox", "settingsGroup", {16, 170, 76, 17}, "GM &drums"},
            {"voiceList", "settingsGroup", {96, 167, 56, 21}, "A"},
            {"programBox", "settingsGroup", {156, 167, 60, 21}, ""},
            {"advancedButton", "settingsGroup", {222, 167, 80, 21}, "Ad&vanced..."},
            {"outputGroup", "MainWindow", {8, 328, 313, 64}, "MIDI file:"},
            {"besideSongButton", "outputGroup", {10, 18, 150, 17}, "Beside the s&ong"},
            {"intoFolderButton", "outputGroup", {10, 40, 84, 17}, "Into fold&er:"},
            {"outputFolderField", "outputGroup", {96, 38, 142, 19}, ""},
            {"chooseFolderButton", "outputGroup", {244, 37, 57, 21}, "Bro&wse..."},
            {"aboutButton", "MainWindow", {16, 401, 57, 21}, "&About"},
            {"loadButton", "MainWindow", {76, 401, 57, 21}, "&Load"},
            {"previewButton", "MainWindow", {136, 401, 57, 21}, "&Preview..."},
            {"convertButton", "MainWindow", {196, 401, 57, 21}, "&Convert"},
            {"exitButton", "MainWindow", {256, 401, 57, 21}, "E&xit"},
            {"statusLine", "MainWindow", {16, 427, 297, 15}, ""},
        };
        for (const auto& c : controls)
            QTest::newRow(c.name) << QString::fromLatin1(c.name) << QString::fromLatin1(c.parent)
                                  << c.place << QString::fromUtf8(c.text);
    }

    // Labels may grow to fit their text (right-aligned ones to the left),
    // everything else stands exactly where the form puts it.
    void placesEveryControlAsTheFormHasIt()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QWidget& control = Control<QWidget>(qPrintable(name));
        QCOMPARE(control.parentWidget()->objectName(), parent);
        const QRect actual = control.geometry();
        QCOMPARE(actual.top(), place.top());
        QCOMPARE(actual.height(), place.height());
        QVERIFY(actual.width() >= place.width());
        const auto* label = qobject_cast<QLabel*>(&control);
        if (label && (label->alignment() & Qt::AlignRight)) {
            QCOMPARE(actual.right(), place.right());
        } else {
            QCOMPARE(actual.left(), place.left());
        }
        // Check boxes share the leeway of labels, so a longer text may widen them; their top,
        // height and left edge were compared above.
        if (!qobject_cast<QLabel*>(&control) && !qobject_cast<QCheckBox*>(&control))
            QCOMPARE(actual, place);

        // Stays empty for a kind with no text read here, such as a scroll bar, a frame or the spin
        // box, and their rows hold "" to match.
        QString shown;
        if (label)
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(&control))
            shown = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(&control))
            shown = box->title();
        else if (auto* combo = qobject_cast<QComboBox*>(&control))
            shown = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(&control))
            shown = edit->text();
        QCOMPARE(shown, text);
    }

    void textsHaveTheRoomTheyNeed()
    {
        for (QLabel* label : form->findChildren<QLabel*>()) {
            // The & of a mnemonic is measured although it is not drawn, which makes the check a
            // little stricter than what is seen.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
            QVERIFY2(label->geometry().left() >= 0, qPrintable(label->objectName()));
        }
        for (QPushButton* button : form->findChildren<QPushButton*>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                     qPrintable(button->objectName()));
        QCheckBox& box = Control<QCheckBox>("chordsCheckBox");
        QVERIFY(box.fontMetrics().horizontalAdvance(box.text()) + 16 <= box.width());
        // A grown label must not run into the field beside it.
        QVERIFY(Control<QLabel>("lengthLabel").geometry().left() >
                Control<QLineEdit>("formatField").geometry().right());
        // A size in pixels does not follow the screen's resolution, unlike one in points, so the
        // texts keep fitting the fixed places.
        QCOMPARE(form->font().pixelSize(), 11);
    }

    void controlsHaveTheirRangesAndFieldsTheirLook()
    {
        // The frequency bar has 401 positions of half a hertz from 340 to 540 Hz; its position 106
        // is 493 Hz. Tempo and sensitivity use the position as the value.
        const struct {
            const char* name;
            int minimum, maximum, position;
        } bars[] = {{"centerFrequencyBar", -200, 200, 106}, {"tempoBar", 2, 20, 6}, {"sensitivityBar", 2, 6, 2}};
        for (const auto& bar : bars) {
            QScrollBar& control = Control<QScrollBar>(bar.name);
            QCOMPARE(control.minimum(), bar.minimum);
            QCOMPARE(control.maximum(), bar.maximum);
            QCOMPARE(control.value(), bar.position);
            QCOMPARE(control.orientation(), Qt::Horizontal);
        }
        QComboBox& presets = Control<QComboBox>("presetList");
        QCOMPARE(presets.isEditable(), false);
        QCOMPARE(presets.maxVisibleItems(), 9);
        QStringList names;
        for (int i = 0; i < presets.count(); ++i)
            names.append(presets.itemText(i));
        // The order counts: other tests pick presets by index, 1 for Brannock, 2 for Tovellin, 5
        // for Corriban. The first entry is a preset too, the start value of 493 Hz, and not just a
        // heading.
        QCOMPARE(names, (QStringList{"Most common settings", "Brannock", "Tovellin", "Marsk",
                                     "Ulvedon", "Corriban", "Pelgrave", "Istrand", "Orwyn"}));
        QVERIFY(Control<QPushButton>("helpButton").font().bold());
        for (int i = 1; i <= 5; ++i) {
            QLineEdit& field = Control<QLineEdit>(FieldNames[i - 1]);
            // Read-only, skipped by Tab and coloured like a button, the fields show information
            // and do not look as if they took input.
            QVERIFY(field.isReadOnly());
            QVERIFY(!(field.focusPolicy() & Qt::TabFocus));
            QCOMPARE(field.palette().color(QPalette::Base), field.palette().color(QPalette::Button));
        }
    }

    // Top to bottom and left to right, as the controls stand.
    void tabGoesThroughTheControlsAsTheyStand()
    {
        // Follows Qt's focus chain instead of pressing Tab: no song is loaded, so many settings
        // are disabled and Tab would pass over them.
        QStringList order;
        QWidget* widget = &Control<QWidget>("conversionList");
        // The chain is a ring with the labels and frames in it too; it ends where it began, which
        // is why the start is tested after the first step.
        do {
            // Qt's own parts of a control ("qt_spinbox_lineedit") are not stops.
            if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().startsWith(QLatin1String("qt_")))
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != &Control<QWidget>("conversionList"));
        QCOMPARE(order, (QStringList{"conversionList", "presetList", "helpButton", "centerFrequencyBar", "tempoBar",
                                     "chordsCheckBox", "sensitivityBar", "songTimingCheckBox",
                                     "clockTuningCheckBox", "bendsCheckBox", "gmDrumsCheckBox",
                                     "voiceList", "programBox", "advancedButton",
                                     "besideSongButton", "intoFolderButton", "chooseFolderButton",
                                     "aboutButton", "loadButton", "previewButton", "convertButton",
                                     "exitButton"}));
    }

    void returnOnTheSettingsNeverQuits()
    {
        // Escape closes a Qt dialog; this window has to stay open on it. The first isVisible()
        // below covers that as well.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        // The song is loaded first because a disabled control takes neither focus nor keys. Both
        // the main Return key and Enter on the keypad are tried.
        for (const char* name : {"presetList", "centerFrequencyBar", "tempoBar", "chordsCheckBox"}) {
            QWidget& control = Control<QWidget>(name);
            control.setFocus();
            QTest::keyClick(&control, Qt::Key_Return);
            QTest::keyClick(&control, Qt::Key_Enter);
            QVERIFY2(form->isVisible(), name);
        }
        QVERIFY(dialogs->Messages.empty());
        // Still the one file dialog from the load above: Return has not pressed Load either.
        QCOMPARE(dialogs->FileDialogs, 1);
    }

    void arrowKeysMoveTheBarsTheWayTheyPoint_data()
    {
        // The page step is how far Page Up and a click beside the handle move the bar: 20
        // positions are 10 Hz on the frequency bar.
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("pageStep");
        QTest::newRow("center frequency") << "centerFrequencyBar" << 20;
        QTest::newRow("tempo") << "tempoBar" << 2;
        QTest::newRow("sensitivity") << "sensitivityBar" << 1;
    }

    void arrowKeysMoveTheBarsTheWayTheyPoint()
    {
        QFETCH(QString, bar);
        QFETCH(int, pageStep);
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QScrollBar& control = Control<QScrollBar>(qPrintable(bar));
        control.setEnabled(true);
        // The middle leaves room for the largest move either way, so the range cuts nothing off: 0
        // for the frequency, 11 for the tempo, 4 for the sensitivity.
        control.setValue((control.minimum() + control.maximum()) / 2);
        control.setFocus();
        const int start = control.value();
        // A plain Qt scroll bar takes Up and Page Up towards its minimum, as for scrolling a page;
        // here they must raise the value like Right.
        const struct {
            Qt::Key key;
            int move;
        } keys[] = {{Qt::Key_Right, 1},  {Qt::Key_Up, 1},           {Qt::Key_Left, -1},
                    {Qt::Key_Down, -1},  {Qt::Key_PageUp, pageStep}, {Qt::Key_PageDown, -pageStep}};
        for (const auto& k : keys) {
            QTest::keyClick(&control, k.key);
            QCOMPARE(control.value(), start + k.move);
            // Back to the start, or the moves would add up and the next key be measured from the
            // wrong value.
            control.setValue(start);
        }
        // A click on the empty part right of the handle moves one page up.
        QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier,
                          QPoint(control.width() - control.height() - 3, control.height() / 2));
        // An arrow button is counted as wide as the bar is high: on the frequency bar, 137 by 14,
        // the click went to x = 120, 3 pixels before the button at the right end.
        QCOMPARE(control.value(), start + pageStep);
    }

    void barsShowWhenTheyHaveTheFocus()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QScrollBar& bar = Control<QScrollBar>("tempoBar");
        // The focus goes to a button first, so that the first picture shows the bar without it;
        // the same bar at the same value is painted again with it.
        Control<QWidget>("loadButton").setFocus();
        const QImage without = bar.grab().toImage();
        bar.setFocus();
        QVERIFY(bar.hasFocus());
        QVERIFY(without != bar.grab().toImage());
    }

    void mnemonicsReachTheCommandsAndTheBars()
    {
        // Shortcuts go to the active window.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const QString song = SongCopy("theme.ym", QStringLiteral("theme.ym"));
        dialogs->FilesToChoose.push_back(song);
        QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
        // A mnemonic shows the button pressed for a moment, then clicks it.
        QTRY_COMPARE(dialogs->FileDialogs, 1);
        QCOMPARE(form->CurrentFileName(), song);
        // These mnemonics belong to labels, which pass the focus on to their bars. A disabled bar
        // would not take it, so the song is loaded first.
        const struct {
            Qt::Key key;
            const char* focused;
        } buddies[] = {{Qt::Key_F, "centerFrequencyBar"}, {Qt::Key_T, "tempoBar"}};
        for (const auto& b : buddies) {
            QTest::keyClick(form.get(), b.key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), &Control<QWidget>(b.focused));
        }
        QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
        // Alt+C clicks the button after a delay too, so the file is looked for again and again
        // until it is there or the time runs out.
        QTRY_VERIFY(Contents(folder->filePath(QStringLiteral("theme.mid"))).startsWith("MThd"));
    }

    void enterPressesTheFocusedButton()
    {
        // No file is queued for the dialog; that it was opened once is enough to show the press,
        // and the window has to stay.
        Control<QPushButton>("loadButton").setFocus();
        QTest::keyClick(&Control<QPushButton>("loadButton"), Qt::Key_Return);
        QCOMPARE(dialogs->FileDialogs, 1);
        QVERIFY(form->isVisible());
    }

    void loadsThroughTheOpenDialog()
    {
        const QString song = SongCopy("theme.ym", QStringLiteral("theme.ym"));
        LoadThroughDialog(song);
        QCOMPARE(dialogs->LastTitle, QStringLiteral("Open"));
        QCOMPARE(dialogs->LastFilters, (QStringList{"ST-Sound files (*.ym)", "Pacifist YM logfile (*.bin)",
                                                    "All files (*.ym *.bin)"}));
        QCOMPARE(dialogs->LastSelectedFilter, 2);
        QCOMPARE(dialogs->LastCurrentFile, QString());
        QVERIFY(dialogs->Messages.empty());

        // Windows-1252 bytes, shown decoded.
        QCOMPARE(Field(1), QStringLiteral("Velmora Thème"));
        QCOMPARE(Field(2), QStringLiteral("The Velmora developers"));
        QCOMPARE(Field(3), QStringLiteral("Tune for the tests – € 1,50 au café"));
        QCOMPARE(Field(4), QStringLiteral("YM5!"));
        QCOMPARE(Field(5), QStringLiteral("0:30"));
        // At 50 frames a second 1530 frames last 30.6 seconds; the length field drops the fraction
        // and shows 0:30.
        QCOMPARE(store->FrameCount, 1530);
        QCOMPARE(form->CurrentFileName(), song);
        // The sensitivity bar and the chords work too.
        QCOMPARE(EnabledStates(), (QList<bool>{true, true, true, true, true, true, true, true,
                                               true, true, true, true, true}));

        // The dialog opens on the last choice.
        LoadThroughDialog(QString());
        QCOMPARE(dialogs->LastCurrentFile, song);
    }

    void longTitlesShowTheirStartAndUndefinedBytesAQuestionMark()
    {
        LoadThroughDialog(SongCopy("long-title.ym", QStringLiteral("long.ym")));
        QLineEdit& title = Control<QLineEdit>("titleField");
        QVERIFY(title.text().startsWith(QStringLiteral("OVERTURE ? FROM THE LONG-FORGOTTEN")));
        // The rest of the test means something only while the title is wider than its field, so
        // that is made sure of first.
        QVERIFY2(title.fontMetrics().horizontalAdvance(title.text()) > title.width(), qPrintable(title.text()));
        // A line edit scrolls to keep its cursor in view and leaves it at the end after setText;
        // at 0 the start of the text is shown.
        QCOMPARE(title.cursorPosition(), 0);
        // A wider window shows it whole: the fields grow with it, the
        // buttons on the right keep to the edge, the commands to the middle.
        const int wider = title.fontMetrics().horizontalAdvance(title.text()) - title.width() + 20;
        const QRect help = Control<QWidget>("helpButton").geometry();
        const QRect convert = Control<QWidget>("convertButton").geometry();
        const char* const growing[] = {"authorField", "commentField", "presetList", "outputFolderField", "statusLine"};
        std::vector<int> widths;
        for (const char* name : growing)
            widths.push_back(Control<QWidget>(name).width());
        form->resize(form->width() + wider, form->height());
        QVERIFY(title.fontMetrics().horizontalAdvance(title.text()) < title.width());
        // Fields that stretch gain the full extra width. helpButton keeps to the right edge and
        // moves by the same amount; convertButton is one of the centred commands and moves by half
        // of it, rounded down.
        for (std::size_t i = 0; i < std::size(growing); ++i)
            QCOMPARE(Control<QWidget>(growing[i]).width(), widths[i] + wider);
        QCOMPARE(Control<QWidget>("helpButton").geometry(), help.translated(wider, 0));
        QCOMPARE(Control<QWidget>("convertButton").geometry(), convert.translated(wider / 2, 0));
        // Back at the start size the button must stand on its old pixel again, so no rounding may
        // build up from one resize to the next.
        form->resize(329, 446);
        QCOMPARE(Control<QWidget>("helpButton").geometry(), help);
    }

    void cancellingTheOpenDialogChangesNothing()
    {
        LoadThroughDialog(QString());
        QCOMPARE(dialogs->FileDialogs, 1);
        QVERIFY(dialogs->Messages.empty());
        QCOMPARE(Field(1), QString());
        QVERIFY(!Control<QWidget>("convertButton").isEnabled());
        QVERIFY(form->CurrentFileName().isEmpty());
    }

    void oneDroppedFileLoadsLikeLoad()
    {
        const QString song = SongCopy("theme.ym", QStringLiteral("dropped.ym"));
        // Drop returns after the queued load has run, so the fields can be read at once; the count
        // of 0 shows that no file dialog took part.
        Drop({song});
        QVERIFY(dialogs->Messages.empty());
        QCOMPARE(dialogs->FileDialogs, 0);
        QCOMPARE(Field(1), QStringLiteral("Velmora Thème"));
        QCOMPARE(Field(5), QStringLiteral("0:30"));
        QCOMPARE(form->CurrentFileName(), song);
        QVERIFY(Control<QWidget>("convertButton").isEnabled());
    }

    void packedSongsLoadLikeTheirPlainCopies()
    {
        const QString packed = SongCopy("packed.ym", QStringLiteral("packed.ym"));
        Drop({packed});
        QVERIFY(dialogs->Messages.empty());
        QStringList droppedFields;
        for (int i = 1; i <= 5; ++i)
            droppedFields.append(Field(i));
        QCOMPARE(form->CurrentFileName(), packed);

        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("plain.ym")));
        QStringList plainFields;
        for (int i = 1; i <= 5; ++i)
            plainFields.append(Field(i));
        QCOMPARE(droppedFields, plainFields);

        // Convert names the output after the archive, not after its entry.
        LoadThroughDialog(packed);
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(Contents(folder->filePath(QStringLiteral("packed.mid"))).startsWith("MThd"));
        QVERIFY(dialogs->Messages.empty());
    }

    void threeDroppedFilesShowTheOneFileBoxAndLoadNothing()
    {
        const QString first = SongCopy("theme.ym", QStringLiteral("first.ym"));
        LoadThroughDialog(first);
        const QString other = SongCopy("theme.ym", QStringLiteral("other.ym"));
        Drop({other, other, other});
        // One box for the whole drop, not one for each file, and the song loaded before stays the
        // current one. Even the first of the three files must not be loaded.
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, QStringLiteral("error"));
        QCOMPARE(dialogs->Messages[0].Caption, QStringLiteral("One file at a time"));
        QCOMPARE(dialogs->Messages[0].Text, QStringLiteral("This program can only accept one file at a time!"));
        QCOMPARE(form->CurrentFileName(), first);
    }

    void dragsOfAnythingButLocalFilesAreRefused()
    {
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://www.example.org/song.ym"))});
        QDragEnterEvent enter(QPoint(150, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared by hand, so that the flag can only be set again by the window accepting the
        // event. A web address is a URL but no local file, and plain text that looks like a file
        // name carries no URL at all.
        enter.setAccepted(false);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QMimeData text;
        text.setText(QStringLiteral("theme.ym"));
        QDragEnterEvent plain(QPoint(150, 150), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        plain.setAccepted(false);
        QApplication::sendEvent(form.get(), &plain);
        QVERIFY(!plain.isAccepted());
    }

    void centerFrequencyBarSetsFrequencyAndLabel_data()
    {
        // The frequency is 440 + position / 2. The row for -1 catches a division in whole numbers,
        // which would cut -1 / 2 to 0 and give 440.0 instead of 439.5.
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<QString>("label");
        QTest::newRow("lowest") << -200 << 340.0 << "Center &frequency: 340.0";
        QTest::newRow("half step") << 1 << 440.5 << "Center &frequency: 440.5";
        QTest::newRow("below 440") << -1 << 439.5 << "Center &frequency: 439.5";
        QTest::newRow("zero") << 0 << 440.0 << "Center &frequency: 440.0";
        QTest::newRow("highest") << 200 << 540.0 << "Center &frequency: 540.0";
    }

    void centerFrequencyBarSetsFrequencyAndLabel()
    {
        QFETCH(int, position);
        QFETCH(double, frequency);
        QFETCH(QString, label);
        // setValue signals a change even on a disabled bar, so no song is needed. It signals
        // nothing if the value stays the same, so no row may use the start position 106.
        Control<QScrollBar>("centerFrequencyBar").setValue(position);
        QCOMPARE(settings->CenterFrequency, frequency);
        QCOMPARE(Control<QLabel>("centerFrequencyLabel").text(), label);
    }

    // Off a preset the list says "Custom"; on a preset's value it names it.
    void presetListShowsWhenTheValueIsCustom()
    {
        QComboBox& presets = Control<QComboBox>("presetList");
        QScrollBar& bar = Control<QScrollBar>("centerFrequencyBar");
        QCOMPARE(presets.placeholderText(), QStringLiteral("Custom"));
        // One step beside the first preset's 106: 493.5 Hz belongs to no preset, and index -1
        // makes the list show its placeholder.
        bar.setValue(107);
        QCOMPARE(presets.currentIndex(), -1);
        bar.setValue(40);
        QCOMPARE(presets.currentText(), QStringLiteral("Brannock"));
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // test emits it itself.
        presets.setCurrentIndex(5);
        emit presets.activated(5);  // Corriban, also at 40: stays shown
        // Moving away and back forgets the choice. Two presets stand at 40, 460 Hz, and the first
        // in the list is named unless the user has just picked the other.
        bar.setValue(41);
        bar.setValue(40);
        QCOMPARE(presets.currentText(), QStringLiteral("Brannock"));
        presets.setCurrentIndex(5);
        emit presets.activated(5);
        QCOMPARE(presets.currentText(), QStringLiteral("Corriban"));
        QCOMPARE(settings->CenterFrequency, 460.0);
    }

    void presetsMoveTheCenterFrequencyBar()
    {
        QComboBox& presets = Control<QComboBox>("presetList");
        const auto pick = [&](int entry) {
            presets.setCurrentIndex(entry);
            emit presets.activated(entry);
        };
        pick(1);  // Brannock
        QCOMPARE(Control<QScrollBar>("centerFrequencyBar").value(), 40);
        QCOMPARE(settings->CenterFrequency, 460.0);
        pick(5);  // Corriban, the same position
        QCOMPARE(settings->CenterFrequency, 460.0);
        QCOMPARE(Control<QLabel>("centerFrequencyLabel").text(), QStringLiteral("Center &frequency: 460.0"));
        // Tovellin stands at position 103: 440 + 103 / 2 = 491.5.
        pick(2);  // Tovellin
        QCOMPARE(settings->CenterFrequency, 491.5);
        QCOMPARE(Control<QLabel>("centerFrequencyLabel").text(), QStringLiteral("Center &frequency: 491.5"));

        // Picking a preset sets the frequency also when the bar already stands there.
        pick(0);
        // Spoils the value and the label while the bar stays at 106. Setting the bar to 106 again
        // signals nothing, so the preset has to write the frequency and the label by itself.
        settings->CenterFrequency = 1.0;
        Control<QLabel>("centerFrequencyLabel").clear();
        pick(0);
        QCOMPARE(settings->CenterFrequency, 493.0);
        QCOMPARE(Control<QLabel>("centerFrequencyLabel").text(), QStringLiteral("Center &frequency: 493.0"));
    }

    void tempoAndSensitivityBarsSetTheirValuesAndLabels()
    {
        Control<QScrollBar>("tempoBar").setValue(10);
        QCOMPARE(settings->TicksPerFrame, 10);
        QCOMPARE(Control<QLabel>("tempoLabel").text(), QStringLiteral("&Tempo: [10]"));
        Control<QScrollBar>("sensitivityBar").setValue(5);
        QCOMPARE(settings->Sensitivity, 5);
        QCOMPARE(Control<QLabel>("sensitivityLabel").text(), QStringLiteral("&Sensitivity: [5]"));

        // Labels grow with their texts, as the widest values need more room.
        Control<QScrollBar>("tempoBar").setValue(20);
        Control<QScrollBar>("centerFrequencyBar").setValue(-200);
        for (const char* name : {"tempoLabel", "centerFrequencyLabel", "sensitivityLabel"}) {
            const QLabel& label = Control<QLabel>(name);
            QVERIFY2(label.fontMetrics().horizontalAdvance(label.text()) <= label.width(), name);
        }
    }

    void convertWritesBesideTheSongWithoutAskingAndSaysWhere()
    {
        const QString song = SongCopy("theme.ym", QStringLiteral("theme.ym"));
        LoadThroughDialog(song);
        QVERIFY(Control<QLabel>("statusLine").text().isEmpty());
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(dialogs->Messages.empty());
        const QString written = QDir::toNativeSeparators(folder->filePath(QStringLiteral("theme.mid")));
        // The status line may shorten the path to its width but has to keep the file name at the
        // end; the tooltip has the full path in the platform's own form.
        QCOMPARE(Control<QLabel>("statusLine").toolTip(), QStringLiteral("Written: ") + written);
        QVERIFY(Control<QLabel>("statusLine").text().endsWith(QStringLiteral("theme.mid")));
        const QByteArray midi = Contents(folder->filePath(QStringLiteral("theme.mid")));
        QVERIFY(midi.startsWith("MThd"));
        // The title goes out as the song's own bytes, not as shown.
        QVERIFY(midi.contains(QByteArray("Velmora Th\xe8me")));
        // One track to begin with and one for each of the five voices: A, B, C, bass and noise.
        QCOMPARE(midi.count("MTrk"), 6);
    }

    void convertNamesTheOutputOfASongWithoutExtension()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("tune")));
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(Contents(folder->filePath(QStringLiteral("tune.mid"))).startsWith("MThd"));
    }

    void convertAsksBeforeOverwriting()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("tune.ym")));
        const QString output = folder->filePath(QStringLiteral("tune.mid"));
        {
            // The block closes the file before Convert looks at it, so the text is on the disk and
            // no handle is open.
            QFile existing(output);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("keep me");
        }
        // A no must leave the file byte for byte as it was, and without a further box.
        dialogs->YesNoAnswers = {false};
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, QStringLiteral("question"));
        QCOMPARE(dialogs->Messages[0].Text, QStringLiteral("Do you really want to overwrite tune.mid?"));
        QCOMPARE(Contents(output), QByteArray("keep me"));

        dialogs->YesNoAnswers = {true};
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        // The count goes from 1 to 2 by the second question alone: a success shows no box.
        QCOMPARE(dialogs->Messages.size(), std::size_t(2));
        QVERIFY(Contents(output).startsWith("MThd"));
    }

    void tempoChangesReachTheNextConversion()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        // Read before the second run replaces the file under the same name; that run has to be
        // told yes, while the first found no file to ask about.
        const QByteArray atSix = Contents(output);
        Control<QScrollBar>("tempoBar").setValue(10);
        dialogs->YesNoAnswers = {true};
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        const QByteArray atTen = Contents(output);
        QVERIFY(atSix.startsWith("MThd") && atTen.startsWith("MThd"));
        QVERIFY(atSix != atTen);
    }

    void failedLoadIsShownAndKeepsTheShownSong_data()
    {
        // An empty source means a file that does not exist. The kinds keep two sorts apart: "stop"
        // for a file that cannot be read, "error" for one that is refused. The rows serve the
        // command line test further down as well.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("cut short") << "truncated.ym" << "stop" << "Velmora" << "Read beyond end of file.";
        QTest::newRow("missing") << "" << "stop" << "Velmora" << "File not found.";
        QTest::newRow("refused") << "not-a-song.ym" << "error" << "Unsupported file"
                                 << "This file type is not supported!\nUse Quorvane to convert older formats.";
    }

    // A later load that fails or is refused must leave Convert on the song
    // the window still shows.
    void failedLoadIsShownAndKeepsTheShownSong()
    {
        QFETCH(QString, source);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        const QString song = SongCopy("theme.ym", QStringLiteral("good.ym"));
        LoadThroughDialog(song);
        // gone.ym is never created, and the other rows work on a copy, so the test data stays as
        // it is.
        const QString bad = source.isEmpty() ? folder->filePath(QStringLiteral("gone.ym"))
                                             : SongCopy(qPrintable(source), QStringLiteral("bad.ym"));
        LoadThroughDialog(bad);

        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, kind);
        QCOMPARE(dialogs->Messages[0].Caption, caption);
        // The message, then the file on a line of its own.
        QCOMPARE(dialogs->Messages[0].Text, text + QLatin1Char('\n') + QDir::toNativeSeparators(bad));
        QCOMPARE(form->CurrentFileName(), song);
        QVERIFY(form->isVisible() && form->isEnabled());
        QVERIFY(Control<QWidget>("convertButton").isEnabled());

        // The file name must come from the good song: bad.mid would mean that the failed load had
        // already changed where Convert writes.
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(QFile::exists(folder->filePath(QStringLiteral("good.mid"))));
        QVERIFY(!QFile::exists(folder->filePath(QStringLiteral("bad.mid"))));
    }

    void failedDropIsShownByTheSameHandler()
    {
        // No song was loaded before, so Convert must still be disabled after the failure. The file
        // name follows the message as it does for Load.
        Drop({folder->filePath(QStringLiteral("gone.ym"))});
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, QStringLiteral("stop"));
        QCOMPARE(dialogs->Messages[0].Text,
                 QStringLiteral("File not found.\n") +
                     QDir::toNativeSeparators(folder->filePath(QStringLiteral("gone.ym"))));
        QVERIFY(!Control<QWidget>("convertButton").isEnabled());
    }

    void failedConvertIsShownAndTheWindowStaysUsable()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        // A folder where the MIDI file should go cannot be written over.
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("theme.mid")));
        // The folder has the output's name, so Convert takes it for an existing file and asks
        // first. After the yes the writing fails, which makes two boxes: the question and the
        // error.
        dialogs->YesNoAnswers = {true};
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QCOMPARE(dialogs->Messages.size(), std::size_t(2));
        QCOMPARE(dialogs->Messages[1].Kind, QStringLiteral("stop"));
        QCOMPARE(dialogs->Messages[1].Caption, QStringLiteral("Velmora"));
        // The error names the file it could not write.
        QVERIFY(dialogs->Messages[1].Text.endsWith(
            QStringLiteral(".\n") + QDir::toNativeSeparators(folder->filePath(QStringLiteral("theme.mid")))));
        // Where the song's folder cannot be written, the way out is named.
        QVERIFY2(dialogs->Messages[1].Text.contains(QStringLiteral("choose \"Into folder\"")),
                 qPrintable(dialogs->Messages[1].Text));
        QVERIFY(Control<QWidget>("convertButton").isEnabled());
        QCOMPARE(Field(1), QStringLiteral("Velmora Thème"));
    }

    void startArgumentsAreRead_data()
    {
        // The first argument is the program's own name and is no song. The action is passed as
        // int, since a QTest column needs a type known to Qt's meta system.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("songs");
        using A = StartArguments::Action;
        QTest::newRow("nothing") << QStringList{"velmora"} << int(A::OpenWindow) << QStringList{};
        QTest::newRow("a song") << QStringList{"velmora", "/songs/a b.ym"} << int(A::OpenWindow)
                                << QStringList{"/songs/a b.ym"};
        QTest::newRow("after --") << QStringList{"velmora", "--", "-odd.ym"} << int(A::OpenWindow)
                                  << QStringList{"-odd.ym"};
        QTest::newRow("help") << QStringList{"velmora", "--help"} << int(A::PrintHelp) << QStringList{};
        QTest::newRow("version") << QStringList{"velmora", "-v"} << int(A::PrintVersion) << QStringList{};
        QTest::newRow("unknown") << QStringList{"velmora", "--bogus"} << int(A::UsageError) << QStringList{};
    }

    void startArgumentsAreRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, songs);
        const StartArguments start = ParseStartArguments(arguments);
        QCOMPARE(int(start.What), action);
        QCOMPARE(start.Songs, songs);
        // The text is checked for the usage error, which has to name the argument at fault.
        if (start.What == StartArguments::Action::UsageError)
            QVERIFY(start.Text.contains(QStringLiteral("bogus")));
    }

    // The program itself prints help and its version without a window.
    void programPrintsHelpAndVersion()
    {
        QProcess program;
        // Runs the built program as its own process. Its path and the version are strings from the
        // build. A wait gives up after 20 seconds, and the one QProcess can start again once the
        // first run is over.
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--version")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("velmora " VELMORA_VERSION "\n"));
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        for (const char* part : {"[SONG]", "--help", "--version"})
            QVERIFY2(help.contains(part), part);
    }

    void songNamedOnTheCommandLineIsLoaded()
    {
        const QString song = SongCopy("theme.ym", QStringLiteral("named.ym"));
        form->OpenSongs({song});
        QVERIFY(dialogs->Messages.empty());
        QCOMPARE(Field(1), QStringLiteral("Velmora Thème"));
        QCOMPARE(form->CurrentFileName(), song);
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(Contents(folder->filePath(QStringLiteral("named.mid"))).startsWith("MThd"));
    }

    // The same boxes as Load shows, and a window that still works.
    void songThatFailsFromTheCommandLineShowsTheLoadBox_data()
    {
        // Calls the other slot to add the same rows, so both routes are held to the same messages.
        failedLoadIsShownAndKeepsTheShownSong_data();
    }

    void songThatFailsFromTheCommandLineShowsTheLoadBox()
    {
        QFETCH(QString, source);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        const QString bad = source.isEmpty() ? folder->filePath(QStringLiteral("gone.ym"))
                                             : SongCopy(qPrintable(source), QStringLiteral("bad.ym"));
        // Here no song has been loaded before. The good load further down must add no box, so the
        // count stays at 1.
        form->OpenSongs({bad});
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, kind);
        QCOMPARE(dialogs->Messages[0].Caption, caption);
        QCOMPARE(dialogs->Messages[0].Text, text + QLatin1Char('\n') + QDir::toNativeSeparators(bad));
        QVERIFY(form->isVisible() && form->isEnabled());
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("good.ym")));
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QVERIFY(Control<QWidget>("convertButton").isEnabled());
    }

    // Each control of the faithful conversion, read back from the MIDI file.
    void faithfulControlsReachTheMidiFile()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        const auto classic = ConvertedBytes(output);
        // The classic file sends no controller 101 on voice A, hence -1, so one found later comes
        // from the bends.
        QCOMPARE(ControllerValue(classic, 1, 101), -1);

        // Song timing: the song's own speed, its row a sixteenth note. The
        // theme's notes come every 12 frames at 50 Hz: 240 ms a sixteenth.
        Control<QCheckBox>("songTimingCheckBox").click();
        QCOMPARE(settings->Timing, TimingMode::Song);
        // Four sixteenths of 240 ms make a quarter of 960 ms, or 960000 microseconds.
        QCOMPARE(Tempo(ConvertedBytes(output)), 960000);

        // Clock tuning: periods 478, 379, 319 and 239 at 2 MHz are C4, E4, G4, C5.
        Control<QCheckBox>("clockTuningCheckBox").click();
        // The sound chip's tone is clock / (16 * period): 2000000 / (16 * 478) is 261.5 Hz, the C4
        // of key 60, and half that period, 239, gives the octave above, key 72.
        std::vector<int> keys = StruckKeys(ConvertedBytes(output), 1);
        QVERIFY(keys.size() >= 4);
        keys.resize(4);
        QCOMPARE(keys, (std::vector<int>{60, 64, 67, 72}));
        // Clock tuning rules out the center frequency and the presets.
        QVERIFY(!Control<QWidget>("centerFrequencyBar").isEnabled());
        QVERIFY(!Control<QWidget>("presetList").isEnabled());
        QVERIFY(Control<QWidget>("centerFrequencyBar").toolTip().contains(QStringLiteral("Not used with Clock tuning")));

        // Bends: the bend range goes out as RPN 0 at the voice track's start.
        Control<QCheckBox>("bendsCheckBox").click();
        const auto bent = ConvertedBytes(output);
        // Controller 101 picks the parameter's high byte, 0 for the bend range, and controller 6
        // carries its value, 2 semitones.
        QCOMPARE(ControllerValue(bent, 1, 101), 0);
        QCOMPARE(ControllerValue(bent, 1, 6), 2);

        // Off again: the classic bytes, exactly.
        for (const char* box : {"songTimingCheckBox", "clockTuningCheckBox", "bendsCheckBox"})
            Control<QCheckBox>(box).click();
        QVERIFY(Control<QWidget>("centerFrequencyBar").isEnabled());
        // Equal bytes show that the three boxes leave nothing behind in the file once they are
        // off.
        QCOMPARE(ConvertedBytes(output), classic);
    }

    // Arps to Chords, GM drums and the instrument of each voice, read back.
    void arrangementControlsReachTheMidiFile()
    {
        LoadThroughDialog(SongCopy("arpeggio.ym", QStringLiteral("arpeggio.ym")));
        const QString output = folder->filePath(QStringLiteral("arpeggio.mid"));
        const auto stepped = ConvertedBytes(output);
        Control<QCheckBox>("chordsCheckBox").click();
        QVERIFY(settings->Chords);
        const auto chords = ConvertedBytes(output);
        // Every frame a new note without; a few held chords with.
        QVERIFY(StruckKeys(stepped, 1).size() > 1000);
        QVERIFY(!StruckKeys(chords, 1).empty());
        // Fewer than a tenth of the strikes may be left. The check before it rules out an empty
        // track, which would pass this one as well.
        QVERIFY(StruckKeys(chords, 1).size() * 10 < StruckKeys(stepped, 1).size());

        // The instrument of voice B.
        Control<QComboBox>("voiceList").setCurrentIndex(1);
        // programBox shows and sets the instrument of the voice chosen in voiceList: index 1 is B,
        // whose instrument starts at 80.
        QCOMPARE(Control<QSpinBox>("programBox").value(), 80);
        Control<QSpinBox>("programBox").setValue(5);
        QCOMPARE(settings->Programs[1], 5);
        // Gives the first program change, 0xC0 in the high half of the status, or -1 for a track
        // without one.
        const auto programOf = [](const std::vector<std::uint8_t>& midi, std::size_t track) {
            for (const test::ChannelEvent& e : test::ChannelEvents(test::Tracks(midi).at(track)))
                if ((e.status & 0xF0) == 0xC0)
                    return int(e.data1);
            return -1;
        };
        const auto withProgram = ConvertedBytes(output);
        // Voice B has index 1 in the settings but track 2 in the file, as track 0 comes before the
        // voices. Voice A must keep its 80.
        QCOMPARE(programOf(withProgram, 2), 5);
        QCOMPARE(programOf(withProgram, 1), 80);

        // GM drums: the noise voice plays on channel 10, which takes no
        // program, so the noise's instrument is ruled out.
        Control<QCheckBox>("gmDrumsCheckBox").click();
        const auto drums = ConvertedBytes(output);
        // Track 5 is the noise. The low half of the status counts channels from 0, so 9 is channel
        // 10, where General MIDI has its drums.
        const auto noise = test::ChannelEvents(test::Tracks(drums).at(5));
        QVERIFY(!noise.empty());
        for (const test::ChannelEvent& e : noise)
            QCOMPARE(e.status & 0x0F, 9);
        QCOMPARE(programOf(drums, 5), -1);
        // Index 4 is the noise. The drums rule out programBox for the voice shown, not for good:
        // going back to A enables it again.
        Control<QComboBox>("voiceList").setCurrentIndex(4);
        QVERIFY(!Control<QSpinBox>("programBox").isEnabled());
        Control<QComboBox>("voiceList").setCurrentIndex(0);
        QVERIFY(Control<QSpinBox>("programBox").isEnabled());
    }

    void sensitivityBarChangesTheMidiFile()
    {
        LoadThroughDialog(SongCopy("staccato.ym", QStringLiteral("staccato.ym")));
        const QString output = folder->filePath(QStringLiteral("staccato.mid"));
        const auto atTwo = ConvertedBytes(output);
        Control<QScrollBar>("sensitivityBar").setValue(6);
        QCOMPARE(settings->Sensitivity, 6);
        const auto atSix = ConvertedBytes(output);
        // Three-frame notes end at the silence after them only while the
        // sensitivity is below three frames: at 6 they run into the next.
        const auto notesOff = [](const std::vector<std::uint8_t>& midi) {
            // Counts the releases on voice A, the note events whose data2 is 0.
            int count = 0;
            for (const test::ChannelEvent& e : test::NoteEvents(test::Tracks(midi).at(1)))
                count += e.data2 == 0 ? 1 : 0;
            return count;
        };
        QVERIFY(notesOff(atTwo) > 0);
        // The notes are released as often at either setting; what moves is the time of the
        // release, so the counts agree and the bytes differ.
        QCOMPARE(notesOff(atTwo), notesOff(atSix));
        QVERIFY(atSix != atTwo);
    }

    // Every option the window has no control for is in Advanced..., made
    // from the option table, and reaches the file.
    void advancedDialogHoldsTheOtherOptions()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QStringList shown;
        // Names of the options that have a control in the window. ShowsOption takes this list to
        // tell which ones are left for the dialog.
        std::vector<std::string_view> bound;
        for (const MainWindow::OptionBinding& binding : form->OptionBindings())
            bound.push_back(binding.OptionName);
        ChangeAdvanced([&](QDialog& dialog) {
            for (const ConversionOption& option : ConversionOptions()) {
                if (!AdvancedDialog::ShowsOption(option, bound))
                    continue;
                // The dialog names its controls after the options without the two dashes:
                // "--bend-range" is found as "bend-range". The length is passed along because a
                // string_view need not end in a zero byte.
                auto* control = dialog.findChild<QWidget*>(
                    QString::fromLatin1(option.Name.substr(2).data(), qsizetype(option.Name.size() - 2)));
                QVERIFY2(control, option.Name.data());
                QVERIFY(!control->toolTip().isEmpty() && !control->accessibleName().isEmpty());
                shown.append(control->objectName());
            }
            dialog.findChild<QSpinBox*>(QStringLiteral("bend-range"))->setValue(7);
        });
        // These eight must be there; a further option in the table does not break the test.
        for (const char* name : {"a4", "clock", "bend-range", "envelope-voices", "end-at-silence",
                                 "loop-markers", "dynamics", "voices"})
            QVERIFY2(shown.contains(QLatin1String(name)), name);
        QCOMPARE(settings->BendRange, 7);
        Control<QCheckBox>("bendsCheckBox").click();
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        // The range goes out with the bends, so the box had to be switched on first; controller 6
        // now carries 7.
        QCOMPARE(ControllerValue(ConvertedBytes(output), 1, 6), 7);

        // Notes ending at silence rule out the sensitivity bar.
        ChangeAdvanced([](QDialog& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("end-at-silence"))->setChecked(true);
        });
        QVERIFY(settings->EndAtSilence);
        QVERIFY(!Control<QWidget>("sensitivityBar").isEnabled());

        // Dynamics from the table too.
        ChangeAdvanced([](QDialog& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("dynamics"))->setChecked(true);
        });
        QVERIFY(settings->Dynamics);

        // Only voice A's track, beside the first track.
        ChangeAdvanced([](QDialog& dialog) {
            for (const char* voice : {"voices-B", "voices-C", "voices-bass", "voices-noise"})
                dialog.findChild<QCheckBox*>(QLatin1String(voice))->setChecked(false);
        });
        // Four voices off leave A. The count of 2 is the first track and A's: a voice switched off
        // has no track, not an empty one.
        QCOMPARE(test::Tracks(ConvertedBytes(output)).size(), std::size_t(2));

        // Cancel keeps everything as it was.
        dialogs->OwnDialog = [](QDialog& dialog) {
            dialog.findChild<QSpinBox*>(QStringLiteral("bend-range"))->setValue(3);
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(&Control<QPushButton>("advancedButton"), Qt::LeftButton);
        // The dialog's value was changed to 3 before the refusal, so the 7 shows that an edit
        // stays in the dialog until OK.
        QCOMPARE(settings->BendRange, 7);
    }

    // Classic, Faithful and Score set the settings below; a change by hand
    // shows "Custom".
    void conversionListSetsTheSettings()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        auto& conversion = Control<QComboBox>("conversionList");
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        const auto classic = ConvertedBytes(output);
        QCOMPARE(conversion.currentText(), QStringLiteral("Classic"));
        const auto choose = [&](int entry) {
            // Picks an entry as the user would: the signal has to be emitted by hand after a
            // change from code.
            conversion.setCurrentIndex(entry);
            emit conversion.activated(entry);
        };
        choose(1);
        QCOMPARE(*settings, FaithfulSettings());
        QVERIFY(Control<QCheckBox>("bendsCheckBox").isChecked());
        choose(2);
        QCOMPARE(settings->Timing, TimingMode::Rows);
        // Score takes chords and no bends, so after Faithful it has to switch the bends off again,
        // not just add its own settings.
        QVERIFY(settings->Quantize && settings->MergeBlips && settings->Chords && !settings->Bends);
        QVERIFY(Control<QCheckBox>("gmDrumsCheckBox").isChecked());
        QVERIFY(!Control<QCheckBox>("bendsCheckBox").isChecked());
        // By hand: Custom, until the settings are one of the three again.
        Control<QCheckBox>("bendsCheckBox").click();
        QCOMPARE(conversion.currentIndex(), -1);
        QCOMPARE(conversion.currentText(), QString());
        QCOMPARE(conversion.placeholderText(), QStringLiteral("Custom"));
        Control<QCheckBox>("bendsCheckBox").click();
        // The name is found from the settings and not remembered: taking the change back makes
        // them Score again.
        QCOMPARE(conversion.currentText(), QStringLiteral("Score"));
        // Song timing off rules out quantizing: the classic timing, no error.
        Control<QCheckBox>("songTimingCheckBox").click();
        QCOMPARE(settings->Timing, TimingMode::Classic);
        QVERIFY(!settings->Quantize);
        // Run for its side effect: a conversion that failed on these settings would put an error
        // in Messages.
        ConvertedBytes(output);
        QVERIFY(dialogs->Messages.empty());
        choose(0);
        QCOMPARE(ConvertedBytes(output), classic);
        // A classic tempo is still the classic conversion.
        Control<QScrollBar>("tempoBar").setValue(9);
        QCOMPARE(conversion.currentText(), QStringLiteral("Classic"));
    }

    // The bend threshold waits for bends, quantizing for song or rows timing.
    void advancedDialogDisablesWhatWaitsForAnotherSetting()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        ChangeAdvanced([](QDialog& dialog) {
            auto* threshold = dialog.findChild<QSpinBox*>(QStringLiteral("bend-threshold"));
            auto* quantize = dialog.findChild<QCheckBox*>(QStringLiteral("quantize"));
            auto* timing = dialog.findChild<QComboBox*>(QStringLiteral("timing"));
            QVERIFY(threshold && quantize && timing);
            // Named as the window's controls, as every tooltip here.
            QVERIFY2(!threshold->isEnabled() &&
                         threshold->toolTip().endsWith(QStringLiteral("\nOnly used with Pitch bends.")),
                     qPrintable(threshold->toolTip()));
            QVERIFY2(!quantize->isEnabled() && quantize->toolTip().contains(QStringLiteral("Not used with Song timing off")),
                     qPrintable(quantize->toolTip()));
            // The form's check box has song timing; rows are here.
            timing->setCurrentIndex(2);
            // Enabled at once, while the dialog is still open: the controls follow the values
            // chosen in it, not the stored settings.
            QVERIFY(quantize->isEnabled());
            quantize->setChecked(true);
        });
        QCOMPARE(settings->Timing, TimingMode::Rows);
        QVERIFY(settings->Quantize);
        // The window's box has two states for three timings, so rows count as on.
        QVERIFY(Control<QCheckBox>("songTimingCheckBox").isChecked());
        Control<QCheckBox>("bendsCheckBox").click();
        // The dialog is opened anew and has to pick up the bends that were switched on in the
        // window.
        ChangeAdvanced([](QDialog& dialog) {
            auto* threshold = dialog.findChild<QSpinBox*>(QStringLiteral("bend-threshold"));
            QVERIFY(threshold->isEnabled());
            threshold->setValue(12);
        });
        QVERIFY(settings->Bends);
        QCOMPARE(settings->BendThreshold, 12);
    }

    void classicDefaultsRestoreEverySetting()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        const auto classic = ConvertedBytes(output);
        // Changes of several sorts: two bars, a box, and an option that stands in the dialog
        // alone. The dialog is opened twice, so that the loop markers are stored before the button
        // resets them.
        Control<QScrollBar>("tempoBar").setValue(11);
        Control<QScrollBar>("centerFrequencyBar").setValue(7);
        Control<QCheckBox>("songTimingCheckBox").click();
        ChangeAdvanced([](QDialog& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("loop-markers"))->setChecked(true);
        });
        ChangeAdvanced([](QDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("classicDefaultsButton"))->click();
        });
        // The button sits in the dialog, but the window's own controls must follow too: position
        // 106 is the first preset again.
        QCOMPARE(Control<QScrollBar>("tempoBar").value(), 6);
        QCOMPARE(Control<QScrollBar>("centerFrequencyBar").value(), 106);
        QCOMPARE(Control<QComboBox>("presetList").currentText(), QStringLiteral("Most common settings"));
        QVERIFY(!Control<QCheckBox>("songTimingCheckBox").isChecked());
        QVERIFY(!settings->LoopMarkers);
        QCOMPARE(ConvertedBytes(output), classic);
    }

    // Settings, the output folder and the last folder outlive the window.
    void settingsAreRememberedBetweenRuns()
    {
        const QString song = SongCopy("theme.ym", QStringLiteral("theme.ym"));
        LoadThroughDialog(song);
        Control<QScrollBar>("tempoBar").setValue(9);
        Control<QScrollBar>("centerFrequencyBar").setValue(40);
        Control<QCheckBox>("bendsCheckBox").click();
        const QString out = folder->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Choosing a folder also switches to "Into folder", which is checked in the new window
        // below.
        dialogs->FoldersToChoose.push_back(out);
        QTest::mouseClick(&Control<QPushButton>("chooseFolderButton"), Qt::LeftButton);

        // The new window is built before the old one is destroyed, as the assignment comes last.
        // After that the settings are set back to their defaults and a third window is made, so
        // the values checked below can only have come from remembered.
        form = std::make_unique<MainWindow>(*store, *settings, *writer, *dialogs, *remembered);
        *settings = ConversionSettings{};
        form = std::make_unique<MainWindow>(*store, *settings, *writer, *dialogs, *remembered);
        QCOMPARE(Control<QScrollBar>("tempoBar").value(), 9);
        // The preset itself was not picked: its name follows from 460 Hz, position 40, where
        // Brannock is the first in the list.
        QCOMPARE(Control<QComboBox>("presetList").currentText(), QStringLiteral("Brannock"));
        QVERIFY(Control<QCheckBox>("bendsCheckBox").isChecked());
        QCOMPARE(settings->TicksPerFrame, 9);
        QCOMPARE(settings->CenterFrequency, 460.0);
        QVERIFY(settings->Bends);
        QVERIFY(Control<QRadioButton>("intoFolderButton").isChecked());
        QCOMPARE(Control<QLineEdit>("outputFolderField").text(), QDir::toNativeSeparators(out));
        // The open dialog starts in the last song's folder.
        LoadThroughDialog(QString());
        // A new window starts from the folder, not the file: after a load in the same window the
        // dialog would start at the song itself.
        QCOMPARE(dialogs->LastCurrentFile, QFileInfo(song).absolutePath());
    }

    // Settings as earlier versions stored them, every value a number.
    void settingsStoredByEarlierVersionsLoad()
    {
        // Voices and choices are numbers here: 13 is binary 01101, bits 0, 2 and 3, for A, C and
        // bass. A key left out, such as program-A, is no damage and keeps its default.
        const std::pair<const char*, double> stored[] = {
            {"center", 460.0}, {"tempo", 9.0},      {"sensitivity", 4.0}, {"timing", 1.0},
            {"tuning", 0.0},   {"a4", 432.5},       {"clock", 1000000.0}, {"bends", 1.0},
            {"bend-range", 12.0}, {"chords", 1.0}, {"drums", 1.0},       {"program-B", 5.0},
            {"program-noise", 120.0}, {"voices", 13.0}};
        for (const auto& [key, value] : stored)
            remembered->setValue(QStringLiteral("conversion/") + QLatin1String(key), value);
        // The stored values are read when a window is made, so the one from init() is replaced.
        form = std::make_unique<MainWindow>(*store, *settings, *writer, *dialogs, *remembered);
        QCOMPARE(settings->CenterFrequency, 460.0);
        QCOMPARE(settings->TicksPerFrame, 9);
        QCOMPARE(settings->Sensitivity, 4);
        QCOMPARE(settings->Timing, TimingMode::Song);
        QCOMPARE(settings->Tuning, TuningMode::Center);
        QCOMPARE(settings->A4, 432.5);
        QCOMPARE(settings->ClockHz, 1000000u);
        QVERIFY(settings->Bends && settings->Chords);
        QCOMPARE(settings->BendRange, 12);
        QCOMPARE(settings->Drums, DrumsMode::Gm);
        QCOMPARE(settings->Programs, (std::array<std::uint8_t, 5>{80, 5, 80, 87, 120}));
        QCOMPARE(settings->Voices, std::uint8_t(0b01101));
        QCOMPARE(Control<QComboBox>("presetList").currentText(), QStringLiteral("Brannock"));
        QVERIFY(Control<QCheckBox>("songTimingCheckBox").isChecked());
        QVERIFY(Control<QCheckBox>("gmDrumsCheckBox").isChecked());
        // Stored again as numbers, for earlier versions to read.
        QCOMPARE(remembered->value(QStringLiteral("conversion/timing")).toDouble(), 1.0);
        QCOMPARE(remembered->value(QStringLiteral("conversion/voices")).toDouble(), 13.0);
    }

    // One damaged value, and every setting stays at its default.
    void damagedRememberedSettingsFallBackToTheDefaults_data()
    {
        QTest::addColumn<QString>("key");
        // A QVariant lets a row store a whole number, a fraction or a text. 4294967302 is 2^32 +
        // 6, which cut to 32 bits would pass as tempo 6, and 300 cut to 8 bits as program 44; so
        // the range has to be checked before the value is narrowed. 32 is bit 5, one past the
        // noise at bit 4.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("tempo out of range") << "tempo" << QVariant(99);
        QTest::newRow("tempo not whole") << "tempo" << QVariant(6.5);
        QTest::newRow("tempo past any int") << "tempo" << QVariant(4294967302.0);
        QTest::newRow("not a number") << "sensitivity" << QVariant(QStringLiteral("three"));
        QTest::newRow("center off its step") << "center" << QVariant(493.2);
        QTest::newRow("a switch of 2") << "chords" << QVariant(2);
        QTest::newRow("a choice no option has") << "timing" << QVariant(3);
        QTest::newRow("a program past 127") << "program-A" << QVariant(300);
        QTest::newRow("no voice") << "voices" << QVariant(0);
        QTest::newRow("a voice no one knows") << "voices" << QVariant(32);
    }

    void damagedRememberedSettingsFallBackToTheDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Two good values stand beside the damaged one and must be dropped with it, or Bends would
        // be on and the tempo 9. In the tempo rows the damaged value replaces the 9.
        remembered->setValue(QStringLiteral("conversion/bends"), 1);
        remembered->setValue(QStringLiteral("conversion/tempo"), 9);
        remembered->setValue(QStringLiteral("conversion/") + key, value);
        form = std::make_unique<MainWindow>(*store, *settings, *writer, *dialogs, *remembered);
        QCOMPARE(Control<QScrollBar>("tempoBar").value(), 6);
        QCOMPARE(settings->TicksPerFrame, 6);
        QVERIFY(!settings->Bends);
        QCOMPARE(settings->Programs, ConversionSettings{}.Programs);
        QCOMPARE(settings->Voices, AllVoices);
    }

    // Each control bound to an option finds its row, belongs to the form,
    // and moving it changes its own option: a binding that names a row or
    // a choice the table lacks fails here, not silently in use.
    void everyBoundControlSetsItsOwnOption()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QStringList bound;
        for (const MainWindow::OptionBinding& binding : form->OptionBindings()) {
            const QString name = QString::fromLatin1(binding.OptionName.data(),
                                                     qsizetype(binding.OptionName.size()));
            // Checked first, since the lines below dereference Option.
            QVERIFY2(binding.Option && binding.Complete, qPrintable(name));
            QVERIFY2(binding.Control && form->isAncestorOf(binding.Control), qPrintable(name));
            // A second binding for the same option would leave two controls writing one setting.
            QVERIFY2(!bound.contains(name), qPrintable(name));
            bound.append(name);
            const std::string before = ValueText(*binding.Option, *settings);
            // Each kind of control is moved in the way that makes it signal. A bar has room to
            // move to its maximum, as the start positions 106, 6 and 2 lie below 200, 20 and 6; a
            // list needs its activated signal by hand.
            if (auto* bar = qobject_cast<QScrollBar*>(binding.Control)) {
                bar->setValue(bar->maximum());
            } else if (auto* box = qobject_cast<QCheckBox*>(binding.Control)) {
                box->click();
            } else if (auto* list = qobject_cast<QComboBox*>(binding.Control)) {
                list->setCurrentIndex(1);
                emit list->activated(1);
            } else if (auto* spin = qobject_cast<QSpinBox*>(binding.Control)) {
                spin->setValue(spin->value() + 1);
            } else {
                // A control of a new kind needs a branch of its own above.
                QFAIL(qPrintable(name));
            }
            QVERIFY2(ValueText(*binding.Option, *settings) != before, qPrintable(name));
            const std::optional<OptionValue> value = binding.Value();
            QVERIFY2(value && HoldsKind(*binding.Option, *value), qPrintable(name));
        }
        for (const char* option : {"--preset", "--center", "--tempo", "--sensitivity", "--timing",
                                   "--tuning", "--bends", "--chords", "--drums", "--program"})
            QVERIFY2(bound.contains(QLatin1String(option)), option);
    }

    void outputGoesBesideTheSongOrIntoTheChosenFolder()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        const QString out = folder->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(out));
        dialogs->FoldersToChoose.push_back(out);
        QTest::mouseClick(&Control<QPushButton>("chooseFolderButton"), Qt::LeftButton);
        QVERIFY(Control<QRadioButton>("intoFolderButton").isChecked());
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(Contents(QDir(out).filePath(QStringLiteral("theme.mid"))).startsWith("MThd"));
        QVERIFY(!QFile::exists(folder->filePath(QStringLiteral("theme.mid"))));
        QVERIFY(Control<QLabel>("statusLine").toolTip().contains(QStringLiteral("elsewhere")));

        Control<QRadioButton>("besideSongButton").click();
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QVERIFY(Contents(folder->filePath(QStringLiteral("theme.mid"))).startsWith("MThd"));
        // A cancelled folder dialog changes nothing.
        QTest::mouseClick(&Control<QPushButton>("chooseFolderButton"), Qt::LeftButton);
        // The one queued folder was used up above, so this dialog had nothing to give, and the
        // earlier choice must stay.
        QVERIFY(Control<QRadioButton>("besideSongButton").isChecked());
    }

    // The help opens at the settings and covers the preview, in the window's
    // own words: it never names a command-line option.
    void helpSaysWhatEachSettingDoes()
    {
        QTest::mouseClick(&Control<QPushButton>("helpButton"), Qt::LeftButton);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, QStringLiteral("help"));
        QCOMPARE(dialogs->Messages[0].Caption, QStringLiteral("settings"));
        // Refers into Messages, so it is read before F1 below adds the next entry.
        const QString& help = dialogs->Messages[0].Text;
        for (const char* part : {"Preset:", "Center frequency:", "Tempo:", "Sensitivity:", "Song timing:",
                                 "Clock tuning:", "Pitch bends:", "Arps to Chords:", "GM drums:", "Instrument:",
                                 "Advanced...:", "MIDI file", "Into folder", "name=\"preview\"", "Original",
                                 "SoundFont", "Space", "pulseaudio", "fluid-soundfont-gm"})
            QVERIFY2(help.contains(QLatin1String(part)), part);
        QVERIFY2(!help.contains(QLatin1String("--")), qPrintable(help));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // F1 has to work from the window as a whole, not just through the ? button; the wait
        // allows for a help box that comes a moment later.
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTRY_COMPARE(dialogs->Messages.size(), std::size_t(2));
    }

    // Tooltips name the window's controls, never command-line options; a
    // ruled-out setting says which control rules it out.
    void tooltipsSpeakOfControls()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        Control<QCheckBox>("clockTuningCheckBox").click();
        // The tooltip's first line says what the control does; the part after the first line
        // break, here section 1, is the reason it is disabled.
        QCOMPARE(Control<QWidget>("centerFrequencyBar").toolTip().section(QLatin1Char('\n'), 1),
                 QStringLiteral("Not used with Clock tuning."));
        Control<QCheckBox>("gmDrumsCheckBox").click();
        Control<QComboBox>("voiceList").setCurrentIndex(4);
        QVERIFY(Control<QWidget>("programBox").toolTip().contains(QStringLiteral("Not used with GM drums")));
        for (QWidget* control : form->findChildren<QWidget*>())
            QVERIFY2(!control->toolTip().contains(QLatin1String("--")),
                     qPrintable(control->objectName() + QStringLiteral(": ") + control->toolTip()));
        // QVERIFY cannot be used here, since the function returns an int; qFatal stops the run and
        // names the control.
        dialogs->OwnDialog = [](QDialog& advanced) {
            for (QWidget* control : advanced.findChildren<QWidget*>())
                if (control->toolTip().contains(QLatin1String("--")))
                    qFatal("%s: %s", qPrintable(control->objectName()), qPrintable(control->toolTip()));
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(&Control<QPushButton>("advancedButton"), Qt::LeftButton);
    }

    void everyControlHasAnAccessibleNameAndATooltip()
    {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            const bool reachable = control->focusPolicy() != Qt::NoFocus;
            // Controls that take no focus are passed over, and so are those without a name or with
            // the qt_ prefix of Qt's own inner parts.
            if (!reachable || control->objectName().isEmpty() ||
                control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
        }
    }

    // The piano roll draws the model's notes where their frames are, the
    // same notes the MIDI file gets.
    void previewDrawsTheNotesOfTheConversion()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QVERIFY(!form->Preview());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(form->Preview() && form->Preview()->isVisible());
        PreviewWindow& preview = *form->Preview();
        QVERIFY(preview.windowTitle().startsWith(QStringLiteral("Preview")));
        QVERIFY(preview.windowTitle().contains(QStringLiteral("Velmora Thème")));
        PianoRoll& roll = preview.Roll();

        // The whole song in view: every note is drawn.
        roll.SetPixelsPerFrame((roll.width() - roll.TimeLeft()) / store->FrameCount);
        // Built here from the same registers and settings as the window uses, so the expected
        // count does not come from the roll itself.
        const NoteModel model = BuildNoteModel(*store, *settings);
        std::size_t notes = 0;
        for (const Voice& voice : model.Voices)
            notes += voice.Notes.size();
        const auto drawn = roll.DrawnNotes();
        QCOMPARE(drawn.size(), notes);
        const QString output = folder->filePath(QStringLiteral("theme.mid"));
        const std::size_t voiceA = std::size_t(std::count_if(drawn.begin(), drawn.end(),
                                                             [](const auto& d) { return d.Voice == 0; }));
        // Voice 0 of the model is track 1 of the file.
        QCOMPARE(voiceA, StruckKeys(ConvertedBytes(output), 1).size());

        // Zoomed in from frame 100: a note's left edge is its start frame's.
        roll.SetPixelsPerFrame(4);
        roll.SetFirstFrame(100);
        const auto inView = roll.DrawnNotes();
        QVERIFY(!inView.empty());
        const std::vector<Note>& a = model.Voices[0].Notes;
        std::size_t index = 0;
        for (const auto& note : inView) {
            if (note.Voice != 0)
                continue;
            // A note covers the frames from Start to before Start + Length; those over by frame
            // 100 are not drawn and are skipped, which keeps index in step with the drawn notes.
            while (a[index].Start + a[index].Length <= 100)
                ++index;
            // At 4 pixels a frame a note at frame 108 begins 32 pixels right of the time axis's
            // left edge. One that began at 96 begins 16 pixels left of it: the rectangle is not
            // clipped.
            QCOMPARE(note.Place.left(), roll.TimeLeft() + (a[index].Start - 100) * 4.0);
            QCOMPARE(note.Place.width(), a[index].Length * 4.0);
            QVERIFY(roll.LaneOf(0).contains(note.Place.center()));
            ++index;
        }
        // Without a note of voice A in view the loop would have checked nothing.
        QVERIFY(index > 0);
    }

    // With --dynamics a note is drawn a part for each loudness it holds,
    // paler as it fades.
    void previewShadesANoteByItsLoudnessFrameByFrame()
    {
        PianoRoll roll;
        roll.resize(400, 200);
        NoteModel model;
        model.FrameCount = 20;
        // The last list holds changes of loudness by frame of the song, not of the note: 127 from
        // frame 2, 90 from frame 4, 30 from frame 7 to the end at 2 + 10 = 12. That makes three
        // parts, and the second note, which has no changes, is the fourth.
        model.Voices[0].Notes = {{2, 10, 60, 127, {}, {{4, 90}, {7, 30}}}, {12, 4, 62, 100, {}, {}}};
        roll.SetModel(model);
        roll.SetPixelsPerFrame(10);
        std::vector<PianoRoll::DrawnNote> parts;
        for (const auto& drawn : roll.DrawnNotes())
            if (drawn.Voice == 0)
                parts.push_back(drawn);
        QCOMPARE(parts.size(), std::size_t(4));
        // Frames from the left edge of the time axis, right of the lane names.
        const double left = roll.TimeLeft();
        QCOMPARE(parts[0].Place.left(), left + 20.0);
        QCOMPARE(parts[1].Place.left(), left + 40.0);
        QCOMPARE(parts[2].Place.left(), left + 70.0);
        // At 10 pixels a frame the end, frame 12, lies 120 pixels along.
        QCOMPARE(parts[2].Place.right(), left + 120.0);
        QVERIFY(parts[0].Colour.alphaF() > parts[1].Colour.alphaF());
        QVERIFY(parts[1].Colour.alphaF() > parts[2].Colour.alphaF());
        // The next note starts at its own loudness of 100 and not at the 30 the last one faded to.
        QVERIFY(parts[3].Colour.alphaF() > parts[2].Colour.alphaF());
    }

    void previewRedrawsWhenASettingChanges()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QTest::mouseClick(&Control<QPushButton>("previewButton"), Qt::LeftButton);
        QVERIFY(form->Preview());
        // The same roll is kept for the whole test: each change below must reach it without the
        // preview being opened again.
        PianoRoll& roll = form->Preview()->Roll();
        const int classicKey = roll.Model().Voices[0].Notes.at(0).Key;
        // 340 Hz instead of 493 Hz as the center: every note moves by six semitones.
        Control<QScrollBar>("centerFrequencyBar").setValue(-200);
        QCOMPARE(int(roll.Model().Voices[0].Notes.at(0).Key), classicKey - 6);
        Control<QCheckBox>("clockTuningCheckBox").click();
        // The first note's period of 478 is C4 by the clock, key 60, whatever the center
        // frequency.
        QCOMPARE(int(roll.Model().Voices[0].Notes.at(0).Key), 60);
        // The bars axis follows the song's row once the timing does.
        QCOMPARE(roll.Model().Time.RowFrames, 0);
        Control<QCheckBox>("songTimingCheckBox").click();
        // The theme's notes come every 12 frames, so one row is 12 frames long; the classic timing
        // knows no row and gave 0.
        QCOMPARE(roll.Model().Time.RowFrames, 12);
        // A song loaded later is shown too.
        LoadThroughDialog(SongCopy("staccato.ym", QStringLiteral("staccato.ym")));
        QCOMPARE(roll.Model().Voices[0].Notes.at(1).Start, 6);
    }

    void f1InThePreviewOpensTheHelpAtItsPart()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QTest::mouseClick(&Control<QPushButton>("previewButton"), Qt::LeftButton);
        PreviewWindow& preview = *form->Preview();
        // Keys go to the widget with the focus, so this also shows that the roll lets F1 through.
        // The part opened is "preview", where the main window's help button opens "settings".
        preview.Roll().setFocus();
        QTest::keyClick(&preview.Roll(), Qt::Key_F1);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Kind, QStringLiteral("help"));
        QCOMPARE(dialogs->Messages[0].Caption, QStringLiteral("preview"));
    }

    void previewZoomsAndScrollsWithKeysAndWheel()
    {
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QTest::mouseClick(&Control<QPushButton>("previewButton"), Qt::LeftButton);
        PianoRoll& roll = form->Preview()->Roll();
        roll.SetPixelsPerFrame(2);
        roll.setFocus();
        QTest::keyClick(&roll, Qt::Key_Plus);
        // One step is a factor of 1.25: 2 becomes 2.5, and Minus takes it back to 2.
        QCOMPARE(roll.PixelsPerFrame(), 2.5);
        QTest::keyClick(&roll, Qt::Key_Minus);
        QCOMPARE(roll.PixelsPerFrame(), 2.0);
        QTest::keyClick(&roll, Qt::Key_End);
        // End puts the song's last frame at the right edge: the first frame shown is the frame
        // count less what fits in the view.
        QCOMPARE(roll.FirstFrame(), store->FrameCount - roll.VisibleFrames());
        QTest::keyClick(&roll, Qt::Key_Home);
        QCOMPARE(roll.FirstFrame(), 0.0);
        QTest::keyClick(&roll, Qt::Key_PageDown);
        QCOMPARE(roll.FirstFrame(), roll.VisibleFrames());
        // 120 is one notch of an ordinary wheel. With Ctrl it zooms by the same step as the Plus
        // key.
        QWheelEvent wheel(QPointF(10, 50), roll.mapToGlobal(QPointF(10, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&roll, &wheel);
        QCOMPARE(roll.PixelsPerFrame(), 2.5);
        // The scroll bar follows the view.
        auto* bar = form->Preview()->findChild<QScrollBar*>(QStringLiteral("timeBar"));
        // A scroll bar holds whole numbers and the view can start at a fraction of a frame, so the
        // bar counts tenths of a frame.
        QCOMPARE(bar->value(), int(roll.FirstFrame() * 10));
    }

    // Run on screens of 1280x900 and 1920x1080 at 1x and 2x (the ctest
    // entries main_window_on_screen_*): both windows open wholly inside the
    // screen's available area, the main window even where it was left off
    // the screen, with room for everything in them.
    void windowsOpenInsideTheScreen()
    {
        // availableGeometry leaves out panels and docks. A window manager may place a window after
        // it is shown, so the frame is checked until it fits.
        const QRect screen = form->screen()->availableGeometry();
        QTRY_VERIFY2(screen.contains(form->frameGeometry()),
                     qPrintable(QStringLiteral("%1 in %2").arg(QVariant(form->frameGeometry()).toString(),
                                                               QVariant(screen).toString())));
        QVERIFY(form->minimumSize().width() <= screen.width() && form->minimumSize().height() <= screen.height());
        LoadThroughDialog(SongCopy("theme.ym", QStringLiteral("theme.ym")));
        QTest::mouseClick(&Control<QPushButton>("previewButton"), Qt::LeftButton);
        PreviewWindow* preview = form->Preview();
        QVERIFY(preview && preview->isVisible());
        QTRY_VERIFY2(screen.contains(preview->frameGeometry()), qPrintable(QVariant(preview->frameGeometry()).toString()));
        QVERIFY(preview->width() >= preview->minimumSizeHint().width());
        QVERIFY(preview->height() >= preview->minimumSizeHint().height());
        for (const char* name : {"zoomInButton", "soundFontButton", "muteButton4"}) {
            auto* control = preview->findChild<QWidget*>(QLatin1String(name));
            // The controls are mapped to the preview's own coordinates first, since their geometry
            // is relative to whatever parent holds them.
            QVERIFY2(preview->rect().contains(QRect(control->mapTo(preview, QPoint()), control->size())), name);
        }
        // Left off the screen before: shown again inside it.
        form->hide();
        // From here about 20 pixels each way are left on the screen. The window must have
        // corrected its place once it is shown again.
        form->move(screen.right() - 20, screen.bottom() - 20);
        form->show();
        QTRY_VERIFY(screen.contains(form->frameGeometry()));
    }

    void aboutBoxOpensBelowAndRightOfTheWindowEveryTime()
    {
        // Two places show that the box follows the window and does not keep a place of its own.
        for (const QPoint corner : {QPoint(300, 200), QPoint(40, 60)}) {
            form->move(corner);
            QPoint shownAt;
            QString shownName;
            bool modal = false;
            // The box is modal: the click below does not return until it is closed. A timer set
            // beforehand fires in the box's own event loop, notes what is to be checked and closes
            // it.
            QTimer::singleShot(0, this, [&] {
                QWidget* box = QApplication::activeModalWidget();
                QVERIFY(box);
                shownName = box->objectName();
                shownAt = box->pos();
                modal = box->isModal();
                static_cast<QDialog*>(box)->accept();
            });
            QTest::mouseClick(&Control<QPushButton>("aboutButton"), Qt::LeftButton);
            QCOMPARE(shownName, QStringLiteral("AboutBox"));
            QVERIFY(modal);
            // 20 right and 40 down from the corner of the frame, title bar included.
            QCOMPARE(shownAt, form->frameGeometry().topLeft() + QPoint(20, 40));
            // Destroyed when closed: the next About makes a fresh one.
            QVERIFY(form->findChildren<QDialog*>().isEmpty());
        }
    }

    void failedLoadKeepsTheSongAndItsMidiFile_data()
    {
        // The value picks the branch that makes the bad file. "missing" has none, as b.ym is then
        // left uncreated.
        QTest::addColumn<QString>("failure");
        QTest::newRow("another song, cut short") << "cut";
        QTest::newRow("refused kind") << "refused";
        QTest::newRow("missing file") << "missing";
    }

    // A load is all or nothing: after a failed one, the texts, the file name
    // and what Convert writes are the shown song's, byte for byte.
    void failedLoadKeepsTheSongAndItsMidiFile()
    {
        QFETCH(QString, failure);
        const QString song = SongCopy("theme.ym", QStringLiteral("a.ym"));
        LoadThroughDialog(song);
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        const QString output = folder->filePath(QStringLiteral("a.mid"));
        // Kept to compare with the output after the failed load; that second run has to be told
        // yes, as the first left the file there.
        const QByteArray before = Contents(output);
        QVERIFY(before.startsWith("MThd"));
        QStringList fields;
        for (int number = 1; number <= 5; ++number)
            fields << Field(number);

        QString bad = folder->filePath(QStringLiteral("b.ym"));
        if (failure == QLatin1String("cut")) {
            // Other texts and other register data, cut off in the fourth stream.
            QByteArray other = Contents(DataFile("theme.ym"));
            const qsizetype title = other.indexOf("Velmora Th\xe8me");
            other.replace(title, 14, "Another Song!!");
            qsizetype data = 34;
            for (int text = 0; text < 3; ++text)
                data = other.indexOf('\0', data) + 1;
            for (qsizetype at = data; at < data + 3 * 1530; ++at)
                other[at] = char(other[at] ^ 0x5A);
            other.truncate(data + 3 * 1530 + 100);
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(other);
        } else if (failure == QLatin1String("refused")) {
            bad = SongCopy("not-a-song.ym", QStringLiteral("b.ym"));
        }
        LoadThroughDialog(bad);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));

        for (int number = 1; number <= 5; ++number)
            QCOMPARE(Field(number), fields[number - 1]);
        QCOMPARE(form->CurrentFileName(), song);
        dialogs->YesNoAnswers = {true};
        QTest::mouseClick(&Control<QPushButton>("convertButton"), Qt::LeftButton);
        QCOMPARE(Contents(output), before);
        QVERIFY(!QFile::exists(folder->filePath(QStringLiteral("b.mid"))));
    }
};

// Makes the QApplication and runs the slots. The class is declared in a .cpp file, so its moc
// output has to be included below by hand, or the Q_OBJECT members would not be defined.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
