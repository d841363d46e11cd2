#include "catalogue/undo_history.h"
#include "host/main_window_controls.h"

#include "catalogue/photo_catalogue.h"
#include "catalogue/selection_commands.h"
#include "catalogue/station_state.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{

struct UndoStep {
    CommandRecord command;
    std::vector<FileIdentity> placed; // each move's `to` as the command left it
};

// The session's commands, the last one at the back. Memory only: a new customer starts empty.
std::vector<UndoStep> &history()
{
    static std::vector<UndoStep> steps;
    return steps;
}

// Whether the files are still exactly as the command left them, so that undoing it replaces
// nothing: each placed file unchanged, each copy's photo still in its place with the same bytes,
// and each name a file goes back to free (or freed by an earlier step of the same undo).
bool filesAsLeft(const UndoStep &step)
{
    const FileMoves &moves = step.command.moves;
    for (size_t i = moves.size(); i-- > 0;) {
        const FileMove &move = moves[i];
        if (host().files.fileIdentity(move.to) != step.placed[i])
            return false;
        if (move.copied) {
            if (!host().files.sameContent(move.from, move.to))
                return false;
            continue;
        }
        if (!host().files.fileIdentity(move.from).present)
            continue;
        // The name is taken: free only when a later move of this command put its file there.
        // On a server that ignores case, "a.JPG" may find the file a later move put at "A.jpg".
        auto laterMoves = moves.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        std::string taker = listedPath(move.from);
        if (std::none_of(laterMoves, moves.end(), [&](const FileMove &later) {
                return later.to == move.from || later.to == taker;
            }))
            return false;
    }
    return true;
}

bool undoMove(const FileMove &move)
{
    // The copy's photo is still where it was (checked just before), so removing it loses nothing.
    if (move.copied)
        return host().files.deleteFile(move.to);
    // A move onto a name that held the photo already took only the name `from` away: it comes
    // back, and `to` keeps the photo it had before the command.
    if (move.onto != PlacedOnto::freeName)
        return host().files.addName(move.to, move.from, move.onto == PlacedOnto::secondName);
    return host().files.moveFileNoReplace(move.to, move.from);
}

// Puts an undone move back as the command had made it, after a later step of the undo failed.
void redoMove(const FileMove &move, const std::string &keepFolder)
{
    if (move.copied)
        host().files.placeFile(move.from, move.to, Placing::copy, keepFolder);
    else if (move.onto != PlacedOnto::freeName)
        host().files.deleteFile(move.from); // the name given back; `to` still has the photo
    else
        host().files.moveFileNoReplace(move.from, move.to);
}

// Reverses the moves, the last first; on a failure puts back what was already reversed.
bool reverseMoves(const UndoStep &step)
{
    const FileMoves &moves = step.command.moves;
    size_t undone = 0;
    while (undone < moves.size() && undoMove(moves[moves.size() - 1 - undone]))
        ++undone;
    if (undone == moves.size())
        return true;
    for (size_t k = moves.size() - undone; k < moves.size(); ++k)
        redoMove(moves[k], step.command.keepFolder);
    return false;
}

// The undo's own way back may give a file a new inode (a copy across file systems, where a
// rename cannot go): an earlier command that left that very file under that name must still
// recognise it, so its record follows the file.
void followFilesMovedBack(const FileMoves &undone)
{
    for (const FileMove &move : undone) {
        if (move.copied)
            continue;
        FileIdentity now = host().files.fileIdentity(move.from);
        for (UndoStep &earlier : history())
            for (size_t i = 0; i < earlier.placed.size(); ++i)
                if (earlier.command.moves[i].to == move.from && earlier.placed[i] == move.was)
                    earlier.placed[i] = now;
    }
}

std::string sourceFolderText()
{
    return host().controls.text(mainWindow::sourceList);
}

// Chooses `folder` in the source list (as the program, raising no event); false when the list
// does not hold it.
bool chooseSourceFolder(const std::string &folder)
{
    int count = host().controls.itemCount(mainWindow::sourceList);
    int before = host().controls.index(mainWindow::sourceList);
    for (int i = 0; i < count; ++i) {
        host().controls.setIndex(mainWindow::sourceList, i);
        if (sourceFolderText() == folder)
            return true;
    }
    host().controls.setIndex(mainWindow::sourceList, before);
    return false;
}

// The photo that came back is shown in its own folder's list: where it was when the customer
// chose another folder since, the list is that folder's again.
void showReturnedPhoto(const CommandRecord &command)
{
    if (sourceFolderText() != command.sourceFolder) {
        if (!chooseSourceFolder(command.sourceFolder))
            return;
        loadPhotoList();
    }
    StationState &state = station();
    auto found = std::find(state.photoList.begin(), state.photoList.end(), command.name);
    if (found == state.photoList.end()) {
        int32_t position = std::clamp<int32_t>(command.position, 1,
                                               static_cast<int32_t>(state.photoList.size()) + 1);
        found = state.photoList.insert(state.photoList.begin() + (position - 1), command.name);
    }
    state.currentIndex = static_cast<int32_t>(found - state.photoList.begin()) + 1;
    showCurrentPhoto();
}

} // namespace

void rememberCommand(CommandRecord command)
{
    if (command.moves.empty())
        return;
    UndoStep step;
    for (const FileMove &move : command.moves)
        step.placed.push_back(host().files.fileIdentity(move.to));
    step.command = std::move(command);
    history().push_back(std::move(step));
}

bool undoLast()
{
    if (history().empty()) {
        host().messages.show(nothingToUndoMessage);
        return false;
    }
    const UndoStep &step = history().back();
    if (!filesAsLeft(step)) {
        // Another station or program changed them: this command can no longer be taken back,
        // and the one before it becomes the next to undo.
        history().pop_back();
        host().messages.show(undoRefusedMessage);
        return false;
    }
    if (!reverseMoves(step)) {
        host().messages.show(undoFailedMessage); // kept: a later press may succeed
        return false;
    }
    CommandRecord command = std::move(history().back().command);
    history().pop_back();
    followFilesMovedBack(command.moves);
    showReturnedPhoto(command);
    refreshSelectedCount();
    refreshTotal();
    return true;
}

void forgetUndoHistory()
{
    history().clear();
}

size_t undoableCommands()
{
    return history().size();
}
