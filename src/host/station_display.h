#pragma once
// One station per display. The command keys are taken for the whole desktop, and a key can be
// taken by one X client only: a second station on the same display would get none of them. The
// station that holds the display says so through an X selection owned by its X connection,
// which the X server gives up when that connection closes, however the process ended.

namespace selvana::host
{

// Claims the display for this process; false when another live station holds it. True where
// stations cannot stand in each other's way (a build without X11, Wayland, offscreen: the keys
// are then caught inside each application's own windows) and when this process holds it already.
// GUI thread, once the QApplication exists.
bool claimStationDisplay();

} // namespace selvana::host
