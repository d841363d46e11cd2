#pragma once
// The station's commands as the windows' keys, buttons and menu run them: each runs the
// session's command and shows the messages it returns in the station's message box.

#include "catalogue/station_session.h"

#include <string>

namespace selvana::ui
{

class StationMessages;

class StationCommands
{
  public:
    // Both outlive the commands.
    StationCommands(catalogue::StationSession &session, StationMessages &messages);

    // Opens the customer: their folder lists, counters and first photo.
    void showCustomer(const std::string &customer);
    // The customer who logged in, shown; one without a project folder hears so at once, who
    // would otherwise find out at the first 选定.
    void showLoggedInCustomer(const std::string &customer);
    void loadPhotoList(); // the source folder's photos afresh
    void showNext();
    void showPrevious();
    // Select, delete, a take-back and an undo change the customer's choice: once it is
    // confirmed (locked) each asks for the station password first, and the staff's password
    // reopens the choice; a wrong one or a cancel changes nothing.
    files::FileMoves selectCurrent();
    files::FileMoves deleteCurrent();
    // Takes the pick `name` back from the project folder (the review's Delete).
    files::FileMoves takeBackPick(const std::string &name);
    // Takes back the customer's last select or delete; false when nothing was undone (and said
    // why).
    bool undoLast();
    // F: marks or unmarks the shown photo in the customer's shortlist.
    void toggleMark();
    // Whether the customer's choice may change now: open, or reopened by the staff's password.
    bool choiceMayChange();
    // The user chose `folder` in a folder list: the session's command for that list runs.
    void chooseFolder(
        const std::string &folder,
        catalogue::CommandResult (catalogue::StationSession::*choose)(const std::string &));

  private:
    catalogue::StationSession &session_;
    StationMessages &messages_;

    catalogue::CommandResult shown(catalogue::CommandResult result);
};

// The position text of the photo shown: "3/12".
std::string positionText(int position, std::size_t count);

// Shown right after the login of a customer whose folder has no project folder.
inline constexpr const char *noProjectFolderAtLoginMessage = "没有项目文件夹，请联系工作人员";

} // namespace selvana::ui
