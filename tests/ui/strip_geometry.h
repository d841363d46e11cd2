#pragma once
// What a customer would see wrong on the main window's strip, from the widgets' own geometry:
// a control outside the window, two controls over each other, a text cut short (wider than its
// control), or a text smaller than the strip's texts are at 1920 × 1080. Each fault is one line.

#include "ui/main_window_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

inline std::vector<std::string> stripFaults(QWidget *window, int leastTextPixels = 20)
{
    using namespace selvana::ui;
    const selvana::ui::Control controls[] = {
        mainWindow::sourceCaption,  mainWindow::sourceList,    mainWindow::totalLabel,
        mainWindow::projectCaption, mainWindow::projectList,   mainWindow::selectedCountLabel,
        mainWindow::shortlistCount, mainWindow::selectButton,  mainWindow::deleteButton,
        mainWindow::overviewButton, mainWindow::compareButton, mainWindow::picksButton,
        mainWindow::stripNote,      mainWindow::fileNameLabel, mainWindow::positionStrip,
    };
    std::vector<std::string> faults;
    std::vector<std::pair<std::string, QRect>> placed;
    for (const selvana::ui::Control &control : controls) {
        std::string name = control.name;
        auto *widget = window->findChild<QWidget *>(QString::fromUtf8(control.name));
        if (!widget) {
            faults.push_back(name + " missing");
            continue;
        }
        if (!widget->isVisibleTo(window))
            continue;
        QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().contains(rect))
            faults.push_back(name + " outside the window");
        for (const auto &[other, otherRect] : placed)
            if (rect.intersects(otherRect))
                faults.push_back(name + " over " + other);
        placed.emplace_back(name, rect);
        QString text;
        int room = widget->contentsRect().width();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
            room -= 8; // the button's frame
        } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
            text = list->currentText();
            room -= 24; // the drop-down arrow
        }
        QFontMetrics metrics(widget->font());
        if (metrics.horizontalAdvance(text) > room)
            faults.push_back(name + " cut short: " + text.toStdString());
        if (!text.isEmpty() && widget->font().pixelSize() < leastTextPixels)
            faults.push_back(name + " text of " + std::to_string(widget->font().pixelSize()) +
                             " px");
    }
    return faults;
}
