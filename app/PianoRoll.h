// The preview's piano roll: one coloured lane per voice over a time axis,
// each note a bar at its pitch, its velocity as the bar's shade.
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
    enum class Axis { Bars, Frames };

    explicit PianoRoll(QWidget* parent = nullptr);

    // Takes the conversion to show; redraws at once.
    void SetModel(NoteModel model);
    const NoteModel& Model() const { return model_; }

    void SetAxis(Axis axis);
    Axis CurrentAxis() const { return axis_; }

    // Horizontal view: the first frame shown and pixels per frame.
    void SetFirstFrame(double frame);
    double FirstFrame() const { return firstFrame_; }
    void SetPixelsPerFrame(double scale);
    double PixelsPerFrame() const { return pixelsPerFrame_; }
    // Zooms by `factor` keeping the frame under x = `anchor` in place.
    void Zoom(double factor, double anchor);
    double VisibleFrames() const;

    // Where the sound is, as a line across the lanes; negative: none.
    void SetPlayhead(double frame);
    double Playhead() const { return playhead_; }

    struct DrawnNote {
        std::size_t Voice;
        QRectF Place;
        QColor Colour;
    };
    // The notes as they are drawn now: only those in view, in voice order.
    std::vector<DrawnNote> DrawnNotes() const;

    // Where a voice's lane lies.
    QRectF LaneOf(std::size_t voice) const;
    static QColor VoiceColour(std::size_t voice);

    // Called when the view moves, so that a scroll bar can follow.
    std::function<void()> ViewChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The notes of each voice by start frame, for finding the first in view.
    void IndexModel();
    void NotifyViewChanged();

    NoteModel model_;
    std::array<std::pair<int, int>, VoiceCount> keyRange_{};
    // For each voice: the longest note, so that a search by start frame
    // also finds notes that began before the view and still sound.
    std::array<std::int32_t, VoiceCount> longest_{};
    Axis axis_ = Axis::Bars;
    double firstFrame_ = 0;
    double pixelsPerFrame_ = 2;
    double playhead_ = -1;
};

}  // namespace velmora
