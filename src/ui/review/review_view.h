#pragma once
// The review that ends the customer's choice: the picks (the project folder's photos) in shoot
// order as a grid with the overview's cells and thumbnails, over the whole window, with what
// they come to against the package (已选N/M张, and past it 超出K张 × P元 = T元). Opened by 完成
// on the strip (or W). Delete takes the outlined pick back, by the same rule as everywhere;
// 返回 (or Esc, G) goes back to choosing; 确认 ends the choice. Every button is reached with Tab
// as well, and a command key Enter presses the button that has the focus. A view of the window
// (ui/station_view.h).

#include "ui/station_view.h"

#include <QWidget>

#include <string>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace selvana::catalogue
{
class StationSession;
}
namespace selvana::files
{
class HostFiles;
}

namespace selvana::ui
{

class OverviewGrid;
class StationMessages;

class ReviewView : public QWidget, public StationView
{
    Q_OBJECT
  public:
    // Hidden until opened; `window` is the main window it covers.
    ReviewView(catalogue::StationSession &session, QWidget *window);

    OverviewGrid *grid() const { return grid_; } // nullptr before the review was first opened
    QLabel *countLabel() const { return count_; }
    QLabel *extrasLabel() const { return extras_; }
    QPushButton *backButton() const { return back_; }
    QPushButton *confirmButton() const { return confirm_; }

    bool isOpen() const override;
    // Opens over the whole window, the first pick outlined; refused before a customer.
    bool open(QRect area) override;
    bool close() override;
    void setArea(QRect area) override;
    bool commandKey(CommandKey key) override;

  signals:
    void backRequested();                            // 返回, Esc or G
    void confirmRequested();                         // 确认
    void takeBackRequested(const std::string &name); // Delete on a pick
    void undoRequested();                            // Ctrl+Z or Backspace

  protected:
    void keyPressEvent(QKeyEvent *event) override; // Esc on a button: 返回

  private:
    catalogue::StationSession &session_;
    QWidget *window_;
    OverviewGrid *grid_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *extras_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *confirm_ = nullptr;

    void build();
    // The grid and the texts show the session's picks again.
    void followSession();
    void takeBack(int index);
};

// 确认: writes 选片单.csv into the customer's folder, prints it when cif.ini names a printer (a
// printer that fails is said and costs nothing else), then locks the choice. False, and said,
// when the sheet or the lock could not be written: the choice is then not confirmed.
bool confirmChoice(catalogue::StationSession &session, files::HostFiles &files,
                   StationMessages &messages);

inline constexpr char choiceConfirmedMessage[] = "选片已确认，谢谢！";
inline constexpr char choiceNotLockedMessage[] = "选片单已保存，但选片未能确认，请再试一次";

} // namespace selvana::ui
