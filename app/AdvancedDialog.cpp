// Controls made from the option table.
#include "app/AdvancedDialog.h"

#include "app/WindowWords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// "--bend-range" becomes "Bend range".
QString Caption(const ConversionOption& option)
{
    QString caption = Latin1(option.Name.substr(2)).replace(QLatin1Char('-'), QLatin1Char(' '));
    caption[0] = caption[0].toUpper();
    if (option.ValueName == "HZ")
        caption += QStringLiteral(" (Hz)");
    return caption;
}

int Decimals(double step)
{
    return std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
}

QWidget* MakeControl(const ConversionOption& option, QWidget* parent)
{
    switch (option.Kind) {
    case OptionKind::Switch:
        return new QCheckBox(parent);
    case OptionKind::Choice: {
        auto* list = new QComboBox(parent);
        for (std::string_view choice : option.Choices)
            list->addItem(Latin1(choice));
        return list;
    }
    case OptionKind::Whole: {
        auto* box = new QSpinBox(parent);
        // An option that may be left to the song gets one value below its
        // range that says so, and stands for 0.
        const bool unset = !option.Unset.empty();
        box->setRange(int(option.Min) - (unset ? 1 : 0), int(option.Max));
        if (unset)
            box->setSpecialValueText(Latin1(option.Unset));
        return box;
    }
    case OptionKind::Decimal: {
        auto* box = new QDoubleSpinBox(parent);
        box->setDecimals(Decimals(option.Step));
        box->setRange(option.Min, option.Max);
        box->setSingleStep(option.Step);
        return box;
    }
    case OptionKind::VoiceList: {
        // One check box a voice; the value has bit v set for voice v.
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        for (std::string_view voice : option.Choices) {
            auto* box = new QCheckBox(Latin1(voice), row);
            box->setObjectName(Latin1(option.Name.substr(2)) + QLatin1Char('-') + Latin1(voice));
            box->setToolTip(QStringLiteral("Write the track of voice ") + Latin1(voice));
            layout->addWidget(box);
        }
        return row;
    }
    case OptionKind::VoiceValue:
        break;
    }
    return nullptr;
}

}  // namespace

bool AdvancedDialog::ShowsOption(const ConversionOption& option,
                                 std::span<const std::string_view> windowOptions)
{
    return OptionValues::HoldsValue(option) &&
           std::find(windowOptions.begin(), windowOptions.end(), option.Name) == windowOptions.end();
}

AdvancedDialog::AdvancedDialog(const OptionValues& values,
                               std::span<const std::string_view> windowOptions, QWidget* parent)
    : QDialog(parent), values_(values)
{
    setObjectName(QStringLiteral("advancedDialog"));
    setWindowTitle(QStringLiteral("Advanced settings"));
    auto* form = new QFormLayout(this);
    for (const ConversionOption& option : ConversionOptions()) {
        if (!ShowsOption(option, windowOptions))
            continue;
        QWidget* control = MakeControl(option, this);
        if (!control)
            continue;
        const QString caption = Caption(option);
        QString help = InWindowWords(option.Help);
        help[0] = help[0].toUpper();
        control->setObjectName(Latin1(option.Name.substr(2)));
        control->setAccessibleName(caption);
        control->setToolTip(help);
        auto* label = new QLabel(caption + QLatin1Char(':'), this);
        label->setBuddy(control);
        label->setToolTip(help);
        form->addRow(label, control);
        rows_.push_back({&option, control});
    }
    ShowValues();
    for (const Row& row : rows_) {
        const auto take = [this, row] { TakeValue(row); };
        if (auto* box = qobject_cast<QCheckBox*>(row.Control))
            connect(box, &QCheckBox::toggled, this, take);
        else if (auto* list = qobject_cast<QComboBox*>(row.Control))
            connect(list, &QComboBox::currentIndexChanged, this, take);
        else if (auto* whole = qobject_cast<QSpinBox*>(row.Control))
            connect(whole, &QSpinBox::valueChanged, this, take);
        else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(row.Control))
            connect(decimal, &QDoubleSpinBox::valueChanged, this, take);
        else
            for (QCheckBox* voice : row.Control->findChildren<QCheckBox*>())
                connect(voice, &QCheckBox::toggled, this, take);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults =
        buttons->addButton(QStringLiteral("Classic &defaults"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("classicDefaultsButton"));
    defaults->setToolTip(QStringLiteral("Every conversion setting, also those of the main "
                                        "window, back to the classic conversion's"));
    connect(defaults, &QPushButton::clicked, this, [this] {
        values_ = OptionValues();
        ShowValues();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void AdvancedDialog::ShowValues()
{
    for (const Row& row : rows_) {
        const QSignalBlocker quiet(row.Control);
        const std::string_view name = row.Option->Name;
        if (auto* box = qobject_cast<QCheckBox*>(row.Control)) {
            box->setChecked(values_.ValueAs<bool>(name));
        } else if (auto* list = qobject_cast<QComboBox*>(row.Control)) {
            list->setCurrentIndex(int(values_.ValueAs<ChoiceIndex>(name).Index));
        } else if (auto* whole = qobject_cast<QSpinBox*>(row.Control)) {
            const auto value = values_.ValueAs<std::int64_t>(name);
            whole->setValue(value == 0 && !row.Option->Unset.empty() ? whole->minimum() : int(value));
        } else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(row.Control)) {
            decimal->setValue(values_.ValueAs<double>(name));
        } else {
            ShowVoiceList(row, values_.ValueAs<VoiceSet>(name));
        }
    }
    ShowUsableControls();
}

void AdvancedDialog::ShowUsableControls()
{
    const ConversionSettings settings = values_.Settings();
    for (const Row& row : rows_) {
        const std::string_view ruledOutBy = row.Option->RuledOutBy ? row.Option->RuledOutBy(settings) : "";
        const std::string_view waitsFor = row.Option->InertUnless ? row.Option->InertUnless(settings) : "";
        QString tip = InWindowWords(row.Option->Help);
        tip[0] = tip[0].toUpper();
        if (!ruledOutBy.empty())
            tip += QLatin1Char('\n') + RuledOutText(ruledOutBy);
        else if (!waitsFor.empty())
            tip += QStringLiteral("\nOnly used with ") + InWindowWords(waitsFor) + QLatin1Char('.');
        row.Control->setEnabled(ruledOutBy.empty() && waitsFor.empty());
        row.Control->setToolTip(tip);
    }
}

void AdvancedDialog::ShowVoiceList(const Row& row, VoiceSet voices)
{
    const QList<QCheckBox*> boxes = row.Control->findChildren<QCheckBox*>();
    for (qsizetype voice = 0; voice < boxes.size(); ++voice) {
        const QSignalBlocker quiet(boxes[voice]);
        boxes[voice]->setChecked(voices.Has(std::size_t(voice)));
    }
}

VoiceSet AdvancedDialog::VoiceListValue(const Row& row)
{
    const QList<QCheckBox*> boxes = row.Control->findChildren<QCheckBox*>();
    VoiceSet voices;
    for (qsizetype voice = 0; voice < boxes.size(); ++voice)
        voices.Bits |= boxes[voice]->isChecked() ? std::uint8_t(1u << voice) : 0;
    return voices;
}

void AdvancedDialog::TakeValue(const Row& row)
{
    OptionValue value;
    if (auto* box = qobject_cast<QCheckBox*>(row.Control))
        value = box->isChecked();
    else if (auto* list = qobject_cast<QComboBox*>(row.Control))
        value = ChoiceIndex{std::size_t(std::max(0, list->currentIndex()))};
    else if (auto* whole = qobject_cast<QSpinBox*>(row.Control))
        value = std::int64_t(!row.Option->Unset.empty() && whole->value() == whole->minimum() ? 0 : whole->value());
    else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(row.Control))
        value = decimal->value();
    else
        value = VoiceListValue(row);
    values_.Set(row.Option->Name, value);
    ShowUsableControls();
}

}  // namespace velmora
