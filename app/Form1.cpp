// The converter's main window.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "app/Form2.h"
#include "app/FormLooks.h"
#include "app/OuterErrorHandler.h"
#include "convert/ConversionSettings.h"
#include "convert/ConvertCommand.h"
#include "song/AnsiText.h"
#include "song/PackedSongLoader.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace velmora {

const QString TForm1::OpenDialogTitle = QStringLiteral("Open");
// Qt takes each filter's patterns from the parentheses, separated by blanks.
const QStringList TForm1::OpenDialogFilters = {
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

void SetUpScrollBar(QScrollBar& bar, int minimum, int maximum, int position)
{
    bar.setRange(minimum, maximum);
    bar.setValue(position);
    bar.setSingleStep(1);
    bar.setPageStep(1);
    // Qt's scroll bars take no focus by default; these are settings the
    // keyboard must reach.
    bar.setFocusPolicy(Qt::StrongFocus);
}

}  // namespace

TForm1::TForm1(SongRegisters& store, ConversionSettings& settings, MidiWriter& writer,
               Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      store_(store),
      settings_(settings),
      writer_(writer),
      dialogs_(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ApplicationTitle);
    setFont(FormFont());
    setFixedSize(329, 286);
    move(252, 129);
    PlaceControls();
    GiveTextsRoom(*this);
    SetTabOrder();
    ConnectCommands();
    FormCreate();
}

void TForm1::PlaceControls()
{
    PlaceFormControls({
        {GroupBox1, "GroupBox1", {8, 3, 313, 121}, "Song Info:"},
        {Label1, "Label1", {30, 22, 23, 13}, "Title:"},
        {Label2, "Label2", {19, 46, 34, 13}, "Author:"},
        {Label3, "Label3", {6, 70, 47, 13}, "Comment:"},
        // The original form read "Fomat:", a slip.
        {Label4, "Label4", {21, 94, 32, 13}, "Format:"},
        {Label5, "Label5", {117, 94, 36, 13}, "Length:"},
        {Edit1, "Edit1", {56, 19, 247, 19}, "Edit1"},
        {Edit2, "Edit2", {56, 43, 247, 19}, "Edit2"},
        {Edit3, "Edit3", {56, 67, 247, 19}, "Edit3"},
        {Edit4, "Edit4", {56, 91, 49, 19}, "Edit4"},
        {Edit5, "Edit5", {156, 91, 43, 19}, "Edit5"},
        {GroupBox2, "GroupBox2", {8, 128, 313, 122}, "Conversion settings:"},
        {ComboBox1, "ComboBox1", {15, 20, 264, 21}, nullptr},
        {Button5, "Button5", {286, 24, 15, 14}, "?"},
        {Label8, "Label8", {16, 47, 119, 13}, "Center frequency: 493.0"},
        {ScrollBar2, "ScrollBar2", {16, 62, 137, 14}, nullptr},
        {Label7, "Label7", {16, 79, 51, 13}, "Tempo: [6]"},
        {ScrollBar1, "ScrollBar1", {16, 94, 137, 14}, nullptr},
        {Bevel2, "Bevel2", {168, 56, 134, 57}, nullptr},
        {CheckBox1, "CheckBox1", {185, 50, 89, 17}, "Arps to Chords"},
        {Label9, "Label9", {184, 73, 65, 13}, "Sensitivity: [2]"},
        {ScrollBar3, "ScrollBar3", {184, 89, 105, 14}, nullptr},
        {Button3, "Button3", {16, 257, 57, 21}, "About"},
        {Button1, "Button1", {96, 257, 57, 21}, "Load "},
        {Button2, "Button2", {176, 257, 57, 21}, "Convert"},
        {Button4, "Button4", {256, 257, 57, 21}, "Exit"},
    });

    SetGroupBoxLook(GroupBox1);
    SetGroupBoxLook(GroupBox2);
    for (QLabel* label : {&Label1, &Label2, &Label3, &Label4, &Label5})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* field : songInfoFields_)
        SetUpSongInfoField(*field);

    ComboBox1.setEditable(false);
    ComboBox1.setMaxVisibleItems(9);
    for (const Preset& preset : Presets)
        ComboBox1.addItem(QString::fromLatin1(preset.Text.data(), qsizetype(preset.Text.size())));
    QFont bold = Button5.font();
    bold.setBold(true);
    Button5.setFont(bold);
    SetUpScrollBar(ScrollBar2, CenterPositionMin, CenterPositionMax, CenterPositionStart);
    SetUpScrollBar(ScrollBar1, TempoMin, TempoMax, TempoStart);
    SetUpScrollBar(ScrollBar3, SensitivityMin, SensitivityMax, SensitivityStart);
    Bevel2.setFrameStyle(QFrame::Box | QFrame::Sunken);
    // It sits on the bevel's top edge like a caption and hides the line.
    CheckBox1.setAutoFillBackground(true);
    Button4.setDefault(true);

    // Disabled in the form itself.
    for (QWidget* control : std::initializer_list<QWidget*>{&ComboBox1, &Button5, &ScrollBar2,
                                                            &ScrollBar1, &CheckBox1, &Button2})
        control->setEnabled(false);
}

void TForm1::SetTabOrder()
{
    const std::array<QWidget*, 10> order{&Button4,    &ComboBox1, &ScrollBar2, &ScrollBar1,
                                         &CheckBox1,  &ScrollBar3, &Button5,   &Button1,
                                         &Button2,    &Button3};
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QPushButton* button : {&Button1, &Button2, &Button3, &Button4, &Button5})
        button->setFocusPolicy(Qt::StrongFocus);
}

void TForm1::ConnectCommands()
{
    // Every command runs inside the outer error handler.
    const auto command = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunCommand(this, dialogs_, [this, handler] { (this->*handler)(); }); };
    };
    connect(&Button1, &QPushButton::clicked, this, command(&TForm1::Button1Click));
    connect(&Button2, &QPushButton::clicked, this, command(&TForm1::Button2Click));
    connect(&Button3, &QPushButton::clicked, this, command(&TForm1::Button3Click));
    connect(&Button4, &QPushButton::clicked, this, command(&TForm1::Button4Click));
    connect(&ComboBox1, &QComboBox::activated, this, command(&TForm1::ComboBox1Change));
    connect(&ScrollBar1, &QScrollBar::valueChanged, this, command(&TForm1::ScrollBar1Change));
    connect(&ScrollBar2, &QScrollBar::valueChanged, this, command(&TForm1::ScrollBar2Change));
    connect(&ScrollBar3, &QScrollBar::valueChanged, this, command(&TForm1::ScrollBar3Change));
}

void TForm1::FormCreate()
{
    ClearSongInfo();
    DisableSettingsControls();
    settings_.NoteOffset = 12;
    settings_.CenterFrequency = 493.0;
    settings_.TicksPerFrame = ScrollBar1.value();
    settings_.Sensitivity = ScrollBar3.value();
    {
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1.setCurrentIndex(0);
    }
    setAcceptDrops(true);
    Button4.setFocus(Qt::OtherFocusReason);
}

void TForm1::ClearSongInfo()
{
    for (QLineEdit* field : songInfoFields_)
        field->clear();
}

void TForm1::DisableSettingsControls()
{
    for (QWidget* control : std::initializer_list<QWidget*>{&ComboBox1, &ScrollBar1, &ScrollBar2,
                                                            &ScrollBar3, &Label8, &Label9,
                                                            &Label7, &Button2})
        control->setEnabled(false);
}

void TForm1::EnableSettingsControls()
{
    // The sensitivity bar and its label stay as they are: disabled.
    for (QWidget* control : std::initializer_list<QWidget*>{&ComboBox1, &ScrollBar1, &Label7,
                                                            &ScrollBar2, &Label8, &Button2})
        control->setEnabled(true);
    // Only an accepted song is asked to enable the controls, so its file
    // is the one Convert must name its output after from now on.
    if (loadingFileName_)
        currentFileName_ = *loadingFileName_;
}

void TForm1::SetSongInfoText(SongInfoField field, std::string_view text)
{
    const std::size_t index = static_cast<std::size_t>(field);
    if (index < songInfoFields_.size())
        songInfoFields_[index]->setText(FromUtf8(AnsiToUtf8(text)));
}

void TForm1::ShowUnsupportedType(std::string_view message)
{
    dialogs_.ShowError(this, QStringLiteral("Error"),
                       QString::fromUtf8(message.data(), qsizetype(message.size())));
}

void TForm1::LoadChosenFile(const QString& fileName)
{
    loadingFileName_ = fileName;
    const auto done = qScopeGuard([this] { loadingFileName_.reset(); });
    LoadChosenSongFile(ToPath(fileName), LhaArchive1, store_, *this);
}

void TForm1::Button1Click()
{
    const QString chosen = dialogs_.ChooseSongFile(this, OpenDialogTitle, OpenDialogFilters,
                                                   OpenDialogStartFilter, currentFileName_);
    if (!chosen.isEmpty())
        LoadChosenFile(chosen);
}

void TForm1::Button2Click()
{
    const QString output = FromUtf8(MidiOutputPath(currentFileName_.toStdString()));
    const std::filesystem::path outputPath = ToPath(output);
    // A folder that cannot be looked into counts as no file; writing then
    // reports the real error.
    std::error_code unknown;
    if (std::filesystem::exists(outputPath, unknown) &&
        !dialogs_.AskYesNo(this, QStringLiteral("Confirm"),
                           FromUtf8(OverwriteQuestion(output.toStdString()))))
        return;
    ConvertSong(store_, settings_, writer_, outputPath);
}

void TForm1::Button3Click()
{
    TForm2 about(this);
    about.move(frameGeometry().topLeft() + QPoint(20, 40));
    about.exec();
}

void TForm1::Button4Click()
{
    close();
}

void TForm1::ComboBox1Change()
{
    const int entry = ComboBox1.currentIndex();
    if (entry < 0 || entry >= int(Presets.size()))
        return;
    {
        const QSignalBlocker quiet(ScrollBar2);
        ScrollBar2.setValue(Presets[std::size_t(entry)].Position);
    }
    // Also when the bar already stood there.
    ScrollBar2Change();
}

void TForm1::ScrollBar1Change()
{
    settings_.TicksPerFrame = ScrollBar1.value();
    Label7.setText(FromUtf8(TempoLabel(ScrollBar1.value())));
    GiveTextRoom(Label7);
}

void TForm1::ScrollBar2Change()
{
    settings_.CenterFrequency = CenterFrequencyForPosition(ScrollBar2.value());
    Label8.setText(FromUtf8(CenterFrequencyLabel(settings_.CenterFrequency)));
    GiveTextRoom(Label8);
}

void TForm1::ScrollBar3Change()
{
    settings_.Sensitivity = ScrollBar3.value();
    Label9.setText(FromUtf8(SensitivityLabel(ScrollBar3.value())));
    GiveTextRoom(Label9);
}

void TForm1::DropFiles(const QStringList& fileNames)
{
    if (fileNames.size() >= 2) {
        dialogs_.ShowError(this, QStringLiteral("Error"),
                           QStringLiteral("This program can only accept \n\rone file at a time!"));
        return;
    }
    if (!fileNames.isEmpty())
        LoadChosenFile(fileNames.first());
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused push button, or Exit, the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton& target = (focused && focused->isEnabled()) ? *focused : Button4;
        target.click();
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

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // The load runs once the drop is over, so that the program the files
    // came from is not kept waiting behind a message box.
    QMetaObject::invokeMethod(
        this,
        [this, files] { RunCommand(this, dialogs_, [this, &files] { DropFiles(files); }); },
        Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    setAcceptDrops(false);
    event->accept();
}

}  // namespace velmora
