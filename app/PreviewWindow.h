// The preview: the current conversion as a piano roll, redrawn whenever a
// setting changes, with its time axis and zoom, and a transport to listen
// to the song or its conversion.
#pragma once

#include "app/PianoRoll.h"
#include "app/PreviewTransport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace velmora {

class PreviewWindow final : public QWidget {
public:
    // Without `output` the system's default audio device plays; without
    // `soundFontPlaces` the SoundFont remembered, else the first of the
    // usual places, is taken. `remembered` keeps the window's size and place
    // and the SoundFont chosen between runs.
    explicit PreviewWindow(QWidget* parent = nullptr, std::unique_ptr<AudioOutput> output = nullptr,
                           std::optional<std::vector<std::filesystem::path>> soundFontPlaces = std::nullopt,
                           QSettings* remembered = nullptr);
    ~PreviewWindow() override;

    // The conversion to show (the song's title names the window), and the
    // song it came from, to listen to.
    void ShowModel(NoteModel model, const SongRegisters* song = nullptr);

    // Shows the window where it was last (or beside `beside`), wholly
    // inside the screen's available area.
    void Open(const QRect& beside = {});

    PianoRoll& Roll() { return roll_; }
    PreviewTransport& Transport() { return transport_; }

    // Asks for a SoundFont file; empty on cancel. A file dialog unless replaced.
    std::function<QString(QWidget*, const QString& current)> ChooseSoundFontFile;
    // Opens the help at the preview's part (F1).
    std::function<void()> ShowHelp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FollowView();
    void UpdateTransport();
    void FollowPlayhead();
    void UpdateAudibleVoices();
    void UpdateAxisChoices();
    void OnSoundFontClicked();
    void TogglePlay();
    void Remember();

    QSettings* remembered_;
    QComboBox axisList_{this};
    QPushButton zoomInButton_{this};
    QPushButton zoomOutButton_{this};
    PianoRoll roll_{this};
    // Frames are counted in tenths, so that a scroll bar of whole steps
    // follows the view smoothly at any zoom.
    QScrollBar scrollBar_{Qt::Horizontal, this};

    PreviewTransport transport_;
    QPushButton playButton_{this};
    QRadioButton originalButton_{this};
    QRadioButton midiButton_{this};
    std::array<QLabel*, VoiceCount> voiceLabels_{};
    std::array<QToolButton*, VoiceCount> soloButtons_{};
    std::array<QToolButton*, VoiceCount> muteButtons_{};
    QLabel soundFontLabel_{this};
    QPushButton soundFontButton_{this};
    // What went wrong with the sound, in words.
    QLabel statusLabel_{this};
    QTimer playheadTimer_{this};
};

}  // namespace velmora
