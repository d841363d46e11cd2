// A select or delete that meets another photo of the same name or a symbolic link, on a real
// photo tree with no window: every photo's bytes are still somewhere, and a link's target stays.
#include "catalogue/station_session.h"
#include "photo_tree.h"

#include <QColor>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::catalogue;

namespace
{

// Picks the session call the test makes: select runs selectCurrent, and remove runs deleteCurrent.
enum class Command { select, remove };

// A same-named photo or a symbolic link met by a command: where the photo comes from, what the
// tree holds besides, and where each content must be afterwards.
struct Clash {
    // Describes the row for a reader only; the generated test names come from the row index.
    const char *what;
    // An empty string means the customer folder itself, as the chooseSource call in the test
    // picks.
    const char *source; // the folder shown, under the customer
    const char *project;
    Command command;
    // A name beginning with ".回收站/" makes that folder first, so the bin exists only in rows that
    // place a photo there.
    std::vector<std::pair<std::string, QColor>> photos;     // under the customer
    // The link text is written verbatim, so a relative target resolves from the link's own folder:
    // "../x.jpg" at 入库/x.jpg points at the original x.jpg.
    std::vector<std::pair<std::string, std::string>> links; // name -> link text
    // Afterwards: file under the customer -> the photo (by its name before) whose bytes it holds.
    std::vector<std::pair<std::string, std::string>> expected;
    // Checked with lstat, so a dangling link left under such a name would still count as present.
    std::vector<std::string> gone; // under the customer, entries no longer there
    bool keptMessage;
    // The expected size of result.moves: 2 when a clashing photo first goes into .回收站 and then the
    // shown photo moves, 1 when only the shown photo moves.
    size_t moves;
};

class Clashes : public ::testing::Test, public ::testing::WithParamInterface<Clash>
{
  protected:
    PhotoTree tree;
    selvana::files::HostFiles files;
    // Declared after files, so files is constructed first and can be handed to the session.
    StationSession session{files};
    const std::string customer = "张三";

    void SetUp() override { session.setPhotoRoot(tree.root()); }
};

} // namespace

TEST_P(Clashes, EveryPhotoIsKeptAndTheLinkTargetStays)
{
    const Clash &clash = GetParam();
    // The customer folder, 入库 and 精修 always exist, but .回收站 does not, which lets rows list ".回收站"
    // under gone.
    for (const char *folder : {"", "/入库", "/精修"})
        tree.makeFolder(customer + folder);
    std::map<std::string, std::string> bytes;
    for (const auto &[name, colour] : clash.photos) {
        if (name.starts_with(".回收站/"))
            tree.makeFolder(customer + "/.回收站");
        tree.writePhoto(customer + "/" + name, QSize(20, 20), colour);
        // The bytes are stored by the photo's name before the command, which is how expected names
        // the content each file must hold afterwards.
        bytes[name] = tree.readFile(customer + "/" + name);
    }
    for (const auto &[name, link] : clash.links)
        ASSERT_EQ(::symlink(link.c_str(), tree.path(customer + "/" + name).c_str()), 0);
    std::multiset<std::string> before, after;
    // Taken before the session opens anything; lostContents must report nothing from this multiset
    // once the command has run.
    collectContents(tree.path(customer), before);
    session.openCustomer(customer);
    session.chooseProject(customer + "/" + clash.project);
    session.chooseSource(clash.source[0] ? customer + "/" + clash.source : customer);
    // Every row arranges for x.jpg to be the first name shown; in the link rows x.jpg is the link
    // itself.
    ASSERT_EQ(session.currentName(), "x.jpg");

    CommandResult result =
        clash.command == Command::select ? session.selectCurrent() : session.deleteCurrent();
    std::vector<std::string> messages = result.messages;
    // Moving the only photo out of the source empties the list, so this message is dropped and
    // only the keep message is compared.
    std::erase(messages, "没有发现相片"); // the list emptied by the command

    collectContents(tree.path(customer), after);
    EXPECT_EQ(lostContents(before, after), std::vector<std::string>{});
    for (const auto &[file, photo] : clash.expected) {
        struct stat s {
        };
        // lstat does not follow links, so a link left where a real file is expected fails the
        // S_ISREG check below.
        ASSERT_EQ(::lstat(tree.path(customer + "/" + file).c_str(), &s), 0) << file;
        EXPECT_TRUE(S_ISREG(s.st_mode)) << file << " is a real file";
        // bytes.at throws unless the expected photo is one of the row's photos, so links are never
        // named as contents.
        EXPECT_EQ(tree.readFile(customer + "/" + file), bytes.at(photo)) << file;
    }
    for (const std::string &file : clash.gone) {
        struct stat s {
        };
        EXPECT_NE(::lstat(tree.path(customer + "/" + file).c_str(), &s), 0) << file;
    }
    // With keptMessage set, the only message must be the one saying the other same-named photo
    // went to .回收站 first.
    EXPECT_EQ(messages, clash.keptMessage
                            ? std::vector<std::string>{"同名的另一张相片已先存入.回收站"}
                            : std::vector<std::string>{});
    EXPECT_EQ(result.moves.size(), clash.moves);
    // After a remove, the list is either empty or shows a photo other than x.jpg; a select is not
    // held to this.
    EXPECT_TRUE(session.photoList().empty() || session.currentName() != "x.jpg" ||
                clash.command == Command::select);
}

// In the first row, red x.jpg is selected onto blue 精修/x.jpg: blue moves to .回收站/x.jpg, then red
// lands at 精修/x.jpg, giving two moves and the keep message.
INSTANTIATE_TEST_SUITE_P(
    Session, Clashes,
    ::testing::Values(
        Clash{"select from the originals onto another photo of that name in the project",
              "",
              "精修",
              Command::select,
              {{"x.jpg", Qt::red}, {"精修/x.jpg", Qt::blue}},
              {},
              {{"精修/x.jpg", "x.jpg"}, {".回收站/x.jpg", "精修/x.jpg"}},
              {"x.jpg"},
              true,
              2},
        Clash{"copy from 入库 onto the retoucher's photo of that name",
              "入库",
              "精修",
              Command::select,
              {{"入库/x.jpg", Qt::red}, {"精修/x.jpg", Qt::blue}},
              {},
              {{"精修/x.jpg", "入库/x.jpg"},
               {"入库/x.jpg", "入库/x.jpg"},
               {".回收站/x.jpg", "精修/x.jpg"}},
              {},
              true,
              2},
        Clash{"delete in 入库 onto another original of that name",
              "入库",
              "精修",
              Command::remove,
              {{"入库/x.jpg", Qt::red}, {"x.jpg", Qt::blue}},
              {},
              {{"x.jpg", "入库/x.jpg"}, {".回收站/x.jpg", "x.jpg"}},
              {"入库/x.jpg"},
              true,
              2},
        Clash{"a taken name in .回收站 is numbered",
              "",
              "精修",
              Command::select,
              {{"x.jpg", Qt::red}, {"精修/x.jpg", Qt::blue}, {".回收站/x.jpg", Qt::green}},
              {},
              {{"精修/x.jpg", "x.jpg"},
               {".回收站/x.jpg", ".回收站/x.jpg"},
               {".回收站/x (2).jpg", "精修/x.jpg"}},
              {"x.jpg"},
              true,
              2},
        Clash{"the same bytes need no keeping",
              "",
              "精修",
              Command::select,
              {{"x.jpg", Qt::red}, {"精修/x.jpg", Qt::red}},
              {},
              {{"精修/x.jpg", "x.jpg"}},
              {"x.jpg", ".回收站"},
              false,
              1},
        Clash{"delete in 入库 of a link to the original it goes back onto",
              "入库",
              "精修",
              Command::remove,
              {{"x.jpg", Qt::red}},
              {{"入库/x.jpg", "../x.jpg"}},
              {{"x.jpg", "x.jpg"}},
              {"入库/x.jpg", ".回收站"},
              false,
              1},
        Clash{"select of an original whose project entry links to it",
              "",
              "精修",
              Command::select,
              {{"x.jpg", Qt::red}},
              {{"精修/x.jpg", "../x.jpg"}},
              {{"精修/x.jpg", "x.jpg"}},
              {"x.jpg", ".回收站"},
              false,
              1},
        Clash{"select of an original linked to the project's photo",
              "",
              "精修",
              Command::select,
              {{"精修/x.jpg", Qt::red}},
              {{"x.jpg", "精修/x.jpg"}},
              {{"精修/x.jpg", "精修/x.jpg"}},
              {"x.jpg", ".回收站"},
              false,
              1},
        Clash{"a relative link moved into another folder arrives as the photo",
              "",
              "精修",
              Command::select,
              {{"入库/z.jpg", Qt::red}},
              {{"x.jpg", "入库/z.jpg"}},
              {{"精修/x.jpg", "入库/z.jpg"}, {"入库/z.jpg", "入库/z.jpg"}},
              {"x.jpg"},
              false,
              1},
        Clash{"a deleted link is kept as the photo it shows",
              "精修",
              "入库",
              Command::remove,
              {{"入库/z.jpg", Qt::red}},
              {{"精修/x.jpg", "../入库/z.jpg"}},
              {{".回收站/x.jpg", "入库/z.jpg"}, {"入库/z.jpg", "入库/z.jpg"}},
              {"精修/x.jpg"},
              false,
              1}),
    [](const ::testing::TestParamInfo<Clash> &info) {
        // The descriptions contain spaces and Chinese characters, which gtest does not accept in
        // test names, so the index is used instead.
        return "case" + std::to_string(info.index);
    });
