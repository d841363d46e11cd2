#pragma once
// The display's colour profile, as the platform publishes it, for the picture pipeline.

#include <string>

namespace selvana::host
{

// The display profile the X server publishes (`_ICC_PROFILE` on the root window); empty when
// there is none or the session is not on X11. GUI thread only.
std::string readDisplayIccProfile();

// GUI thread, once at start: takes the X server's display profile if it publishes one (else sRGB).
void loadDisplayColourProfile();

} // namespace selvana::host
