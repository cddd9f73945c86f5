// Drawing the note model.
#include "app/PianoRoll.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double MinimumScale = 0.01, MaximumScale = 64;
constexpr int AxisHeight = 16;
constexpr const char* VoiceNames[VoiceCount] = {"A", "B", "C", "bass", "noise"};

}  // namespace

PianoRoll::PianoRoll(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pianoRoll"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Piano roll"));
    setToolTip(QStringLiteral("The notes of the conversion, one lane a voice. Wheel or arrow "
                              "keys scroll, Ctrl+wheel or +/- zoom, Home/End jump"));
    setMinimumSize(320, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor PianoRoll::VoiceColour(std::size_t voice)
{
    static const QColor colours[VoiceCount] = {QColor(0xd6, 0x2d, 0x20), QColor(0x20, 0x8b, 0x3a),
                                               QColor(0x1f, 0x5f, 0xbf), QColor(0xc0, 0x7a, 0x00),
                                               QColor(0x7a, 0x3f, 0xb0)};
    return colours[voice % VoiceCount];
}

void PianoRoll::SetModel(NoteModel model)
{
    model_ = std::move(model);
    IndexModel();
    update();
    NotifyViewChanged();
}

void PianoRoll::IndexModel()
{
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        int low = 127, high = 0;
        std::int32_t longest = 0;
        for (const Note& note : model_.Voices[v].Notes) {
            low = std::min<int>(low, note.Key);
            high = std::max<int>(high, note.Key);
            longest = std::max(longest, note.Length);
        }
        if (low > high)
            low = high = 60;
        keyRange_[v] = {low, high};
        longest_[v] = longest;
    }
}

void PianoRoll::SetAxis(Axis axis)
{
    axis_ = axis;
    update();
}

void PianoRoll::SetFirstFrame(double frame)
{
    const double last = std::max(0.0, model_.FrameCount - VisibleFrames());
    firstFrame_ = std::clamp(frame, 0.0, last);
    update();
    NotifyViewChanged();
}

void PianoRoll::SetPixelsPerFrame(double scale)
{
    pixelsPerFrame_ = std::clamp(scale, MinimumScale, MaximumScale);
    SetFirstFrame(firstFrame_);
}

void PianoRoll::Zoom(double factor, double anchor)
{
    const double frameAtAnchor = firstFrame_ + anchor / pixelsPerFrame_;
    pixelsPerFrame_ = std::clamp(pixelsPerFrame_ * factor, MinimumScale, MaximumScale);
    SetFirstFrame(frameAtAnchor - anchor / pixelsPerFrame_);
}

double PianoRoll::VisibleFrames() const
{
    return width() / pixelsPerFrame_;
}

void PianoRoll::NotifyViewChanged()
{
    if (ViewChanged)
        ViewChanged();
}

QRectF PianoRoll::LaneOf(std::size_t voice) const
{
    const double laneHeight = double(height() - AxisHeight) / VoiceCount;
    return QRectF(0, AxisHeight + laneHeight * double(voice), width(), laneHeight);
}

std::vector<PianoRoll::DrawnNote> PianoRoll::DrawnNotes() const
{
    std::vector<DrawnNote> drawn;
    const double lastFrame = firstFrame_ + VisibleFrames();
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        const std::vector<Note>& notes = model_.Voices[v].Notes;
        const QRectF lane = LaneOf(v);
        const auto [low, high] = keyRange_[v];
        // A key a row, with a margin of one row above and below.
        const double row = lane.height() / (high - low + 3);
        // Notes are ordered by start: skip those that ended before the view.
        const auto first = std::lower_bound(
            notes.begin(), notes.end(), firstFrame_ - longest_[v],
            [](const Note& note, double frame) { return note.Start < frame; });
        const QColor colour = VoiceColour(v);
        for (auto note = first; note != notes.end() && note->Start < lastFrame; ++note) {
            if (note->Start + note->Length <= firstFrame_)
                continue;
            const double x = (note->Start - firstFrame_) * pixelsPerFrame_;
            const double y = lane.bottom() - (note->Key - low + 2) * row;
            const double w = std::max(1.0, note->Length * pixelsPerFrame_);
            // Loud notes dark, quiet ones pale.
            QColor shade = colour;
            shade.setAlphaF(0.25 + 0.75 * note->Velocity / 127.0);
            drawn.push_back({v, QRectF(x, y, w, std::max(1.0, row)), shade});
        }
    }
    return drawn;
}

void PianoRoll::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        const QRectF lane = LaneOf(v);
        QColor tint = VoiceColour(v);
        tint.setAlphaF(0.08);
        painter.fillRect(lane, tint);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(lane.bottomLeft(), lane.bottomRight());
        painter.setPen(VoiceColour(v));
        painter.drawText(lane.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QLatin1String(VoiceNames[v]));
    }

    // The axis: bars (4 quarter notes of the file, through its tempo map)
    // where the timing follows the song, else frames.
    const bool bars = axis_ == Axis::Bars && model_.Time.RowFrames > 0;
    painter.setPen(palette().color(QPalette::Text));
    const double lastFrame = firstFrame_ + VisibleFrames();
    const auto mark = [&](double frame, const QString& label) {
        const double x = (frame - firstFrame_) * pixelsPerFrame_;
        painter.drawLine(QPointF(x, AxisHeight - 4), QPointF(x, height()));
        painter.drawText(QPointF(x + 2, AxisHeight - 5), label);
    };
    if (bars) {
        const Timing& time = model_.Time;
        const double barTicks = 4.0 * time.TicksPerQuarter;
        const double firstTick = time.TickOf(std::max(0, int(std::floor(firstFrame_))));
        const double lastTick = time.TickOf(std::max(0, int(std::ceil(lastFrame))));
        const double framesPerBar = VisibleFrames() / std::max(1.0, (lastTick - firstTick) / barTicks);
        qint64 step = 1;
        while (double(step) * framesPerBar * pixelsPerFrame_ < 60 && step < (qint64(1) << 40))
            step *= 2;
        for (qint64 bar = qint64(std::floor(firstTick / barTicks)) / step * step; double(bar) * barTicks <= lastTick;
             bar += step)
            mark(time.FrameAt(double(bar) * barTicks), QString::number(bar + 1));
    } else {
        double step = 50.0;
        while (step * pixelsPerFrame_ < 60)
            step *= 2;
        for (double frame = std::floor(firstFrame_ / step) * step; frame <= lastFrame; frame += step)
            mark(frame, QString::number(qint64(frame)));
    }

    painter.setPen(Qt::NoPen);
    for (const DrawnNote& note : DrawnNotes())
        painter.fillRect(note.Place, note.Colour);

    if (playhead_ >= 0) {
        const double x = (playhead_ - firstFrame_) * pixelsPerFrame_;
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

void PianoRoll::SetPlayhead(double frame)
{
    if (frame == playhead_)
        return;
    playhead_ = frame;
    update();
}

void PianoRoll::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (event->modifiers() & Qt::ControlModifier)
        Zoom(std::pow(1.25, steps), event->position().x());
    else
        SetFirstFrame(firstFrame_ - steps * VisibleFrames() / 8);
    event->accept();
}

void PianoRoll::keyPressEvent(QKeyEvent* event)
{
    const double page = VisibleFrames();
    switch (event->key()) {
    case Qt::Key_Left: SetFirstFrame(firstFrame_ - page / 8); break;
    case Qt::Key_Right: SetFirstFrame(firstFrame_ + page / 8); break;
    case Qt::Key_PageUp: SetFirstFrame(firstFrame_ - page); break;
    case Qt::Key_PageDown: SetFirstFrame(firstFrame_ + page); break;
    case Qt::Key_Home: SetFirstFrame(0); break;
    case Qt::Key_End: SetFirstFrame(model_.FrameCount); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: Zoom(1.25, width() / 2.0); break;
    case Qt::Key_Minus: Zoom(0.8, width() / 2.0); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace velmora
