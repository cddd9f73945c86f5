// The converter's main window: song information, conversion settings,
// where the MIDI file goes and the commands Load, Convert, About and Exit.
#pragma once

#include "app/OptionValues.h"
#include "app/SettingBar.h"
#include "lha/LhaArchive.h"
#include "song/SongInfoDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QSettings;

namespace velmora {

struct SongRegisters;
struct ConversionSettings;
class MidiWriter;
class Dialogs;
class PreviewWindow;

class MainWindow final : public QWidget, public SongInfoDisplay {
public:
    // The store, the settings and the writer are the program's only ones;
    // the window works on them for its whole life. `remembered` keeps the
    // settings, the output folder and the last folder between runs.
    ~MainWindow() override;
    MainWindow(SongRegisters& store, ConversionSettings& settings, MidiWriter& writer,
               Dialogs& dialogs, QSettings& remembered, QWidget* parent = nullptr);

    // Loads the one song named, as a drop does (several: the one-file box).
    // For songs named on the command line or by a file manager.
    void OpenSongs(const QStringList& fileNames);

    // The preview window, once opened.
    PreviewWindow* Preview() const { return preview_.get(); }

    // The file of the last accepted song; Convert names its output after it.
    const QString& CurrentFileName() const { return currentFileName_; }

    // A control of the form bound to a conversion option: how it shows the
    // option's value, which value it sets, and what is disabled with it.
    struct OptionBinding {
        std::string_view OptionName;
        // The option's row; nullptr when no row has that name.
        const ConversionOption* Option = nullptr;
        QWidget* Control = nullptr;
        QLabel* Label = nullptr;  // disabled with the control; none for some
        // False when the binding names what its row lacks (a choice).
        bool Complete = false;
        std::function<void()> Show;
        // The value the control stands for now; none when it stands for
        // nothing (the preset list on "Custom").
        std::function<std::optional<OptionValue>()> Value;
    };
    // Every control of the form that sets a conversion option.
    const std::vector<OptionBinding>& OptionBindings() const { return bindings_; }

    // SongInfoDisplay
    void SetSongInfoText(SongInfoField field, std::string_view text) override;
    void EnableSettingsControls() override;
    void ShowUnsupportedType(std::string_view message) override;

    // The open dialog's title and filters, in the order it offers them.
    static const QString OpenDialogTitle;
    static const QStringList OpenDialogFilters;
    static constexpr int OpenDialogStartFilter = 2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceControls();
    // Keeps the form's places, which a wider window stretches.
    void RememberFormPlaces();
    // Fills bindings_, sets the controls' ranges from the option table and
    // connects them.
    void BindOptions();
    void BindBar(std::string_view option, SettingBar& bar, QLabel& label, double origin,
                 int pageStep, QString (*labelText)(double));
    void BindCheckBox(std::string_view option, QCheckBox& box, std::string_view onChoice = {},
                      std::string_view offChoice = {});
    // `rowHasWhatItNames`: false when the row lacks a choice the binding names.
    void Bind(OptionBinding binding, bool rowHasWhatItNames = true);
    std::vector<std::string_view> BoundOptionNames() const;
    void SetTabOrder();
    void ConnectCommands();

    void SetStartValues();
    void SetAccessibleTexts();
    void ClearSongInfo();
    void SetSettingsControlsEnabled(bool enabled);
    void DisableSettingsControls();
    // Puts values_ into the controls, the settings and the remembered file.
    void ShowValues();
    void ApplyValues();
    // Settings another setting rules out are disabled, with the reason.
    void ShowRuledOutControls();
    QString OutputPathFor(const QString& songFile) const;
    void ShowOutputFolder(const QString& folder);
    void RememberOutputChoice();

    void onLoadClicked();  // Load
    void onConvertClicked();  // Convert
    void onAboutClicked();  // About
    void onExitClicked();  // Exit
    // The control of bindings_[binding] was changed by the user.
    void onOptionControlChanged(std::size_t binding);
    void onPreviewClicked();
    // The Conversion list: Classic, Faithful or Score sets the values; the
    // list shows which the values are, or "Custom".
    void onConversionChosen();
    void ShowConversionOfValues();
    // Shows the current conversion in the preview, when it is open.
    void UpdatePreview();
    void onHelpClicked();
    void onAdvancedClicked();
    void onChooseFolderClicked();
    void onFilesDropped(const QStringList& fileNames);

    // Both load routes end here.
    void LoadChosenFile(const QString& fileName);
    // Shows the preset the center frequency stands on, or that it is custom.
    void ShowPresetOfCenterFrequency();
    void ShowStatus(const QString& text);

    SongRegisters& store_;
    ConversionSettings& settings_;
    MidiWriter& writer_;
    Dialogs& dialogs_;
    // Expands packed songs; used by the load routes only.
    TLhaArchive archive_;

    QString currentFileName_;
    // The file being loaded; it becomes current once its song is accepted,
    // so that a refused or failed load leaves Convert on the shown song.
    std::optional<QString> loadingFileName_;
    // The file the running command reads or writes, for its error message.
    QString fileInWork_;
    QSettings& remembered_;
    OptionValues values_;
    std::vector<OptionBinding> bindings_;
    bool songLoaded_ = false;
    std::unique_ptr<PreviewWindow> preview_;

    // Declared parents first: members are destroyed in reverse order, so
    // every child goes before its parent.
    QGroupBox songInfoGroup{this};
    QLabel titleLabel{&songInfoGroup};
    QLabel authorLabel{&songInfoGroup};
    QLabel commentLabel{&songInfoGroup};
    QLabel formatLabel{&songInfoGroup};
    QLabel lengthLabel{&songInfoGroup};
    QLineEdit titleField{&songInfoGroup};
    QLineEdit authorField{&songInfoGroup};
    QLineEdit commentField{&songInfoGroup};
    QLineEdit formatField{&songInfoGroup};
    QLineEdit lengthField{&songInfoGroup};
    QGroupBox settingsGroup{this};
    // Where the choice of conversion (classic, faithful, score) goes.
    QWidget conversionChoiceRow{&settingsGroup};
    QLabel conversionLabel{&conversionChoiceRow};
    QComboBox conversionList{&conversionChoiceRow};
    QComboBox presetList{&settingsGroup};
    QPushButton helpButton{&settingsGroup};
    QLabel centerFrequencyLabel{&settingsGroup};
    SettingBar centerFrequencyBar{&settingsGroup};
    QLabel tempoLabel{&settingsGroup};
    SettingBar tempoBar{&settingsGroup};
    QFrame chordsFrame{&settingsGroup};
    QCheckBox chordsCheckBox{&settingsGroup};
    QLabel sensitivityLabel{&settingsGroup};
    SettingBar sensitivityBar{&settingsGroup};
    QPushButton aboutButton{this};
    QPushButton loadButton{this};
    QPushButton convertButton{this};
    QPushButton exitButton{this};
    QPushButton previewButton{this};
    QCheckBox songTimingCheckBox{&settingsGroup};
    QCheckBox clockTuningCheckBox{&settingsGroup};
    QCheckBox bendsCheckBox{&settingsGroup};
    QCheckBox gmDrumsCheckBox{&settingsGroup};
    QComboBox voiceList{&settingsGroup};
    QSpinBox programBox{&settingsGroup};
    QPushButton advancedButton{&settingsGroup};
    QGroupBox outputGroup{this};
    QRadioButton besideSongButton{&outputGroup};
    QRadioButton intoFolderButton{&outputGroup};
    QLineEdit outputFolderField{&outputGroup};
    QPushButton chooseFolderButton{&outputGroup};
    // Says what the last Convert did.
    QLabel statusLine{this};

    std::array<QLineEdit*, 5> songInfoFields_{&titleField, &authorField, &commentField,
                                              &formatField, &lengthField};
    struct Stretch {
        QWidget* Control;
        QRect Form;  // its place in the form
        enum { Grow, Right, Middle } How;
    };
    std::vector<Stretch> stretches_;
};

}  // namespace velmora
