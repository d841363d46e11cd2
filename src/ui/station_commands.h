#pragma once
// The station's one customer session, and its commands as the main window's keys, buttons and
// menu run them: each runs the session's command and shows the messages it returns.

#include "catalogue/station_session.h"

#include <string>

// The session the station's windows show and run their commands on.
catalogue::StationSession &stationSession();
// Begins a new station session (the state of a station just started): nothing chosen, nothing
// to undo. Windows made before it observe the previous one.
void resetStationSession();
// Releases the session and everything it holds (at the end of the process).
void releaseStationSession();

// Opens the customer: their folder lists, counters and first photo.
void showCustomer(const std::string &customer);
void loadPhotoList(); // the source folder's photos afresh
void showNext();
void showPrevious();
FileMoves selectCurrent();
FileMoves deleteCurrent();
// Takes back the customer's last select or delete; false when nothing was undone (and said why).
bool undoLast();

// The position text of the photo shown: "3/12" and the room the strip leaves after it.
std::string positionText(int position, std::size_t count);
