#pragma once
// The display's colour profile, as the platform publishes it: its bytes only. The program hands
// them to the picture pipeline (app/program_start.h).

#include <string>

namespace selvana::host
{

// The display profile the X server publishes (`_ICC_PROFILE` on the root window); empty when
// there is none or the session is not on X11. GUI thread only.
std::string readDisplayIccProfile();

} // namespace selvana::host
