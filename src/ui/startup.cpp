#include "ui/startup.h"

#include "catalogue/settings.h"
#include "files/codepage.h"
#include "ui/command_hotkeys.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/staff_prompts.h"
#include "ui/station_services.h"
#include "web/fetch_url.h"

namespace selvana::ui
{

namespace
{

// Names the photo root of cif.ini when it cannot be opened (missing, unreadable, not a folder, a
// file server not mounted yet): the login window would only list no customers.
void reportUnreadablePhotoRoot(const std::string &photoRoot, StationServices &services)
{
    if (services.files.canListFolder(photoRoot))
        return;
    std::string text = "相片目录无法打开，请检查 cif.ini 的图片目录：\n";
    // The folder is shown as the studio wrote it, so the text is in the same code page.
    if (!files::isValidUtf8(photoRoot))
        text = files::utf8ToCp936Text(text);
    services.messages.show(text + photoRoot);
}

} // namespace

void startStation(MainWindow &window)
{
    StationServices &services = window.services();
    std::string photoRoot = catalogue::readPhotoRootSetting();
    web::sendStatisticsHit(catalogue::readCounterUrlSetting());
    // Opened in the desktop's editor when it has a graphical one; the message names the file
    // either way, in case the editor does not come up.
    if (photoRoot.empty() && services.process.canOpenForEditing(catalogue::settingsPath())) {
        services.messages.show(photoRootMissingMessage());
        services.process.shellOpen(catalogue::settingsPath());
        quitStation(services);
    }
    setThemedDrawing(1);
    // Where nothing can open cif.ini, the staff set the photo root in the station itself.
    if (photoRoot.empty()) {
        setMissingPhotoRoot(services);
        photoRoot = catalogue::readPhotoRootSetting();
    }
    reportUnreadablePhotoRoot(photoRoot, services);
    catalogue::StationSession &session = window.session();
    session.setPhotoRoot(photoRoot);
    std::optional<std::string> customer = showLoginWindow(session, services);
    if (!customer)
        quitStation(services);
    window.commands().showLoggedInCustomer(*customer);
    registerCommandHotkeys(window);
    window.showFullScreenOnPrimary();
}

} // namespace selvana::ui
