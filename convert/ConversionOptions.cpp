#include "convert/ConversionOptions.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

constexpr std::array<std::string_view, Presets.size()> PresetNames = [] {
    std::array<std::string_view, Presets.size()> names{};
    for (std::size_t i = 0; i < Presets.size(); ++i) names[i] = Presets[i].Text;
    return names;
}();
constexpr std::array<std::string_view, 3> TimingNames = {"classic", "song", "rows"};
constexpr std::array<std::string_view, 2> TuningNames = {"center", "clock"};
constexpr std::array<std::string_view, 2> DrumsNames = {"classic", "gm"};

// Typed access to a value the table's own parsers and readers made.
bool OnOf(const OptionValue& v) { return std::get<bool>(v); }
std::int64_t WholeOf(const OptionValue& v) { return std::get<std::int64_t>(v); }
double DecimalOf(const OptionValue& v) { return std::get<double>(v); }
std::size_t ChoiceOf(const OptionValue& v) { return std::get<ChoiceIndex>(v).Index; }

ChoiceIndex ChoiceOfEnum(auto mode) { return {static_cast<std::size_t>(mode)}; }

std::string_view RuledOutByClockTuning(const ConversionSettings& s) {
    return s.Tuning == TuningMode::Clock ? "--tuning clock" : "";
}

std::string_view RuledOutBySilenceEnds(const ConversionSettings& s) {
    return s.EndAtSilence ? "--end-at-silence (part of --faithful)" : "";
}

std::string_view RuledOutByClassicTiming(const ConversionSettings& s) {
    return s.Timing == TimingMode::Classic ? "--timing classic" : "";
}

std::string_view ScoreRuledOutByClassicTiming(const ConversionSettings& s) {
    return s.Quantize && s.Timing == TimingMode::Classic ? "--timing classic (its --quantize needs song or rows timing)"
                                                         : "";
}

std::string_view InertWithoutBends(const ConversionSettings& s) { return s.Bends ? "" : "--bends"; }

std::string_view RuledOutForGmDrums(const ConversionSettings& s, const OptionValue& value) {
    return s.Drums == DrumsMode::Gm && std::get<VoiceNumber>(value).Voice == NoiseVoice
               ? "--drums gm (the drum channel takes no program)"
               : "";
}

OptionValue PresetIndex(const ConversionSettings& s) {
    std::size_t i = 0;
    while (i < Presets.size() && Presets[i].CenterFrequency != s.CenterFrequency) ++i;
    return ChoiceIndex{i};
}

const std::array<ConversionOption, 23> Options = {{
    {.Name = "--faithful",
     .Kind = OptionKind::Switch,
     .Help = "the song's real tempo, true pitch and dynamics: --timing song, --tuning clock, --bends "
             "(--bend-threshold 5), --envelope-voices, --end-at-silence, --loop-markers and --dynamics together",
     .Read = [](const ConversionSettings& s) -> OptionValue {
         return s.Timing == TimingMode::Song && s.Tuning == TuningMode::Clock && s.Bends &&
                s.BendThreshold == FaithfulBendThreshold && s.EnvelopeVoices && s.EndAtSilence && s.LoopMarkers &&
                s.Dynamics;
     },
     .Write = [](ConversionSettings& s, const OptionValue& v) {
         const bool on = OnOf(v);
         s.Timing = on ? TimingMode::Song : TimingMode::Classic;
         s.Tuning = on ? TuningMode::Clock : TuningMode::Center;
         s.Bends = s.EnvelopeVoices = s.EndAtSilence = s.LoopMarkers = s.Dynamics = on;
         s.BendThreshold = FaithfulBendThreshold;
     },
     .AppliesFirst = true,
     .Shortcut = true},
    {.Name = "--score",
     .Kind = OptionKind::Switch,
     .Help = "for notation and editing: --timing rows, --tuning clock, --chords, --drums gm, --merge-blips, "
             "--quantize, --envelope-voices, --end-at-silence and --loop-markers together, without bends or "
             "--dynamics",
     .Read = [](const ConversionSettings& s) -> OptionValue {
         return s.Timing == TimingMode::Rows && s.Tuning == TuningMode::Clock && !s.Bends && s.Chords &&
                s.Drums == DrumsMode::Gm && s.MergeBlips && s.Quantize && s.EnvelopeVoices && s.EndAtSilence &&
                s.LoopMarkers && !s.Dynamics;
     },
     .Write = [](ConversionSettings& s, const OptionValue& v) {
         const bool on = OnOf(v);
         s.Timing = on ? TimingMode::Rows : TimingMode::Classic;
         s.Tuning = on ? TuningMode::Clock : TuningMode::Center;
         s.Drums = on ? DrumsMode::Gm : DrumsMode::Classic;
         s.Bends = s.Dynamics = false;
         s.Chords = s.MergeBlips = s.Quantize = s.EnvelopeVoices = s.EndAtSilence = s.LoopMarkers = on;
     },
     .AppliesFirst = true,
     .Shortcut = true,
     .RuledOutBy = ScoreRuledOutByClassicTiming},
    {.Name = "--timing",
     .ValueName = "MODE",
     .Kind = OptionKind::Choice,
     .ValueWhat = "timing",
     .Choices = TimingNames,
     .Help = "classic: every frame lasts 18.75 ms at tempo 6, whatever the song's speed; song: "
             "the song's real speed at one tempo, its row a sixteenth note on a 4/4 grid; rows: every "
             "row a sixteenth, the tempo following the song's changes of speed and groove",
     .Read = [](const ConversionSettings& s) -> OptionValue { return ChoiceOfEnum(s.Timing); },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Timing = TimingMode(ChoiceOf(v)); }},
    {.Name = "--tuning",
     .ValueName = "MODE",
     .Kind = OptionKind::Choice,
     .ValueWhat = "tuning",
     .Choices = TuningNames,
     .Help = "center: semitone bins around the center frequency; clock: the equal-tempered note "
             "nearest the chip's real pitch, in the right octave on every machine",
     .Read = [](const ConversionSettings& s) -> OptionValue { return ChoiceOfEnum(s.Tuning); },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Tuning = TuningMode(ChoiceOf(v)); }},
    {.Name = "--a4",
     .ValueName = "HZ",
     .Kind = OptionKind::Decimal,
     .ValueWhat = "frequency",
     .Min = 400.0,
     .Max = 480.0,
     .Step = 0.1,
     .Help = "concert pitch of --tuning clock: the note A4 in Hz",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.A4; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.A4 = DecimalOf(v); }},
    {.Name = "--clock",
     .ValueName = "HZ",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 100000,
     .Max = 10000000,
     .Unset = "the song's",
     .Help = "the chip's clock for --tuning clock, replacing the song's (1000000 for Amstrad CPC "
             "songs stored as YM3)",
     .Read = [](const ConversionSettings& s) -> OptionValue { return std::int64_t{s.ClockHz}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.ClockHz = std::uint32_t(WholeOf(v)); }},
    {.Name = "--bends",
     .Kind = OptionKind::Switch,
     .Help = "slides, vibrato and detune become pitch-wheel moves on a held note instead of "
             "floods of re-struck notes",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.Bends; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Bends = OnOf(v); }},
    {.Name = "--bend-range",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 1,
     .Max = 24,
     .Help = "semitones the pitch wheel reaches either way with --bends; wider ranges keep wide "
             "slides on one note",
     .Read = [](const ConversionSettings& s) -> OptionValue { return std::int64_t{s.BendRange}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.BendRange = std::int32_t(WholeOf(v)); }},
    {.Name = "--bend-threshold",
     .ValueName = "CENTS",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 0,
     .Max = 50,
     .Help = "with --bends, a held note whose pitch stays within this many cents of its key sends no "
             "pitch-wheel moves at all; slides and vibrato beyond it still do",
     .Read = [](const ConversionSettings& s) -> OptionValue { return std::int64_t{s.BendThreshold}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.BendThreshold = std::int32_t(WholeOf(v)); },
     .InertUnless = InertWithoutBends},
    {.Name = "--envelope-voices",
     .Kind = OptionKind::Switch,
     .Help = "a tone voice whose volume follows the hardware envelope sounds instead of "
             "staying silent",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.EnvelopeVoices; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.EnvelopeVoices = OnOf(v); }},
    {.Name = "--end-at-silence",
     .Kind = OptionKind::Switch,
     .Help = "a note ends in the frame its voice falls silent, so no note hangs over a rest",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.EndAtSilence; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.EndAtSilence = OnOf(v); }},
    {.Name = "--loop-markers",
     .Kind = OptionKind::Switch,
     .Help = "loopStart and loopEnd markers show where the song repeats, for a player or "
             "sequencer to loop",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.LoopMarkers; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.LoopMarkers = OnOf(v); }},
    {.Name = "--dynamics",
     .Kind = OptionKind::Switch,
     .Help = "each note's loudness follows the song frame by frame: its velocity from its loudest "
             "frame, then expression (controller 11) wherever the chip's volume moves, decays of "
             "the envelope included (the envelope bass and --drums gm keep one velocity per note)",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.Dynamics; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Dynamics = OnOf(v); }},
    {.Name = "--preset",
     .ValueName = "NAME",
     .Kind = OptionKind::Choice,
     .ValueWhat = "preset",
     .Choices = PresetNames,
     .Help = "a center frequency known to suit a composer's songs (--tuning center)",
     .Read = PresetIndex,
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.CenterFrequency = Presets.at(ChoiceOf(v)).CenterFrequency; },
     .Shortcut = true,
     .RuledOutBy = RuledOutByClockTuning},
    {.Name = "--center",
     .ValueName = "HZ",
     .Kind = OptionKind::Decimal,
     .ValueWhat = "frequency",
     .Min = 340.0,
     .Max = 540.0,
     .Step = 0.5,
     .Help = "tuning center frequency of --tuning center: a higher value moves notes up",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.CenterFrequency; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.CenterFrequency = DecimalOf(v); },
     .RuledOutBy = RuledOutByClockTuning},
    {.Name = "--tempo",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 2,
     .Max = 20,
     .Help = "MIDI ticks per chip frame; with --timing classic a larger number plays slower",
     .Read = [](const ConversionSettings& s) -> OptionValue { return std::int64_t{s.TicksPerFrame}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.TicksPerFrame = std::int32_t(WholeOf(v)); }},
    {.Name = "--sensitivity",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 2,
     .Max = 6,
     .Help = "frames a note lasts at least before silence ends it; larger values join short "
             "notes over rests",
     .Read = [](const ConversionSettings& s) -> OptionValue { return std::int64_t{s.Sensitivity}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Sensitivity = std::int32_t(WholeOf(v)); },
     .RuledOutBy = RuledOutBySilenceEnds},
    {.Name = "--chords",
     .Kind = OptionKind::Switch,
     .Help = "a fast arpeggio (2 to 4 notes stepped through every 1 to 3 frames, at least twice) "
             "becomes the chord it spells, held for as long as it ran",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.Chords; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Chords = OnOf(v); }},
    {.Name = "--merge-blips",
     .Kind = OptionKind::Switch,
     .Help = "a note of at most 40 ms at another pitch that leads without silence into a note at least "
             "twice as long becomes that note's start (with --bends a wheel move where it reaches)",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.MergeBlips; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.MergeBlips = OnOf(v); }},
    {.Name = "--quantize",
     .Kind = OptionKind::Switch,
     .Help = "note starts and ends move to the nearest row line (--timing song or rows); a note that "
             "would vanish lasts one row where its voice is free",
     .Read = [](const ConversionSettings& s) -> OptionValue { return s.Quantize; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Quantize = OnOf(v); },
     .RuledOutBy = RuledOutByClassicTiming},
    {.Name = "--drums",
     .ValueName = "MODE",
     .Kind = OptionKind::Choice,
     .ValueWhat = "drum mode",
     .Choices = DrumsNames,
     .Help = "classic: the noise as a pitched track of its own; gm: noise, chip drums and "
             "digital drums become General MIDI percussion on channel 10",
     .Read = [](const ConversionSettings& s) -> OptionValue { return ChoiceOfEnum(s.Drums); },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Drums = DrumsMode(ChoiceOf(v)); }},
    {.Name = "--program",
     .ValueName = "VOICE=N",
     .Kind = OptionKind::VoiceValue,
     .ValueWhat = "program",
     .Min = 0,
     .Max = 127,
     .Choices = VoiceNames,
     .Help = "the General MIDI instrument of one voice's track; give it once per voice",
     .Write = [](ConversionSettings& s, const OptionValue& v) {
         const auto [voice, program] = std::get<VoiceNumber>(v);
         s.Programs.at(voice) = std::uint8_t(program);
     },
     .ReadVoice = [](const ConversionSettings& s, std::size_t voice) {
         return VoiceNumber{voice, s.Programs.at(voice)};
     },
     .RuledOutForValue = RuledOutForGmDrums},
    {.Name = "--voices",
     .ValueName = "LIST",
     .Kind = OptionKind::VoiceList,
     .ValueWhat = "list of voices",
     .Choices = VoiceNames,
     .Help = "only these voices' tracks are written (for example A,C,bass); the title-and-tempo "
             "track always stays",
     .Read = [](const ConversionSettings& s) -> OptionValue { return VoiceSet{s.Voices}; },
     .Write = [](ConversionSettings& s, const OptionValue& v) { s.Voices = std::get<VoiceSet>(v).Bits; }},
}};

// Whole numbers up to 10 million and tenths are exact enough in a double
// that a rounding slack of a millionth of a step tells on- and off-step apart.
bool OnStep(double value, double step) {
    const double steps = value / step;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

// Decimal options step by tenths or halves: one digit after the point.
std::string Number(const ConversionOption& option, double value) {
    char text[32];
    std::snprintf(text, sizeof text, option.Kind == OptionKind::Decimal ? "%.1f" : "%.0f", value);
    return text;
}

// A Whole or Decimal option's value as a number.
double NumberOf(const OptionValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
    return std::get<double>(value);
}

// "a, b or c"
std::string Listed(std::span<const std::string_view> names, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    return text;
}

std::string OutOfRange(const ConversionOption& option, std::string_view value) {
    return std::string(option.Name.substr(2)) + " " + std::string(value) + " is out of range: " + RangeText(option);
}

}  // namespace

std::span<const ConversionOption> ConversionOptions() { return Options; }

const ConversionOption* FindConversionOption(std::string_view name) {
    for (const auto& option : Options)
        if (option.Name == name) return &option;
    return nullptr;
}

bool HoldsKind(const ConversionOption& option, const OptionValue& value) {
    switch (option.Kind) {
    case OptionKind::Switch: return std::holds_alternative<bool>(value);
    case OptionKind::Whole: return std::holds_alternative<std::int64_t>(value);
    case OptionKind::Decimal: return std::holds_alternative<double>(value);
    case OptionKind::Choice: return std::holds_alternative<ChoiceIndex>(value);
    case OptionKind::VoiceValue: return std::holds_alternative<VoiceNumber>(value);
    case OptionKind::VoiceList: return std::holds_alternative<VoiceSet>(value);
    }
    return false;
}

ConversionSettings FaithfulSettings() {
    ConversionSettings settings;
    FindConversionOption("--faithful")->Write(settings, true);
    return settings;
}

std::string RangeText(const ConversionOption& option) {
    switch (option.Kind) {
    case OptionKind::Switch: return "";
    case OptionKind::Choice: return Listed(option.Choices, " or ");
    case OptionKind::Whole: return Number(option, option.Min) + " to " + Number(option, option.Max);
    case OptionKind::Decimal:
        return Number(option, option.Min) + " to " + Number(option, option.Max) + " in steps of " +
               Number(option, option.Step);
    case OptionKind::VoiceValue:
        return "VOICE " + Listed(option.Choices, " or ") + ", N " + Number(option, option.Min) + " to " +
               Number(option, option.Max);
    case OptionKind::VoiceList: return Listed(option.Choices, " and ") + ", separated by commas";
    }
    return "";
}

std::string ValueText(const ConversionOption& option, const ConversionSettings& settings) {
    if (option.Kind != OptionKind::VoiceValue) return GivenValueText(option, option.Read(settings));
    std::string text;
    for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
        text += (voice == 0 ? "" : ",") + GivenValueText(option, option.ReadVoice(settings, voice));
    return text;
}

std::string GivenValueText(const ConversionOption& option, const OptionValue& value) {
    if (!HoldsKind(option, value)) return "";
    switch (option.Kind) {
    case OptionKind::Switch: return std::get<bool>(value) ? "on" : "off";
    case OptionKind::Choice: {
        const std::size_t index = std::get<ChoiceIndex>(value).Index;
        return index < option.Choices.size() ? std::string(option.Choices[index]) : std::string();
    }
    case OptionKind::Whole:
    case OptionKind::Decimal: {
        const double number = NumberOf(value);
        return number == 0 && !option.Unset.empty() ? std::string(option.Unset) : Number(option, number);
    }
    case OptionKind::VoiceValue: {
        const auto [voice, number] = std::get<VoiceNumber>(value);
        return voice < option.Choices.size()
                   ? std::string(option.Choices[voice]) + "=" + std::to_string(number)
                   : std::string();
    }
    case OptionKind::VoiceList: {
        std::string text;
        const VoiceSet voices = std::get<VoiceSet>(value);
        for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
            if (voices.Has(voice)) text += (text.empty() ? "" : ",") + std::string(option.Choices[voice]);
        return text;
    }
    }
    return "";
}

void CheckSettings(const ConversionSettings& settings) {
    if (settings.Quantize && settings.Timing == TimingMode::Classic)
        throw SettingsError("quantize needs song or rows timing, not classic");
    for (const auto& option : Options) {
        if (option.Shortcut || option.Kind == OptionKind::Switch) continue;
        switch (option.Kind) {
        case OptionKind::VoiceValue:
            for (std::size_t voice = 0; voice < option.Choices.size(); ++voice) {
                const VoiceNumber value = option.ReadVoice(settings, voice);
                if (value.Number < option.Min || value.Number > option.Max)
                    throw SettingsError(OutOfRange(option, GivenValueText(option, value)));
            }
            break;
        case OptionKind::VoiceList: {
            const auto all = static_cast<unsigned>((1u << option.Choices.size()) - 1);
            const unsigned bits = std::get<VoiceSet>(option.Read(settings)).Bits;
            if (bits == 0 || (bits & ~all) != 0)
                throw SettingsError(std::string(option.Name.substr(2)) + ": no voice, or none known");
            break;
        }
        case OptionKind::Choice:
            // An enum may hold a value that no choice names.
            if (const std::size_t index = std::get<ChoiceIndex>(option.Read(settings)).Index;
                index >= option.Choices.size())
                throw SettingsError(std::string(option.Name.substr(2)) + " " + std::to_string(index) +
                                    " is none of " + RangeText(option));
            break;
        default: {
            const double value = NumberOf(option.Read(settings));
            if (value == 0 && !option.Unset.empty()) break;
            if (!(value >= option.Min && value <= option.Max) || !OnStep(value, option.Step))
                throw SettingsError(OutOfRange(option, std::isfinite(value) ? Number(option, value) : "not a number"));
        }
        }
    }
}

}  // namespace velmora
