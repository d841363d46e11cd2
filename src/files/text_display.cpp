#include "files/text_display.h"

#include "files/codepage.h"

namespace selvana::files
{

namespace
{

QString displayName(std::string_view bytes)
{
    if (std::optional<std::string> utf8 = nameAsUtf8(bytes))
        return QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size()));
    QString shown;
    for (unsigned char c : bytes) {
        if (c < 0x80 && c >= 0x20)
            shown += QChar(c);
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    return shown;
}

} // namespace

QString displayText(const std::string &bytes)
{
    // Each name of a path on its own: a folder unpacked from a Windows archive (code page 936)
    // may lie in a customer's folder named in UTF-8, and neither name may garble the other.
    QString shown;
    size_t begin = 0;
    for (;;) {
        size_t end = bytes.find('/', begin);
        shown += displayName(std::string_view(bytes).substr(
            begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return shown;
        shown += QChar('/');
        begin = end + 1;
    }
}

} // namespace selvana::files
