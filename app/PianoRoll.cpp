// Drawing the note model.
#include "app/PianoRoll.h"

#include "convert/ConversionSettings.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double MinimumScale = 0.01, MaximumScale = 64;
// A note is drawn at least this high, however many keys share its lane.
constexpr double MinimumNoteHeight = 3;
// Grid lines and labels this far apart at the least.
constexpr double MinimumLineGap = 6, MinimumLabelGap = 60;

// A frame count in whole steps of 1, 2 or 5 times a power of ten, at least `least`.
double RoundStep(double least)
{
    double step = 1e-3;
    while (true) {
        for (const double factor : {1.0, 2.0, 5.0})
            if (step * factor >= least)
                return step * factor;
        step *= 10;
    }
}

QString SecondsText(double seconds)
{
    if (seconds < 60)
        return QString::number(seconds, 'g', 4);
    const int whole = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

PianoRoll::PianoRoll(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pianoRoll"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Piano roll"));
    setToolTip(QStringLiteral("The notes of the conversion, one lane a voice; point at a note for its name. "
                              "Wheel or arrow keys scroll, Ctrl+wheel or +/- zoom, Home/End jump"));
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

QString PianoRoll::KeyName(int key)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return QLatin1String(names[key % 12]) + QString::number(key / 12 - 1);
}

void PianoRoll::SetModel(NoteModel model)
{
    model_ = std::move(model);
    IndexModel();
    update();
    NotifyViewChanged();
}

void PianoRoll::SetFrameRate(double rate)
{
    frameRate_ = rate > 0 ? rate : 50;
    update();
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

PianoRoll::Axis PianoRoll::ShownAxis() const
{
    return axis_ == Axis::Bars && model_.Time.RowFrames <= 0 ? Axis::Frames : axis_;
}

void PianoRoll::SetAudibleVoices(std::uint8_t mask)
{
    if (mask == audible_)
        return;
    audible_ = mask;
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
    const double frameAtAnchor = firstFrame_ + (anchor - TimeLeft()) / pixelsPerFrame_;
    pixelsPerFrame_ = std::clamp(pixelsPerFrame_ * factor, MinimumScale, MaximumScale);
    SetFirstFrame(frameAtAnchor - (anchor - TimeLeft()) / pixelsPerFrame_);
}

double PianoRoll::TimeLeft() const
{
    // Room for the longest lane name and key name.
    const QFontMetrics metrics = fontMetrics();
    return std::max(metrics.horizontalAdvance(QStringLiteral("noise")), metrics.horizontalAdvance(QStringLiteral("C-1"))) * 1.25 + 8;
}

double PianoRoll::VisibleFrames() const
{
    return std::max(1.0, width() - TimeLeft()) / pixelsPerFrame_;
}

double PianoRoll::XOf(double frame) const
{
    return TimeLeft() + (frame - firstFrame_) * pixelsPerFrame_;
}

void PianoRoll::NotifyViewChanged()
{
    if (ViewChanged)
        ViewChanged();
}

QRectF PianoRoll::LaneOf(std::size_t voice) const
{
    if (voice >= VoiceCount || !model_.Voices[voice].Included)
        return {};
    std::size_t lanes = 0, index = 0;
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        if (!model_.Voices[v].Included)
            continue;
        if (v == voice)
            index = lanes;
        ++lanes;
    }
    const double top = fontMetrics().height() + 6;
    const double laneHeight = (height() - top) / double(std::max<std::size_t>(lanes, 1));
    return QRectF(0, top + laneHeight * double(index), width(), laneHeight);
}

double PianoRoll::RowHeight(std::size_t voice) const
{
    const auto [low, high] = keyRange_[voice];
    // A key a row, with a margin of a row above and below.
    return LaneOf(voice).height() / (high - low + 3);
}

double PianoRoll::YOfKey(std::size_t voice, int key) const
{
    return LaneOf(voice).bottom() - (key - keyRange_[voice].first + 1.5) * RowHeight(voice);
}

std::vector<PianoRoll::DrawnNote> PianoRoll::DrawnNotes() const
{
    std::vector<DrawnNote> drawn;
    const double lastFrame = firstFrame_ + VisibleFrames();
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        if (!model_.Voices[v].Included)
            continue;
        const std::vector<Note>& notes = model_.Voices[v].Notes;
        const double height = std::max(MinimumNoteHeight, RowHeight(v));
        // Notes are ordered by start: skip those that ended before the view.
        const auto first = std::lower_bound(
            notes.begin(), notes.end(), firstFrame_ - longest_[v],
            [](const Note& note, double frame) { return note.Start < frame; });
        QColor colour = VoiceColour(v);
        const bool heard = (audible_ >> v) & 1;
        for (auto note = first; note != notes.end() && note->Start < lastFrame; ++note) {
            if (note->Start + note->Length <= firstFrame_)
                continue;
            // Loud notes dark, quiet ones pale, voices not heard paler still; a
            // note whose loudness moves (expression) is drawn a part for each
            // level it holds. Velocity and expression are both on General
            // MIDI's 40·log10 curve, so their product is the note's amplitude.
            const double y = YOfKey(v, note->Key) - height / 2;
            const std::int32_t end = note->Start + note->Length;
            std::int32_t from = note->Start;
            std::uint8_t expression = ExpressionAt(*note, from);
            for (std::size_t p = 0; from < end; ++p) {
                while (p < note->Expression.size() && note->Expression[p].Frame <= from)
                    ++p;
                const std::int32_t to = p < note->Expression.size() ? std::min(end, note->Expression[p].Frame) : end;
                if (to > firstFrame_ && from < lastFrame) {
                    const double w = std::max(1.0, (to - from) * pixelsPerFrame_);
                    QColor shade = colour;
                    shade.setAlphaF((0.25 + 0.75 * note->Velocity / 127.0 * expression / 127.0) * (heard ? 1.0 : 0.25));
                    drawn.push_back({v, QRectF(XOf(from), y, w, height), shade, &*note});
                }
                from = to;
                if (p < note->Expression.size())
                    expression = note->Expression[p].Value;
            }
        }
    }
    return drawn;
}

QString PianoRoll::NoteTextAt(QPointF point) const
{
    if (point.x() < TimeLeft())
        return {};
    for (const DrawnNote& note : DrawnNotes()) {
        if (!note.Place.adjusted(-1, -1, 1, 1).contains(point))
            continue;
        const Note& n = *note.Source;
        return QStringLiteral("%1 (%2), voice %3: frames %4 to %5, velocity %6")
            .arg(KeyName(n.Key))
            .arg(n.Key)
            .arg(QLatin1String(VoiceNames[note.Voice]))
            .arg(n.Start)
            .arg(n.Start + n.Length)
            .arg(n.Velocity);
    }
    return {};
}

QString PianoRoll::DrawTimeGrid(QPainter& painter) const
{
    const QPalette& colours = palette();
    QColor minor = colours.color(QPalette::Mid);
    minor.setAlphaF(0.35);
    const QColor major = colours.color(QPalette::Mid);
    const double top = fontMetrics().height() + 6;
    const double lastFrame = firstFrame_ + VisibleFrames();
    const double baseline = top - 4;
    const auto line = [&](double frame, const QColor& colour, double from) {
        const double x = XOf(frame);
        painter.setPen(colour);
        painter.drawLine(QPointF(x, from), QPointF(x, height()));
    };
    const auto label = [&](double frame, const QString& text) {
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QPointF(XOf(frame) + 2, baseline), text);
    };
    QString unit;
    switch (ShownAxis()) {
    case Axis::Bars: {
        // Beats and bars are the file's quarter notes and 4/4 bars, through
        // its tempo map (a row a sixteenth), so that they fall where a
        // notation program puts them also where the song changes speed.
        const Timing& time = model_.Time;
        const double beatTicks = std::max<int>(time.TicksPerQuarter, 1), barTicks = 4 * beatTicks;
        constexpr double LastFrame = 1 << 30;
        const double firstTick = time.TickOf(std::int32_t(std::clamp(std::floor(firstFrame_), 0.0, LastFrame)));
        const double lastTick = time.TickOf(std::int32_t(std::clamp(std::ceil(lastFrame), 0.0, LastFrame)));
        // The view's average: a tempo map changes the width of a beat only a little.
        const double beatPixels = VisibleFrames() * pixelsPerFrame_ / std::max(1.0, (lastTick - firstTick) / beatTicks);
        if (beatPixels >= MinimumLineGap)
            for (double t = std::floor(firstTick / beatTicks) * beatTicks; t <= lastTick; t += beatTicks)
                line(time.FrameAt(t), minor, top);
        if (4 * beatPixels >= MinimumLineGap)
            for (double t = std::floor(firstTick / barTicks) * barTicks; t <= lastTick; t += barTicks)
                line(time.FrameAt(t), major, top - 4);
        double labelled = barTicks;
        while (labelled / beatTicks * beatPixels < MinimumLabelGap && labelled < 1e15)
            labelled *= 2;
        for (double t = std::floor(firstTick / labelled) * labelled; t <= lastTick; t += labelled)
            label(time.FrameAt(t), QString::number(std::llround(t / barTicks) + 1));
        unit = QStringLiteral("Bar");
        break;
    }
    case Axis::Frames: {
        const double step = RoundStep(MinimumLabelGap / pixelsPerFrame_);
        for (double f = std::floor(firstFrame_ / step) * step; f <= lastFrame; f += step) {
            line(f, major, top - 4);
            label(f, QString::number(qint64(std::llround(f))));
        }
        unit = QStringLiteral("Frame");
        break;
    }
    case Axis::Seconds: {
        const double step = RoundStep(MinimumLabelGap / pixelsPerFrame_ / frameRate_) * frameRate_;
        for (double f = std::floor(firstFrame_ / step) * step; f <= lastFrame; f += step) {
            line(f, major, top - 4);
            label(f, SecondsText(f / frameRate_));
        }
        unit = QStringLiteral("Sec");
        break;
    }
    }
    return unit;
}

void PianoRoll::DrawLanes(QPainter& painter) const
{
    const QPalette& colours = palette();
    const QFontMetricsF metrics(painter.font());
    for (std::size_t v = 0; v < VoiceCount; ++v) {
        const QRectF lane = LaneOf(v);
        if (lane.isEmpty())
            continue;
        const bool heard = (audible_ >> v) & 1;
        QColor tint = heard ? VoiceColour(v) : colours.color(QPalette::Mid);
        tint.setAlphaF(heard ? 0.08 : 0.18);
        painter.fillRect(lane.adjusted(TimeLeft(), 0, 0, 0), tint);
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(lane.bottomLeft(), lane.bottomRight());
        // The lane's name on top of its label strip, the Cs below it.
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        QColor nameColour = VoiceColour(v);
        if (!heard)
            nameColour.setAlphaF(0.45);
        painter.setPen(nameColour);
        const QRectF nameRect(4, lane.top() + 1, TimeLeft() - 6, metrics.height());
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop, QLatin1String(VoiceNames[v]));
        painter.restore();
        const auto [low, high] = keyRange_[v];
        QColor gridColour = colours.color(QPalette::Mid);
        gridColour.setAlphaF(0.45);
        double lastLabel = -1e9;
        for (int key = std::max(0, low - 1); key <= std::min(127, high + 1); ++key) {
            if (key % 12 != 0)
                continue;
            const double y = YOfKey(v, key);
            painter.setPen(QPen(gridColour, 1, Qt::DotLine));
            painter.drawLine(QPointF(TimeLeft(), y), QPointF(width(), y));
            const QRectF text(2, y - metrics.height() / 2, TimeLeft() - 6, metrics.height());
            if (text.intersects(nameRect) || std::abs(lastLabel - y) < metrics.height() ||
                text.top() < lane.top() || text.bottom() > lane.bottom() + 2)
                continue;
            painter.setPen(colours.color(QPalette::Text));
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, KeyName(key));
            lastLabel = y;
        }
    }
}

void PianoRoll::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    DrawLanes(painter);
    painter.save();
    painter.setClipRect(QRectF(TimeLeft(), 0, width() - TimeLeft(), height()));
    const QString unit = DrawTimeGrid(painter);
    painter.setPen(Qt::NoPen);
    for (const DrawnNote& note : DrawnNotes())
        painter.fillRect(note.Place, note.Colour);
    if (playhead_ >= 0) {
        const double x = XOf(playhead_);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    painter.restore();
    // The axis says what it counts, in the corner above the lane names.
    QFont bold = painter.font();
    bold.setBold(true);
    painter.save();
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(4, 0, TimeLeft() - 6, fontMetrics().height() + 4), Qt::AlignLeft | Qt::AlignBottom, unit);
    painter.restore();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QPointF(TimeLeft(), 0), QPointF(TimeLeft(), height()));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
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

bool PianoRoll::MoveByKey(int key)
{
    const double page = VisibleFrames();
    const double middle = TimeLeft() + (width() - TimeLeft()) / 2.0;
    switch (key) {
    case Qt::Key_Left: SetFirstFrame(firstFrame_ - page / 8); break;
    case Qt::Key_Right: SetFirstFrame(firstFrame_ + page / 8); break;
    case Qt::Key_Up:
    case Qt::Key_PageUp: SetFirstFrame(firstFrame_ - page); break;
    case Qt::Key_Down:
    case Qt::Key_PageDown: SetFirstFrame(firstFrame_ + page); break;
    case Qt::Key_Home: SetFirstFrame(0); break;
    case Qt::Key_End: SetFirstFrame(model_.FrameCount); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: Zoom(1.25, middle); break;
    case Qt::Key_Minus: Zoom(0.8, middle); break;
    default: return false;
    }
    return true;
}

void PianoRoll::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier) || !MoveByKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool PianoRoll::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString note = NoteTextAt(help->pos());
        QToolTip::showText(help->globalPos(), note.isEmpty() ? toolTip() : note, this);
        return true;
    }
    return QWidget::event(event);
}

void PianoRoll::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void PianoRoll::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace velmora
