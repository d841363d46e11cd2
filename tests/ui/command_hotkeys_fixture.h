#pragma once
// A logged-in station for the command keys: 张三 with three photos in the originals, the
// originals shown and 入库 chosen as the project folder.

#include "catalogue/photo_catalogue.h"
#include "station_fixture.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>

using namespace selvana::catalogue;
using namespace selvana::ui;

class CommandHotkeys : public StationTest
{
  protected:
    void SetUp() override
    {
        StationTest::SetUp();
        tree.makeFolder(customer);
        tree.makeFolder(customer + "/入库");
        for (int i = 1; i <= 3; ++i)
            tree.writePhoto(customer + "/p" + std::to_string(i) + ".jpg");
        commands.showCustomer(customer);
        choose(mainWindow::projectList, customer + "/入库");
        messages.clear();
        first = shownName();
    }

    // Shows the main window, waits until it is active and focuses the source list (null when
    // that did not happen).
    QComboBox *showWithSourceListFocused()
    {
        window->show();
        window->activateWindow();
        auto *sourceList = qobject_cast<QComboBox *>(screenControls.widget(mainWindow::sourceList));
        if (!waitUntil([&] { return QApplication::activeWindow() == window; }) || !sourceList)
            return nullptr;
        sourceList->setFocus();
        return waitUntil([&] { return sourceList->hasFocus(); }) ? sourceList : nullptr;
    }

    std::string first; // the photo shown first
};
