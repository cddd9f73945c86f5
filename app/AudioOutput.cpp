// The device output through Qt Multimedia: a sink in pull mode on a thread
// of its own, over a small device that copies what the pull gives.
#include "app/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace velmora {
namespace {

// What the sink asks of the sound server (PulseAudio grants 170 ms of it
// with a null sink). Qt's PulseAudio sink feeds it in steps of 20 ms from a
// timer, which on a loaded machine come 40 to 100 ms apart; this much plays
// through that. It is also how long a switch of sides takes to be heard:
// what the server holds cannot be taken back.
constexpr int BufferMilliseconds = 300;

using Clock = std::chrono::steady_clock;

// How much of what was handed on the server still holds: known after each
// feed, and draining at the sample rate while it plays.
class Drain {
public:
    void Fed(double held, Clock::time_point at)
    {
        held_ = held;
        at_ = at;
    }
    void Freeze(Clock::time_point at)
    {
        held_ = Estimate(at);
        running_ = false;
    }
    void Thaw(Clock::time_point at)
    {
        at_ = at;
        running_ = true;
    }
    void Clear()
    {
        held_ = 0;
        running_ = true;
    }
    double Estimate(Clock::time_point at, int sampleRate = 0) const
    {
        if (!running_ || sampleRate == 0)
            return held_;
        const double gone = std::chrono::duration<double>(at - at_).count() * sampleRate;
        return std::max(0.0, held_ - gone);
    }

private:
    double held_ = 0;
    Clock::time_point at_{};
    bool running_ = true;
};

class PullDevice final : public QIODevice {
public:
    using Fed = std::function<void(std::size_t frames)>;
    PullDevice(AudioOutput::Pull pull, int channels, Fed fed)
        : pull_(std::move(pull)), fed_(std::move(fed)), channels_(channels)
    {
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frameBytes = qint64(sizeof(std::int16_t)) * channels_;
        const auto frames = std::size_t(maxSize / frameBytes);
        if (frames == 0)
            return 0;
        // The sink's buffer need not be aligned for 16-bit samples.
        block_.resize(frames * std::size_t(channels_));
        const std::size_t got = pull_(block_);
        std::memcpy(data, block_.data(), got * std::size_t(frameBytes));
        fed_(got);
        return qint64(got) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioOutput::Pull pull_;
    Fed fed_;
    int channels_;
    std::vector<std::int16_t> block_;
};

class DeviceAudioOutput final : public AudioOutput {
public:
    DeviceAudioOutput()
    {
        device_ = QMediaDevices::defaultAudioOutput();
        if (device_.isNull()) {
#if defined(Q_OS_LINUX)
            unavailable_ = QStringLiteral("No sound output was found: sound needs a running PulseAudio or "
                                          "PipeWire server (Debian: install pulseaudio, or pipewire-pulse, "
                                          "and log in again)");
#else
            unavailable_ = QStringLiteral("No audio output device was found");
#endif
            return;
        }
        format_.setChannelCount(2);
        format_.setSampleFormat(QAudioFormat::Int16);
        bool supported = false;
        for (const int rate : {device_.preferredFormat().sampleRate(), 48000, 44100}) {
            format_.setSampleRate(std::clamp(rate, 8000, 192000));
            if ((supported = device_.isFormatSupported(format_)))
                break;
        }
        if (!supported) {
            unavailable_ = QStringLiteral("The audio device %1 plays no 16-bit stereo sound").arg(device_.description());
            return;
        }
        // The sink and its timer live on this thread, so that the window's
        // work never keeps the device waiting.
        thread_.setObjectName(QStringLiteral("velmora audio"));
        thread_.start(QThread::TimeCriticalPriority);
        worker_.moveToThread(&thread_);
        QMetaObject::invokeMethod(&worker_, [] { RunBeforeOrdinaryWork(); }, Qt::QueuedConnection);
    }

    ~DeviceAudioOutput() override
    {
        if (!thread_.isRunning())
            return;
        QMetaObject::invokeMethod(&worker_, [this] { Close(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QString Unavailable() const override { return unavailable_; }
    int SampleRate() const override { return format_.sampleRate(); }
    int Channels() const override { return format_.channelCount(); }

    void Start(Pull pull) override
    {
        if (!unavailable_.isEmpty())
            return;
        {
            const std::lock_guard lock(mutex_);
            drain_.Clear();
            failure_.clear();
        }
        Run([this, pull = std::move(pull)]() mutable { Open(std::move(pull)); });
    }

    void Pause() override
    {
        Run([this] {
            if (sink_)
                sink_->suspend();
            const std::lock_guard lock(mutex_);
            drain_.Freeze(Clock::now());
        });
    }

    void Resume() override
    {
        Run([this] {
            {
                const std::lock_guard lock(mutex_);
                drain_.Thaw(Clock::now());
            }
            if (sink_)
                sink_->resume();
        });
    }

    void Stop() override
    {
        {
            const std::lock_guard lock(mutex_);
            drain_.Clear();
        }
        Run([this] { Close(); });
    }

    std::int64_t Held() const override
    {
        const std::lock_guard lock(mutex_);
        return std::int64_t(drain_.Estimate(Clock::now(), format_.sampleRate()));
    }

    QString Failure() const override
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    template <typename F>
    void Run(F&& call)
    {
        if (thread_.isRunning())
            QMetaObject::invokeMethod(&worker_, std::forward<F>(call), Qt::QueuedConnection);
    }

    // On the audio thread from here on.
    void Open(Pull pull)
    {
        Close();
        const int frameBytes = format_.bytesPerFrame();
        pullDevice_ = std::make_unique<PullDevice>(std::move(pull), Channels(), [this, frameBytes](std::size_t frames) {
            // What the server holds once this feed is written.
            const double held =
                double(std::max<qsizetype>(sink_->bufferSize() - sink_->bytesFree(), 0)) / frameBytes + double(frames);
            const std::lock_guard lock(mutex_);
            drain_.Fed(held, Clock::now());
        });
        pullDevice_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        sink_ = std::make_unique<QAudioSink>(device_, format_);
        sink_->setBufferSize(qsizetype(format_.bytesForDuration(BufferMilliseconds * 1000)));
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, &worker_, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError) {
                const std::lock_guard lock(mutex_);
                failure_ = QStringLiteral("The sound stopped: the sound server went away (start PulseAudio or "
                                          "PipeWire again, then press Play)");
                drain_.Clear();
            }
        });
        sink_->start(pullDevice_.get());
        if (sink_->error() != QAudio::NoError) {
            const std::lock_guard lock(mutex_);
            failure_ = QStringLiteral("The sound server refused the sound (is PulseAudio or PipeWire running?)");
        }
    }

    void Close()
    {
        if (sink_) {
            sink_->disconnect(&worker_);
            sink_->stop();
        }
        sink_.reset();
        pullDevice_.reset();
    }

    QAudioDevice device_;
    QAudioFormat format_;
    QString unavailable_;
    QThread thread_;
    QObject worker_;
    // The audio thread's.
    std::unique_ptr<PullDevice> pullDevice_;
    std::unique_ptr<QAudioSink> sink_;
    // Shared with the window's thread.
    mutable std::mutex mutex_;
    Drain drain_;
    QString failure_;
};

}  // namespace

void RunBeforeOrdinaryWork()
{
#if defined(Q_OS_LINUX)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
#endif
}

std::unique_ptr<AudioOutput> MakeDeviceAudioOutput()
{
    return std::make_unique<DeviceAudioOutput>();
}

}  // namespace velmora
