#pragma once
// The customer's shortlist (候选): photos marked as "maybe" without moving a file. The marks
// belong to the customer, not to a station: they live in 候选.txt in the customer's folder, one
// photo name a line, so that another station on the same tree, or the next day, shows them. A
// mark is a bare photo name; a mark whose photo no longer exists is kept but ignored, since every
// question about marks is asked of a list of names that do exist.
//
// The file is UTF-8. A name is written as it stands when it is valid UTF-8 without control
// characters; a backslash is written "\\", and a control character or a byte that is not part
// of valid UTF-8 is written "\xNN" (two lower-case hex digits), so that every byte name survives
// the round trip. A line with any other backslash sequence is not one of ours and is ignored.
//
// Two stations may change the marks of one customer at once: every change reads the file afresh
// and applies only its own change to what it finds, so a mark another station made in the
// meantime is kept. Two changes within the same instant can still lose one of them (the later
// rename wins), never the file: it is written all or nothing. GUI thread only.

#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvana::catalogue
{

inline constexpr char shortlistFileName[] = "候选.txt";
inline constexpr char shortlistNotSavedMessage[] = "候选未能保存，请再试一次";

// A name as the shortlist file writes it (without the line end), and back: nothing for a line
// that is not one of ours.
std::string shortlistLine(const std::string &name);
std::optional<std::string> nameFromShortlistLine(std::string_view line);

class Shortlist : public QObject
{
    Q_OBJECT
  public:
    explicit Shortlist(QObject *parent = nullptr);

    // Reads the marks of the customer whose folder is `customerFolder` (a path); none when the
    // file is missing or unreadable. "" closes the shortlist: no marks, no changes.
    void open(const std::string &customerFolder);
    // Reads the file afresh: what other stations marked since.
    void reload();
    const std::string &customerFolder() const { return customerFolder_; }

    bool isMarked(const std::string &name) const { return marks_.count(name) > 0; }
    // Each change is written at once; false when the file could not be written (the marks are
    // then as the file holds them, and shortlistNotSavedMessage says so to the customer).
    bool mark(const std::string &name);
    bool unmark(const std::string &name);
    bool toggle(const std::string &name);
    // A photo of the customer's took a new name (a pick under a free name, a rename): its mark
    // goes with it. Nothing happens when `from` is not marked.
    bool photoRenamed(const std::string &from, const std::string &to);

    // The marked names among `names`, in their order (the shoot order of the caller's list).
    std::vector<std::string> markedAmong(const std::vector<std::string> &names) const;
    // How many of `names` are marked.
    int countAmong(const std::vector<std::string> &names) const;
    // Every mark the file holds, photos gone included.
    const std::set<std::string> &marks() const { return marks_; }

  signals:
    // The marks changed: a change of this station's, or another station's seen at a reload.
    void marksChanged();

  private:
    std::string filePath() const;
    // Reads the file into `marks`; false when it exists but could not be read whole.
    bool readMarks(std::set<std::string> &marks) const;
    // Applies `change` to the marks the file holds now and writes the result.
    bool change(const std::function<void(std::set<std::string> &)> &apply);
    void setMarks(std::set<std::string> marks);

    std::string customerFolder_;
    std::set<std::string> marks_;
};

} // namespace selvana::catalogue
