#include "cli/CommandLine.h"
#include "cli/Subcommands.h"
#include "convert/ConversionOptions.h"
#include "engine/ConvertCommand.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/FaultInjection.h"
#include "platform/StopSignals.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "support/RecordingDisplay.h"
#include "support/RunCli.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

using test::CliResult;
using test::RunCliWith;

std::vector<std::uint8_t> Song(std::string title, std::uint32_t frames = 40) {
    test::Ym56File f;
    f.frameCount = frames;
    f.title = std::move(title);
    f.author = "Someone";
    return f.Bytes();
}

// What Convert writes for the file, made in memory.
std::vector<std::uint8_t> ExpectedMidi(const fs::path& song, const ConversionSettings& settings = {}) {
    const auto store = std::make_unique<SongRegisters>();
    test::RecordingDisplay display;
    LoadSongFile(song, *store, display);
    MemorySink sink;
    MidiWriter writer;
    ConvertSong(*store, settings, writer, sink);
    return sink.Bytes();
}

TEST(Cli, UsageErrorsExitWith2) {
    struct Case { Args args; const char* message; };
    const Case cases[] = {
        {{}, "no command given"},
        {{"play", "x"}, "unknown command 'play'"},
        {{"convert"}, "convert wants at least one FILE"},
        {{"info"}, "info wants at least one FILE"},
        {{"info", "-x", "f"}, "unknown option '-x' for info"},
        {{"convert", "--frobnicate", "x"}, "unknown option '--frobnicate' for convert"},
        {{"convert", "--tempo", "1", "x"}, "--tempo wants a whole number from 2 to 20, not '1'"},
        {{"convert", "--tempo=6x", "x"}, "--tempo wants a whole number from 2 to 20, not '6x'"},
        {{"convert", "--sensitivity", "7", "x"}, "--sensitivity wants a whole number from 2 to 6"},
        {{"convert", "-j", "0", "x"}, "-j wants a whole number from 1 to 256"},
        {{"convert", "x", "--tempo"}, "--tempo wants a value"},
        {{"convert", "--center", "493.3", "x"}, "--center wants a frequency from 340.0 to 540.0"},
        {{"convert", "--center", "540.5", "x"}, "--center wants a frequency"},
        {{"convert", "--center", "-1", "x"}, "--center wants a frequency"},
        {{"convert", "--center", "4e2", "x"}, "--center wants a frequency"},
        {{"convert", "--preset", "Nobody", "x"}, "unknown preset 'Nobody' (known: Most common settings, Brannock"},
        {{"convert", "--timing", "fast", "x"}, "unknown timing 'fast' (known: classic, song, rows)"},
        {{"convert", "--tuning=equal", "x"}, "unknown tuning 'equal' (known: center, clock)"},
        {{"convert", "--a4", "500", "x"}, "--a4 wants a frequency from 400.0 to 480.0 in steps of 0.1, not '500'"},
        {{"convert", "--a4", "440.05", "x"}, "--a4 wants a frequency"},
        {{"convert", "--clock", "0", "x"}, "--clock wants a whole number from 100000 to 10000000, not '0'"},
        {{"convert", "--bend-range", "25", "x"}, "--bend-range wants a whole number from 1 to 24"},
        {{"convert", "--tuning", "clock", "--center", "450", "x"}, "--center cannot be used with --tuning clock"},
        {{"convert", "--preset", "Marsk", "--faithful", "x"}, "--preset cannot be used with --tuning clock"},
        {{"convert", "--faithful", "--sensitivity", "3", "x"},
         "--sensitivity cannot be used with --end-at-silence (part of --faithful)"},
        {{"convert", "--sensitivity=3", "--end-at-silence", "x"}, "--sensitivity cannot be used with --end-at-silence"},
        {{"convert", "--bend-threshold", "51", "x"}, "--bend-threshold wants a whole number from 0 to 50"},
        {{"convert", "--quantize", "x"}, "--quantize cannot be used with --timing classic"},
        {{"convert", "--timing", "song", "--quantize", "--timing=classic", "x"},
         "--quantize cannot be used with --timing classic"},
        {{"convert", "--score", "--timing", "classic", "x"},
         "--score cannot be used with --timing classic (its --quantize needs song or rows timing)"},
        {{"convert", "-o", "a.mid", "x", "y"}, "-o takes one FILE only"},
        {{"convert", "-o", "a.mid", "-d", "dir", "x"}, "-o and -d cannot be used together"},
        {{"convert", "-d", "/no/such/folder", "x"}, "-d: /no/such/folder is not a folder"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCliWith(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err.find(std::string("velmora-cli: ") + c.message), 0u) << r.err;
        EXPECT_NE(r.err.find("Try 'velmora-cli --help'"), std::string::npos);
    }
}

TEST(Cli, ConvertOptions) {
    struct Case { Args args; double center; int tempo; int sensitivity; unsigned jobs; };
    const Case cases[] = {
        {{"f"}, 493.0, 6, 2, 0},
        {{"--center", "440.5", "f"}, 440.5, 6, 2, 0},
        {{"--center=340", "--tempo=20", "--sensitivity", "6", "f"}, 340.0, 20, 6, 0},
        {{"--center", "493.50", "-j4", "f"}, 493.5, 6, 2, 4},
        {{"--preset", "brannock", "-j", "2", "f"}, 460.0, 6, 2, 2},
        {{"--preset", "Most common settings", "f"}, 493.0, 6, 2, 0},
        {{"--preset", "Pelgrave", "--center", "500", "f"}, 500.0, 6, 2, 0},  // the last one counts
    };
    for (const auto& c : cases) {
        const auto options = cli::ParseConvertOptions(c.args);
        EXPECT_EQ(options.settings.CenterFrequency, c.center) << c.args[0];
        EXPECT_EQ(options.settings.TicksPerFrame, c.tempo);
        EXPECT_EQ(options.settings.Sensitivity, c.sensitivity);
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(options.files, std::vector<fs::path>{"f"});
    }
    EXPECT_EQ(cli::ParseConvertOptions(Args{"--", "-odd.ym"}).files, std::vector<fs::path>{"-odd.ym"});
}

TEST(Cli, FaithfulTurnsOnEachPartAndASingleOptionOverridesItsPart) {
    const auto faithful = cli::ParseConvertOptions(Args{"--faithful", "f"}).settings;
    EXPECT_EQ(faithful.Timing, TimingMode::Song);
    EXPECT_EQ(faithful.Tuning, TuningMode::Clock);
    EXPECT_TRUE(faithful.Bends && faithful.EnvelopeVoices && faithful.EndAtSilence && faithful.LoopMarkers &&
                faithful.Dynamics);
    EXPECT_EQ(faithful.TicksPerFrame, 6);

    // Wherever --faithful stands, the single option wins.
    const auto centered =
        cli::ParseConvertOptions(Args{"--tuning", "CENTER", "--center", "450", "--faithful", "--tempo", "12", "f"})
            .settings;
    EXPECT_EQ(centered.Tuning, TuningMode::Center);
    EXPECT_EQ(centered.CenterFrequency, 450.0);
    EXPECT_EQ(centered.Timing, TimingMode::Song);
    EXPECT_EQ(centered.TicksPerFrame, 12);

    const auto parts = cli::ParseConvertOptions(
                           Args{"--bends", "--bend-range=12", "--a4", "432.5", "--clock", "1000000", "--timing=song", "f"})
                           .settings;
    EXPECT_TRUE(parts.Bends);
    EXPECT_FALSE(parts.EndAtSilence || parts.EnvelopeVoices || parts.LoopMarkers);
    EXPECT_EQ(parts.Tuning, TuningMode::Center);
    EXPECT_EQ(parts.BendRange, 12);
    EXPECT_EQ(parts.A4, 432.5);
    EXPECT_EQ(parts.ClockHz, 1000000u);
    EXPECT_EQ(parts.Timing, TimingMode::Song);
}

TEST(Cli, ScoreTurnsOnEachPartAndASingleOptionOverridesItsPart) {
    const auto score = cli::ParseConvertOptions(Args{"--score", "f"}).settings;
    EXPECT_EQ(score.Timing, TimingMode::Rows);
    EXPECT_EQ(score.Tuning, TuningMode::Clock);
    EXPECT_EQ(score.Drums, DrumsMode::Gm);
    EXPECT_TRUE(score.Chords && score.MergeBlips && score.Quantize && score.EnvelopeVoices && score.EndAtSilence &&
                score.LoopMarkers);
    EXPECT_FALSE(score.Bends);
    // After --faithful too: the last of the two counts, a single option wins over both.
    const auto mixed = cli::ParseConvertOptions(Args{"--bends", "--faithful", "--timing", "song", "--score", "f"}).settings;
    EXPECT_TRUE(mixed.Bends);
    EXPECT_EQ(mixed.Timing, TimingMode::Song);
    EXPECT_TRUE(mixed.Quantize);
    EXPECT_EQ(cli::ParseConvertOptions(Args{"--faithful", "f"}).settings.BendThreshold, 5);
    EXPECT_EQ(cli::ParseConvertOptions(Args{"--bend-threshold", "0", "--faithful", "f"}).settings.BendThreshold, 0);
    // Without --bends the threshold changes nothing, and is accepted.
    EXPECT_EQ(cli::ParseConvertOptions(Args{"--bend-threshold", "20", "f"}).settings.BendThreshold, 20);
}

TEST(Cli, HelpShowsEveryConversionOptionWithItsRangeAndDefault) {
    const CliResult r = RunCliWith({"--help"});
    for (const auto& option : ConversionOptions()) {
        EXPECT_NE(r.out.find("  " + std::string(option.Name)), std::string::npos) << option.Name;
        if (option.Kind != OptionKind::Switch) {
            EXPECT_NE(r.out.find("(default " + ValueText(option, ConversionSettings{}) + ")"), std::string::npos)
                << option.Name;
        }
    }
    EXPECT_NE(r.out.find("340.0 to 540.0 in steps of 0.5"), std::string::npos);
    const std::string options = cli::ConversionOptionsHelp();
    for (std::size_t at = 0, end; at < options.size(); at = end + 1) {
        end = options.find('\n', at);
        EXPECT_LE(end - at, 79u) << options.substr(at, end - at);
    }
}

TEST(Cli, HelpAndVersion) {
    for (const Args& args : {Args{"--help"}, Args{"convert", "--help"}, Args{"-h"}}) {
        const CliResult r = RunCliWith(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: velmora-cli"), std::string::npos);
        EXPECT_NE(r.out.find("--sensitivity N"), std::string::npos);
    }
    const CliResult r = RunCliWith({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("velmora-cli ", 0), 0u);
}

TEST(Cli, InfoPrintsNineLinesPerSong) {
    test::TempDir dir;
    // Control characters and the bytes code page 1252 leaves undefined show as "?".
    const auto six = dir.Write("six.ym", Song("Caf\xE9 \x1B[2J\x81\x8D\x8F\x90\x9D\x9C"));
    auto ym3b = test::Ym3File("YM3b", 3000);
    ym3b.insert(ym3b.end(), {0x10, 0x01, 0x00, 0x00});  // loop frame 272
    const auto three = dir.Write("three.ym", ym3b);
    test::Ym56File cpc;
    cpc.kind = "YM5!";
    cpc.frameCount = 600;
    cpc.clockHz = 1000000;
    cpc.frameRate = 60;
    cpc.loopFrame = 600;  // past the end: none
    cpc.attributes = 0;
    const auto five = dir.Write("five.ym", cpc.Bytes());
    const auto text = dir.Write("text.ym", std::vector<std::uint8_t>(40, 'a'));
    const CliResult r = RunCliWith({"info", six.string(), (dir.Path() / "missing.ym").string(), three.string(),
                                    text.string(), five.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Title: Caf\xC3\xA9 ?[2J?????\xC5\x93\nAuthor: Someone\nComment: \nFormat: YM6!\nLength: 0:00\n"
              "Clock: 2000000 Hz\nFrame rate: 50 Hz\nLoop frame: 0\n"
              // The pattern bytes strike notes all over: a row that holds few.
              "Row: 12 frames at phase 1 (36 % of struck notes)\n"
              "\n"
              "Title: No info available\nAuthor: No info available\nComment: No info available\n"
              "Format: YM3b\nLength: 1:00\nClock: 2000000 Hz\nFrame rate: 50 Hz\nLoop frame: 272\n"
              "Row: 12 frames at phase 5 (31 % of struck notes)\n"
              "\n"
              "Title: \nAuthor: \nComment: \nFormat: YM5!\nLength: 0:10\n"
              "Clock: 1000000 Hz\nFrame rate: 60 Hz\nLoop frame: none\n"
              "Row: 12 frames at phase 1 (28 % of struck notes)\n");
    EXPECT_EQ(r.err, "velmora-cli: " + (dir.Path() / "missing.ym").string() + ": File not found\n" +
                         "velmora-cli: " + text.string() +
                         ": This file type is not supported! Use Quorvane to convert older formats.\n");
}

TEST(Cli, InfoPrintsTheRowOrTheFallback) {
    test::TempDir dir;
    // Voice A struck every 5 frames from frame 2; a song with one note.
    test::Ym56File rhythm;
    rhythm.frameCount = 400;
    rhythm.patternRegisters = false;
    rhythm.registers.assign(16 * 400, 0);
    const auto at = [&](int r, int i) -> std::uint8_t& { return rhythm.registers[std::size_t(r) * 400 + std::size_t(i)]; };
    for (int i = 0; i < 400; ++i) {
        at(7, i) = 0x3E;
        at(0, i) = 0x1C;
        at(1, i) = 0x01;
        at(13, i) = 0xFF;
        at(8, i) = i % 5 == 2 ? 15 : 0;
    }
    const auto found = dir.Write("rhythm.ym", rhythm.Bytes());
    for (int i = 0; i < 400; ++i) at(8, i) = i == 30 ? 15 : 0;
    const auto single = dir.Write("single.ym", rhythm.Bytes());
    const CliResult r = RunCliWith({"info", found.string(), single.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nRow: 5 frames at phase 2 (100 % of struck notes)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nRow: 6 frames at phase 0 (the fallback: fewer than 8 struck notes)\n"), std::string::npos) << r.out;
}

TEST(Cli, ConvertWritesBesideTheSongAndNeverReplacesUnasked) {
    test::TempDir dir;
    const auto a = dir.Write("a.ym", Song("A"));
    const auto b = dir.Write("b.song.ym", Song("B", 90));
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    dir.Write("b.song.mid", old);

    CliResult r = RunCliWith({"convert", "-j", "1", a.string(), b.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ReadAll(dir.Path() / "a.mid"), ExpectedMidi(a));
    EXPECT_EQ(test::ReadAll(dir.Path() / "b.song.mid"), old) << "left untouched";
    EXPECT_EQ(r.err, "velmora-cli: " + b.string() + ": " + (dir.Path() / "b.song.mid").string() +
                         " already exists; use --force to replace it\n");
    EXPECT_EQ(r.out, "converted 1 of 2 files, 1 failed\n");

    r = RunCliWith({"convert", "--force", "--tempo", "10", b.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    ConversionSettings slow;
    slow.TicksPerFrame = 10;
    EXPECT_EQ(test::ReadAll(dir.Path() / "b.song.mid"), ExpectedMidi(b, slow));
    EXPECT_EQ(r.out, "converted 1 of 1 file\n");
}

TEST(Cli, ConvertToAFileOrIntoAFolder) {
    test::TempDir dir;
    const auto a = dir.Write("a.ym", Song("A"));
    fs::create_directories(dir.Path() / "out" / "x");
    fs::create_directories(dir.Path() / "y");
    const auto a2 = dir.Write("y/a.ym", Song("Other"));

    EXPECT_EQ(RunCliWith({"convert", "-o", (dir.Path() / "out" / "one.mid").string(), a.string()}).status, 0);
    EXPECT_EQ(test::ReadAll(dir.Path() / "out" / "one.mid"), ExpectedMidi(a));

    // Two songs of the same name would write the same file: the second fails.
    const CliResult r = RunCliWith({"convert", "-d", (dir.Path() / "out" / "x").string(), a.string(), a2.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ReadAll(dir.Path() / "out" / "x" / "a.mid"), ExpectedMidi(a));
    EXPECT_NE(r.err.find(a2.string() + ": its MIDI file "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is also that of " + a.string()), std::string::npos) << r.err;
}

TEST(Cli, ManyFilesInParallelGiveTheSameFiles) {
    test::TempDir dir;
    Args args = {"convert", "-j", "3"};
    std::vector<fs::path> songs;
    for (int i = 0; i < 12; ++i) {
        songs.push_back(dir.Write("s" + std::to_string(i) + ".ym", Song("Song " + std::to_string(i), 30 + i * 7)));
        args.push_back(songs.back().string());
    }
    args.push_back((dir.Path() / "bad.ym").string());
    const CliResult r = RunCliWith(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "converted 12 of 13 files, 1 failed\n");
    for (const auto& song : songs) {
        fs::path mid = song;
        EXPECT_EQ(test::ReadAll(mid.replace_extension(".mid")), ExpectedMidi(song)) << song;
    }
}

TEST(Cli, ProgressLineOnlyOnATerminal) {
    test::TempDir dir;
    const auto a = dir.Write("a.ym", Song("A"));
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli(Args{"convert", a.string()}, {out, err, true}), 0);
    EXPECT_EQ(err.str(), "\r\x1b[K[1/1] a.ym\r\x1b[K") << "shown, then cleared";
    EXPECT_EQ(out.str(), "converted 1 of 1 file\n");
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every way a conversion can fail for its output or its plan: the status,
// the message that names the file it is about, a good file left as it was,
// and nothing half-written beside it.
TEST(Cli, ConvertFailures) {
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        std::function<Args(const fs::path& dir)> args;  // after "convert"
        std::optional<FaultPoint> fault;
        int error;
        int status;
        std::string err;  // "{D}" stands for the folder
        bool oldFileStays = true;
    };
    const Case cases[] = {
        {"disk full part way over an old file", [](const fs::path& d) { return Args{"--force", (d / "a.ym").string()}; },
         FaultPoint::WriteFile, ENOSPC, 1, "velmora-cli: {D}/a.mid: Disk full\n"},
        {"output folder takes no new file", [](const fs::path& d) { return Args{"-d", (d / "out").string(), (d / "a.ym").string()}; },
         FaultPoint::CreateFile, EACCES, 1, "velmora-cli: {D}/out/a.mid: File access denied\n"},
        {"old file cannot be replaced", [](const fs::path& d) { return Args{"--force", (d / "a.ym").string()}; },
         FaultPoint::ReplaceFile, EPERM, 1, "velmora-cli: {D}/a.mid: File access denied\n"},
        {"output folder missing", [](const fs::path& d) { return Args{"-o", (d / "nope" / "a.mid").string(), (d / "a.ym").string()}; },
         std::nullopt, 0, 1, "velmora-cli: {D}/nope/a.mid: File not found\n"},
        {"the song as its own output", [](const fs::path& d) { return Args{"--force", "-o", (d / "a.ym").string(), (d / "a.ym").string()}; },
         std::nullopt, 0, 1, "velmora-cli: {D}/a.ym: its MIDI file {D}/a.ym would replace the song itself\n"},
        {"the song as its own output through a linked folder",
         [](const fs::path& d) { return Args{"--force", "-o", (d / "link" / "a.ym").string(), (d / "a.ym").string()}; },
         std::nullopt, 0, 1, "velmora-cli: {D}/a.ym: its MIDI file {D}/link/a.ym would replace the song itself\n"},
        {"two songs, one MIDI file through a linked folder",
         [](const fs::path& d) { return Args{"--force", "-j", "2", (d / "a.ym").string(), (d / "link" / "a.ym").string()}; },
         std::nullopt, 0, 1, "velmora-cli: {D}/link/a.ym: its MIDI file {D}/link/a.mid is also that of {D}/a.ym\n", false},
        {"-d a folder that cannot be looked into",
         [](const fs::path& d) { return Args{"-d", (d / "loop" / "x").string(), (d / "a.ym").string()}; },
         std::nullopt, 0, 2, "velmora-cli: -d: {D}/loop/x cannot be looked into: Too many levels of symbolic links\n"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto song = dir.Write("a.ym", Song("A"));
        const auto songBytes = test::ReadAll(song);
        dir.Write("a.mid", old);
        fs::create_directory(dir.Path() / "out");
        fs::create_directory_symlink(dir.Path(), dir.Path() / "link");
        fs::create_directory_symlink("loop", dir.Path() / "loop");
        const auto before = Names(dir.Path());
        Args args = {"convert"};
        for (auto& arg : c.args(dir.Path())) args.push_back(arg);

        std::optional<ScopedFault> fault;
        if (c.fault) fault.emplace(*c.fault, c.error);
        const CliResult r = RunCliWith(args);
        fault.reset();

        EXPECT_EQ(r.status, c.status) << c.name;
        std::string err = c.err;
        for (std::size_t at; (at = err.find("{D}")) != std::string::npos;) err.replace(at, 3, dir.Path().string());
        EXPECT_EQ(r.err.substr(0, r.err.find("Try")), err) << c.name;
        EXPECT_EQ(test::ReadAll(dir.Path() / "a.mid"), c.oldFileStays ? old : ExpectedMidi(song)) << c.name;
        EXPECT_EQ(test::ReadAll(song), songBytes) << c.name;
        EXPECT_EQ(Names(dir.Path()), before) << c.name;
        EXPECT_TRUE(Names(dir.Path() / "out").empty()) << c.name;
    }
    if (fs::exists("/dev/full")) {
        test::TempDir dir;
        const auto a = dir.Write("a.ym", Song("A"));
        const CliResult r = RunCliWith({"convert", "--force", "-o", "/dev/full", a.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmora-cli: /dev/full: Disk full\n");
    }
}

TEST(Cli, FewerWorkersWhenNoMoreThreadsStart) {
    test::TempDir dir;
    Args args = {"convert", "-j", "20"};
    for (int i = 0; i < 3; ++i) args.push_back(dir.Write("s" + std::to_string(i) + ".ym", Song("S")).string());
    const ScopedFault fault(FaultPoint::StartThread, EAGAIN);
    const CliResult r = RunCliWith(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "converted 3 of 3 files\n");
    EXPECT_EQ(r.err, "velmora-cli: only 1 of 3 workers could start (Resource temporarily unavailable); going on with 1\n");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(dir.Path() / ("s" + std::to_string(i) + ".mid")));
}

// A stream buffer that takes nothing, as a full disk behind the standard output.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Cli, OutputThatCannotBeWrittenIsAFailure) {
    test::TempDir dir;
    const auto a = dir.Write("a.ym", Song("A"));
    RefusingBuffer refusing;
    {
        std::ostream out(&refusing);
        std::ostringstream err;
        EXPECT_EQ(cli::RunCli(Args{"info", a.string()}, {out, err, false}), 1);
        EXPECT_EQ(err.str(), "velmora-cli: the output could not be written\n");
    }
    {
        // A stream that raises instead: any exception at the top is a message and status 1.
        std::ostream out(&refusing);
        out.exceptions(std::ios::badbit);
        std::ostringstream err;
        EXPECT_EQ(cli::RunCli(Args{"--version"}, {out, err, false}), 1);
        EXPECT_EQ(err.str().rfind("velmora-cli: ", 0), 0u) << err.str();
    }
    {
        std::ostringstream out;
        std::ostream err(&refusing);
        EXPECT_EQ(cli::RunCli(Args{"info", (dir.Path() / "missing.ym").string()}, {out, err, false}), 1);
        EXPECT_EQ(cli::RunCli(Args{"info", a.string()}, {out, err, false}), 1) << "errors cannot be shown";
    }
}

// A stop signal that came before the run: no file is begun, the summary
// says so, and the status is the shell's for the signal.
TEST(Cli, StopSignalEndsTheRunWithItsStatus) {
    test::TempDir dir;
    Args args = {"convert", "-j", "2"};
    for (int i = 0; i < 3; ++i) args.push_back(dir.Write("s" + std::to_string(i) + ".ym", Song("S")).string());
    for (const int signal : {SIGTERM, SIGINT}) {
        const StopSignalScope caught;
        std::raise(signal);
        const CliResult r = RunCliWith(args);
        EXPECT_EQ(r.status, 128 + signal);
        EXPECT_EQ(r.out, "converted 0 of 3 files, 3 not started\n");
        EXPECT_EQ(r.err, std::string("velmora-cli: stopped by ") +
                             (signal == SIGINT ? "an interrupt" : "a request to terminate") + "\n");
        EXPECT_EQ(Names(dir.Path()).size(), 3u) << "no MIDI file";
        EXPECT_EQ(StopSignal(), 0) << "forgotten after the run";
    }
}

}  // namespace
}  // namespace velmora
