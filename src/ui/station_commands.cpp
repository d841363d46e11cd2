#include "ui/station_commands.h"

#include "ui/host_services.h"
#include "ui/main_window_controls.h"

#include <memory>

namespace
{

std::unique_ptr<catalogue::StationSession> &currentSession()
{
    static std::unique_ptr<catalogue::StationSession> session;
    return session;
}

catalogue::CommandResult shown(catalogue::CommandResult result)
{
    for (const std::string &message : result.messages)
        host().messages.show(message);
    return result;
}

} // namespace

catalogue::StationSession &stationSession()
{
    if (!currentSession())
        resetStationSession();
    return *currentSession();
}

void resetStationSession()
{
    auto session = std::make_unique<catalogue::StationSession>(host().files);
    // A long listing lets the windows' events through now and then.
    session->setWhileListing([] { host().controls.processEvents(); });
    // Select and delete act on the photo the position text names, and only once the customer
    // can see it: paging never waits for a decode, so its picture may still be on its way.
    session->setBeforeFileCommand(
        [](const std::string &path) { host().canvas.waitForPhoto(mainWindow::canvas, path); });
    currentSession() = std::move(session);
}

void releaseStationSession()
{
    currentSession().reset();
}

void showCustomer(catalogue::StationSession &session, const std::string &customer)
{
    shown(session.openCustomer(customer));
}

void loadPhotoList(catalogue::StationSession &session)
{
    shown(session.reloadPhotoList());
}

void showNext(catalogue::StationSession &session)
{
    shown(session.showNext());
}

void showPrevious(catalogue::StationSession &session)
{
    shown(session.showPrevious());
}

FileMoves selectCurrent(catalogue::StationSession &session)
{
    return shown(session.selectCurrent()).moves;
}

FileMoves deleteCurrent(catalogue::StationSession &session)
{
    return shown(session.deleteCurrent()).moves;
}

bool undoLast(catalogue::StationSession &session)
{
    catalogue::CommandResult result = shown(session.undoLast());
    return result.messages.empty();
}

std::string positionText(int position, std::size_t count)
{
    return std::to_string(position) + "/" + std::to_string(count) + "         ";
}
