// The preview's piano roll: one coloured lane per voice the file holds over
// a time axis, each note a bar at its pitch, its velocity as the bar's shade.
#pragma once

#include "model/NoteModel.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace velmora {

class PianoRoll final : public QWidget {
public:
    // Bars and beats follow the song's row (only with song timing); frames
    // count the chip's frames; seconds its time.
    enum class Axis { Bars, Frames, Seconds };

    explicit PianoRoll(QWidget* parent = nullptr);

    // Takes the conversion to show; redraws at once.
    void SetModel(NoteModel model);
    const NoteModel& Model() const { return model_; }
    // The song's frames a second, for the seconds axis.
    void SetFrameRate(double rate);

    void SetAxis(Axis axis);
    Axis CurrentAxis() const { return axis_; }
    // The axis drawn: bars only where the timing follows the song.
    Axis ShownAxis() const;

    // Horizontal view: the first frame shown and pixels per frame.
    void SetFirstFrame(double frame);
    double FirstFrame() const { return firstFrame_; }
    void SetPixelsPerFrame(double scale);
    double PixelsPerFrame() const { return pixelsPerFrame_; }
    // Zooms by `factor` keeping the frame under x = `anchor` in place.
    void Zoom(double factor, double anchor);
    double VisibleFrames() const;
    // Where frame `frame` is drawn; the lane labels keep the strip left of
    // TimeLeft() to themselves.
    double XOf(double frame) const;
    double TimeLeft() const;

    // Moves the view for +/-, Home, End, the arrows and the Page keys;
    // false for any other key.
    bool MoveByKey(int key);

    // Where the sound is, as a line across the lanes; negative: none.
    void SetPlayhead(double frame);
    double Playhead() const { return playhead_; }

    // Bit v set: voice v is heard; the others are drawn dimmed.
    void SetAudibleVoices(std::uint8_t mask);

    struct DrawnNote {
        std::size_t Voice;
        QRectF Place;
        QColor Colour;
        const Note* Source;
    };
    // The notes as they are drawn now: only those in view, in voice order.
    std::vector<DrawnNote> DrawnNotes() const;
    // What the pointer at `point` is over, as its tooltip says: "A4 ..." on
    // a note, else empty.
    QString NoteTextAt(QPointF point) const;

    // Where a voice's lane lies; empty for a voice the file leaves out.
    QRectF LaneOf(std::size_t voice) const;
    // Where key `key` lies in the lane of `voice`: its row's centre.
    double YOfKey(std::size_t voice, int key) const;
    static QColor VoiceColour(std::size_t voice);
    // "C4" for 60.
    static QString KeyName(int key);

    // Called when the view moves, so that a scroll bar can follow.
    std::function<void()> ViewChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The notes of each voice by start frame, for finding the first in view.
    void IndexModel();
    void NotifyViewChanged();
    double RowHeight(std::size_t voice) const;
    // Draws the bar, beat, frame or second lines; returns what they count.
    QString DrawTimeGrid(QPainter& painter) const;
    void DrawLanes(QPainter& painter) const;

    NoteModel model_;
    double frameRate_ = 50;
    std::array<std::pair<int, int>, VoiceCount> keyRange_{};
    // For each voice: the longest note, so that a search by start frame
    // also finds notes that began before the view and still sound.
    std::array<std::int32_t, VoiceCount> longest_{};
    Axis axis_ = Axis::Bars;
    double firstFrame_ = 0;
    double pixelsPerFrame_ = 2;
    double playhead_ = -1;
    std::uint8_t audible_ = 0x1F;
};

}  // namespace velmora
