#include "ui/startup.h"

#include "catalogue/photo_catalogue.h"
#include "catalogue/selection_commands.h"
#include "catalogue/station_state.h"
#include "host/codepage.h"
#include "host/host_services.h"
#include "host/main_window_controls.h"
#include "host/settings.h"
#include "ui/command_hotkeys.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/staff_prompts.h"
#include "web/fetch_url.h"

namespace
{

// Fills the lists, the counters, the marker and the first photo for station().customer.
void showCustomer()
{
    fillSourceList();
    fillProjectList();
    // Said at once: the customer would otherwise find out at the first 选定.
    if (host().controls.itemCount(mainWindow::projectList) == 0)
        host().messages.show(noProjectFolderAtLoginMessage);
    // The first photo was shown before there was a project folder: its marker is recomputed.
    refreshSelectedMarker();
    refreshTotal();
    refreshSelectedCount();
}

// Names the photo root of cif.ini when it cannot be opened (missing, unreadable, not a folder, a
// file server not mounted yet): the login window would only list no customers.
void reportUnreadablePhotoRoot(const std::string &photoRoot)
{
    if (host().files.canListFolder(photoRoot))
        return;
    std::string text = "相片目录无法打开，请检查 cif.ini 的图片目录：\n";
    // The folder is shown as the studio wrote it, so the text is in the same code page.
    if (!isValidUtf8(photoRoot))
        text = utf8ToCp936Text(text);
    host().messages.show(text + photoRoot);
}

} // namespace

void startStation()
{
    StationState &state = station();
    state.loggedIn = 0;
    state.photoRoot = readPhotoRootSetting();
    sendStatisticsHit();
    if (state.photoRoot.empty() && settingsFileCanBeOpened()) {
        host().messages.show("请先设置相片目录");
        host().process.shellOpen(settingsPath());
        quitStation();
    }
    host().controls.setThemedDrawing(1);
    // Where nothing can open cif.ini, the staff set the photo root in the station itself.
    if (state.photoRoot.empty()) {
        setMissingPhotoRoot();
        state.photoRoot = readPhotoRootSetting();
    }
    reportUnreadablePhotoRoot(state.photoRoot);
    showLoginWindow();
    if (state.loggedIn == 0)
        quitStation();
    showCustomer();
    registerCommandHotkeys();
    showMainWindowFullScreen();
}

void changePassword()
{
    showPasswordChangeWindow();
}

void changeCustomer()
{
    StationState &state = station();
    // Tells an accepted login from a closed window; a closed window changes nothing.
    state.loggedIn = 0;
    showLoginWindow();
    if (state.loggedIn == 0) {
        state.loggedIn = 1;
        return;
    }
    // Switch to the new customer whole. The lists are emptied first: a hot key can arrive
    // while the listings dispatch events, and must then find nothing of the previous customer.
    state.photoList.clear();
    state.currentIndex = 0;
    host().controls.clearItems(mainWindow::sourceList);
    host().controls.clearItems(mainWindow::projectList);
    clearShownPhoto();
    showCustomer();
}

void quitStation()
{
    host().process.end(0);
}
