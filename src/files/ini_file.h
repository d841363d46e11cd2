#pragma once
// Reads one value of a Windows-style INI file, as the Windows profile reader does: section and
// key names matched without regard to ASCII case, blanks around names and values ignored, ";"
// comment lines. The file may be UTF-8 (with or without BOM) or code page 936; the value comes
// back in the file system's encoding, UTF-8. Values are cut to 10239 bytes.

#include <string>

namespace selvana::files
{

std::string readIniValue(const std::string &path, const std::string &section,
                         const std::string &key, const std::string &defaultValue);

// The same on text already in memory (UTF-8 or code page 936, any line ends).
std::string iniValueFromText(const std::string &text, const std::string &section,
                             const std::string &key, const std::string &defaultValue);

// `text` (an INI file's content, UTF-8 or code page 936) with `key` of `section` set to `value`:
// the first such key's line rewritten in place, else a line added at the end of the section,
// else the section added at the end. Every other line stays as it was; the result is UTF-8.
std::string iniTextWithValue(const std::string &text, const std::string &section,
                             const std::string &key, const std::string &value);

} // namespace selvana::files
