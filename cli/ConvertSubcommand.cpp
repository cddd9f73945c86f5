#include "cli/CliSongDisplay.h"
#include "cli/CommandLine.h"
#include "cli/LoadSong.h"
#include "cli/Subcommands.h"
#include "lha/LhaArchive.h"
#include "engine/ConvertCommand.h"
#include "midi/FileSink.h"
#include "midi/MidiWriter.h"
#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/SafeOutputFile.h"
#include "platform/StopSignals.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr unsigned MaxJobs = 256;

fs::path OutputFor(const ConvertOptions& options, const fs::path& song) {
    if (options.output) return *options.output;
    const fs::path beside = PathFromUtf8(MidiOutputPath(Utf8Name(song)));
    return options.directory ? *options.directory / beside.filename() : beside;
}

// Which file an output name reaches, whatever path leads there: the file
// itself when it exists, else its folder and its name in it. Two outputs
// with one key would be written by two workers into one file.
using OutputKey = std::tuple<FileIdentity, std::string>;

OutputKey KeyOf(const fs::path& output) {
    if (const auto file = IdentityOf(output)) return {*file, {}};
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (const auto identity = IdentityOf(folder)) return {*identity, Utf8Name(output.filename())};
    // No folder to write into: the output fails anyway, alone.
    std::error_code ignored;
    return {FileIdentity{}, Utf8Name(fs::absolute(output, ignored).lexically_normal())};
}

// What the workers share: the next file to take, the error stream and the
// progress line. Each worker owns its own store and writer.
class ConvertRun {
public:
    ConvertRun(const ConvertOptions& options, CliStreams io) : options_(options), io_(io) {}

    int Run() {
        const StopSignalScope stopSignals;
        std::vector<Job> jobs = PlanJobs();
        const unsigned wanted = options_.jobs != 0 ? options_.jobs : std::max(1u, std::thread::hardware_concurrency());
        const unsigned workers = std::min<unsigned>(wanted, static_cast<unsigned>(jobs.size()));
        {
            std::vector<std::jthread> threads;
            for (unsigned w = 1; w < workers; ++w) {
                try {
                    if (const int injected = InjectedFault(FaultPoint::StartThread))
                        throw std::system_error(injected, std::generic_category());
                    threads.emplace_back([&] { Work(jobs); });
                } catch (const std::system_error& e) {
                    // The system gives no more threads (a process limit):
                    // the workers there are share the files.
                    const std::lock_guard lock(outputMutex_);
                    ClearProgressLocked();
                    io_.err << ProgramName << ": only " << w << " of " << workers
                            << " workers could start (" << e.code().message() << "); going on with " << w << "\n";
                    break;
                }
            }
            Work(jobs);
        }
        if (workerError_) std::rethrow_exception(workerError_);
        ClearProgress();
        const std::size_t failed = failed_.load();
        const std::size_t converted = converted_.load();
        const std::size_t notStarted = jobs.size() - std::min(jobs.size(), next_.load());
        io_.out << "converted " << converted << " of " << jobs.size() << (jobs.size() == 1 ? " file" : " files");
        if (failed != 0) io_.out << ", " << failed << " failed";
        if (notStarted != 0) io_.out << ", " << notStarted << " not started";
        io_.out << "\n";
        if (const int signal = StopSignal()) {
            io_.err << ProgramName << ": stopped by " << StopReason(signal) << "\n";
            return ExitSignalBase + signal;
        }
        return failed == 0 ? ExitOk : ExitFailed;
    }

private:
    struct Job {
        fs::path song;
        fs::path output;
        std::string planError;  // known to fail before it starts
    };

    // A failure, and the file it is about: the song or its MIDI file.
    struct Failure {
        fs::path file;
        std::string message;
    };

    std::vector<Job> PlanJobs() const {
        std::vector<Job> jobs;
        std::map<OutputKey, fs::path> firstSongFor;
        for (const auto& song : options_.files) {
            Job job{song, OutputFor(options_, song), {}};
            const auto songIdentity = IdentityOf(song);
            if (const auto [it, fresh] = firstSongFor.emplace(KeyOf(job.output), song); !fresh)
                job.planError = "its MIDI file " + Utf8Name(job.output) + " is also that of " + Utf8Name(it->second);
            else if (songIdentity && songIdentity == IdentityOf(job.output))
                job.planError = "its MIDI file " + Utf8Name(job.output) + " would replace the song itself";
            jobs.push_back(std::move(job));
        }
        return jobs;
    }

    void Work(const std::vector<Job>& jobs) {
        // A thread must not end with an exception: the first one waits for
        // the main thread, which raises it once every worker is done.
        try {
            const auto store = std::make_unique<SongRegisters>();
            TLhaArchive archive;
            MidiWriter writer;
            // After a stop signal no new file is begun; the one in hand is finished.
            for (std::size_t i; StopSignal() == 0 && (i = next_.fetch_add(1)) < jobs.size();) {
                ShowProgress(jobs[i].song, jobs.size());
                std::optional<Failure> failure;
                if (jobs[i].planError.empty())
                    failure = Convert(jobs[i], archive, *store, writer);
                else
                    failure = Failure{jobs[i].song, jobs[i].planError};
                if (!failure) {
                    ++converted_;
                    continue;
                }
                ++failed_;
                const std::lock_guard lock(outputMutex_);
                ClearProgressLocked();
                ReportFileError(io_.err, failure->file, failure->message);
            }
        } catch (...) {
            const std::lock_guard lock(outputMutex_);
            if (!workerError_) workerError_ = std::current_exception();
            // The others stop as after a signal: take no new file.
            next_ = std::numeric_limits<std::size_t>::max() / 2;
        }
    }

    std::optional<Failure> Convert(const Job& job, TLhaArchive& archive, SongRegisters& store, MidiWriter& writer) {
        try {
            CliSongDisplay display;
            if (!LoadSongForCli(job.song, archive, store, display))
                return Failure{job.song, display.Refusal().value_or("not a song")};
        } catch (const std::exception& e) {
            return Failure{job.song, e.what()};
        }
        try {
            // Created only if absent, unless --force, so that no file is
            // replaced unasked, even one that appears while the song converts.
            FileSink sink(SafeOutputFile(job.output, options_.force ? ExistingTarget::Replace : ExistingTarget::Keep));
            ConvertSong(store, options_.settings, writer, sink);
            return std::nullopt;
        } catch (const EInOutError& e) {
            if (e.ErrorCode() == EEXIST)
                return Failure{job.song, Utf8Name(job.output) + " already exists; use --force to replace it"};
            return Failure{job.output, e.what()};
        } catch (const std::exception& e) {
            return Failure{job.output, e.what()};
        }
    }

    void ShowProgress(const fs::path& song, std::size_t total) {
        if (!io_.terminal) return;
        const std::lock_guard lock(outputMutex_);
        io_.err << "\r\x1b[K[" << ++started_ << "/" << total << "] " << ShownName(song.filename()) << std::flush;
        progressShown_ = true;
    }

    void ClearProgress() {
        const std::lock_guard lock(outputMutex_);
        ClearProgressLocked();
    }

    void ClearProgressLocked() {
        if (!progressShown_) return;
        io_.err << "\r\x1b[K" << std::flush;
        progressShown_ = false;
    }

    const ConvertOptions& options_;
    CliStreams io_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<std::size_t> converted_ = 0;
    std::atomic<std::size_t> failed_ = 0;
    std::mutex outputMutex_;
    std::exception_ptr workerError_;
    std::size_t started_ = 0;
    bool progressShown_ = false;
};

}  // namespace

ConvertOptions ParseConvertOptions(std::span<const std::string> args, std::string_view subcommand,
                                   const ExtraOptionParser& extra) {
    ConvertOptions options;
    // Conversion options are set once all are known: --faithful first, the
    // rest in the order given, so that a later one wins.
    std::vector<std::pair<const ConversionOption*, OptionValue>> given;
    std::string value;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        const ConversionOption* option = nullptr;
        for (const auto& candidate : ConversionOptions()) {
            if (candidate.Kind == OptionKind::Switch ? arg == candidate.Name
                                                     : TakeOptionValue(args, i, candidate.Name, value)) {
                option = &candidate;
                break;
            }
        }
        if (option == nullptr && extra && extra(args, i)) {
            continue;
        } else if (option != nullptr) {
            if (option->Kind == OptionKind::Switch) ++i;
            given.emplace_back(option, ParseOptionValue(*option, value));
        } else if (arg == "--") {
            for (++i; i < args.size(); ++i) options.files.push_back(PathFromUtf8(args[i]));
        } else if (TakeOptionValue(args, i, "-o", value)) {
            if (value.empty()) throw UsageError("-o wants a file name");
            options.output = PathFromUtf8(value);
        } else if (TakeOptionValue(args, i, "-d", value)) {
            if (value.empty()) throw UsageError("-d wants a folder");
            options.directory = PathFromUtf8(value);
        } else if (TakeOptionValue(args, i, "-j", value)) {
            options.jobs = static_cast<unsigned>(ParseInteger("-j", value, 1, MaxJobs));
        } else if (arg == "--force") {
            options.force = true;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "' for " + std::string(subcommand));
        } else {
            options.files.push_back(PathFromUtf8(arg));
            ++i;
        }
    }
    std::stable_partition(given.begin(), given.end(), [](const auto& g) { return g.first->AppliesFirst; });
    for (const auto& [option, parsed] : given) option->Write(options.settings, parsed);
    for (const auto& [option, parsed] : given) {
        const std::string_view rule = option->RuledOutBy ? option->RuledOutBy(options.settings) : "";
        if (!rule.empty())
            throw UsageError(std::string(option->Name) + " cannot be used with " + std::string(rule));
        const std::string_view valueRule =
            option->RuledOutForValue ? option->RuledOutForValue(options.settings, parsed) : "";
        if (!valueRule.empty())
            throw UsageError(std::string(option->Name) + " " + GivenValueText(*option, parsed) +
                             " cannot be used with " + std::string(valueRule));
    }
    if (options.files.empty()) throw UsageError(std::string(subcommand) + " wants at least one FILE");
    if (options.output && options.directory) throw UsageError("-o and -d cannot be used together");
    if (options.output && options.files.size() != 1) throw UsageError("-o takes one FILE only");
    return options;
}

int RunConvertSubcommand(std::span<const std::string> args, CliStreams io) {
    const ConvertOptions options = ParseConvertOptions(args);
    if (options.directory) {
        std::error_code error;
        const bool folder = fs::is_directory(*options.directory, error);
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
            throw UsageError("-d: " + Utf8Name(*options.directory) + " cannot be looked into: " + error.message());
        if (!folder) throw UsageError("-d: " + Utf8Name(*options.directory) + " is not a folder");
    }
    return ConvertRun(options, io).Run();
}

}  // namespace velmora::cli
