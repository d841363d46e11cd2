#include "ui/main_window.h"

#include "files/text_display.h"
#include "picture/look_alike_grouper.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/compare/compare_view.h"
#include "ui/control_placing.h"
#include "ui/group/group_view.h"
#include "ui/help/help_view.h"
#include "ui/login_window.h"
#include "ui/main_window_controls.h"
#include "ui/main_window_guard.h"
#include "ui/overview/overview_view.h"
#include "ui/password_window.h"
#include "ui/staff_prompts.h"
#include "ui/station_colours.h"
#include "ui/station_services.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace selvana::ui
{

namespace
{

const QRect designRect(0, 0, 968, 732);

// 已选 sits on the photo, whose colours may be anything (a red dress, a light sky): its text
// gets a backing of its own, none while it is empty.
class SelectedMarker : public QLabel
{
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!text().isEmpty())
            QPainter(this).fillRect(rect(), selectedMarkerBacking);
        QLabel::paintEvent(event);
    }
};

QFont songFont(int pixelHeight, int weight)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void paintStrip(QWidget *widget, QColor text, QColor background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
}

QLabel *makeStripLabel(QWidget *parent, Control control, QRect rect, const char *text, QFont font,
                       Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    placeControl(label, control, rect);
    label->setText(QString::fromUtf8(text));
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    paintStrip(label, stripText, stripBlue);
    return label;
}

QComboBox *makeFolderList(QWidget *parent, Control control, QRect rect)
{
    auto *combo = placeControl(new QComboBox(parent), control, rect);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    combo->setFocusPolicy(Qt::NoFocus); // Enter and the arrows belong to the photo commands
    paintStrip(combo, stripText, stripBlue);
    // A style sheet with a border of its own replaces the themed look's pale gradient, closed
    // and opened: white on the strip's blue, the chosen item in reverse.
    combo->setStyleSheet(QStringLiteral("QComboBox { color: %1; background-color: %2;"
                                        " border: 1px solid %1; padding: 0px 2px; }"
                                        "QComboBox QAbstractItemView { color: %1;"
                                        " background-color: %2; border: 1px solid %1;"
                                        " outline: none; }"
                                        "QComboBox QAbstractItemView::item { min-height: 20px; }"
                                        "QComboBox QAbstractItemView::item:selected { color: %2;"
                                        " background-color: %1; }")
                             .arg(stripText.name(), stripBlue.name()));
    // The themed look draws the opened list as a menu, which ignores the item rules above.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    combo->view()->setMinimumHeight(160); // the opened list is at least 160 pixels high
    return combo;
}

QPushButton *makeButton(QWidget *parent, Control control, QRect rect, const char *text,
                        bool visible)
{
    QPushButton *button = addButton(parent, control, rect, text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setVisible(visible);
    return button;
}

// The folder of the list's item `index`.
std::string listedFolder(QComboBox *list, int index)
{
    QByteArray bytes = list->itemData(index).toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void fillFolderList(QComboBox *list, const std::vector<std::string> &folders)
{
    list->clear();
    for (const std::string &folder : folders)
        addListItem(list, folder);
}

// Chooses `folder` in the list as the program (raising no item-chosen event); none when absent.
void chooseFolderInList(QComboBox *list, const std::vector<std::string> &folders,
                        const std::string &folder)
{
    auto found = std::find(folders.begin(), folders.end(), folder);
    chooseListItem(list, found == folders.end() ? -1 : int(found - folders.begin()));
}

} // namespace

MainWindow::MainWindow(catalogue::StationSession &session, StationServices &services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), session_(session),
      services_(services), commands_(session, services.messages)
{
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QString());
    setGeometry(designRect);
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Created bottom first, in the design's order: a later sibling is drawn above an earlier one.
    canvas_ = placeControl(new PhotoCanvas(this), mainWindow::canvas, QRect(80, 232, 848, 408));
    buildStripTexts();
    buildButtons();
    buildListsAndCounters();
    buildSelectedMarker();
    buildMenu();
    connectCommands();
    bindWindowKeys();
    observeSession();
    makeViews(); // after the window's own observers: a view follows the session after them

    markStationWindow(this, StationWindow::main);
    guardMainWindow(this, session_);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildStripTexts()
{
    positionStrip_ = makeStripLabel(this, mainWindow::positionStrip, QRect(0, 0, 99, 32), "",
                                    songFont(21, 700), Qt::AlignRight);
    fileNameLabel_ = makeStripLabel(this, mainWindow::fileNameLabel, QRect(0, 0, 0, 32), "",
                                    songFont(14, 400), Qt::AlignRight);
}

void MainWindow::buildButtons()
{
    deleteButton_ = makeButton(this, mainWindow::deleteButton, QRect(816, 5, 80, 24), "删除", true);
    overviewButton_ =
        makeButton(this, mainWindow::overviewButton, QRect(912, 5, 80, 24), "总览", true);
    compareButton_ =
        makeButton(this, mainWindow::compareButton, QRect(1008, 5, 80, 24), "比较", true);

    pageTimer_ = new QTimer(this);
    pageTimer_->setObjectName(QString::fromUtf8(mainWindow::pageTimer.name));
    pageTimer_->setInterval(0); // a period of 0 keeps it stopped: no photo advances by itself

    // The hidden page buttons of the design, kept for what still presses them by name.
    nextButton_ = makeButton(this, mainWindow::nextButton, QRect(560, 264, 80, 32), ">>>>", false);
    previousButton_ =
        makeButton(this, mainWindow::previousButton, QRect(288, 264, 80, 32), "<<<<", false);
    selectButton_ = makeButton(this, mainWindow::selectButton, QRect(720, 5, 80, 24), "选定", true);
}

// The design stacks the counters and the captions between the two lists.
void MainWindow::buildListsAndCounters()
{
    projectList_ = makeFolderList(this, mainWindow::projectList, QRect(480, 8, 144, 20));
    totalLabel_ = makeStripLabel(this, mainWindow::totalLabel, QRect(280, 6, 80, 24), "",
                                 songFont(20, 400), Qt::AlignLeft);
    selectedCountLabel_ =
        makeStripLabel(this, mainWindow::selectedCountLabel, QRect(632, 6, 80, 24), "",
                       songFont(20, 400), Qt::AlignLeft);
    makeStripLabel(this, mainWindow::sourceCaption, QRect(56, 6, 72, 24), "相片源：",
                   songFont(20, 400), Qt::AlignLeft);
    makeStripLabel(this, mainWindow::projectCaption, QRect(384, 6, 96, 24), "项目相片：",
                   songFont(20, 400), Qt::AlignLeft);
    sourceList_ = makeFolderList(this, mainWindow::sourceList, QRect(128, 8, 144, 20));
    // The item-chosen events are the user's choices only (activated), never a choice by program.
    connect(sourceList_, &QComboBox::activated, this, [this](int index) {
        returnToFittedView();
        commands_.chooseFolder(listedFolder(sourceList_, index),
                               &catalogue::StationSession::chooseSource);
    });
    connect(projectList_, &QComboBox::activated, this, [this](int index) {
        commands_.chooseFolder(listedFolder(projectList_, index),
                               &catalogue::StationSession::chooseProject);
    });
}

void MainWindow::buildSelectedMarker()
{
    selectedMarker_ =
        placeControl(new SelectedMarker(this), mainWindow::selectedMarker, QRect(408, 40, 80, 24));
    selectedMarker_->setFont(songFont(24, 400));
    selectedMarker_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    selectedMarker_->setAttribute(Qt::WA_TranslucentBackground);
    // A press on it is a canvas press.
    selectedMarker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    paintStrip(selectedMarker_, selectedMarkerText, Qt::transparent);
    selectedMarker_->setAutoFillBackground(false);
}

void MainWindow::buildMenu()
{
    stationMenu_ = new QMenu(QString::fromUtf8("菜单"), this);
    stationMenu_->setObjectName(QString::fromUtf8(mainWindow::stationMenu.name));
    const std::pair<const char *, void (*)(MainWindow &)> items[] = {
        {"修改密码", [](MainWindow &window) { window.changePassword(); }},
        {"更改客户", [](MainWindow &window) { window.changeCustomer(); }},
        {"套餐张数",
         [](MainWindow &window) {
             requestPackageSize(window.session_, window.services_.messages);
         }},
        {"退出", // stays the last item
         [](MainWindow &window) { requestQuit(window.session_, window.services_); }},
    };
    for (auto [caption, operation] : items)
        connect(stationMenu_->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, operation = operation] {
                    returnToFittedView();
                    operation(*this);
                });
}

// A command started from the window runs on the fitted view, as if the photo had never been
// zoomed.
void MainWindow::connectCommands()
{
    auto fittedFirst = [this](auto command) {
        return [this, command] {
            returnToFittedView();
            (commands_.*command)();
        };
    };
    connect(selectButton_, &QPushButton::clicked, this,
            fittedFirst(&StationCommands::selectCurrent));
    connect(deleteButton_, &QPushButton::clicked, this,
            fittedFirst(&StationCommands::deleteCurrent));
    connect(previousButton_, &QPushButton::clicked, this,
            fittedFirst(&StationCommands::showPrevious));
    connect(nextButton_, &QPushButton::clicked, this, fittedFirst(&StationCommands::showNext));
    connect(pageTimer_, &QTimer::timeout, this, fittedFirst(&StationCommands::showNext));
    connect(overviewButton_, &QPushButton::clicked, this, [this] { toggleView(*overview_); });
    connect(compareButton_, &QPushButton::clicked, this, [this] { toggleView(*compare_); });
    // Never while zoomed: the canvas reports no press then.
    connect(canvas_, &PhotoCanvas::leftPressed, this, [this](int x, int, int) { pageByClick(x); });
    connect(canvas_, &PhotoCanvas::rightReleased, this,
            [this](int x, int y, int) { openStationMenu(canvas_, x, y); });
    // Undo: keys of this window, never grabbed from the desktop.
    for (QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::Key_Backspace)})
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                fittedFirst(&StationCommands::undoLast));
}

// Z, G, C, S, F1 and ? are keys of this window only (shortcuts, not global grabs); Esc is the
// views' own.
void MainWindow::bindWindowKeys()
{
    connect(new QShortcut(QKeySequence(Qt::Key_Z), this), &QShortcut::activated, this,
            &MainWindow::toggleZoom);
    connect(new QShortcut(QKeySequence(Qt::Key_G), this), &QShortcut::activated, this,
            [this] { toggleView(*overview_); });
    connect(new QShortcut(QKeySequence(Qt::Key_C), this), &QShortcut::activated, this,
            [this] { toggleView(*compare_); });
    connect(new QShortcut(QKeySequence(Qt::Key_S), this), &QShortcut::activated, this,
            [this] { toggleView(*group_); });
    for (QKeySequence key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Question)})
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                [this] { toggleView(*help_); });
}

// The window shows the session: its folder lists, its photo and its counters.
void MainWindow::observeSession()
{
    using catalogue::StationSession;
    connect(&session_, &StationSession::foldersChanged, this, &MainWindow::showFolders);
    connect(&session_, &StationSession::photoListReloaded, this,
            [this] { services_.pictures.forgetPictures(); });
    connect(&session_, &StationSession::shownPhotoChanged, this,
            &MainWindow::showSessionPhotoInFullView);
    connect(&session_, &StationSession::changed, this, &MainWindow::showCounts);
    // Select and delete act on the photo the position text names, and only once the customer
    // can see it: paging never waits for a decode, so its picture may still be on its way.
    connect(&session_, &StationSession::aboutToActOnPhoto, this,
            [this](const std::string &path) { services_.pictures.waitForPhoto(canvas_, path); });
    // A long listing lets the windows' events through now and then.
    connect(&session_, &StationSession::listingGoesOn, this, [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
}

// The views over the canvas area: each asks the window for what only the window does.
void MainWindow::makeViews()
{
    lookAlikes_ = new picture::LookAlikeGrouper(this);
    overview_ = new OverviewView(session_, this, *lookAlikes_);
    connect(overview_, &OverviewView::closeRequested, this, &MainWindow::closeView);
    // Without the fitted-view step: the grid covers the canvas.
    connect(overview_, &OverviewView::selectRequested, this, [this] { commands_.selectCurrent(); });
    connect(overview_, &OverviewView::deleteRequested, this, [this] { commands_.deleteCurrent(); });
    connect(overview_, &OverviewView::undoRequested, this, [this] { commands_.undoLast(); });
    compare_ = new CompareView(session_, services_.pictures, this);
    connect(compare_, &CompareView::closeRequested, this, &MainWindow::closeView);
    connect(compare_, &CompareView::menuRequested, this, &MainWindow::openStationMenu);
    help_ = new HelpView(this);
    connect(help_, &HelpView::closeRequested, this, &MainWindow::closeView);
    group_ = new GroupView(
        session_, services_.pictures, *lookAlikes_,
        [this](int index) { return overview_->cellPicture(index); }, this);
    connect(group_, &GroupView::closeRequested, this, &MainWindow::closeView);
    connect(group_, &GroupView::selectRequested, this, [this] { commands_.selectCurrent(); });
    connect(group_, &GroupView::deleteRequested, this, [this] { commands_.deleteCurrent(); });
    connect(group_, &GroupView::noGroup, this, &MainWindow::showGroupNote);
    groupNote_ = makeStripLabel(this, mainWindow::groupNote, QRect(8, 40, 320, 32),
                                GroupView::noGroupNote, songFont(20, 400), Qt::AlignCenter);
    groupNote_->hide();
    groupNoteTimer_ = new QTimer(this);
    groupNoteTimer_->setSingleShot(true);
    groupNoteTimer_->setInterval(3000);
    connect(groupNoteTimer_, &QTimer::timeout, groupNote_, &QWidget::hide);
    views_[0] = overview_;
    views_[1] = compare_;
    views_[2] = help_;
    views_[3] = group_;
}

StationView *MainWindow::openView() const
{
    return activeView_ && activeView_->isOpen() ? activeView_ : nullptr;
}

void MainWindow::toggleView(StationView &view)
{
    bool wasOpen = openView() == &view;
    closeView();
    if (wasOpen)
        return;
    activeView_ = &view; // before it shows: the canvas is left alone from then on
    if (!view.open(canvas_->geometry())) {
        activeView_ = nullptr;
        return;
    }
    returnToFittedView();
}

void MainWindow::closeView()
{
    StationView *view = openView();
    activeView_ = nullptr;
    if (view && !view->close())
        showSessionPhotoInFullView(); // the canvas was left alone while the view covered it
}

void MainWindow::runCommandKey(CommandKey key)
{
    if (services_.messages.isOpen())
        return;
    returnToFittedView();
    if (StationView *view = openView(); view && view->commandKey(key))
        return;
    switch (key) {
    case CommandKey::select:
        commands_.selectCurrent();
        break;
    case CommandKey::remove:
        commands_.deleteCurrent();
        break;
    case CommandKey::previous:
        commands_.showPrevious();
        break;
    case CommandKey::next:
        commands_.showNext();
        break;
    }
}

void MainWindow::changePassword()
{
    showPasswordChangeWindow(services_.messages);
}

void MainWindow::changeCustomer()
{
    // The previous customer's lists and photo go at once.
    if (std::optional<std::string> customer = showLoginWindow(session_, services_))
        commands_.showLoggedInCustomer(*customer);
}

void MainWindow::showFolders()
{
    fillFolderList(sourceList_, session_.sourceFolders());
    fillFolderList(projectList_, session_.projectFolders());
    chooseFolderInList(sourceList_, session_.sourceFolders(), session_.sourceFolder());
    chooseFolderInList(projectList_, session_.projectFolders(), session_.projectFolder());
}

void MainWindow::showCounts()
{
    chooseFolderInList(sourceList_, session_.sourceFolders(), session_.sourceFolder());
    setControlText(totalLabel_, "共" + std::to_string(session_.photoList().size()) + "张");
    showSelectedCount();
    showSelectedMarker(); // the project folder may be another one now
}

// 已选 while the shown photo is in the project folder.
void MainWindow::showSelectedMarker()
{
    setControlText(selectedMarker_, session_.currentIsSelected() ? "已选" : "");
}

// 已选28张, or 已选28/30张 against the customer's package, in the warning colour past it; the
// text keeps to the label's width, smaller when the package makes it longer.
void MainWindow::showSelectedCount()
{
    std::optional<int> package = session_.packageSize();
    int selected = session_.selectedCount();
    std::string text = "已选" + std::to_string(selected);
    if (package)
        text += "/" + std::to_string(*package);
    setControlText(selectedCountLabel_, text + "张");
    bool exceeded = package && selected > *package;
    paintStrip(selectedCountLabel_, exceeded ? packageExceededText : stripText, stripBlue);
    QFont font = songFont(20, exceeded ? 700 : 400);
    while (font.pixelSize() > 12 &&
           QFontMetrics(font).horizontalAdvance(selectedCountLabel_->text()) >
               selectedCountLabel_->contentsRect().width())
        font.setPixelSize(font.pixelSize() - 1);
    selectedCountLabel_->setFont(font);
}

// The file name stands just left of the position text, which keeps to the strip's right end.
void MainWindow::placeFileName()
{
    constexpr int gap = 12;
    int right = positionStrip_->width() -
                QFontMetrics(positionStrip_->font()).horizontalAdvance(positionStrip_->text()) -
                gap;
    int left = 0; // the strip's buttons end before the name begins
    for (QPushButton *button : {deleteButton_, overviewButton_, compareButton_})
        left = std::max(left, button->geometry().right() + gap);
    QFontMetrics metrics(fileNameLabel_->font());
    // A name longer than the room keeps both ends (the running number is at the end).
    QString full = files::displayText(shownFileName_);
    fileNameLabel_->setText(metrics.elidedText(full, Qt::ElideMiddle, std::max(0, right - left)));
    int width = metrics.horizontalAdvance(fileNameLabel_->text()) + 2;
    fileNameLabel_->setGeometry(right - width, 0, width, positionStrip_->height());
}

void MainWindow::showSessionPhotoInFullView()
{
    if (session_.currentPhotoPath().empty()) {
        services_.pictures.showPictureFromFile(canvas_, ""); // no file: no picture
        setControlText(selectedMarker_, "");
        setControlText(positionStrip_, "");
        showFileName("");
        return;
    }
    // Never waits for a decode: a held key pages on at its own pace, every press counted, and
    // the picture follows as soon as it is decoded.
    if (!openView())
        services_.pictures.showPhoto(canvas_, session_.currentPhotoPath(),
                                     session_.neighbourPaths());
    showSelectedMarker();
    // A pick shown from the overview has no place on the list: its name and 已选 say what it is.
    setControlText(positionStrip_,
                   session_.showsPick()
                       ? std::string()
                       : positionText(session_.position(), session_.photoList().size()));
    showFileName(session_.currentName());
}

void MainWindow::showFileName(const std::string &name)
{
    shownFileName_ = name;
    setControlText(fileNameLabel_, name);
    placeFileName();
}

void MainWindow::returnToFittedView()
{
    canvas_->fitPicture();
    // A command moves on from the photo, or the overview or the compare view covers it: its
    // full resolution decoded ahead would only hold the cores from what comes next.
    canvas_->dropDecodeAhead();
    if (StationView *view = openView())
        view->fitPictures();
}

void MainWindow::toggleZoom()
{
    if (StationView *view = openView())
        view->toggleZoom();
    else
        canvas_->toggleZoom();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutControls();
}

void MainWindow::showFullScreenOnPrimary()
{
    // The first layout is for the design rectangle, before the window goes full-screen.
    setGeometry(designRect);
    layOutControls();
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    showFullScreen();
}

void MainWindow::layOutControls()
{
    QRect canvasArea(0, 32, width(), height() - 32);
    canvas_->setGeometry(canvasArea);
    services_.pictures.alsoFitInto(compareHalfArea(*canvas_));
    for (StationView *view : views_)
        if (view) // none while the constructor lays out
            view->setArea(canvasArea);
    positionStrip_->setGeometry(0, 0, width(), 32);
    placeFileName();
    selectedMarker_->move(width() / 2, 40);
}

void MainWindow::pageByClick(int x)
{
    // A press exactly on the middle pages back.
    if (x > canvas_->width() / 2.0)
        commands_.showNext();
    else
        commands_.showPrevious();
}

// A short note, gone by itself: S found no look-alike shots of the shown photo.
void MainWindow::showGroupNote()
{
    QFontMetrics metrics(groupNote_->font());
    groupNote_->resize(metrics.horizontalAdvance(groupNote_->text()) + 24, groupNote_->height());
    groupNote_->show();
    groupNote_->raise();
    groupNoteTimer_->start();
}

void MainWindow::openStationMenu(PhotoCanvas *canvas, int x, int y)
{
    QPoint release = canvas->mapToGlobal(QPoint(x, y) + canvas->contentsRect().topLeft());
    // The chosen item's operation runs from its triggered signal, once the menu has closed.
    stationMenu_->exec(release + QPoint(3, 3));
}

} // namespace selvana::ui
