#pragma once
// Whether a folder below another is that folder's own: reached from it through real folders
// only, on the same mount. A customer's folders are the customer's only when they stand so; a
// symbolic link, a bind mount or another file system mounted in their place may lead into
// another customer's folders, which the station must never write. Byte strings, "/" separated.

#include <string>

namespace selvana::files
{

enum class FolderStanding {
    real,       // a real folder, reached through real folders on the base's own mount
    linked,     // a symbolic link on the way (the folder itself or a folder above it)
    mounted,    // a mount on the way: another file system, or a bind mount of any folder
    notAFolder, // a file where a folder is named
    missing,    // nothing under a name on the way
    failed      // the base or a folder on the way could not be opened (permissions, I/O)
};

// How to resolve: openat2's own checks, or a walk one name at a time (for kernels without
// openat2, or a sandbox refusing it; the automatic choice falls back to it).
enum class FolderResolver { automatic, walk };

// The standing of `relative` (names separated by "/", none of them "." or "..") beneath the
// folder `base`; `base` itself may be a link or a mount (the studio's choice of photo root).
// An empty `relative` is the base itself: real when it is a folder.
FolderStanding folderBeneath(const std::string &base, const std::string &relative,
                             FolderResolver resolver = FolderResolver::automatic);

} // namespace selvana::files
