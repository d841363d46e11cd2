#include "host/settings.h"

#include "host/codepage.h"
#include "host/durable_write.h"
#include "host/host_services.h"
#include "host/ini_file.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

std::string settingsPath()
{
    return host().files.runDirectory() + "/cif.ini";
}

std::string readPhotoRootSetting()
{
    return readIniValue(settingsPath(), "设置", "图片目录", "");
}

std::string readCounterUrlSetting()
{
    return readIniValue(settingsPath(), "设置", "统计地址", "");
}

namespace
{

std::string trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The settings text as UTF-8 without a BOM; a file in code page 936 is converted.
std::string settingsTextAsUtf8(std::string bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    if (isValidUtf8(bytes))
        return bytes;
    return convertText(bytes, "GB18030", "UTF-8", Unconvertible::question).value_or(std::string());
}

// One line of the output of a desktop helper, "" when it is missing or fails.
std::string askDesktop(const QString &program, const QStringList &arguments)
{
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(3000) || process.exitCode() != 0)
        return {};
    return trimmed(process.readAllStandardOutput().toStdString());
}

} // namespace

bool writePhotoRootSetting(const std::string &photoRoot)
{
    std::istringstream in(settingsTextAsUtf8(host().files.readWholeFile(settingsPath())));
    std::string out;
    std::string line;
    bool inSection = false;
    bool written = false;
    const std::string setting = "图片目录=" + photoRoot + "\n";
    while (std::getline(in, line)) {
        std::string name = trimmed(line);
        if (name.starts_with('[')) {
            if (inSection && !written) { // the section ends without the key
                out += setting;
                written = true;
            }
            inSection = name == "[设置]";
        } else if (inSection && !written && !name.starts_with(';') &&
                   trimmed(name.substr(0, name.find('='))) == "图片目录" &&
                   name.find('=') != std::string::npos) {
            out += setting;
            written = true;
            continue;
        }
        out += line + "\n";
    }
    if (!written)
        out += inSection ? setting : "[设置]\n" + setting;
    // Readable by all, as the template selvana-setup copies.
    return writeFileDurably(
        settingsPath(), [&out](int fd) { return ::fchmod(fd, 0644) == 0 && writeAll(fd, out); });
}

bool settingsFileCanBeOpened()
{
    if (std::getenv("SELVANA_SESSION") || QStandardPaths::findExecutable("xdg-open").isEmpty())
        return false;
    QString path = QString::fromStdString(settingsPath());
    std::string type = askDesktop("xdg-mime", {"query", "filetype", path});
    if (!type.empty() &&
        !askDesktop("xdg-mime", {"query", "default", QString::fromStdString(type)}).empty())
        return true;
    return !askDesktop("xdg-mime", {"query", "default", "text/plain"}).empty();
}
