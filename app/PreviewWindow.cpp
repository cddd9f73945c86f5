// The preview window.
#include "app/PreviewWindow.h"

#include "app/ControlTexts.h"
#include "convert/ConversionSettings.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>

namespace velmora {

PreviewWindow::PreviewWindow(QWidget* parent, std::unique_ptr<AudioOutput> output,
                             std::optional<std::vector<std::filesystem::path>> soundFontPlaces)
    : QWidget(parent, Qt::Window), transport_(output ? std::move(output) : MakeDeviceAudioOutput())
{
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    resize(720, 360);

    axisList_.setObjectName(QStringLiteral("axisList"));
    axisList_.addItems({QStringLiteral("Bars"), QStringLiteral("Frames")});
    axisList_.setAccessibleName(QStringLiteral("Time axis"));
    axisList_.setToolTip(QStringLiteral("Bars follow the song's row with song or rows timing; frames "
                                        "count the chip's frames"));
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
    playButton_.setShortcut(QKeySequence(Qt::Key_Space));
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
        const QString name = QLatin1String(VoiceNames[v]);
        auto* label = new QLabel(name, this);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold").arg(PianoRoll::VoiceColour(v).name()));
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

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(transportRow);
    layout->addLayout(voiceRow);
    layout->addWidget(&roll_, 1);
    layout->addWidget(&scrollBar_);

    ChooseSoundFontFile = [](QWidget* parent, const QString& current) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("SoundFont"), current,
                                            QStringLiteral("SoundFonts (*.sf2 *.sf3);;All files (*)"));
    };
    connect(&playButton_, &QPushButton::clicked, this, [this] {
        if (transport_.Playing())
            transport_.Pause();
        else
            transport_.Play();
        UpdateTransport();
    });
    connect(&midiButton_, &QRadioButton::toggled, this, [this](bool midi) {
        transport_.SetSide(midi ? PreviewTransport::Side::Midi : PreviewTransport::Side::Original);
        UpdateTransport();
    });
    connect(&soundFontButton_, &QPushButton::clicked, this, [this] { OnSoundFontClicked(); });
    playheadTimer_.setInterval(40);
    connect(&playheadTimer_, &QTimer::timeout, this, [this] { FollowPlayhead(); });
    transport_.Finished = [this] { UpdateTransport(); };
    transport_.Changed = [this] { UpdateTransport(); };
    transport_.FindSoundFont(std::move(soundFontPlaces));
    UpdateTransport();

    connect(&axisList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        roll_.SetAxis(index == 0 ? PianoRoll::Axis::Bars : PianoRoll::Axis::Frames);
    });
    connect(&zoomInButton_, &QPushButton::clicked, this,
            [this] { roll_.Zoom(1.25, roll_.width() / 2.0); });
    connect(&zoomOutButton_, &QPushButton::clicked, this,
            [this] { roll_.Zoom(0.8, roll_.width() / 2.0); });
    connect(&scrollBar_, &QScrollBar::valueChanged, this,
            [this](int tenths) { roll_.SetFirstFrame(tenths / 10.0); });
    roll_.ViewChanged = [this] { FollowView(); };
}

void PreviewWindow::ShowModel(NoteModel model, const SongRegisters* song)
{
    const QString title = SongTextForDisplay(model.Title);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Preview")
                                   : QStringLiteral("Preview - ") + title);
    if (song)
        transport_.SetSong(*song, model);
    roll_.SetModel(std::move(model));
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
    soundFontLabel_.setText(soundFont ? QFileInfo(QString::fromStdString(soundFont->string())).fileName()
                                      : QStringLiteral("no SoundFont"));
    soundFontLabel_.setToolTip(soundFont ? QString::fromStdString(soundFont->string()) : noMidi);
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
    UpdateTransport();
}

void PreviewWindow::OnSoundFontClicked()
{
    const auto& current = transport_.SoundFont();
    const QString chosen = ChooseSoundFontFile(this, current ? QString::fromStdString(current->string()) : QString());
    if (chosen.isEmpty())
        return;
    transport_.SetSoundFont(std::filesystem::path(chosen.toStdString()));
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

}  // namespace velmora
