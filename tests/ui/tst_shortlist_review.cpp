// The customer's shortlist and the review that ends the choice, on the real main window: F and V,
// marks that follow their photos and outlive the station, the review's texts and keys, and 确认
// writing the sheet and locking the choice until the staff's password reopens it.
#include "access/password_cipher.h"
#include "access/password_file.h"
#include "catalogue/choice_lock.h"
#include "catalogue/choice_sheet.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/compare/compare_view.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"
#include "ui/prompt_window_controls.h"
#include "ui/review/review_view.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>

using namespace selvana::catalogue;

namespace
{

class ShortlistTest : public StationTest
{
  protected:
    QTemporaryDir passwordDir;

    void SetUp() override
    {
        StationTest::SetUp();
        selvana::access::setPasswordFolderForTests(passwordDir.path().toStdString());
        std::ofstream(passwordDir.path().toStdString() + "/dat.ini", std::ios::binary)
            << selvana::access::encipher("staff", selvana::access::stationKey);
        tree.makeFolder(customer + "/精修");
        for (int i = 1; i <= 4; ++i)
            tree.writePhoto(customer + "/p" + std::to_string(i) + ".jpg", QSize(40, 30), Qt::red);
    }
    void TearDown() override
    {
        selvana::access::setPasswordFolderForTests("");
        StationTest::TearDown();
    }

    void start()
    {
        window->show();
        commands.showCustomer(customer);
    }
    void key(CommandKey key) { window->runCommandKey(key); }
    bool marked(const std::string &name) const { return session.shortlist().isMarked(name); }
    QLabel *label(Control control) const
    {
        return qobject_cast<QLabel *>(screenControls.widget(control));
    }
    QPushButton *button(Control control) const
    {
        return qobject_cast<QPushButton *>(screenControls.widget(control));
    }
    std::vector<std::string> gridNames(const OverviewGrid *grid, bool favouritesOnly = false) const
    {
        std::vector<std::string> names;
        for (const OverviewPhoto &photo : grid->photos())
            if (!favouritesOnly || photo.favourite)
                names.push_back(photo.path.substr(photo.path.rfind('/') + 1));
        return names;
    }

    // Answers the station-password prompt with `typed` (a wrong one first when asked), or
    // cancels it for ""; true when the prompt came.
    bool answerPasswordPrompt(std::function<void()> action, const std::string &typed)
    {
        bool asked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *prompt = qobject_cast<QDialog *>(
                screenControls.window(selvana::ui::StationWindow::passwordPrompt));
            if (!prompt || !prompt->isVisible())
                return;
            poll.stop();
            asked = true;
            auto *box =
                qobject_cast<QLineEdit *>(screenControls.widget(passwordPrompt::passwordBox));
            auto *confirm =
                qobject_cast<QPushButton *>(screenControls.widget(passwordPrompt::confirmButton));
            if (typed.empty()) {
                prompt->reject();
                return;
            }
            box->setText("wrong");
            confirm->click(); // refused with a message, the prompt stays
            box->setText(QString::fromStdString(typed));
            confirm->click();
            if (prompt->isVisible())
                prompt->reject();
        });
        poll.start(5);
        action();
        return asked;
    }
};

} // namespace

TEST_F(ShortlistTest, FMarksTheShownPhotoWithAHeartAndTheStripCountsIt)
{
    start();
    QLabel *count = label(mainWindow::shortlistCount);
    auto *heart = window->canvas()->findChild<QWidget *>(QStringLiteral("候选标记"));
    ASSERT_NE(heart, nullptr);
    EXPECT_TRUE(count->isHidden()); // nothing said at none
    EXPECT_FALSE(heart->isVisible());
    key(CommandKey::mark);
    EXPECT_TRUE(marked("p1.jpg"));
    EXPECT_EQ(count->text(), "候选1");
    EXPECT_TRUE(count->isVisible());
    EXPECT_TRUE(heart->isVisible());
    key(CommandKey::next);
    EXPECT_FALSE(heart->isVisible()); // p2 is not marked
    key(CommandKey::previous);
    key(CommandKey::mark); // unmarks
    EXPECT_FALSE(marked("p1.jpg"));
    EXPECT_TRUE(count->isHidden());
    EXPECT_EQ(tree.readFile(customer + "/候选.txt").find("p1.jpg"), std::string::npos);
}

// The mark is the customer's: it goes with the photo into the project folder (even onto a name
// a different photo held there, which is kept aside), and another station on the same tree,
// with a window of its own, shows it.
TEST_F(ShortlistTest, MarksFollowTheirPhotosAndAreKeptForTheNextStation)
{
    tree.writePhoto(customer + "/精修/p2.jpg", QSize(20, 10), Qt::blue); // another photo's name
    start();
    key(CommandKey::mark);   // p1
    key(CommandKey::select); // p1 into 精修; p2 shown
    key(CommandKey::mark);
    key(CommandKey::select); // p2 onto the taken name: the other p2 kept in .回收站
    ASSERT_TRUE(tree.exists(customer + "/精修/p1.jpg"));
    ASSERT_EQ(tree.photosIn(customer + "/.回收站").size(), 1u);
    EXPECT_TRUE(marked("p1.jpg"));
    EXPECT_TRUE(marked("p2.jpg"));
    EXPECT_EQ(label(mainWindow::shortlistCount)->text(), "候选2");

    StationSession other(services.files);
    other.setPhotoRoot(tree.root());
    MainWindow otherWindow(other, services);
    other.openCustomer(customer);
    EXPECT_EQ(other.shortlist().markedAmong(other.projectPhotos()),
              (std::vector<std::string>{"p1.jpg", "p2.jpg"}));
    EXPECT_EQ(screenControls.text(mainWindow::shortlistCount), "候选2");
}

// A photo kept in .回收站 leaves the shortlist; the undo brings photo and mark back.
TEST_F(ShortlistTest, AMarkGoesWithAPhotoKeptAsideAndComesBackWithItsUndo)
{
    tree.makeFolder(customer + "/其他");
    tree.writePhoto(customer + "/其他/x.jpg", QSize(30, 20), Qt::green);
    start();
    choose(mainWindow::projectList, customer + "/精修");
    choose(mainWindow::sourceList, customer + "/其他");
    ASSERT_EQ(shownName(), "x.jpg");
    key(CommandKey::mark);
    key(CommandKey::remove);
    EXPECT_FALSE(tree.exists(customer + "/其他/x.jpg"));
    EXPECT_FALSE(marked("x.jpg"));
    EXPECT_TRUE(commands.undoLast());
    EXPECT_TRUE(tree.exists(customer + "/其他/x.jpg"));
    EXPECT_TRUE(marked("x.jpg"));
}

TEST_F(ShortlistTest, InTheOverviewFMarksTheOutlinedCellAndVShowsOnlyTheMarked)
{
    start();
    window->toggleView(window->overview());
    OverviewGrid *grid = window->overview().grid();
    ASSERT_NE(grid, nullptr);
    key(CommandKey::markedOnly); // nothing marked yet: the whole shoot stays
    EXPECT_FALSE(window->overview().showsMarkedOnly());
    key(CommandKey::next);
    key(CommandKey::mark); // p2
    key(CommandKey::next);
    key(CommandKey::next);
    key(CommandKey::mark); // p4
    EXPECT_EQ(gridNames(grid, true), (std::vector<std::string>{"p2.jpg", "p4.jpg"}));
    key(CommandKey::previous); // p3, not marked
    key(CommandKey::markedOnly);
    EXPECT_EQ(gridNames(grid), (std::vector<std::string>{"p2.jpg", "p4.jpg"})); // shoot order
    EXPECT_EQ(shownName(), "p4.jpg"); // the outline went on to the next marked photo
    key(CommandKey::previous);
    EXPECT_EQ(shownName(), "p2.jpg");
    key(CommandKey::mark); // p2 leaves the shortlist, and the grid
    EXPECT_EQ(gridNames(grid), std::vector<std::string>{"p4.jpg"});
    EXPECT_EQ(shownName(), "p4.jpg");
    key(CommandKey::markedOnly);
    EXPECT_EQ(gridNames(grid).size(), 4u);
    EXPECT_EQ(shownName(), "p4.jpg");
}

TEST_F(ShortlistTest, InTheCompareViewFMarksTheOutlinedHalf)
{
    start();
    window->toggleView(window->compare());
    CompareView &compare = window->compare();
    ASSERT_TRUE(compare.isOpen());
    bool left = compare.leftOutlined();
    key(CommandKey::mark);
    EXPECT_TRUE(marked(shownName()));
    auto heartOf = [&](bool half) {
        return compare.half(half)->findChild<QWidget *>(QStringLiteral("候选标记"));
    };
    EXPECT_TRUE(heartOf(left)->isVisible());
    EXPECT_FALSE(heartOf(!left)->isVisible());
}

TEST_F(ShortlistTest, TheReviewCountsThePicksAgainstThePackageAndDeleteTakesOneBack)
{
    tree.writeFile(customer + "/选片.ini", "[选片]\n套餐张数=3\n加片单价=30\n");
    start();
    for (int i = 0; i < 4; ++i)
        key(CommandKey::select);
    ASSERT_EQ(session.selectedCount(), 4);
    button(mainWindow::finishButton)->click();
    ReviewView &review = window->review();
    ASSERT_TRUE(review.isOpen());
    EXPECT_EQ(window->openView(), &review);
    EXPECT_EQ(gridNames(review.grid()),
              (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_EQ(review.countLabel()->text(), "已选4/3张");
    EXPECT_EQ(review.extrasLabel()->text(), "超出1张 × 30元 = 30元");
    EXPECT_GE(review.countLabel()->font().pixelSize(), 20); // the strip's own size at least

    key(CommandKey::next);
    key(CommandKey::remove); // the outlined p2 back among the originals
    EXPECT_TRUE(tree.exists(customer + "/p2.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/精修/p2.jpg"));
    EXPECT_EQ(gridNames(review.grid()), (std::vector<std::string>{"p1.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_EQ(review.countLabel()->text(), "已选3/3张");
    EXPECT_TRUE(review.extrasLabel()->isHidden());

    // Keys alone: Tab to 返回, and the command key Enter presses it.
    review.backButton()->setFocus(Qt::TabFocusReason);
    key(CommandKey::select);
    EXPECT_FALSE(review.isOpen());
    EXPECT_EQ(window->openView(), nullptr);
    EXPECT_EQ(session.selectedCount(), 3); // Enter picked nothing under the review
}

TEST_F(ShortlistTest, ConfirmWritesTheSheetAndLocksTheChoiceUntilTheStaffReopenIt)
{
    start();
    key(CommandKey::select); // p1
    window->toggleView(window->review());
    window->review().confirmButton()->click();
    EXPECT_FALSE(window->review().isOpen());
    std::string sheet = tree.readFile(customer + "/" + choiceSheetFileName);
    EXPECT_TRUE(sheet.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(sheet.find("p1.jpg"), std::string::npos);
    EXPECT_TRUE(isChoiceLocked(tree.path(customer)));
    EXPECT_EQ(messages, std::vector<std::string>{choiceConfirmedMessage});
    messages.clear();

    // Locked: a select asks for the password; a cancel changes nothing.
    EXPECT_TRUE(answerPasswordPrompt([&] { key(CommandKey::select); }, ""));
    EXPECT_EQ(session.selectedCount(), 1);
    EXPECT_TRUE(isChoiceLocked(tree.path(customer)));
    // A take-back in the review asks too.
    window->toggleView(window->review());
    EXPECT_TRUE(answerPasswordPrompt([&] { key(CommandKey::remove); }, ""));
    EXPECT_TRUE(tree.exists(customer + "/精修/p1.jpg"));
    window->closeView();
    // The staff's password (after a wrong one) reopens the choice and the select goes on.
    EXPECT_TRUE(answerPasswordPrompt([&] { key(CommandKey::select); }, "staff"));
    EXPECT_EQ(messages, std::vector<std::string>{"密码错误请重新输入"});
    EXPECT_EQ(session.selectedCount(), 2);
    EXPECT_FALSE(isChoiceLocked(tree.path(customer)));
    EXPECT_FALSE(answerPasswordPrompt([&] { key(CommandKey::select); }, "staff")); // open now
    EXPECT_EQ(session.selectedCount(), 3);
}
