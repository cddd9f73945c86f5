// Where the windows open: wholly inside the available area of their screen,
// at any size and scale of the desktop.
#pragma once

#include <QRect>

class QWidget;

namespace velmora {

// `frame` made to fit `available`: no larger than it, then moved inside.
QRect FitInside(const QRect& frame, const QRect& available);

// Moves (and if need be shrinks) a top-level window so that its frame lies
// inside the available area of the screen it is on.
void KeepOnScreen(QWidget& window);

}  // namespace velmora
