#pragma once
// Controls made with their names and designed places, as the station addresses them; `parent`
// is the window or a group box. The windows add their own looks on top.

#include "ui/window_controls.h"

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace selvana::ui
{

// Gives a new widget its control's name and designed place.
template <typename Widget> Widget *placeControl(Widget *widget, Control control, QRect rect)
{
    widget->setObjectName(QString::fromUtf8(control.name));
    widget->setGeometry(rect);
    return widget;
}

QWidget *addGroupBox(QWidget *parent, Control control, QRect rect);
// A single line, left-aligned and centred vertically.
QLabel *addLabel(QWidget *parent, Control control, QRect rect, const char *text);
// A single-line box that shows every typed character as "*", with no length limit of its own.
QLineEdit *addPasswordBox(QWidget *parent, Control control, QRect rect);
QPushButton *addButton(QWidget *parent, Control control, QRect rect, const char *text);

} // namespace selvana::ui
