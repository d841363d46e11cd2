#pragma once
// The station's working commands on the current source folder: page, select, delete. Each runs
// on the GUI thread, reads the folder lists afresh and keeps the photo list, counters, position
// text and "已选" marker up to date. Select and delete return the file moves they made, in order
// (a same-named file they kept in the customer's ".回收站" before replacing it comes first), and
// remember them for an undo; opening the customer's folders begins a session with nothing to undo.

#include "host/host_services.h"

void fillSourceList();
void loadPhotoList();
void showNext();
void showPrevious();
void showCurrentPhoto();
void refreshSelectedMarker();
// No photo, no position text and no marker: the view of an empty photo list.
void clearShownPhoto();
void removeCurrentEntry();
FileMoves selectCurrent();
FileMoves deleteCurrent();
