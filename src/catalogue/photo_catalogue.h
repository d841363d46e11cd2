#pragma once
// Folder listings as the station offers them: sub-folders (customers, project folders) and the
// photos of a folder.

#include <functional>
#include <string>
#include <vector>

namespace selvana::catalogue
{

// Appends the sub-folders of `folder` (names, or folder + name with `withFullPath`), skipping
// names that start with "."; gives `folder` a trailing "/" first. Runs `whileListing` after
// every entry (a long listing never freezes the windows). Returns the number of entries in
// `list`.
int listSubFolders(std::string &folder, std::vector<std::string> &list, bool withFullPath,
                   const std::function<void()> &whileListing = {});
// Appends the files of `folder` matching `pattern`; gives `folder` a trailing "/" first. Runs
// `whileListing` now and then; without it the listing holds every event until it is done (the
// station's own photo list is being rebuilt: no command may run on half of it).
int listFiles(std::string &folder, const std::string &pattern, std::vector<std::string> &list,
              bool withFullPath, const std::function<void()> &whileListing = {});
// The stock-in folder's name, in UTF-8 or as code page 936 bytes (trees unpacked from Windows
// archives).
bool isStockInFolderName(const std::string &name);

} // namespace selvana::catalogue
