// Option values held by the window.
#include "app/OptionValues.h"

#include <QSettings>

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

QString Key(std::string_view name)
{
    // "--bend-range" is stored as "conversion/bend-range", "--program=A" as
    // "conversion/program-A".
    return QStringLiteral("conversion/") +
           QString::fromLatin1(name.substr(2).data(), qsizetype(name.size() - 2))
               .replace(QLatin1Char('='), QLatin1Char('-'));
}

}  // namespace

OptionValues::OptionValues() : OptionValues(Of(ConversionSettings{})) {}

OptionValues OptionValues::Of(const ConversionSettings& settings)
{
    OptionValues values{Empty{}};
    const ConversionSettings& defaults = settings;
    for (const ConversionOption& option : ConversionOptions()) {
        if (!HoldsValue(option))
            continue;
        if (option.Kind == OptionKind::VoiceValue) {
            for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
                values.values_[VoiceValueName(option, voice)] = option.ReadVoice(defaults, voice);
        } else {
            values.values_[std::string(option.Name)] = option.Read(defaults);
        }
    }
    return values;
}

bool OptionValues::HoldsValue(const ConversionOption& option)
{
    const bool readable = option.Kind == OptionKind::VoiceValue ? option.ReadVoice != nullptr
                                                                 : option.Read != nullptr;
    return !option.Shortcut && readable && option.Write && option.Name.starts_with("--");
}

std::string OptionValues::VoiceValueName(const ConversionOption& option, std::size_t voice)
{
    return std::string(option.Name) + "=" + std::string(option.Choices[voice]);
}

double OptionValues::Value(std::string_view name) const
{
    const auto found = values_.find(name);
    return found == values_.end() ? 0.0 : found->second;
}

void OptionValues::Set(std::string_view name, double value)
{
    const auto found = values_.find(name);
    if (found != values_.end())
        found->second = value;
}

ConversionSettings OptionValues::Settings() const
{
    // Twice: the second time without the switches the first found ruled out.
    std::vector<std::string_view> ruledOut;
    ConversionSettings settings;
    for (int pass = 0; pass < 2; ++pass) {
        settings = ConversionSettings{};
        for (const ConversionOption& option : ConversionOptions()) {
            if (!HoldsValue(option))
                continue;
            if (option.Kind == OptionKind::VoiceValue) {
                for (std::size_t voice = 0; voice < option.Choices.size(); ++voice)
                    option.Write(settings,
                                 VoiceValue(voice, int(Value(VoiceValueName(option, voice)))));
                continue;
            }
            const double value = Value(option.Name);
            const bool off = option.Kind == OptionKind::Switch &&
                             (value == 0 || std::find(ruledOut.begin(), ruledOut.end(), option.Name) != ruledOut.end());
            if (!off)
                option.Write(settings, value);
        }
        for (const ConversionOption& option : ConversionOptions())
            if (HoldsValue(option) && option.Kind == OptionKind::Switch && option.RuledOutBy &&
                !option.RuledOutBy(settings).empty())
                ruledOut.push_back(option.Name);
        if (ruledOut.empty())
            break;
    }
    return settings;
}

void OptionValues::Load(QSettings& store)
{
    OptionValues loaded;
    for (auto& [name, value] : loaded.values_) {
        bool isNumber = false;
        const double stored = store.value(Key(name)).toDouble(&isNumber);
        if (isNumber)
            value = stored;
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
    for (const auto& [name, value] : values_)
        store.setValue(Key(name), value);
}

}  // namespace velmora
