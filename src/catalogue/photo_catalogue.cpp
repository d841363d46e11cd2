/*
 * Lists the sub-folders or matching files of a folder into a caller's vector through
 * files::FileSearch. It then sorts only the newly appended names into natural order, leaving the
 * earlier entries where they were.
 */
#include "catalogue/photo_catalogue.h"

#include "catalogue/natural_order.h"
#include "files/files.h"

#include <chrono>

namespace selvana::catalogue
{

namespace
{

void ensureTrailingSlash(std::string &folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}

} // namespace

int listSubFolders(std::string &folder, std::vector<std::string> &list, bool withFullPath,
                   const std::function<void()> &whileListing)
{
    ensureTrailingSlash(folder);
    size_t firstNew = list.size();
    files::FileSearch search(folder, "*", true);
    for (std::string name = search.next(); !name.empty(); name = search.next()) {
        // Names beginning with a dot are skipped, but each still counts towards a whileListing
        // call.
        if (name[0] != '.')
            list.push_back(withFullPath ? folder + name : name);
        if (whileListing)
            whileListing();
    }
    sortNaturally(list, firstNew); // shoot order, not the disk's
    // The count includes the entries the list held before the call.
    return static_cast<int>(list.size());
}

int listFiles(std::string &folder, const std::string &pattern, std::vector<std::string> &list,
              bool withFullPath, const std::function<void()> &whileListing)
{
    ensureTrailingSlash(folder);
    // Events are let through every 256 entries or 20 ms, whichever comes first: a long listing
    // never freezes the window.
    using Clock = std::chrono::steady_clock;
    auto lastDispatch = Clock::now();
    int sinceDispatch = 0;
    size_t firstNew = list.size();
    files::FileSearch search(folder, pattern, false);
    for (std::string name = search.next(); !name.empty(); name = search.next()) {
        list.push_back(withFullPath ? folder + name : name);
        if (!whileListing)
            continue;
        // Checking the clock after each entry bounds the wait by time as well as by count, so a
        // slow listing still lets events through.
        if (++sinceDispatch >= 256 ||
            Clock::now() - lastDispatch >= std::chrono::milliseconds(20)) {
            whileListing();
            sinceDispatch = 0;
            lastDispatch = Clock::now();
        }
    }
    sortNaturally(list, firstNew); // shoot order, not the disk's
    return static_cast<int>(list.size());
}

bool isStockInFolderName(const std::string &name)
{
    return name == "入库" || name == "\xC8\xEB\xBF\xE2";
}

} // namespace selvana::catalogue
