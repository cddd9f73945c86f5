// velmora-cli render end to end: the WAV files read back by sox, the MIDI
// file's length by python3-mido, and the sound measured from the samples.
#include "cli/RenderSubcommand.h"
#include "platform/FaultInjection.h"
#include "support/RunCli.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// velmora-cli's command line with render in this process.
test::CliResult RunCliWith(const std::vector<std::string>& args) {
    return test::RunCliWith(args, cli::RunRenderSubcommand);
}

// What a command prints, or nothing when it fails to run.
std::optional<std::string> Output(const std::string& command) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

bool HaveSox() { return Output("sox --version").value_or("").find("SoX") != std::string::npos; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

long SoxInfo(const fs::path& wav, const char* field) {
    return std::stol(Output("soxi -" + std::string(field) + " " + Quoted(wav)).value_or("-1"));
}

// The WAV file's first channel as floats, decoded by sox.
std::vector<float> SoxSamples(const fs::path& wav) {
    const std::string raw = Output("sox " + Quoted(wav) + " -t f32 -e floating-point -c 1 - remix 1").value_or("");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

double MeasureFrequency(const std::vector<float>& s, int rate, std::size_t skip) {
    std::vector<double> crossings;
    for (std::size_t i = skip + 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
    return crossings.size() < 3 ? 0 : (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

double Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float x : s) sum += x * x;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// A YM6! song holding period 284 on voice A at full volume.
std::vector<std::uint8_t> HeldToneSong(std::uint32_t frames, std::uint16_t frameRate) {
    test::Ym56File song;
    song.frameCount = frames;
    song.frameRate = frameRate;
    song.patternRegisters = false;
    song.registers.assign(16 * frames, 0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        song.registers[0 * frames + i] = 284 & 0xFF;
        song.registers[1 * frames + i] = 284 >> 8;
        song.registers[7 * frames + i] = 0x3E;
        song.registers[8 * frames + i] = 15;
        song.registers[13 * frames + i] = 0xFF;
    }
    return song.Bytes();
}

struct WavCase {
    const char* name;
    std::vector<std::string> options;
    int rate, channels;
    std::uint16_t frameRate;
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class RenderWav : public testing::TestWithParam<WavCase> {};

TEST_P(RenderWav, SoxReadsTheSongsLengthRateChannelsAndPitch) {
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    const auto& c = GetParam();
    test::TempDir dir;
    constexpr std::uint32_t Frames = 150;
    const fs::path song = dir.Write("tune.ym", HeldToneSong(Frames, c.frameRate));
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(song.string());
    const auto result = RunCliWith(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "rendered 1 of 1 file\n");

    const fs::path wav = dir.Path() / "tune.wav";
    EXPECT_EQ(SoxInfo(wav, "r"), c.rate);
    EXPECT_EQ(SoxInfo(wav, "c"), c.channels);
    EXPECT_EQ(SoxInfo(wav, "b"), 16);
    // frames / frame rate seconds, within one frame.
    const double seconds = static_cast<double>(SoxInfo(wav, "s")) / c.rate;
    EXPECT_NEAR(seconds, static_cast<double>(Frames) / c.frameRate, 1.0 / c.frameRate);
    EXPECT_NEAR(MeasureFrequency(SoxSamples(wav), c.rate, c.rate / 10), 440.14, 440.14 * 0.002);
}

TEST(RenderWavClock, ClockOptionRetunesTheChip) {
    // A song stored with the Atari's 2 MHz but made for a 1 MHz chip.
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    test::TempDir dir;
    const fs::path song = dir.Write("cpc.ym", HeldToneSong(100, 50));
    ASSERT_EQ(RunCliWith({"render", "--clock", "1000000", song.string()}).status, 0);
    EXPECT_NEAR(MeasureFrequency(SoxSamples(dir.Path() / "cpc.wav"), 44100, 4410), 220.07, 220.07 * 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderWav,
    testing::Values(WavCase{"MonoDefault", {}, 44100, 1, 50}, WavCase{"Stereo48k", {"--stereo", "--sample-rate", "48000"}, 48000, 2, 50},
                    WavCase{"SixtyHertzFrames", {"--sample-rate=48000"}, 48000, 1, 60},
                    WavCase{"OddRate", {"--sample-rate", "22050", "--stereo"}, 22050, 2, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderMidi, ExampleSongIsAudibleAndAsLongAsItsMidiFile) {
    test::TempDir dir;
    const fs::path song = dir.Path() / "theme.ym";
    fs::copy_file(VELMORA_EXAMPLE_SONG, song);
    auto result = RunCliWith({"render", "--midi", song.string()});
    if (result.status != 0 && result.err.find("no General MIDI SoundFont") != std::string::npos)
        GTEST_SKIP() << "no SoundFont installed (fluid-soundfont-gm)";
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path wav = dir.Path() / "theme.midi.wav";
    ASSERT_TRUE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(dir.Path() / "theme.wav"));

    ASSERT_EQ(RunCliWith({"convert", song.string()}).status, 0);
    const auto midoLength = Output(std::string(VELMORA_SYSTEM_PYTHON) + " -c \"import mido, sys; print(mido.MidiFile(sys.argv[1]).length)\" " +
                                   Quoted(dir.Path() / "theme.mid"));
    if (!HaveSox() || !midoLength || midoLength->empty()) GTEST_SKIP() << "sox or python3-mido is not installed";
    const double seconds = static_cast<double>(SoxInfo(wav, "s")) / SoxInfo(wav, "r");
    EXPECT_NEAR(seconds, std::stod(*midoLength), 1.0 / 50);
    EXPECT_GT(Rms(SoxSamples(wav)), 0.01);
}

TEST(RenderOutputs, NamesOverwritesAndFolders) {
    test::TempDir dir;
    const fs::path song = dir.Write("tune.ym", HeldToneSong(20, 50));
    const fs::path wav = dir.Path() / "tune.wav";

    ASSERT_EQ(RunCliWith({"render", song.string()}).status, 0);
    const auto first = test::ReadAll(wav);
    // Kept unless --force; a different render then replaces it.
    auto again = RunCliWith({"render", "--stereo", song.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("tune.wav already exists; use --force to replace it"), std::string::npos) << again.err;
    EXPECT_EQ(test::ReadAll(wav), first);
    EXPECT_EQ(RunCliWith({"render", "--stereo", "--force", song.string()}).status, 0);
    EXPECT_NE(test::ReadAll(wav), first);

    fs::create_directory(dir.Path() / "out");
    EXPECT_EQ(RunCliWith({"render", "-d", (dir.Path() / "out").string(), song.string()}).status, 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "out" / "tune.wav"));
    EXPECT_EQ(RunCliWith({"render", "-o", (dir.Path() / "x.wav").string(), song.string()}).status, 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "x.wav"));

    // Two songs, one output; the song itself as the output.
    fs::create_directory(dir.Path() / "b");
    const fs::path other = dir.Path() / "b" / "tune.ym";
    fs::copy_file(song, other);
    const auto clash = RunCliWith({"render", "-d", (dir.Path() / "out").string(), "--force", song.string(), other.string()});
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("is also that of"), std::string::npos) << clash.err;
    const auto self = RunCliWith({"render", "-o", song.string(), "--force", song.string()});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("would replace the song itself"), std::string::npos) << self.err;
    EXPECT_EQ(test::ReadAll(song), HeldToneSong(20, 50));
}

TEST(RenderOutputs, FullDiskLeavesNoWavFile) {
    test::TempDir dir;
    const fs::path song = dir.Write("tune.ym", HeldToneSong(100, 50));
    const ScopedFault fault(FaultPoint::WriteFile, ENOSPC, 20000);
    const auto result = RunCliWith({"render", song.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("tune.ym: "), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "tune.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << "a temporary file stayed";
}

TEST(RenderMidi, WithoutSoundFontNamesThePackageAndTheOptionButTheChipStillRenders) {
    test::TempDir dir;
    const fs::path song = dir.Write("tune.ym", HeldToneSong(20, 50));
    std::vector<std::string> args = {"--midi", song.string()};
    cli::RenderOptions options = cli::ParseRenderOptions(args);
    options.soundFontPlaces = std::vector<fs::path>{dir.Path() / "none.sf2"};
    std::ostringstream out, err;
    EXPECT_EQ(cli::RenderSongs(options, {out, err, false}), 1);
    EXPECT_NE(err.str().find("fluid-soundfont-gm"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("--soundfont"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir.Path() / "tune.midi.wav"));

    options.midi = false;
    EXPECT_EQ(cli::RenderSongs(options, {out, err, false}), 0) << err.str();
    EXPECT_TRUE(fs::exists(dir.Path() / "tune.wav"));

    const auto missing = RunCliWith({"render", "--midi", "--soundfont", (dir.Path() / "gone.sf2").string(), song.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("gone.sf2: no such SoundFont file"), std::string::npos) << missing.err;
}

TEST(RenderUsage, BadCommandLinesAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"render"}, "render wants at least one FILE"},
        {{"render", "--sample-rate", "7999", "a.ym"}, "--sample-rate"},
        {{"render", "--sample-rate", "fast", "a.ym"}, "--sample-rate"},
        {{"render", "--loud", "a.ym"}, "unknown option '--loud' for render"},
        // The option as given, not rewritten.
        {{"render", "--convert-all", "a.ym"}, "unknown option '--convert-all' for render"},
        // The option table says which options take a value, whatever it looks like.
        {{"render", "--tuning", "--midi", "a.ym"}, "unknown tuning '--midi'"},
        {{"render", "-j", "2", "a.ym"}, "unknown option '-j' for render"},
        {{"render", "-o", "x.wav", "a.ym", "b.ym"}, "-o takes one FILE only"},
        {{"render", "--tempo", "99", "a.ym"}, "--tempo"},
    };
    for (const auto& [args, message] : cases) {
        const auto result = RunCliWith(args);
        EXPECT_EQ(result.status, 2) << args.back();
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
    // Options of the conversion keep their values, whatever they look like.
    test::TempDir dir;
    const fs::path song = dir.Write("--midi", HeldToneSong(10, 50));
    EXPECT_EQ(RunCliWith({"render", "-o", (dir.Path() / "--stereo.wav").string(), "--", song.string()}).status, 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "--stereo.wav"));
}

}  // namespace
}  // namespace velmora
