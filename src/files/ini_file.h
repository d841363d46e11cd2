#pragma once
// Reads and sets values of a Windows-style INI file, as the Windows profile reader takes them:
// section and key names matched without regard to ASCII case, blanks around names and values
// ignored, ";" comment lines. Studios write these files on Linux (UTF-8, with or without a
// byte-order mark) or with Windows Notepad (code page 936); each line is read in the encoding it
// is valid in, so a line of either kind is read right even in a file that mixes them. Values
// come back as UTF-8 and are cut to 10239 bytes.
//
// A file keeps its own encoding when a value is set: one file, one encoding, so that no reader
// ever has to guess line by line. A file whose lines are not all in one encoding is never
// rewritten.

#include <optional>
#include <string>

namespace selvana::files
{

std::string readIniValue(const std::string &path, const std::string &section,
                         const std::string &key, const std::string &defaultValue);

// The same on text already in memory (UTF-8 or code page 936, any line ends).
std::string iniValueFromText(const std::string &text, const std::string &section,
                             const std::string &key, const std::string &defaultValue);

// `text` (an INI file's bytes) with `key` of `section` set to `value` (UTF-8): the first such
// key's line rewritten in place, else a line added at the end of the section, else the section
// added at the end. Every other byte stays as it was (a byte-order mark, CRLF line ends); the new
// line is in the file's encoding, UTF-8 for an empty text. Nothing when it cannot be set so
// that the file reads back `value` and nothing else changes: the file's lines are not all in
// one encoding, or the value holds a control character (a line break would add a line), is
// not UTF-8, is not in the file's code page, or would read back otherwise (blanks at its ends,
// quotes around it, too long).
std::optional<std::string> iniTextWithValue(const std::string &text, const std::string &section,
                                            const std::string &key, const std::string &value);

} // namespace selvana::files
