// The start-up sequence and its exits, and the switch to another customer.
#include "app/program_start.h"
#include "catalogue/settings.h"
#include "files/codepage.h"
#include "http_server.h"
#include "station_fixture.h"
#include "ui/command_hotkeys.h"
#include "ui/login_window_controls.h"
#include "ui/main_window_controls.h"
#include "ui/prompt_window_controls.h"
#include "ui/staff_prompts.h"
#include "ui/startup.h"
#include "ui/station_commands.h"
#include "wait.h"
#include "web/fetch_url.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <regex>
#include <unistd.h>

using namespace selvana::catalogue;
using namespace selvana::web;
using namespace selvana::ui;
using namespace selvana::app;

namespace
{

void writeSettings(const std::string &text)
{
    std::ofstream(settingsPath(), std::ios::binary | std::ios::trunc) << text;
}

// The settings of a studio: its photo root and its counter.
void writeSettings(const std::string &photoRoot, const std::string &counterUrl)
{
    writeSettings("[设置]\n图片目录=" + photoRoot + "\n统计地址=" + counterUrl + "\n");
}

// A statistics counter on 127.0.0.1 that reports each hit on stderr, served from the GUI
// thread's event loop (the start-up waits for the hit while dispatching events).
struct Counter {
    QTcpServer server;
    Counter()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
                if (!socket->readAll().startsWith("GET "))
                    return;
                std::fprintf(stderr, "hit\n");
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
    }
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/count?Selvana";
    }
};

// Messages go to stderr, in order, instead of a modal box; the clean-up reports itself.
void recordMessagesAndCleanUp(StationServices &services)
{
    services.messages.setHandler(
        [](const std::string &text) { std::fprintf(stderr, "message: %s\n", text.c_str()); });
    services.process.setExitCleanUp([] {
        static int runs = 0;
        std::unique_ptr<selvana::catalogue::StationSession> none; // the fixture owns its own
        cleanUpAtExit(none);
        std::fprintf(stderr, "clean-up %d, command keys %d, web workers %d\n", ++runs,
                     takenCommandKeys(), webWorkersRunning());
    });
}

// Acts on the login window as soon as it is open.
void whenLoginWindowOpens(std::function<void(QWidget *)> action)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (QWidget *login = screenControls.window(StationWindow::login);
            login && login->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(login);
        }
    });
    poll->start(20);
}

void logIn(QWidget *login, const std::string &customer)
{
    auto *list = login->findChild<QComboBox *>(loginWindow::customerList.name);
    for (int i = 0; list && i < list->count(); ++i)
        if (list->itemData(i).toByteArray().toStdString() == customer)
            list->setCurrentIndex(i);
    login->findChild<QLineEdit *>(loginWindow::passwordBox.name)->setText("");
    login->findChild<QPushButton *>(loginWindow::loginButton.name)->click();
}

class Startup : public StationTest
{
  protected:
    std::string shellLog;
    void SetUp() override
    {
        StationTest::SetUp();
        ::unlink((services.files.runDirectory() + "/dat.ini").c_str()); // the empty password
        // The desktop's "open" is a stub that notes what it was given.
        tree.makeFolder("bin");
        // Outside the tree: a death test's child makes a tree of its own.
        shellLog = services.files.runDirectory() + "/shell-opened.log";
        ::unlink(shellLog.c_str());
        tree.writeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + shellLog + "\n");
        ::chmod(tree.path("bin/xdg-open").c_str(), 0755);
        // ... and a text editor is chosen for plain text, among the desktop's programs here.
        tree.makeFolder("bin/share/applications"); // beside the stubs: no customer
        ::setenv("XDG_DATA_HOME", tree.path("bin/share").c_str(), 1);
        chooseTextEditor("editor.desktop");
        std::string path = tree.path("bin") + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
    }
    void TearDown() override
    {
        ::unlink(settingsPath().c_str());
        ::unlink(shellLog.c_str());
        StationTest::TearDown();
    }
    // The desktop's answer to which program opens plain text ("" for none), and its entry: a
    // program of its own window, or one for a terminal.
    void chooseTextEditor(const std::string &desktopFile, bool inATerminal = false)
    {
        if (!desktopFile.empty())
            tree.writeFile("bin/share/applications/" + desktopFile,
                           std::string("[Desktop Entry]\nType=Application\nName=Editor\n"
                                       "Exec=editor %f\nTerminal=") +
                               (inATerminal ? "true" : "false") + "\n");
        tree.writeFile("bin/xdg-mime", "#!/bin/sh\n[ \"$2\" = filetype ] && echo text/plain\n"
                                       "[ \"$2\" = default ] && echo " +
                                           desktopFile + "\nexit 0\n");
        ::chmod(tree.path("bin/xdg-mime").c_str(), 0755);
    }
    void makeTwoCustomers()
    {
        for (const char *folder : {"张三/入库", "张三/精修", "李四"})
            tree.makeFolder(folder);
        tree.writePhoto("张三/a.jpg");
        tree.writePhoto("张三/b.jpg");
        tree.writePhoto("张三/精修/a.jpg");
        tree.writePhoto("张三/入库/a.jpg");
        tree.writePhoto("李四/c.jpg");
    }
};

} // namespace

TEST_F(Startup, MissingPhotoRootSendsTheHitShowsTheMessageOpensTheSettingsAndEnds)
{
    const char *variants[] = {"[设置]\n其他=1\n", "[设置]\n图片目录=\n"};
    for (const char *variant : variants) {
        EXPECT_EXIT(
            {
                Counter counter;
                writeSettings(variant + std::string("统计地址=") + counter.url() + "\n");
                recordMessagesAndCleanUp(services);
                startStation(*window);
            },
            ::testing::ExitedWithCode(0),
            "hit\nmessage: 请先设置相片目录\n（[^\n]*/cif.ini 中的 图片目录）\n"
            "clean-up 1, command keys 0, web workers 0\n$")
            << variant;
        EXPECT_TRUE(waitUntil([&] { return ::access(shellLog.c_str(), F_OK) == 0; }));
        EXPECT_EQ(services.files.readWholeFile(shellLog), settingsPath());
        ::unlink(shellLog.c_str());
    }
}

TEST_F(Startup, MissingSettingsFileEndsTheSameWay)
{
    EXPECT_EXIT(
        {
            ::unlink(settingsPath().c_str());
            recordMessagesAndCleanUp(services);
            startStation(*window);
        },
        ::testing::ExitedWithCode(0),
        "message: 请先设置相片目录\n（[^\n]*/cif.ini 中的 图片目录）\n"
        "clean-up 1, command keys 0, web workers 0\n$");
    EXPECT_TRUE(waitUntil([&] { return ::access(shellLog.c_str(), F_OK) == 0; }));
    EXPECT_EQ(services.files.readWholeFile(shellLog), settingsPath());
}

TEST_F(Startup, LoginAbandonedEndsWithoutHotKeys)
{
    makeTwoCustomers();
    EXPECT_EXIT(
        {
            Counter counter;
            writeSettings(tree.root(), counter.url());
            recordMessagesAndCleanUp(services);
            whenLoginWindowOpens([](QWidget *login) { login->close(); });
            startStation(*window);
        },
        ::testing::ExitedWithCode(0), "hit\n(.*\n)*clean-up 1, command keys 0, web workers 0\n$");
}

TEST_F(Startup, APhotoRootThatCannotBeOpenedIsNamedBeforeTheLoginWindow)
{
    makeTwoCustomers();
    tree.writeFile("a-file", "not a folder");
    for (const char *root : {"not-mounted-yet", "a-file"}) {
        EXPECT_EXIT(
            {
                Counter counter;
                writeSettings(tree.path(root), counter.url());
                recordMessagesAndCleanUp(services);
                whenLoginWindowOpens([](QWidget *login) { login->close(); });
                startStation(*window);
            },
            ::testing::ExitedWithCode(0),
            std::string("hit\nmessage: 相片目录无法打开[^\n]*\n[^\n]*/") + root +
                "\n(.*\n)*clean-up 1, command keys 0, web workers 0\n$")
            << root;
    }
}

TEST_F(Startup, ACounterThatNeverAnswersHoldsTheLoginWindowBackOnlyBriefly)
{
    makeTwoCustomers();
    EXPECT_EXIT(
        {
            TestHttpServer counter;
            counter.neverAnswer("/count?Selvana");
            writeSettings(tree.root(), counter.url("/count?Selvana"));
            QElapsedTimer clock;
            whenLoginWindowOpens([&](QWidget *login) {
                // Three seconds of waiting, with room for a loaded machine; the exchange's
                // own limit is sixty.
                qint64 waited = clock.elapsed();
                std::fprintf(stderr, "hits %zu, waited 3 to 30 s: %s\n", counter.requests().size(),
                             waited >= statisticsHitWaitMs && waited < 30000 ? "yes" : "no");
                logIn(login, "张三");
            });
            clock.start();
            startStation(*window);
            std::fprintf(stderr, "%s, workers %d\n", session.customer().c_str(),
                         webWorkersRunning());
            bool stopped = stopWebWorkers();
            std::fprintf(stderr, "stopped %s, workers %d\n", stopped ? "yes" : "no",
                         webWorkersRunning());
            // Ended as the station ends (std::exit would tear the program's statics down under
            // the background workers still making thumbnails and groups).
            quitStation(services);
        },
        ::testing::ExitedWithCode(0),
        "hits 1, waited 3 to 30 s: yes\n(.*\n)*张三, workers 1\nstopped yes, workers 0\n$");
}

// The exit clean-up stops the counter exchange still waiting on its server and joins its worker
// within the stop limit, so the process neither hangs nor ends with a thread inside libcurl.
TEST_F(Startup, AnExchangeStillGoingOnAtExitIsStoppedAndJoined)
{
    makeTwoCustomers();
    EXPECT_EXIT(
        {
            TestHttpServer counter;
            counter.neverAnswer("/count?Selvana");
            writeSettings(tree.root(), counter.url("/count?Selvana"));
            recordMessagesAndCleanUp(services);
            whenLoginWindowOpens([](QWidget *login) { logIn(login, "张三"); });
            startStation(*window);
            std::fprintf(stderr, "workers %d\n", webWorkersRunning());
            quitStation(services);
        },
        ::testing::ExitedWithCode(0), "workers 1\nclean-up 1, command keys 4, web workers 0\n$");
}

TEST_F(Startup, LoginAcceptedFillsTheStation)
{
    makeTwoCustomers();
    Counter counter;
    std::string root = tree.root();
    root.pop_back(); // the setting may lack the trailing "/"
    writeSettings(root, counter.url());
    whenLoginWindowOpens([](QWidget *login) { logIn(login, "张三"); });

    startStation(*window);

    EXPECT_EQ(session.photoRoot(), tree.root());
    EXPECT_EQ(session.customer(), "张三");
    EXPECT_EQ(text(mainWindow::sourceList), "张三");
    EXPECT_EQ(screenControls.itemCount(mainWindow::sourceList), 3);
    EXPECT_EQ(screenControls.itemCount(mainWindow::projectList), 2);
    EXPECT_EQ(session.photoList(), tree.photosIn("张三"));
    EXPECT_EQ(session.position(), 1);
    EXPECT_EQ(text(mainWindow::totalLabel), "共2张");
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1张");
    // The marker is recomputed once the project list is filled: a.jpg is in both projects.
    EXPECT_EQ(text(mainWindow::selectedMarker), shownName() == "a.jpg" ? "已选" : "");
    EXPECT_EQ(takenCommandKeys(), 4);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Startup, ChangeCustomerSwitchesWholeOrNotAtAll)
{
    makeTwoCustomers();
    commands.showCustomer(customer);

    whenLoginWindowOpens([](QWidget *login) { login->close(); });
    window->changeCustomer();
    EXPECT_EQ(session.customer(), "张三");
    EXPECT_EQ(screenControls.itemCount(mainWindow::sourceList), 3);

    whenLoginWindowOpens([](QWidget *login) { logIn(login, "李四"); });
    window->changeCustomer();
    EXPECT_EQ(session.customer(), "李四");
    EXPECT_EQ(screenControls.itemCount(mainWindow::sourceList), 1);
    EXPECT_EQ(text(mainWindow::sourceList), "李四");
    EXPECT_EQ(screenControls.itemCount(mainWindow::projectList), 0);
    EXPECT_EQ(session.photoList(), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(text(mainWindow::totalLabel), "共1张");

    // The originals rule now follows the customer whose folders are shown.
    commands.deleteCurrent();
    EXPECT_EQ(messages.back(), "原相片禁止删除");
    EXPECT_TRUE(tree.exists("李四/c.jpg"));
}

// Where nothing opens cif.ini (no editor chosen, or the station session), the staff set the photo
// root in the station: the message names the file, the window takes the folder, the password
// guards the write, and the login follows with the customers of the new photo root.
TEST_F(Startup, WithoutAnOpenerTheStaffSetThePhotoRootInTheStation)
{
    makeTwoCustomers();
    enum { noEditor, terminalEditor, stationSession };
    for (int how : {noEditor, terminalEditor, stationSession}) {
        bool session = how == stationSession;
        if (session)
            ::setenv("SELVANA_SESSION", "1", 1);
        else
            chooseTextEditor(how == noEditor ? "" : "vi.desktop", true);
        EXPECT_EXIT(
            {
                Counter counter;
                // Code page 936, as Windows Notepad writes it: the studio's counter stays.
                writeSettings("[\xC9\xE8\xD6\xC3]\n\xCD\xBC\xC6\xAC\xC4\xBF\xC2\xBC=\n"
                              "\xCD\xB3\xBC\xC6\xB5\xD8\xD6\xB7=" +
                              counter.url() + "\n");
                recordMessagesAndCleanUp(services);
                // Acts in each window as it opens, until the process ends.
                auto *poll = new QTimer;
                QObject::connect(poll, &QTimer::timeout, [this] {
                    if (QWidget *prompt = screenControls.window(StationWindow::passwordPrompt);
                        prompt && prompt->isVisible()) {
                        std::fprintf(stderr, "asked: %s\n",
                                     prompt->windowTitle().toUtf8().constData());
                        prompt->findChild<QPushButton *>(passwordPrompt::confirmButton.name)
                            ->click(); // empty password
                        return;
                    }
                    QWidget *window = screenControls.window(StationWindow::photoRootSetting);
                    auto *box =
                        window ? window->findChild<QLineEdit *>(photoRootWindow::photoRootBox.name)
                               : nullptr;
                    if (!box || !window->isVisible() || !box->text().isEmpty())
                        return;
                    box->setText(QString::fromStdString(tree.root()));
                    // Later: the password window it opens runs modally inside the click.
                    QTimer::singleShot(0, [] {
                        qobject_cast<QPushButton *>(
                            screenControls.widget(photoRootWindow::confirmButton))
                            ->click();
                    });
                });
                poll->start(20);
                whenLoginWindowOpens([](QWidget *login) {
                    std::fprintf(
                        stderr, "customers %d\n",
                        login->findChild<QComboBox *>(loginWindow::customerList.name)->count());
                    login->close();
                });
                startStation(*window);
            },
            ::testing::ExitedWithCode(0),
            "hit\nmessage: 请先设置相片目录\n（[^\n]*/cif.ini 中的 图片目录）\n(.*\n)*asked: "
            "设置相片目录\n(.*\n)*customers 3\n(.*\n)*" // 张三, 李四 and bin
            "clean-up 1, command keys 0, web workers 0\n$")
            << (session                 ? "in the station session"
                : how == terminalEditor ? "with a terminal editor only"
                                        : "without an editor");
        EXPECT_FALSE(services.files.exists(shellLog)) << "nothing was handed to the desktop";
        // Written by the child process, which has a photo tree of its own, in the file's own
        // code page 936.
        std::string settings =
            selvana::files::convertText(services.files.readWholeFile(settingsPath()), "CP936",
                                        "UTF-8", selvana::files::Unconvertible::fail)
                .value_or("(not code page 936)");
        EXPECT_TRUE(std::regex_search(
            settings,
            std::regex("^\\[设置\\]\n图片目录=/[^\n]+/\n统计地址=http://127\\.0\\.0\\.1:")))
            << settings;
        ::unsetenv("SELVANA_SESSION");
    }
}

TEST_F(Startup, ACustomerWithoutAProjectFolderHearsSoAtLogin)
{
    makeTwoCustomers();
    Counter counter;
    writeSettings(tree.root(), counter.url());
    whenLoginWindowOpens([](QWidget *login) { logIn(login, "李四"); });
    startStation(*window);
    EXPECT_EQ(messages, std::vector<std::string>{noProjectFolderAtLoginMessage});
}
