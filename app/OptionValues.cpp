// Option values held by the window.
#include "app/OptionValues.h"

#include <QSettings>

#include <cmath>
#include <optional>

namespace velmora {

namespace {

// "--tempo", or "--program=A" for voice A of a per-voice option.
std::string SlotName(const ConversionOption& option, std::size_t voice)
{
    if (option.Kind != OptionKind::VoiceValue)
        return std::string(option.Name);
    return std::string(option.Name) + "=" + std::string(option.Choices[voice]);
}

std::size_t SlotCount(const ConversionOption& option)
{
    return option.Kind == OptionKind::VoiceValue ? option.Choices.size() : 1;
}

QString Key(std::string_view slot)
{
    // "--bend-range" is stored as "conversion/bend-range", "--program=A" as
    // "conversion/program-A".
    return QStringLiteral("conversion/") +
           QString::fromLatin1(slot.substr(2).data(), qsizetype(slot.size() - 2))
               .replace(QLatin1Char('='), QLatin1Char('-'));
}

// Every value is stored as a number, as the window always stored them: a
// switch as 0 or 1, a choice as its index, a voice set as its bits.
QVariant Stored(const OptionValue& value)
{
    if (const auto* on = std::get_if<bool>(&value))
        return *on ? 1 : 0;
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return qlonglong(*whole);
    if (const auto* decimal = std::get_if<double>(&value))
        return *decimal;
    if (const auto* choice = std::get_if<ChoiceIndex>(&value))
        return qulonglong(choice->Index);
    if (const auto* number = std::get_if<VoiceNumber>(&value))
        return qlonglong(number->Number);
    return int(std::get<VoiceSet>(value).Bits);
}

// A stored number as a value of the option's kind, or nothing when it is
// none (a damaged file): ranges are checked here, before any narrowing.
std::optional<OptionValue> FromStored(const ConversionOption& option, std::size_t voice, double number)
{
    const bool whole = std::isfinite(number) && std::floor(number) == number;
    const bool inRange = (number >= option.Min && number <= option.Max) ||
                         (number == 0 && !option.Unset.empty());
    switch (option.Kind) {
    case OptionKind::Switch:
        if (number == 0 || number == 1)
            return number == 1;
        break;
    case OptionKind::Whole:
        if (whole && inRange)
            return std::int64_t(number);
        break;
    case OptionKind::Decimal:
        if (inRange)
            return number;
        break;
    case OptionKind::Choice:
        if (whole && number >= 0 && number < double(option.Choices.size()))
            return ChoiceIndex{std::size_t(number)};
        break;
    case OptionKind::VoiceValue:
        if (whole && inRange)
            return VoiceNumber{voice, std::int64_t(number)};
        break;
    case OptionKind::VoiceList:
        if (whole && number >= 1 && number < double(1u << option.Choices.size()))
            return VoiceSet{std::uint8_t(number)};
        break;
    }
    return std::nullopt;
}

}  // namespace

OptionValues::OptionValues()
{
    Take(ConversionSettings{});
}

void OptionValues::Take(const ConversionSettings& settings)
{
    for (const ConversionOption& option : ConversionOptions()) {
        if (!HoldsValue(option))
            continue;
        for (std::size_t voice = 0; voice < SlotCount(option); ++voice)
            values_[SlotName(option, voice)] = option.Kind == OptionKind::VoiceValue
                                                   ? OptionValue(option.ReadVoice(settings, voice))
                                                   : option.Read(settings);
    }
}

bool OptionValues::HoldsValue(const ConversionOption& option)
{
    const bool readable = option.Kind == OptionKind::VoiceValue ? option.ReadVoice != nullptr
                                                                 : option.Read != nullptr;
    return !option.Shortcut && readable && option.Write && option.Name.starts_with("--");
}

OptionValue OptionValues::Value(std::string_view name, std::size_t voice) const
{
    const ConversionOption* option = FindConversionOption(name);
    if (!option || voice >= SlotCount(*option))
        return false;
    const auto found = values_.find(SlotName(*option, voice));
    return found == values_.end() ? OptionValue(false) : found->second;
}

void OptionValues::Set(std::string_view name, const OptionValue& value)
{
    const ConversionOption* option = FindConversionOption(name);
    if (!option || !HoldsKind(*option, value))
        return;
    if (const auto* choice = std::get_if<ChoiceIndex>(&value);
        choice && choice->Index >= option->Choices.size())
        return;
    if (HoldsValue(*option)) {
        const std::size_t voice =
            option->Kind == OptionKind::VoiceValue ? std::get<VoiceNumber>(value).Voice : 0;
        if (voice < SlotCount(*option))
            values_[SlotName(*option, voice)] = value;
    } else if (option->Shortcut && option->Write) {
        ConversionSettings settings = Settings();
        option->Write(settings, value);
        Take(settings);
    }
}

ConversionSettings OptionValues::Settings() const
{
    ConversionSettings settings;
    for (const ConversionOption& option : ConversionOptions()) {
        if (!HoldsValue(option))
            continue;
        for (std::size_t voice = 0; voice < SlotCount(option); ++voice)
            option.Write(settings, values_.at(SlotName(option, voice)));
    }
    // A switch another value rules out stays off (--quantize with classic
    // timing), so that the window never asks for what the engine refuses.
    for (const ConversionOption& option : ConversionOptions())
        if (HoldsValue(option) && option.Kind == OptionKind::Switch && option.RuledOutBy &&
            !option.RuledOutBy(settings).empty())
            option.Write(settings, false);
    return settings;
}

void OptionValues::Load(QSettings& store)
{
    OptionValues loaded;
    for (const ConversionOption& option : ConversionOptions()) {
        if (!HoldsValue(option))
            continue;
        for (std::size_t voice = 0; voice < SlotCount(option); ++voice) {
            const std::string slot = SlotName(option, voice);
            const QVariant stored = store.value(Key(slot));
            if (!stored.isValid())
                continue;  // never saved: the default
            bool isNumber = false;
            const double number = stored.toDouble(&isNumber);
            const std::optional<OptionValue> value =
                isNumber ? FromStored(option, voice, number) : std::nullopt;
            if (!value)
                return;
            loaded.values_[slot] = *value;
        }
    }
    try {
        CheckSettings(loaded.Settings());
    } catch (const SettingsError&) {
        return;
    }
    *this = loaded;
}

void OptionValues::Save(QSettings& store) const
{
    for (const auto& [slot, value] : values_)
        store.setValue(Key(slot), Stored(value));
}

}  // namespace velmora
