// The undo history of a customer's session (undo_history.h).

#include "catalogue/undo_history.h"

#include "catalogue/photo_catalogue.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace selvana::catalogue
{

namespace
{

// How the moves of a command change the customer's pick record: a photo moved from the originals
// into a sub-folder is a pick there, as the file now is; any other file arriving in a sub-folder
// (a copy, a kept file given back) is not, and a name a photo left is free again.
std::vector<PickEdit> recordEdits(const files::FileMoves &moves, const std::string &customerFolder)
{
    const std::string originals = files::folderOf(customerFolder), prefix = customerFolder;
    auto subFolder = [&](const std::string &path) -> std::optional<std::string> {
        std::string folder = files::folderOf(path);
        if (!folder.starts_with(prefix))
            return std::nullopt;
        std::string sub = folder.substr(prefix.size());
        if (sub.empty() || sub.find('/') != std::string::npos || sub.front() == '.')
            return std::nullopt; // ".回收站" is no project folder
        return sub;
    };
    auto nameOf = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    std::vector<PickEdit> edits;
    for (const files::FileMove &move : moves) {
        if (!move.copied)
            if (std::optional<std::string> left = subFolder(move.from))
                edits.push_back({*left, nameOf(move.from), std::nullopt});
        std::optional<std::string> arrived = subFolder(move.to);
        if (!arrived)
            continue;
        std::optional<RecordedPick> pick;
        if (!move.copied && files::folderOf(move.from) == originals) {
            files::FileIdentity placed = files::regularFileIdentity(move.to);
            if (placed.present)
                pick = RecordedPick{true, placed.size, placed.modifiedNanoseconds / 1'000'000'000};
        }
        edits.push_back({*arrived, nameOf(move.to), pick});
    }
    return edits;
}

std::vector<PickEdit> editRecord(const std::string &customerFolder,
                                 const std::vector<PickEdit> &edits)
{
    if (edits.empty())
        return {};
    return editPickRecord(customerFolder, edits, [&customerFolder](const std::string &sub) {
        std::string folder = customerFolder + sub + "/";
        std::vector<std::string> names;
        listFiles(folder, "*.jpg", names, false);
        return names;
    });
}

} // namespace

void UndoHistory::remember(UndoStep step, const std::string &customerFolder)
{
    for (const files::FileMove &move : step.moves)
        step.placed.push_back(files_.fileIdentity(move.to));
    // A record that could not be written errs only towards ".回收站": a pick it lacks is kept
    // there instead of returning to the originals, never the other way.
    step.recordUndo = editRecord(customerFolder, recordEdits(step.moves, customerFolder));
    steps_.push_back(std::move(step));
}

UndoStep UndoHistory::takeLast(const std::string &customerFolder)
{
    UndoStep step = std::move(steps_.back());
    steps_.pop_back();
    editRecord(customerFolder, step.recordUndo);
    followFilesMovedBack(step.moves);
    return step;
}

bool UndoHistory::filesAsLeft(const UndoStep &step) const
{
    const files::FileMoves &moves = step.moves;
    for (std::size_t i = moves.size(); i-- > 0;) {
        const files::FileMove &move = moves[i];
        if (files_.fileIdentity(move.to) != step.placed[i])
            return false;
        if (move.copied) {
            if (!files_.sameContent(move.from, move.to))
                return false;
            continue;
        }
        if (!files_.fileIdentity(move.from).present)
            continue;
        // The name is taken: free only when a later move of this command put its file there.
        // On a server that ignores case, "a.JPG" may find the file a later move put at "A.jpg".
        auto laterMoves = moves.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        std::string taker = files::listedPath(move.from);
        if (std::none_of(laterMoves, moves.end(), [&](const files::FileMove &later) {
                return later.to == move.from || later.to == taker;
            }))
            return false;
    }
    return true;
}

// The undo's own way back may give a file a new inode (a copy across file systems, where a
// rename cannot go): an earlier command that left that very file under that name must still
// recognise it, so its record follows the file.
void UndoHistory::followFilesMovedBack(const files::FileMoves &undone)
{
    for (const files::FileMove &move : undone) {
        if (move.copied)
            continue;
        files::FileIdentity now = files_.fileIdentity(move.from);
        for (UndoStep &earlier : steps_)
            for (std::size_t i = 0; i < earlier.placed.size(); ++i)
                if (earlier.moves[i].to == move.from && earlier.placed[i] == move.was)
                    earlier.placed[i] = now;
    }
}

bool UndoHistory::reverseMoves(const UndoStep &step)
{
    const files::FileMoves &moves = step.moves;
    // The copy's photo is still where it was (checked just before), so removing it loses nothing.
    auto undoMove = [this](const files::FileMove &move) {
        if (move.copied)
            return files_.deleteFile(move.to);
        // A move onto a name that held the photo already took only the name `from` away: it
        // comes back, and `to` keeps the photo it had before the command.
        if (move.onto != files::PlacedOnto::freeName)
            return files_.addName(move.to, move.from, move.onto == files::PlacedOnto::secondName);
        return files_.moveFileNoReplace(move.to, move.from);
    };
    std::size_t undone = 0;
    while (undone < moves.size() && undoMove(moves[moves.size() - 1 - undone]))
        ++undone;
    if (undone == moves.size())
        return true;
    for (std::size_t k = moves.size() - undone; k < moves.size(); ++k) {
        const files::FileMove &move = moves[k];
        if (move.copied)
            files_.placeFile(move.from, move.to, files::Placing::copy, step.keepFolder);
        else if (move.onto != files::PlacedOnto::freeName)
            files_.deleteFile(move.from); // the name given back; `to` still has the photo
        else
            files_.moveFileNoReplace(move.from, move.to);
    }
    return false;
}

} // namespace selvana::catalogue
