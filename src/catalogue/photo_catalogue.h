#pragma once
// The folder tree as the station offers it: customers, project folders, and the two counters.
// A folder is named by its folder text: the customer alone (the originals folder) or
// customer + "/" + sub-folder; its path is photoRoot + folder text.

#include "host/window_controls.h"

#include <string>
#include <vector>

// Appends the sub-folders of `folder` (names, or folder + name with `withFullPath`), skipping
// names that start with "."; gives `folder` a trailing "/" first. Dispatches pending window
// events after every entry. Returns the number of entries in `list`.
int listSubFolders(std::string &folder, std::vector<std::string> &list, bool withFullPath);
// Whether a listing lets the window's events through now and then (a long listing never
// freezes the window), or holds them (the station's own photo list is being rebuilt: no command
// may run on half of it).
enum class WhileListing { dispatchEvents, holdEvents };
// Appends the files of `folder` matching `pattern`; gives `folder` a trailing "/" first.
int listFiles(std::string &folder, const std::string &pattern, std::vector<std::string> &list,
              bool withFullPath, WhileListing whileListing = WhileListing::dispatchEvents);
// Adds customer + "/" + sub-folder to the drop-down list `list` for each sub-folder of the
// customer's folder, in the file system's order; returns the sub-folders' names.
std::vector<std::string> addCustomerSubFolders(Control list);
// The stock-in folder's name, in UTF-8 or as code page 936 bytes (trees unpacked from Windows
// archives).
bool isStockInFolderName(const std::string &name);
// Lists the customer's sub-folders as project folders and chooses the first that is not the
// stock-in folder (in shoot order it would come first for most customers).
void fillProjectList();
void refreshSelectedCount();
void refreshTotal();
