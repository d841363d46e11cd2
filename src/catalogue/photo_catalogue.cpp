#include "catalogue/photo_catalogue.h"

#include "catalogue/natural_order.h"
#include "catalogue/station_state.h"
#include "host/host_services.h"
#include "host/main_window_controls.h"

#include <algorithm>
#include <chrono>

namespace
{

void ensureTrailingSlash(std::string &folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}

} // namespace

int listSubFolders(std::string &folder, std::vector<std::string> &list, bool withFullPath)
{
    ensureTrailingSlash(folder);
    size_t firstNew = list.size();
    FileSearch search(folder, "*", true);
    for (std::string name = search.next(); !name.empty(); name = search.next()) {
        if (name[0] != '.')
            list.push_back(withFullPath ? folder + name : name);
        host().controls.processEvents();
    }
    sortNaturally(list, firstNew); // shoot order, not the disk's
    return static_cast<int>(list.size());
}

int listFiles(std::string &folder, const std::string &pattern, std::vector<std::string> &list,
              bool withFullPath, WhileListing whileListing)
{
    ensureTrailingSlash(folder);
    // Qt cannot ask whether input is pending, so events are dispatched every 256 entries or
    // 20 ms, whichever comes first: a long listing never freezes the window.
    using Clock = std::chrono::steady_clock;
    auto lastDispatch = Clock::now();
    int sinceDispatch = 0;
    size_t firstNew = list.size();
    FileSearch search(folder, pattern, false);
    for (std::string name = search.next(); !name.empty(); name = search.next()) {
        list.push_back(withFullPath ? folder + name : name);
        if (whileListing == WhileListing::holdEvents)
            continue;
        if (++sinceDispatch >= 256 ||
            Clock::now() - lastDispatch >= std::chrono::milliseconds(20)) {
            host().controls.processEvents();
            sinceDispatch = 0;
            lastDispatch = Clock::now();
        }
    }
    sortNaturally(list, firstNew); // shoot order, not the disk's
    return static_cast<int>(list.size());
}

std::vector<std::string> addCustomerSubFolders(Control list)
{
    StationState &state = station();
    std::string folder = state.photoRoot + state.customer + "/";
    std::vector<std::string> names;
    listSubFolders(folder, names, false);
    for (const std::string &name : names)
        host().controls.addItem(list, state.customer + "/" + name);
    return names;
}

bool isStockInFolderName(const std::string &name)
{
    return name == "入库" || name == "\xC8\xEB\xBF\xE2";
}

void fillProjectList()
{
    std::vector<std::string> names = addCustomerSubFolders(mainWindow::projectList);
    auto project = std::find_if_not(names.begin(), names.end(), isStockInFolderName);
    int index = project == names.end() ? 0 : static_cast<int>(project - names.begin());
    host().controls.setIndex(mainWindow::projectList, index);
}

void refreshSelectedCount()
{
    std::string folder = station().photoRoot + host().controls.text(mainWindow::projectList) + "/";
    std::vector<std::string> names;
    int count = listFiles(folder, "*.jpg", names, false);
    host().controls.setText(mainWindow::selectedCountLabel, "已选" + std::to_string(count) + "张");
}

void refreshTotal()
{
    host().controls.setText(mainWindow::totalLabel,
                            "共" + std::to_string(station().photoList.size()) + "张");
}
