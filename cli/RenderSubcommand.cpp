#include "cli/RenderSubcommand.h"

#include "cli/CliSongDisplay.h"
#include "cli/CommandLine.h"
#include "cli/LoadSong.h"
#include "convert/ConversionSettings.h"
#include "convert/NoteModelBuilder.h"
#include "engine/ConvertCommand.h"
#include "lha/LhaArchive.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "midi/NoteModelWriter.h"
#include "model/NoteModel.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/SafeOutputFile.h"
#include "platform/StopSignals.h"
#include "song/SongRegisters.h"
#include "synth/ChipRenderer.h"
#include "synth/MidiRenderer.h"

#include <sndfile.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr int SampleRateMin = 8000, SampleRateMax = 192000;

fs::path OutputFor(const RenderOptions& options, const fs::path& song) {
    if (options.convert.output) return *options.convert.output;
    std::string beside = MidiOutputPath(Utf8Name(song));
    beside.resize(beside.size() - 4);  // ".mid"
    beside += options.midi ? ".midi.wav" : ".wav";
    const fs::path path = PathFromUtf8(beside);
    return options.convert.directory ? *options.convert.directory / path.filename() : path;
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
// the fraction done now and then. Returns false when a stop signal came
// first: the file is then unfinished.
bool WriteWav(PcmSource& source, File& file, const std::function<void(double)>& progress) {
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
    // A block is a few milliseconds of work, so a stop is answered at once.
    std::array<std::int16_t, 2 * 4096> block;
    const double length = static_cast<double>(std::max<std::int64_t>(source.Length(), 1));
    int shown = -1;
    while (const std::size_t frames = source.Render(block)) {
        if (StopSignal() != 0) return false;
        if (sf_writef_short(wav.get(), block.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
            fail(wav.get());
        if (const int percent = static_cast<int>(100 * source.Position() / length); percent != shown) {
            shown = percent;
            progress(percent / 100.0);
        }
    }
    // Closing writes the final header; its failure is the file's.
    if (sf_close(wav.release()) != 0 || target.failure) fail(nullptr);
    return true;
}

// FluidSynth loads a SoundFont in one call that nothing interrupts (0.7 s
// for FluidR3_GM), so `make` runs on a thread of its own while this one
// watches for a stop signal. Nothing (a stop) when the signal comes first:
// the thread then finishes alone and frees what it made.
std::unique_ptr<PcmSource> MakeUnlessStopped(std::function<std::unique_ptr<PcmSource>()> make) {
    auto task = std::make_shared<std::packaged_task<std::unique_ptr<PcmSource>()>>(std::move(make));
    auto made = task->get_future();
    try {
        std::thread([task] { (*task)(); }).detach();
    } catch (const std::system_error&) {
        (*task)();  // no thread to be had: made here, the stop heard afterwards
    }
    while (made.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (StopSignal() != 0) return nullptr;
    return made.get();
}

// FluidSynth takes some 60 ms to free a SoundFont's samples, more than a
// stop should wait: a stopped render's source is freed on a thread of its
// own (here when no thread is to be had).
void FreeAside(std::unique_ptr<PcmSource> source) {
    try {
        std::thread([stopped = std::move(source)]() mutable { stopped.reset(); }).detach();
    } catch (const std::system_error&) {
    }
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
        std::size_t failed = 0, stopped = 0, index = 0;
        const std::size_t total = options_.convert.files.size();
        for (const auto& song : options_.convert.files) {
            if (StopSignal() != 0) break;
            ++index;
            const fs::path output = OutputFor(options_, song);
            std::error_code ignored;
            Outcome outcome;
            if (const auto [it, fresh] = firstSongFor.emplace(fs::absolute(output, ignored).lexically_normal(), song); !fresh)
                outcome = Failure("its WAV file " + Utf8Name(output) + " is also that of " + Utf8Name(it->second));
            else if (fs::equivalent(song, output, ignored))
                outcome = Failure("its WAV file " + Utf8Name(output) + " would replace the song itself");
            else
                outcome = Render(song, output, soundFont, *store, [&](double done) { ShowProgress(index, total, song, done); });
            ClearProgress();
            if (outcome.stopped) {
                ++stopped;
            } else if (outcome.failure) {
                ++failed;
                ReportFileError(io_.err, song, *outcome.failure);
            }
        }
        io_.out << "rendered " << index - failed - stopped << " of " << total << (total == 1 ? " file" : " files");
        if (failed != 0) io_.out << ", " << failed << " failed";
        if (stopped != 0) io_.out << ", " << stopped << " stopped (its partial WAV file removed)";
        if (index != total) io_.out << ", " << total - index << " not started";
        io_.out << "\n";
        if (const int signal = StopSignal()) {
            io_.err << ProgramName << ": stopped by " << StopReason(signal) << "\n";
            return ExitSignalBase + signal;
        }
        return failed == 0 ? ExitOk : ExitFailed;
    }

private:
    // How one song went: done, failed (with the message) or stopped.
    struct Outcome {
        std::optional<std::string> failure;
        bool stopped = false;
    };
    static Outcome Failure(std::string message) { return {std::move(message), false}; }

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
        for (const auto& place : places) looked += (looked.empty() ? "" : ", ") + Utf8Name(place);
        io_.err << ProgramName << ": no General MIDI SoundFont found (looked for " << (looked.empty() ? "none" : looked)
                << "); install the package fluid-soundfont-gm or name one with --soundfont FILE\n";
        return std::nullopt;
    }

    // A stop signal ends the file in hand: its temporary file goes with
    // `file`, and the target stays as it was.
    Outcome Render(const fs::path& song, const fs::path& output, const std::optional<fs::path>& soundFont,
                   SongRegisters& store, const std::function<void(double)>& progress) {
        try {
            CliSongDisplay display;
            if (!LoadSongForCli(song, archive_, store, display)) return Failure(display.Refusal().value_or("not a song"));
            std::unique_ptr<PcmSource> source;
            const int channels = options_.stereo ? 2 : 1;
            const ConversionSettings& settings = options_.convert.settings;
            if (soundFont) {
                // The model's timing knows how long a frame plays.
                const NoteModel model = BuildNoteModel(store, settings);
                MemorySink midi;
                WriteNoteModel(model, writer_, midi);
                source = MakeUnlessStopped([bytes = midi.Bytes(), soundFont = *soundFont, rate = options_.sampleRate,
                                            channels, secondsPerFrame = model.Time.SecondsPerFrame()] {
                    return std::make_unique<MidiRenderer>(bytes, soundFont, rate, channels, secondsPerFrame);
                });
                if (!source) return {std::nullopt, true};
            } else {
                // --clock corrects a song stored with the wrong clock for the chip too.
                if (settings.ClockHz != 0) store.ClockHz = settings.ClockHz;
                source = std::make_unique<ChipRenderer>(store, options_.sampleRate, channels);
            }
            SafeOutputFile file = OpenOutput(output);
            if (!WriteWav(*source, file.Content(), progress)) {
                FreeAside(std::move(source));
                return {std::nullopt, true};
            }
            file.Commit();
            return {};
        } catch (const std::exception& e) {
            return Failure(e.what());
        }
    }

    SafeOutputFile OpenOutput(const fs::path& output) const {
        try {
            return SafeOutputFile(output, options_.convert.force ? ExistingTarget::Replace : ExistingTarget::Keep);
        } catch (const EInOutError& e) {
            if (e.ErrorCode() != EEXIST) throw;
            throw std::runtime_error(Utf8Name(output) + " already exists; use --force to replace it");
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

RenderOptions ParseRenderOptions(std::span<const std::string> args) {
    RenderOptions options;
    const auto renderOption = [&](std::span<const std::string> given, std::size_t& i) {
        const std::string& arg = given[i];
        std::string value;
        if (arg == "--midi" || arg == "--stereo") {
            (arg == "--midi" ? options.midi : options.stereo) = true;
            ++i;
        } else if (TakeOptionValue(given, i, "--sample-rate", value)) {
            options.sampleRate = ParseInteger("--sample-rate", value, SampleRateMin, SampleRateMax);
        } else if (TakeOptionValue(given, i, "--soundfont", value)) {
            if (value.empty()) throw UsageError("--soundfont wants a file name");
            options.soundFont = PathFromUtf8(value);
        } else if (arg.starts_with("-j")) {
            // render works one song at a time.
            throw UsageError("unknown option '-j' for render");
        } else {
            return false;
        }
        return true;
    };
    options.convert = ParseConvertOptions(args, "render", renderOption);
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
