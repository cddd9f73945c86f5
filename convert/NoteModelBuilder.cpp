#include "convert/NoteModelBuilder.h"

#include "convert/Arrangement.h"
#include "convert/ConversionOptions.h"
#include "convert/Dynamics.h"
#include "convert/EnvelopeBass.h"
#include "convert/NoiseDrums.h"
#include "convert/SongTiming.h"
#include "convert/ToneChannel.h"
#include "song/SongRegisters.h"

#include <array>
#include <string_view>

namespace velmora {
namespace {

constexpr std::array<std::string_view, VoiceCount> TrackNames = {"Voice A", "Voice B", "Voice C", "Envelope bass",
                                                                 "Noise"};

}  // namespace

NoteModel BuildNoteModel(const SongRegisters& store, const ConversionSettings& settings) {
    CheckSettings(settings);
    NoteModel model;
    model.Title = store.Title;
    model.FrameCount = store.FrameCount;
    model.Time = SongTiming(store, settings);
    model.BendRange = settings.Bends ? static_cast<std::uint8_t>(settings.BendRange) : 0;
    if (settings.LoopMarkers && store.LoopFrame >= 0 && store.LoopFrame < store.FrameCount) {
        model.Markers.push_back({store.LoopFrame, "loopStart"});
        model.Markers.push_back({store.FrameCount, "loopEnd"});
    }
    for (int c = 0; c < 3; ++c)
        model.Voices[c] = {static_cast<VoiceKind>(c), static_cast<std::uint8_t>(c), settings.Programs[c],
                           ConvertToneChannel(store, settings, c), true, {}};
    model.Voices[3] = {VoiceKind::EnvelopeBass, 3, settings.Programs[3],
                       ConvertEnvelopeBass(store, settings), true, {}};
    model.Voices[4] = {VoiceKind::Noise, 4, settings.Programs[4], ConvertNoise(store, settings), true, {}};
    ArrangeNotes(model, store, settings);
    // After the arrangement, so that chords and notes cut round drums follow
    // the frames they hold.
    if (settings.Dynamics) ApplyDynamics(model, store, settings);
    // The classic files stay as they always were: no names, and each track
    // ends at its last event.
    if (!IsClassic(settings)) {
        model.TracksLastTheSong = true;
        for (std::size_t v = 0; v < VoiceCount; ++v)
            model.Voices[v].Name = settings.Drums == DrumsMode::Gm && v == NoiseVoice ? "Drums" : std::string(TrackNames[v]);
    }
    return model;
}

}  // namespace velmora
