#include "ui/host_services.h"

HostServices::HostServices()
{
    process.setStopWorkers([this] { canvas.stop(); });
}

HostServices &host()
{
    static HostServices services;
    return services;
}
