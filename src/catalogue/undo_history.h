#pragma once
// The customer's session, one select or delete at a time, so that the last one can be taken
// back (Ctrl+Z, Backspace): every file it moved goes back, a copy it made goes away, and the
// photo returns to the photo list and is shown. An undo acts only on files exactly as the command
// left them; otherwise it changes nothing and says so. Every step is a move that never replaces
// a file (or the removal of a copy whose photo is still in its place), so a kill at any moment
// loses nothing. GUI thread only.

#include "host/host_services.h"

#include <cstdint>
#include <string>

// The station's own messages of an undo.
inline constexpr char nothingToUndoMessage[] = "没有可以撤销的选定或删除";
inline constexpr char undoRefusedMessage[] = "相片已被移动或改动，不能撤销";
inline constexpr char undoFailedMessage[] = "撤销未能完成，相片没有变动";

// What a select or delete did, as its undo needs it: the file moves it reported (the kept file
// first), the photo `name` at `position` (1-based) of the list of `sourceFolder` (the source
// list's text), whether the entry left that list, and the customer's keeping folder.
struct CommandRecord {
    FileMoves moves;
    std::string sourceFolder;
    std::string name;
    int32_t position = 0;
    bool entryLeft = false;
    std::string keepFolder;
};

// Remembers a command that moved files, with what its files are now.
void rememberCommand(CommandRecord command);
// Takes back the last remembered command; false when nothing was undone (and said why).
bool undoLast();
// A new customer's session begins with nothing to undo.
void forgetUndoHistory();
size_t undoableCommands();
