// The converter's main window.
#include "app/MainWindow.h"

#include "app/AdvancedDialog.h"
#include "app/ControlTexts.h"
#include "app/Dialogs.h"
#include "app/AboutBox.h"
#include "app/FormLooks.h"
#include "app/OuterErrorHandler.h"
#include "app/PreviewWindow.h"
#include "app/WindowPlacement.h"
#include "app/WindowWords.h"
#include "convert/NoteModelBuilder.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "platform/IoError.h"
#include "song/PackedSongLoader.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velmora {

const QString MainWindow::OpenDialogTitle = QStringLiteral("Open");
// Qt takes each filter's patterns from the parentheses, separated by blanks.
const QStringList MainWindow::OpenDialogFilters = {
    QStringLiteral("ST-Sound files (*.ym)"),
    QStringLiteral("Pacifist YM logfile (*.bin)"),
    QStringLiteral("All files (*.ym *.bin)"),
};

namespace {

std::filesystem::path ToPath(const QString& fileName)
{
    return std::filesystem::path(fileName.toStdU16String());
}

QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

void SetUpSongInfoField(QLineEdit& field)
{
    field.setReadOnly(true);
    // Clickable for copying, but Tab passes it by.
    field.setFocusPolicy(Qt::ClickFocus);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field.setPalette(palette);
}

// The center-frequency bar's position 0 stands for 440 Hz, as on the
// classic form; a position is a step of the option (half a hertz).
constexpr double CenterBarOrigin = 440.0;
// A click beside the handle moves the center frequency by 10 Hz: 20 clicks
// cross the range.
constexpr int CenterFrequencyPageStep = 20;

// Where the remembered choices live besides the option values.
const QString OutputFolderKey = QStringLiteral("output/folder");
const QString OutputIntoFolderKey = QStringLiteral("output/intoFolder");
const QString LastFolderKey = QStringLiteral("files/lastFolder");

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The help for an option, in the window's words, as a tooltip.
QString OptionHelp(std::string_view name)
{
    return ControlHelp(name);
}

// The form's size; the window may grow from it, and the fields with it.
constexpr QSize FormSize(329, 446);

// A Whole or Decimal option's value as a number.
double NumberIn(const OptionValue& value)
{
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return double(*whole);
    const auto* decimal = std::get_if<double>(&value);
    return decimal ? *decimal : 0.0;
}

// The index of the choice named `name`, or past the choices.
std::size_t ChoiceNamed(const ConversionOption& option, std::string_view name)
{
    std::size_t index = 0;
    while (index < option.Choices.size() && option.Choices[index] != name)
        ++index;
    return index;
}

}  // namespace

MainWindow::~MainWindow() = default;

MainWindow::MainWindow(SongRegisters& store, ConversionSettings& settings, MidiWriter& writer,
                       Dialogs& dialogs, QSettings& remembered, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      settings_(settings),
      writer_(writer),
      dialogs_(dialogs),
      remembered_(remembered)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(ApplicationTitle);
    setFont(FormFont());
    setMinimumSize(FormSize);
    resize(FormSize);
    move(252, 129);
    PlaceControls();
    BindOptions();
    ShowValues();
    GiveTextsRoom(*this);
    RememberFormPlaces();
    KeepOnScreen(*this);
    SetTabOrder();
    ConnectCommands();
    SetStartValues();
}

void MainWindow::PlaceControls()
{
    PlaceFormControls({
        {songInfoGroup, "songInfoGroup", {8, 3, 313, 121}, "Song Info:"},
        {titleLabel, "titleLabel", {30, 22, 23, 13}, "Title:"},
        {authorLabel, "authorLabel", {19, 46, 34, 13}, "Author:"},
        {commentLabel, "commentLabel", {6, 70, 47, 13}, "Comment:"},
        // The original form read "Fomat:", a slip.
        {formatLabel, "formatLabel", {21, 94, 32, 13}, "Format:"},
        {lengthLabel, "lengthLabel", {117, 94, 36, 13}, "Length:"},
        {titleField, "titleField", {56, 19, 247, 19}, "titleField"},
        {authorField, "authorField", {56, 43, 247, 19}, "authorField"},
        {commentField, "commentField", {56, 67, 247, 19}, "commentField"},
        {formatField, "formatField", {56, 91, 49, 19}, "formatField"},
        {lengthField, "lengthField", {156, 91, 43, 19}, "lengthField"},
        {settingsGroup, "settingsGroup", {8, 128, 313, 196}, "Conversion settings:"},
        // Room for the choice of conversion above the detailed settings.
        {conversionChoiceRow, "conversionChoiceRow", {7, 16, 299, 24}, nullptr},
        {conversionLabel, "conversionLabel", {9, 5, 58, 13}, "Conve&rsion:"},
        {conversionList, "conversionList", {73, 1, 120, 21}, nullptr},
        {presetList, "presetList", {15, 44, 264, 21}, nullptr},
        {helpButton, "helpButton", {286, 48, 15, 14}, "?"},
        {centerFrequencyLabel, "centerFrequencyLabel", {16, 71, 119, 13}, nullptr},
        {centerFrequencyBar, "centerFrequencyBar", {16, 86, 137, 14}, nullptr},
        {tempoLabel, "tempoLabel", {16, 103, 51, 13}, nullptr},
        {tempoBar, "tempoBar", {16, 118, 137, 14}, nullptr},
        {chordsFrame, "chordsFrame", {168, 80, 134, 57}, nullptr},
        {chordsCheckBox, "chordsCheckBox", {185, 74, 89, 17}, "Arps to C&hords"},
        {sensitivityLabel, "sensitivityLabel", {184, 97, 65, 13}, nullptr},
        {sensitivityBar, "sensitivityBar", {184, 113, 105, 14}, nullptr},
        // Below the classic settings: the faithful conversion's parts.
        {songTimingCheckBox, "songTimingCheckBox", {16, 144, 90, 17}, "Song t&iming"},
        {clockTuningCheckBox, "clockTuningCheckBox", {112, 144, 90, 17}, "Clock t&uning"},
        {bendsCheckBox, "bendsCheckBox", {208, 144, 90, 17}, "Pitch &bends"},
        {gmDrumsCheckBox, "gmDrumsCheckBox", {16, 170, 76, 17}, "GM &drums"},
        {voiceList, "voiceList", {96, 167, 56, 21}, nullptr},
        {programBox, "programBox", {156, 167, 60, 21}, nullptr},
        {advancedButton, "advancedButton", {222, 167, 80, 21}, "Ad&vanced..."},
        {outputGroup, "outputGroup", {8, 328, 313, 64}, "MIDI file:"},
        {besideSongButton, "besideSongButton", {10, 18, 150, 17}, "Beside the s&ong"},
        {intoFolderButton, "intoFolderButton", {10, 40, 84, 17}, "Into fold&er:"},
        {outputFolderField, "outputFolderField", {96, 38, 142, 19}, nullptr},
        {chooseFolderButton, "chooseFolderButton", {244, 37, 57, 21}, "Bro&wse..."},
        {aboutButton, "aboutButton", {16, 401, 57, 21}, "&About"},
        {loadButton, "loadButton", {76, 401, 57, 21}, "&Load"},
        {previewButton, "previewButton", {136, 401, 57, 21}, "&Preview..."},
        {convertButton, "convertButton", {196, 401, 57, 21}, "&Convert"},
        {exitButton, "exitButton", {256, 401, 57, 21}, "E&xit"},
        {statusLine, "statusLine", {16, 427, 297, 15}, nullptr},
    });
    centerFrequencyLabel.setBuddy(&centerFrequencyBar);
    tempoLabel.setBuddy(&tempoBar);
    sensitivityLabel.setBuddy(&sensitivityBar);

    SetGroupBoxLook(songInfoGroup);
    SetGroupBoxLook(settingsGroup);
    SetGroupBoxLook(outputGroup);
    outputFolderField.setReadOnly(true);
    besideSongButton.setChecked(true);
    for (QLabel* label : {&titleLabel, &authorLabel, &commentLabel, &formatLabel, &lengthLabel})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* field : songInfoFields_)
        SetUpSongInfoField(*field);

    conversionLabel.setBuddy(&conversionList);
    for (const char* conversion : {"Classic", "Faithful", "Score"})
        conversionList.addItem(QLatin1String(conversion));
    // Shown once a setting is changed by hand.
    conversionList.setPlaceholderText(QStringLiteral("Custom"));
    presetList.setEditable(false);
    presetList.setMaxVisibleItems(9);
    // Shown when the center frequency stands on no preset.
    presetList.setPlaceholderText(QStringLiteral("Custom"));
    for (const Preset& preset : Presets)
        presetList.addItem(QString::fromLatin1(preset.Text.data(), qsizetype(preset.Text.size())));
    QFont bold = helpButton.font();
    bold.setBold(true);
    helpButton.setFont(bold);
    chordsFrame.setFrameStyle(QFrame::Box | QFrame::Sunken);
    // It sits on the bevel's top edge like a caption and hides the line.
    chordsCheckBox.setAutoFillBackground(true);

    if (const ConversionOption* programs = FindConversionOption("--program")) {
        for (std::string_view voice : programs->Choices)
            voiceList.addItem(Latin1(voice));
    }
    SetAccessibleTexts();
}

void MainWindow::BindOptions()
{
    Bind({.OptionName = "--preset",
          .Control = &presetList,
          .Show = [this] { ShowPresetOfCenterFrequency(); },
          .Value = [this]() -> std::optional<OptionValue> {
              if (presetList.currentIndex() < 0)
                  return std::nullopt;
              return ChoiceIndex{std::size_t(presetList.currentIndex())};
          }});
    BindBar("--center", centerFrequencyBar, centerFrequencyLabel, CenterBarOrigin,
            CenterFrequencyPageStep, CenterFrequencyLabel);
    BindBar("--tempo", tempoBar, tempoLabel, 0, 2,
            [](double ticks) { return TempoLabel(int(ticks)); });
    BindBar("--sensitivity", sensitivityBar, sensitivityLabel, 0, 1,
            [](double frames) { return SensitivityLabel(int(frames)); });
    BindCheckBox("--timing", songTimingCheckBox, "song", "classic");
    BindCheckBox("--tuning", clockTuningCheckBox, "clock", "center");
    BindCheckBox("--bends", bendsCheckBox);
    BindCheckBox("--chords", chordsCheckBox);
    BindCheckBox("--drums", gmDrumsCheckBox, "gm", "classic");
    // The instrument of the voice chosen beside it.
    Bind({.OptionName = "--program",
          .Control = &programBox,
          .Show =
              [this] {
                  if (voiceList.currentIndex() >= 0)
                      programBox.setValue(int(
                          values_.ValueAs<VoiceNumber>("--program", std::size_t(voiceList.currentIndex()))
                              .Number));
              },
          .Value = [this]() -> std::optional<OptionValue> {
              if (voiceList.currentIndex() < 0)
                  return std::nullopt;
              return VoiceNumber{std::size_t(voiceList.currentIndex()), programBox.value()};
          }});
    if (const ConversionOption* programs = FindConversionOption("--program"))
        programBox.setRange(int(programs->Min), int(programs->Max));

    for (std::size_t index = 0; index < bindings_.size(); ++index) {
        const auto changed = [this, index] {
            fileInWork_.clear();
            RunCommand(this, dialogs_, [this, index] { onOptionControlChanged(index); },
                       [this] { return fileInWork_; });
        };
        QWidget* control = bindings_[index].Control;
        if (auto* bar = qobject_cast<QScrollBar*>(control))
            connect(bar, &QScrollBar::valueChanged, this, changed);
        else if (auto* box = qobject_cast<QCheckBox*>(control))
            connect(box, &QCheckBox::toggled, this, changed);
        else if (auto* list = qobject_cast<QComboBox*>(control))
            connect(list, &QComboBox::activated, this, changed);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            connect(spin, &QSpinBox::valueChanged, this, changed);
    }
}

void MainWindow::Bind(OptionBinding binding, bool rowHasWhatItNames)
{
    binding.Option = FindConversionOption(binding.OptionName);
    binding.Complete = binding.Option && binding.Control && rowHasWhatItNames;
    bindings_.push_back(std::move(binding));
}

void MainWindow::BindBar(std::string_view option, SettingBar& bar, QLabel& label, double origin,
                         int pageStep, QString (*labelText)(double))
{
    const ConversionOption* row = FindConversionOption(option);
    const double step = row ? row->Step : 1.0;
    const auto positionOf = [origin, step](double value) {
        return int(std::lround((value - origin) / step));
    };
    if (row)
        bar.SetUp(positionOf(row->Min), positionOf(row->Max),
                  positionOf(NumberIn(row->Read(ConversionSettings{}))), pageStep);
    const bool whole = row && row->Kind == OptionKind::Whole;
    Bind({.OptionName = option,
          .Control = &bar,
          .Label = &label,
          .Show =
              [this, option, &bar, &label, positionOf, labelText] {
                  const double value = NumberIn(values_.Value(option));
                  bar.setValue(positionOf(value));
                  label.setText(labelText(value));
                  GiveTextRoom(label);
              },
          .Value = [&bar, origin, step, whole]() -> std::optional<OptionValue> {
              const double value = origin + bar.value() * step;
              if (whole)
                  return std::int64_t(std::llround(value));
              return value;
          }});
}

void MainWindow::BindCheckBox(std::string_view option, QCheckBox& box, std::string_view onChoice,
                              std::string_view offChoice)
{
    const ConversionOption* row = FindConversionOption(option);
    // A switch is checked when on; a choice when it is `onChoice`.
    const bool isChoice = row && row->Kind == OptionKind::Choice;
    const std::size_t on = isChoice ? ChoiceNamed(*row, onChoice) : 0;
    const std::size_t off = isChoice ? ChoiceNamed(*row, offChoice) : 0;
    const bool named = row && (isChoice ? on < row->Choices.size() && off < row->Choices.size()
                                        : row->Kind == OptionKind::Switch);
    Bind({.OptionName = option,
          .Control = &box,
          .Show =
              [this, option, &box, isChoice, off] {
                  const OptionValue value = values_.Value(option);
                  // A choice box stays checked on any choice but its off one:
                  // song timing with rows timing too.
                  box.setChecked(isChoice ? std::get_if<ChoiceIndex>(&value) &&
                                                std::get<ChoiceIndex>(value).Index != off
                                          : std::get_if<bool>(&value) && std::get<bool>(value));
              },
          .Value = [&box, isChoice, on, off]() -> std::optional<OptionValue> {
              if (isChoice)
                  return ChoiceIndex{box.isChecked() ? on : off};
              return box.isChecked();
          }},
         named);
}

std::vector<std::string_view> MainWindow::BoundOptionNames() const
{
    std::vector<std::string_view> names;
    for (const OptionBinding& binding : bindings_) {
        // A check box holds two of a choice's values; one with more (the
        // timing's rows) is in Advanced... as well.
        const bool partly = binding.Option && binding.Option->Kind == OptionKind::Choice &&
                            binding.Option->Choices.size() > 2 && qobject_cast<QCheckBox*>(binding.Control);
        if (!partly)
            names.push_back(binding.OptionName);
    }
    return names;
}

void MainWindow::SetTabOrder()
{
    // Top to bottom, left to right, as the controls stand.
    const std::array<QWidget*, 23> order{
        &conversionList,     &presetList,         &helpButton,          &centerFrequencyBar, &tempoBar,
        &chordsCheckBox,     &sensitivityBar,      &songTimingCheckBox, &clockTuningCheckBox,
        &bendsCheckBox,      &gmDrumsCheckBox,     &voiceList,          &programBox,
        &advancedButton,     &besideSongButton,    &intoFolderButton,   &chooseFolderButton,
        &aboutButton,        &loadButton,          &previewButton,      &convertButton,
        &exitButton,         &outputFolderField};
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QPushButton* button : {&loadButton, &convertButton, &aboutButton, &exitButton, &helpButton,
                                &advancedButton, &chooseFolderButton, &previewButton})
        button->setFocusPolicy(Qt::StrongFocus);
    // A read-only field: clickable for copying, but Tab passes it by.
    outputFolderField.setFocusPolicy(Qt::ClickFocus);
}

void MainWindow::SetAccessibleTexts()
{
    const struct {
        QWidget& Control;
        const char* Name;
        QString Tip;
    } texts[] = {
        {titleField, "Title", QStringLiteral("The song's title")},
        {authorField, "Author", QStringLiteral("Who wrote the song")},
        {commentField, "Comment", QStringLiteral("The song's comment")},
        {formatField, "Format", QStringLiteral("The kind of YM file")},
        {lengthField, "Length", QStringLiteral("How long the song plays")},
        {conversionList, "Conversion",
         QStringLiteral("Classic: the conversion Velmora always made. Faithful: the song's real tempo, "
                        "true pitch and dynamics. Score: for notation and editing, every row a sixteenth "
                        "note. \"Custom\" once a setting is changed by hand")},
        {presetList, "Preset", OptionHelp("--preset")},
        {helpButton, "Help on the settings", QStringLiteral("What each setting does (F1)")},
        {centerFrequencyBar, "Center frequency", OptionHelp("--center")},
        {tempoBar, "Tempo", OptionHelp("--tempo")},
        {chordsCheckBox, "Arps to chords", OptionHelp("--chords")},
        {gmDrumsCheckBox, "General MIDI drums", OptionHelp("--drums")},
        {voiceList, "Voice of the instrument",
         QStringLiteral("The voice whose instrument the number beside sets")},
        {programBox, "Instrument", OptionHelp("--program")},
        {sensitivityBar, "Sensitivity", OptionHelp("--sensitivity")},
        {songTimingCheckBox, "Song timing", OptionHelp("--timing")},
        {clockTuningCheckBox, "Clock tuning", OptionHelp("--tuning")},
        {bendsCheckBox, "Pitch bends", OptionHelp("--bends")},
        {advancedButton, "Advanced settings",
         QStringLiteral("The other conversion settings, and the way back to the classic defaults")},
        {besideSongButton, "MIDI file beside the song",
         QStringLiteral("Write the MIDI file into the song's folder, under the song's name")},
        {intoFolderButton, "MIDI file into a folder",
         QStringLiteral("Write the MIDI file into the folder chosen here, for songs on "
                        "read-only media")},
        {outputFolderField, "Output folder", QStringLiteral("The folder the MIDI file goes into")},
        {chooseFolderButton, "Choose the output folder",
         QStringLiteral("Choose the folder the MIDI file goes into")},
        {aboutButton, "About", QStringLiteral("Version, licence and links")},
        {loadButton, "Load", QStringLiteral("Load a YM song (Ctrl+O); dropping one on the window "
                                            "does the same")},
        {convertButton, "Convert", QStringLiteral("Write the MIDI file")},
        {previewButton, "Preview",
         QStringLiteral("See the conversion as a piano roll before writing it (Ctrl+P)")},
        {exitButton, "Exit", QStringLiteral("Close Velmora")},
        {statusLine, "Status", QString()},
    };
    for (const auto& text : texts) {
        text.Control.setAccessibleName(QLatin1String(text.Name));
        if (!text.Tip.isEmpty())
            text.Control.setToolTip(text.Tip);
    }
}

void MainWindow::ConnectCommands()
{
    // Every command runs inside the outer error handler, which names the
    // file the command was working on.
    const auto command = [this](void (MainWindow::*handler)()) {
        return [this, handler] {
            fileInWork_.clear();
            RunCommand(this, dialogs_, [this, handler] { (this->*handler)(); },
                       [this] { return fileInWork_; });
        };
    };
    connect(&loadButton, &QPushButton::clicked, this, command(&MainWindow::onLoadClicked));
    connect(&convertButton, &QPushButton::clicked, this, command(&MainWindow::onConvertClicked));
    connect(&aboutButton, &QPushButton::clicked, this, command(&MainWindow::onAboutClicked));
    connect(&exitButton, &QPushButton::clicked, this, command(&MainWindow::onExitClicked));
    connect(&voiceList, &QComboBox::currentIndexChanged, this, [this] {
        ShowValues();
        ShowRuledOutControls();
    });
    connect(&conversionList, &QComboBox::activated, this, command(&MainWindow::onConversionChosen));
    connect(&helpButton, &QPushButton::clicked, this, command(&MainWindow::onHelpClicked));
    connect(&advancedButton, &QPushButton::clicked, this, command(&MainWindow::onAdvancedClicked));
    connect(&chooseFolderButton, &QPushButton::clicked, this,
            command(&MainWindow::onChooseFolderClicked));
    connect(&besideSongButton, &QRadioButton::toggled, this, [this] { RememberOutputChoice(); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, &helpButton, &QPushButton::click);
    connect(&previewButton, &QPushButton::clicked, this, command(&MainWindow::onPreviewClicked));
    auto* preview = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(preview, &QShortcut::activated, &previewButton, &QPushButton::click);
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, &loadButton, &QPushButton::click);
}

void MainWindow::SetStartValues()
{
    ClearSongInfo();
    DisableSettingsControls();
    values_.Load(remembered_);
    ShowValues();
    ApplyValues();
    const QString folder = remembered_.value(OutputFolderKey).toString();
    ShowOutputFolder(folder);
    (remembered_.value(OutputIntoFolderKey).toBool() && !folder.isEmpty() ? intoFolderButton
                                                                           : besideSongButton)
        .setChecked(true);
    setAcceptDrops(true);
    // Loading a song is the first thing to do.
    loadButton.setFocus(Qt::OtherFocusReason);
}

void MainWindow::ClearSongInfo()
{
    for (QLineEdit* field : songInfoFields_)
        field->clear();
}

void MainWindow::SetSettingsControlsEnabled(bool enabled)
{
    for (const OptionBinding& binding : bindings_) {
        binding.Control->setEnabled(enabled);
        if (binding.Label)
            binding.Label->setEnabled(enabled);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{&conversionList, &conversionLabel, &voiceList,
                                                            &advancedButton, &convertButton, &previewButton})
        control->setEnabled(enabled);
}

void MainWindow::DisableSettingsControls()
{
    songLoaded_ = false;
    SetSettingsControlsEnabled(false);
}

void MainWindow::EnableSettingsControls()
{
    songLoaded_ = true;
    SetSettingsControlsEnabled(true);
    ShowRuledOutControls();
    // Only an accepted song is asked to enable the controls, so its file
    // is the one Convert must name its output after from now on.
    if (loadingFileName_) {
        currentFileName_ = *loadingFileName_;
        remembered_.setValue(LastFolderKey, QFileInfo(currentFileName_).absolutePath());
    }
}

void MainWindow::ShowValues()
{
    for (const OptionBinding& binding : bindings_) {
        const QSignalBlocker quiet(binding.Control);
        binding.Show();
    }
    ShowConversionOfValues();
}

namespace {

// The values each entry of the Conversion list sets, in its order.
OptionValues ConversionOfEntry(int entry)
{
    OptionValues values;
    if (entry > 0)
        values.Set(entry == 1 ? "--faithful" : "--score", true);
    return values;
}

}  // namespace

void MainWindow::ShowConversionOfValues()
{
    int shown = IsClassic(values_.Settings()) ? 0 : -1;
    for (int entry = 1; entry <= 2; ++entry) {
        if (values_ == ConversionOfEntry(entry))
            shown = entry;
    }
    const QSignalBlocker quiet(conversionList);
    conversionList.setCurrentIndex(shown);
}

void MainWindow::onConversionChosen()
{
    const int entry = conversionList.currentIndex();
    if (entry < 0)
        return;
    values_ = ConversionOfEntry(entry);
    ShowValues();
    ApplyValues();
}

void MainWindow::onOptionControlChanged(std::size_t binding)
{
    if (const std::optional<OptionValue> value = bindings_.at(binding).Value())
        values_.Set(bindings_[binding].OptionName, *value);
    // Also what the change moves elsewhere: a preset moves the bar, the
    // bar the preset shown.
    ShowValues();
    ApplyValues();
}

void MainWindow::ApplyValues()
{
    settings_ = values_.Settings();
    ShowConversionOfValues();
    values_.Save(remembered_);
    ShowRuledOutControls();
    UpdatePreview();
}

void MainWindow::UpdatePreview()
{
    if (!preview_ || !songLoaded_)
        return;
    // Settings the engine refuses (no voice at all) leave the last picture.
    try {
        preview_->ShowModel(BuildNoteModel(store_, settings_), &store_);
    } catch (const SettingsError&) {
    }
}

void MainWindow::onPreviewClicked()
{
    if (!preview_) {
        preview_ = std::make_unique<PreviewWindow>(this, nullptr, std::nullopt, &remembered_);
        preview_->ShowHelp = [this] { dialogs_.ShowHelp(preview_.get(), QStringLiteral("preview")); };
    }
    UpdatePreview();
    preview_->Open(frameGeometry());
}

void MainWindow::ShowRuledOutControls()
{
    for (const OptionBinding& binding : bindings_) {
        const ConversionOption* option = binding.Option;
        if (!option || (!option->RuledOutBy && !option->RuledOutForValue))
            continue;
        std::string_view ruledOutBy = option->RuledOutBy ? option->RuledOutBy(settings_) : "";
        // A value that makes no sense: the noise voice has no instrument of
        // its own among General MIDI drums.
        if (const std::optional<OptionValue> value = binding.Value();
            ruledOutBy.empty() && option->RuledOutForValue && value)
            ruledOutBy = option->RuledOutForValue(settings_, *value);
        const bool usable = songLoaded_ && ruledOutBy.empty();
        binding.Control->setEnabled(usable);
        if (binding.Label)
            binding.Label->setEnabled(usable);
        binding.Control->setToolTip(OptionHelp(option->Name) +
                                    (ruledOutBy.empty() ? QString() : QLatin1Char('\n') + RuledOutText(ruledOutBy)));
    }
}

void MainWindow::SetSongInfoText(SongInfoField field, std::string_view text)
{
    const std::size_t index = static_cast<std::size_t>(field);
    if (index < songInfoFields_.size()) {
        QLineEdit& shown = *songInfoFields_[index];
        shown.setText(SongTextForDisplay(text));
        // A text longer than its field shows its start.
        shown.setCursorPosition(0);
    }
}

void MainWindow::ShowUnsupportedType(std::string_view message)
{
    dialogs_.ShowError(this, QStringLiteral("Unsupported file"),
                       MessageAboutFile(message, loadingFileName_.value_or(QString())));
}

void MainWindow::LoadChosenFile(const QString& fileName)
{
    loadingFileName_ = fileName;
    fileInWork_ = fileName;
    const auto done = qScopeGuard([this] { loadingFileName_.reset(); });
    LoadChosenSongFile(ToPath(fileName), archive_, store_, *this);
    UpdatePreview();
}

void MainWindow::onLoadClicked()
{
    // The last song, or else the folder of the last run's.
    const QString start = currentFileName_.isEmpty()
                              ? remembered_.value(LastFolderKey).toString()
                              : currentFileName_;
    const QString chosen = dialogs_.ChooseSongFile(this, OpenDialogTitle, OpenDialogFilters,
                                                   OpenDialogStartFilter, start);
    if (!chosen.isEmpty())
        LoadChosenFile(chosen);
}

void MainWindow::onConvertClicked()
{
    const QString output = OutputPathFor(currentFileName_);
    const std::filesystem::path outputPath = ToPath(output);
    // A folder that cannot be looked into counts as no file; writing then
    // reports the real error.
    std::error_code unknown;
    if (std::filesystem::exists(outputPath, unknown) &&
        !dialogs_.AskYesNo(this, QStringLiteral("Confirm"), OverwriteQuestion(output)))
        return;
    fileInWork_ = output;
    statusLine.clear();
    try {
        ConvertSong(store_, settings_, writer_, outputPath);
    } catch (const EInOutError& e) {
        // A song on a CD or a write-protected card: say where the way out is.
        if (e.ErrorCode() != IoCode::AccessDenied || intoFolderButton.isChecked())
            throw;
        throw std::runtime_error(std::string(e.what()) +
                                 ". To write the MIDI file elsewhere, choose \"Into folder\" under \"MIDI file\"");
    }
    ShowStatus(QStringLiteral("Written: ") + QDir::toNativeSeparators(output));
}

QString MainWindow::OutputPathFor(const QString& songFile) const
{
    const QString beside = FromUtf8(MidiOutputPath(songFile.toStdString()));
    const QString folder = QDir::fromNativeSeparators(outputFolderField.text());
    if (!intoFolderButton.isChecked() || folder.isEmpty())
        return beside;
    return QDir(folder).filePath(QFileInfo(beside).fileName());
}

void MainWindow::ShowOutputFolder(const QString& folder)
{
    outputFolderField.setText(QDir::toNativeSeparators(folder));
    outputFolderField.setCursorPosition(0);
    outputFolderField.setToolTip(QStringLiteral("The folder the MIDI file goes into") +
                                 (folder.isEmpty() ? QStringLiteral(" (none chosen yet)")
                                                   : QStringLiteral(": ") +
                                                         QDir::toNativeSeparators(folder)));
}

void MainWindow::RememberOutputChoice()
{
    remembered_.setValue(OutputIntoFolderKey, intoFolderButton.isChecked());
    remembered_.setValue(OutputFolderKey, QDir::fromNativeSeparators(outputFolderField.text()));
}

void MainWindow::onChooseFolderClicked()
{
    const QString chosen = dialogs_.ChooseFolder(this, QStringLiteral("Folder for the MIDI files"),
                                                 QDir::fromNativeSeparators(outputFolderField.text()));
    if (chosen.isEmpty())
        return;
    ShowOutputFolder(chosen);
    intoFolderButton.setChecked(true);
    RememberOutputChoice();
}

void MainWindow::onHelpClicked()
{
    dialogs_.ShowHelp(this, QStringLiteral("settings"));
}

void MainWindow::onAdvancedClicked()
{
    AdvancedDialog advanced(values_, BoundOptionNames(), this);
    if (dialogs_.RunDialog(advanced) != QDialog::Accepted)
        return;
    values_ = advanced.Values();
    ShowValues();
    ApplyValues();
}

void MainWindow::onAboutClicked()
{
    AboutBox about(this);
    about.move(frameGeometry().topLeft() + QPoint(20, 40));
    about.exec();
}

void MainWindow::onExitClicked()
{
    close();
}

void MainWindow::ShowPresetOfCenterFrequency()
{
    const double centerFrequency = values_.ValueAs<double>("--center");
    const auto standsOn = [centerFrequency](int entry) {
        return entry >= 0 && entry < int(Presets.size()) &&
               Presets[std::size_t(entry)].CenterFrequency == centerFrequency;
    };
    int shown = presetList.currentIndex();
    if (!standsOn(shown)) {
        shown = -1;
        for (int entry = 0; entry < int(Presets.size()) && shown < 0; ++entry) {
            if (standsOn(entry))
                shown = entry;
        }
    }
    const QSignalBlocker quiet(presetList);
    presetList.setCurrentIndex(shown);
}

void MainWindow::ShowStatus(const QString& text)
{
    // Long paths keep both ends; the whole text is in the tooltip.
    statusLine.setText(statusLine.fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                           statusLine.width()));
    statusLine.setToolTip(text);
}

void MainWindow::RememberFormPlaces()
{
    // What grows with the window's width, what keeps to its right edge and
    // what keeps to its middle.
    for (QWidget* grows : std::initializer_list<QWidget*>{
             &songInfoGroup, &titleField, &authorField, &commentField, &settingsGroup, &conversionChoiceRow,
             &presetList, &outputGroup, &outputFolderField, &statusLine})
        stretches_.push_back({grows, grows->geometry(), Stretch::Grow});
    for (QWidget* right : std::initializer_list<QWidget*>{&helpButton, &chooseFolderButton})
        stretches_.push_back({right, right->geometry(), Stretch::Right});
    for (QWidget* middle : std::initializer_list<QWidget*>{&aboutButton, &loadButton, &previewButton,
                                                           &convertButton, &exitButton})
        stretches_.push_back({middle, middle->geometry(), Stretch::Middle});
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    const int wider = std::max(0, width() - FormSize.width());
    for (const Stretch& stretch : stretches_) {
        QRect place = stretch.Form;
        if (stretch.How == Stretch::Grow)
            place.setWidth(place.width() + wider);
        else
            place.translate(stretch.How == Stretch::Right ? wider : wider / 2, 0);
        stretch.Control->setGeometry(place);
    }
    if (!statusLine.toolTip().isEmpty())
        ShowStatus(statusLine.toolTip());
    QWidget::resizeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once shown, the window manager's frame is known: the whole window
    // stays inside the screen.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(*this); });
}

void MainWindow::onFilesDropped(const QStringList& fileNames)
{
    if (fileNames.size() >= 2) {
        dialogs_.ShowError(this, QStringLiteral("One file at a time"),
                           QStringLiteral("This program can only accept one file at a time!"));
        return;
    }
    if (!fileNames.isEmpty())
        LoadChosenFile(fileNames.first());
}

void MainWindow::OpenSongs(const QStringList& fileNames)
{
    fileInWork_.clear();
    RunCommand(this, dialogs_, [this, &fileNames] { onFilesDropped(fileNames); },
               [this] { return fileInWork_; });
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused push button; on any other control it does
    // nothing (the window has no default button, so it never quits by itself).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->isEnabled())
            focused->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The local files of a drag, or nothing when anything else is in it.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // The load runs once the drop is over, so that the program the files
    // came from is not kept waiting behind a message box.
    QMetaObject::invokeMethod(this, [this, files] { OpenSongs(files); }, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    setAcceptDrops(false);
    event->accept();
}

}  // namespace velmora
