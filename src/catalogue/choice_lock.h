#pragma once
// The lock of a confirmed choice: once the customer confirms, the file 选片已确认.txt in the
// customer's folder says so to every station, which then asks for the station password before a
// select, a delete or a take-back. The staff reopen the choice (the password check is the
// window's); the sheet is written again at the next confirmation. Anything under the lock's name
// counts as a lock: a station that cannot tell errs on the side of the confirmed choice.

#include <QDateTime>

#include <string>

namespace selvana::catalogue
{

inline constexpr char choiceLockFileName[] = "选片已确认.txt";
inline constexpr char choiceLockedMessage[] = "选片已确认，修改请工作人员输入密码";

// Locks the choice of the customer at `customerFolder`, noting when; false when the lock could
// not be written (the choice is then as it was).
bool lockChoice(const std::string &customerFolder, const QDateTime &confirmedAt);
// Reopens the choice; true when it is open afterwards.
bool unlockChoice(const std::string &customerFolder);
// Read afresh at each call: another station may have locked or reopened the choice.
bool isChoiceLocked(const std::string &customerFolder);

} // namespace selvana::catalogue
