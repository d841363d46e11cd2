#include "ui/main_window.h"

#include "files/text_display.h"
#include "picture/look_alike_grouper.h"
#include "ui/canvas/mark_heart.h"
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
#include "ui/review/review_view.h"
#include "ui/staff_prompts.h"
#include "ui/station_colours.h"
#include "ui/station_services.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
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

// One row of the strip; a narrow screen stacks two. Its texts keep their pixel sizes at every
// screen size (a larger screen scales them up, none scales them down).
constexpr int stripRowHeight = 32;
constexpr int stripControlHeight = 28;
constexpr int stripTextPixels = 20;

// A strip text that keeps room for its longest usual text (`reserve`), so that the strip's rows
// do not shift while paging; a longer text still gets its whole width.
class ReservedLabel : public QLabel
{
  public:
    ReservedLabel(QWidget *parent, const char *reserve)
        : QLabel(parent), reserve_(QString::fromUtf8(reserve))
    {
    }
    QSize sizeHint() const override { return reserved(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return reserved(QLabel::minimumSizeHint()); }

  private:
    QString reserve_;
    QSize reserved(QSize size) const
    {
        int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
        return size.expandedTo(QSize(fontMetrics().horizontalAdvance(reserve_) + margins, 0));
    }
};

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

QLabel *makeStripLabel(QWidget *parent, Control control, const char *text, QFont font,
                       Qt::Alignment alignment, const char *reserve = "")
{
    auto *label = new ReservedLabel(parent, reserve);
    label->setObjectName(QString::fromUtf8(control.name));
    label->setText(QString::fromUtf8(text));
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    paintStrip(label, stripText, stripBlue);
    return label;
}

QComboBox *makeFolderList(QWidget *parent, Control control)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromUtf8(control.name));
    combo->setFont(songFont(stripTextPixels, 400)); // as readable as the captions beside it
    combo->setFixedHeight(stripControlHeight);
    // Room for a customer's folder text such as 陈静/精修 and more.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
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
    button->setFont(songFont(stripTextPixels, 400));
    button->setFixedHeight(stripControlHeight);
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

    // Created bottom first: a later sibling is drawn above an earlier one.
    canvas_ = placeControl(new PhotoCanvas(this), mainWindow::canvas, QRect(80, 232, 848, 408));
    strip_ = new QWidget(this);
    strip_->setObjectName(QString::fromUtf8(mainWindow::strip.name));
    strip_->setAutoFillBackground(true);
    paintStrip(strip_, stripText, stripBlue);
    for (QWidget *&group : stripGroups_) {
        group = new QWidget(strip_);
        group->setFixedHeight(stripRowHeight);
    }
    buildStripTexts();
    buildButtons();
    buildListsAndCounters();
    buildStripLayout();
    buildSelectedMarker();
    buildShortlistControls();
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
    positionStrip_ = makeStripLabel(shownGroup(), mainWindow::positionStrip, "", songFont(21, 700),
                                    Qt::AlignRight, "8888/8888");
    // As large as the captions: a file name of 24 characters stands in full.
    fileNameLabel_ =
        makeStripLabel(shownGroup(), mainWindow::fileNameLabel, "", songFont(stripTextPixels, 400),
                       Qt::AlignRight, "DSC_20260101_1234567.JPG");
    fileNameLabel_->setAccessibleDescription(QString::fromUtf8("文件名"));
    stripNote_ = makeStripLabel(buttonsGroup(), mainWindow::stripNote, "",
                                songFont(stripTextPixels, 700), Qt::AlignLeft);
    stripNote_->hide();
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(4000);
    connect(noteTimer_, &QTimer::timeout, this, [this] {
        stripNote_->hide();
        refitStrip();
    });
}

void MainWindow::buildButtons()
{
    deleteButton_ = makeButton(buttonsGroup(), mainWindow::deleteButton, {}, "删除", true);
    overviewButton_ = makeButton(buttonsGroup(), mainWindow::overviewButton, {}, "总览", true);
    compareButton_ = makeButton(buttonsGroup(), mainWindow::compareButton, {}, "比较", true);
    picksButton_ = makeButton(buttonsGroup(), mainWindow::picksButton, {}, "已选", true);
    picksButton_->setCheckable(true); // down while the picks are the source
    finishButton_ = makeButton(buttonsGroup(), mainWindow::finishButton, {}, "完成", true);

    pageTimer_ = new QTimer(this);
    pageTimer_->setObjectName(QString::fromUtf8(mainWindow::pageTimer.name));
    pageTimer_->setInterval(0); // a period of 0 keeps it stopped: no photo advances by itself

    // The hidden page buttons of the design, kept for what still presses them by name.
    nextButton_ = makeButton(this, mainWindow::nextButton, QRect(560, 264, 80, 32), ">>>>", false);
    previousButton_ =
        makeButton(this, mainWindow::previousButton, QRect(288, 264, 80, 32), "<<<<", false);
    selectButton_ = makeButton(buttonsGroup(), mainWindow::selectButton, {}, "选定", true);
}

void MainWindow::buildListsAndCounters()
{
    QFont text = songFont(stripTextPixels, 400);
    QWidget *sources = stripGroups_[0], *picks = stripGroups_[1];
    sourceCaption_ =
        makeStripLabel(sources, mainWindow::sourceCaption, "相片源：", text, Qt::AlignLeft);
    sourceList_ = makeFolderList(sources, mainWindow::sourceList);
    totalLabel_ =
        makeStripLabel(sources, mainWindow::totalLabel, "", text, Qt::AlignLeft, "共8888张");
    projectCaption_ =
        makeStripLabel(picks, mainWindow::projectCaption, "项目相片：", text, Qt::AlignLeft);
    projectList_ = makeFolderList(picks, mainWindow::projectList);
    // The count against the package is the strip's most readable number.
    selectedCountLabel_ = makeStripLabel(picks, mainWindow::selectedCountLabel, "",
                                         songFont(stripTextPixels + 2, 700), Qt::AlignLeft,
                                         "已选888/888张 还可选88张");
    shortlistLabel_ = makeStripLabel(picks, mainWindow::shortlistCount, "", text, Qt::AlignLeft);
    shortlistLabel_->hide(); // shown once a photo is marked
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

// The strip's groups, each a row of its own layout: the source list and its count, the project
// list and the pick count, the buttons and a note, and the shown photo's file name and position
// at the right end. layOutControls fills rows with them in this order.
void MainWindow::buildStripLayout()
{
    const std::initializer_list<QWidget *> groups[] = {
        {sourceCaption_, sourceList_, totalLabel_},
        {projectCaption_, projectList_, selectedCountLabel_, shortlistLabel_},
        {selectButton_, deleteButton_, overviewButton_, compareButton_, picksButton_, finishButton_,
         stripNote_},
        {fileNameLabel_, positionStrip_},
    };
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        auto *row = new QHBoxLayout(stripGroups_[i]);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(8);
        if (stripGroups_[i] == shownGroup())
            row->addStretch(1); // to the strip's right end
        for (QWidget *control : groups[i])
            row->addWidget(control);
        if (stripGroups_[i] != shownGroup())
            row->addStretch(1);
    }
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

    // The pick seen happening: a large 已选 over the photo that fades away.
    pickStamp_ = placeControl(new SelectedMarker(this), mainWindow::pickStamp, QRect());
    pickStamp_->setFont(songFont(64, 700));
    pickStamp_->setAlignment(Qt::AlignCenter);
    pickStamp_->setMargin(16);
    pickStamp_->setAttribute(Qt::WA_TransparentForMouseEvents);
    paintStrip(pickStamp_, selectedMarkerText, Qt::transparent);
    pickStamp_->hide();
    auto *fading = new QGraphicsOpacityEffect(pickStamp_);
    pickStamp_->setGraphicsEffect(fading);
    stampFade_ = new QPropertyAnimation(fading, "opacity", this);
    stampFade_->setDuration(900);
    stampFade_->setKeyValues({{0, 1.0}, {0.5, 1.0}, {1, 0.0}});
    connect(stampFade_, &QPropertyAnimation::finished, pickStamp_, &QWidget::hide);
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
             if (requestPackageSize(window.session_, window.services_.messages))
                 window.showStripNote("套餐张数已设为" +
                                      std::to_string(window.session_.packageSize().value_or(0)) +
                                      "张");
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
    connect(selectButton_, &QPushButton::clicked, this, [this] {
        returnToFittedView();
        selectShown();
    });
    connect(picksButton_, &QPushButton::clicked, this, &MainWindow::togglePicksAsSource);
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
    connect(new QShortcut(QKeySequence(Qt::Key_F), this), &QShortcut::activated, this,
            [this] { runCommandKey(CommandKey::mark); });
    connect(new QShortcut(QKeySequence(Qt::Key_V), this), &QShortcut::activated, this,
            [this] { runCommandKey(CommandKey::markedOnly); });
    connect(new QShortcut(QKeySequence(Qt::Key_W), this), &QShortcut::activated, this,
            [this] { toggleView(*review_); });
    connect(new QShortcut(QKeySequence(Qt::Key_S), this), &QShortcut::activated, this,
            &MainWindow::toggleSideBySide);
    for (QKeySequence key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Question)})
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                [this] { toggleView(*help_); });
}

// 完成, which opens the review of the picks, at the strip's free left end; the shortlist's count
// (hidden at none) on the strip's blue just under that end, clear of the position text at the
// right end; the heart on the shown photo.
void MainWindow::buildShortlistControls()
{
    connect(finishButton_, &QPushButton::clicked, this, [this] { toggleView(*review_); });
    markHeart_ = new MarkHeart(canvas_);
    connect(&session_.shortlist(), &catalogue::Shortlist::marksChanged, this,
            &MainWindow::showShortlist);
}

void MainWindow::showShortlist()
{
    int count = session_.shortlist().countAmong(session_.photoList());
    for (const std::string &pick : session_.projectPhotos())
        if (session_.shortlist().isMarked(pick) &&
            std::find(session_.photoList().begin(), session_.photoList().end(), pick) ==
                session_.photoList().end())
            ++count; // a marked pick, gone from the originals' list into the project folder
    setControlText(shortlistLabel_, "候选" + std::to_string(count));
    shortlistLabel_->setVisible(count > 0);
    markHeart_->setMarked(!session_.currentName().empty() &&
                          session_.shortlist().isMarked(session_.currentName()));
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
    connect(&session_, &StationSession::shownPhotoChanged, this, &MainWindow::showShortlist);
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
    overview_->makeAhead(*canvas_);
    connect(overview_, &OverviewView::closeRequested, this, &MainWindow::closeView);
    // Without the fitted-view step: the grid covers the canvas.
    connect(overview_, &OverviewView::selectRequested, this, &MainWindow::selectShown);
    connect(overview_, &OverviewView::deleteRequested, this, [this] { commands_.deleteCurrent(); });
    connect(overview_, &OverviewView::undoRequested, this, [this] { commands_.undoLast(); });
    compare_ = new CompareView(session_, services_.pictures, this);
    connect(compare_, &CompareView::closeRequested, this, &MainWindow::closeView);
    connect(compare_, &CompareView::menuRequested, this, &MainWindow::openStationMenu);
    review_ = new ReviewView(session_, this);
    connect(review_, &ReviewView::backRequested, this, &MainWindow::closeView);
    connect(review_, &ReviewView::confirmRequested, this, &MainWindow::confirmChoice);
    connect(review_, &ReviewView::takeBackRequested, this,
            [this](const std::string &name) { commands_.takeBackPick(name); });
    connect(review_, &ReviewView::undoRequested, this, [this] { commands_.undoLast(); });
    help_ = new HelpView(this);
    connect(help_, &HelpView::closeRequested, this, &MainWindow::closeView);
    group_ = new GroupView(
        session_, services_.pictures, *lookAlikes_,
        [this](int index) { return overview_->cellPicture(index); }, this);
    connect(group_, &GroupView::closeRequested, this, &MainWindow::closeSideBySide);
    connect(group_, &GroupView::selectRequested, this, &MainWindow::selectShown);
    connect(group_, &GroupView::deleteRequested, this, [this] { commands_.deleteCurrent(); });
    connect(group_, &GroupView::noGroup, this, [this] {
        showGroupNote(overview_->groupsStillComing(session_.overview().shown)
                          ? GroupView::stillGroupingNote
                          : GroupView::noGroupNote);
    });
    groupNote_ = makeStripLabel(this, mainWindow::groupNote, GroupView::noGroupNote,
                                songFont(20, 400), Qt::AlignCenter);
    groupNote_->resize(320, 32);
    groupNote_->hide();
    groupNoteTimer_ = new QTimer(this);
    groupNoteTimer_->setSingleShot(true);
    groupNoteTimer_->setInterval(3000);
    connect(groupNoteTimer_, &QTimer::timeout, groupNote_, &QWidget::hide);
    views_[0] = overview_;
    views_[1] = compare_;
    views_[2] = help_;
    views_[3] = group_;
    views_[4] = review_;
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

void MainWindow::toggleSideBySide()
{
    if (openView() == group_) {
        closeSideBySide();
        return;
    }
    sideBySideFromOverview_ = false;
    if (openView() != overview_) {
        toggleView(*group_);
        return;
    }
    std::vector<std::string> chosen;
    for (const catalogue::OverviewEntry &entry : session_.overview().entries)
        if (session_.shortlist().isMarked(entry.name))
            chosen.push_back(entry.name);
    if (chosen.size() < 2 || chosen.size() > size_t(GroupView::maxTiles)) {
        showGroupNote(GroupView::chooseNote);
        return;
    }
    closeView();
    activeView_ = group_;
    if (!group_->openChosen(canvas_->geometry(), chosen)) {
        activeView_ = nullptr;
        return;
    }
    sideBySideFromOverview_ = true;
    returnToFittedView();
}

void MainWindow::closeSideBySide()
{
    bool backToOverview = sideBySideFromOverview_ && openView() == group_;
    sideBySideFromOverview_ = false;
    closeView();
    if (backToOverview)
        toggleView(*overview_); // its outline on the focused tile's photo, the shown one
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
        selectShown();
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
    case CommandKey::mark:
        commands_.toggleMark();
        break;
    case CommandKey::markedOnly:
        break; // the overview's own
    }
}

void MainWindow::confirmChoice()
{
    if (ui::confirmChoice(session_, services_.files, services_.messages))
        closeView();
}

void MainWindow::selectShown()
{
    int before = session_.selectedCount();
    commands_.selectCurrent();
    if (session_.selectedCount() > before)
        flashPick();
}

void MainWindow::flashPick()
{
    setControlText(pickStamp_, "已选");
    pickStamp_->adjustSize();
    QRect area = canvas_->geometry();
    pickStamp_->move(area.center() - pickStamp_->rect().center());
    pickStamp_->show();
    pickStamp_->raise(); // above an open view too
    stampFade_->stop();
    stampFade_->start();
}

void MainWindow::togglePicksAsSource()
{
    returnToFittedView();
    const std::string &project = session_.projectFolder();
    std::string target;
    if (!project.empty() && session_.sourceFolder() != project) {
        sourceBeforePicks_ = session_.sourceFolder();
        target = project;
    } else {
        const std::vector<std::string> &sources = session_.sourceFolders();
        bool listed =
            std::find(sources.begin(), sources.end(), sourceBeforePicks_) != sources.end();
        target = listed && sourceBeforePicks_ != project ? sourceBeforePicks_ : session_.customer();
    }
    if (!target.empty())
        commands_.chooseFolder(target, &catalogue::StationSession::chooseSource);
    showCounts(); // the button's state, even when nothing changed
}

void MainWindow::showStripNote(const std::string &text)
{
    setControlText(stripNote_, text);
    stripNote_->show();
    refitStrip();
    noteTimer_->start();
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
    setControlText(totalLabel_, "共" + std::to_string(session_.shootNumber().count) + "张");
    showPosition(); // a pick taken back or made changes the numbers after it
    showSelectedCount();
    showSelectedMarker(); // the project folder may be another one now
    showShortlist();
    bool picksShown =
        !session_.projectFolder().empty() && session_.sourceFolder() == session_.projectFolder();
    picksButton_->setChecked(picksShown);
    picksButton_->setEnabled(!session_.projectFolder().empty());
    refitStrip();
}

// 已选 while the shown photo is in the project folder.
void MainWindow::showSelectedMarker()
{
    setControlText(selectedMarker_, session_.currentIsSelected() ? "已选" : "");
}

// 已选28/30张 还可选2张 against the customer's package (已选28张 without one), 套餐已选满 at it,
// and past it the excess and its price in the warning colour.
void MainWindow::showSelectedCount()
{
    catalogue::PackageCountTexts count = session_.packageCount();
    setControlText(selectedCountLabel_, count.strip);
    bool exceeded = count.state == catalogue::PackageState::over;
    paintStrip(selectedCountLabel_, exceeded ? packageExceededText : stripText, stripBlue);
}

// The shown photo's number in the shoot as the overview numbers it, a pick too.
void MainWindow::showPosition()
{
    catalogue::StationSession::ShootNumber number = session_.shootNumber();
    setControlText(positionStrip_,
                   number.position > 0 ? positionText(number.position, number.count) : "");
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
    showPosition();
    showFileName(session_.currentName());
}

void MainWindow::showFileName(const std::string &name)
{
    setControlText(fileNameLabel_, name);
    refitStrip();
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

int MainWindow::stripHeight() const
{
    return strip_->height();
}

// The strip's groups fill rows in order, each at its least width; the last of a row takes what
// is left of it. On a wide screen that is one row, on a narrow one two or more: nothing is ever
// squeezed, overlapped or cut short.
void MainWindow::placeStripGroups()
{
    int x = 0, y = 0;
    QWidget *rowEnd = nullptr;
    auto closeRow = [&] {
        if (rowEnd)
            rowEnd->setGeometry(rowEnd->x(), y, width() - rowEnd->x(), stripRowHeight);
    };
    for (QWidget *group : stripGroups_) {
        int least = group->minimumSizeHint().width();
        if (rowEnd && x + least > width()) {
            closeRow();
            x = 0;
            y += stripRowHeight;
        }
        group->setGeometry(x, y, least, stripRowHeight);
        x += least;
        rowEnd = group;
    }
    closeRow();
    strip_->setGeometry(0, 0, width(), y + stripRowHeight);
}

// A longer text on the strip may need a row more (or fewer); the canvas follows the strip.
void MainWindow::refitStrip()
{
    int before = strip_->height();
    placeStripGroups();
    if (strip_->height() != before)
        layOutControls();
}

void MainWindow::layOutControls()
{
    placeStripGroups();
    QRect canvasArea(0, stripHeight(), width(), height() - stripHeight());
    canvas_->setGeometry(canvasArea);
    services_.pictures.alsoFitInto(compareHalfArea(*canvas_));
    for (StationView *view : views_)
        if (view) // none while the constructor lays out
            view->setArea(canvasArea);
    selectedMarker_->move(width() / 2, stripHeight() + 8);
}

void MainWindow::pageByClick(int x)
{
    // A press exactly on the middle pages back.
    if (x > canvas_->width() / 2.0)
        commands_.showNext();
    else
        commands_.showPrevious();
}

// A short note, gone by itself: what S found (no look-alike shots of the shown photo, or not yet;
// too few or too many photos chosen in the overview).
void MainWindow::showGroupNote(const char *text)
{
    setControlText(groupNote_, text);
    QFontMetrics metrics(groupNote_->font());
    groupNote_->resize(metrics.horizontalAdvance(groupNote_->text()) + 24, groupNote_->height());
    groupNote_->move(canvas_->geometry().topLeft() + QPoint(8, 8)); // under the strip's rows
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
