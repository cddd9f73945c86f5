// The converter's main window.
#include "app/MainWindow.h"

#include "app/AdvancedDialog.h"
#include "app/ControlTexts.h"
#include "app/Dialogs.h"
#include "app/AboutBox.h"
#include "app/FormLooks.h"
#include "app/OuterErrorHandler.h"
#include "app/PreviewWindow.h"
#include "convert/NoteModelBuilder.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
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
#include <QUrl>

#include <cmath>
#include <filesystem>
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

// The table's help for an option, as a tooltip.
QString OptionHelp(std::string_view name)
{
    const ConversionOption* option = FindConversionOption(name);
    if (!option)
        return {};
    QString help = Latin1(option->Help);
    help[0] = help[0].toUpper();
    return help + QLatin1Char('.');
}

int CenterPositionOf(double centerFrequency)
{
    return int(std::lround((centerFrequency - 440.0) * 2));
}

}  // namespace

MainWindow::~MainWindow() = default;

MainWindow::MainWindow(SongRegisters& store, ConversionSettings& settings, MidiWriter& writer,
                       Dialogs& dialogs, QSettings& remembered, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      store_(store),
      settings_(settings),
      writer_(writer),
      dialogs_(dialogs),
      remembered_(remembered)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(ApplicationTitle);
    setFont(FormFont());
    setFixedSize(329, 448);
    move(252, 129);
    PlaceControls();
    GiveTextsRoom(*this);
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
        // The conversion as a whole, above the settings it sets.
        {conversionLabel, "conversionLabel", {16, 132, 58, 13}, "Conve&rsion:"},
        {conversionList, "conversionList", {80, 128, 120, 21}, nullptr},
        {settingsGroup, "settingsGroup", {8, 154, 313, 172}, "Conversion settings:"},
        {presetList, "presetList", {15, 20, 264, 21}, nullptr},
        {helpButton, "helpButton", {286, 24, 15, 14}, "?"},
        {centerFrequencyLabel, "centerFrequencyLabel", {16, 47, 119, 13}, nullptr},
        {centerFrequencyBar, "centerFrequencyBar", {16, 62, 137, 14}, nullptr},
        {tempoLabel, "tempoLabel", {16, 79, 51, 13}, nullptr},
        {tempoBar, "tempoBar", {16, 94, 137, 14}, nullptr},
        {chordsFrame, "chordsFrame", {168, 56, 134, 57}, nullptr},
        {chordsCheckBox, "chordsCheckBox", {185, 50, 89, 17}, "Arps to C&hords"},
        {sensitivityLabel, "sensitivityLabel", {184, 73, 65, 13}, nullptr},
        {sensitivityBar, "sensitivityBar", {184, 89, 105, 14}, nullptr},
        // Below the classic settings: the faithful conversion's parts.
        {songTimingCheckBox, "songTimingCheckBox", {16, 120, 90, 17}, "Song t&iming"},
        {clockTuningCheckBox, "clockTuningCheckBox", {112, 120, 90, 17}, "Clock t&uning"},
        {bendsCheckBox, "bendsCheckBox", {208, 120, 90, 17}, "Pitch &bends"},
        {gmDrumsCheckBox, "gmDrumsCheckBox", {16, 146, 76, 17}, "GM &drums"},
        {voiceList, "voiceList", {96, 143, 56, 21}, nullptr},
        {programBox, "programBox", {156, 143, 60, 21}, nullptr},
        {advancedButton, "advancedButton", {222, 143, 80, 21}, "Ad&vanced..."},
        {outputGroup, "outputGroup", {8, 330, 313, 64}, "MIDI file:"},
        {besideSongButton, "besideSongButton", {10, 18, 150, 17}, "Beside the s&ong"},
        {intoFolderButton, "intoFolderButton", {10, 40, 84, 17}, "Into fold&er:"},
        {outputFolderField, "outputFolderField", {96, 38, 142, 19}, nullptr},
        {chooseFolderButton, "chooseFolderButton", {244, 37, 57, 21}, "Bro&wse..."},
        {aboutButton, "aboutButton", {16, 403, 57, 21}, "&About"},
        {loadButton, "loadButton", {76, 403, 57, 21}, "&Load"},
        {previewButton, "previewButton", {136, 403, 57, 21}, "&Preview..."},
        {convertButton, "convertButton", {196, 403, 57, 21}, "&Convert"},
        {exitButton, "exitButton", {256, 403, 57, 21}, "E&xit"},
        {statusLine, "statusLine", {16, 429, 297, 15}, nullptr},
    });
    centerFrequencyLabel.setText(CenterFrequencyLabel(CenterFrequencyForPosition(CenterPositionStart)));
    tempoLabel.setText(TempoLabel(TempoStart));
    sensitivityLabel.setText(SensitivityLabel(SensitivityStart));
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
    centerFrequencyBar.SetUp(CenterPositionMin, CenterPositionMax, CenterPositionStart,
                     CenterFrequencyPageStep);
    tempoBar.SetUp(TempoMin, TempoMax, TempoStart, 2);
    sensitivityBar.SetUp(SensitivityMin, SensitivityMax, SensitivityStart, 1);
    chordsFrame.setFrameStyle(QFrame::Box | QFrame::Sunken);
    // It sits on the bevel's top edge like a caption and hides the line.
    chordsCheckBox.setAutoFillBackground(true);

    if (const ConversionOption* programs = FindConversionOption("--program")) {
        for (std::string_view voice : programs->Choices)
            voiceList.addItem(Latin1(voice));
        programBox.setRange(int(programs->Min), int(programs->Max));
    }
    SetAccessibleTexts();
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
         QStringLiteral("Classic: the conversion Velmora always made. Faithful: the song's real tempo "
                        "and true pitch (--faithful). Score: for notation and editing (--score). "
                        "\"Custom\" once a setting is changed by hand")},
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
    connect(&presetList, &QComboBox::activated, this, command(&MainWindow::onPresetChosen));
    connect(&conversionList, &QComboBox::activated, this, command(&MainWindow::onConversionChosen));
    connect(&tempoBar, &QScrollBar::valueChanged, this, command(&MainWindow::onTempoChanged));
    connect(&centerFrequencyBar, &QScrollBar::valueChanged, this, command(&MainWindow::onCenterFrequencyChanged));
    connect(&sensitivityBar, &QScrollBar::valueChanged, this, command(&MainWindow::onSensitivityChanged));
    for (QCheckBox* box : {&songTimingCheckBox, &clockTuningCheckBox, &bendsCheckBox,
                           &chordsCheckBox, &gmDrumsCheckBox}) {
        connect(box, &QCheckBox::toggled, this, [this, box] {
            RunCommand(this, dialogs_, [this, box] { onOptionToggled(*box); });
        });
    }
    connect(&voiceList, &QComboBox::currentIndexChanged, this, [this] { ShowProgramOfVoice(); });
    connect(&programBox, &QSpinBox::valueChanged, this, command(&MainWindow::onProgramChanged));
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

void MainWindow::DisableSettingsControls()
{
    songLoaded_ = false;
    for (QWidget* control : std::initializer_list<QWidget*>{
             &conversionList, &conversionLabel, &presetList, &tempoBar, &centerFrequencyBar, &sensitivityBar, &centerFrequencyLabel,
             &sensitivityLabel, &tempoLabel, &songTimingCheckBox, &clockTuningCheckBox,
             &bendsCheckBox, &chordsCheckBox, &gmDrumsCheckBox, &voiceList, &programBox,
             &advancedButton, &convertButton, &previewButton})
        control->setEnabled(false);
}

void MainWindow::EnableSettingsControls()
{
    songLoaded_ = true;
    for (QWidget* control : std::initializer_list<QWidget*>{
             &conversionList, &conversionLabel, &presetList, &tempoBar, &tempoLabel, &centerFrequencyBar, &centerFrequencyLabel,
             &sensitivityBar, &sensitivityLabel, &songTimingCheckBox, &clockTuningCheckBox,
             &bendsCheckBox, &chordsCheckBox, &gmDrumsCheckBox, &voiceList, &programBox,
             &advancedButton, &convertButton, &previewButton})
        control->setEnabled(true);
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
    const QSignalBlocker quietCenter(centerFrequencyBar);
    const QSignalBlocker quietTempo(tempoBar);
    const QSignalBlocker quietSensitivity(sensitivityBar);
    centerFrequencyBar.setValue(CenterPositionOf(values_.Value("--center")));
    tempoBar.setValue(int(values_.Value("--tempo")));
    sensitivityBar.setValue(int(values_.Value("--sensitivity")));
    centerFrequencyLabel.setText(CenterFrequencyLabel(values_.Value("--center")));
    tempoLabel.setText(TempoLabel(tempoBar.value()));
    sensitivityLabel.setText(SensitivityLabel(sensitivityBar.value()));
    for (QLabel* label : {&centerFrequencyLabel, &tempoLabel, &sensitivityLabel})
        GiveTextRoom(*label);
    ShowPresetOfCenterFrequency();
    const struct {
        QCheckBox& Box;
        const char* Option;
    } boxes[] = {{songTimingCheckBox, "--timing"}, {clockTuningCheckBox, "--tuning"},
                 {bendsCheckBox, "--bends"}, {chordsCheckBox, "--chords"},
                 {gmDrumsCheckBox, "--drums"}};
    for (const auto& box : boxes) {
        const QSignalBlocker quiet(box.Box);
        box.Box.setChecked(values_.Value(box.Option) != 0);
    }
    ShowProgramOfVoice();
    ShowConversionOfValues();
}

namespace {

// What each entry of the Conversion list sets, in its order.
ConversionSettings ConversionOfEntry(int entry)
{
    ConversionSettings settings;
    if (const ConversionOption* shortcut = FindConversionOption(entry == 1 ? "--faithful" : "--score");
        shortcut && entry > 0)
        shortcut->Write(settings, 1);
    return settings;
}

}  // namespace

void MainWindow::ShowConversionOfValues()
{
    int shown = -1;
    if (IsClassic(values_.Settings()))
        shown = 0;
    for (int entry = 1; entry <= 2; ++entry) {
        if (values_ == OptionValues::Of(ConversionOfEntry(entry)))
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
    values_ = OptionValues::Of(ConversionOfEntry(entry));
    ShowValues();
    ApplyValues();
}

void MainWindow::ShowProgramOfVoice()
{
    const ConversionOption* programs = FindConversionOption("--program");
    const int voice = voiceList.currentIndex();
    if (!programs || voice < 0)
        return;
    const QSignalBlocker quiet(programBox);
    programBox.setValue(
        int(values_.Value(OptionValues::VoiceValueName(*programs, std::size_t(voice)))));
    ShowRuledOutControls();
}

void MainWindow::onProgramChanged()
{
    const ConversionOption* programs = FindConversionOption("--program");
    const int voice = voiceList.currentIndex();
    if (!programs || voice < 0)
        return;
    values_.Set(OptionValues::VoiceValueName(*programs, std::size_t(voice)), programBox.value());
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
        preview_ = std::make_unique<PreviewWindow>(this);
        preview_->move(frameGeometry().topRight() + QPoint(8, 0));
    }
    UpdatePreview();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void MainWindow::ShowRuledOutControls()
{
    for (const ConversionOption& option : ConversionOptions()) {
        if (option.WindowControl.empty() || !option.RuledOutBy)
            continue;
        auto* control = findChild<QWidget*>(Latin1(option.WindowControl));
        if (!control)
            continue;
        const std::string_view ruledOutBy = option.RuledOutBy(settings_);
        const bool usable = songLoaded_ && ruledOutBy.empty();
        control->setEnabled(usable);
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->buddy() == control)
                label->setEnabled(usable);
        }
        control->setToolTip(OptionHelp(option.Name) +
                            (ruledOutBy.empty() ? QString()
                                                : QStringLiteral("\nNot used with ") +
                                                      Latin1(ruledOutBy) + QLatin1Char('.')));
    }
    // The noise voice has no instrument of its own among General MIDI drums.
    if (const ConversionOption* programs = FindConversionOption("--program");
        programs && programs->RuledOutForValue && voiceList.currentIndex() >= 0) {
        const std::string_view ruledOutBy = programs->RuledOutForValue(
            settings_, VoiceValue(std::size_t(voiceList.currentIndex()), programBox.value()));
        programBox.setEnabled(songLoaded_ && ruledOutBy.empty());
        programBox.setToolTip(OptionHelp("--program") +
                              (ruledOutBy.empty() ? QString()
                                                  : QStringLiteral("\nNot used with ") +
                                                        Latin1(ruledOutBy) + QLatin1Char('.')));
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
    ConvertSong(store_, settings_, writer_, outputPath);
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

void MainWindow::onOptionToggled(QCheckBox& box)
{
    const char* option = &box == &songTimingCheckBox    ? "--timing"
                         : &box == &clockTuningCheckBox ? "--tuning"
                         : &box == &chordsCheckBox      ? "--chords"
                         : &box == &gmDrumsCheckBox     ? "--drums"
                                                        : "--bends";
    values_.Set(option, box.isChecked() ? 1 : 0);
    ApplyValues();
}

void MainWindow::onHelpClicked()
{
    const auto line = [](const char* setting, std::string_view option) {
        return QStringLiteral("%1: %2\n").arg(QLatin1String(setting), OptionHelp(option));
    };
    const QString text =
        QStringLiteral("What each setting does to the MIDI file:\n\n"
                       "Conversion: Classic (the conversion Velmora always made), Faithful or Score "
                       "set the settings below; \"Custom\" once one is changed by hand.\n") +
        line("Faithful", "--faithful") + line("Score", "--score") + line("Preset", "--preset") + line("Center frequency", "--center") +
        line("Tempo", "--tempo") + line("Sensitivity", "--sensitivity") +
        line("Song timing", "--timing") + line("Clock tuning", "--tuning") +
        line("Pitch bends", "--bends") + line("Arps to Chords", "--chords") +
        line("GM drums", "--drums") + line("Instrument", "--program") +
        QStringLiteral("Advanced...: the timing (classic, song or rows), the clock, A4, the bend "
                       "range and threshold, envelope voices, note ends, loop markers, attack blips, "
                       "quantizing and the voices written, and the way back to the classic "
                       "defaults.\n"
                       "MIDI file: beside the song, under its name with \".mid\", or into a "
                       "folder of your choice.");
    dialogs_.ShowInformation(this, QStringLiteral("Conversion settings"), text);
}

void MainWindow::onAdvancedClicked()
{
    AdvancedDialog advanced(values_, this);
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

void MainWindow::onPresetChosen()
{
    const int entry = presetList.currentIndex();
    if (entry < 0 || entry >= int(Presets.size()))
        return;
    {
        const QSignalBlocker quiet(centerFrequencyBar);
        centerFrequencyBar.setValue(Presets[std::size_t(entry)].Position);
    }
    // Also when the bar already stood there.
    values_.Set("--center", CenterFrequencyForPosition(centerFrequencyBar.value()));
    centerFrequencyLabel.setText(CenterFrequencyLabel(values_.Value("--center")));
    GiveTextRoom(centerFrequencyLabel);
    ApplyValues();
}

void MainWindow::onTempoChanged()
{
    values_.Set("--tempo", tempoBar.value());
    tempoLabel.setText(TempoLabel(tempoBar.value()));
    GiveTextRoom(tempoLabel);
    ApplyValues();
}

void MainWindow::onCenterFrequencyChanged()
{
    values_.Set("--center", CenterFrequencyForPosition(centerFrequencyBar.value()));
    centerFrequencyLabel.setText(CenterFrequencyLabel(values_.Value("--center")));
    GiveTextRoom(centerFrequencyLabel);
    ShowPresetOfCenterFrequency();
    ApplyValues();
}

void MainWindow::ShowPresetOfCenterFrequency()
{
    const auto standsOn = [this](int entry) {
        return entry >= 0 && entry < int(Presets.size()) &&
               Presets[std::size_t(entry)].Position == centerFrequencyBar.value();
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

void MainWindow::onSensitivityChanged()
{
    values_.Set("--sensitivity", sensitivityBar.value());
    sensitivityLabel.setText(SensitivityLabel(sensitivityBar.value()));
    GiveTextRoom(sensitivityLabel);
    ApplyValues();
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
