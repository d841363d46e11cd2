#include "ui/startup.h"

#include "files/codepage.h"
#include "host/settings.h"
#include "ui/command_hotkeys.h"
#include "ui/host_services.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/staff_prompts.h"
#include "ui/station_commands.h"
#include "web/fetch_url.h"

namespace
{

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

// The customer who logged in, shown; one without a project folder hears so at once, who would
// otherwise find out at the first 选定.
void showLoggedInCustomer(catalogue::StationSession &session, const std::string &customer)
{
    showCustomer(session, customer);
    if (session.projectFolders().empty())
        host().messages.show(noProjectFolderAtLoginMessage);
}

} // namespace

void startStation(ui::MainWindow &window)
{
    std::string photoRoot = readPhotoRootSetting();
    sendStatisticsHit();
    if (photoRoot.empty() && settingsFileCanBeOpened()) {
        host().messages.show("请先设置相片目录");
        host().process.shellOpen(settingsPath());
        quitStation();
    }
    host().controls.setThemedDrawing(1);
    // Where nothing can open cif.ini, the staff set the photo root in the station itself.
    if (photoRoot.empty()) {
        setMissingPhotoRoot();
        photoRoot = readPhotoRootSetting();
    }
    reportUnreadablePhotoRoot(photoRoot);
    catalogue::StationSession &session = window.session();
    session.setPhotoRoot(photoRoot);
    std::optional<std::string> customer = showLoginWindow(session);
    if (!customer)
        quitStation();
    showLoggedInCustomer(session, *customer);
    registerCommandHotkeys();
    window.showFullScreenOnPrimary();
}

void changePassword()
{
    showPasswordChangeWindow();
}

void changeCustomer(catalogue::StationSession &session)
{
    // A closed window changes nothing.
    if (std::optional<std::string> customer = showLoginWindow(session))
        showLoggedInCustomer(session,
                             *customer); // the previous customer's lists and photo go at once
}

void quitStation()
{
    host().process.end(0);
}
