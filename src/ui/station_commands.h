#pragma once
// The station's commands as the windows' keys, buttons and menu run them on the session they
// show: each runs the session's command and shows the messages it returns. The one program-wide
// session is made here for start-up (and the tests); windows are handed it and use their own.

#include "catalogue/station_session.h"

#include <string>

// The program-wide session: the one start-up hands the main window.
catalogue::StationSession &stationSession();
// Begins a new program-wide session (the state of a station just started): nothing chosen,
// nothing to undo. Windows made before it observe the previous one.
void resetStationSession();
// Releases the program-wide session and everything it holds (at the end of the process).
void releaseStationSession();

// Opens the customer: their folder lists, counters and first photo.
void showCustomer(catalogue::StationSession &session, const std::string &customer);
void loadPhotoList(catalogue::StationSession &session); // the source folder's photos afresh
void showNext(catalogue::StationSession &session);
void showPrevious(catalogue::StationSession &session);
FileMoves selectCurrent(catalogue::StationSession &session);
FileMoves deleteCurrent(catalogue::StationSession &session);
// Takes back the customer's last select or delete; false when nothing was undone (and said why).
bool undoLast(catalogue::StationSession &session);

// The position text of the photo shown: "3/12" and the room the strip leaves after it.
std::string positionText(int position, std::size_t count);
