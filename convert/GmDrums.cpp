#include "convert/GmDrums.h"

#include "convert/ChipPitch.h"
#include "convert/ConversionSettings.h"
#include "frames/FrameDecoder.h"
#include "frames/TimerEffects.h"
#include "song/SongRegisters.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr double SemitoneRatio = 1.0594630943592953;
constexpr std::uint8_t FullVolume = 15;

constexpr std::array<std::uint8_t, 8> SampleDrums = {GmBassDrum,  GmAcousticSnare, GmClosedHiHat,
                                                     GmOpenHiHat, GmCrashCymbal,   GmLowTom,
                                                     GmHighMidTom, GmHandClap};

// What the drum finder needs of one frame, decoded once: the finder looks
// ahead and back.
struct DrumFrame {
    std::array<std::uint16_t, ToneVoiceCount> period;
    std::array<std::uint8_t, ToneVoiceCount> volume;  // the channel's, envelope followed
    std::array<bool, ToneVoiceCount> toneOn, noiseOn;
    std::uint8_t noisePeriod;
    std::uint8_t noiseVolume;
};

std::vector<DrumFrame> DecodeFrames(const SongRegisters& store, const ConversionSettings& settings) {
    std::vector<DrumFrame> frames(static_cast<std::size_t>(std::max(store.FrameCount, 0)));
    FrameDecoder frame(store, ChipClockHz(store, settings), FrameRateHz(store));
    for (std::int32_t i = 0; i < store.FrameCount; ++i) {
        frame.Enter(i);
        DrumFrame& f = frames[static_cast<std::size_t>(i)];
        for (int v = 0; v < ToneVoiceCount; ++v) {
            f.period[v] = frame.TonePeriod(v);
            f.volume[v] = static_cast<std::uint8_t>(frame.ChannelVolume(v));
            f.toneOn[v] = frame.ToneOn(v);
            f.noiseOn[v] = frame.NoiseOn(v);
        }
        f.noisePeriod = frame.NoisePeriod();
        f.noiseVolume = static_cast<std::uint8_t>(frame.NoiseVolume());
    }
    return frames;
}

// One drum sound, one hit: a hit where the noise is struck (it starts to
// sound, or rises by ReattackSteps or more), at the drum its first frame
// plays and the burst's loudest volume; held while it goes on, up to
// MaxDrumFrames. A burst that falls, holds or moves to another drum's period
// is still the same sound.
std::vector<DrumHit> NoiseHits(const std::vector<DrumFrame>& frames) {
    std::vector<DrumHit> hits;
    int prevVolume = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const auto i = static_cast<std::int32_t>(f);
        const int volume = frames[f].noiseVolume;
        if (IsStruck(prevVolume, volume, false)) {
            hits.push_back({i, 1, DrumNoteForNoise(frames[f].noisePeriod, false), static_cast<std::uint8_t>(volume)});
        } else if (volume > 0 && !hits.empty()) {
            // The burst of the last hit goes on (it has sounded since).
            DrumHit& hit = hits.back();
            hit.Frames = std::min(i - hit.Frame + 1, MaxDrumFrames);
            hit.Volume = std::max(hit.Volume, static_cast<std::uint8_t>(volume));
        }
        prevVolume = volume;
    }
    return hits;
}

bool MixesToneAndNoise(const DrumFrame& f, int voice) {
    return f.toneOn[voice] && f.noiseOn[voice] && f.volume[voice] > 0 && f.period[voice] > 0;
}

bool FallsASemitone(const DrumFrame& from, const DrumFrame& to, int voice) {
    return to.period[voice] >= from.period[voice] * SemitoneRatio;
}

std::vector<ToneDrum> ToneDrums(const std::vector<DrumFrame>& frames, int voice) {
    std::vector<ToneDrum> drums;
    const auto count = static_cast<std::int32_t>(frames.size());
    const auto at = [&](std::int32_t i) -> const DrumFrame& { return frames[static_cast<std::size_t>(i)]; };
    for (std::int32_t first = 0; first < count;) {
        if (!MixesToneAndNoise(at(first), voice)) {
            ++first;
            continue;
        }
        std::int32_t last = first;
        while (last + 1 < count && MixesToneAndNoise(at(last + 1), voice) && FallsASemitone(at(last), at(last + 1), voice))
            ++last;
        // A longer fall is a slide of the melody.
        if (last > first && last - first <= MaxDrumFallFrames)
            drums.push_back({voice, first, last - first + 1});
        first = last + 1;
    }
    return drums;
}

DrumHit ToneDrumHit(const std::vector<DrumFrame>& frames, const ToneDrum& drum) {
    std::uint8_t loudest = 0;
    for (std::int32_t i = drum.FirstFrame; i < drum.FirstFrame + drum.FrameCount; ++i)
        loudest = std::max(loudest, frames[static_cast<std::size_t>(i)].volume[drum.Voice]);
    return {drum.FirstFrame, std::min(drum.FrameCount, MaxDrumFrames),
            DrumNoteForNoise(frames[static_cast<std::size_t>(drum.FirstFrame)].noisePeriod, true), loudest};
}

// Hits of one drum note never overlap: each ends where the next begins,
// and of two at the same frame the louder stays.
void SortAndSeparate(std::vector<DrumHit>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const DrumHit& a, const DrumHit& b) {
        return a.Frame != b.Frame ? a.Frame < b.Frame : a.Volume > b.Volume;
    });
    std::array<std::ptrdiff_t, 128> lastOfNote;
    lastOfNote.fill(-1);
    std::vector<DrumHit> kept;
    for (const DrumHit& hit : hits) {
        const std::ptrdiff_t last = lastOfNote[hit.Note & 0x7F];
        if (last >= 0) {
            DrumHit& previous = kept[static_cast<std::size_t>(last)];
            if (previous.Frame == hit.Frame) continue;
            previous.Frames = std::min(previous.Frames, hit.Frame - previous.Frame);
        }
        lastOfNote[hit.Note & 0x7F] = static_cast<std::ptrdiff_t>(kept.size());
        kept.push_back(hit);
    }
    hits = std::move(kept);
}

}  // namespace

std::uint8_t DrumNoteForNoise(std::uint8_t noisePeriod, bool fallingTone) {
    noisePeriod &= 0x1F;
    if (fallingTone) return noisePeriod < 12 ? GmAcousticSnare : GmBassDrum;
    if (noisePeriod < 7) return GmClosedHiHat;
    return noisePeriod < 16 ? GmAcousticSnare : GmElectricSnare;
}

std::uint8_t DrumNoteForSample(std::uint8_t sampleNumber) {
    return SampleDrums[sampleNumber % SampleDrums.size()];
}

std::vector<DigitalDrumStart> FindDigitalDrums(const SongRegisters& store) {
    std::vector<DigitalDrumStart> starts;
    for (std::int32_t i = 0; i < store.FrameCount; ++i)
        for (const EffectSetting& setting : FrameEffects(store, i))
            if (setting.Effect == TimerEffect::DigitalDrum)
                starts.push_back({i, setting.Voice, static_cast<std::uint8_t>(DrumSampleNumber(store, setting.Voice, i))});
    return starts;
}

SongDrums FindDrums(const SongRegisters& store, const ConversionSettings& settings) {
    const std::vector<DrumFrame> frames = DecodeFrames(store, settings);
    SongDrums drums;
    for (int voice = 0; voice < ToneVoiceCount; ++voice) {
        std::vector<ToneDrum> found = ToneDrums(frames, voice);
        drums.ToneDrums.insert(drums.ToneDrums.end(), found.begin(), found.end());
    }
    // A tone drum's own hit stands for the noise it mixes in.
    std::vector<bool> inToneDrum(static_cast<std::size_t>(std::max(store.FrameCount, 0)));
    for (const ToneDrum& drum : drums.ToneDrums)
        std::fill_n(inToneDrum.begin() + drum.FirstFrame, drum.FrameCount, true);
    for (const DrumHit& hit : NoiseHits(frames))
        if (!inToneDrum[static_cast<std::size_t>(hit.Frame)]) drums.Hits.push_back(hit);
    // A chip drum that falls again right after another on its voice, with
    // no rise of its volume that strikes it, is the same sound.
    const ToneDrum* previous = nullptr;
    for (const ToneDrum& drum : drums.ToneDrums) {
        const DrumHit hit = ToneDrumHit(frames, drum);
        const bool sameSound =
            previous && previous->Voice == drum.Voice && previous->FirstFrame + previous->FrameCount == drum.FirstFrame &&
            !IsStruck(frames[static_cast<std::size_t>(drum.FirstFrame - 1)].volume[drum.Voice],
                      frames[static_cast<std::size_t>(drum.FirstFrame)].volume[drum.Voice], false);
        if (sameSound) {
            drums.Hits.back().Volume = std::max(drums.Hits.back().Volume, hit.Volume);
        } else {
            drums.Hits.push_back(hit);
        }
        previous = &drum;
    }
    for (const DigitalDrumStart& start : FindDigitalDrums(store))
        drums.Hits.push_back({start.Frame, MaxDrumFrames, DrumNoteForSample(start.Sample), FullVolume});
    SortAndSeparate(drums.Hits);
    return drums;
}

}  // namespace velmora
