// The main window's controls, layout, clicks, menu and picture placement, with real widgets.
#include "catalogue/photo_catalogue.h"
#include "contrast_ratio.h"
#include "host/station_keys.h"
#include "station_fixture.h"
#include "strip_geometry.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/main_window_controls.h"
#include "ui/message_box.h"
#include "ui/station_colours.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

using namespace selvana::host;
using namespace selvana::catalogue;
using namespace selvana::ui;

namespace
{

class MainWindowTest : public StationTest
{
  protected:
    PhotoCanvas *canvas() const
    {
        return qobject_cast<PhotoCanvas *>(screenControls.widget(mainWindow::canvas));
    }
    QRect geometryOf(Control control) const { return screenControls.widget(control)->geometry(); }
    // Three photos in the originals, the station logged in and on the first one.
    void startWithPhotos(QSize size = QSize(40, 30))
    {
        window->show();
        tree.makeFolder(customer + "/入库");
        for (int i = 1; i <= 3; ++i)
            tree.writePhoto(customer + "/p" + std::to_string(i) + ".jpg", size, Qt::red);
        commands.showCustomer(customer);
    }
};

} // namespace

TEST_F(MainWindowTest, ControlsWithTheirNamesTextsAndStacking)
{
    struct Control {
        const char *name;
        const char *text;
        bool visible;
    } table[] = {
        {"组合框2", "", true},   {"标签5", "项目相片：", true}, {"标签4", "相片源：", true},
        {"标签2", "", true},     {"标签1", "", true},           {"组合框1", "", true},
        {"按钮4", "选定", true}, {"按钮3", "<<<<", false},      {"按钮2", ">>>>", false},
        {"按钮1", "删除", true}, {"按钮5", "总览", true},       {"按钮6", "比较", true},
        {"按钮7", "已选", true}, {"按钮8", "完成", true},       {"标签9", "", false},
        {"标签10", "", false},   {"标签7", "", true},           {"标签8", "", true},
    };
    for (const Control &c : table) {
        QWidget *w = screenControls.widget({StationWindow::main, c.name});
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(text({StationWindow::main, c.name}), c.text) << c.name;
        EXPECT_EQ(!w->isHidden(), c.visible) << c.name;
    }
    // The strip and the 已选 marker are drawn above the canvas.
    QList<QWidget *> stacking = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    auto at = [&](selvana::ui::Control control) {
        return stacking.indexOf(screenControls.widget(control));
    };
    EXPECT_GT(at(mainWindow::strip), at(mainWindow::canvas));
    EXPECT_GT(at(mainWindow::selectedMarker), at(mainWindow::canvas));
    EXPECT_EQ(window->windowTitle(), "");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto *timer = window->findChild<QTimer *>(mainWindow::pageTimer.name);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    auto *total = screenControls.widget(mainWindow::totalLabel);
    EXPECT_EQ(total->font().pixelSize(), 20);
    EXPECT_EQ(total->palette().color(QPalette::Window), stripBlue);
    EXPECT_EQ(screenControls.widget(mainWindow::positionStrip)->font().weight(), QFont::Bold);
}

// The station holds its controls as typed members and finds none by name; a test addresses a
// control by its design name, and the label itself shows the text set on it.
TEST_F(MainWindowTest, AControlAddressedByItsDesignNameShowsTheTextSet)
{
    screenControls.setText(mainWindow::totalLabel, "共1张");
    auto *total = qobject_cast<QLabel *>(screenControls.widget(mainWindow::totalLabel));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), QString::fromUtf8("共1张"));
}

// The strip takes one row where all of it fits and more where it does not; each control stands
// whole inside the window, over no other, its text uncut and as large as on a wide screen, with
// the longest texts a customer meets (a 24-character file name, the price past the package).
TEST_F(MainWindowTest, TheStripFitsEveryWindowWidthInRowsTheCanvasBelow)
{
    tree.makeFolder(customer + "/精修修图");
    tree.writeFile(customer + "/选片.ini", "[选片]\n套餐张数=1\n加片单价=12.5\n");
    for (const char *name : {"DSC_20260101_1234567.jpg", "DSC_20260101_1234568.jpg"})
        tree.writePhoto(customer + "/" + name, QSize(40, 30), Qt::red);
    window->show();
    commands.showCustomer(customer);
    commands.selectCurrent();
    commands.selectCurrent(); // past the package: the count's longest text
    ASSERT_EQ(text(mainWindow::selectedCountLabel), "已选2/1张 超出1张 12.5元");
    commands.chooseFolder(customer + "/精修修图", &StationSession::chooseSource);
    ASSERT_EQ(text(mainWindow::fileNameLabel), "DSC_20260101_1234567.jpg");
    struct Case {
        int width, height, rows;
    } cases[] = {{1920, 1080, 1}, {1366, 768, 2}, {1280, 1024, 2},
                 {1024, 768, 2},  {968, 732, 2},  {640, 480, 4}};
    for (const Case &c : cases) {
        window->resize(c.width, c.height);
        QApplication::processEvents();
        int strip = screenControls.widget(mainWindow::strip)->height();
        EXPECT_EQ(strip, 32 * c.rows) << c.width;
        EXPECT_EQ(geometryOf(mainWindow::canvas), QRect(0, strip, c.width, c.height - strip))
            << c.width;
        EXPECT_EQ(geometryOf(mainWindow::selectedMarker), QRect(c.width / 2, strip + 8, 80, 24))
            << c.width;
        for (const std::string &fault : stripFaults(window))
            ADD_FAILURE() << c.width << "×" << c.height << ": " << fault;
    }
}

TEST_F(MainWindowTest, PressOnTheRightHalfPagesForwardAndTheMiddlePagesBack)
{
    startWithPhotos();
    struct Case {
        int canvasWidth, x, expectedIndex; // from index 1 of 3
    } cases[] = {{1024, 512, 3}, {1024, 513, 2}, {849, 424, 3}, {849, 425, 2}};
    for (const Case &c : cases) {
        window->resize(c.canvasWidth, 600);
        commands.showCustomer(customer); // from the first photo
        // Qt's position counts the border; the station's x starts inside it.
        QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(c.x + 1, 100));
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(c.x + 1, 100));
        EXPECT_EQ(session.position(), c.expectedIndex) << c.canvasWidth << " at " << c.x;
    }
}

TEST_F(MainWindowTest, MenuOpensThreePixelsFromTheRelease)
{
    startWithPhotos();
    window->resize(1024, 768);
    window->move(0, 0);
    window->show();
    QPoint inside(300, 200);
    QPoint expected = canvas()->mapToGlobal(inside) + QPoint(3, 3);
    QPoint shownAt;
    QStringList items;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shownAt = menu->pos();
        for (QAction *action : menu->actions())
            items << action->text();
        menu->close();
    });
    QTest::mousePress(canvas(), Qt::RightButton, {}, inside);
    EXPECT_TRUE(shownAt.isNull()); // nothing on the press
    QTest::mouseRelease(canvas(), Qt::RightButton, {}, inside);
    EXPECT_EQ(shownAt, expected);
    EXPECT_EQ(items, QStringList({"修改密码", "更改客户", "套餐张数", "退出"}));
}

TEST_F(MainWindowTest, ButtonsRunTheirCommands)
{
    startWithPhotos();
    choose(mainWindow::projectList, customer + "/入库");
    auto *select = qobject_cast<QPushButton *>(screenControls.widget(mainWindow::selectButton));
    auto *remove = qobject_cast<QPushButton *>(screenControls.widget(mainWindow::deleteButton));
    std::string first = shownName();
    select->click();
    EXPECT_TRUE(tree.exists(customer + "/入库/" + first));
    remove->click();
    EXPECT_EQ(messages, std::vector<std::string>{"原相片禁止删除"});
}

TEST_F(MainWindowTest, PictureIsCentredAndNeverEnlarged)
{
    tree.makeFolder(customer);
    tree.writePhoto(customer + "/small.jpg", QSize(400, 300), Qt::red);
    window->show();
    window->resize(1920, 1080); // inner canvas 1918 × 1046
    commands.showCustomer(customer);
    ASSERT_TRUE(waitForShownPicture());
    EXPECT_EQ(canvas()->pictureRect(), QRect(1 + 759, 1 + 373, 400, 300));
    QImage shot = canvas()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1 + 759 + 200, 1 + 373 + 150).red() > 200, true);
    EXPECT_EQ(shot.pixelColor(1 + 759 - 5, 1 + 373 + 150), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1 + 759 + 200, 1 + 373 + 305), QColor(Qt::black));
}

TEST_F(MainWindowTest, LargePictureIsScaledDownBySmallerRatio)
{
    tree.makeFolder(customer);
    tree.writePhoto(customer + "/wide.jpg", QSize(2000, 500), Qt::blue);
    window->show();
    window->resize(1024, 800); // a strip of two rows: inner canvas 1022 × 734
    commands.showCustomer(customer);
    ASSERT_TRUE(waitForShownPicture());
    // f = 1022 / 2000: 1022 × 255.5 → 1022 × 255, top (734 − 255) / 2 = 239
    EXPECT_EQ(canvas()->pictureRect(), QRect(1, 1 + 239, 1022, 255));
    QImage shot = canvas()->grab().toImage();
    EXPECT_GT(shot.pixelColor(512, 1 + 239 + 128).blue(), 200);
    EXPECT_EQ(shot.pixelColor(512, 1 + 239 - 3), QColor(Qt::black));
}

// Share of the canvas's middle third that is not black: a caption drawn there, or a picture.
double drawnInTheMiddle(PhotoCanvas *canvas)
{
    QImage shot = canvas->grab().toImage();
    QRect middle(shot.width() / 3, shot.height() / 3, shot.width() / 3, shot.height() / 3);
    int drawn = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            drawn += shot.pixelColor(x, y) != QColor(Qt::black);
    return double(drawn) / (middle.width() * middle.height());
}

TEST_F(MainWindowTest, APhotoThatCannotBeShownSaysSoAndTheCommandsStillWorkOnIt)
{
    tree.makeFolder(customer + "/精修");
    tree.writePhoto(customer + "/精修/good.jpg", QSize(40, 30), Qt::red);
    tree.writeFile(customer + "/精修/text.jpg", "not a picture");
    tree.writeFile(customer + "/精修/empty.jpg", "");
    std::string truncated = tree.readFile(customer + "/精修/good.jpg");
    tree.writeFile(customer + "/精修/cut.jpg", truncated.substr(0, 20));
    ASSERT_EQ(::mkfifo(tree.path(customer + "/精修/fifo.jpg").c_str(), 0644), 0);
    window->show();
    window->resize(640, 480);
    commands.showCustomer(customer);
    choose(mainWindow::sourceList, customer + "/精修");
    ASSERT_EQ(session.photoList().size(), 5u);
    messages.clear(); // the empty originals said so
    for (size_t seen = 0; seen < 5; ++seen, commands.showNext()) {
        ASSERT_TRUE(waitForShownPicture()) << shownName();
        std::string name = shownName();
        if (name == "good.jpg") {
            EXPECT_TRUE(canvas()->hasPicture());
            EXPECT_EQ(canvas()->caption(), QString());
            continue;
        }
        EXPECT_FALSE(canvas()->hasPicture()) << name;
        EXPECT_EQ(canvas()->caption(), QString::fromUtf8("无法显示此相片")) << name;
        double drawn = drawnInTheMiddle(canvas());
        EXPECT_GT(drawn, 0.002) << name << ": the caption is drawn";
        EXPECT_LT(drawn, 0.2) << name << ": on the black canvas";
    }
    // Deleting one works as on any photo, and the next one shown is a photo again.
    while (shownName() != "text.jpg")
        commands.showNext();
    commands.deleteCurrent();
    EXPECT_FALSE(tree.exists(customer + "/精修/text.jpg"));
    EXPECT_EQ(session.photoList().size(), 4u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, AnEmptiedOrEmptyListShowsNoPhotoAndNoPosition)
{
    struct Case {
        const char *how;
        const char *source; // below the customer; "" for the originals
        selvana::files::FileMoves (StationCommands::*command)();
        const char *total; // the shoot keeps a pick made from the originals
    } cases[] = {
        {"select the last original", "", &StationCommands::selectCurrent, "共1张"},
        {"delete the last refined photo", "精修", &StationCommands::deleteCurrent, "共0张"},
        {"choose an empty folder", "空", nullptr, "共0张"},
    };
    for (const Case &c : cases) {
        PhotoTree own;
        session.setPhotoRoot(own.root());
        for (const char *folder : {"/入库", "/精修", "/空"})
            own.makeFolder(customer + folder);
        own.writePhoto(customer + "/only.jpg", QSize(40, 30), Qt::red);
        own.writePhoto(customer + "/精修/only.jpg", QSize(40, 30), Qt::red);
        screenControls.clearItems(mainWindow::sourceList);
        screenControls.clearItems(mainWindow::projectList);
        window->show();
        window->resize(640, 480);
        commands.showCustomer(customer);
        choose(mainWindow::projectList, customer + "/入库");
        if (*c.source)
            choose(mainWindow::sourceList, customer + "/" + c.source);
        if (*c.source == 0 || std::string(c.source) == "精修") {
            ASSERT_TRUE(waitForShownPicture()) << c.how;
            ASSERT_TRUE(canvas()->hasPicture()) << c.how;
            ASSERT_EQ(text(mainWindow::positionStrip), position(1, 1)) << c.how;
        }
        if (std::string(c.source) == "精修")
            choose(mainWindow::sourceList, customer + "/精修"); // shown again with its marker
        if (c.command)
            (commands.*c.command)();
        else
            choose(mainWindow::sourceList, customer + "/" + c.source);
        ASSERT_TRUE(waitForShownPicture()) << c.how;
        EXPECT_TRUE(session.photoList().empty()) << c.how;
        EXPECT_FALSE(canvas()->hasPicture()) << c.how;
        EXPECT_EQ(canvas()->caption(), QString()) << c.how;
        EXPECT_EQ(drawnInTheMiddle(canvas()), 0) << c.how;
        EXPECT_EQ(text(mainWindow::positionStrip), "") << c.how;
        EXPECT_EQ(text(mainWindow::selectedMarker), "") << c.how;
        EXPECT_EQ(text(mainWindow::totalLabel), c.total) << c.how;
    }
}

// A command that ends the list opens one box, with the message that matters most, and the
// counters behind it already say what the command did.
TEST_F(MainWindowTest, ACommandOpensOneBoxOverCurrentCounters)
{
    struct Case {
        const char *what;
        const char *clash; // a different photo of the same name put there first, or none
        bool photoTaken;   // another station took the photo meanwhile
        const char *message;
        const char *selected;
        const char *total; // the pick stays in the shoot
    } cases[] = {
        {"the last photo, a namesake kept", "/入库/only.jpg", false,
         "同名的另一张相片已先存入.回收站", "已选1张", "共1张"},
        {"the last photo", nullptr, false, "没有发现相片", "已选1张", "共1张"},
        {"the last photo, taken meanwhile", nullptr, true, "相片已不在原处，已从列表中去掉",
         "已选0张", "共0张"},
    };
    window->show();
    services.messages.setHandler(nullptr); // the station's own boxes
    struct Box {
        QString text;
        std::string total, selected;
    };
    std::vector<Box> boxes;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != messageBoxName)
            return;
        auto *label = box->findChild<QLabel *>();
        boxes.push_back({label ? label->text() : QString(), text(mainWindow::totalLabel),
                         text(mainWindow::selectedCountLabel)});
        box->accept();
    });
    for (const Case &c : cases) {
        PhotoTree own;
        session.setPhotoRoot(own.root());
        own.makeFolder(customer + "/入库");
        own.writePhoto(customer + "/only.jpg", QSize(40, 30), Qt::red);
        if (c.clash)
            own.writePhoto(customer + c.clash, QSize(20, 10), Qt::blue);
        commands.showCustomer(customer);
        ASSERT_TRUE(waitForShownPicture()) << c.what;
        if (c.photoTaken)
            ::unlink(own.path(customer + "/only.jpg").c_str());
        boxes.clear();
        watch.start();
        commands.selectCurrent();
        watch.stop();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(boxes[0].total, c.total) << c.what;
        EXPECT_EQ(boxes[0].selected, c.selected) << c.what;
    }
}

namespace
{

// Photos told apart by colour, and by size so a picture on the canvas names its photo.
const QColor paletteOfPhotos[] = {Qt::red,     Qt::green, Qt::blue,   Qt::yellow,
                                  Qt::magenta, Qt::cyan,  Qt::darkRed};
constexpr int photoCount = 7;

QSize sizeOfPhoto(int number)
{
    return QSize(1600 + 16 * number, 1200);
}

// The right and left presses as the command keys run them, with the window's events handled
// between presses as they arrive from a held key.
void pressKeys(MainWindow *window, int rights, int lefts)
{
    for (int i = 0; i < rights + lefts; ++i) {
        runCommandKey(*window, i < rights ? virtualKeyRight : virtualKeyLeft);
        QCoreApplication::processEvents();
    }
}

class Paging : public MainWindowTest
{
  protected:
    // Photos p1…p7 in `folder` of 张三, the station showing that folder at p1, `project` chosen.
    void startPaging(const std::string &folder, const std::string &project)
    {
        tree.makeFolder(customer + "/入库");
        tree.makeFolder(customer + "/精修");
        for (int i = 1; i <= photoCount; ++i)
            tree.writePhoto(photo(folder, i), sizeOfPhoto(i), paletteOfPhotos[i - 1]);
        window->show();
        window->resize(1024, 768);
        // A window not yet on the screen is never painted: the paint checks would see nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        commands.showCustomer(customer);
        if (folder != customer)
            choose(mainWindow::sourceList, folder);
        choose(mainWindow::projectList, project);
        ASSERT_TRUE(waitForShownPicture());
        ASSERT_EQ(session.position(), 1);
        messages.clear();
    }

    // The number of the photo at `index` of the list (which is in shoot order).
    int numberAt(int index) const
    {
        return std::stoi(session.photoList()[static_cast<size_t>(index - 1)].substr(1));
    }

    static std::string photo(const std::string &folder, int number)
    {
        return folder + "/p" + std::to_string(number) + ".jpg";
    }

    // The colour drawn on the canvas, as a person sees it, left of the middle (where the test
    // photos' lines cross) and inside the picture.
    QColor drawnColour() const
    {
        QImage shot = canvas()->grab().toImage();
        return shot.pixelColor(shot.width() * 3 / 8, shot.height() / 2);
    }

    static bool near(QColor drawn, QColor expected)
    {
        return std::abs(drawn.red() - expected.red()) < 40 &&
               std::abs(drawn.green() - expected.green()) < 40 &&
               std::abs(drawn.blue() - expected.blue()) < 40;
    }
};

} // namespace

TEST_F(Paging, BurstEndsOnTheRightPhotoWithCanvasTextAndMarkerAgreeing)
{
    struct Case {
        int rights, lefts, expected; // each from where the one before ended
    } cases[] = {{11, 0, 5}, {2, 9, 5}, {0, 3, 2}, {30, 27, 5}};
    startPaging(customer, customer + "/精修");
    const std::string picked = "p" + std::to_string(numberAt(5)) + ".jpg";
    tree.writeFile(customer + "/精修/" + picked, tree.readFile(customer + "/" + picked));
    for (const Case &c : cases) {
        pressKeys(window, c.rights, c.lefts);
        EXPECT_EQ(session.position(), c.expected) << c.rights << " right, " << c.lefts;
        ASSERT_TRUE(waitForShownPicture());
        int number = numberAt(c.expected);
        EXPECT_EQ(text(mainWindow::positionStrip), position(c.expected, photoCount));
        EXPECT_EQ(text(mainWindow::selectedMarker), c.expected == 5 ? "已选" : "");
        EXPECT_EQ(canvas()->pictureFullSize(), sizeOfPhoto(number));
        EXPECT_TRUE(near(drawnColour(), paletteOfPhotos[number - 1]))
            << number << ": " << drawnColour().name().toStdString();
    }
}

struct CommandCase {
    int slot;         // Enter 0, Delete 1
    const char *done; // where the fourth photo goes: copied into the project, or moved back
};

class PagingCommand : public Paging, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(PagingCommand, ActsInABurstOnThePositionShownOnceItIsOnScreen)
{
    const CommandCase &c = GetParam();
    startPaging(customer + "/入库", customer + "/精修");
    const std::string fourth = session.photoList()[3], fifth = session.photoList()[4];
    const QSize fourthSize = sizeOfPhoto(numberAt(4));
    const std::string done = customer + c.done + fourth;
    // Every paint of the canvas: the photo whose full picture it drew, and whether the command
    // had already acted on the fourth photo.
    std::vector<std::pair<QSize, bool>> paints;
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] {
        paints.push_back(
            {canvas()->hasPicture() ? canvas()->pictureFullSize() : QSize(), tree.exists(done)});
    };
    canvas()->installEventFilter(&watch);

    pressKeys(window, 3, 0);
    runCommandKey(*window, c.slot == 0 ? virtualKeyEnter : virtualKeyDelete);
    canvas()->removeEventFilter(&watch);

    EXPECT_TRUE(tree.exists(done));
    EXPECT_EQ(tree.exists(customer + "/入库/" + fourth), c.slot == 0);
    EXPECT_TRUE(messages.empty());
    auto seenBefore =
        std::find(paints.begin(), paints.end(), std::pair<QSize, bool>{fourthSize, false});
    EXPECT_NE(seenBefore, paints.end()) << "the fourth photo was not drawn before the command";
    ASSERT_TRUE(waitForShownPicture());
    EXPECT_EQ(shownName(), fifth);
    EXPECT_TRUE(near(drawnColour(), paletteOfPhotos[std::stoi(fifth.substr(1)) - 1]));
}

INSTANTIATE_TEST_SUITE_P(EnterAndDelete, PagingCommand,
                         ::testing::Values(CommandCase{0, "/精修/"}, CommandCase{1, "/"}));

TEST_F(Paging, PhotoChangedOnDiskWhilePagingIsNeverShownStale)
{
    startPaging(customer, customer + "/精修");
    const std::string second = customer + "/" + session.photoList()[1];
    const std::string fifth = customer + "/" + session.photoList()[4];
    // The second photo was shown and stays decoded as the neighbour of the first.
    pressKeys(window, 1, 1);
    ASSERT_TRUE(waitForShownPicture());
    // Another program replaces it by a photo of the same size and modification time.
    struct stat before {
    };
    ::stat(tree.path(second).c_str(), &before);
    tree.writePhoto("new.jpg", sizeOfPhoto(numberAt(2)), Qt::white);
    timespec times[2] = {before.st_mtim, before.st_mtim};
    ::utimensat(AT_FDCWD, tree.path("new.jpg").c_str(), times, 0);
    ::rename(tree.path("new.jpg").c_str(), tree.path(second).c_str());

    pressKeys(window, 1, 0);
    ASSERT_TRUE(waitForShownPicture());
    EXPECT_EQ(session.position(), 2);
    EXPECT_TRUE(near(drawnColour(), Qt::white)) << drawnColour().name().toStdString();

    // Rewritten in the middle of a burst, after its decode may have started.
    pressKeys(window, 2, 0);
    tree.writePhoto(fifth, sizeOfPhoto(numberAt(5)), Qt::black);
    pressKeys(window, 1, 0);
    ASSERT_TRUE(waitForShownPicture());
    EXPECT_EQ(session.position(), 5);
    EXPECT_TRUE(near(drawnColour(), Qt::black)) << drawnColour().name().toStdString();
}

// While a customer is logged in the window manager cannot end or hide the station: a close
// request is refused, an iconified window comes back. Before any login it closes as any window.
TEST_F(MainWindowTest, WhileACustomerIsLoggedInCloseIsRefusedAndIconifyUndone)
{
    tree.makeFolder(customer + "/入库");
    commands.showCustomer(customer); // logged in
    window->showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());

    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(waitUntil([&] { return !(window->windowState() & Qt::WindowMinimized); }));
    EXPECT_TRUE(window->isVisible());

    // The window of a session no customer has logged in to.
    delete window;
    selvana::catalogue::StationSession fresh(services.files);
    window = new selvana::ui::MainWindow(fresh, services);
    window->showFullScreen();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->close());
    delete window; // before the session it shows
    window = nullptr;
}

// The strip counts picks against the customer's package: the text as drawn, in the warning
// colour once past it (readable on the strip blue), and one message for the pick that went past.
TEST_F(MainWindowTest, TheCountTurnsToTheWarningColourPastThePackage)
{
    tree.makeFolder(customer);
    tree.writeFile(customer + "/选片.ini", "[选片]\n套餐张数=1\n");
    startWithPhotos();
    choose(mainWindow::projectList, customer + "/入库");
    auto *label = qobject_cast<QLabel *>(screenControls.widget(mainWindow::selectedCountLabel));
    auto contrast = [](QColor c) { return contrastRatio(c, stripBlue); };
    // The pixel drawn on the label that stands out most from the strip blue: the text's colour.
    auto strongest = [&] {
        QImage shot = label->grab().toImage();
        QColor found = stripBlue;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (contrast(shot.pixelColor(x, y)) > contrast(found))
                    found = shot.pixelColor(x, y);
        return found;
    };

    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选0/1张 还可选1张");
    QColor plain = strongest();
    EXPECT_GE(contrast(plain), 4.5) << plain.name().toStdString();
    EXPECT_GT(plain.blue(), 240) << "within the package the count is white";
    commands.selectCurrent();
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1/1张 套餐已选满");
    commands.selectCurrent();
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选2/1张 超出1张");
    QColor warning = strongest();
    EXPECT_GE(contrast(warning), 4.5) << warning.name().toStdString();
    EXPECT_LT(warning.blue(), 128) << "a warning colour, not the white of plain text";
    QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << "the text fits";
    EXPECT_EQ(messages, std::vector<std::string>{"已选2/1张 超出1张"}); // the strip's words
    EXPECT_TRUE(tree.exists(customer + "/入库/p2.jpg"));                // every pick still happens
}

// A pick is seen happening (a 已选 stamp over the photo that fades away), keeps its number in
// the shoot when shown from the overview, and 已选 shows the picks as the source in one step
// and goes back.
TEST_F(MainWindowTest, APickFlashesKeepsItsNumberAndItsButtonShowsThePicks)
{
    startWithPhotos();
    choose(mainWindow::projectList, customer + "/入库");
    window->resize(1920, 1080);
    QWidget *stamp = screenControls.widget(mainWindow::pickStamp);
    window->runCommandKey(CommandKey::select); // p1
    EXPECT_TRUE(stamp->isVisible());
    EXPECT_EQ(text(mainWindow::pickStamp), "已选");
    EXPECT_TRUE(canvas()->geometry().contains(stamp->geometry()));
    EXPECT_EQ(stamp->geometry().center(), canvas()->geometry().center());
    EXPECT_EQ(text(mainWindow::positionStrip), position(2, 3));
    EXPECT_TRUE(waitUntil([&] { return !stamp->isVisible(); }, 3000)) << "the stamp fades away";
    window->runCommandKey(CommandKey::remove); // refused among the originals: nothing flashes
    EXPECT_FALSE(stamp->isVisible());

    session.showOverviewEntry(0); // the pick, in its place
    EXPECT_EQ(text(mainWindow::positionStrip), position(1, 3));
    EXPECT_EQ(text(mainWindow::fileNameLabel), "p1.jpg");
    EXPECT_EQ(text(mainWindow::totalLabel), "共3张");

    auto *picks = qobject_cast<QPushButton *>(screenControls.widget(mainWindow::picksButton));
    picks->click();
    EXPECT_EQ(session.sourceFolder(), customer + "/入库");
    EXPECT_TRUE(picks->isChecked());
    EXPECT_EQ(text(mainWindow::totalLabel), "共1张");
    picks->click();
    EXPECT_EQ(session.sourceFolder(), customer);
    EXPECT_FALSE(picks->isChecked());
    EXPECT_EQ(text(mainWindow::totalLabel), "共3张");
}
