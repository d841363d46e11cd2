#include "host/station_process.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SELVANA_LEAK_CHECK() __lsan_do_leak_check()
#else
#define SELVANA_LEAK_CHECK() ((void)0)
#endif

namespace selvana::host
{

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

// Whether the desktop entry `name` is found among the desktop's programs and opens a window of
// its own (not "Terminal=true").
bool opensInAWindow(const std::string &name)
{
    if (name.empty())
        return false;
    QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(name));
    QFile file(entry);
    if (entry.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    std::string text = file.readAll().toStdString();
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

void StationProcess::setExitCleanUp(std::function<void()> cleanUp)
{
    exitCleanUp_ = std::move(cleanUp);
    exitCleanUpDone_ = false;
}

void StationProcess::runExitCleanUp()
{
    if (exitCleanUpDone_)
        return;
    exitCleanUpDone_ = true;
    if (exitCleanUp_)
        exitCleanUp_();
}

void StationProcess::setStopWorkers(std::function<void()> stopWorkers)
{
    stopWorkers_ = std::move(stopWorkers);
}

void StationProcess::end(int code)
{
    runExitCleanUp();
    if (stopWorkers_)
        stopWorkers_(); // a decode in progress finishes; nothing is left half done
    // End at once: windows and the application object are left to the system, not torn down
    // one by one (the clean-up has already joined the web workers). Leaks are checked first.
    std::fflush(nullptr);
    SELVANA_LEAK_CHECK();
    _exit(code);
}

void StationProcess::shellOpen(const std::string &path)
{
    QProcess::startDetached(
        QStringLiteral("xdg-open"),
        {QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()))});
}

bool StationProcess::canOpenForEditing(const std::string &path) const
{
    if (std::getenv("SELVANA_SESSION") || QStandardPaths::findExecutable("xdg-open").isEmpty())
        return false;
    QString file = QString::fromStdString(path);
    std::string type = askDesktop("xdg-mime", {"query", "filetype", file});
    if (!type.empty() &&
        opensInAWindow(askDesktop("xdg-mime", {"query", "default", QString::fromStdString(type)})))
        return true;
    return opensInAWindow(askDesktop("xdg-mime", {"query", "default", "text/plain"}));
}

} // namespace selvana::host
