#include "ui/station_commands.h"

#include "ui/message_box.h"

namespace selvana::ui
{

StationCommands::StationCommands(catalogue::StationSession &session, StationMessages &messages)
    : session_(session), messages_(messages)
{
}

catalogue::CommandResult StationCommands::shown(catalogue::CommandResult result)
{
    for (const std::string &message : result.messages)
        messages_.show(message);
    return result;
}

void StationCommands::showCustomer(const std::string &customer)
{
    shown(session_.openCustomer(customer));
}

void StationCommands::showLoggedInCustomer(const std::string &customer)
{
    showCustomer(customer);
    if (session_.projectFolders().empty())
        messages_.show(noProjectFolderAtLoginMessage);
}

void StationCommands::loadPhotoList()
{
    shown(session_.reloadPhotoList());
}

void StationCommands::showNext()
{
    shown(session_.showNext());
}

void StationCommands::showPrevious()
{
    shown(session_.showPrevious());
}

files::FileMoves StationCommands::selectCurrent()
{
    return shown(session_.selectCurrent()).moves;
}

files::FileMoves StationCommands::deleteCurrent()
{
    return shown(session_.deleteCurrent()).moves;
}

bool StationCommands::undoLast()
{
    catalogue::CommandResult result = shown(session_.undoLast());
    return result.messages.empty();
}

void StationCommands::chooseFolder(
    const std::string &folder,
    catalogue::CommandResult (catalogue::StationSession::*choose)(const std::string &))
{
    shown((session_.*choose)(folder));
}

std::string positionText(int position, std::size_t count)
{
    return std::to_string(position) + "/" + std::to_string(count);
}

} // namespace selvana::ui
