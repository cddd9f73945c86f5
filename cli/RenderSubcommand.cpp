#include "cli/RenderSubcommand.h"

#include "cli/CliSongDisplay.h"
#include "cli/CommandLine.h"
#include "cli/LoadSong.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "convert/NoteModelBuilder.h"
#include "lha/LhaArchive.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/IoError.h"
#include "platform/SafeOutputFile.h"
#include "platform/StopSignals.h"
#include "song/SongRegisters.h"
#include "synth/ChipRenderer.h"
#include "synth/MidiRenderer.h"

#include <sndfile.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr int SampleRateMin = 8000, SampleRateMax = 192000;

fs::path OutputFor(const RenderOptions& options, const fs::path& song) {
    if (options.convert.output) return *options.convert.output;
    std::string beside = MidiOutputPath(song.string());
    beside.resize(beside.size() - 4);  // ".mid"
    beside += options.midi ? ".midi.wav" : ".wav";
    return options.convert.directory ? *options.convert.directory / fs::path(beside).filename() : fs::path(beside);
}

// libsndfile writes through these into the output's temporary file; a
// failure is kept and raised again once libsndfile has returned.
struct WavTarget {
    File& file;
    std::exception_ptr failure;

    template <class Action>
    static auto Guard(void* user, Action action, decltype(action()) failed) {
        auto& target = *static_cast<WavTarget*>(user);
        try {
            return action();
        } catch (...) {
            if (!target.failure) target.failure = std::current_exception();
            return failed;
        }
    }
};

sf_count_t WavLength(void* user) {
    return WavTarget::Guard(user, [&] { return static_cast<sf_count_t>(static_cast<WavTarget*>(user)->file.Size()); }, -1);
}

sf_count_t WavSeek(sf_count_t offset, int whence, void* user) {
    return WavTarget::Guard(user, [&] {
        File& file = static_cast<WavTarget*>(user)->file;
        const auto base = whence == SEEK_CUR ? file.Position() : whence == SEEK_END ? file.Size() : 0;
        file.Seek(static_cast<std::uint64_t>(static_cast<sf_count_t>(base) + offset));
        return static_cast<sf_count_t>(file.Position());
    }, -1);
}

sf_count_t WavRead(void* buffer, sf_count_t count, void* user) {
    return WavTarget::Guard(user, [&] {
        return static_cast<sf_count_t>(static_cast<WavTarget*>(user)->file.ReadSome(
            std::span(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count))));
    }, 0);
}

sf_count_t WavWrite(const void* buffer, sf_count_t count, void* user) {
    return WavTarget::Guard(user, [&] {
        static_cast<WavTarget*>(user)->file.Write(
            std::span(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count)));
        return count;
    }, 0);
}

sf_count_t WavTell(void* user) {
    return WavTarget::Guard(user, [&] { return static_cast<sf_count_t>(static_cast<WavTarget*>(user)->file.Position()); }, -1);
}

// Pulls the whole source in blocks into a 16-bit WAV file; `progress` hears
// the fraction done now and then.
void WriteWav(PcmSource& source, File& file, const std::function<void(double)>& progress) {
    WavTarget target{file, nullptr};
    SF_VIRTUAL_IO io{WavLength, WavSeek, WavRead, WavWrite, WavTell};
    SF_INFO info{};
    info.samplerate = source.SampleRate();
    info.channels = source.Channels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const auto fail = [&](SNDFILE* wav) {
        if (target.failure) std::rethrow_exception(target.failure);
        throw std::runtime_error(std::string("cannot write the WAV file: ") + sf_strerror(wav));
    };
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> wav(sf_open_virtual(&io, SFM_WRITE, &info, &target), sf_close);
    if (!wav) fail(nullptr);
    std::array<std::int16_t, 2 * 4096> block;
    const double length = static_cast<double>(std::max<std::int64_t>(source.Length(), 1));
    int shown = -1;
    while (const std::size_t frames = source.Render(block)) {
        if (sf_writef_short(wav.get(), block.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
            fail(wav.get());
        if (const int percent = static_cast<int>(100 * source.Position() / length); percent != shown) {
            shown = percent;
            progress(percent / 100.0);
        }
    }
    // Closing writes the final header; its failure is the file's.
    if (sf_close(wav.release()) != 0 || target.failure) fail(nullptr);
}

class RenderRun {
public:
    RenderRun(const RenderOptions& options, CliStreams io) : options_(options), io_(io) {}

    int Run() {
        const StopSignalScope stopSignals;
        std::optional<fs::path> soundFont;
        if (options_.midi) {
            soundFont = FindSoundFontOrReport();
            if (!soundFont) return ExitFailed;
        }
        const auto store = std::make_unique<SongRegisters>();
        std::map<fs::path, fs::path> firstSongFor;
        std::size_t failed = 0, index = 0;
        const std::size_t total = options_.convert.files.size();
        for (const auto& song : options_.convert.files) {
            // A stop finishes the file in hand and begins no new one.
            if (StopSignal() != 0) break;
            ++index;
            const fs::path output = OutputFor(options_, song);
            std::error_code ignored;
            std::string error;
            if (const auto [it, fresh] = firstSongFor.emplace(fs::absolute(output, ignored).lexically_normal(), song); !fresh)
                error = "its WAV file " + output.string() + " is also that of " + it->second.string();
            else if (fs::equivalent(song, output, ignored))
                error = "its WAV file " + output.string() + " would replace the song itself";
            else
                error = Render(song, output, soundFont, *store, [&](double done) { ShowProgress(index, total, song, done); });
            ClearProgress();
            if (!error.empty()) {
                ++failed;
                ReportFileError(io_.err, song, error);
            }
        }
        io_.out << "rendered " << index - failed << " of " << total << (total == 1 ? " file" : " files");
        if (failed != 0) io_.out << ", " << failed << " failed";
        if (index != total) io_.out << ", " << total - index << " not started";
        io_.out << "\n";
        if (const int signal = StopSignal()) {
            io_.err << ProgramName << ": stopped by "
                    << (signal == SIGINT ? "an interrupt" : signal == SIGTERM ? "a request to terminate" : "a signal") << "\n";
            return ExitSignalBase + signal;
        }
        return failed == 0 ? ExitOk : ExitFailed;
    }

private:
    std::optional<fs::path> FindSoundFontOrReport() {
        if (options_.soundFont) {
            std::error_code error;
            if (fs::is_regular_file(*options_.soundFont, error)) return options_.soundFont;
            ReportFileError(io_.err, *options_.soundFont, "no such SoundFont file");
            return std::nullopt;
        }
        const auto places = options_.soundFontPlaces.value_or(DefaultSoundFontPlaces());
        if (auto found = FindSoundFont(places)) return found;
        std::string looked;
        for (const auto& place : places) looked += (looked.empty() ? "" : ", ") + place.string();
        io_.err << ProgramName << ": no General MIDI SoundFont found (looked for " << (looked.empty() ? "none" : looked)
                << "); install the package fluid-soundfont-gm or name one with --soundfont FILE\n";
        return std::nullopt;
    }

    // Returns the message of a failure, or nothing.
    std::string Render(const fs::path& song, const fs::path& output, const std::optional<fs::path>& soundFont,
                       SongRegisters& store, const std::function<void(double)>& progress) {
        try {
            CliSongDisplay display;
            if (!LoadSongForCli(song, archive_, store, display)) return display.Refusal().value_or("not a song");
            std::unique_ptr<PcmSource> source;
            const int channels = options_.stereo ? 2 : 1;
            const ConversionSettings& settings = options_.convert.settings;
            if (soundFont) {
                MemorySink midi;
                ConvertSong(store, settings, writer_, midi);
                // The timing the conversion chose knows how long a frame plays.
                const double secondsPerFrame = BuildNoteModel(store, settings).Time.SecondsPerFrame();
                source = std::make_unique<MidiRenderer>(midi.Bytes(), *soundFont, options_.sampleRate, channels,
                                                        secondsPerFrame);
            } else {
                // --clock corrects a song stored with the wrong clock for the chip too.
                if (settings.ClockHz != 0) store.ClockHz = settings.ClockHz;
                source = std::make_unique<ChipRenderer>(store, options_.sampleRate, channels);
            }
            SafeOutputFile file = OpenOutput(output);
            WriteWav(*source, file.Content(), progress);
            file.Commit();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    SafeOutputFile OpenOutput(const fs::path& output) const {
        try {
            return SafeOutputFile(output, options_.convert.force ? ExistingTarget::Replace : ExistingTarget::Keep);
        } catch (const EInOutError& e) {
            if (e.ErrorCode() != EEXIST) throw;
            throw std::runtime_error(output.string() + " already exists; use --force to replace it");
        }
    }

    void ShowProgress(std::size_t index, std::size_t total, const fs::path& song, double done) {
        if (!io_.terminal) return;
        io_.err << "\r\x1b[K[" << index << "/" << total << "] " << ShownName(song.filename()) << " "
                << static_cast<int>(done * 100) << "%" << std::flush;
        progressShown_ = true;
    }

    void ClearProgress() {
        if (!progressShown_) return;
        io_.err << "\r\x1b[K" << std::flush;
        progressShown_ = false;
    }

    const RenderOptions& options_;
    CliStreams io_;
    TLhaArchive archive_;
    MidiWriter writer_;
    bool progressShown_ = false;
};

}  // namespace

std::string_view RenderHelpText() {
    return R"(
Options of render (write each song as a WAV file: FILE.wav, FILE.midi.wav):
  the options of convert but -j (the conversion's settings shape what
  --midi plays; --clock also sets the chip's clock), and
  --midi               render the MIDI conversion through a General MIDI
                       SoundFont instead of the chip
  --soundfont FILE     the SoundFont for --midi (default: the first found of
                       /usr/share/sounds/sf2/FluidR3_GM.sf2 and the like;
                       Debian package fluid-soundfont-gm)
  --sample-rate HZ     8000 to 192000 (default 44100)
  --stereo             voice A left, B centre, C right (default: mono)
  The chip plays YM5!/YM6! songs whole: their digital drums and timer
  effects (SID voices, sync buzzer, sine SID) too.
)";
}

RenderOptions ParseRenderOptions(std::span<const std::string> args) {
    RenderOptions options;
    std::vector<std::string> convertArgs;
    std::string value;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        if (arg == "--") {
            convertArgs.insert(convertArgs.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (arg == "--midi" || arg == "--stereo") {
            (arg == "--midi" ? options.midi : options.stereo) = true;
            ++i;
        } else if (TakeOptionValue(args, i, "--sample-rate", value)) {
            options.sampleRate = ParseInteger("--sample-rate", value, SampleRateMin, SampleRateMax);
        } else if (TakeOptionValue(args, i, "--soundfont", value)) {
            if (value.empty()) throw UsageError("--soundfont wants a file name");
            options.soundFont = value;
        } else if (TakeOptionValue(args, i, "-j", value)) {
            throw UsageError("unknown option '-j' for render");
        } else {
            // The conversion's options, their values kept with them.
            bool taken = false;
            for (const char* name : {"--preset", "--center", "--tempo", "--sensitivity", "-o", "-d"}) {
                if ((taken = TakeOptionValue(args, i, name, value))) {
                    convertArgs.insert(convertArgs.end(), {name, value});
                    break;
                }
            }
            if (!taken) convertArgs.push_back(args[i++]);
        }
    }
    try {
        options.convert = ParseConvertOptions(convertArgs);
    } catch (const UsageError& e) {
        // Its messages name convert; here they are render's.
        std::string message = e.what();
        for (std::size_t at; (at = message.find("convert")) != std::string::npos;) message.replace(at, 7, "render");
        throw UsageError(message);
    }
    return options;
}

int RenderSongs(const RenderOptions& options, CliStreams io) {
    if (options.convert.directory && !fs::is_directory(*options.convert.directory))
        throw UsageError("-d: " + options.convert.directory->string() + " is not a folder");
    return RenderRun(options, io).Run();
}

int RunRenderSubcommand(std::span<const std::string> args, CliStreams io) {
    return RenderSongs(ParseRenderOptions(args), io);
}

}  // namespace velmora::cli
