// The staff's package setting from the station menu, on real widgets: the station password
// first, then the number, written to the customer's 选片.ini.
#include "access/password_cipher.h"
#include "access_window_fixture.h"
#include "catalogue/customer_choices.h"
#include "ui/prompt_window_controls.h"
#include "ui/staff_prompts.h"

#include <QPushButton>

using namespace selvana::catalogue;
using namespace selvana::access;
using namespace selvana::ui;

namespace
{

// Fixture: customer 张三 with a 精修 folder and a 选片.ini that holds only the project-folder key, so a
// test can check that the package number is added beside it.
class PackagePrompt : public AccessWindowTest
{
  protected:
    void SetUp() override
    {
        AccessWindowTest::SetUp();
        tree.makeFolder("张三/精修");
        tree.writeFile("张三/选片.ini", "[选片]\n项目文件夹=精修\n");
        // Opened after the folder and ini exist, so the session reads them.
        session.openCustomer("张三");
    }
};

} // namespace

TEST_F(PackagePrompt, AfterThePasswordTheNumberIsCheckedAndWrittenBesideTheOtherKey)
{
    writePasswordFile(encipher("staff", stationKey));
    // Registered before showAndRun triggers the request; the prompt's title names the setting
    // being changed.
    whenShown(StationWindow::passwordPrompt, [](QDialog *prompt) {
        EXPECT_EQ(prompt->windowTitle(), "套餐张数");
        type(passwordPrompt::passwordBox, "staff");
        press(Qt::Key_Return);
    });
    showAndRun(
        StationWindow::packageSetting, [this] { requestPackageSize(session, services.messages); },
        [&](QDialog *) {
            // Four refusals: zero, non-digits, digits with a unit, and a number too large. The
            // window stays open after each one, so the next entry can be typed.
            for (const char *bad : {"0", "三十", "30张", "100001"}) {
                type(packageWindow::sizeBox, bad);
                press(Qt::Key_Return);
            }
            type(packageWindow::sizeBox, "30");
            press(Qt::Key_Return);
        });
    // One refusal message per bad entry, and none for the accepted 30.
    EXPECT_EQ(messages, std::vector<std::string>(4, packageSizeRefusedMessage));
    EXPECT_EQ(session.packageSize(), 30);
    CustomerChoices written = readCustomerChoices(tree.path("张三"));
    EXPECT_EQ(written.packageSize, 30);
    // Rewriting 选片.ini keeps the existing 项目文件夹 key.
    EXPECT_EQ(written.lastProjectFolder, "精修");
}

TEST_F(PackagePrompt, AWrongPasswordOrACancelChangesNothing)
{
    writePasswordFile(encipher("staff", stationKey));
    std::string before = tree.readFile("张三/选片.ini");
    bool numberAsked = false;
    whenShown(StationWindow::packageSetting, [&](QDialog *) { numberAsked = true; });
    showAndRun(
        StationWindow::passwordPrompt, [this] { requestPackageSize(session, services.messages); },
        [](QDialog *) {
            // "customer" is not the stored password, so the prompt stays open and the cancel
            // button is still there to press.
            type(passwordPrompt::passwordBox, "customer");
            press(Qt::Key_Return);
            control<QPushButton>(passwordPrompt::cancelButton)->click(); // 取消
        });
    EXPECT_FALSE(numberAsked);
    EXPECT_EQ(tree.readFile("张三/选片.ini"), before);
    // The ini had no 套餐张数, and nothing was written, so the size is still unset.
    EXPECT_EQ(session.packageSize(), std::nullopt);
}

// The number set before stands in the box, chosen, so that the digits typed replace it; the
// caller learns that a number was set (the strip says so).
TEST_F(PackagePrompt, TheBoxStartsWithTheCurrentNumberThatTypingReplaces)
{
    // Opened again so the session picks up 12 as the current number.
    tree.writeFile("张三/选片.ini", "[选片]\n套餐张数=12\n");
    session.openCustomer("张三");
    writePasswordFile(encipher("", stationKey));
    QString shown;
    bool set = false;
    showAndRun(
        StationWindow::packageSetting,
        [&] { set = requestPackageSize(session, services.messages); },
        [&](QDialog *) {
            auto *box = control<QLineEdit>(StationWindow::packageSetting, "编辑框1");
            shown = box->text();
            // The shown 12 is selected, so typing "30" gives 30 and not 1230.
            QTest::keyClicks(box, "30");
            press(Qt::Key_Return);
        });
    EXPECT_EQ(shown, "12");
    EXPECT_TRUE(set);
    EXPECT_EQ(session.packageSize(), 30);
}
