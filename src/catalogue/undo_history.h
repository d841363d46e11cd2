#pragma once
// The undo history of a customer's session: the selects and deletes that moved files, the last at
// the back, each as its undo needs it, and the file side of taking one back. An undo replaces
// nothing: it goes ahead only while the files are exactly as the command left them, and one that
// fails half-way puts back what it had already reversed. The customer's pick record
// (pick_record.h) follows every command remembered and every command taken back. GUI thread only.

#include "catalogue/pick_record.h"
#include "files/files.h"

#include <cstddef>
#include <string>
#include <vector>

namespace selvana::catalogue
{

// A select or delete as its undo needs it: the file moves it made (the kept file first) and
// what each moved file is now, the photo `name` at `position` of `sourceFolder`'s list,
// whether the entry left that list, and the customer's keeping folder.
struct UndoStep {
    files::FileMoves moves;
    std::vector<files::FileIdentity> placed; // each move's `to` as the command left it
    std::string sourceFolder;
    std::string name;
    int position = 0;
    bool entryLeft = false;
    std::string keepFolder;
    // The command changed the source folder's list elsewhere than at `position` (a pick
    // taken back into the originals while they are the source): the undo reads it afresh.
    bool listReread = false;
    // What puts the customer's pick record back as it was before the command.
    std::vector<PickEdit> recordUndo = {};
    // The marks the command dropped (photos kept in ".回收站"): the undo marks them again.
    std::vector<std::string> marksDropped = {};
};

// `customerFolder` is the customer's folder as a path: the photo root + customer + "/".
class UndoHistory
{
  public:
    explicit UndoHistory(files::HostFiles &files) : files_(files) {}

    bool empty() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }
    void clear() { steps_.clear(); }
    // The command an undo takes back next; not while the history is empty.
    const UndoStep &last() const { return steps_.back(); }

    // Remembers a command with what each moved file is now, and edits the customer's pick record
    // as its moves say, keeping what puts the record back.
    void remember(UndoStep step, const std::string &customerFolder);
    // Forgets the last command: its files are no longer as it left them.
    void forgetLast() { steps_.pop_back(); }
    // Whether the files are still exactly as the command left them, so that undoing it replaces
    // nothing: each placed file unchanged, each copy's photo still in its place with the same
    // bytes, and each name a file goes back to free (or freed by an earlier step of the same undo).
    bool filesAsLeft(const UndoStep &step) const;
    // Reverses the moves, the last first; on a failure puts back what was already reversed.
    bool reverseMoves(const UndoStep &step);
    // Takes the last command, whose moves are reversed, out of the history: the pick record back
    // as it was before it, and the earlier commands following the files that moved back.
    UndoStep takeLast(const std::string &customerFolder);

  private:
    void followFilesMovedBack(const files::FileMoves &undone);

    files::HostFiles &files_;
    std::vector<UndoStep> steps_; // the last command at the back
};

} // namespace selvana::catalogue
