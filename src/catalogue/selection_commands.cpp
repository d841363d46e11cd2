#include "catalogue/selection_commands.h"

#include "catalogue/photo_catalogue.h"
#include "catalogue/station_state.h"
#include "catalogue/undo_history.h"
#include "host/host_services.h"
#include "host/main_window_controls.h"

#include <algorithm>
#include <map>
#include <utility>

namespace
{

const char *const noPhotosMessage = "没有发现相片";
const char *const originalsProtectedMessage = "原相片禁止删除";
// Our own messages: a file operation that did not happen is never passed over in silence.
const char *const noProjectFolderMessage = "没有项目文件夹，不能选定";
const char *const moveFailedMessage = "相片未能移入项目文件夹，仍在原处";
const char *const copyFailedMessage = "相片未能复制到项目文件夹";
const char *const moveBackFailedMessage = "相片未能移回原相片文件夹，仍在原处";
const char *const deleteFailedMessage = "相片未能删除，仍在原处";
const char *const photoGoneMessage = "相片已不在原处，已从列表中去掉";
const char *const replacedKeptMessage = "同名的另一张相片已先存入.回收站";
const char *const unstorableNameMessage =
    "相片名含 \\ : * ? \" < > | 或以点、空格结尾，文件服务器不能保存，相片仍在原处";
const char *const binNotAFolderMessage = ".回收站是链接或文件，不是文件夹，相片仍在原处";
const char *const folderInTheWayMessage = "同名的是文件夹，不是相片，相片仍在原处";

// Deleted photos go to this hidden folder of the customer's, never away for good: a photo
// selected from the originals may exist nowhere else. Listings skip dot-names.
const char *const deletedPhotosFolder = ".回收站";

std::string sourceFolderText()
{
    return host().controls.text(mainWindow::sourceList);
}

std::string projectFolderText()
{
    return host().controls.text(mainWindow::projectList);
}

const std::string &currentName()
{
    return station().photoList[static_cast<size_t>(station().currentIndex - 1)];
}

std::string currentPhotoPath()
{
    return station().photoRoot + sourceFolderText() + "/" + currentName();
}

std::string projectPlace()
{
    return station().photoRoot + projectFolderText() + "/" + currentName();
}

std::string originalsPlace()
{
    return station().photoRoot + station().customer + "/" + currentName();
}

bool sourceIsOriginals()
{
    return sourceFolderText() == station().customer;
}

bool sourceIsStockIn()
{
    std::string source = sourceFolderText();
    std::string customerPrefix = station().customer + "/";
    return source.starts_with(customerPrefix) &&
           isStockInFolderName(source.substr(customerPrefix.size()));
}

bool hasCurrentPhoto()
{
    const StationState &state = station();
    return state.currentIndex >= 1 &&
           state.currentIndex <= static_cast<int32_t>(state.photoList.size());
}

std::string deletedPhotosPlace()
{
    return station().photoRoot + station().customer + "/" + deletedPhotosFolder;
}

std::string positionText()
{
    return std::to_string(station().currentIndex) + "/" +
           std::to_string(station().photoList.size()) + "         ";
}

// The photos the customer is likely to see next: the next, the previous and the one after next.
std::vector<std::string> neighbourPaths(const std::string &shown)
{
    const StationState &state = station();
    auto count = static_cast<int32_t>(state.photoList.size());
    std::string folder = state.photoRoot + sourceFolderText() + "/";
    std::vector<std::string> paths;
    for (int32_t step : {1, -1, 2}) {
        int32_t index = ((state.currentIndex - 1 + step) % count + count) % count;
        std::string path = folder + state.photoList[static_cast<size_t>(index)];
        if (path != shown && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

// Select and delete act on the photo the position text names, and only once the customer can
// see it: paging never waits for a decode, so its picture may still be on its way.
void waitUntilCurrentPhotoSeen()
{
    host().canvas.waitForPhoto(mainWindow::canvas, currentPhotoPath());
}

// Whether `placed` (in the project folder) holds the very photo `photo`: the same bytes, not
// merely the same name, since a different photo of that name (or its case twin on a server that
// ignores case) was never picked. The marker is decided on every page turn, so sizes are
// compared first and bytes only when they match, and a byte comparison is remembered for as long
// as both files are what they were (device, inode, size, modification time).
bool holdsSamePhoto(const std::string &photo, const std::string &placed)
{
    FileIdentity placedFile = regularFileIdentity(placed);
    if (!placedFile.present)
        return false;
    FileIdentity photoFile = regularFileIdentity(photo);
    if (!photoFile.present || photoFile.size != placedFile.size)
        return false;
    if (photoFile.device == placedFile.device && photoFile.inode == placedFile.inode)
        return true; // one file: the project folder is the source, or a second name of it
    struct Compared {
        FileIdentity photo, placed;
        bool same = false;
    };
    static std::map<std::pair<std::string, std::string>, Compared> compared;
    constexpr size_t mostRemembered = 4096; // a few KB each: bounded, whatever the session
    auto key = std::make_pair(photo, placed);
    auto found = compared.find(key);
    if (found != compared.end() && found->second.photo == photoFile &&
        found->second.placed == placedFile)
        return found->second.same;
    if (compared.size() >= mostRemembered)
        compared.clear();
    bool same = host().files.sameContent(photo, placed);
    compared[key] = {photoFile, placedFile, same};
    return same;
}

} // namespace

void fillSourceList()
{
    StationState &state = station();
    forgetUndoHistory(); // the customer's session begins
    host().controls.addItem(mainWindow::sourceList, state.customer);
    std::vector<std::string> names = addCustomerSubFolders(mainWindow::sourceList);
    host().controls.setIndex(mainWindow::sourceList, 0);
    std::string folder = state.photoRoot + state.customer + "/";
    // Copies interrupted by a crash leave hidden temporary files behind; sweep the old ones.
    host().files.removeStaleTemporaryFiles(folder);
    host().files.removeStaleTemporaryFiles(folder + deletedPhotosFolder);
    host().files.removeStalePlaceholders(folder + deletedPhotosFolder);
    for (const std::string &name : names)
        host().files.removeStaleTemporaryFiles(folder + name);
    loadPhotoList();
}

void loadPhotoList()
{
    StationState &state = station();
    state.photoList.clear();
    host().canvas.forgetPictures();
    std::string folder = state.photoRoot + sourceFolderText();
    listFiles(folder, "*.jpg", state.photoList, false, WhileListing::holdEvents);
    state.currentIndex = 0;
    if (state.photoList.empty())
        clearShownPhoto(); // the previous folder's photo must not stay on the screen
    refreshTotal();
    showNext();
}

void showNext()
{
    StationState &state = station();
    if (state.photoList.empty()) {
        host().messages.show(noPhotosMessage);
        return;
    }
    ++state.currentIndex;
    if (state.currentIndex > static_cast<int32_t>(state.photoList.size()) ||
        state.currentIndex == 0)
        state.currentIndex = 1;
    showCurrentPhoto();
}

void showPrevious()
{
    StationState &state = station();
    if (state.photoList.empty()) {
        host().messages.show(noPhotosMessage);
        return;
    }
    --state.currentIndex;
    if (state.currentIndex > static_cast<int32_t>(state.photoList.size()) ||
        state.currentIndex <= 0)
        state.currentIndex = static_cast<int32_t>(state.photoList.size());
    showCurrentPhoto();
}

void showCurrentPhoto()
{
    if (!hasCurrentPhoto())
        return;
    // Never waits for a decode: a held key pages on at its own pace, every press counted, and
    // the picture follows as soon as it is decoded.
    std::string shown = currentPhotoPath();
    host().canvas.showPhoto(mainWindow::canvas, shown, neighbourPaths(shown));
    refreshSelectedMarker();
    host().controls.setText(mainWindow::positionStrip, positionText());
}

void refreshSelectedMarker()
{
    if (!hasCurrentPhoto())
        return;
    host().controls.setText(mainWindow::selectedMarker,
                            holdsSamePhoto(currentPhotoPath(), projectPlace()) ? "已选" : "");
}

void clearShownPhoto()
{
    host().canvas.showPictureFromFile(mainWindow::canvas, ""); // no file: no picture
    host().controls.setText(mainWindow::selectedMarker, "");
    host().controls.setText(mainWindow::positionStrip, "");
}

void removeCurrentEntry()
{
    StationState &state = station();
    if (hasCurrentPhoto())
        state.photoList.erase(state.photoList.begin() + (state.currentIndex - 1));
    --state.currentIndex;
    if (state.photoList.empty())
        clearShownPhoto(); // the photo that just left must not stay on the screen
}

namespace
{

// What a command's file operation did, as the customer sees it: on success the photo list and
// view follow; a photo that is no longer there (another station or program took it) leaves the
// list; a failure or a refusal keeps everything and says so. At most one box, the message that
// matters most (a kept photo or a failure before an emptied list), and only once the counters
// behind it are current.
FileMoves finishCommand(const FileResult &result, bool entryLeaves, const char *failedMessage)
{
    const char *message = nullptr;
    switch (result.outcome) {
    case FileOutcome::done:
        rememberCommand({result.moves, sourceFolderText(), currentName(), station().currentIndex,
                         entryLeaves, deletedPhotosPlace()});
        if (entryLeaves)
            removeCurrentEntry();
        // A replaced file is kept before the photo takes its place, so it is the first move.
        if (result.moves.size() > 1)
            message = replacedKeptMessage;
        break;
    case FileOutcome::sourceGone:
        removeCurrentEntry();
        message = photoGoneMessage;
        break;
    case FileOutcome::failed:
        message = failedMessage;
        break;
    case FileOutcome::nameRefused:
        message = unstorableNameMessage;
        break;
    case FileOutcome::keepFolderRefused:
        message = binNotAFolderMessage;
        break;
    case FileOutcome::notAPhoto:
        message = folderInTheWayMessage;
        break;
    }
    // The list moves on only when the photo left it or was placed; a refusal stays on it.
    if (result.outcome == FileOutcome::done || result.outcome == FileOutcome::sourceGone) {
        if (!station().photoList.empty())
            showNext();
        else if (!message)
            message = noPhotosMessage; // what showNext says of an empty list
    }
    refreshSelectedCount();
    refreshTotal();
    if (message)
        host().messages.show(message);
    return result.moves;
}

} // namespace

FileMoves selectCurrent()
{
    if (station().photoList.empty()) {
        host().messages.show(noPhotosMessage);
        return {};
    }
    if (host().controls.itemCount(mainWindow::projectList) == 0 || projectFolderText().empty()) {
        // Without a project folder the photo would land in the photo root all customers share.
        host().messages.show(noProjectFolderMessage);
        return {};
    }
    if (!hasCurrentPhoto()) {
        showNext();
        return {};
    }
    waitUntilCurrentPhotoSeen();
    if (sourceIsOriginals())
        return finishCommand(host().files.placeFile(currentPhotoPath(), projectPlace(),
                                                    Placing::move, deletedPhotosPlace()),
                             true, moveFailedMessage);
    return finishCommand(host().files.placeFile(currentPhotoPath(), projectPlace(), Placing::copy,
                                                deletedPhotosPlace()),
                         false, copyFailedMessage);
}

FileMoves deleteCurrent()
{
    if (station().photoList.empty()) {
        host().messages.show(noPhotosMessage);
        return {};
    }
    if (sourceIsOriginals()) {
        refreshTotal();
        host().messages.show(originalsProtectedMessage);
        return {};
    }
    if (!hasCurrentPhoto()) {
        showNext();
        return {};
    }
    waitUntilCurrentPhotoSeen();
    if (sourceIsStockIn())
        return finishCommand(host().files.placeFile(currentPhotoPath(), originalsPlace(),
                                                    Placing::move, deletedPhotosPlace()),
                             true, moveBackFailedMessage);
    // Deleted photos are kept, never removed: a photo selected from the originals may exist
    // nowhere else.
    return finishCommand(host().files.keepFile(currentPhotoPath(), deletedPhotosPlace()), true,
                         deleteFailedMessage);
}
