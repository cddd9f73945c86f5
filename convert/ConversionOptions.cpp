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

constexpr double On = 1.0;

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

std::string_view RuledOutForGmDrums(const ConversionSettings& s, double value) {
    return s.Drums == DrumsMode::Gm && VoiceOf(value) == NoiseVoice
               ? "--drums gm (the drum channel takes no program)"
               : "";
}

double PresetIndex(const ConversionSettings& s) {
    for (std::size_t i = 0; i < Presets.size(); ++i)
        if (CenterFrequencyForPosition(Presets[i].Position) == s.CenterFrequency) return double(i);
    return -1;
}

const std::array<ConversionOption, 22> Options = {{
    {.Name = "--faithful",
     .Kind = OptionKind::Switch,
     .Help = "the song's real tempo and true pitch: --timing song, --tuning clock, --bends "
             "(--bend-threshold 5), --envelope-voices, --end-at-silence and --loop-markers together",
     .Read = [](const ConversionSettings& s) {
         return double(s.Timing == TimingMode::Song && s.Tuning == TuningMode::Clock && s.Bends &&
                       s.BendThreshold == FaithfulBendThreshold && s.EnvelopeVoices && s.EndAtSilence &&
                       s.LoopMarkers);
     },
     .Write = [](ConversionSettings& s, double) {
         s.Timing = TimingMode::Song;
         s.Tuning = TuningMode::Clock;
         s.Bends = s.EnvelopeVoices = s.EndAtSilence = s.LoopMarkers = true;
         s.BendThreshold = FaithfulBendThreshold;
     },
     .AppliesFirst = true,
     .Shortcut = true},
    {.Name = "--score",
     .Kind = OptionKind::Switch,
     .Help = "for notation and editing: --timing rows, --tuning clock, --chords, --drums gm, --merge-blips, "
             "--quantize, --envelope-voices, --end-at-silence and --loop-markers together, without bends",
     .Read = [](const ConversionSettings& s) {
         return double(s.Timing == TimingMode::Rows && s.Tuning == TuningMode::Clock && !s.Bends && s.Chords &&
                       s.Drums == DrumsMode::Gm && s.MergeBlips && s.Quantize && s.EnvelopeVoices &&
                       s.EndAtSilence && s.LoopMarkers);
     },
     .Write = [](ConversionSettings& s, double) {
         s.Timing = TimingMode::Rows;
         s.Tuning = TuningMode::Clock;
         s.Bends = false;
         s.Drums = DrumsMode::Gm;
         s.Chords = s.MergeBlips = s.Quantize = s.EnvelopeVoices = s.EndAtSilence = s.LoopMarkers = true;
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
     .Read = [](const ConversionSettings& s) { return double(s.Timing); },
     .Write = [](ConversionSettings& s, double v) { s.Timing = TimingMode(int(v)); }},
    {.Name = "--tuning",
     .ValueName = "MODE",
     .Kind = OptionKind::Choice,
     .ValueWhat = "tuning",
     .Choices = TuningNames,
     .Help = "center: semitone bins around the center frequency; clock: the equal-tempered note "
             "nearest the chip's real pitch, in the right octave on every machine",
     .Read = [](const ConversionSettings& s) { return double(s.Tuning); },
     .Write = [](ConversionSettings& s, double v) { s.Tuning = TuningMode(int(v)); }},
    {.Name = "--a4",
     .ValueName = "HZ",
     .Kind = OptionKind::Decimal,
     .ValueWhat = "frequency",
     .Min = 400.0,
     .Max = 480.0,
     .Step = 0.1,
     .Help = "concert pitch of --tuning clock: the note A4 in Hz",
     .Read = [](const ConversionSettings& s) { return s.A4; },
     .Write = [](ConversionSettings& s, double v) { s.A4 = v; }},
    {.Name = "--clock",
     .ValueName = "HZ",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 100000,
     .Max = 10000000,
     .Unset = "the song's",
     .Help = "the chip's clock for --tuning clock, replacing the song's (1000000 for Amstrad CPC "
             "songs stored as YM3)",
     .Read = [](const ConversionSettings& s) { return double(s.ClockHz); },
     .Write = [](ConversionSettings& s, double v) { s.ClockHz = std::uint32_t(v); }},
    {.Name = "--bends",
     .Kind = OptionKind::Switch,
     .Help = "slides, vibrato and detune become pitch-wheel moves on a held note instead of "
             "floods of re-struck notes",
     .Read = [](const ConversionSettings& s) { return double(s.Bends); },
     .Write = [](ConversionSettings& s, double) { s.Bends = true; }},
    {.Name = "--bend-range",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 1,
     .Max = 24,
     .Help = "semitones the pitch wheel reaches either way with --bends; wider ranges keep wide "
             "slides on one note",
     .Read = [](const ConversionSettings& s) { return double(s.BendRange); },
     .Write = [](ConversionSettings& s, double v) { s.BendRange = int(v); }},
    {.Name = "--bend-threshold",
     .ValueName = "CENTS",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = 0,
     .Max = 50,
     .Help = "with --bends, a held note whose pitch stays within this many cents of its key sends no "
             "pitch-wheel moves at all; slides and vibrato beyond it still do",
     .Read = [](const ConversionSettings& s) { return double(s.BendThreshold); },
     .Write = [](ConversionSettings& s, double v) { s.BendThreshold = int(v); },
     .InertUnless = InertWithoutBends},
    {.Name = "--envelope-voices",
     .Kind = OptionKind::Switch,
     .Help = "a tone voice whose volume follows the hardware envelope sounds instead of "
             "staying silent",
     .Read = [](const ConversionSettings& s) { return double(s.EnvelopeVoices); },
     .Write = [](ConversionSettings& s, double) { s.EnvelopeVoices = true; }},
    {.Name = "--end-at-silence",
     .Kind = OptionKind::Switch,
     .Help = "a note ends in the frame its voice falls silent, so no note hangs over a rest",
     .Read = [](const ConversionSettings& s) { return double(s.EndAtSilence); },
     .Write = [](ConversionSettings& s, double) { s.EndAtSilence = true; }},
    {.Name = "--loop-markers",
     .Kind = OptionKind::Switch,
     .Help = "loopStart and loopEnd markers show where the song repeats, for a player or "
             "sequencer to loop",
     .Read = [](const ConversionSettings& s) { return double(s.LoopMarkers); },
     .Write = [](ConversionSettings& s, double) { s.LoopMarkers = true; }},
    {.Name = "--preset",
     .ValueName = "NAME",
     .Kind = OptionKind::Choice,
     .ValueWhat = "preset",
     .Choices = PresetNames,
     .Help = "a center frequency known to suit a composer's songs (--tuning center)",
     .WindowControl = "presetList",
     .Read = PresetIndex,
     .Write = [](ConversionSettings& s, double v) {
         s.CenterFrequency = CenterFrequencyForPosition(Presets[std::size_t(v)].Position);
     },
     .Shortcut = true,
     .RuledOutBy = RuledOutByClockTuning},
    {.Name = "--center",
     .ValueName = "HZ",
     .Kind = OptionKind::Decimal,
     .ValueWhat = "frequency",
     .Min = CenterFrequencyForPosition(CenterPositionMin),
     .Max = CenterFrequencyForPosition(CenterPositionMax),
     .Step = 0.5,
     .Help = "tuning center frequency of --tuning center: a higher value moves notes up",
     .WindowControl = "centerFrequencyBar",
     .Read = [](const ConversionSettings& s) { return s.CenterFrequency; },
     .Write = [](ConversionSettings& s, double v) { s.CenterFrequency = v; },
     .RuledOutBy = RuledOutByClockTuning},
    {.Name = "--tempo",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = TempoMin,
     .Max = TempoMax,
     .Help = "MIDI ticks per chip frame; with --timing classic a larger number plays slower",
     .WindowControl = "tempoBar",
     .Read = [](const ConversionSettings& s) { return double(s.TicksPerFrame); },
     .Write = [](ConversionSettings& s, double v) { s.TicksPerFrame = int(v); }},
    {.Name = "--sensitivity",
     .ValueName = "N",
     .Kind = OptionKind::Whole,
     .ValueWhat = "whole number",
     .Min = SensitivityMin,
     .Max = SensitivityMax,
     .Help = "frames a note lasts at least before silence ends it; larger values join short "
             "notes over rests",
     .WindowControl = "sensitivityBar",
     .Read = [](const ConversionSettings& s) { return double(s.Sensitivity); },
     .Write = [](ConversionSettings& s, double v) { s.Sensitivity = int(v); },
     .RuledOutBy = RuledOutBySilenceEnds},
    {.Name = "--chords",
     .Kind = OptionKind::Switch,
     .Help = "a fast arpeggio (2 to 4 notes stepped through every 1 to 3 frames, at least twice) "
             "becomes the chord it spells, held for as long as it ran",
     .WindowControl = "chordsCheckBox",
     .Read = [](const ConversionSettings& s) { return double(s.Chords); },
     .Write = [](ConversionSettings& s, double) { s.Chords = true; }},
    {.Name = "--merge-blips",
     .Kind = OptionKind::Switch,
     .Help = "a note of at most 40 ms at another pitch that leads without silence into a note at least "
             "twice as long becomes that note's start (with --bends a wheel move where it reaches)",
     .Read = [](const ConversionSettings& s) { return double(s.MergeBlips); },
     .Write = [](ConversionSettings& s, double) { s.MergeBlips = true; }},
    {.Name = "--quantize",
     .Kind = OptionKind::Switch,
     .Help = "note starts and ends move to the nearest row line (--timing song or rows); a note that "
             "would vanish lasts one row where its voice is free",
     .Read = [](const ConversionSettings& s) { return double(s.Quantize); },
     .Write = [](ConversionSettings& s, double) { s.Quantize = true; },
     .RuledOutBy = RuledOutByClassicTiming},
    {.Name = "--drums",
     .ValueName = "MODE",
     .Kind = OptionKind::Choice,
     .ValueWhat = "drum mode",
     .Choices = DrumsNames,
     .Help = "classic: the noise as a pitched track of its own; gm: noise, chip drums and "
             "digital drums become General MIDI percussion on channel 10",
     .WindowControl = "gmDrumsCheckBox",
     .Read = [](const ConversionSettings& s) { return double(s.Drums); },
     .Write = [](ConversionSettings& s, double v) { s.Drums = DrumsMode(int(v)); }},
    {.Name = "--program",
     .ValueName = "VOICE=N",
     .Kind = OptionKind::VoiceValue,
     .ValueWhat = "program",
     .Min = 0,
     .Max = 127,
     .Choices = VoiceNames,
     .Help = "the General MIDI instrument of one voice's track; give it once per voice",
     .WindowControl = "programBox",
     .Write = [](ConversionSettings& s, double v) { s.Programs[VoiceOf(v)] = std::uint8_t(ValueOf(v)); },
     .ReadVoice = [](const ConversionSettings& s, std::size_t voice) { return int(s.Programs[voice]); },
     .RuledOutForValue = RuledOutForGmDrums},
    {.Name = "--voices",
     .ValueName = "LIST",
     .Kind = OptionKind::VoiceList,
     .ValueWhat = "list of voices",
     .Choices = VoiceNames,
     .Help = "only these voices' tracks are written (for example A,C,bass); the title-and-tempo "
             "track always stays",
     .Read = [](const ConversionSettings& s) { return double(s.Voices); },
     .Write = [](ConversionSettings& s, double v) { s.Voices = std::uint8_t(v); }},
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

// "a, b or c"
std::string Listed(std::span<const std::string_view> names, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    return text;
}

}  // namespace

std::span<const ConversionOption> ConversionOptions() { return Options; }

const ConversionOption* FindConversionOption(std::string_view name) {
    for (const auto& option : Options)
        if (option.Name == name) return &option;
    return nullptr;
}

ConversionSettings FaithfulSettings() {
    ConversionSettings settings;
    FindConversionOption("--faithful")->Write(settings, On);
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
        text += (voice == 0 ? "" : ",") +
                GivenValueText(option, VoiceValue(voice, option.ReadVoice(settings, voice)));
    return text;
}

std::string GivenValueText(const ConversionOption& option, double value) {
    switch (option.Kind) {
    case OptionKind::Switch: return value != 0 ? "on" : "off";
    case OptionKind::Choice:
        return value >= 0 && value < double(option.Choices.size())
                   ? std::string(option.Choices[std::size_t(value)])
                   : std::string();
    case OptionKind::Whole:
    case OptionKind::Decimal:
        return value == 0 && !option.Unset.empty() ? std::string(option.Unset) : Number(option, value);
    case OptionKind::VoiceValue:
        return std::string(option.Choices[VoiceOf(value)]) + "=" + std::to_string(ValueOf(value));
    case OptionKind::VoiceList: {
        std::string text;
        for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
            if ((static_cast<unsigned>(value) >> voice & 1) != 0)
                text += (text.empty() ? "" : ",") + std::string(option.Choices[voice]);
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
        if (option.Kind == OptionKind::VoiceValue) {
            for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
                if (const int value = option.ReadVoice(settings, voice); value < option.Min || value > option.Max)
                    throw SettingsError(std::string(option.Name.substr(2)) + " " +
                                        GivenValueText(option, VoiceValue(voice, value)) +
                                        " is out of range: " + RangeText(option));
            continue;
        }
        const double value = option.Read(settings);
        if (option.Kind == OptionKind::VoiceList) {
            const auto all = static_cast<double>((1u << option.Choices.size()) - 1);
            if (!(value >= 1 && value <= all) || !OnStep(value, 1))
                throw SettingsError(std::string(option.Name.substr(2)) + ": no voice, or none known");
            continue;
        }
        if (option.Kind == OptionKind::Choice) {
            // An enum may hold a value that no choice names.
            if (value < 0 || value >= double(option.Choices.size()))
                throw SettingsError(std::string(option.Name.substr(2)) + " " + Number(option, value) +
                                    " is none of " + RangeText(option));
            continue;
        }
        if (value == 0 && !option.Unset.empty()) continue;
        if (!(value >= option.Min && value <= option.Max) || !OnStep(value, option.Step))
            throw SettingsError(std::string(option.Name.substr(2)) + " " +
                                (std::isfinite(value) ? Number(option, value) : "not a number") +
                                " is out of range: " + RangeText(option));
    }
}

}  // namespace velmora
