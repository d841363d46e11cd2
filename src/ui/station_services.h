#pragma once
// The services the station's windows are handed: the message box, the end of the process and the
// shell, the photo tree's files, and the presenter that draws photos on the canvases. The program
// (or a test's fixture) makes them once, before any window, and they outlive every window; a
// window or view uses the ones it is handed and never looks one up.

#include "files/files.h"
#include "host/station_process.h"
#include "ui/canvas/canvas_pictures.h"
#include "ui/message_box.h"

namespace selvana::ui
{

struct StationServices {
    StationServices(); // every end of the process stops the picture decoders
    StationMessages messages;
    host::StationProcess process; // exit and the shell
    files::HostFiles files;       // the photo tree, settings files, the run directory
    CanvasPictures pictures;      // photos shown on the canvases, decoded ahead
};

// Ends the process with exit code 0; the exit clean-up runs first.
[[noreturn]] void quitStation(StationServices &services);

} // namespace selvana::ui
