// How the windows are laid out and drawn: places from their forms, fonts
// close to the ones those places were made for, and room for every text.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>

#include <initializer_list>

class QGroupBox;
class QLabel;
class QWidget;

namespace velmora {

// One control with its name, place and caption in its window.
struct FormEntry {
    QWidget& Control;
    const char* Name;
    QRect Place;            // left, top, width, height within the parent
    const char* Caption;    // nullptr: the control shows no caption of its own
};

// Gives each control its name, place and caption.
void PlaceFormControls(std::initializer_list<FormEntry> form);

// The first family of `candidates` that the font database has; the last
// one when none is there (Qt then substitutes).
QString FirstAvailableFamily(const QStringList& candidates);

// The windows' text font: a Helvetica-like sans serif at 11 pixels, close to
// the metrics the places were made for.
QFont FormFont();

// The about box's title: a Times-like serif, 27 pixels, bold italic.
QFont TitleFont();

// Draws the group box's frame through the middle of its caption, as the
// places assume; Fusion would put the frame below the caption, onto the
// first row of controls.
void SetGroupBoxLook(QGroupBox& box);

// Widens every label and check box below `form` whose text would be cut
// off: right-aligned labels grow to the left so that they stay next to
// their fields, all others grow to the right.
void GiveTextsRoom(QWidget& form);

// The same for one label whose text has just changed.
void GiveTextRoom(QLabel& label);

}  // namespace velmora
