#pragma once
// The station's full-screen browsing window: the blue strip with the folder lists, counters and
// the command buttons, the canvas, and the views over the canvas area (ui/station_view.h). It
// shows the station session it is handed and runs its commands through the services it is
// handed; it makes and owns its views. Each control keeps its design name as its objectName
// (main_window_controls.h).

#include "ui/station_commands.h"
#include "ui/station_view.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPropertyAnimation;
class QMenu;
class QPushButton;
class QTimer;

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::picture
{
class LookAlikeGrouper;
}

namespace selvana::ui
{

class CompareView;
class MarkHeart;
class GroupView;
class HelpView;
class OverviewView;
class ReviewView;
class PhotoCanvas;
struct StationServices;

class MainWindow : public QWidget
{
    Q_OBJECT
  public:
    // All controls in their designed state, observing `session`; both it and `services` must
    // outlive the window. The window is not shown.
    MainWindow(catalogue::StationSession &session, StationServices &services);
    ~MainWindow() override;

    // Lays the window out at its design size, then shows it full-screen on the primary screen.
    void showFullScreenOnPrimary();
    // The canvas, strip, views over the canvas area and marker, placed for the window's size:
    // the strip in one row where all of it fits, else in as many as it takes.
    void layOutControls();
    // The strip's height: one row or more, as its groups fit the window's width.
    int stripHeight() const;
    // A zoomed canvas goes back to the fitted view; every command from a key, button or menu
    // item runs this first.
    void returnToFittedView();
    // The session's shown photo in the full view, with its position, file name and marker, or
    // none of them for an empty photo list. While a view covers the canvas, the canvas is left
    // alone: the view shows the photo.
    void showSessionPhotoInFullView();
    // A command key's press: its command runs on the fitted view, in the open view when that
    // view takes the key; nothing while a station message is open (the key may arrive before
    // the box has the keyboard, as a held key does).
    void runCommandKey(CommandKey key);
    // Opens `view` over the canvas area (closing the one open), or closes it when it is open.
    void toggleView(StationView &view);
    // Back to the full view of the session's shown photo.
    void closeView();
    // S: in the overview, the photos marked 候选 side by side (2 to 6 of them, else a note);
    // elsewhere the shown photo's look-alikes; in the side-by-side view, back to where it came
    // from (the overview, or the full view).
    void toggleSideBySide();
    // The menu a right click on the photo opens, at the release point `x`, `y` of `canvas`.
    void openStationMenu(PhotoCanvas *canvas, int x, int y);

    PhotoCanvas *canvas() const { return canvas_; }
    // The session the window shows; its views and keys run their commands on it.
    catalogue::StationSession &session() const { return session_; }
    StationServices &services() const { return services_; }
    StationCommands &commands() { return commands_; }
    OverviewView &overview() const { return *overview_; }
    CompareView &compare() const { return *compare_; }
    ReviewView &review() const { return *review_; }
    // 确认 in the review: the choice ends (the sheet, the printer, the lock) and the review closes.
    void confirmChoice();
    HelpView &help() const { return *help_; }
    GroupView &group() const { return *group_; }
    // The look-alike groups of the overview's photos, made from its cells' pictures.
    picture::LookAlikeGrouper &lookAlikes() const { return *lookAlikes_; }
    // The view open over the canvas area; nullptr on the full view.
    StationView *openView() const;
    // The menu's operations: 修改密码, 更改客户 (a closed login window changes nothing).
    void changePassword();
    void changeCustomer();
    // 选定 from a key, a button or a view: a pick that happened flashes its stamp on the photo.
    void selectShown();
    // 已选: the picks (the project folder) as the source, or back to the source before them.
    void togglePicksAsSource();
    // A brief note on the strip, gone after a few seconds.
    void showStripNote(const std::string &text);

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    catalogue::StationSession &session_;
    StationServices &services_;
    StationCommands commands_;
    PhotoCanvas *canvas_ = nullptr;
    QWidget *strip_ = nullptr;
    // The strip's groups, in order: the source, the picks, the buttons, the shown photo.
    QWidget *stripGroups_[4] = {};
    QWidget *buttonsGroup() const { return stripGroups_[2]; }
    QWidget *shownGroup() const { return stripGroups_[3]; }
    QLabel *sourceCaption_ = nullptr;
    QLabel *projectCaption_ = nullptr;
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
    QPushButton *picksButton_ = nullptr;
    QLabel *shortlistLabel_ = nullptr;
    QLabel *stripNote_ = nullptr;
    QTimer *noteTimer_ = nullptr;
    QLabel *pickStamp_ = nullptr;
    QPropertyAnimation *stampFade_ = nullptr;
    std::string sourceBeforePicks_; // the source 已选 goes back to
    QPushButton *previousButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QTimer *pageTimer_ = nullptr;
    QMenu *stationMenu_ = nullptr;
    OverviewView *overview_ = nullptr;
    CompareView *compare_ = nullptr;
    ReviewView *review_ = nullptr;
    MarkHeart *markHeart_ = nullptr;
    QPushButton *finishButton_ = nullptr;
    HelpView *help_ = nullptr;
    GroupView *group_ = nullptr;
    StationView *views_[5] = {}; // every view, for the layout
    picture::LookAlikeGrouper *lookAlikes_ = nullptr;
    QLabel *groupNote_ = nullptr;
    QTimer *groupNoteTimer_ = nullptr;
    StationView *activeView_ = nullptr;
    bool sideBySideFromOverview_ = false; // the group view shows the overview's chosen photos

    // The constructor's steps.
    void buildStripTexts();
    void buildButtons();
    void buildListsAndCounters();
    void buildSelectedMarker();
    void buildStripLayout();
    void placeStripGroups();
    void refitStrip();
    void buildMenu();
    void connectCommands();
    void bindWindowKeys();
    void observeSession();
    void makeViews();

    // Session observers.
    void showFolders();
    void showCounts();
    void showSelectedMarker();
    void showSelectedCount();
    void showFileName(const std::string &name);
    void showShortlist();
    void buildShortlistControls();
    void showPosition();
    void flashPick();

    void pageByClick(int x);
    void showGroupNote(const char *text);
    void closeSideBySide();
    void toggleZoom();
};

} // namespace selvana::ui
