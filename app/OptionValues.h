// The window's value of every conversion option that holds one, by the
// option table's names; the settings are made from them afresh each time.
#pragma once

#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"

#include <map>
#include <string>
#include <string_view>

class QSettings;

namespace velmora {

class OptionValues {
public:
    // The classic defaults.
    OptionValues();

    // Options that hold a value of their own (not shortcuts such as --preset).
    static bool HoldsValue(const ConversionOption& option);

    // The value of option `name`; of a per-voice option (--program), that of
    // voice `voice`. A value of the option's kind, or false for an unknown name.
    OptionValue Value(std::string_view name, std::size_t voice = 0) const;
    // The value as its type, which must be the one the option's kind holds.
    template <typename T>
    T ValueAs(std::string_view name, std::size_t voice = 0) const
    {
        const OptionValue value = Value(name, voice);
        const T* typed = std::get_if<T>(&value);
        return typed ? *typed : T{};
    }

    // Sets a value of the option's kind (a VoiceNumber names its voice). A
    // shortcut (--preset) sets the values it stands for. Values of another
    // kind, and unknown names, are ignored.
    void Set(std::string_view name, const OptionValue& value);

    // The defaults with every value applied; a switch that another value
    // rules out is left off.
    ConversionSettings Settings() const;

    // From the "conversion" group of `store`; when a value there is damaged
    // (not of its kind, or out of range) every value stays at its default,
    // so that a damaged file cannot stop the window.
    void Load(QSettings& store);
    void Save(QSettings& store) const;

    bool operator==(const OptionValues&) const = default;

private:
    void Take(const ConversionSettings& settings);

    // By option name, a per-voice option's by "--program=A", "--program=bass", ...
    std::map<std::string, OptionValue, std::less<>> values_;
};

}  // namespace velmora
