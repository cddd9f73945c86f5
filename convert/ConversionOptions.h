// The one table of conversion options: name, value kind, range and help
// text of each. The command line's parser and --help, the engine's own check
// of the settings and the window read it; the defaults are those of
// ConversionSettings.
#pragma once

#include "convert/ConversionSettings.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

enum class OptionKind : std::uint8_t {
    Switch,   // no value: given means on; held as a bool
    Whole,    // a whole number from Min to Max; held as a std::int64_t
    Decimal,  // a decimal number from Min to Max in steps of Step; held as a double
    Choice,   // one of Choices, any letter case; held as a ChoiceIndex
    // VOICE=N: a voice of Choices and a whole number from Min to Max for it,
    // held as a VoiceNumber; given once per voice.
    VoiceValue,
    // Voices of Choices separated by commas, at least one; held as a VoiceSet.
    VoiceList,
};

// One of an option's Choices, by its place in them.
struct ChoiceIndex {
    std::size_t Index = 0;
    bool operator==(const ChoiceIndex&) const = default;
};

// "Voice `Voice` (of the option's Choices) gets `Number`": --program bass=87.
struct VoiceNumber {
    std::size_t Voice = 0;
    std::int64_t Number = 0;
    bool operator==(const VoiceNumber&) const = default;
};

// Voices of the option's Choices: bit v stands for Choices[v].
struct VoiceSet {
    std::uint8_t Bits = 0;
    constexpr bool Has(std::size_t voice) const { return voice < 8 && (Bits >> voice & 1) != 0; }
    bool operator==(const VoiceSet&) const = default;
};

// One option's value, of the type its kind names.
using OptionValue = std::variant<bool, std::int64_t, double, ChoiceIndex, VoiceNumber, VoiceSet>;

struct ConversionOption {
    std::string_view Name{};     // on the command line: "--tempo"
    std::string_view ValueName{};  // in --help: "N", "HZ"; empty for a switch
    OptionKind Kind = OptionKind::Switch;
    // What a value is, for messages: "--center wants a frequency from ...".
    std::string_view ValueWhat{};
    double Min = 0, Max = 0, Step = 1;
    std::span<const std::string_view> Choices{};
    // 0 is also allowed and stands for "as the song says" (shown as Unset).
    std::string_view Unset{};
    // What it changes, musically; one sentence for --help and the README.
    std::string_view Help{};
    // The value in `settings` (a choice's index is past the choices when
    // the settings match none), and how a value of the option's kind is set.
    // A VoiceValue option reads through ReadVoice instead.
    OptionValue (*Read)(const ConversionSettings& settings) = nullptr;
    void (*Write)(ConversionSettings& settings, const OptionValue& value) = nullptr;
    // Set before every other option, so that a single option can override
    // part of it whatever the order (--faithful).
    bool AppliesFirst = false;
    // Sets other values and holds none of its own (--faithful, --preset).
    bool Shortcut = false;
    // Why the option makes no sense with these settings (the option that
    // rules it out), or nothing.
    std::string_view (*RuledOutBy)(const ConversionSettings& settings) = nullptr;
    // A VoiceValue option's value for one voice.
    VoiceNumber (*ReadVoice)(const ConversionSettings& settings, std::size_t voice) = nullptr;
    // Why this one value makes no sense with these settings, or nothing.
    std::string_view (*RuledOutForValue)(const ConversionSettings& settings, const OptionValue& value) = nullptr;
    // Why the option changes nothing with these settings (the option it
    // waits for), or nothing. It is accepted all the same; the window
    // disables its control.
    std::string_view (*InertUnless)(const ConversionSettings& settings) = nullptr;
};

// Every option of the conversion, in the order --help shows them.
std::span<const ConversionOption> ConversionOptions();

// The option named `name` ("--tempo"), or nullptr.
const ConversionOption* FindConversionOption(std::string_view name);

// Whether `value` is of the type the option's kind holds.
bool HoldsKind(const ConversionOption& option, const OptionValue& value);

// The default settings with --faithful applied.
ConversionSettings FaithfulSettings();

// A value the engine refuses to convert with.
class SettingsError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Raises SettingsError naming the first value out of its option's range,
// off its step, or not a number.
void CheckSettings(const ConversionSettings& settings);

// "340.0 to 540.0 in steps of 0.5", "2 to 20", "classic or song"
std::string RangeText(const ConversionOption& option);
// The value of `settings` as the option is written: "493.0", "6", "classic".
std::string ValueText(const ConversionOption& option, const ConversionSettings& settings);
// One value as it was given: "noise=5" for a VoiceValue option.
std::string GivenValueText(const ConversionOption& option, const OptionValue& value);

}  // namespace velmora
