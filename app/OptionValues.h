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

    // A per-voice option (--program) holds one value a voice, named
    // "--program=A", "--program=bass", ...
    static std::string VoiceValueName(const ConversionOption& option, std::size_t voice);

    double Value(std::string_view name) const;
    void Set(std::string_view name, double value);

    // The values that make `settings`.
    static OptionValues Of(const ConversionSettings& settings);

    // The defaults with every value applied (a switch only when on, and
    // not where another value rules it out, as --quantize with classic
    // timing).
    ConversionSettings Settings() const;

    // From the "conversion" group of `store`; values out of range there are
    // left at the defaults, so a damaged file cannot stop the window.
    void Load(QSettings& store);
    void Save(QSettings& store) const;

    bool operator==(const OptionValues&) const = default;

private:
    struct Empty {};
    explicit OptionValues(Empty) {}

    std::map<std::string, double, std::less<>> values_;
};

}  // namespace velmora
