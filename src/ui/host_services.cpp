/*
 * Builds the single HostServices on first use; stopping workers stops the canvas.
 */
#include "ui/host_services.h"

namespace selvana::ui
{

HostServices::HostServices()
{
    process.setStopWorkers([this] { canvas.stop(); });
}

HostServices &host()
{
    static HostServices services;
    return services;
}

} // namespace selvana::ui
