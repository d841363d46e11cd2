/*
 * Builds the shared services and makes every end of the process stop the picture decoders first.
 */
#include "ui/station_services.h"

namespace selvana::ui
{

StationServices::StationServices()
{
    process.setStopWorkers([this] { pictures.stop(); });
}

void quitStation(StationServices &services)
{
    services.process.end(0);
}

} // namespace selvana::ui
