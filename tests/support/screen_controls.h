#pragma once
// The station's windows and their controls as a test finds them on the screen: a station window
// by its mark (the top-level widget the station marked as that window), a control by its design
// name inside it. Texts are byte strings, as the station's own (ui/window_controls.h).

#include "ui/window_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

class ScreenControls
{
  public:
    // The top-level widget marked as `window` (shown or not); nullptr while none exists.
    QWidget *window(selvana::ui::StationWindow window) const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            QVariant mark = widget->property("selvanaStationWindow");
            if (mark.isValid() && mark.toInt() == static_cast<int>(window))
                return widget;
        }
        return nullptr;
    }

    // The control's widget; nullptr while its window does not exist. A control its window lacks
    // fails the test.
    QWidget *widget(selvana::ui::Control control) const
    {
        QWidget *top = window(control.window);
        if (!top)
            return nullptr;
        QString name = QString::fromUtf8(control.name);
        if (top->objectName() == name)
            return top;
        QWidget *found = top->findChild<QWidget *>(name);
        EXPECT_NE(found, nullptr) << "no control " << control.name;
        return found;
    }

    std::string text(selvana::ui::Control control) const
    {
        QWidget *w = widget(control);
        if (!w)
            return {};
        if (auto *combo = qobject_cast<QComboBox *>(w))
            return selvana::ui::chosenItem(combo);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return bytes(edit->text().toUtf8());
        if (w->property("selvanaBytes").isValid())
            return bytes(w->property("selvanaBytes").toByteArray());
        if (auto *label = qobject_cast<QLabel *>(w))
            return bytes(label->text().toUtf8());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            return bytes(button->text().toUtf8());
        ADD_FAILURE() << "no text on " << control.name;
        return {};
    }

    void setText(selvana::ui::Control control, const std::string &text) const
    {
        if (QWidget *w = widget(control))
            EXPECT_TRUE(selvana::ui::setControlText(w, text)) << control.name;
    }

    int index(selvana::ui::Control control) const
    {
        QComboBox *combo = list(control);
        return combo ? combo->currentIndex() : -1;
    }

    void setIndex(selvana::ui::Control control, int index) const
    {
        if (QComboBox *combo = list(control))
            selvana::ui::chooseListItem(combo, index);
    }

    int itemCount(selvana::ui::Control control) const
    {
        QComboBox *combo = list(control);
        return combo ? combo->count() : 0;
    }

    void addItem(selvana::ui::Control control, const std::string &text) const
    {
        if (QComboBox *combo = list(control))
            selvana::ui::addListItem(combo, text);
    }

    void clearItems(selvana::ui::Control control) const
    {
        if (QComboBox *combo = list(control))
            combo->clear();
    }

    // Dispatches all pending window events, then returns.
    static void processEvents()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    static void setThemedDrawing(int style) { selvana::ui::setThemedDrawing(style); }

  private:
    static std::string bytes(const QByteArray &bytes)
    {
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    QComboBox *list(selvana::ui::Control control) const
    {
        QWidget *w = widget(control);
        auto *combo = qobject_cast<QComboBox *>(w);
        EXPECT_TRUE(!w || combo) << control.name << " is no drop-down list";
        return combo;
    }
};

inline const ScreenControls screenControls;
