#include "files/ini_file.h"

#include "files/codepage.h"
#include "files/whole_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace selvana::files
{

namespace
{

constexpr size_t maxValueBytes = 10239;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// How a line's bytes are read; for a whole file, the one way all its lines are read.
enum class Encoding {
    ascii,
    utf8,
    cp936,
    mixed, // a file whose lines are not all in one encoding, or a line valid in none
};

// One line of a file: where its bytes stand, and its text.
struct Line {
    size_t begin = 0;      // its first byte (after a byte-order mark)
    size_t contentEnd = 0; // past its last byte before the line end
    size_t next = 0;       // the next line's first byte
    std::string text;      // UTF-8, blanks at its ends removed
};

struct DecodedText {
    std::vector<Line> lines;
    Encoding encoding = Encoding::ascii;
};

std::string trimmed(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool sameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text's reading as UTF-8 and how it was read, in a file that is not UTF-8 as a whole; nothing
// when it is valid in neither encoding. Short code page 936 texts are often valid UTF-8 too
// ("[选片]" is), but only as two-byte sequences, while Chinese in UTF-8 takes three bytes a
// character: so a text is UTF-8 when it is valid UTF-8 holding such a character, else code page
// 936 when valid there.
// `cp936` is the text's code page 936 reading when it is known already.
std::optional<Encoding> readText(std::string_view bytes, std::string &text,
                                 std::optional<std::string_view> cp936 = std::nullopt)
{
    if (isAscii(bytes)) {
        text = bytes;
        return Encoding::ascii;
    }
    bool utf8 = isValidUtf8(bytes);
    bool threeByteCharacter = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
    if (utf8 && threeByteCharacter) {
        text = bytes;
        return Encoding::utf8;
    }
    if (cp936) {
        text = *cp936;
        return Encoding::cp936;
    }
    if (std::optional<std::string> converted =
            convertText(bytes, "CP936", "UTF-8", Unconvertible::fail)) {
        text = std::move(*converted);
        return Encoding::cp936;
    }
    if (utf8) {
        text = bytes;
        return Encoding::utf8;
    }
    return std::nullopt;
}

std::string partText(std::string_view bytes)
{
    std::string text;
    if (!readText(bytes, text))
        text = convertText(bytes, "CP936", "UTF-8", Unconvertible::question).value_or("");
    return text;
}

// A line valid in neither encoding is read with its key and its value each on its own, as an
// earlier station wrote a code page 936 folder name after a UTF-8 key ("=" is never part of a
// 936 character), with "?" for what neither holds.
Encoding decodeLine(std::string_view bytes, std::string &text)
{
    if (std::optional<Encoding> encoding = readText(bytes, text))
        return *encoding;
    size_t equals = bytes.find('=');
    text = equals == std::string_view::npos
               ? partText(bytes)
               : partText(bytes.substr(0, equals)) + "=" + partText(bytes.substr(equals + 1));
    return Encoding::mixed;
}

Encoding combined(Encoding file, Encoding line)
{
    if (line == Encoding::ascii || line == file)
        return file;
    return file == Encoding::ascii ? line : Encoding::mixed;
}

// Splitting at "\n" is safe in both encodings: no byte of a code page 936 character is below 0x40.
DecodedText decodeText(std::string_view raw)
{
    DecodedText decoded;
    size_t start = raw.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    if (start > 0)
        decoded.encoding = Encoding::utf8;
    // Most files are UTF-8 as a whole: one check instead of one per line, which would read the
    // same (a file with no three-byte character could be code page 936 all through).
    std::string_view body = raw.substr(start);
    bool allUtf8 =
        isValidUtf8(body) && (start > 0 || std::any_of(body.begin(), body.end(), [](char c) {
                                  return static_cast<unsigned char>(c) >= 0xE0;
                              }));
    // A file in code page 936 all through is converted once, not line by line: its lines are
    // those of the converted text one for one, as "\n" stays "\n".
    std::optional<std::string> whole936;
    if (!allUtf8)
        whole936 = convertText(body, "CP936", "UTF-8", Unconvertible::fail);
    size_t pos936 = 0;
    decoded.lines.reserve(std::count(raw.begin(), raw.end(), '\n') + 1);
    for (size_t pos = start; pos < raw.size();) {
        Line line;
        line.begin = pos;
        size_t newline = raw.find('\n', pos);
        line.next = newline == std::string_view::npos ? raw.size() : newline + 1;
        line.contentEnd = newline == std::string_view::npos ? raw.size() : newline;
        if (line.contentEnd > pos && raw[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        std::string_view bytes = raw.substr(pos, line.contentEnd - pos);
        Encoding encoding = Encoding::mixed;
        if (allUtf8) {
            encoding = isAscii(bytes) ? Encoding::ascii : Encoding::utf8;
            line.text = bytes;
        } else if (whole936) {
            size_t end936 = std::min(whole936->find('\n', pos936), whole936->size());
            std::string_view cp936 = std::string_view(*whole936).substr(pos936, end936 - pos936);
            if (cp936.ends_with('\r'))
                cp936.remove_suffix(1);
            pos936 = end936 + 1;
            encoding = *readText(bytes, line.text, cp936);
        } else {
            encoding = decodeLine(bytes, line.text);
        }
        line.text = trimmed(line.text);
        decoded.encoding = combined(decoded.encoding, encoding);
        decoded.lines.push_back(std::move(line));
        pos = decoded.lines.back().next;
    }
    return decoded;
}

// A section header's name, or nothing when `line` (trimmed) is no header.
std::optional<std::string> sectionName(const std::string &line)
{
    if (line.empty() || line[0] != '[')
        return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string::npos)
        return std::string{}; // a broken header ends the section it follows
    return trimmed(std::string_view(line).substr(1, close - 1));
}

// Whether `line` (trimmed) sets `key`.
bool setsKey(const std::string &line, const std::string &key)
{
    size_t equals = line.find('=');
    return !line.empty() && line[0] != ';' && equals != std::string::npos &&
           sameName(trimmed(std::string_view(line).substr(0, equals)), key);
}

// Where `key` of `section` stands in a file.
struct KeyPlace {
    const Line *line = nullptr;            // the first line that sets it
    size_t sectionEnd = std::string::npos; // where a line of the section would be added
};

KeyPlace findKey(const DecodedText &decoded, const std::string &section, const std::string &key)
{
    KeyPlace place;
    bool inSection = false;
    for (const Line &line : decoded.lines) {
        if (std::optional<std::string> name = sectionName(line.text)) {
            inSection = sameName(*name, section);
            if (inSection)
                place.sectionEnd = line.next;
        } else if (inSection && setsKey(line.text, key)) {
            if (!place.line)
                place.line = &line;
            place.sectionEnd = line.next;
        } else if (inSection && !line.text.empty()) {
            place.sectionEnd = line.next;
        }
    }
    return place;
}

std::string valueOfLine(const std::string &line)
{
    std::string value = trimmed(std::string_view(line).substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > maxValueBytes)
        value.resize(maxValueBytes);
    return value;
}

bool holdsControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
    });
}

} // namespace

std::string iniValueFromText(const std::string &raw, const std::string &section,
                             const std::string &key, const std::string &defaultValue)
{
    DecodedText decoded = decodeText(raw);
    KeyPlace place = findKey(decoded, trimmed(section), trimmed(key));
    if (place.line)
        return valueOfLine(place.line->text);
    return defaultValue.size() > maxValueBytes ? defaultValue.substr(0, maxValueBytes)
                                               : defaultValue;
}

std::string readIniValue(const std::string &path, const std::string &section,
                         const std::string &key, const std::string &defaultValue)
{
    std::string text;
    if (!readWholeFile(path, text).complete())
        text.clear(); // an unreadable file is a missing one
    return iniValueFromText(text, section, key, defaultValue);
}

std::optional<std::string> iniTextWithValue(const std::string &raw, const std::string &section,
                                            const std::string &key, const std::string &value)
{
    DecodedText decoded = decodeText(raw);
    if (decoded.encoding == Encoding::mixed || holdsControlCharacter(value) || !isValidUtf8(value))
        return std::nullopt;
    auto inFileEncoding = [&](const std::string &text) -> std::optional<std::string> {
        if (decoded.encoding == Encoding::cp936)
            return convertText(text, "UTF-8", "CP936", Unconvertible::fail);
        return text;
    };
    std::string wantedSection = trimmed(section), wantedKey = trimmed(key);
    std::optional<std::string> newLine = inFileEncoding(wantedKey + "=" + value);
    std::optional<std::string> header = inFileEncoding("[" + wantedSection + "]");
    if (!newLine || !header)
        return std::nullopt;
    std::string lineEnd = raw.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    auto endLine = [&](std::string &t) {
        if (!t.empty() && t.back() != '\n' && t != byteOrderMark)
            t += lineEnd;
    };

    KeyPlace place = findKey(decoded, wantedSection, wantedKey);
    std::string text;
    if (place.line) {
        text = raw;
        text.replace(place.line->begin, place.line->contentEnd - place.line->begin, *newLine);
    } else if (place.sectionEnd != std::string::npos) {
        text = raw.substr(0, place.sectionEnd);
        endLine(text);
        text += *newLine + lineEnd + raw.substr(place.sectionEnd);
    } else {
        text = raw;
        endLine(text);
        text += *header + lineEnd + *newLine + lineEnd;
    }
    // The new line may read otherwise than meant: blanks or quotes at the value's ends are
    // taken off, a long value is cut, and a code page 936 line can happen to be valid UTF-8.
    DecodedText written = decodeText(text);
    KeyPlace check = findKey(written, wantedSection, wantedKey);
    if (written.encoding == Encoding::mixed || !check.line ||
        valueOfLine(check.line->text) != value)
        return std::nullopt;
    return text;
}

} // namespace selvana::files
