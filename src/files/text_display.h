#pragma once
// Turns a byte text into something a widget can show. The bytes themselves are never changed.

#include <QString>
#include <string>

namespace selvana::files
{

// Each "/"-separated name on its own: UTF-8 when its bytes are valid UTF-8, else code page 936
// (names unpacked from Windows archives), else the bytes with the undecodable ones escaped as
// \xNN.
QString displayText(const std::string &bytes);

} // namespace selvana::files
