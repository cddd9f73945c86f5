#include "cli/CommandLine.h"

#include "platform/File.h"
#include "song/AnsiText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>

namespace velmora::cli {

int ParseInteger(std::string_view option, std::string_view text, int min, int max) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min ||
        value > max)
        throw UsageError(std::string(option) + " wants a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
    return value;
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

ChoiceIndex ParseChoice(const ConversionOption& option, std::string_view text) {
    for (std::size_t i = 0; i < option.Choices.size(); ++i)
        if (EqualsIgnoringCase(option.Choices[i], text)) return {i};
    std::string known;
    for (const auto& choice : option.Choices) known += (known.empty() ? "" : ", ") + std::string(choice);
    throw UsageError("unknown " + std::string(option.ValueWhat) + " '" + std::string(text) + "' (known: " +
                     known + ")");
}

// Digits with at most one point, taken exactly: "493.50" is 493.5, "4e2"
// and "-1" are no decimals here.
double ParseDecimal(const ConversionOption& option, std::string_view text) {
    const auto fail = [&] {
        return UsageError(std::string(option.Name) + " wants a " + std::string(option.ValueWhat) + " from " +
                          RangeText(option) + ", not '" + std::string(text) + "'");
    };
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 7 || (dot != std::string_view::npos && fraction.empty()) ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        fraction.find_first_not_of("0123456789") != std::string_view::npos)
        throw fail();
    // Trailing zeros do not change the value; more than two places are off
    // every step an option has.
    const std::string_view places = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    if (places.size() > 2) throw fail();
    double value = std::stoi(std::string(whole));
    if (!places.empty()) value += std::stoi(std::string(places)) / (places.size() == 1 ? 10.0 : 100.0);
    ConversionSettings probe;
    option.Write(probe, OptionValue{value});
    try {
        CheckSettings(probe);
    } catch (const SettingsError&) {
        throw fail();
    }
    return value;
}

// The index of voice `name` among the option's voices, any letter case.
std::size_t ParseVoice(const ConversionOption& option, std::string_view name) {
    for (std::size_t i = 0; i < option.Choices.size(); ++i)
        if (EqualsIgnoringCase(option.Choices[i], name)) return i;
    std::string known;
    for (const auto& choice : option.Choices) known += (known.empty() ? "" : ", ") + std::string(choice);
    throw UsageError("unknown voice '" + std::string(name) + "' in " + std::string(option.Name) + " (known: " +
                     known + ")");
}

// "bass=87": the voice and a whole number in the option's range.
VoiceNumber ParseVoiceValue(const ConversionOption& option, std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw UsageError(std::string(option.Name) + " wants VOICE=N (" + RangeText(option) + "), not '" +
                         std::string(text) + "'");
    const std::size_t voice = ParseVoice(option, text.substr(0, equals));
    const int value = ParseInteger(std::string(option.Name) + " " + std::string(option.Choices[voice]), text.substr(equals + 1),
                                   static_cast<int>(option.Min), static_cast<int>(option.Max));
    return {voice, value};
}

// "A,C,bass": at least one voice, each named once or more.
VoiceSet ParseVoiceList(const ConversionOption& option, std::string_view text) {
    VoiceSet voices;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (name.empty())
            throw UsageError(std::string(option.Name) + " wants a " + std::string(option.ValueWhat) + " of " +
                             RangeText(option) + ", not '" + std::string(text) + "'");
        voices.Bits |= static_cast<std::uint8_t>(1u << ParseVoice(option, name));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return voices;
}

// Joins words that a line break must not part.
constexpr char Unbreakable = '\x01';

// Breaks `text` into lines of at most `width` characters after `indent`.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = indent;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        if (column > indent && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
    }
    std::replace(out.begin(), out.end(), Unbreakable, ' ');
    return out;
}

}  // namespace

OptionValue ParseOptionValue(const ConversionOption& option, std::string_view text) {
    switch (option.Kind) {
    case OptionKind::Switch: return true;
    case OptionKind::Whole:
        return std::int64_t{
            ParseInteger(option.Name, text, static_cast<int>(option.Min), static_cast<int>(option.Max))};
    case OptionKind::Decimal: return ParseDecimal(option, text);
    case OptionKind::Choice: return ParseChoice(option, text);
    case OptionKind::VoiceValue: return ParseVoiceValue(option, text);
    case OptionKind::VoiceList: return ParseVoiceList(option, text);
    }
    return false;
}

std::string ConversionOptionsHelp() {
    constexpr std::size_t HelpColumn = 23, Width = 79;
    const ConversionSettings defaults;
    std::string help;
    for (const auto& option : ConversionOptions()) {
        std::string head = "  " + std::string(option.Name);
        if (!option.ValueName.empty()) head += " " + std::string(option.ValueName);
        head.resize(std::max(head.size() + 1, HelpColumn), ' ');
        std::string text(option.Help);
        if (option.Kind != OptionKind::Switch) {
            text += "; " + RangeText(option);
            std::string value = ValueText(option, defaults);
            std::replace(value.begin(), value.end(), ' ', Unbreakable);
            if (!value.empty()) text += " (default" + std::string(1, Unbreakable) + value + ")";
        }
        if (head.size() > HelpColumn) {
            help += head.substr(0, head.size() - 1) + "\n" + std::string(HelpColumn, ' ');
        } else {
            help += head;
        }
        help += Wrapped(text, HelpColumn, Width) + "\n";
    }
    return help;
}

std::vector<std::filesystem::path> FileArguments(std::span<const std::string> args,
                                                 std::string_view subcommand) {
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (const auto& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "' for " + std::string(subcommand));
        } else {
            files.push_back(PathFromUtf8(arg));
        }
    }
    if (files.empty()) throw UsageError(std::string(subcommand) + " wants at least one FILE");
    return files;
}

bool TakeOptionValue(std::span<const std::string> args, std::size_t& i, std::string_view name,
                     std::string& value) {
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) throw UsageError(std::string(name) + " wants a value");
        value = args[i + 1];
        i += 2;
        return true;
    }
    const bool longOption = name.starts_with("--");
    if (longOption && arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        i += 1;
        return true;
    }
    if (!longOption && arg.starts_with(name) && arg.size() > name.size()) {
        value = arg.substr(name.size());
        i += 1;
        return true;
    }
    return false;
}

std::string TerminalText(std::string_view ansi) {
    std::string shown(ansi);
    for (char& c : shown) {
        const auto b = static_cast<unsigned char>(c);
        // C0 controls, DEL, and the bytes that become C1 controls in UTF-8.
        if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            c = '?';
    }
    return AnsiToUtf8(shown);
}

std::string ShownName(const std::filesystem::path& file) {
    std::string name = Utf8Name(file);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '?');
    return name;
}

std::string StopReason(int signal) {
    switch (signal) {
    case SIGINT: return "an interrupt";
    case SIGTERM: return "a request to terminate";
    default: return "signal " + std::to_string(signal);
    }
}

void ReportFileError(std::ostream& err, const std::filesystem::path& file, std::string_view message) {
    // The refusal text carries a line break meant for a message box.
    std::string oneLine;
    for (std::size_t at = 0; at < message.size(); ++at) {
        if (message.substr(at, 2) == "\r\n") {
            oneLine += ' ';
            ++at;
        } else {
            oneLine += message[at];
        }
    }
    err << ProgramName << ": " << ShownName(file) << ": " << oneLine << "\n";
}

}  // namespace velmora::cli
