#include "ui/window_controls.h"

#include "files/text_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QWidget>

namespace selvana::ui
{

namespace
{

const char *const bytesProperty = "selvanaBytes";

QByteArray toBytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromBytes(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

[[noreturn]] void missingControl(Control control, const char *kind)
{
    qFatal("station window %d has no %s named \"%s\"", static_cast<int>(control.window), kind,
           control.name);
}

// The control as a drop-down list; nullptr while its window is not open.
QComboBox *listOf(const WindowControls &controls, Control control)
{
    QWidget *widget = controls.widget(control);
    if (!widget)
        return nullptr;
    auto *combo = qobject_cast<QComboBox *>(widget);
    if (!combo)
        missingControl(control, "drop-down list");
    return combo;
}

} // namespace

void WindowControls::registerWindow(StationWindow window, QWidget *widget)
{
    windows_[static_cast<int>(window)] = widget;
}

void WindowControls::unregisterWindow(StationWindow window, QWidget *widget)
{
    if (windows_[static_cast<int>(window)] == widget)
        windows_[static_cast<int>(window)] = nullptr;
}

QWidget *WindowControls::window(StationWindow window) const
{
    return windows_[static_cast<int>(window)];
}

QWidget *WindowControls::widget(Control control) const
{
    QWidget *top = window(control.window);
    if (!top)
        return nullptr;
    QString name = QString::fromUtf8(control.name);
    if (top->objectName() == name)
        return top;
    QWidget *found = top->findChild<QWidget *>(name);
    if (!found)
        missingControl(control, "control");
    return found;
}

std::string WindowControls::text(Control control) const
{
    QWidget *w = widget(control);
    if (!w)
        return {};
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return chosenItem(combo);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return fromBytes(edit->text().toUtf8());
    if (w->property(bytesProperty).isValid())
        return fromBytes(w->property(bytesProperty).toByteArray());
    if (auto *label = qobject_cast<QLabel *>(w))
        return fromBytes(label->text().toUtf8());
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return fromBytes(button->text().toUtf8());
    missingControl(control, "control with a text");
}

void WindowControls::setText(Control control, const std::string &text)
{
    QWidget *w = widget(control);
    if (w && !setControlText(w, text))
        missingControl(control, "control with a text");
}

int WindowControls::index(Control control) const
{
    QComboBox *combo = listOf(*this, control);
    return combo ? combo->currentIndex() : -1;
}

void WindowControls::setIndex(Control control, int index)
{
    if (QComboBox *combo = listOf(*this, control))
        chooseListItem(combo, index);
}

int WindowControls::itemCount(Control control) const
{
    QComboBox *combo = listOf(*this, control);
    return combo ? combo->count() : 0;
}

void WindowControls::addItem(Control control, const std::string &text)
{
    if (QComboBox *combo = listOf(*this, control))
        addListItem(combo, text);
}

void WindowControls::clearItems(Control control)
{
    if (QComboBox *combo = listOf(*this, control))
        combo->clear();
}

void WindowControls::processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowControls::setThemedDrawing(int style)
{
    static const QString platformStyle = QApplication::style()->name();
    if (style >= 1 && style <= 3)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    else
        QApplication::setStyle(QStyleFactory::create(platformStyle));
}

bool setControlText(QWidget *widget, const std::string &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setProperty(bytesProperty, toBytes(text));
        label->setText(files::displayText(text));
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setProperty(bytesProperty, toBytes(text));
        button->setText(files::displayText(text));
    } else {
        return false;
    }
    return true;
}

std::string chosenItem(const QComboBox *list)
{
    int index = list->currentIndex();
    return index < 0 ? std::string() : fromBytes(list->itemData(index).toByteArray());
}

void addListItem(QComboBox *list, const std::string &text)
{
    bool wasEmpty = list->count() == 0;
    list->addItem(files::displayText(text), toBytes(text));
    if (wasEmpty)
        list->setCurrentIndex(-1); // a filled list starts with no item chosen
}

void chooseListItem(QComboBox *list, int index)
{
    // Only the user's choice (QComboBox::activated) counts as an item-chosen event.
    list->setCurrentIndex(index < list->count() ? index : -1);
}

} // namespace selvana::ui
