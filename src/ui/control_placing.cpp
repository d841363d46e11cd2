/*
 * Thin factories for the station's controls. Each one creates its widget under `parent`, gives it
 * its control name and place through placeControl, and then sets the few looks the station expects
 * from that kind of control. The caller gets a typed pointer back, and Qt's parent ownership frees
 * the widget.
 */
#include "ui/control_placing.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>

namespace selvana::ui
{

QWidget *addGroupBox(QWidget *parent, Control control, QRect rect)
{
    return placeControl(new QGroupBox(parent), control, rect);
}

QLabel *addLabel(QWidget *parent, Control control, QRect rect, const char *text)
{
    auto *label = placeControl(new QLabel(QString::fromUtf8(text), parent), control, rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit *addPasswordBox(QWidget *parent, Control control, QRect rect)
{
    auto *edit = placeControl(new QLineEdit(parent), control, rect);
    // Typed characters are hidden behind the mask character.
    edit->setEchoMode(QLineEdit::Password);
    // Qt shows "●" by default; the station has always shown "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Lifts QLineEdit's default limit of 32767 characters.
    edit->setMaxLength(INT_MAX);
    return edit;
}

QPushButton *addButton(QWidget *parent, Control control, QRect rect, const char *text)
{
    return placeControl(new QPushButton(QString::fromUtf8(text), parent), control, rect);
}

} // namespace selvana::ui
