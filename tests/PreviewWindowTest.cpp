// The preview window as a user meets it: its keys wherever the focus is,
// the help, what it remembers, and a piano roll that can be read.
#include "app/PreviewWindow.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "song/SongRegisters.h"
#include "support/FakeAudioOutput.h"
#include "support/SongBuilder.h"

#include <QAbstractItemView>
#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velmora;

namespace {

// Voice A climbs from C2 to C7 a semitone every 4 frames, voice B holds A4.
std::unique_ptr<SongRegisters> WideSong()
{
    auto song = test::EmptyStore(400);
    // Sixty-one steps take in both end notes and cover frames 0 to 243; voice A is silent from
    // frame 244 to the end.
    for (int step = 0; step < 61; ++step) {
        const double hz = 65.406 * std::pow(2.0, step / 12.0);
        // The period is 125000 / hz, rounded: 1911 for the lowest note at 65.4 Hz and 60 for the
        // highest at 2093 Hz.
        test::SetTone(*song, 0, step * 4, step * 4 + 4, std::uint16_t(std::lround(2000000 / 16.0 / hz)), 15);
    }
    // 125000 / 284 is about 440 Hz, held under the whole climb and past its end.
    test::SetTone(*song, 1, 0, 400, 284, 12);
    return song;
}

}  // namespace

// Qt Test runs all the slots on one object, so the song is built once and shared, while each test
// opens a window of its own.
class PreviewWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongRegisters> song_ = WideSong();
    // Declared after song_ so that it is destroyed first: ShowModel is handed a bare pointer to
    // that song.
    std::unique_ptr<PreviewWindow> preview_;

    // With the default empty list the window has no places to look for a SoundFont, so a test does
    // not depend on what is installed. `remembered` is not owned and must outlive the window.
    PreviewWindow& Open(ConversionSettings settings = {}, QSettings* remembered = nullptr,
                        std::optional<std::vector<std::filesystem::path>> soundFonts = std::vector<std::filesystem::path>{})
    {
        preview_ = std::make_unique<PreviewWindow>(nullptr, std::make_unique<test::FakeAudioOutput>(),
                                                   std::move(soundFonts), remembered);
        preview_->ShowModel(BuildNoteModel(*song_, settings), song_.get());
        preview_->Open();
        // Sizes, visibility and grabbed pixels are checked later, so the window must really be on
        // screen. QVERIFY returns without a value and cannot be used in a function that returns a
        // reference, hence qFatal.
        if (!QTest::qWaitForWindowExposed(preview_.get()))
            qFatal("the preview did not show");
        return *preview_;
    }
    template <typename T>
    T& Control(const char* name)
    {
        // Finds by object name and type at any depth. T may be a base class, so QWidget fits any
        // control; a wrong name ends the run here instead of dereferencing null.
        auto* control = preview_->findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return *control;
    }

private slots:
    // Runs after each test and data row, also when a failed check has left the test early.
    void cleanup() { preview_.reset(); }

    void keysWorkWhereverTheFocusIs_data()
    {
        // Each row is an object name that Control looks up, so a renamed control has to be renamed
        // here too.
        QTest::addColumn<QString>("focus");
        for (const char* name : {"axisList", "originalButton", "soloButton0", "timeBar", "pianoRoll", "zoomInButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Space plays and pauses, the view keys move the roll, and the control
    // with the focus does nothing of its own with them (no list drops down).
    void keysWorkWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        PreviewWindow& preview = Open();
        auto& focused = Control<QWidget>(qPrintable(focus));
        auto& axis = Control<QComboBox>("axisList");
        const int axisShown = axis.currentIndex();
        preview.activateWindow();
        // Focus set in an inactive window takes effect once the window is active, so the keys wait
        // for that.
        focused.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        PianoRoll& roll = preview.Roll();
        // The zoom keys below count from this scale: Plus must take 4 to 5 and Minus back again.
        // The song's 400 frames then span 1600 pixels.
        roll.SetPixelsPerFrame(4);

        QTest::keyClick(&focused, Qt::Key_Space);
        QVERIFY(preview.Transport().Playing());
        QTest::keyClick(&focused, Qt::Key_Space);
        QVERIFY(!preview.Transport().Playing());
        QVERIFY(!axis.view()->isVisible());

        // The order matters, as each key starts from where the one before left the roll: Home
        // undoes End, Left undoes Right, and PageDown lands exactly one page in only because it
        // starts from frame 0.
        const struct {
            Qt::Key key;
            std::function<bool()> moved;
        } keys[] = {
            {Qt::Key_End, [&] { return roll.FirstFrame() > 0; }},
            {Qt::Key_Home, [&] { return roll.FirstFrame() == 0; }},
            {Qt::Key_Right, [&] { return roll.FirstFrame() > 0; }},
            {Qt::Key_Left, [&] { return roll.FirstFrame() == 0; }},
            {Qt::Key_PageDown, [&] { return roll.FirstFrame() == roll.VisibleFrames(); }},
            {Qt::Key_Plus, [&] { return roll.PixelsPerFrame() == 5; }},
            {Qt::Key_Minus, [&] { return roll.PixelsPerFrame() == 4; }},
        };
        for (const auto& k : keys) {
            QTest::keyClick(&focused, k.key);
            QVERIFY2(k.moved(), qPrintable(QStringLiteral("key %1").arg(int(k.key), 0, 16)));
        }
        // A focused list would itself take Home, End and the arrows as a new choice.
        QCOMPARE(axis.currentIndex(), axisShown);
        QVERIFY(!axis.view()->isVisible());
        QCOMPARE(preview.Transport().CurrentSide(), PreviewTransport::Side::Original);
    }

    void f1OpensTheHelpAtThePreview()
    {
        PreviewWindow& preview = Open();
        int asked = 0;
        // The counter stands in for the help, and exactly one call is expected even though a child
        // control has the focus.
        preview.ShowHelp = [&] { ++asked; };
        Control<QWidget>("axisList").setFocus();
        QTest::keyClick(&Control<QWidget>("axisList"), Qt::Key_F1);
        QCOMPARE(asked, 1);
    }

    void theRollShowsItsFocus()
    {
        PreviewWindow& preview = Open();
        PianoRoll& roll = preview.Roll();
        // The focus is put elsewhere first, so that the first picture surely lacks the mark at the
        // roll's left edge.
        Control<QWidget>("playButton").setFocus();
        const QImage without = roll.grab().toImage();
        roll.setFocus();
        QVERIFY(roll.hasFocus());
        const QImage with = roll.grab().toImage();
        QCOMPARE(with.pixelColor(1, roll.height() / 2), roll.palette().color(QPalette::Highlight));
        QVERIFY(without.pixelColor(1, roll.height() / 2) != roll.palette().color(QPalette::Highlight));
    }

    void remembersItsPlaceSizeAndSoundFont()
    {
        QTemporaryDir folder;
        QSettings remembered(folder.filePath(QStringLiteral("velmora.ini")), QSettings::IniFormat);
        // The non-ASCII letter checks that the path survives being stored and read back. The file
        // stays empty, since only its path matters here.
        const QString chosen = folder.filePath(QStringLiteral("Sönd.sf2"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            PreviewWindow& preview = Open({}, &remembered);
            preview.ChooseSoundFontFile = [&](QWidget*, const QString&) { return chosen; };
            QTest::mouseClick(&Control<QPushButton>("soundFontButton"), Qt::LeftButton);
            preview.resize(700, 450);
            preview.move(40, 30);
            preview.close();
        }
        // Read from the closed but still existing window, because the platform may not grant
        // exactly the size and place asked for.
        const QRect place = preview_->geometry();
        // Open builds the new window before its assignment destroys the old one; without this
        // reset both would exist at once.
        preview_.reset();
        PreviewWindow& again = Open({}, &remembered, std::nullopt);
        QCOMPARE(again.geometry(), place);
        QCOMPARE(QString::fromStdU16String(again.Transport().SoundFont()->u16string()), chosen);
        QCOMPARE(Control<QLabel>("soundFontLabel").text(), QStringLiteral("Sönd.sf2"));
        preview_.reset();  // before what it remembers into
    }

    void keyNames_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        // The octave is key / 12 - 1 and the note is key % 12: 127 gives octave 9 and remainder 7,
        // a G.
        QTest::newRow("lowest") << 0 << "C-1";
        QTest::newRow("middle C") << 60 << "C4";
        QTest::newRow("concert A") << 69 << "A4";
        QTest::newRow("a sharp") << 61 << "C#4";
        QTest::newRow("highest") << 127 << "G9";
    }
    void keyNames()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QCOMPARE(PianoRoll::KeyName(key), name);
    }

    // Five octaves in a lane of a small window: every note still shows, the
    // lane names keep a strip of their own, a note tells its name.
    void aRollThatCanBeRead()
    {
        PreviewWindow& preview = Open();
        preview.resize(preview.minimumSizeHint());
        PianoRoll& roll = preview.Roll();
        // Scales the 400 frames to the width right of the lane names, so the whole song is in view
        // and no note is missing for being scrolled away.
        roll.SetPixelsPerFrame(double(roll.width() - roll.TimeLeft()) / 400);
        const auto drawn = roll.DrawnNotes();
        QVERIFY2(drawn.size() > 50, qPrintable(QString::number(drawn.size())));
        for (const auto& note : drawn) {
            QVERIFY(note.Place.height() >= 3);
            QVERIFY(note.Place.left() >= roll.TimeLeft());
            QVERIFY(roll.LaneOf(note.Voice).contains(note.Place.center()));
        }
        const auto a4 = std::find_if(drawn.begin(), drawn.end(), [](const auto& n) { return n.Voice == 1; });
        QVERIFY(roll.NoteTextAt(a4->Place.center()).startsWith(QStringLiteral("A4 (69), voice B")));
        // Same height as the note, but inside the strip of lane names, where no note may answer.
        QVERIFY(roll.NoteTextAt(QPointF(2, a4->Place.center().y())).isEmpty());
    }

    void mutedVoicesAreDimmedAndLeftOutOnesHaveNoLane()
    {
        ConversionSettings withoutB;
        // Bit n stands for voice n, so ~2 clears bit 1, voice B.
        withoutB.Voices = AllVoices & ~2;
        PreviewWindow& preview = Open(withoutB);
        PianoRoll& roll = preview.Roll();
        QVERIFY(roll.LaneOf(1).isEmpty());
        QVERIFY(!roll.LaneOf(0).isEmpty());
        QVERIFY(!Control<QWidget>("soloButton1").isVisible() && !Control<QWidget>("muteButton1").isVisible());
        for (const auto& note : roll.DrawnNotes())
            QVERIFY(note.Voice != 1);
        // With B left out and C silent, the first note drawn belongs to voice A.
        const double loud = roll.DrawnNotes().front().Colour.alphaF();
        QTest::mouseClick(&Control<QToolButton>("muteButton0"), Qt::LeftButton);
        QVERIFY(roll.DrawnNotes().front().Colour.alphaF() < loud / 2);
        // Unmuted again, so that the dimming checked next comes only from the solo of another
        // voice.
        QTest::mouseClick(&Control<QToolButton>("muteButton0"), Qt::LeftButton);
        QTest::mouseClick(&Control<QToolButton>("soloButton2"), Qt::LeftButton);
        QVERIFY(roll.DrawnNotes().front().Colour.alphaF() < loud / 2);
    }

    // Bars and beats only where the timing follows the song; otherwise the
    // axis counts frames or seconds and says so.
    void theTimeAxisSaysWhatItCounts()
    {
        PreviewWindow& preview = Open();
        auto& axis = Control<QComboBox>("axisList");
        // Whether a single entry can be chosen is kept in the list's model, not in the combo box.
        // The pointer is used again after ShowModel, so the window has to keep the same model.
        const auto* items = qobject_cast<QStandardItemModel*>(axis.model());
        QVERIFY(!items->item(0)->isEnabled());
        QCOMPARE(preview.Roll().ShownAxis(), PianoRoll::Axis::Frames);
        QCOMPARE(axis.currentText(), QStringLiteral("Frames"));
        // Setting the index from code sends currentIndexChanged but not activated, so the roll has
        // to follow the former.
        axis.setCurrentIndex(2);
        QCOMPARE(preview.Roll().ShownAxis(), PianoRoll::Axis::Seconds);
        ConversionSettings songTiming;
        songTiming.Timing = TimingMode::Song;
        preview.ShowModel(BuildNoteModel(*song_, songTiming), song_.get());
        QVERIFY(items->item(0)->isEnabled());
        axis.setCurrentIndex(0);
        QCOMPARE(preview.Roll().ShownAxis(), PianoRoll::Axis::Bars);
    }
};

// The class is declared in a source file, so the moc output included below has to supply what
// Q_OBJECT declares.
QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
