#pragma once
// The one facade through which the station reaches windows and controls, the canvas, messages,
// files and the shell: `host()`, made of one part per concern, each with a header of its own.
// Station operations never touch Qt widgets, the file system or the shell except through it.
// Texts are byte strings (std::string) end to end; they become QString only for display.

#include "files/files.h"
#include "host/station_process.h"
#include "ui/canvas/canvas_pictures.h"
#include "ui/message_box.h"
#include "ui/window_controls.h"

namespace selvana::ui
{

class HostServices
{
  public:
    HostServices();
    WindowControls controls; // the station's windows and their named controls, hot keys
    CanvasPictures canvas;   // photos shown on a canvas, decoded ahead
    StationMessages messages;
    host::StationProcess process; // exit and the shell
    files::HostFiles files;       // the photo tree, settings files, the run directory
};

HostServices &host();

} // namespace selvana::ui
