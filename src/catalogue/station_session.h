#pragma once
// The customer's session at the station: the photo root, the customer, the chosen source and
// project folders, the source folder's photo list with the position on it, and the commands of
// the session's undo history. It holds no widget: the windows observe its signals and show what
// it holds, and run its commands, each of which returns what it did (the messages for the
// customer, the file moves). GUI thread only.
//
// A folder is named by its folder text: the customer alone (the originals folder) or
// customer + "/" + sub-folder; its path is photoRoot + folder text. Texts are byte strings.

#include "catalogue/package_count.h"
#include "catalogue/shortlist.h"
#include "catalogue/undo_history.h"
#include "files/files.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvana::catalogue
{

// The station's own messages.
inline constexpr char noPhotosMessage[] = "没有发现相片";
inline constexpr char originalsProtectedMessage[] = "原相片禁止删除";
inline constexpr char noProjectFolderMessage[] = "没有项目文件夹，不能选定";
inline constexpr char moveFailedMessage[] = "相片未能移入项目文件夹，仍在原处";
inline constexpr char copyFailedMessage[] = "相片未能复制到项目文件夹";
inline constexpr char moveBackFailedMessage[] = "相片未能移回原相片文件夹，仍在原处";
inline constexpr char deleteFailedMessage[] = "相片未能删除，仍在原处";
inline constexpr char photoGoneMessage[] = "相片已不在原处，已从列表中去掉";
inline constexpr char replacedKeptMessage[] = "同名的另一张相片已先存入.回收站";
inline constexpr char unstorableNameMessage[] =
    "相片名含 \\ : * ? \" < > | 或以点、空格结尾，文件服务器不能保存，相片仍在原处";
inline constexpr char unstorableFolderMessage[] =
    "文件夹名含 \\ : * ? \" < > | 或以点、空格结尾，文件服务器不能保存，相片仍在原处";
inline constexpr char foreignFolderMessage[] =
    "文件夹是链接或挂载的，不是本客户自己的文件夹，相片仍在原处";
// Said on opening a customer whose folder list leaves out such folders.
std::string foldersLeftOutMessage(const std::vector<std::string> &names);
inline constexpr char binNotAFolderMessage[] = ".回收站是链接或文件，不是文件夹，相片仍在原处";
inline constexpr char folderInTheWayMessage[] = "同名的是文件夹，不是相片，相片仍在原处";
inline constexpr char nothingToUndoMessage[] = "没有可以撤销的选定或删除";
inline constexpr char undoRefusedMessage[] = "相片已被移动或改动，不能撤销";
inline constexpr char undoFailedMessage[] = "撤销未能完成，相片没有变动";
// Said once, the first time a pick goes past the customer's package: the strip's count text
// (已选32/30张 超出2张 60元), the same words everywhere.
std::string packageExceededMessage(int selected, int package, std::optional<int64_t> priceFen);

// Deleted photos go to this hidden folder of the customer's, never away for good: a photo
// selected from the originals may exist nowhere else. Listings skip dot-names.
inline constexpr char deletedPhotosFolder[] = ".回收站";

// What a command did: the messages for the customer, in the order they arose, and the file
// moves it made (a same-named file kept in ".回收站" before being replaced comes first).
struct CommandResult {
    std::vector<std::string> messages;
    files::FileMoves moves;
};

// One cell of the overview of the source folder: a photo of its list, or (when the source is the
// originals) a pick already moved from it into the project folder, kept at its place in shoot
// order so that the shoot stays whole to the eye.
struct OverviewEntry {
    std::string name;
    std::string path;
    bool pick = false;
};

struct Overview {
    std::vector<OverviewEntry> entries; // in shoot order
    int shown = -1;                     // the entry of the shown photo; -1 when none
};

class StationSession : public QObject
{
    Q_OBJECT
  public:
    explicit StationSession(files::HostFiles &files, QObject *parent = nullptr);
    ~StationSession() override;

    // The photo root as cif.ini names it; a trailing "/" is added.
    void setPhotoRoot(std::string photoRoot);
    const std::string &photoRoot() const { return photoRoot_; }
    // The customers: the folders under the photo root, hidden ones left out, in shoot order.
    // A link or a mount in a customer's place is left out: it may lead to another's photos.
    std::vector<std::string> customers() const;

    const std::string &customer() const { return customer_; }
    // The originals folder first, then the customer's sub-folders; the project folders are the
    // sub-folders alone.
    const std::vector<std::string> &sourceFolders() const { return sourceFolders_; }
    const std::vector<std::string> &projectFolders() const { return projectFolders_; }
    const std::string &sourceFolder() const { return sourceFolder_; }   // "" before a customer
    const std::string &projectFolder() const { return projectFolder_; } // "" when none

    // Bare file names of the source folder's photos, in shoot order (natural name order).
    const std::vector<std::string> &photoList() const { return photoList_; }
    // 1-based position of the shown photo on the list; 0 when none is shown. While a pick is
    // shown (from the overview) it is the position of the list's photo before the pick.
    int position() const { return position_; }
    // Whether the shown photo is a pick in the project folder rather than a photo of the list.
    bool showsPick() const { return !shownPick_.empty(); }
    // The shoot as the customer sees it numbered everywhere (the overview's cells, the strip):
    // the overview's entries, picks kept in their place when the source is the originals.
    // `position` is the shown photo's 1-based number among them, a pick too; 0 when none.
    struct ShootNumber {
        int position = 0;
        std::size_t count = 0;
    };
    ShootNumber shootNumber() const;
    std::string currentName() const;      // "" when none
    std::string currentPhotoPath() const; // "" when none
    // Whether the project folder holds the shown photo already: the same bytes under its name.
    bool currentIsSelected() const;
    // Photos in the project folder, counted when the folder or its content changed.
    int selectedCount() const { return selectedCount_; }
    // The number of photos in the customer's package, as 选片.ini in the customer's folder
    // gives it when the customer is opened; none without the file or a sound value.
    std::optional<int> packageSize() const { return packageSize_; }
    // Writes the package size into 选片.ini (its other lines kept) and counts picks against it;
    // false when the file could not be written (it is then as it was, and so is the package).
    bool setPackageSize(int size);
    // The price of a photo past the package in fen, as 选片.ini gives it when the customer is
    // opened; none without a sound value.
    std::optional<int64_t> extraPriceFen() const { return extraPriceFen_; }
    // The picks counted against the package and its price, as the strip and the messages say it.
    PackageCountTexts packageCount() const;
    // The photos the customer is likely to see next: the next, the previous and the one after.
    std::vector<std::string> neighbourPaths() const;
    std::size_t undoableCommands() const { return history_.size(); }
    // What the overview lists: the source folder's photos and, when the source is the originals,
    // the photos of the project folder that are not among them, merged in shoot order.
    Overview overview() const;
    // The project folder's photos (the picks) as last counted, in shoot order.
    const std::vector<std::string> &projectPhotos() const { return projectPhotos_; }
    // The customer's shortlist, opened with the customer (closed for a customer folder that is
    // a link or a mount). Every file move of a command carries its mark along: a pick or a
    // rename keeps it, a photo kept in ".回收站" loses it, and an undo puts both back.
    Shortlist &shortlist() { return shortlist_; }
    const Shortlist &shortlist() const { return shortlist_; }

    // Begins the customer's session: lists its folders (a sub-folder that is a link or a mount
    // left out and named in a message; none at all when the customer's folder is one), chooses the
    // originals as the source and as the project the folder last chosen for the customer (kept in
    // their 选片.ini), else the first sub-folder that is not 入库 (入库 when it is the only one),
    // removes what interrupted copies left, shows the first photo. Nothing of a previous customer
    // remains, and nothing is left to undo.
    CommandResult openCustomer(const std::string &customer);
    // Chooses a folder of the lists (the user's choice); the source's photo list is read afresh.
    // A project folder chosen instead of the one before is kept in the customer's 选片.ini: it is
    // the customer's default project folder on every station.
    CommandResult chooseSource(const std::string &folder);
    CommandResult chooseProject(const std::string &folder);
    // Reads the source folder's photo list afresh and shows its first photo.
    CommandResult reloadPhotoList();
    CommandResult showNext();
    CommandResult showPrevious();
    // Shows the overview's entry `index`: a photo of the list becomes the position; a pick is
    // shown from the project folder, and paging goes on from its place in the list.
    CommandResult showOverviewEntry(int index);
    // Shows the photo `name` of the list (the compare view's halves); nothing when not listed.
    CommandResult showListed(const std::string &name);
    // Select: into the project folder (moved from the originals, else copied).
    CommandResult selectCurrent();
    // Delete: from 入库 back to the originals; from the project folder, or of a pick shown from
    // the overview, as takeBackPick; from elsewhere into ".回收站"; never from the originals
    // themselves.
    CommandResult deleteCurrent();
    // Takes the pick `name` (a photo of the project folder) back: the photo the station moved
    // there from the originals returns to them under its name, when nothing there has the name;
    // everything else goes into ".回收站" (a copy, a retoucher's file, the studio's own), and
    // nothing among the originals is ever replaced. Which photos the station moved there the
    // customer's pick record says (pick_record.h); for a project folder it does not keep, a photo
    // that exists nowhere else in the customer's folders counts as moved. The source folder's list
    // follows: the photo leaves it, or joins it when the source is the originals.
    CommandResult takeBackPick(const std::string &name);
    // Takes back the last select or delete of the session.
    CommandResult undoLast();

  signals:
    // Emitted before a select or delete acts on the shown photo, with its path: the customer
    // must have seen the photo a command acts on, and its picture may still be on its way. The
    // command goes on once the (directly connected) observers return.
    void aboutToActOnPhoto(const std::string &path);
    // Emitted now and then while a long folder listing goes on, so that an observer can keep
    // the windows alive (none connected: the listing holds everything until it is done).
    void listingGoesOn();
    // The customer and the folder lists changed (a customer opened).
    void foldersChanged();
    // The photo list was read afresh: pictures decoded ahead belong to another folder.
    void photoListReloaded();
    // The shown photo changed (another position, or none): show it, or clear the view.
    void shownPhotoChanged();
    // Anything a window shows may have changed: counters, chosen folders, the marker.
    void changed();

  private:
    std::string sourcePath() const { return photoRoot_ + sourceFolder_ + "/"; }
    std::string projectPlace() const;
    std::string originalsPlace() const;
    std::string keepFolder() const;
    bool hasCurrentPhoto() const;
    bool sourceIsOriginals() const;
    bool sourceIsStockIn() const;
    void loadPhotoList(CommandResult &result);
    void step(int by, CommandResult &result);
    void setPosition(int position);
    void removeCurrentEntry();
    // Whether a select or delete may act on the shown photo now: with none shown it shows the
    // first instead; else it waits until the customer has seen the photo.
    bool readyToActOnShownPhoto(CommandResult &result);
    void countSelected();
    void sayWhenPastThePackage(CommandResult &result);
    void finishFileCommand(const files::FileResult &done, bool entryLeaves,
                           const char *failedMessage, CommandResult &result);
    void rememberCommand(const files::FileMoves &moves, bool entryLeaves);
    void rememberCommand(UndoStep step);
    bool existsElsewhere(const std::string &name) const;
    bool customerFolderIsReal() const;
    const char *writeRefusal(const std::vector<std::string> &paths) const;
    bool refuseWriting(const std::vector<std::string> &paths, CommandResult &result);
    bool movedFromTheOriginals(const std::string &name) const;
    std::string customerFolder() const { return photoRoot_ + customer_ + "/"; }
    files::FileResult takeBackFile(const std::string &name, const char *&failedMessage);
    void rereadListShowing(const std::string &name);
    bool holdsSamePhoto(const std::string &photo, const std::string &placed) const;
    void showReturnedPhoto(const UndoStep &step, CommandResult &result);
    std::vector<std::string> carryMarks(const files::FileMoves &moves);
    void carryMarksBack(const UndoStep &step);

    files::HostFiles &files_;
    std::string photoRoot_;
    std::string customer_;
    std::vector<std::string> sourceFolders_;
    std::vector<std::string> projectFolders_;
    std::string sourceFolder_;
    std::string projectFolder_;
    std::vector<std::string> photoList_;
    int position_ = 0;
    std::string shownPick_; // the name of a pick shown from the overview; "" when none
    int selectedCount_ = 0;
    // The project folder's photos as last counted: the overview's picks come from this listing,
    // taken with every command and folder change, not from the disk at each step through the grid.
    std::vector<std::string> projectPhotos_;
    std::optional<int> packageSize_;
    std::optional<int64_t> extraPriceFen_;
    bool packageExceededSaid_ = false;
    UndoHistory history_{files_};
    std::function<void()> whileListing_; // emits listingGoesOn
    // Byte comparisons of the marker, kept while both files are as they were compared.
    struct Compared {
        files::FileIdentity photo, placed;
        bool same = false;
    };
    mutable std::map<std::pair<std::string, std::string>, Compared> compared_;
    Shortlist shortlist_;
};

} // namespace selvana::catalogue
