#include "host/station_process.h"

#include <QProcess>
#include <QString>

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SELVANA_LEAK_CHECK() __lsan_do_leak_check()
#else
#define SELVANA_LEAK_CHECK() ((void)0)
#endif

namespace selvana::host
{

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

} // namespace selvana::host
