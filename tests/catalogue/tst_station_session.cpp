// The customer's session on a real photo tree, with no window: what each command does to the
// files, the photo list and the position, what it says, and what an undo puts back.
#include "catalogue/customer_choices.h"
#include "catalogue/pick_record.h"
#include "catalogue/station_session.h"
#include "photo_tree.h"

#include <QColor>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::catalogue;

namespace
{

class Session : public ::testing::Test
{
  protected:
    PhotoTree tree;
    selvana::files::HostFiles files;
    StationSession session{files};
    const std::string customer = "张三";
    int shownChanges = 0;

    void SetUp() override
    {
        QObject::connect(&session, &StationSession::shownPhotoChanged, [this] { ++shownChanges; });
        session.setPhotoRoot(tree.root());
    }

    // 张三 with `count` photos in the originals and the sub-folders 入库 and 精修.
    void makeCustomer(int count, const std::string &folder = "")
    {
        for (const char *sub : {"入库", "精修"})
            tree.makeFolder(customer + "/" + sub);
        for (int i = 1; i <= count; ++i)
            tree.writePhoto(customer + folder + "/p" + std::to_string(i) + ".jpg", QSize(40, 30),
                            QColor::fromHsv(i * 30 % 360, 200, 200));
    }

    void open(const std::string &source = "")
    {
        CommandResult opened = session.openCustomer(customer);
        if (source.empty()) {
            EXPECT_TRUE(opened.messages.empty());
        }
        if (!source.empty())
            session.chooseSource(customer + "/" + source);
        session.chooseProject(customer + "/入库");
    }
};

std::vector<std::string> said(const CommandResult &result)
{
    return result.messages;
}

} // namespace

TEST_F(Session, OpeningACustomerListsTheFoldersAndShowsTheFirstPhoto)
{
    makeCustomer(3);
    tree.makeFolder(customer + "/.cache");
    tree.writePhoto(customer + "/入库/chosen.jpg");
    session.openCustomer(customer);

    std::vector<std::string> projects;
    for (const std::string &name : tree.foldersIn(customer))
        if (name[0] != '.')
            projects.push_back(customer + "/" + name);
    std::vector<std::string> sources{customer};
    sources.insert(sources.end(), projects.begin(), projects.end());
    EXPECT_EQ(session.sourceFolders(), sources);
    EXPECT_EQ(session.projectFolders(), projects);
    EXPECT_EQ(session.sourceFolder(), customer);
    // 入库 comes first in shoot order, but is never the default project.
    EXPECT_EQ(projects.front(), customer + "/入库");
    EXPECT_EQ(session.projectFolder(), customer + "/精修");
    EXPECT_EQ(session.photoList(), tree.photosIn(customer));
    EXPECT_EQ(session.position(), 1);
    EXPECT_EQ(session.currentPhotoPath(), tree.path(customer + "/" + session.photoList()[0]));
    EXPECT_GE(shownChanges, 1);

    session.chooseProject(customer + "/入库");
    EXPECT_EQ(session.selectedCount(), 1);
}

TEST_F(Session, PagingWrapsAroundBothWays)
{
    makeCustomer(3);
    open();
    session.showPrevious();
    EXPECT_EQ(session.position(), 3);
    session.showNext();
    EXPECT_EQ(session.position(), 1);
    session.showNext();
    EXPECT_EQ(session.position(), 2);
    EXPECT_EQ(session.neighbourPaths().size(), 2u); // of three photos, two are neighbours
}

TEST_F(Session, RefusalsSayWhyAndChangeNothing)
{
    makeCustomer(2);
    open();
    std::string shown = session.currentName();
    EXPECT_EQ(said(session.deleteCurrent()), std::vector<std::string>{"原相片禁止删除"});
    EXPECT_EQ(session.photoList().size(), 2u);
    EXPECT_EQ(said(session.undoLast()), std::vector<std::string>{"没有可以撤销的选定或删除"});
    session.chooseSource(customer + "/精修");
    EXPECT_TRUE(session.photoList().empty());
    EXPECT_EQ(session.position(), 0);
    for (auto command : {&StationSession::showNext, &StationSession::showPrevious,
                         &StationSession::selectCurrent, &StationSession::deleteCurrent})
        EXPECT_EQ(said((session.*command)()), std::vector<std::string>{"没有发现相片"});
    EXPECT_EQ(tree.photosIn(customer).size(), 2u);
}

TEST_F(Session, SelectWithoutAProjectFolderIsRefused)
{
    tree.makeFolder(customer);
    tree.writePhoto(customer + "/a.jpg");
    session.openCustomer(customer);
    EXPECT_EQ(said(session.selectCurrent()), std::vector<std::string>{"没有项目文件夹，不能选定"});
    EXPECT_TRUE(tree.exists(customer + "/a.jpg"));
    EXPECT_TRUE(tree.photosIn("").empty()); // nothing landed in the shared photo root
}

TEST_F(Session, SelectMovesFromTheOriginalsAndUndoPutsThePhotoBackWhereItWas)
{
    makeCustomer(4);
    open();
    session.showNext();
    std::vector<std::string> before = session.photoList();
    std::string second = session.currentName();
    std::string bytes = tree.readFile(customer + "/" + second);
    std::string waited;
    QObject::connect(&session, &StationSession::aboutToActOnPhoto,
                     [&](const std::string &path) { waited = path; });

    CommandResult selected = session.selectCurrent();
    EXPECT_TRUE(selected.messages.empty());
    ASSERT_EQ(selected.moves.size(), 1u);
    EXPECT_EQ(waited, tree.path(customer + "/" + second)); // the photo seen before it moved
    EXPECT_FALSE(tree.exists(customer + "/" + second));
    EXPECT_EQ(tree.readFile(customer + "/入库/" + second), bytes);
    EXPECT_EQ(session.photoList().size(), 3u);
    EXPECT_EQ(session.position(), 2); // the photo after it
    EXPECT_EQ(session.selectedCount(), 1);
    EXPECT_EQ(session.undoableCommands(), 1u);

    EXPECT_TRUE(said(session.undoLast()).empty());
    EXPECT_EQ(tree.readFile(customer + "/" + second), bytes);
    EXPECT_FALSE(tree.exists(customer + "/入库/" + second));
    EXPECT_EQ(session.photoList(), before);
    EXPECT_EQ(session.currentName(), second);
    EXPECT_EQ(session.selectedCount(), 0);
    EXPECT_EQ(session.undoableCommands(), 0u);
}

TEST_F(Session, UndoGoesBackToThePhotosFolderWhenAnotherWasChosenSince)
{
    makeCustomer(2, "/精修");
    open("精修");
    std::string copied = session.currentName();
    CommandResult selected = session.selectCurrent(); // a copy: the photo stays in 精修
    ASSERT_EQ(selected.moves.size(), 1u);
    EXPECT_TRUE(selected.moves[0].copied);
    EXPECT_TRUE(tree.exists(customer + "/精修/" + copied));
    EXPECT_TRUE(tree.exists(customer + "/入库/" + copied));

    session.chooseSource(customer);
    EXPECT_TRUE(said(session.undoLast()).empty());
    EXPECT_EQ(session.sourceFolder(), customer + "/精修");
    EXPECT_EQ(session.currentName(), copied);
    EXPECT_FALSE(tree.exists(customer + "/入库/" + copied));
    EXPECT_TRUE(tree.exists(customer + "/精修/" + copied));
}

TEST_F(Session, DeleteKeepsThePhotoAndAChangedFileRefusesTheUndo)
{
    makeCustomer(2, "/精修");
    open("精修");
    std::string deleted = session.currentName();
    EXPECT_TRUE(said(session.deleteCurrent()).empty());
    EXPECT_TRUE(tree.exists(customer + "/.回收站/" + deleted));
    EXPECT_EQ(session.photoList().size(), 1u);

    tree.writeFile(customer + "/精修/" + deleted, "taken by another station");
    EXPECT_EQ(said(session.undoLast()), std::vector<std::string>{"相片已被移动或改动，不能撤销"});
    EXPECT_TRUE(tree.exists(customer + "/.回收站/" + deleted));
    EXPECT_EQ(session.undoableCommands(), 0u);
}

TEST_F(Session, APhotoGoneMeanwhileLeavesTheList)
{
    makeCustomer(3);
    open();
    std::string gone = session.currentName();
    ::unlink(tree.path(customer + "/" + gone).c_str());
    EXPECT_EQ(said(session.selectCurrent()),
              std::vector<std::string>{"相片已不在原处，已从列表中去掉"});
    EXPECT_EQ(session.photoList().size(), 2u);
    EXPECT_NE(session.currentName(), gone);
}

TEST_F(Session, AnotherCustomerBeginsWithNothingToUndoAndNothingOfTheFirst)
{
    makeCustomer(2);
    tree.makeFolder("李四");
    tree.writePhoto("李四/c.jpg");
    open();
    session.selectCurrent();
    ASSERT_EQ(session.undoableCommands(), 1u);
    int shownBefore = shownChanges;

    session.openCustomer("李四");
    EXPECT_GT(shownChanges, shownBefore);
    EXPECT_EQ(session.undoableCommands(), 0u);
    EXPECT_EQ(session.sourceFolders(), std::vector<std::string>{"李四"});
    EXPECT_TRUE(session.projectFolders().empty());
    EXPECT_EQ(session.photoList(), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(said(session.undoLast()), std::vector<std::string>{"没有可以撤销的选定或删除"});
}

// The overview of the originals keeps the picks at their places in shoot order, marked; of any
// other folder it lists that folder's photos alone. The shown entry follows the session.
TEST_F(Session, TheOverviewKeepsPicksFromTheOriginalsAtTheirPlaces)
{
    makeCustomer(12);
    tree.writePhoto(customer + "/入库/p10.jpg"); // same name as an original: the original shows
    open();
    session.showNext(); // p2
    session.selectCurrent();
    for (int i = 0; i < 8; ++i)
        session.showNext();
    ASSERT_EQ(session.currentName(), "p11.jpg");
    session.selectCurrent(); // now on p12

    auto listed = [](const selvana::catalogue::Overview &overview) {
        std::vector<std::string> names;
        for (const selvana::catalogue::OverviewEntry &entry : overview.entries)
            names.push_back((entry.pick ? "*" : "") + entry.name);
        return names;
    };
    selvana::catalogue::Overview overview = session.overview();
    EXPECT_EQ(
        listed(overview),
        (std::vector<std::string>{"p1.jpg", "*p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg",
                                  "p7.jpg", "p8.jpg", "p9.jpg", "p10.jpg", "*p11.jpg", "p12.jpg"}));
    EXPECT_EQ(overview.shown, 11);
    EXPECT_EQ(overview.entries[1].path, tree.path(customer + "/入库/p2.jpg"));
    EXPECT_EQ(overview.entries[9].path, tree.path(customer + "/p10.jpg"));

    session.chooseSource(customer + "/入库");
    EXPECT_EQ(listed(session.overview()),
              (std::vector<std::string>{"p2.jpg", "p10.jpg", "p11.jpg"}));
}

// The strip numbers the shoot as the overview does: on every entry (a pick too, one at either end
// and one beside a same-named original), with the originals as the source and with another.
TEST_F(Session, TheShootIsNumberedAsTheOverviewNumbersIt)
{
    makeCustomer(12);
    tree.writePhoto(customer + "/入库/p10.jpg"); // same name as an original: the original counts
    tree.writePhoto(customer + "/入库/p0.jpg");  // before every original
    tree.writePhoto(customer + "/入库/p99.jpg"); // after every original
    open();
    session.showNext(); // p2
    session.selectCurrent();
    for (const char *source : {"", "/入库"}) {
        if (*source)
            session.chooseSource(customer + source);
        Overview shoot = session.overview();
        ASSERT_FALSE(shoot.entries.empty()) << source;
        for (int entry = 0; entry < int(shoot.entries.size()); ++entry) {
            session.showOverviewEntry(entry);
            StationSession::ShootNumber number = session.shootNumber();
            EXPECT_EQ(number.position, entry + 1) << source << " " << shoot.entries[entry].name;
            EXPECT_EQ(number.count, shoot.entries.size()) << source;
        }
    }
    EXPECT_EQ(session.shootNumber().count, 4u); // 入库 alone: p0, p2, p10, p99
}

// A pick shown from the overview: the full view shows it from the project folder, marked; Enter
// leaves it where it is; paging goes on from its place; Delete takes it back into the shoot.
TEST_F(Session, APickShownFromTheOverviewPagesFromItsPlaceAndDeleteTakesItBack)
{
    makeCustomer(4);
    open();
    session.showNext();
    session.selectCurrent(); // p2 picked; p3 shown
    std::vector<std::string> filesBefore = tree.photosIn(customer + "/入库");

    ASSERT_TRUE(session.showOverviewEntry(1).messages.empty());
    EXPECT_TRUE(session.showsPick());
    EXPECT_EQ(session.currentPhotoPath(), tree.path(customer + "/入库/p2.jpg"));
    EXPECT_TRUE(session.currentIsSelected());
    EXPECT_EQ(session.overview().shown, 1);
    EXPECT_TRUE(session.selectCurrent().messages.empty());
    EXPECT_EQ(tree.photosIn(customer + "/入库"), filesBefore);
    EXPECT_EQ(session.photoList().size(), 3u);

    session.showNext();
    EXPECT_EQ(session.currentName(), "p3.jpg");
    session.showOverviewEntry(1);
    session.showPrevious();
    EXPECT_EQ(session.currentName(), "p1.jpg");
    session.showOverviewEntry(3);
    EXPECT_FALSE(session.showsPick());
    EXPECT_EQ(session.currentName(), "p4.jpg");
    EXPECT_EQ(session.position(), 3);

    // Delete on the pick: back into the originals at its place, shown there; undo picks it again.
    session.showOverviewEntry(1);
    ASSERT_TRUE(session.deleteCurrent().messages.empty());
    EXPECT_FALSE(tree.exists(customer + "/入库/p2.jpg"));
    EXPECT_TRUE(tree.exists(customer + "/p2.jpg"));
    EXPECT_FALSE(session.showsPick());
    EXPECT_EQ(session.currentName(), "p2.jpg");
    EXPECT_EQ(session.position(), 2);
    ASSERT_TRUE(session.undoLast().messages.empty());
    EXPECT_TRUE(tree.exists(customer + "/入库/p2.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/p2.jpg"));
}

// The project folder the customer chose is kept in their 选片.ini beside the package size, and
// is the default when the customer is opened again, on this or another station.
TEST_F(Session, TheChosenProjectFolderIsTheDefaultNextTime)
{
    makeCustomer(1);
    tree.makeFolder(customer + "/精修2");
    tree.writeFile(customer + "/选片.ini", "[选片]\r\n套餐张数=30\r\n");
    session.openCustomer(customer);
    ASSERT_EQ(session.projectFolder(), customer + "/精修");
    session.chooseProject(customer + "/精修"); // no other choice: nothing to keep
    EXPECT_EQ(tree.readFile(customer + "/选片.ini"), "[选片]\r\n套餐张数=30\r\n");

    session.chooseProject(customer + "/精修2");
    CustomerChoices kept = readCustomerChoices(tree.path(customer));
    EXPECT_EQ(kept.lastProjectFolder, "精修2");
    EXPECT_EQ(kept.packageSize, 30);
    StationSession otherStation{files};
    otherStation.setPhotoRoot(tree.root());
    otherStation.openCustomer(customer);
    EXPECT_EQ(otherStation.projectFolder(), customer + "/精修2");

    // A kept folder that is gone (renamed by the studio) gives the usual default.
    ::rename(tree.path(customer + "/精修2").c_str(), tree.path(customer + "/成品").c_str());
    otherStation.openCustomer(customer);
    EXPECT_EQ(otherStation.projectFolder(), customer + "/成品");
}

// The folder the picks go to is kept from the first pick, chosen by hand or not: a folder the
// studio adds beside it later does not take the next login's picks.
TEST_F(Session, TheFirstPickKeepsItsProjectFolder)
{
    makeCustomer(3);
    session.openCustomer(customer);
    ASSERT_EQ(session.projectFolder(), customer + "/精修");
    EXPECT_FALSE(tree.exists(customer + "/选片.ini")); // opening alone keeps nothing
    ASSERT_TRUE(session.selectCurrent().messages.empty());
    EXPECT_EQ(tree.readFile(customer + "/选片.ini"), "[选片]\n项目文件夹=精修\n");

    tree.makeFolder(customer + "/相册"); // comes before 精修
    StationSession nextLogin{files};
    nextLogin.setPhotoRoot(tree.root());
    nextLogin.openCustomer(customer);
    EXPECT_EQ(nextLogin.projectFolder(), customer + "/精修");
    EXPECT_EQ(nextLogin.selectedCount(), 1);
    ASSERT_TRUE(nextLogin.selectCurrent().messages.empty());
    EXPECT_EQ(tree.photosIn(customer + "/精修").size(), 2u);
    EXPECT_TRUE(tree.photosIn(customer + "/相册").empty());
}

// Taking a pick back (Delete with the project folder as the source): a photo goes back among the
// originals only when the station moved it from there and nothing there has its name; anything
// else goes into ".回收站" and no original is touched. Each row runs with the customer's pick
// record as the station keeps it, without one and with a damaged one (both judged by the rule
// without a record), and checks every photo of the customer by hash after the take-back, after
// its undo, and after taking it back again (the undo gave the record back).
enum class Goes { toOriginals, toBin };
enum class Record { kept, missing, damaged };

struct TakeBackCase {
    const char *name;
    std::vector<std::pair<std::string, QColor>> originals; // before any pick
    bool picked = false;                                   // pick.jpg selected into 精修
    bool pickUndone = false;                               // and that select undone
    // Written (a retoucher's, the studio's) and renamed by hand after the picks, under the
    // customer: folder/name.
    std::vector<std::pair<std::string, QColor>> studio = {};
    std::vector<std::pair<std::string, std::string>> studioMoves = {};
    Goes withRecord = Goes::toBin;
    Goes withoutRecord = Goes::toBin;
};

using TakeBackRun = std::tuple<TakeBackCase, Record>;

class TakeBack : public Session, public ::testing::WithParamInterface<TakeBackRun>
{
  protected:
    // A hash of every photo of the customer's folders and bin, by folder/name ("" for the
    // originals).
    std::map<std::string, std::string> customerFiles() const
    {
        std::map<std::string, std::string> hashes;
        for (std::string folder : {"", "入库/", "精修/", ".回收站/"})
            for (const std::string &name : tree.photosIn(customer + "/" + folder))
                hashes[folder + name] =
                    QCryptographicHash::hash(
                        QByteArray::fromStdString(tree.readFile(customer + "/" + folder + name)),
                        QCryptographicHash::Sha256)
                        .toHex()
                        .toStdString();
        return hashes;
    }

    void showInTheProjectFolder(const std::string &name)
    {
        session.chooseSource(customer + "/精修");
        session.showListed(name);
        ASSERT_EQ(session.currentName(), name);
    }
};

std::string takeBackRunName(const ::testing::TestParamInfo<TakeBackRun> &info)
{
    static const char *records[] = {"WithTheRecord", "WithoutARecord", "WithADamagedRecord"};
    return std::string(std::get<0>(info.param).name) +
           records[static_cast<int>(std::get<1>(info.param))];
}

TEST_P(TakeBack, OnlyThePhotoTheStationMovedReturnsAndNoOriginalIsTouched)
{
    const auto &[c, record] = GetParam();
    makeCustomer(0);
    tree.writePhoto(customer + "/a.jpg", QSize(40, 30), Qt::gray);
    for (const auto &[name, colour] : c.originals)
        tree.writePhoto(customer + "/" + name, QSize(40, 30), colour);
    session.openCustomer(customer);
    session.chooseProject(customer + "/精修");
    // The record keeps 精修 from the first pick moved there on.
    session.showListed("a.jpg");
    ASSERT_EQ(session.selectCurrent().moves.size(), 1u);
    if (c.picked) {
        session.showListed("pick.jpg");
        ASSERT_EQ(session.selectCurrent().moves.size(), 1u);
        if (c.pickUndone)
            ASSERT_TRUE(said(session.undoLast()).empty());
    }
    for (const auto &[name, colour] : c.studio)
        tree.writePhoto(customer + "/" + name, QSize(48, 36), colour);
    for (const auto &[from, to] : c.studioMoves)
        ASSERT_EQ(::rename(tree.path(customer + "/" + from).c_str(),
                           tree.path(customer + "/" + to).c_str()),
                  0);
    const std::string recordFile = customer + "/" + pickRecordFileName;
    ASSERT_TRUE(tree.exists(recordFile));
    const char garbage[] = "\0\xff选片记录 1\nmoved\t精修\tpick.jpg\t0\t0\n";
    const std::string damage(garbage, sizeof garbage - 1);
    if (record == Record::missing)
        ASSERT_EQ(::unlink(tree.path(recordFile).c_str()), 0);
    if (record == Record::damaged)
        tree.writeFile(recordFile, damage);
    showInTheProjectFolder("pick.jpg");
    const std::map<std::string, std::string> before = customerFiles();

    EXPECT_TRUE(said(session.deleteCurrent()).empty());
    Goes goes = record == Record::kept ? c.withRecord : c.withoutRecord;
    std::map<std::string, std::string> expected = before;
    expected.erase("精修/pick.jpg");
    expected[goes == Goes::toOriginals ? "pick.jpg" : ".回收站/pick.jpg"] =
        before.at("精修/pick.jpg");
    EXPECT_EQ(customerFiles(), expected);

    EXPECT_TRUE(said(session.undoLast()).empty());
    EXPECT_EQ(customerFiles(), before);
    showInTheProjectFolder("pick.jpg");
    EXPECT_TRUE(said(session.deleteCurrent()).empty());
    EXPECT_EQ(customerFiles(), expected);
    if (record == Record::damaged)
        EXPECT_EQ(tree.readFile(recordFile), damage); // never written over
    EXPECT_EQ(tree.exists(recordFile), record != Record::missing);
}

INSTANTIATE_TEST_SUITE_P(
    Session, TakeBack,
    ::testing::Combine(
        ::testing::Values(
            TakeBackCase{.name = "ARealPick",
                         .originals = {{"pick.jpg", Qt::red}},
                         .picked = true,
                         .withRecord = Goes::toOriginals,
                         .withoutRecord = Goes::toOriginals},
            // Another photo under the same name is no copy of it.
            TakeBackCase{.name = "ARealPickBesideAnotherPhotoOfItsNameInStockIn",
                         .originals = {{"pick.jpg", Qt::red}},
                         .picked = true,
                         .studio = {{"入库/pick.jpg", Qt::green}},
                         .withRecord = Goes::toOriginals,
                         .withoutRecord = Goes::toOriginals},
            TakeBackCase{.name = "ACopyOfStockIn",
                         .originals = {},
                         .studio = {{"入库/pick.jpg", Qt::red}, {"精修/pick.jpg", Qt::red}}},
            TakeBackCase{.name = "ARetouchedCopyWithItsOriginalThere",
                         .originals = {{"pick.jpg", Qt::green}},
                         .studio = {{"精修/pick.jpg", Qt::red}}},
            // Retouched in place after the pick: without the record it passes for the original.
            TakeBackCase{.name = "APickRetouchedInPlace",
                         .originals = {{"pick.jpg", Qt::green}},
                         .picked = true,
                         .studio = {{"精修/pick.jpg", Qt::red}},
                         .withoutRecord = Goes::toOriginals},
            // Like a studio's IMG_0002_修.jpg: nowhere else, and never among the originals.
            TakeBackCase{.name = "TheStudiosOwnFile",
                         .originals = {},
                         .studio = {{"精修/pick.jpg", Qt::red}},
                         .withoutRecord = Goes::toOriginals},
            // The undone select left the record: the same photo moved there by hand is not a pick.
            TakeBackCase{.name = "AnUndonePickMovedThereByHand",
                         .originals = {{"pick.jpg", Qt::red}},
                         .picked = true,
                         .pickUndone = true,
                         .studioMoves = {{"pick.jpg", "精修/pick.jpg"}},
                         .withoutRecord = Goes::toOriginals}),
        ::testing::Values(Record::kept, Record::missing, Record::damaged)),
    takeBackRunName);

// Delete on a pick shown from the overview (the originals the source) takes it back too.
TEST_F(Session, APickTakenBackWhileTheOriginalsAreShownJoinsTheirListInItsPlace)
{
    makeCustomer(3);
    open();
    session.chooseProject(customer + "/精修");
    session.showNext();
    std::string picked = session.currentName();
    std::string bytes = tree.readFile(customer + "/" + picked);
    session.selectCurrent();
    ASSERT_TRUE(session.showOverviewEntry(1).messages.empty());
    ASSERT_TRUE(session.showsPick());

    EXPECT_TRUE(said(session.deleteCurrent()).empty());
    EXPECT_EQ(tree.readFile(customer + "/" + picked), bytes);
    EXPECT_FALSE(tree.exists(customer + "/精修/" + picked));
    EXPECT_FALSE(tree.exists(customer + "/.回收站/" + picked));
    EXPECT_EQ(session.photoList(), tree.photosIn(customer));
    EXPECT_FALSE(session.showsPick());
    EXPECT_EQ(session.currentName(), picked);
    EXPECT_EQ(session.selectedCount(), 0);

    EXPECT_TRUE(said(session.undoLast()).empty());
    EXPECT_EQ(tree.readFile(customer + "/精修/" + picked), bytes);
    EXPECT_EQ(session.photoList().size(), 2u);
    EXPECT_EQ(session.selectedCount(), 1);
    EXPECT_EQ(said(session.takeBackPick("none.jpg")),
              std::vector<std::string>{"相片已不在原处，已从列表中去掉"});
}

TEST_F(Session, PicksPastThePackageAllHappenAndTheFirstOneSaysByHowMany)
{
    makeCustomer(6);
    tree.writeFile(customer + "/选片.ini", "[选片]\r\n套餐张数=2\r\n加片单价=30\r\n");
    open();
    ASSERT_EQ(session.packageSize(), 2);
    std::vector<std::vector<std::string>> saidPerPick;
    for (int pick = 1; pick <= 4; ++pick)
        saidPerPick.push_back(said(session.selectCurrent()));
    EXPECT_EQ(saidPerPick,
              (std::vector<std::vector<std::string>>{{}, {}, {"已选3/2张 超出1张 30元"}, {}}));
    EXPECT_EQ(session.selectedCount(), 4);

    // A new package counts afresh: the next pick past it says so again, with the new excess.
    ASSERT_TRUE(session.setPackageSize(3));
    EXPECT_EQ(said(session.selectCurrent()), std::vector<std::string>{"已选5/3张 超出2张 60元"});
    EXPECT_NE(tree.readFile(customer + "/选片.ini").find("套餐张数=3"), std::string::npos);

    session.openCustomer(customer); // the package is read when the customer is opened
    EXPECT_EQ(session.packageSize(), 3);
    tree.writeFile(customer + "/选片.ini", "[选片]\n套餐张数=三十\n");
    session.openCustomer(customer);
    EXPECT_EQ(session.packageSize(), std::nullopt);
}

TEST_F(Session, UppercaseJpgIsAPhotoAndFolderIsNot)
{
    tree.makeFolder(customer);
    tree.writePhoto(customer + "/A.JPG");
    tree.makeFolder(customer + "/x.jpg");
    session.openCustomer(customer);
    EXPECT_EQ(session.photoList(), std::vector<std::string>{"A.JPG"});
}

TEST_F(Session, SelectFromOriginalsReplacesSameNameInProject)
{
    makeCustomer(1);
    tree.writePhoto(customer + "/入库/p1.jpg", QSize(8, 8), Qt::black);
    std::string original = tree.readFile(customer + "/p1.jpg");
    open();
    session.selectCurrent();
    EXPECT_EQ(tree.readFile(customer + "/入库/p1.jpg"), original);
    EXPECT_FALSE(tree.exists(customer + "/p1.jpg"));
}

TEST_F(Session, SelectIntoTheSameFolderLeavesTheFileAndPagesOn)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg");
    tree.writePhoto(customer + "/入库/b.jpg");
    open("入库");
    std::string bytes = tree.readFile(customer + "/入库/a.jpg");
    struct stat before {
    };
    ::stat(tree.path(customer + "/入库/a.jpg").c_str(), &before);
    while (session.currentName() != "a.jpg")
        session.showNext();
    int index = session.position();

    EXPECT_TRUE(said(session.selectCurrent()).empty());

    struct stat after {
    };
    ::stat(tree.path(customer + "/入库/a.jpg").c_str(), &after);
    EXPECT_EQ(tree.readFile(customer + "/入库/a.jpg"), bytes);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(session.position(), index % 2 + 1);
}

TEST_F(Session, StockInNamedInCodePage936IsStockIn)
{
    std::string cp936StockIn = customer + "/\xC8\xEB\xBF\xE2";
    tree.makeFolder(cp936StockIn);
    tree.writePhoto(cp936StockIn + "/a.jpg");
    session.openCustomer(customer);
    session.chooseSource(cp936StockIn);
    session.deleteCurrent();
    EXPECT_TRUE(tree.exists(customer + "/a.jpg"));
}
