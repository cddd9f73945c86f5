// The preview window.
#include "app/PreviewWindow.h"

#include "app/ControlTexts.h"
#include "app/WindowPlacement.h"
#include "convert/ConversionSettings.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFileDialog>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <fstream>

namespace velmora {

namespace {

const QString GeometryKey = QStringLiteral("preview/geometry");
const QString SoundFontKey = QStringLiteral("preview/soundFont");

// Paths as Qt and the file system both spell them, also on Windows.
QString FromPath(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path ToPath(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The keys that move the roll wherever the focus is in the window.
bool MovesTheRoll(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus: return true;
    default: return false;
    }
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent, std::unique_ptr<AudioOutput> output,
                             std::optional<std::vector<std::filesystem::path>> soundFontPlaces, QSettings* remembered)
    : QWidget(parent, Qt::Window), remembered_(remembered),
      transport_(output ? std::move(output) : MakeDeviceAudioOutput())
{
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(760, 440);

    axisList_.setObjectName(QStringLiteral("axisList"));
    axisList_.addItems({QStringLiteral("Bars and beats"), QStringLiteral("Frames"), QStringLiteral("Seconds")});
    axisList_.setAccessibleName(QStringLiteral("Time axis"));
    axisList_.setToolTip(QStringLiteral("Bars and beats follow the song's row (with song or rows timing in the main "
                                        "window); frames count the chip's frames; seconds its time"));
    zoomInButton_.setObjectName(QStringLiteral("zoomInButton"));
    zoomInButton_.setText(QStringLiteral("Zoom &in"));
    zoomInButton_.setToolTip(QStringLiteral("Show less time, wider (+, Ctrl+wheel)"));
    zoomOutButton_.setObjectName(QStringLiteral("zoomOutButton"));
    zoomOutButton_.setText(QStringLiteral("Zoom &out"));
    zoomOutButton_.setToolTip(QStringLiteral("Show more time (-, Ctrl+wheel)"));
    scrollBar_.setObjectName(QStringLiteral("timeBar"));
    scrollBar_.setAccessibleName(QStringLiteral("Time"));
    scrollBar_.setToolTip(QStringLiteral("Where in the song the view stands"));

    auto* axisLabel = new QLabel(QStringLiteral("Time &axis:"), this);
    axisLabel->setBuddy(&axisList_);
    auto* tools = new QHBoxLayout;
    tools->addWidget(axisLabel);
    tools->addWidget(&axisList_);
    tools->addStretch();
    tools->addWidget(&zoomOutButton_);
    tools->addWidget(&zoomInButton_);

    playButton_.setObjectName(QStringLiteral("playButton"));
    playButton_.setText(QStringLiteral("&Play"));
    originalButton_.setObjectName(QStringLiteral("originalButton"));
    originalButton_.setText(QStringLiteral("O&riginal"));
    originalButton_.setChecked(true);
    midiButton_.setObjectName(QStringLiteral("midiButton"));
    midiButton_.setText(QStringLiteral("&MIDI"));
    auto* sides = new QButtonGroup(this);
    sides->addButton(&originalButton_);
    sides->addButton(&midiButton_);
    soundFontLabel_.setObjectName(QStringLiteral("soundFontLabel"));
    soundFontButton_.setObjectName(QStringLiteral("soundFontButton"));
    soundFontButton_.setText(QStringLiteral("&SoundFont..."));
    soundFontButton_.setToolTip(QStringLiteral("Choose the General MIDI SoundFont the MIDI side plays with"));
    auto* transportRow = new QHBoxLayout;
    transportRow->addWidget(&playButton_);
    transportRow->addWidget(&originalButton_);
    transportRow->addWidget(&midiButton_);
    transportRow->addStretch();
    transportRow->addWidget(&soundFontLabel_);
    transportRow->addWidget(&soundFontButton_);

    // Solo and mute for each voice, in the lanes' colours.
    auto* voiceRow = new QHBoxLayout;
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        const QString name = Latin1(VoiceNames[v]);
        auto* label = new QLabel(name, this);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold").arg(PianoRoll::VoiceColour(v).name()));
        voiceLabels_[v] = label;
        auto toggle = [this, v](const char* kind, const QString& text, const QString& tip) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("%1Button%2").arg(QLatin1String(kind)).arg(v));
            button->setText(text);
            button->setCheckable(true);
            button->setToolTip(tip);
            connect(button, &QToolButton::toggled, this, [this] { UpdateAudibleVoices(); });
            return button;
        };
        soloButtons_[v] = toggle("solo", QStringLiteral("S"),
                                 QStringLiteral("Solo: hear only the soloed voices (%1 among them)").arg(name));
        soloButtons_[v]->setAccessibleName(QStringLiteral("Solo %1").arg(name));
        muteButtons_[v] = toggle("mute", QStringLiteral("M"), QStringLiteral("Mute voice %1").arg(name));
        muteButtons_[v]->setAccessibleName(QStringLiteral("Mute %1").arg(name));
        voiceRow->addWidget(label);
        voiceRow->addWidget(soloButtons_[v]);
        voiceRow->addWidget(muteButtons_[v]);
        voiceRow->addSpacing(12);
    }
    voiceRow->addStretch();

    statusLabel_.setObjectName(QStringLiteral("transportStatus"));
    statusLabel_.setWordWrap(true);
    statusLabel_.hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(transportRow);
    layout->addLayout(voiceRow);
    layout->addWidget(&statusLabel_);
    layout->addWidget(&roll_, 1);
    layout->addWidget(&scrollBar_);

    ChooseSoundFontFile = [](QWidget* parent, const QString& current) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("SoundFont"), current,
                                            QStringLiteral("SoundFonts (*.sf2 *.sf3);;All files (*)"));
    };
    connect(&playButton_, &QPushButton::clicked, this, [this] { TogglePlay(); });
    connect(&midiButton_, &QRadioButton::toggled, this, [this](bool midi) {
        transport_.SetSide(midi ? PreviewTransport::Side::Midi : PreviewTransport::Side::Original);
        UpdateTransport();
    });
    connect(&soundFontButton_, &QPushButton::clicked, this, [this] { OnSoundFontClicked(); });
    playheadTimer_.setInterval(40);
    connect(&playheadTimer_, &QTimer::timeout, this, [this] { FollowPlayhead(); });
    transport_.Finished = [this] { UpdateTransport(); };
    transport_.Changed = [this] { UpdateTransport(); };
    // The SoundFont chosen before, when it is still there.
    std::optional<std::filesystem::path> soundFont;
    if (!soundFontPlaces && remembered_) {
        const std::filesystem::path chosen = ToPath(remembered_->value(SoundFontKey).toString());
        if (!chosen.empty() && std::ifstream(chosen, std::ios::binary))
            soundFont = chosen;
    }
    if (soundFont)
        transport_.SetSoundFont(soundFont);
    else
        transport_.FindSoundFont(std::move(soundFontPlaces));
    UpdateTransport();

    connect(&axisList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        roll_.SetAxis(index == 0 ? PianoRoll::Axis::Bars : index == 1 ? PianoRoll::Axis::Frames : PianoRoll::Axis::Seconds);
    });
    connect(&zoomInButton_, &QPushButton::clicked, this, [this] { roll_.MoveByKey(Qt::Key_Plus); });
    connect(&zoomOutButton_, &QPushButton::clicked, this, [this] { roll_.MoveByKey(Qt::Key_Minus); });
    connect(&scrollBar_, &QScrollBar::valueChanged, this,
            [this](int tenths) { roll_.SetFirstFrame(tenths / 10.0); });
    roll_.ViewChanged = [this] { FollowView(); };

    // Space plays and the view keys move the roll whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

PreviewWindow::~PreviewWindow()
{
    Remember();
}

void PreviewWindow::ShowModel(NoteModel model, const SongRegisters* song)
{
    const QString title = SongTextForDisplay(model.Title);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Preview")
                                   : QStringLiteral("Preview - ") + title);
    if (song) {
        transport_.SetSong(*song, model);
        roll_.SetFrameRate(song->FrameRate);
    }
    // Only the voices the file holds have a lane, and controls.
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        const bool included = model.Voices[v].Included;
        voiceLabels_[v]->setVisible(included);
        soloButtons_[v]->setVisible(included);
        muteButtons_[v]->setVisible(included);
    }
    roll_.SetModel(std::move(model));
    UpdateAxisChoices();
    UpdateTransport();
}

void PreviewWindow::UpdateAxisChoices()
{
    // Bars and beats only where the timing follows the song; the list shows
    // the axis drawn, and a choice of bars comes back with song timing.
    auto* items = qobject_cast<QStandardItemModel*>(axisList_.model());
    if (items)
        items->item(0)->setEnabled(roll_.Model().Time.RowFrames > 0);
    const QSignalBlocker quiet(axisList_);
    axisList_.setCurrentIndex(int(roll_.ShownAxis()));
}

void PreviewWindow::Open(const QRect& beside)
{
    bool placed = false;
    if (remembered_)
        placed = restoreGeometry(remembered_->value(GeometryKey).toByteArray());
    if (!placed && !beside.isNull())
        move(beside.topRight() + QPoint(8, 0));
    KeepOnScreen(*this);
    show();
    raise();
    activateWindow();
    // Once shown the window manager's frame is known.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(*this); });
}

void PreviewWindow::Remember()
{
    if (remembered_ && windowHandle())
        remembered_->setValue(GeometryKey, saveGeometry());
}

void PreviewWindow::TogglePlay()
{
    if (transport_.Playing())
        transport_.Pause();
    else
        transport_.Play();
    UpdateTransport();
}

void PreviewWindow::UpdateTransport()
{
    const QString unavailable = transport_.Unavailable();
    const QString noMidi = transport_.MidiUnavailable();
    const bool usable = unavailable.isEmpty() && transport_.HasSong();
    for (QWidget* control : std::initializer_list<QWidget*>{&playButton_, &originalButton_})
        control->setEnabled(usable);
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        soloButtons_[v]->setEnabled(usable);
        muteButtons_[v]->setEnabled(usable);
    }
    midiButton_.setEnabled(usable && noMidi.isEmpty());
    soundFontButton_.setEnabled(unavailable.isEmpty());
    playButton_.setText(transport_.Playing() ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
    playButton_.setToolTip(!unavailable.isEmpty() ? unavailable
                           : !usable              ? QStringLiteral("Load a song to listen to it")
                                                  : QStringLiteral("Play or pause (Space)"));
    originalButton_.setToolTip(unavailable.isEmpty() ? QStringLiteral("Hear the song through the chip")
                                                     : unavailable);
    midiButton_.setToolTip(!unavailable.isEmpty() ? unavailable
                           : !noMidi.isEmpty()     ? noMidi
                           : transport_.Loading()  ? QStringLiteral("Loading the SoundFont...")
                                                   : QStringLiteral("Hear the conversion through the SoundFont, "
                                                                    "from the same place in the song"));
    {
        const QSignalBlocker quiet(midiButton_);
        const bool midi = transport_.WantedSide() == PreviewTransport::Side::Midi;
        midiButton_.setChecked(midi);
        originalButton_.setChecked(!midi);
    }
    const auto& soundFont = transport_.SoundFont();
    soundFontLabel_.setText(soundFont ? FromPath(soundFont->filename()) : QStringLiteral("no SoundFont"));
    soundFontLabel_.setToolTip(soundFont ? FromPath(*soundFont) : noMidi);
    statusLabel_.setText(transport_.Problem());
    statusLabel_.setVisible(!transport_.Problem().isEmpty());
    if (transport_.Playing())
        playheadTimer_.start();
    else
        playheadTimer_.stop();
    roll_.SetPlayhead(transport_.HasSong() ? transport_.HeardFrame() : -1);
}

void PreviewWindow::FollowPlayhead()
{
    if (!transport_.Playing()) {
        UpdateTransport();
        return;
    }
    const double frame = transport_.HeardFrame();
    roll_.SetPlayhead(frame);
    // Pages on when the sound leaves the view, as a player's display does.
    const double visible = roll_.VisibleFrames();
    if (frame < roll_.FirstFrame() || frame > roll_.FirstFrame() + visible)
        roll_.SetFirstFrame(std::max(0.0, frame - visible * 0.1));
}

void PreviewWindow::UpdateAudibleVoices()
{
    std::uint8_t soloed = 0, muted = 0;
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        if (soloButtons_[v]->isChecked())
            soloed |= std::uint8_t(1u << v);
        if (muteButtons_[v]->isChecked())
            muted |= std::uint8_t(1u << v);
    }
    // Solo wins: with any voice soloed only those sound (less the muted).
    const std::uint8_t audible = std::uint8_t((soloed != 0 ? soloed : AllVoices) & ~muted & AllVoices);
    transport_.SetAudibleVoices(audible);
    roll_.SetAudibleVoices(audible);
    UpdateTransport();
}

void PreviewWindow::OnSoundFontClicked()
{
    const auto& current = transport_.SoundFont();
    const QString chosen = ChooseSoundFontFile(this, current ? FromPath(*current) : QString());
    if (chosen.isEmpty())
        return;
    transport_.SetSoundFont(ToPath(chosen));
    if (remembered_)
        remembered_->setValue(SoundFontKey, chosen);
    UpdateTransport();
}

void PreviewWindow::FollowView()
{
    const QSignalBlocker quiet(scrollBar_);
    const double visible = roll_.VisibleFrames();
    scrollBar_.setRange(0, int(std::max(0.0, roll_.Model().FrameCount - visible) * 10));
    scrollBar_.setPageStep(std::max(1, int(visible * 10)));
    scrollBar_.setSingleStep(std::max(1, int(visible)));
    scrollBar_.setValue(int(roll_.FirstFrame() * 10));
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QWidget::eventFilter(watched, event);
    const bool ours = key->key() == Qt::Key_Space || key->key() == Qt::Key_F1 || MovesTheRoll(key->key());
    if (!ours)
        return QWidget::eventFilter(watched, event);
    // Claimed before any shortcut, then handled here rather than by the
    // control (a button would click, a list open).
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress)
        keyPressEvent(key);
    return true;
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat() && playButton_.isEnabled())
            TogglePlay();
    } else if (event->key() == Qt::Key_F1) {
        if (ShowHelp)
            ShowHelp();
    } else if (!roll_.MoveByKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PreviewWindow::hideEvent(QHideEvent* event)
{
    // Nothing plays with no window to stop it from.
    Remember();
    transport_.Pause();
    UpdateTransport();
    QWidget::hideEvent(event);
}

}  // namespace velmora
