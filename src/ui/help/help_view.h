#pragma once
// The help screen in the main window: every key and button of the station in one picture over
// the canvas area, opened by F1 or ?, closed by any key (or a click). Its text is a label's, so
// a screen reader reads it too. A view of the window (ui/station_view.h).

#include "ui/station_view.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace selvana::ui
{

class HelpView : public QWidget, public StationView
{
    Q_OBJECT
  public:
    explicit HelpView(QWidget *parent = nullptr);

    // The keys and buttons as shown, one row each: the key's or button's name, what it does.
    struct Row {
        const char *keys;
        const char *action;
    };
    static const std::vector<Row> &rows();
    QLabel *label() const { return label_; }

    bool isOpen() const override;
    bool open(QRect area) override;
    bool close() override;
    void setArea(QRect area) override;
    // Any command key closes the help and does nothing else.
    bool commandKey(CommandKey key) override;

  signals:
    void closeRequested(); // any key or a click

  protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    QLabel *label_;
};

} // namespace selvana::ui
