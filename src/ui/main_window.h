#pragma once
// The station's full-screen browsing window: the blue strip with the folder lists, counters and
// the command buttons, and the canvas. It shows the station session and runs its commands; each
// control keeps its design name as its objectName (main_window_controls.h), and the window is
// registered with the host as StationWindow::main while it lives.

#include <QWidget>

#include <string>
#include <vector>

class PhotoCanvas;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace catalogue
{
class StationSession;
}

namespace ui
{

class MainWindow : public QWidget
{
    Q_OBJECT
  public:
    // All controls in their designed state, observing `session` (which must outlive the
    // window's showing of it). The window is not shown.
    explicit MainWindow(catalogue::StationSession &session);
    ~MainWindow() override;

    // Lays the window out at its design size, then shows it full-screen on the primary screen.
    void showFullScreenOnPrimary();
    // The canvas, strip, views over the canvas area and marker, placed for the window's size.
    void layOutControls();
    // A zoomed canvas goes back to the fitted view; every command from a key, button or menu
    // item runs this first.
    void returnToFittedView();
    // The session's shown photo in the full view, with its position, file name and marker, or
    // none of them for an empty photo list. While the overview or the compare view covers the
    // canvas, the canvas is left alone: they show the photo.
    void showSessionPhotoInFullView();
    // The menu a right click on the photo opens, at the release point `x`, `y` of `canvas`.
    void openStationMenu(PhotoCanvas *canvas, int x, int y);

    PhotoCanvas *canvas() const { return canvas_; }
    // The session the window shows; its views and keys run their commands on it.
    catalogue::StationSession &session() const { return session_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    catalogue::StationSession &session_;
    PhotoCanvas *canvas_ = nullptr;
    QLabel *positionStrip_ = nullptr;
    QLabel *fileNameLabel_ = nullptr;
    QLabel *totalLabel_ = nullptr;
    QLabel *selectedCountLabel_ = nullptr;
    QLabel *selectedMarker_ = nullptr;
    QComboBox *sourceList_ = nullptr;
    QComboBox *projectList_ = nullptr;
    QPushButton *selectButton_ = nullptr;
    QPushButton *deleteButton_ = nullptr;
    QPushButton *overviewButton_ = nullptr;
    QPushButton *compareButton_ = nullptr;
    QPushButton *previousButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QTimer *pageTimer_ = nullptr;
    QMenu *stationMenu_ = nullptr;
    std::string shownFileName_; // whole, while the label may show it shortened

    // The constructor's steps.
    void buildStripTexts();
    void buildButtons();
    void buildListsAndCounters();
    void buildSelectedMarker();
    void buildMenu();
    void connectCommands();
    void bindWindowKeys();
    void observeSession();

    // Session observers.
    void showFolders();
    void showCounts();
    void showSelectedMarker();
    void showSelectedCount();
    void showFileName(const std::string &name);
    void placeFileName();

    void pageByClick(int x);
    void toggleZoom();
};

// The main window registered with the host; nullptr while none is. A desktop key's press reaches
// the station as the key alone (command_hotkeys.h): its command finds the window here.
MainWindow *stationMainWindow();

} // namespace ui
