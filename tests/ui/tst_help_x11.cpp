// The help screen in the full-screen station under a real X server: F1 and ? open it over the
// canvas area with every key named as text, and any key (a letter, a window key, a command key)
// or a click closes it without running its command.
#include "host/station_keys.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/help/help_view.h"
#include "ui/overview/overview_view.h"

#include <QLabel>
#include <QTest>
#include <QTextDocument>

using namespace selvana::host;
using namespace selvana::ui;

namespace
{

class HelpStation : public StationTest
{
  protected:
    void SetUp() override
    {
        StationTest::SetUp();
        tree.makeFolder(customer + "/精修");
        for (int n = 1; n <= 3; ++n)
            tree.writePhoto(customer + "/IMG_" + std::to_string(n) + ".jpg", QSize(320, 240),
                            Qt::gray);
        commands.showCustomer(customer);
        window->showFullScreenOnPrimary();
        ASSERT_TRUE(waitUntil([this] { return window->isVisible() && window->isActiveWindow(); }));
    }

    HelpView &help() const { return window->help(); }

    // The help's text as a reader gets it (no markup).
    std::string shownText() const
    {
        QTextDocument document;
        document.setHtml(help().label()->text());
        return document.toPlainText().toStdString();
    }
};

} // namespace

TEST_F(HelpStation, OpensOnF1OrQuestionMarkNamesEveryKeyAndAnyKeyClosesIt)
{
    struct Case {
        const char *what;
        std::function<void()> opening;
        std::function<void()> closing;
    };
    const Case cases[] = {
        {"F1, then a letter", [&] { QTest::keyClick(window, Qt::Key_F1); },
         [&] { QTest::keyClick(window->focusWidget(), Qt::Key_A); }},
        {"?, then G (the overview's key)", [&] { QTest::keyClick(window, Qt::Key_Question); },
         [&] { QTest::keyClick(window->focusWidget(), Qt::Key_G); }},
        {"F1, then a desktop command key", [&] { QTest::keyClick(window, Qt::Key_F1); },
         [&] { runCommandKey(*window, virtualKeyRight); }},
        {"F1, then F1", [&] { QTest::keyClick(window, Qt::Key_F1); },
         [&] { QTest::keyClick(window->focusWidget(), Qt::Key_F1); }},
        {"?, then a click", [&] { QTest::keyClick(window, Qt::Key_Question); },
         [&] { QTest::mouseClick(&help(), Qt::LeftButton); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.opening();
        ASSERT_TRUE(help().isVisible());
        EXPECT_EQ(window->openView(), &help());
        EXPECT_EQ(help().geometry(), window->canvas()->geometry());
        EXPECT_TRUE(window->focusWidget() == &help());
        std::string text = shownText();
        for (const char *key : {"Enter", "Delete", "Ctrl+Z", "Esc", "G", "C", "S", "Z", "F1",
                                "Page Up", "选定", "删除", "总览", "比较", "右键"})
            EXPECT_NE(text.find(key), std::string::npos) << "no " << key << " in the help";
        // Drawn as a whole: the text fits the canvas area.
        EXPECT_TRUE(help().rect().contains(help().label()->geometry()));

        c.closing();
        EXPECT_FALSE(help().isVisible());
        EXPECT_EQ(window->openView(), nullptr);
        // The closing key ran nothing else: no overview, the same photo.
        EXPECT_TRUE(window->overview().grid() == nullptr || !window->overview().isOpen());
        EXPECT_EQ(shownName(), "IMG_1.jpg");
    }
    EXPECT_TRUE(messages.empty());
}
