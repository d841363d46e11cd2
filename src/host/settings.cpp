#include "host/settings.h"

#include "files/durable_write.h"
#include "files/files.h"
#include "files/ini_file.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>

namespace selvana::host
{

std::string settingsPath()
{
    return files::runDirectory() + "/cif.ini";
}

std::string readPhotoRootSetting()
{
    return files::readIniValue(settingsPath(), "设置", "图片目录", "");
}

std::string readCounterUrlSetting()
{
    return files::readIniValue(settingsPath(), "设置", "统计地址", "");
}

std::string readPrinterSetting()
{
    return files::readIniValue(settingsPath(), "设置", "打印机", "");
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
    std::optional<std::string> out = files::iniTextWithValue(
        files::HostFiles().readWholeFile(settingsPath()), "设置", "图片目录", photoRoot);
    if (!out)
        return false; // the file could not hold it and still be read back whole
    // Readable by all, as the template selvana-setup copies.
    return files::writeFileDurably(settingsPath(), [&out](int fd) {
        return ::fchmod(fd, 0644) == 0 && files::writeAll(fd, *out);
    });
}

namespace
{

// Whether the desktop entry `name` is found among the desktop's programs and opens a window of
// its own (not "Terminal=true").
bool opensInAWindow(const std::string &name)
{
    if (name.empty())
        return false;
    QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(name));
    if (entry.isEmpty())
        return false;
    std::string text = files::HostFiles().readWholeFile(entry.toStdString());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = trimmed(text.substr(at, end == std::string::npos ? end : end - at));
        if (line == "Terminal=true")
            return false;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

} // namespace

bool settingsFileCanBeOpened()
{
    if (std::getenv("SELVANA_SESSION") || QStandardPaths::findExecutable("xdg-open").isEmpty())
        return false;
    QString path = QString::fromStdString(settingsPath());
    std::string type = askDesktop("xdg-mime", {"query", "filetype", path});
    if (!type.empty() &&
        opensInAWindow(askDesktop("xdg-mime", {"query", "default", QString::fromStdString(type)})))
        return true;
    return opensInAWindow(askDesktop("xdg-mime", {"query", "default", "text/plain"}));
}

} // namespace selvana::host
