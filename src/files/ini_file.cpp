#include "files/ini_file.h"

#include "files/codepage.h"
#include "files/whole_file.h"

#include <optional>

namespace selvana::files
{

namespace
{

constexpr size_t maxValueBytes = 10239;

std::string trimmed(const std::string &text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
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

// The file's text as UTF-8 without a byte-order mark.
std::string utf8Text(const std::string &raw)
{
    if (raw.rfind("\xEF\xBB\xBF", 0) == 0)
        return raw.substr(3);
    if (!isValidUtf8(raw))
        return convertText(raw, "CP936", "UTF-8", Unconvertible::question).value_or(raw);
    return raw;
}

// A section header's name, or nothing when `line` (trimmed) is no header.
std::optional<std::string> sectionName(const std::string &line)
{
    if (line.empty() || line[0] != '[')
        return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string::npos)
        return std::string{}; // a broken header ends the section it follows
    return trimmed(line.substr(1, close - 1));
}

// Whether `line` (trimmed) sets `key`.
bool setsKey(const std::string &line, const std::string &key)
{
    size_t equals = line.find('=');
    return !line.empty() && line[0] != ';' && equals != std::string::npos &&
           sameName(trimmed(line.substr(0, equals)), key);
}

} // namespace

std::string iniValueFromText(const std::string &raw, const std::string &section,
                             const std::string &key, const std::string &defaultValue)
{
    std::string text = utf8Text(raw);

    std::string wantedSection = trimmed(section), wantedKey = trimmed(key);
    bool inSection = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        if (std::optional<std::string> name = sectionName(line)) {
            inSection = sameName(*name, wantedSection);
            continue;
        }
        if (!inSection || !setsKey(line, wantedKey))
            continue;
        std::string value = trimmed(line.substr(line.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.size() > maxValueBytes)
            value.resize(maxValueBytes);
        return value;
    }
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

std::string iniTextWithValue(const std::string &raw, const std::string &section,
                             const std::string &key, const std::string &value)
{
    std::string text = utf8Text(raw);
    std::string wantedSection = trimmed(section), wantedKey = trimmed(key);
    std::string newLine = wantedKey + "=" + value;
    std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    bool inSection = false;
    size_t sectionEnd = std::string::npos; // where a line of the section would be added
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = trimmed(text.substr(pos, next - pos));
        if (std::optional<std::string> name = sectionName(line)) {
            inSection = sameName(*name, wantedSection);
            if (inSection)
                sectionEnd = next;
        } else if (inSection && setsKey(line, wantedKey)) {
            size_t contentEnd = next;
            while (contentEnd > pos &&
                   (text[contentEnd - 1] == '\n' || text[contentEnd - 1] == '\r'))
                --contentEnd;
            return text.replace(pos, contentEnd - pos, newLine);
        } else if (inSection && !line.empty()) {
            sectionEnd = next;
        }
        pos = next;
    }
    auto endLine = [&](std::string &t) {
        if (!t.empty() && t.back() != '\n')
            t += lineEnd;
    };
    if (sectionEnd == std::string::npos) {
        endLine(text);
        return text + "[" + wantedSection + "]" + lineEnd + newLine + lineEnd;
    }
    std::string before = text.substr(0, sectionEnd);
    endLine(before);
    return before + newLine + lineEnd + text.substr(sectionEnd);
}

} // namespace selvana::files
