// The "Advanced..." dialog: every conversion option the main window has no
// control for, made from the option table, and the way back to the classic
// defaults.
#pragma once

#include "app/OptionValues.h"

#include <QDialog>

#include <span>
#include <string_view>
#include <vector>

namespace velmora {

class AdvancedDialog final : public QDialog {
public:
    // `windowOptions`: the options the main window has controls for.
    AdvancedDialog(const OptionValues& values, std::span<const std::string_view> windowOptions,
                   QWidget* parent = nullptr);

    // The values as the dialog shows them; all options, also the main
    // window's, which "Classic defaults" resets too.
    const OptionValues& Values() const { return values_; }

    // The options the dialog shows: those holding a value, with no control
    // in the main window.
    static bool ShowsOption(const ConversionOption& option,
                            std::span<const std::string_view> windowOptions);

private:
    struct Row {
        const ConversionOption* Option;
        QWidget* Control;
    };
    void ShowValues();
    void TakeValue(const Row& row);
    // A control whose option another value rules out, or that changes
    // nothing without another option, is disabled; its tooltip says why.
    void ShowUsableControls();
    static void ShowVoiceList(const Row& row, VoiceSet voices);
    static VoiceSet VoiceListValue(const Row& row);

    OptionValues values_;
    std::vector<Row> rows_;
};

}  // namespace velmora
