/*
 * Keeps control texts as the caller's raw bytes and converts them only for display. Labels,
 * buttons and list items store those bytes in a Qt property or in the item data, so chosenItem
 * returns exactly the bytes addListItem was given; edit boxes take UTF-8 directly. Station windows
 * carry an int mark that shownStationWindow searches for among the top-level widgets.
 */
#include "ui/window_controls.h"

#include "files/text_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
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

const char *const stationWindowProperty = "selvanaStationWindow";

} // namespace

void markStationWindow(QWidget *widget, StationWindow window)
{
    widget->setProperty(stationWindowProperty, static_cast<int>(window));
}

QWidget *shownStationWindow(StationWindow window)
{
    // The first visible match in top-level order wins; a marked window that is hidden is skipped.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QVariant mark = widget->property(stationWindowProperty);
        if (mark.isValid() && mark.toInt() == static_cast<int>(window) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void setThemedDrawing(int style)
{
    // Captured on the first call, before this call sets any style, so a later call can go back
    // from Fusion to the platform's own style.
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
    // An index of -1 means nothing is chosen; otherwise the item data holds the original bytes,
    // not the shown text.
    int index = list->currentIndex();
    return index < 0 ? std::string() : fromBytes(list->itemData(index).toByteArray());
}

void addListItem(QComboBox *list, const std::string &text)
{
    // QComboBox makes the first item added to an empty list current, so only that first add is
    // undone.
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
