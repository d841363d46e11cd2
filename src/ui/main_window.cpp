#include "ui/main_window.h"

#include "files/text_display.h"
#include "ui/canvas/station_widgets.h"
#include "ui/command_hotkeys.h"
#include "ui/control_placing.h"
#include "ui/host_services.h"
#include "ui/main_window_controls.h"
#include "ui/main_window_guard.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"
#include "ui/staff_prompts.h"
#include "ui/startup.h"
#include "ui/station_commands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace
{

const QColor stripBlue(0, 136, 255);
// The pick count past the package: 4.6:1 against the strip blue (white on it is 3.5:1, and no
// colour lighter than white can reach 4.5:1, so the warning is a deep red).
const QColor packageExceededColour(72, 0, 0);
const QRect designRect(0, 0, 968, 732);

class MainWindowWidget : public QWidget
{
  public:
    MainWindowWidget() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

  protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        layoutMainWindow();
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
    paintStrip(label, Qt::white, stripBlue);
    return label;
}

QComboBox *makeFolderList(QWidget *parent, Control control, QRect rect)
{
    auto *combo = placeControl(new QComboBox(parent), control, rect);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    combo->setFocusPolicy(Qt::NoFocus); // Enter and the arrows belong to the photo commands
    paintStrip(combo, Qt::white, stripBlue);
    // A style sheet with a border of its own replaces the themed look's pale gradient, closed
    // and opened: white on the strip's blue, the chosen item in reverse.
    combo->setStyleSheet(QStringLiteral(
        "QComboBox { color: white; background-color: rgb(0, 136, 255);"
        " border: 1px solid white; padding: 0px 2px; }"
        "QComboBox QAbstractItemView { color: white; background-color: rgb(0, 136, 255);"
        " border: 1px solid white; outline: none; }"
        "QComboBox QAbstractItemView::item { min-height: 20px; }"
        "QComboBox QAbstractItemView::item:selected { color: rgb(0, 136, 255);"
        " background-color: white; }"));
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

QWidget *mainWidget()
{
    return host().controls.window(StationWindow::main);
}

// A command started from the window runs on the fitted view, as if the photo had never been
// zoomed.
template <typename Command> auto fittedFirst(Command command)
{
    return [command] {
        returnToFittedView();
        command();
    };
}

// The user chose the list's item `index`: the session's command for it runs with its folder.
void chooseListedFolder(
    QComboBox *list, int index,
    catalogue::CommandResult (catalogue::StationSession::*choose)(const std::string &))
{
    QByteArray bytes = list->itemData(index).toByteArray();
    catalogue::CommandResult result =
        (stationSession().*choose)(std::string(bytes.constData(), size_t(bytes.size())));
    for (const std::string &message : result.messages)
        host().messages.show(message);
}

void fillFolderList(Control list, const std::vector<std::string> &folders)
{
    host().controls.clearItems(list);
    for (const std::string &folder : folders)
        host().controls.addItem(list, folder);
}

// Chooses `folder` in the list as the program (raising no item-chosen event); none when absent.
void chooseFolderInList(Control list, const std::vector<std::string> &folders,
                        const std::string &folder)
{
    auto found = std::find(folders.begin(), folders.end(), folder);
    host().controls.setIndex(list, found == folders.end() ? -1 : int(found - folders.begin()));
}

// 已选 while the shown photo is in the project folder.
void showSelectedMarker(const catalogue::StationSession &session)
{
    host().controls.setText(mainWindow::selectedMarker, session.currentIsSelected() ? "已选" : "");
}

// 已选28张, or 已选28/30张 against the customer's package, in the warning colour past it; the
// text keeps to the label's width, smaller when the package makes it longer.
void showSelectedCount(const catalogue::StationSession &session)
{
    std::optional<int> package = session.packageSize();
    int selected = session.selectedCount();
    std::string text = "已选" + std::to_string(selected);
    if (package)
        text += "/" + std::to_string(*package);
    host().controls.setText(mainWindow::selectedCountLabel, text + "张");
    auto *label = qobject_cast<QLabel *>(host().controls.widget(mainWindow::selectedCountLabel));
    if (!label)
        return;
    bool exceeded = package && selected > *package;
    paintStrip(label, exceeded ? packageExceededColour : QColor(Qt::white), stripBlue);
    QFont font = songFont(20, exceeded ? 700 : 400);
    while (font.pixelSize() > 12 &&
           QFontMetrics(font).horizontalAdvance(label->text()) > label->contentsRect().width())
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

// The file name stands just left of the position text, which keeps to the strip's right end.
void placeFileName()
{
    auto *strip = qobject_cast<QLabel *>(host().controls.widget(mainWindow::positionStrip));
    auto *name = qobject_cast<QLabel *>(host().controls.widget(mainWindow::fileNameLabel));
    if (!strip || !name)
        return;
    constexpr int gap = 12;
    int right = strip->width() - QFontMetrics(strip->font()).horizontalAdvance(strip->text()) - gap;
    int left = 0; // the strip's buttons end before the name begins
    for (Control button : {mainWindow::deleteButton, mainWindow::overviewButton})
        if (QWidget *widget = host().controls.widget(button))
            left = std::max(left, widget->geometry().right() + gap);
    QFontMetrics metrics(name->font());
    // A name longer than the room keeps both ends (the running number is at the end).
    QString full = displayText(host().controls.text(mainWindow::fileNameLabel));
    name->setText(metrics.elidedText(full, Qt::ElideMiddle, std::max(0, right - left)));
    int width = metrics.horizontalAdvance(name->text()) + 2;
    name->setGeometry(right - width, 0, width, strip->height());
}

// The shown photo, its position, file name and marker, or none of them for an empty photo list.
// While the overview covers the canvas, the canvas is left alone: the grid shows the photo.
void showSessionPhoto(const catalogue::StationSession &session)
{
    if (session.currentPhotoPath().empty()) {
        host().canvas.showPictureFromFile(mainWindow::canvas, ""); // no file: no picture
        host().controls.setText(mainWindow::selectedMarker, "");
        host().controls.setText(mainWindow::positionStrip, "");
        host().controls.setText(mainWindow::fileNameLabel, "");
        placeFileName();
        return;
    }
    // Never waits for a decode: a held key pages on at its own pace, every press counted, and
    // the picture follows as soon as it is decoded.
    if (!overviewIsOpen())
        host().canvas.showPhoto(mainWindow::canvas, session.currentPhotoPath(),
                                session.neighbourPaths());
    showSelectedMarker(session);
    // A pick shown from the overview has no place on the list: its name and 已选 say what it is.
    host().controls.setText(mainWindow::positionStrip,
                            session.showsPick()
                                ? std::string()
                                : positionText(session.position(), session.photoList().size()));
    host().controls.setText(mainWindow::fileNameLabel, session.currentName());
    placeFileName();
}

// The window shows the session: its folder lists, its photo and its counters.
void observeSession(QWidget *window, catalogue::StationSession &session)
{
    QObject::connect(&session, &catalogue::StationSession::foldersChanged, window, [&session] {
        fillFolderList(mainWindow::sourceList, session.sourceFolders());
        fillFolderList(mainWindow::projectList, session.projectFolders());
        chooseFolderInList(mainWindow::sourceList, session.sourceFolders(), session.sourceFolder());
        chooseFolderInList(mainWindow::projectList, session.projectFolders(),
                           session.projectFolder());
    });
    QObject::connect(&session, &catalogue::StationSession::photoListReloaded, window,
                     [] { host().canvas.forgetPictures(); });
    QObject::connect(&session, &catalogue::StationSession::shownPhotoChanged, window, [&session] {
        showSessionPhoto(session);
        followSessionInOverview();
    });
    QObject::connect(&session, &catalogue::StationSession::changed, window, [&session] {
        chooseFolderInList(mainWindow::sourceList, session.sourceFolders(), session.sourceFolder());
        host().controls.setText(mainWindow::totalLabel,
                                "共" + std::to_string(session.photoList().size()) + "张");
        showSelectedCount(session);
        showSelectedMarker(session); // the project folder may be another one now
        followSessionInOverview();   // picks may have come or gone
    });
}

// The menu a right click on the photo opens.
void addStationMenu(QWidget *window)
{
    auto *menu = new QMenu(QString::fromUtf8("菜单"), window);
    menu->setObjectName(QString::fromUtf8(mainWindow::stationMenu.name));
    QObject::connect(menu->addAction(QString::fromUtf8("修改密码")), &QAction::triggered,
                     fittedFirst(changePassword));
    QObject::connect(menu->addAction(QString::fromUtf8("更改客户")), &QAction::triggered,
                     fittedFirst(changeCustomer));
    QObject::connect(menu->addAction(QString::fromUtf8("套餐张数")), &QAction::triggered,
                     fittedFirst(requestPackageSize));
    // 退出 stays the last item.
    QObject::connect(menu->addAction(QString::fromUtf8("退出")), &QAction::triggered,
                     fittedFirst(requestQuit));
}

} // namespace

void showSessionPhotoInFullView()
{
    showSessionPhoto(stationSession());
}

void returnToFittedView()
{
    if (auto *canvas = qobject_cast<PhotoCanvas *>(host().controls.widget(mainWindow::canvas)))
        canvas->fitPicture();
}

QWidget *createMainWindow()
{
    auto *window = new MainWindowWidget;
    window->setObjectName(QStringLiteral("主窗口"));
    window->setWindowTitle(QString());
    window->setGeometry(designRect);
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    // Created bottom first: a later sibling is drawn above an earlier one.
    auto *canvas =
        placeControl(new PhotoCanvas(window), mainWindow::canvas, QRect(80, 232, 848, 408));

    makeStripLabel(window, mainWindow::positionStrip, QRect(0, 0, 99, 32), "", songFont(21, 700),
                   Qt::AlignRight);
    makeStripLabel(window, mainWindow::fileNameLabel, QRect(0, 0, 0, 32), "", songFont(14, 400),
                   Qt::AlignRight);
    QPushButton *deleteButton =
        makeButton(window, mainWindow::deleteButton, QRect(816, 5, 80, 24), "删除", true);
    QPushButton *overviewButton =
        makeButton(window, mainWindow::overviewButton, QRect(912, 5, 80, 24), "总览", true);

    auto *timer = new QTimer(window);
    timer->setObjectName(QString::fromUtf8(mainWindow::pageTimer.name));
    timer->setInterval(0); // a period of 0 keeps it stopped: no photo advances by itself

    QPushButton *nextButton =
        makeButton(window, mainWindow::nextButton, QRect(560, 264, 80, 32), ">>>>", false);
    QPushButton *previousButton =
        makeButton(window, mainWindow::previousButton, QRect(288, 264, 80, 32), "<<<<", false);
    QPushButton *selectButton =
        makeButton(window, mainWindow::selectButton, QRect(720, 5, 80, 24), "选定", true);
    QComboBox *projectList =
        makeFolderList(window, mainWindow::projectList, QRect(480, 8, 144, 20));
    makeStripLabel(window, mainWindow::totalLabel, QRect(280, 6, 80, 24), "", songFont(20, 400),
                   Qt::AlignLeft);
    makeStripLabel(window, mainWindow::selectedCountLabel, QRect(632, 6, 80, 24), "",
                   songFont(20, 400), Qt::AlignLeft);
    makeStripLabel(window, mainWindow::sourceCaption, QRect(56, 6, 72, 24), "相片源：",
                   songFont(20, 400), Qt::AlignLeft);
    makeStripLabel(window, mainWindow::projectCaption, QRect(384, 6, 96, 24), "项目相片：",
                   songFont(20, 400), Qt::AlignLeft);
    QComboBox *sourceList = makeFolderList(window, mainWindow::sourceList, QRect(128, 8, 144, 20));

    auto *marker =
        placeControl(new QLabel(window), mainWindow::selectedMarker, QRect(408, 40, 80, 24));
    marker->setFont(songFont(24, 400));
    marker->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    marker->setAttribute(Qt::WA_TranslucentBackground);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on it is a canvas press
    paintStrip(marker, Qt::red, Qt::transparent);
    marker->setAutoFillBackground(false);

    addStationMenu(window);

    // The item-chosen events are the user's choices only (activated), never a choice by program.
    QObject::connect(sourceList, &QComboBox::activated, [sourceList](int index) {
        returnToFittedView();
        chooseListedFolder(sourceList, index, &catalogue::StationSession::chooseSource);
    });
    QObject::connect(projectList, &QComboBox::activated, [projectList](int index) {
        chooseListedFolder(projectList, index, &catalogue::StationSession::chooseProject);
    });
    QObject::connect(selectButton, &QPushButton::clicked, fittedFirst(selectCurrent));
    QObject::connect(deleteButton, &QPushButton::clicked, fittedFirst(deleteCurrent));
    QObject::connect(previousButton, &QPushButton::clicked, fittedFirst(showPrevious));
    QObject::connect(nextButton, &QPushButton::clicked, fittedFirst(showNext));
    QObject::connect(timer, &QTimer::timeout, fittedFirst(showNext));
    QObject::connect(canvas, &PhotoCanvas::leftPressed, pageByClick); // never while zoomed
    QObject::connect(canvas, &PhotoCanvas::rightReleased, openStationMenu);
    // Z and G are keys of this window only (shortcuts, not global grabs).
    auto *zoomKey = new QShortcut(QKeySequence(Qt::Key_Z), window);
    QObject::connect(zoomKey, &QShortcut::activated, canvas, [canvas] {
        if (!overviewIsOpen()) // the canvas is covered
            canvas->toggleZoom();
    });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_G), window), &QShortcut::activated,
                     toggleOverview);
    QObject::connect(overviewButton, &QPushButton::clicked, toggleOverview);
    // Undo: keys of this window too, never grabbed from the desktop.
    for (QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::Key_Backspace)})
        QObject::connect(new QShortcut(key, window), &QShortcut::activated, fittedFirst(undoLast));
    observeSession(window, stationSession());

    host().controls.registerWindow(StationWindow::main, window);
    guardMainWindow(window);
    return window;
}

void showMainWindowFullScreen()
{
    QWidget *window = mainWidget();
    // The first layout is for the design rectangle, before the window goes full-screen.
    window->setGeometry(designRect);
    layoutMainWindow();
    QScreen *screen = QGuiApplication::primaryScreen();
    window->setGeometry(screen->geometry());
    window->showFullScreen();
}

void layoutMainWindow()
{
    QWidget *window = mainWidget();
    if (!window)
        return;
    int width = window->width();
    int height = window->height();
    if (QWidget *canvas = host().controls.widget(mainWindow::canvas))
        canvas->setGeometry(0, 32, width, height - 32);
    if (QWidget *grid = overviewGrid()) // on the canvas area
        grid->setGeometry(0, 32, width, height - 32);
    if (QWidget *strip = host().controls.widget(mainWindow::positionStrip))
        strip->setGeometry(0, 0, width, 32);
    placeFileName();
    if (QWidget *marker = host().controls.widget(mainWindow::selectedMarker))
        marker->move(width / 2, 40);
}

void pageByClick(int x, int, int)
{
    QWidget *canvas = host().controls.widget(mainWindow::canvas);
    if (!canvas)
        return;
    // A press exactly on the middle pages back.
    if (x > canvas->width() / 2.0)
        showNext();
    else
        showPrevious();
}

void openStationMenu(int x, int y, int)
{
    auto *canvas = qobject_cast<PhotoCanvas *>(host().controls.widget(mainWindow::canvas));
    auto *menu = qobject_cast<QMenu *>(host().controls.widget(mainWindow::stationMenu));
    if (!canvas || !menu)
        return;
    QPoint release = canvas->mapToGlobal(QPoint(x, y) + canvas->contentsRect().topLeft());
    // The chosen item's operation runs from its triggered signal, once the menu has closed.
    menu->exec(release + QPoint(3, 3));
}
