// The preview's transport, heard through a fake output that pulls on a
// thread of its own and holds back a device's latency: what it heard is
// measured against the chip and the MIDI renderer played on their own.
#include "app/PreviewWindow.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "song/SongRegisters.h"
#include "support/FakeAudioOutput.h"
#include "support/SongBuilder.h"
#include "synth/ChipRenderer.h"
#include "synth/MidiRenderer.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <vector>

using namespace velmora;
using test::FakeAudioOutput;

namespace {

constexpr int Rate = FakeAudioOutput::Rate;
using Samples = std::vector<std::int16_t>;

double Rms(const Samples& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// How far `heard` from sample frame `at` on is from `reference`, for as long
// as `reference` lasts: the difference's RMS against the reference's.
double Mismatch(const Samples& heard, std::size_t at, const Samples& reference)
{
    double difference = 0, level = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < reference.size() && 2 * at + i < heard.size(); ++i, ++n) {
        const double d = double(heard[2 * at + i]) - reference[i];
        difference += d * d;
        level += double(reference[i]) * reference[i];
    }
    return n == 0 ? 1.0 : std::sqrt(difference / std::max(level, 1.0));
}

// Ten seconds of voice A stepping through eight pitches, seven frames each,
// so that where in the song a stretch of sound comes from shows.
std::unique_ptr<SongRegisters> SteppingSong()
{
    auto song = test::EmptyStore(500);
    constexpr std::uint16_t periods[] = {284, 253, 225, 213, 190, 169, 150, 142};
    for (std::int32_t frame = 0; frame < 500; frame += 7)
        test::SetTone(*song, 0, frame, std::min(frame + 7, 500), periods[(frame / 7) % 8], 15);
    return song;
}

}  // namespace

class PreviewTransportTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongRegisters> song_ = SteppingSong();
    std::optional<std::filesystem::path> soundFont_ = FindSoundFont(DefaultSoundFontPlaces());
    FakeAudioOutput* output_ = nullptr;
    std::unique_ptr<PreviewWindow> preview_;

    PreviewWindow& Open(std::optional<std::vector<std::filesystem::path>> soundFontPlaces = std::nullopt,
                        QString unavailable = {}, double lagSeconds = 0)
    {
        auto output = std::make_unique<FakeAudioOutput>(std::move(unavailable), lagSeconds);
        output_ = output.get();
        preview_ = std::make_unique<PreviewWindow>(nullptr, std::move(output), std::move(soundFontPlaces));
        // The test hears what it asks for: the renderer is given time.
        output_->BeforePull = [this] { preview_->Transport().WaitForSound(); };
        preview_->ShowModel(BuildNoteModel(*song_, ConversionSettings{}), song_.get());
        preview_->show();
        return *preview_;
    }
    template <typename T>
    T& Control(const char* name)
    {
        auto* control = preview_->findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return *control;
    }
    void Click(const char* name) { QTest::mouseClick(&Control<QAbstractButton>(name), Qt::LeftButton); }
    // Until the SoundFont is loaded and every request carried out.
    bool Settled()
    {
        return QTest::qWaitFor([this] { return !preview_->Transport().Loading(); }, 60000) &&
               preview_->Transport().WaitForSound();
    }
    bool HaveSoundFont() const { return soundFont_.has_value(); }

    // `seconds` of one side played on its own from song frame `frame`.
    Samples Reference(bool midi, double frame, double seconds, const ConversionSettings& settings = {})
    {
        std::unique_ptr<PcmSource> source;
        if (midi) {
            const NoteModel model = BuildNoteModel(*song_, settings);
            MemorySink bytes;
            MidiWriter writer;
            WriteNoteModel(model, writer, bytes);
            source = std::make_unique<MidiRenderer>(bytes.Bytes(), *soundFont_, Rate, 2, model.Time.SecondsPerFrame());
        } else {
            source = std::make_unique<ChipRenderer>(*song_, Rate, 2);
        }
        SeekToFrame(*source, frame);
        Samples samples(std::size_t(seconds * Rate) * 2);
        samples.resize(source->Render(samples) * 2);
        return samples;
    }

private slots:
    void cleanup() { preview_.reset(); }

    void switchesLandOnTheFrameBeingHeard_data()
    {
        QTest::addColumn<double>("lag");
        QTest::newRow("a device that holds nothing back") << 0.0;
        QTest::newRow("a device that holds 0.3 s") << 0.3;
    }

    // A/B: the other side goes on from the frame heard when it comes in,
    // with nothing lost between; the sound the device still holds plays out.
    void switchesLandOnTheFrameBeingHeard()
    {
        QFETCH(double, lag);
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed (fluid-soundfont-gm)");
        PreviewWindow& preview = Open(std::nullopt, {}, lag);
        PreviewTransport& transport = preview.Transport();
        QVERIFY(Settled());
        Click("playButton");
        QVERIFY(transport.Playing() && output_->Pulling());
        QCOMPARE(Control<QPushButton>("playButton").text(), QStringLiteral("&Pause"));
        Samples heard = output_->Take(1.0);

        const std::size_t lead = Rate * 3 / 50;  // what stays queued of the side left
        const double midiFrame = 0.01875;    // seconds a frame lasts in the classic conversion
        struct Step {
            const char* click;
            bool midi;
        };
        bool midi = false;
        double frame = 0;        // the song frame of sample frame `from`
        std::size_t from = 0;
        for (const Step& step : {Step{"midiButton", true}, Step{"originalButton", false}, Step{"midiButton", true}}) {
            const std::size_t heardSoFar = heard.size() / 2;
            const double heardFrame = frame + double(heardSoFar - from) / Rate / (midi ? midiFrame : 0.02);
            // The playhead is on what is heard, not on what was rendered or handed on.
            QVERIFY2(std::abs(transport.HeardFrame() - heardFrame) <= 0.5,
                     qPrintable(QStringLiteral("playhead %1, heard %2").arg(transport.HeardFrame()).arg(heardFrame)));
            Click(step.click);
            QVERIFY(transport.WaitForSound());
            QCOMPARE(transport.CurrentSide() == PreviewTransport::Side::Midi, step.midi);
            const Samples more = output_->Take(0.8);
            heard.insert(heard.end(), more.begin(), more.end());

            // The side left is heard up to the switch, then the other from the
            // same song frame: the frame being heard when it comes in.
            const std::size_t at = heardSoFar + std::size_t(lag * Rate) + lead;
            const double atFrame = frame + double(at - from) / Rate / (midi ? midiFrame : 0.02);
            const Samples before = Reference(midi, frame, double(at - from) / Rate);
            // The MIDI side's samples carry a little of what the synthesizer
            // played before (a seek clears its voices and effects, not all).
            QVERIFY2(Mismatch(heard, from, before) < (midi ? 0.25 : 1e-3),
                     qPrintable(QStringLiteral("%1: before %2").arg(step.click).arg(Mismatch(heard, from, before))));
            // A frame off would be heard: the sound a frame and a half later
            // is far from it.
            const double landed = Mismatch(heard, at, Reference(step.midi, atFrame, 0.4));
            const double frameLater = Mismatch(heard, at, Reference(step.midi, atFrame + 1.5, 0.4));
            QVERIFY2(landed < (step.midi ? 0.25 : 1e-3) && frameLater > 0.75,
                     qPrintable(QStringLiteral("%1 at frame %2: mismatch %3 (%4 a frame and a half later)")
                                    .arg(step.click).arg(atFrame).arg(landed).arg(frameLater)));
            midi = step.midi;
            frame = atFrame;
            from = at;
        }
        QCOMPARE(transport.Dropouts(), std::int64_t(0));
    }

    void pauseAndResumeGoOnWhereTheSoundWas()
    {
        Open(std::vector<std::filesystem::path>{}, {}, 0.3);
        PreviewTransport& transport = preview_->Transport();
        QVERIFY(transport.WaitForSound());
        Click("playButton");
        Samples heard = output_->Take(0.83);
        Click("playButton");
        QVERIFY(!transport.Playing() && !output_->Pulling());
        QCOMPARE(Control<QPushButton>("playButton").text(), QStringLiteral("&Play"));
        const double paused = transport.HeardFrame();
        QVERIFY2(std::abs(paused - 0.83 * 50) < 0.5, qPrintable(QString::number(paused)));
        QVERIFY(output_->Take(0.2).empty());
        QCOMPARE(transport.HeardFrame(), paused);
        Click("playButton");
        QVERIFY(transport.Playing());
        const Samples more = output_->Take(0.5);
        heard.insert(heard.end(), more.begin(), more.end());
        // Not a sample lost or repeated: the song as the chip plays it.
        QVERIFY(Mismatch(heard, 0, Reference(false, 0, 1.33)) < 1e-3);
        QVERIFY(std::abs(transport.HeardFrame() - 1.33 * 50) < 0.5);
    }

    void aSettingChangedWhileMidiPlaysGoesOnFromTheSameFrame()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed (fluid-soundfont-gm)");
        PreviewWindow& preview = Open(std::nullopt, {}, 0.3);
        PreviewTransport& transport = preview.Transport();
        QVERIFY(Settled());
        Click("midiButton");
        QVERIFY(Settled());
        QCOMPARE(transport.CurrentSide(), PreviewTransport::Side::Midi);
        Click("playButton");
        Samples heard = output_->Take(1.0);
        // Tempo 12 instead of 6: a frame lasts twice as long.
        ConversionSettings slower;
        slower.TicksPerFrame = 12;
        const double before = transport.HeardFrame();
        preview.ShowModel(BuildNoteModel(*song_, slower), song_.get());
        QVERIFY(transport.WaitForSound());
        const std::size_t at = heard.size() / 2 + std::size_t(0.3 * Rate) + Rate * 3 / 50;
        const double atFrame = double(at) / Rate / 0.01875;
        const Samples more = output_->Take(1.0);
        heard.insert(heard.end(), more.begin(), more.end());
        QVERIFY(std::abs(before - 1.0 / 0.01875) <= 0.5);
        const double landed = Mismatch(heard, at, Reference(true, atFrame, 0.4, slower));
        QVERIFY2(landed < 0.25, qPrintable(QString::number(landed)));
        // The playhead went on at the new pace: 0.68 s of the new one heard.
        const double now = atFrame + (2.0 - double(at) / Rate) / (2 * 0.01875);
        QVERIFY2(std::abs(transport.HeardFrame() - now) <= 0.5,
                 qPrintable(QStringLiteral("%1, expected %2").arg(transport.HeardFrame()).arg(now)));
    }

    // Another song while one plays: it is heard from its beginning once
    // what the device holds has played out, and the playhead says so.
    void anotherSongLoadedWhilePlayingStartsFromItsBeginning()
    {
        Open(std::vector<std::filesystem::path>{}, {}, 0.1);
        PreviewTransport& transport = preview_->Transport();
        QVERIFY(transport.WaitForSound());
        Click("playButton");
        Samples heard = output_->Take(1.0);
        auto other = test::EmptyStore(300);
        test::SetTone(*other, 2, 0, 300, 100, 13);
        preview_->ShowModel(BuildNoteModel(*other, ConversionSettings{}), other.get());
        QVERIFY(transport.WaitForSound());
        const std::size_t at = heard.size() / 2 + std::size_t(0.1 * Rate);
        const Samples more = output_->Take(1.0);
        heard.insert(heard.end(), more.begin(), more.end());
        QVERIFY(Mismatch(heard, 0, Reference(false, 0, double(at) / Rate)) < 1e-3);
        ChipRenderer fresh(*other, Rate, 2);
        Samples start(std::size_t(0.5 * Rate) * 2);
        fresh.Render(std::span<std::int16_t>(start));
        QVERIFY(Mismatch(heard, at, start) < 1e-3);
        QVERIFY(std::abs(transport.HeardFrame() - (2.0 - double(at) / Rate) * 50) < 0.5);
    }

    void soloAndMuteChangeWhatIsHeard()
    {
        const bool midi = HaveSoundFont();
        Open(midi ? std::nullopt : std::optional(std::vector<std::filesystem::path>{}));
        QVERIFY(Settled());
        Click("playButton");
        struct Step {
            const char* click;  // toggles a solo or mute button
            bool sounds;
        };
        // Voice A is the fixture's only voice.
        const Step steps[] = {
            {"muteButton0", false}, {"muteButton0", true},  {"soloButton1", false},
            {"soloButton0", true},  {"muteButton0", false}, {"soloButton0", false},
            {"muteButton0", false}, {"soloButton1", true},  {"muteButton1", true},
        };
        for (const char* side : {"originalButton", "midiButton"}) {
            if (side == std::string_view("midiButton") && !midi)
                break;
            Click(side);
            QVERIFY(Settled());
            for (const Step& step : steps) {
                Click(step.click);
                QVERIFY(Settled());
                // Heard at once (the chip's DC filter takes a moment to settle
                // after a voice is cut).
                const double rms = Rms(output_->Take(0.3), Rate * 2 / 10);
                QVERIFY2(step.sounds ? rms > 300 : rms < 2,
                         qPrintable(QStringLiteral("%1 after %2: rms %3").arg(side, step.click).arg(rms)));
            }
        }
    }

    void theEndIsHeardAndPlayStartsAgain()
    {
        Open(std::vector<std::filesystem::path>{}, {}, 0.1);
        PreviewTransport& transport = preview_->Transport();
        bool finished = false;
        // Beside the window's own hook, which shows the end on the controls.
        transport.Finished = [&, shown = transport.Finished] {
            if (shown)
                shown();
            finished = true;
        };
        transport.Seek(480);
        QVERIFY(transport.WaitForSound());
        Click("playButton");
        const Samples heard = output_->Take(1.0);
        QVERIFY(std::abs(double(heard.size() / 2) - 0.4 * Rate) < Rate / 100);
        QTRY_VERIFY(finished);
        QVERIFY(!transport.Playing());
        QCOMPARE(Control<QPushButton>("playButton").text(), QStringLiteral("&Play"));
        Click("playButton");
        QVERIFY(transport.Playing());
        QVERIFY(Mismatch(output_->Take(0.5), 0, Reference(false, 0, 0.5)) < 1e-3);
    }

    void withoutADeviceTheTransportIsDisabledAndSaysWhy()
    {
        const QString why = QStringLiteral("No audio output device was found");
        Open(std::nullopt, why);
        for (const char* name : {"playButton", "originalButton", "midiButton"}) {
            QVERIFY2(!Control<QAbstractButton>(name).isEnabled(), name);
            QCOMPARE(Control<QAbstractButton>(name).toolTip(), why);
        }
        QVERIFY(!Control<QToolButton>("muteButton0").isEnabled());
        // Nothing plays, and nothing breaks on asking.
        Click("playButton");
        QVERIFY(!preview_->Transport().Playing());
        QVERIFY(output_->Take(0.1).empty());
    }

    void aSoundServerGoneAwayStopsThePlayingAndSaysSo()
    {
        Open(std::vector<std::filesystem::path>{});
        Click("playButton");
        QVERIFY(Rms(output_->Take(0.2)) > 300);
        output_->Break(QStringLiteral("The sound server went away"));
        QTRY_VERIFY(!preview_->Transport().Playing());
        QCOMPARE(Control<QPushButton>("playButton").text(), QStringLiteral("&Play"));
        QVERIFY(Control<QLabel>("transportStatus").text().contains(QStringLiteral("went away")));
        // Play tries again.
        Click("playButton");
        QVERIFY(preview_->Transport().Playing());
        QVERIFY(Rms(output_->Take(0.2)) > 300);
    }

    void withoutASoundFontTheMidiSideIsDisabledAndNamesThePackage()
    {
        Open(std::vector<std::filesystem::path>{"/nonexistent/velmora/none.sf2"});
        auto& midiButton = Control<QRadioButton>("midiButton");
        QVERIFY(!midiButton.isEnabled());
        QVERIFY(midiButton.toolTip().contains(QStringLiteral("fluid-soundfont-gm")));
        QVERIFY(Control<QPushButton>("playButton").isEnabled());
        QVERIFY(Control<QPushButton>("soundFontButton").isEnabled());

        // A chosen file that is no SoundFont: the MIDI side stays off and says so.
        QTemporaryDir dir;
        const QString notSoundFont = dir.filePath(QStringLiteral("notes.sf2"));
        QFile file(notSoundFont);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a SoundFont at all");
        file.close();
        preview_->ChooseSoundFontFile = [&](QWidget*, const QString&) { return notSoundFont; };
        Click("soundFontButton");
        Click("playButton");
        QVERIFY(Settled());
        QCOMPARE(preview_->Transport().CurrentSide(), PreviewTransport::Side::Original);
        QVERIFY(Control<QRadioButton>("originalButton").isChecked());
        QVERIFY(!midiButton.isEnabled());
        QVERIFY(midiButton.toolTip().contains(QStringLiteral("not a SoundFont")));
        QVERIFY(Rms(output_->Take(0.3)) > 1000);
    }

    void aBrokenSoundFontChosenWhileMidiPlaysLeavesTheOneBefore()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed (fluid-soundfont-gm)");
        Open();
        QVERIFY(Settled());
        Click("midiButton");
        Click("playButton");
        QVERIFY(Settled());
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.sf2"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF\x10\0\0\0sfbkLIST");  // a SoundFont's first bytes, then nothing
        file.close();
        preview_->ChooseSoundFontFile = [&](QWidget*, const QString&) { return broken; };
        Click("soundFontButton");
        QVERIFY(Settled());
        QCOMPARE(preview_->Transport().CurrentSide(), PreviewTransport::Side::Midi);
        QVERIFY(Rms(output_->Take(0.5)) > 300);
        const QString status = Control<QLabel>("transportStatus").text();
        QVERIFY2(status.contains(QStringLiteral("broken.sf2")) &&
                     status.contains(QString::fromStdString(soundFont_->filename().string())),
                 qPrintable(status));
        QCOMPARE(Control<QLabel>("soundFontLabel").text(), QString::fromStdString(soundFont_->filename().string()));
    }

    // Asked for before its SoundFont is loaded, the MIDI side comes in once
    // it is, where the sound then is; the chip plays meanwhile.
    void aSwitchAskedWhileTheSoundFontLoadsHappensWhenReady()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed (fluid-soundfont-gm)");
        Open();
        PreviewTransport& transport = preview_->Transport();
        QVERIFY(transport.Loading());
        Click("playButton");
        Click("midiButton");
        QCOMPARE(transport.WantedSide(), PreviewTransport::Side::Midi);
        if (transport.Loading())
            QCOMPARE(transport.CurrentSide(), PreviewTransport::Side::Original);
        QVERIFY(Control<QRadioButton>("midiButton").isChecked());
        QVERIFY(Settled());
        QCOMPARE(transport.CurrentSide(), PreviewTransport::Side::Midi);
        QVERIFY(Rms(output_->Take(0.5), Rate / 5) > 300);
    }

    // One load for the SoundFont chosen last: the ones chosen before it
    // either never begin or are stopped.
    void staleSoundFontChoicesAreNeverLoaded()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed (fluid-soundfont-gm)");
        QTemporaryDir dir;
        std::vector<QString> names;
        for (int i = 0; i < 10; ++i) {
            names.push_back(dir.filePath(QStringLiteral("gm%1.sf2").arg(i)));
            QVERIFY(QFile::link(QString::fromStdString(soundFont_->string()), names.back()));
        }
        Open(std::vector<std::filesystem::path>{});
        std::size_t next = 0;
        preview_->ChooseSoundFontFile = [&](QWidget*, const QString&) { return names[next++]; };
        for (std::size_t i = 0; i < names.size(); ++i)
            Click("soundFontButton");
        QVERIFY(Settled());
        QVERIFY2(preview_->Transport().SoundFontLoadsBegun() <= 2,
                 qPrintable(QString::number(preview_->Transport().SoundFontLoadsBegun())));
        QCOMPARE(Control<QLabel>("soundFontLabel").text(), QStringLiteral("gm9.sf2"));
        Click("midiButton");
        Click("playButton");
        QVERIFY(Settled());
        QVERIFY(Rms(output_->Take(0.5)) > 300);
    }

    // Switches, solos, mutes and setting changes as fast as they come,
    // while the device pulls on its own: nothing crashes or hangs, and the
    // last of each is what is heard.
    void aThousandRapidChangesWhileTheDevicePulls()
    {
        const bool midi = HaveSoundFont();
        PreviewWindow& preview = Open(midi ? std::nullopt : std::optional(std::vector<std::filesystem::path>{}), {}, 0.05);
        PreviewTransport& transport = preview.Transport();
        output_->BeforePull = nullptr;
        Click("playButton");
        output_->RunFreely();
        QRandomGenerator random(19);
        const char* const toggles[] = {"soloButton0", "soloButton1", "muteButton0", "muteButton2", "midiButton",
                                       "originalButton"};
        ConversionSettings settings;
        for (int i = 0; i < 1000; ++i) {
            const auto pick = random.bounded(8);
            if (pick < 6) {
                Click(toggles[pick]);
            } else {
                settings.TicksPerFrame = 6 + int(random.bounded(4));
                preview.ShowModel(BuildNoteModel(*song_, settings), song_.get());
            }
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        output_->StopRunning();
        // Where the changes took longer than the song (ThreadSanitizer is
        // slow), it has ended: played from the start again.
        QCoreApplication::processEvents();
        if (!transport.Playing())
            Click("playButton");
        for (const char* name : {"soloButton0", "soloButton1", "muteButton0", "muteButton2"})
            if (Control<QToolButton>(name).isChecked())
                Click(name);
        Click(midi ? "midiButton" : "originalButton");
        output_->BeforePull = [&] { transport.WaitForSound(); };
        QVERIFY(Settled());
        QCOMPARE(transport.CurrentSide(), midi ? PreviewTransport::Side::Midi : PreviewTransport::Side::Original);
        QVERIFY(Rms(output_->Take(0.5), Rate / 5) > 300);
    }

    void closingThePreviewPausesIt()
    {
        Open(std::vector<std::filesystem::path>{});
        Click("playButton");
        QVERIFY(preview_->Transport().Playing());
        preview_->close();
        QVERIFY(!preview_->Transport().Playing());
        QVERIFY(!output_->Pulling());
        preview_->show();
        Click("playButton");
        QVERIFY(preview_->Transport().Playing());
        preview_->hide();
        QVERIFY(!preview_->Transport().Playing());
    }
};

QTEST_MAIN(PreviewTransportTest)
#include "PreviewTransportTest.moc"
