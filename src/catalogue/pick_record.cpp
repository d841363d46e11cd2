/*
 * Reads, writes and edits a customer's pick record: a text file whose first line is a fixed header
 * and whose later lines are tab-separated fields, with names escaped so that tabs, newlines and
 * "%" cannot break a line. readPickRecord opens the file without following links, rejects anything
 * but a small regular file with the header, and hands each later line to readLine. Unknown or
 * damaged lines are skipped. The result's state tells missing from unreadable from readable.
 * writePickRecord turns a PickRecord back into the same text. editPickRecord reads, applies the
 * edits, writes only on a change and returns the edits that would undo them.
 */
#include "catalogue/pick_record.h"

#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/files.h"
#include "files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace selvana::catalogue
{

namespace
{

// The first line of every record; a file without it is no record of the station's.
constexpr char header[] = "选片记录 1";
// Far above any shoot (about 60 bytes a photo); a larger file is no record of the station's.
constexpr int64_t largestRecordBytes = 4 * 1024 * 1024;

// Adds a slash only when one is missing, so "a/b" and "a/b/" both give "a/b/.选片记录"; an empty
// folder gives the bare file name.
std::string recordPath(const std::string &customerFolder)
{
    std::string path = customerFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + pickRecordFileName;
}

// Names are bytes: the field and line separators and "%" are written as "%XX".
std::string escaped(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Every byte below 0x20 (tab and newline among them) and "%" itself is escaped, so
        // decoding is unambiguous; a tab becomes "%09" and "%" becomes "%25". Bytes from 0x80 up
        // pass unchanged, so UTF-8 names stay readable.
        if (byte < 0x20 || c == '%')
            out += {'%', hex[byte >> 4], hex[byte & 15]};
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // A "%" needs two more characters after it; "ab%4" at its end makes the whole field
        // invalid.
        if (i + 2 >= text.size())
            return std::nullopt;
        // from_chars in base 16 accepts either letter case and no sign, and must consume exactly
        // both characters; "%0A" gives byte 10, while "%G1" or "%-1" rejects the field.
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// The whole text must be one decimal integer: empty text, trailing characters or a value beyond
// int64_t give none, while a leading minus is accepted.
std::optional<int64_t> number(std::string_view text)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Splits at every tab, so n tabs give n + 1 parts: two adjacent tabs give an empty part, and an
// empty line gives one empty part. At the last part, tab is npos, so substr takes the rest.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return parts;
        start = tab + 1;
    }
}

// One line of a record: "folder", then the folder; "moved", the folder, the name, the size and the
// modification second; "before", the folder and the name. A line that is none of these (damaged,
// or of a later station) is passed over.
void readLine(std::string_view line, PickRecord &record)
{
    std::vector<std::string_view> parts = fields(line);
    // Every kind of line carries a non-empty folder as its second field, so this is checked once,
    // before the kind is looked at.
    std::optional<std::string> folder = parts.size() > 1 ? unescaped(parts[1]) : std::nullopt;
    if (!folder || folder->empty())
        return;
    if (parts[0] == "folder" && parts.size() == 2) {
        // operator[] keeps the folder with no entries and leaves any entries already read; a
        // folder line that comes again changes nothing.
        record.folders[*folder];
        return;
    }
    std::optional<std::string> name = parts.size() > 2 ? unescaped(parts[2]) : std::nullopt;
    if (!name || name->empty())
        return;
    if (parts[0] == "before" && parts.size() == 3) {
        // A "before" entry is a default RecordedPick, not moved and with zero size and second. A
        // later line for the same folder and name overwrites an earlier one, and an entry line
        // also keeps a folder that had no "folder" line.
        record.folders[*folder][*name] = {};
    } else if (parts[0] == "moved" && parts.size() == 5) {
        std::optional<int64_t> size = number(parts[3]), modified = number(parts[4]);
        // A moved line whose size or second is not a whole number is dropped entirely.
        if (size && modified)
            record.folders[*folder][*name] = {true, *size, *modified};
    }
}

} // namespace

PickRecord readPickRecord(const std::string &customerFolder)
{
    PickRecord record;
    files::FileDescriptor fd =
        files::FileDescriptor::open(recordPath(customerFolder), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd.valid()) {
        record.state = errno == ENOENT ? RecordState::missing : RecordState::unreadable;
        return record;
    }
    // Set before the checks so that every early return below reports an unreadable record.
    record.state = RecordState::unreadable;
    struct stat status {
    };
    std::string text;
    // The size comes from fstat before anything is read, so an oversized file is refused without
    // being loaded.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > largestRecordBytes || !files::readWholeFile(fd.get(), text).complete())
        return record;
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still read.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Strips a CR so that a file with CRLF line ends still matches the header and its fields.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (first && line != header)
            return record;
        if (!first)
            readLine(line, record);
        first = false;
    }
    // A file holding only the header with no newline is readable with no folders, but a lone "\n"
    // fails the header check above.
    if (first)
        return record; // an empty file is no record either
    record.state = RecordState::readable;
    return record;
}

bool writePickRecord(const std::string &customerFolder, const PickRecord &record)
{
    std::string text = std::string(header) + "\n";
    // Folders and names come out in std::map byte order. Each folder line precedes its entries, so
    // a kept folder with no entries survives a write and a read.
    for (const auto &[folder, picks] : record.folders) {
        std::string field = escaped(folder);
        text += "folder\t" + field + "\n";
        for (const auto &[name, pick] : picks) {
            if (pick.moved)
                text += "moved\t" + field + "\t" + escaped(name) + "\t" +
                        std::to_string(pick.size) + "\t" + std::to_string(pick.modifiedSeconds) +
                        "\n";
            else
                text += "before\t" + field + "\t" + escaped(name) + "\n";
        }
    }
    std::string path = recordPath(customerFolder);
    // Every station account of the studio's group rewrites it.
    unsigned mode = files::sharedMode(files::folderOf(path), 0644);
    // The mode is set on the new file's descriptor before its text is written.
    return files::writeFileDurably(
        path, [&](int fd) { return ::fchmod(fd, mode) == 0 && files::writeAll(fd, text); });
}

std::vector<PickEdit>
editPickRecord(const std::string &customerFolder, const std::vector<PickEdit> &edits,
               const std::function<std::vector<std::string>(const std::string &folder)> &listFolder)
{
    PickRecord record = readPickRecord(customerFolder);
    // A missing record counts as empty and may be begun here; an unreadable one gives no undo and
    // is left untouched.
    if (record.state == RecordState::unreadable)
        return {};
    std::vector<PickEdit> undo;
    bool changed = false;
    for (const PickEdit &edit : edits) {
        auto folder = record.folders.find(edit.folder);
        if (folder == record.folders.end()) {
            if (!edit.entry || !edit.entry->moved)
                continue; // a folder not kept is judged as before: nothing to record
            // The folder's present photos are recorded as there before, except names that any edit
            // of this batch targets. Those names get their own entries, so if edits move "a.jpg"
            // into "P" while listFolder gives a.jpg and b.jpg, only b.jpg is marked before.
            folder =
                record.folders.emplace(edit.folder, std::map<std::string, RecordedPick>()).first;
            // The photos there already, but for those these very edits speak of.
            for (const std::string &name : listFolder(edit.folder))
                if (std::none_of(edits.begin(), edits.end(), [&](const PickEdit &other) {
                        return other.folder == edit.folder && other.name == name;
                    }))
                    folder->second[name] = {};
            changed = true;
        }
        auto found = folder->second.find(edit.name);
        std::optional<RecordedPick> was;
        if (found != folder->second.end())
            was = found->second;
        // Equal optionals, both none or the same entry, change nothing and add no undo edit.
        if (was == edit.entry)
            continue;
        // Inserting at the front makes the undo list run from the last edit back to the first;
        // each undo edit carries the previous entry, or none if the name was absent.
        undo.insert(undo.begin(), {edit.folder, edit.name, was});
        if (edit.entry)
            folder->second[edit.name] = *edit.entry;
        else
            folder->second.erase(found);
        changed = true;
    }
    // A failed write also gives no undo edits, since the file is as it was.
    if (!changed || !writePickRecord(customerFolder, record))
        return {};
    return undo;
}

} // namespace selvana::catalogue
