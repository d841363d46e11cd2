/*
 * Sits between the window's commands and the station session. Each command runs one session
 * operation and shows every message in its result through shown(). Each command that changes the
 * choice (select, delete, take back, and an undo that has something to undo) first passes
 * choiceMayChange. When the customer's choice is locked, choiceMayChange asks for the station
 * password and removes the lock before the change runs.
 */
#include "ui/station_commands.h"

#include "catalogue/choice_lock.h"
#include "ui/message_box.h"
#include "ui/staff_prompts.h"

namespace selvana::ui
{

StationCommands::StationCommands(catalogue::StationSession &session, StationMessages &messages)
    : session_(session), messages_(messages)
{
}

catalogue::CommandResult StationCommands::shown(catalogue::CommandResult result)
{
    // The result is returned unchanged, so callers still read its file moves.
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
    // The check comes after opening the customer, so it sees that customer's project folders.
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

bool StationCommands::choiceMayChange()
{
    if (session_.customer().empty())
        return true;
    std::string folder = session_.photoRoot() + session_.customer();
    // Without a lock the change needs no password.
    if (!catalogue::isChoiceLocked(folder))
        return true;
    // A wrong or cancelled password leaves the lock in place. A correct one removes the lock, and
    // the choice stays unlocked afterwards.
    if (!askStationPassword(catalogue::choiceLockedMessage, messages_))
        return false;
    catalogue::unlockChoice(folder);
    return true;
}

files::FileMoves StationCommands::selectCurrent()
{
    // A refused change returns no file moves, and the session is not touched.
    if (!choiceMayChange())
        return {};
    return shown(session_.selectCurrent()).moves;
}

files::FileMoves StationCommands::deleteCurrent()
{
    if (!choiceMayChange())
        return {};
    return shown(session_.deleteCurrent()).moves;
}

files::FileMoves StationCommands::takeBackPick(const std::string &name)
{
    if (!choiceMayChange())
        return {};
    return shown(session_.takeBackPick(name)).moves;
}

bool StationCommands::undoLast()
{
    // The lock is checked only when there is something to undo. The result is true only when the
    // undo produced no messages.
    if (session_.undoableCommands() > 0 && !choiceMayChange())
        return false;
    catalogue::CommandResult result = shown(session_.undoLast());
    return result.messages.empty();
}

void StationCommands::toggleMark()
{
    std::string name = session_.currentName();
    // With no current photo nothing is toggled; a toggle that could not be saved is reported.
    if (!name.empty() && !session_.shortlist().toggle(name))
        messages_.show(catalogue::shortlistNotSavedMessage);
}

void StationCommands::chooseFolder(
    const std::string &folder,
    catalogue::CommandResult (catalogue::StationSession::*choose)(const std::string &))
{
    // The member pointer picks which session method receives the folder.
    shown((session_.*choose)(folder));
}

std::string positionText(int position, std::size_t count)
{
    // Position 3 of 12 gives "3/12".
    return std::to_string(position) + "/" + std::to_string(count);
}

} // namespace selvana::ui
