#pragma once
// The record of the photos the station moved from a customer's originals into each of their
// project folders, kept in a hidden file of the customer's folder so that every station and every
// later session knows them. A pick is taken back into the originals only when the record lists
// it, as it was moved: a retoucher's file or the studio's own photo in a project folder is never
// put among the originals. A project folder the record does not keep (no pick of the station's
// moved into it since records began, or no readable record) is judged as before: by whether the
// originals hold the name and another folder the same photo.
//
// The file is written all or nothing and only ever by the station; a missing file is a record
// not begun, and a file that is not a record the station can read (another program's, damaged,
// oversized) is treated as missing and never written over.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvana::catalogue
{

inline constexpr char pickRecordFileName[] = ".选片记录";

// What the record says of a photo in a kept project folder: moved there from the originals by the
// station (as the file was then: a retoucher's edit in place is no original any more), or there
// already when the folder's record began (judged as before).
struct RecordedPick {
    bool moved = false;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    bool operator==(const RecordedPick &) const = default;
};

enum class RecordState { missing, readable, unreadable };

struct PickRecord {
    RecordState state = RecordState::missing;
    // Project sub-folder name → photo name → what is recorded; a folder present is kept.
    std::map<std::string, std::map<std::string, RecordedPick>> folders;
};

// One change of the record: the entry of `name` in the sub-folder `folder` becomes `entry`
// (none: the name leaves the record).
struct PickEdit {
    std::string folder;
    std::string name;
    std::optional<RecordedPick> entry;
};

PickRecord readPickRecord(const std::string &customerFolder);
// Writes the record all or nothing; false when it could not be written (the file is as it was).
bool writePickRecord(const std::string &customerFolder, const PickRecord &record);

// Applies `edits` in order to the customer's record and writes it when anything changed. An entry
// of a pick moved into a folder not yet kept begins keeping it, every photo `listFolder` gives for
// it then being recorded as there before. Nothing is written over an unreadable record. Gives the
// edits that put the entries back as they were (the last first), for an undo; none when nothing
// was written.
std::vector<PickEdit> editPickRecord(
    const std::string &customerFolder, const std::vector<PickEdit> &edits,
    const std::function<std::vector<std::string>(const std::string &folder)> &listFolder);

} // namespace selvana::catalogue
