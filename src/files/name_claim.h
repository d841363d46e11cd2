#pragma once
// Free names for photos, claimed without replacing anything: a rename-without-replace on a local
// disk, an exclusive create of a placeholder on a file server that refuses that rename (and hard
// links), filled at once by one rename. The placeholder holds placeholderContent (files.h), so that
// every station tells a name claimed by another from a photo. The file layer's own: placing
// (place_file.cpp) and the sweep of leftovers (file_search.cpp) build on it.

#include <functional>
#include <string>

struct stat;

namespace selvana::files
{

// Whether the entry `name` of the folder open at `folder` is a station's placeholder: a regular
// file (not followed) holding exactly placeholderContent.
bool isPlaceholder(int folder, const std::string &name);

// Whether `path` (`entry` as lstat saw it) is a name another station claimed for a photo it is
// placing at this moment. Its placeholder is no photo: moved away as one, it would free the name,
// and that station's rename, which replaces, would then land on whatever took the name meanwhile.
bool claimedByAnotherStation(const std::string &path, const struct stat &entry);

// After a rename to `target`: on a share, the source looked at before may have become another
// station's claimed name meanwhile (that station moved the photo away and is bringing one back
// under that name, by a rename that does not need its placeholder). Then what arrived is that
// placeholder, no photo: it is removed, and the move counts as one whose photo was gone.
bool movedAnotherStationsClaim(const std::string &target);

// Moves `source` to the first free one of the names `candidate(1)` ... `candidate(candidates)`,
// never replacing a file: the name taken, or "" when it could not be moved. Local disks claim the
// name with an atomic rename-without-replace. SMB shares refuse that (and hard links), so there
// the name is claimed by an exclusive create and filled at once by one rename, with content that
// must be copied (another file system, a link) staged beforehand: an interruption leaves at most
// an empty placeholder under the name.
std::string moveToFreeName(const std::string &source,
                           const std::function<std::string(int)> &candidate, int candidates);

// Moves `source` to `target` unless something has that name already.
bool moveWithoutReplacing(const std::string &source, const std::string &target);

} // namespace selvana::files
