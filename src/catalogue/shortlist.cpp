/*
 * Keeps the set of a customer's marked photo names, mirrored in a file in the customer's folder
 * with one escaped name per line. Valid UTF-8 is kept as it is, a backslash is doubled, and
 * control bytes, DEL and bytes that are not UTF-8 become "\xHH". Every change rereads the file,
 * applies the edit to what it finds, writes only when the set differs and rereads again on
 * failure. setMarks holds the in-memory copy that the query methods use, and emits marksChanged
 * only when it really changes.
 */
#include "catalogue/shortlist.h"

#include "files/durable_write.h"
#include "files/whole_file.h"

#include <cerrno>
#include <sys/stat.h>

namespace selvana::catalogue
{

namespace
{

// The length of the valid UTF-8 character at the start of `text`; 0 when none starts there.
size_t utf8CharacterLength(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Bounds-checked, so a sequence cut off at the end of the text gives 0, not a read past it.
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Callers pass non-empty text; shortlistLine calls this only while text remains.
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // Lead bytes 0x80 to 0xC1 (bare continuation bytes and the overlong two-byte leads) start no
    // character.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if (!continuation(i))
            return 0;
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    unsigned char second = byte(1);
    // E0 80 80 (an overlong form) and ED A0 80 (the surrogate U+D800) both give 0 here.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 lets the caller test for a hex digit and get its value with the same call.
    return -1;
}

} // namespace

// "a\tb" gives "a\x09b", a lone 0xFF byte gives "\xff" and "a\b" gives "a\\b"; the hex is lower
// case, and the reader accepts either case.
std::string shortlistLine(const std::string &name)
{
    static const char hex[] = "0123456789abcdef";
    std::string line;
    std::string_view rest = name;
    while (!rest.empty()) {
        auto c = static_cast<unsigned char>(rest.front());
        size_t length = utf8CharacterLength(rest);
        if (c == '\\') {
            // Doubling the backslash keeps a literal "\x" in a name from being read back as an
            // escape.
            line += "\\\\";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            line += "\\x";
            line += hex[c >> 4];
            line += hex[c & 0xF];
            // Only the one offending byte is consumed, so the next byte is examined afresh.
            length = 1;
        } else {
            line.append(rest.substr(0, length));
        }
        rest.remove_prefix(length);
    }
    return line;
}

// Reverses shortlistLine. A backslash followed by anything else, or an escape cut off at the line
// end, rejects the whole line; the decoded bytes are not checked to be UTF-8.
std::optional<std::string> nameFromShortlistLine(std::string_view line)
{
    std::string name;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            name += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '\\') {
            name += '\\';
            ++i;
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && hexValue(line[i + 2]) >= 0 &&
                   hexValue(line[i + 3]) >= 0) {
            name += static_cast<char>(hexValue(line[i + 2]) * 16 + hexValue(line[i + 3]));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    // An empty line, such as a blank line in the file, is no name.
    if (name.empty())
        return std::nullopt;
    return name;
}

Shortlist::Shortlist(QObject *parent) : QObject(parent)
{
}

void Shortlist::open(const std::string &customerFolder)
{
    customerFolder_ = customerFolder;
    // Trailing slashes are dropped but a lone "/" is kept.
    while (customerFolder_.size() > 1 && customerFolder_.back() == '/')
        customerFolder_.pop_back();
    reload();
}

void Shortlist::reload()
{
    std::set<std::string> marks;
    // With no folder open the set is empty and no file is read.
    if (!customerFolder_.empty())
        readMarks(marks);
    setMarks(std::move(marks));
}

std::string Shortlist::filePath() const
{
    return customerFolder_ + "/" + shortlistFileName;
}

bool Shortlist::readMarks(std::set<std::string> &marks) const
{
    std::string text;
    std::string path = filePath();
    if (!files::readWholeFile(path, text).complete()) {
        struct stat status {
        };
        // A failed read still counts as an empty list when nothing exists at the path. lstat sees
        // a dangling link as existing, so that case, like any other unreadable file, returns
        // false.
        return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
    }
    std::string_view rest = text;
    // Stripped only at the very start of the file.
    if (rest.starts_with("\xEF\xBB\xBF")) // an editor's byte-order mark
        rest.remove_prefix(3);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r')) // a file saved by Notepad; a name's own CR is escaped
            line.remove_suffix(1);
        // Lines that do not decode are skipped, and a name that appears twice is kept once by the
        // set.
        if (auto name = nameFromShortlistLine(line))
            marks.insert(std::move(*name));
    }
    return true;
}

bool Shortlist::change(const std::function<void(std::set<std::string> &)> &apply)
{
    if (customerFolder_.empty())
        return false;
    std::set<std::string> marks;
    // A file that is there but cannot be read is never replaced: the other stations' marks
    // would go with it.
    if (!readMarks(marks)) {
        // A failed readMarks inserted nothing, so this shows what can be read now: an empty set
        // while the file stays unreadable.
        reload();
        return false;
    }
    // Kept to compare against after apply, so an edit that changes nothing writes nothing.
    std::set<std::string> before = marks;
    apply(marks);
    if (marks == before) { // nothing to write: a file server is spared a rewrite on every pick
        setMarks(std::move(marks));
        return true;
    }
    std::string text;
    // The set's order makes the file sorted, with each name once.
    for (const std::string &name : marks)
        text += shortlistLine(name) + "\n";
    bool written = files::writeFileDurably(filePath(), [&](int fd) {
        return ::fchmod(fd, files::sharedMode(files::folderOf(filePath()), 0644)) == 0 &&
               files::writeAll(fd, text);
    });
    // On a failed write the file is as it was, and the reload brings the in-memory set back in
    // line with it.
    if (!written) {
        reload();
        return false;
    }
    setMarks(std::move(marks));
    return true;
}

void Shortlist::setMarks(std::set<std::string> marks)
{
    // An unchanged set emits nothing, so listeners redraw only on a real change.
    if (marks == marks_)
        return;
    marks_ = std::move(marks);
    emit marksChanged();
}

bool Shortlist::mark(const std::string &name)
{
    return change([&](std::set<std::string> &marks) { marks.insert(name); });
}

bool Shortlist::unmark(const std::string &name)
{
    return change([&](std::set<std::string> &marks) { marks.erase(name); });
}

// What the customer saw decides the toggle, not what another station did since: a heart shown
// empty becomes a mark even when the file already has one.
bool Shortlist::toggle(const std::string &name)
{
    return isMarked(name) ? unmark(name) : mark(name);
}

bool Shortlist::photoRenamed(const std::string &from, const std::string &to)
{
    return change([&](std::set<std::string> &marks) {
        // Renaming to the same name, or renaming an unmarked name, leaves the set equal and so
        // writes nothing; a marked "a.jpg" renamed to "b.jpg" leaves "b.jpg" marked.
        if (from != to && marks.erase(from) > 0)
            marks.insert(to);
    });
}

std::vector<std::string> Shortlist::markedAmong(const std::vector<std::string> &names) const
{
    // Answers from the in-memory marks without rereading the file, keeping the order of `names`.
    std::vector<std::string> marked;
    for (const std::string &name : names)
        if (isMarked(name))
            marked.push_back(name);
    return marked;
}

int Shortlist::countAmong(const std::vector<std::string> &names) const
{
    int count = 0;
    for (const std::string &name : names)
        count += isMarked(name) ? 1 : 0;
    return count;
}

} // namespace selvana::catalogue
