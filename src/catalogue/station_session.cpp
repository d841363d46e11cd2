#include "catalogue/station_session.h"

#include "catalogue/customer_choices.h"
#include "catalogue/natural_order.h"
#include "catalogue/photo_catalogue.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

namespace selvana::catalogue
{

namespace
{

// The one message that matters most of a file operation's outcome; none for a plain success.
const char *outcomeMessage(const files::FileResult &done, const char *failedMessage)
{
    switch (done.outcome) {
    case files::FileOutcome::done:
        // A replaced file is kept before the photo takes its place, so it is the first move.
        return done.moves.size() > 1 ? replacedKeptMessage : nullptr;
    case files::FileOutcome::sourceGone:
        return photoGoneMessage;
    case files::FileOutcome::failed:
        return failedMessage;
    case files::FileOutcome::nameRefused:
        return unstorableNameMessage;
    case files::FileOutcome::keepFolderRefused:
        return binNotAFolderMessage;
    case files::FileOutcome::notAPhoto:
        return folderInTheWayMessage;
    case files::FileOutcome::nameTaken:
        return failedMessage;
    }
    return failedMessage;
}

} // namespace

std::string packageExceededMessage(int selected, int package, std::optional<int64_t> priceFen)
{
    return packageCountTexts(selected, package, priceFen).strip;
}

std::string foldersLeftOutMessage(const std::vector<std::string> &names)
{
    std::string listed;
    for (const std::string &name : names)
        listed += (listed.empty() ? "" : "、") + name;
    return "文件夹" + listed + "是链接或挂载的，不是本客户自己的文件夹，未列出";
}

StationSession::StationSession(files::HostFiles &files, QObject *parent)
    : QObject(parent), files_(files), whileListing_([this] { emit listingGoesOn(); })
{
}

StationSession::~StationSession() = default;

void StationSession::setPhotoRoot(std::string photoRoot)
{
    if (photoRoot.empty() || photoRoot.back() != '/')
        photoRoot += '/';
    photoRoot_ = std::move(photoRoot);
}

std::vector<std::string> StationSession::customers() const
{
    std::string root = photoRoot_;
    std::vector<std::string> names;
    listSubFolders(root, names, false, whileListing_);
    std::erase_if(names, [&](const std::string &name) {
        return files_.folderStanding(photoRoot_, name) != files::FolderStanding::real;
    });
    return names;
}

std::string StationSession::currentName() const
{
    if (showsPick())
        return shownPick_;
    return hasCurrentPhoto() ? photoList_[static_cast<std::size_t>(position_ - 1)] : std::string();
}

std::string StationSession::currentPhotoPath() const
{
    if (showsPick())
        return projectPlace();
    return hasCurrentPhoto() ? sourcePath() + currentName() : std::string();
}

bool StationSession::currentIsSelected() const
{
    return (hasCurrentPhoto() || showsPick()) && holdsSamePhoto(currentPhotoPath(), projectPlace());
}

// Whether `placed` (in the project folder) holds the very photo `photo`: the same bytes, not
// merely the same name, since a different photo of that name (or its case twin on a server that
// ignores case) was never picked. The marker is decided on every page turn, so sizes are
// compared first and bytes only when they match, and a byte comparison is remembered for as long
// as both files are what they were (device, inode, size, modification time).
bool StationSession::holdsSamePhoto(const std::string &photo, const std::string &placed) const
{
    files::FileIdentity placedFile = files::regularFileIdentity(placed);
    if (!placedFile.present)
        return false;
    files::FileIdentity photoFile = files::regularFileIdentity(photo);
    if (!photoFile.present || photoFile.size != placedFile.size)
        return false;
    if (photoFile.device == placedFile.device && photoFile.inode == placedFile.inode)
        return true; // one file: the project folder is the source, or a second name of it
    constexpr std::size_t mostRemembered = 4096; // a few KB each: bounded, whatever the session
    auto key = std::make_pair(photo, placed);
    auto found = compared_.find(key);
    if (found != compared_.end() && found->second.photo == photoFile &&
        found->second.placed == placedFile)
        return found->second.same;
    if (compared_.size() >= mostRemembered)
        compared_.clear();
    bool same = files_.sameContent(photo, placed);
    compared_[key] = {photoFile, placedFile, same};
    return same;
}

std::vector<std::string> StationSession::neighbourPaths() const
{
    auto count = static_cast<int>(photoList_.size());
    std::vector<std::string> paths;
    if (!hasCurrentPhoto())
        return paths;
    std::string shown = currentPhotoPath();
    for (int offset : {1, -1, 2}) {
        int index = ((position_ - 1 + offset) % count + count) % count;
        std::string path = sourcePath() + photoList_[static_cast<std::size_t>(index)];
        if (path != shown && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

Overview StationSession::overview() const
{
    Overview overview;
    std::vector<std::string> picks;
    if (sourceIsOriginals() && !projectFolder_.empty()) {
        picks = projectPhotos_;
        std::set<std::string> listed(photoList_.begin(), photoList_.end());
        std::erase_if(picks, [&](const std::string &name) { return listed.contains(name); });
    }
    auto pick = picks.begin();
    auto addPicksBefore = [&](const std::string *listed) {
        for (; pick != picks.end() && (!listed || naturalLess(*pick, *listed)); ++pick) {
            if (*pick == shownPick_)
                overview.shown = int(overview.entries.size());
            overview.entries.push_back({*pick, photoRoot_ + projectFolder_ + "/" + *pick, true});
        }
    };
    for (std::size_t i = 0; i < photoList_.size(); ++i) {
        addPicksBefore(&photoList_[i]);
        if (!showsPick() && int(i) + 1 == position_)
            overview.shown = int(overview.entries.size());
        overview.entries.push_back({photoList_[i], sourcePath() + photoList_[i], false});
    }
    addPicksBefore(nullptr);
    return overview;
}

// As overview() numbers its entries, without building them (every page turn asks): both lists
// are in shoot order, so a pick not on the list stands after the listed names before it.
StationSession::ShootNumber StationSession::shootNumber() const
{
    ShootNumber number{0, photoList_.size()};
    const std::string *shownListed =
        !showsPick() && position_ >= 1 && std::size_t(position_) <= photoList_.size()
            ? &photoList_[std::size_t(position_ - 1)]
            : nullptr;
    bool shownPickFound = false;
    int picksBefore = 0; // picks not on the list before the shown photo
    if (sourceIsOriginals() && !projectFolder_.empty()) {
        for (const std::string &pick : projectPhotos_) {
            if (std::binary_search(photoList_.begin(), photoList_.end(), pick, naturalLess))
                continue;
            ++number.count;
            if (pick == shownPick_)
                shownPickFound = true;
            else if (shownListed ? naturalLess(pick, *shownListed)
                                 : showsPick() && naturalLess(pick, shownPick_))
                ++picksBefore;
        }
    }
    if (shownListed) {
        number.position = position_ + picksBefore;
    } else if (shownPickFound) {
        auto listedBefore =
            std::lower_bound(photoList_.begin(), photoList_.end(), shownPick_, naturalLess) -
            photoList_.begin();
        number.position = int(listedBefore) + picksBefore + 1;
    }
    return number;
}

PackageCountTexts StationSession::packageCount() const
{
    return packageCountTexts(selectedCount_, packageSize_, extraPriceFen_);
}

CommandResult StationSession::showOverviewEntry(int index)
{
    CommandResult result;
    Overview shown = overview();
    if (index < 0 || std::size_t(index) >= shown.entries.size())
        return result;
    auto entry = shown.entries.begin() + index;
    int listedBefore =
        int(std::count_if(shown.entries.begin(), entry, [](const auto &e) { return !e.pick; }));
    if (entry->pick) {
        position_ = listedBefore;
        shownPick_ = entry->name;
        emit shownPhotoChanged();
    } else {
        setPosition(listedBefore + 1);
    }
    emit changed();
    return result;
}

std::string StationSession::projectPlace() const
{
    return photoRoot_ + projectFolder_ + "/" + currentName();
}

std::string StationSession::originalsPlace() const
{
    return photoRoot_ + customer_ + "/" + currentName();
}

std::string StationSession::keepFolder() const
{
    return photoRoot_ + customer_ + "/" + deletedPhotosFolder;
}

bool StationSession::hasCurrentPhoto() const
{
    return position_ >= 1 && position_ <= static_cast<int>(photoList_.size());
}

bool StationSession::sourceIsOriginals() const
{
    return sourceFolder_ == customer_;
}

bool StationSession::sourceIsStockIn() const
{
    std::string customerPrefix = customer_ + "/";
    return sourceFolder_.starts_with(customerPrefix) &&
           isStockInFolderName(sourceFolder_.substr(customerPrefix.size()));
}

CommandResult StationSession::openCustomer(const std::string &customer)
{
    CommandResult result;
    // Nothing of the previous customer may remain while the folders are listed: a command key
    // can arrive while the listing lets events through, and must then find nothing to act on.
    bool hadCustomer = !customer_.empty();
    history_.clear(); // the customer's session begins with nothing to undo
    photoList_.clear();
    position_ = 0;
    shownPick_.clear();
    customer_ = customer;
    sourceFolders_.clear();
    projectFolders_.clear();
    sourceFolder_.clear();
    projectFolder_.clear();
    packageSize_.reset();
    extraPriceFen_.reset();
    packageExceededSaid_ = false;
    if (hadCustomer) {
        emit foldersChanged();
        emit shownPhotoChanged();
    }

    if (!customerFolderIsReal()) {
        // Whatever it leads to is another customer's or no customer's: nothing is listed, so no
        // command finds a photo to act on.
        shortlist_.open("");
        sourceFolder_ = customer_;
        result.messages.push_back(foreignFolderMessage);
        emit foldersChanged();
        emit shownPhotoChanged();
        emit changed();
        return result;
    }
    std::string folder = photoRoot_ + customer_ + "/";
    packageSize_ = readCustomerChoices(folder).packageSize;
    shortlist_.open(folder);
    extraPriceFen_ = readExtraPrice(folder);
    std::vector<std::string> names, leftOut;
    listSubFolders(folder, names, false, whileListing_);
    std::erase_if(names, [&](const std::string &name) {
        bool real = files_.folderStanding(photoRoot_, customer_ + "/" + name) ==
                    files::FolderStanding::real;
        if (!real)
            leftOut.push_back(name);
        return !real;
    });
    if (!leftOut.empty())
        result.messages.push_back(foldersLeftOutMessage(leftOut));
    sourceFolders_.push_back(customer_);
    for (const std::string &name : names) {
        sourceFolders_.push_back(customer_ + "/" + name);
        projectFolders_.push_back(customer_ + "/" + name);
    }
    sourceFolder_ = customer_;
    // The folder last chosen for the customer, on any station; else, in shoot order, the first
    // that is not the stock-in folder (which would come first for most customers).
    std::string lastChosen = readCustomerChoices(folder).lastProjectFolder;
    auto project = std::find(names.begin(), names.end(), lastChosen);
    if (lastChosen.empty() || project == names.end())
        project = std::find_if_not(names.begin(), names.end(), isStockInFolderName);
    if (project != names.end())
        projectFolder_ = customer_ + "/" + *project;
    else if (!projectFolders_.empty())
        projectFolder_ = projectFolders_.front();
    emit foldersChanged();

    // Copies interrupted by a crash leave hidden temporary files behind; sweep the old ones.
    files_.removeStaleTemporaryFiles(folder);
    files_.removeStaleTemporaryFiles(keepFolder());
    files_.removeStalePlaceholders(keepFolder());
    for (const std::string &name : names)
        files_.removeStaleTemporaryFiles(folder + name);

    loadPhotoList(result);
    countSelected();
    emit changed();
    return result;
}

CommandResult StationSession::chooseSource(const std::string &folder)
{
    CommandResult result;
    if (std::find(sourceFolders_.begin(), sourceFolders_.end(), folder) != sourceFolders_.end())
        sourceFolder_ = folder;
    loadPhotoList(result);
    emit changed();
    return result;
}

CommandResult StationSession::chooseProject(const std::string &folder)
{
    CommandResult result;
    if (folder != projectFolder_ && std::find(projectFolders_.begin(), projectFolders_.end(),
                                              folder) != projectFolders_.end()) {
        projectFolder_ = folder;
        // Kept for the next opening of the customer; a file that cannot be written (a read-only
        // share) costs only that convenience, so the choice stands without a message.
        if (customerFolderIsReal())
            writeLastProjectFolder(photoRoot_ + customer_, folder.substr(customer_.size() + 1));
    }
    if (showsPick())
        step(1, result); // the pick belongs to the folder chosen before
    countSelected();
    emit changed();
    return result;
}

CommandResult StationSession::reloadPhotoList()
{
    CommandResult result;
    loadPhotoList(result);
    emit changed();
    return result;
}

void StationSession::loadPhotoList(CommandResult &result)
{
    photoList_.clear();
    shownPick_.clear();
    emit photoListReloaded();
    std::string folder = sourcePath();
    // Held: no command may run on half of the list.
    listFiles(folder, "*.jpg", photoList_, false);
    position_ = 0;
    if (photoList_.empty())
        emit shownPhotoChanged(); // the previous folder's photo must not stay on the screen
    step(1, result);
}

CommandResult StationSession::showNext()
{
    CommandResult result;
    step(1, result);
    emit changed();
    return result;
}

CommandResult StationSession::showPrevious()
{
    CommandResult result;
    step(-1, result);
    emit changed();
    return result;
}

// Pages one photo on or back, round the ends of the list.
void StationSession::step(int by, CommandResult &result)
{
    if (photoList_.empty()) {
        result.messages.push_back(noPhotosMessage);
        return;
    }
    auto count = static_cast<int>(photoList_.size());
    int position = position_ + by;
    if (showsPick() && by < 0)
        position = position_; // the list's photo before the pick
    if (by > 0 && (position > count || position <= 0))
        position = 1;
    if (by < 0 && (position > count || position <= 0))
        position = count;
    setPosition(position);
}

CommandResult StationSession::showListed(const std::string &name)
{
    auto found = std::find(photoList_.begin(), photoList_.end(), name);
    if (found != photoList_.end() && (showsPick() || currentName() != name)) {
        setPosition(static_cast<int>(found - photoList_.begin()) + 1);
        emit changed();
    }
    return {};
}

void StationSession::setPosition(int position)
{
    shownPick_.clear();
    position_ = position;
    emit shownPhotoChanged();
}

void StationSession::removeCurrentEntry()
{
    if (hasCurrentPhoto())
        photoList_.erase(photoList_.begin() + (position_ - 1));
    --position_;
    if (photoList_.empty())
        emit shownPhotoChanged(); // the photo that just left must not stay on the screen
}

void StationSession::countSelected()
{
    std::string folder = photoRoot_ + projectFolder_ + "/";
    // Events pass while it lists: the overview never sees half a listing.
    std::vector<std::string> names;
    selectedCount_ = listFiles(folder, "*.jpg", names, false, whileListing_);
    projectPhotos_ = std::move(names);
}

bool StationSession::setPackageSize(int size)
{
    if (customer_.empty() || !customerFolderIsReal() ||
        !writePackageSize(photoRoot_ + customer_ + "/", size))
        return false;
    packageSize_ = size;
    packageExceededSaid_ = false;
    emit changed();
    return true;
}

// Every pick still happens: the package is the studio's business with the customer, so the
// station only says it once, the first time a pick goes past it.
void StationSession::sayWhenPastThePackage(CommandResult &result)
{
    if (!packageSize_ || selectedCount_ <= *packageSize_ || packageExceededSaid_)
        return;
    packageExceededSaid_ = true;
    result.messages.push_back(
        packageExceededMessage(selectedCount_, *packageSize_, extraPriceFen_));
}

bool StationSession::readyToActOnShownPhoto(CommandResult &result)
{
    if (!hasCurrentPhoto()) {
        step(1, result);
        emit changed();
        return false;
    }
    emit aboutToActOnPhoto(currentPhotoPath());
    return true;
}

CommandResult StationSession::selectCurrent()
{
    CommandResult result;
    if (showsPick())
        return result; // in the project folder already
    if (photoList_.empty()) {
        result.messages.push_back(noPhotosMessage);
        return result;
    }
    if (projectFolder_.empty()) {
        // Without a project folder the photo would land in the photo root all customers share.
        result.messages.push_back(noProjectFolderMessage);
        return result;
    }
    if (refuseWriting({currentPhotoPath(), projectPlace()}, result))
        return result;
    if (!readyToActOnShownPhoto(result))
        return result;
    if (sourceIsOriginals())
        finishFileCommand(files_.placeFile(currentPhotoPath(), projectPlace(), files::Placing::move,
                                           keepFolder()),
                          true, moveFailedMessage, result);
    else
        finishFileCommand(files_.placeFile(currentPhotoPath(), projectPlace(), files::Placing::copy,
                                           keepFolder()),
                          false, copyFailedMessage, result);
    if (!result.moves.empty()) {
        // The folder the picks go to is the customer's from the first pick on, chosen by hand or
        // not: a folder the studio adds later must not take the next login's picks. Written only
        // when the file does not hold it yet; a file that cannot take it costs only that.
        writeLastProjectFolder(photoRoot_ + customer_, projectFolder_.substr(customer_.size() + 1));
        sayWhenPastThePackage(result);
    }
    return result;
}

CommandResult StationSession::deleteCurrent()
{
    CommandResult result;
    if (showsPick()) {
        emit aboutToActOnPhoto(currentPhotoPath());
        return takeBackPick(shownPick_);
    }
    if (photoList_.empty()) {
        result.messages.push_back(noPhotosMessage);
        return result;
    }
    if (sourceIsOriginals()) {
        result.messages.push_back(originalsProtectedMessage);
        emit changed();
        return result;
    }
    if (refuseWriting({currentPhotoPath(), originalsPlace()}, result))
        return result;
    if (!readyToActOnShownPhoto(result))
        return result;
    if (sourceFolder_ == projectFolder_ && !sourceIsStockIn()) {
        const char *failedMessage = nullptr;
        files::FileResult done = takeBackFile(currentName(), failedMessage);
        finishFileCommand(done, true, failedMessage, result);
    } else if (sourceIsStockIn())
        finishFileCommand(files_.placeFile(currentPhotoPath(), originalsPlace(),
                                           files::Placing::move, keepFolder()),
                          true, moveBackFailedMessage, result);
    else
        // Deleted photos are kept, never removed: a photo selected from the originals may exist
        // nowhere else.
        finishFileCommand(files_.keepFile(currentPhotoPath(), keepFolder()), true,
                          deleteFailedMessage, result);
    return result;
}

CommandResult StationSession::takeBackPick(const std::string &name)
{
    if (sourceFolder_ == projectFolder_ && name == currentName())
        return deleteCurrent();
    CommandResult result;
    if (projectFolder_.empty() || name.empty()) {
        result.messages.push_back(noPhotosMessage);
        return result;
    }
    if (refuseWriting(
            {photoRoot_ + projectFolder_ + "/" + name, photoRoot_ + customer_ + "/" + name},
            result))
        return result;
    const char *failedMessage = nullptr;
    files::FileResult done = takeBackFile(name, failedMessage);
    result.moves = done.moves;
    if (done.done() && !done.moves.empty())
        rememberCommand(
            {done.moves, {}, sourceFolder_, name, position_, false, keepFolder(), true});
    if (done.done() || done.outcome == files::FileOutcome::sourceGone)
        rereadListShowing(done.done() && sourceIsOriginals() ? name : currentName());
    if (const char *message = outcomeMessage(done, failedMessage))
        result.messages.push_back(message);
    countSelected();
    emit changed();
    return result;
}

// A select from the originals moves the photo, so a pick found nowhere else in the customer's
// folders is that photo itself: binning it would take it out of the shoot as well.
bool StationSession::existsElsewhere(const std::string &name) const
{
    std::string pick = photoRoot_ + projectFolder_ + "/" + name;
    return std::any_of(sourceFolders_.begin(), sourceFolders_.end(), [&](const std::string &f) {
        return f != projectFolder_ && holdsSamePhoto(photoRoot_ + f + "/" + name, pick);
    });
}

bool StationSession::customerFolderIsReal() const
{
    return !customer_.empty() &&
           files_.folderStanding(photoRoot_, customer_) == files::FolderStanding::real;
}

// Why a command may not write the files `paths` (each the photo root + a folder text + "/" +
// a name): a folder whose name a file server cannot store (the photo names' rule, so that a
// folder name never lands elsewhere on a share), or one that is not a real folder of the
// customer's on the photo root's own file system. A link or a mount there may lead into another
// customer's folders, whatever the listing saw when the customer was opened. Nothing when it may:
// a folder that is merely missing is left to the file operation, which fails and says so.
const char *StationSession::writeRefusal(const std::vector<std::string> &paths) const
{
    for (const std::string &path : paths) {
        std::size_t lastSlash = path.rfind('/');
        if (!path.starts_with(photoRoot_) || lastSlash == std::string::npos ||
            lastSlash < photoRoot_.size())
            return foreignFolderMessage;
        std::string folder = path.substr(photoRoot_.size(), lastSlash - photoRoot_.size());
        for (std::size_t start = 0; start <= folder.size();) {
            std::size_t end = std::min(folder.find('/', start), folder.size());
            if (!files::storableName(folder.substr(start, end - start)))
                return unstorableFolderMessage;
            start = end + 1;
        }
        switch (files_.folderStanding(photoRoot_, folder)) {
        case files::FolderStanding::linked:
        case files::FolderStanding::mounted:
        case files::FolderStanding::notAFolder:
            return foreignFolderMessage;
        case files::FolderStanding::real:
        case files::FolderStanding::missing:
        case files::FolderStanding::failed:
            break;
        }
    }
    return nullptr;
}

// Says the refusal and keeps everything as it is; false when the command may go on.
bool StationSession::refuseWriting(const std::vector<std::string> &paths, CommandResult &result)
{
    const char *refusal = writeRefusal(paths);
    if (!refusal)
        return false;
    result.messages.push_back(refusal);
    emit changed();
    return true;
}

// Whether the pick `name` is the photo the station moved from the originals into the project
// folder, as the customer's record says; for a folder the record does not keep (or without a
// readable record), a photo that exists nowhere else in the customer's folders counts as moved.
bool StationSession::movedFromTheOriginals(const std::string &name) const
{
    PickRecord record = readPickRecord(customerFolder());
    auto folder = record.folders.find(projectFolder_.substr(customer_.size() + 1));
    if (record.state != RecordState::readable || folder == record.folders.end())
        return !existsElsewhere(name);
    auto pick = folder->second.find(name);
    if (pick == folder->second.end())
        return false; // a retoucher's file, the studio's own: never the station's pick
    if (!pick->second.moved)
        return !existsElsewhere(name); // there before the record began
    // Edited in place since (a retoucher's save), it is no original any more.
    files::FileIdentity now = files::regularFileIdentity(photoRoot_ + projectFolder_ + "/" + name);
    return now.present && now.size == pick->second.size &&
           now.modifiedNanoseconds / 1'000'000'000 == pick->second.modifiedSeconds;
}

// The originals are the shoot as taken: a pick goes back among them only when it is the photo
// the station took from there and its name is free; else it is kept in ".回收站", as a copy is.
files::FileResult StationSession::takeBackFile(const std::string &name, const char *&failedMessage)
{
    std::string pick = photoRoot_ + projectFolder_ + "/" + name;
    std::string original = customerFolder() + name;
    if (!files_.fileIdentity(original).present && movedFromTheOriginals(name)) {
        failedMessage = moveBackFailedMessage;
        files::FileResult back = files_.placeFileUnlessTaken(pick, original);
        if (back.outcome != files::FileOutcome::nameTaken)
            return back;
    }
    failedMessage = deleteFailedMessage;
    return files_.keepFile(pick, keepFolder());
}

// Reads the source folder's list afresh and shows `name` on it, else the place shown before.
void StationSession::rereadListShowing(const std::string &name)
{
    int before = position_;
    CommandResult ignored; // an emptied list shows nothing; the command says what happened
    loadPhotoList(ignored);
    auto found = std::find(photoList_.begin(), photoList_.end(), name);
    if (found != photoList_.end())
        setPosition(static_cast<int>(found - photoList_.begin()) + 1);
    else if (!photoList_.empty())
        setPosition(std::clamp(before, 1, static_cast<int>(photoList_.size())));
}

// What a command's file operation did, as the customer sees it: on success the photo list and
// view follow; a photo that is no longer there (another station or program took it) leaves the
// list; a failure or a refusal keeps everything and says so. At most one message, the one that
// matters most (a kept photo or a failure before an emptied list); the windows show it once
// the counters behind it are current (after `changed`).
void StationSession::finishFileCommand(const files::FileResult &done, bool entryLeaves,
                                       const char *failedMessage, CommandResult &result)
{
    result.moves = done.moves;
    if (done.outcome == files::FileOutcome::done) {
        rememberCommand(done.moves, entryLeaves);
        if (entryLeaves)
            removeCurrentEntry();
    } else if (done.outcome == files::FileOutcome::sourceGone) {
        removeCurrentEntry();
    }
    const char *message = outcomeMessage(done, failedMessage);
    // The list moves on only when the photo left it or was placed; a refusal stays on it.
    if (done.outcome == files::FileOutcome::done ||
        done.outcome == files::FileOutcome::sourceGone) {
        if (!photoList_.empty())
            step(1, result);
        else if (!message)
            message = noPhotosMessage; // what paging says of an empty list
    }
    if (message)
        result.messages.push_back(message);
    countSelected();
    emit changed();
}

void StationSession::rememberCommand(const files::FileMoves &moves, bool entryLeaves)
{
    if (!moves.empty())
        rememberCommand(
            {moves, {}, sourceFolder_, currentName(), position_, entryLeaves, keepFolder(), false});
}

void StationSession::rememberCommand(UndoStep step)
{
    step.marksDropped = carryMarks(step.moves);
    history_.remember(std::move(step), customerFolder());
}

CommandResult StationSession::undoLast()
{
    CommandResult result;
    if (history_.empty()) {
        result.messages.push_back(nothingToUndoMessage);
        return result;
    }
    std::vector<std::string> paths;
    for (const files::FileMove &move : history_.last().moves)
        paths.insert(paths.end(), {move.from, move.to});
    if (refuseWriting(paths, result))
        return result; // kept: the folders may be set right, and the undo tried again
    if (!history_.filesAsLeft(history_.last())) {
        // Another station or program changed them: this command can no longer be taken back,
        // and the one before it becomes the next to undo.
        history_.forgetLast();
        result.messages.push_back(undoRefusedMessage);
        return result;
    }
    if (!history_.reverseMoves(history_.last())) {
        result.messages.push_back(undoFailedMessage); // kept: a later press may succeed
        return result;
    }
    UndoStep step = history_.takeLast(customerFolder());
    carryMarksBack(step);
    showReturnedPhoto(step, result);
    countSelected();
    emit changed();
    return result;
}

// The photo that came back is shown in its own folder's list: where it was when the customer
// chose another folder since, the list is that folder's again.
void StationSession::showReturnedPhoto(const UndoStep &step, CommandResult &result)
{
    if (step.listReread) {
        if (sourceFolder_ == step.sourceFolder)
            rereadListShowing(currentName());
        return;
    }
    if (sourceFolder_ != step.sourceFolder) {
        if (std::find(sourceFolders_.begin(), sourceFolders_.end(), step.sourceFolder) ==
            sourceFolders_.end())
            return;
        sourceFolder_ = step.sourceFolder;
        loadPhotoList(result);
    }
    auto found = std::find(photoList_.begin(), photoList_.end(), step.name);
    if (found == photoList_.end()) {
        int position = std::clamp<int>(step.position, 1, static_cast<int>(photoList_.size()) + 1);
        found = photoList_.insert(photoList_.begin() + (position - 1), step.name);
    }
    setPosition(static_cast<int>(found - photoList_.begin()) + 1);
}

// Marks are photo names: a move under another name takes the mark along (a copy shares it), and a
// photo kept in ".回收站" leaves the shortlist, unless a photo of its name is still the
// customer's: one the same command put under that name, or the originals' own (a copy deleted
// from a sub-folder). Returns the marks dropped.
std::vector<std::string> StationSession::carryMarks(const files::FileMoves &moves)
{
    auto nameOf = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    std::vector<std::string> dropped;
    for (const files::FileMove &move : moves) {
        std::string from = nameOf(move.from), to = nameOf(move.to);
        if (!shortlist_.isMarked(from))
            continue;
        if (files::folderOf(move.to) == keepFolder()) {
            bool nameStays = std::any_of(moves.begin(), moves.end(), [&](const auto &other) {
                return files::folderOf(other.to) != keepFolder() && nameOf(other.to) == from;
            });
            if (!nameStays && !files_.fileIdentity(customerFolder() + from).present &&
                shortlist_.unmark(from))
                dropped.push_back(from);
        } else if (move.copied) {
            shortlist_.mark(to);
        } else {
            shortlist_.photoRenamed(from, to);
        }
    }
    return dropped;
}

// An undo puts the names back: a mark that went along with a rename comes back with the photo,
// and a mark dropped with a photo kept in ".回收站" is made again.
void StationSession::carryMarksBack(const UndoStep &step)
{
    auto nameOf = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    for (auto move = step.moves.rbegin(); move != step.moves.rend(); ++move)
        if (!move->copied && files::folderOf(move->to) != keepFolder())
            shortlist_.photoRenamed(nameOf(move->to), nameOf(move->from));
    for (const std::string &name : step.marksDropped)
        shortlist_.mark(name);
}

} // namespace selvana::catalogue
