#pragma once
// A station on a temporary photo tree: the fixture owns the station's services, its session and
// the real main window (not shown) that shows it, as the program's start does; the station state
// of a logged-in customer 张三, and the messages the station would have shown, recorded.

#include "catalogue/station_session.h"
#include "photo_tree.h"
#include "screen_controls.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"
#include "ui/station_services.h"
#include "wait.h"

#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

using namespace selvana::ui;

class StationTest : public ::testing::Test
{
  protected:
    PhotoTree tree;
    std::vector<std::string> messages;
    StationServices services;
    selvana::catalogue::StationSession session{services.files};
    StationCommands commands{session, services.messages};
    selvana::ui::MainWindow *window = nullptr;
    const std::string customer = "张三";

    void SetUp() override
    {
        window = new selvana::ui::MainWindow(session, services);
        services.messages.setHandler([this](const std::string &text) { messages.push_back(text); });
        session.setPhotoRoot(tree.root());
    }

    void TearDown() override
    {
        services.messages.setHandler(nullptr);
        delete window;
    }

    std::string text(Control control) const { return screenControls.text(control); }

    // Chooses a list item by its bytes as the user would (raising the item-chosen event).
    void choose(Control control, const std::string &item) const
    {
        auto *combo = qobject_cast<QComboBox *>(screenControls.widget(control));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i) {
            QByteArray bytes = combo->itemData(i).toByteArray();
            if (std::string(bytes.constData(), static_cast<size_t>(bytes.size())) == item) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
                return;
            }
        }
        FAIL() << "no item " << item << " in " << control.name;
    }

    std::string shownName() const { return session.currentName(); }

    // The photo file the position text names; "" when none.
    std::string shownPath() const { return session.currentPhotoPath(); }

    // Paging never waits for a decode: waits until the canvas shows the full picture of the
    // photo the position text names (true at once when there is none).
    bool waitForShownPicture()
    {
        return waitUntil(
            [&] { return shownPath().empty() || services.pictures.showsPhoto(shownPath()); },
            20000);
    }

    static std::string position(int index, int count)
    {
        return positionText(index, static_cast<std::size_t>(count));
    }
};
