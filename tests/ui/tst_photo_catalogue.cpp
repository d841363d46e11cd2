// Listings, the folder lists and the counters, on real folders.
#include "catalogue/photo_catalogue.h"
#include "station_fixture.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::catalogue;
using namespace selvana::ui;

using Catalogue = StationTest;

namespace
{
// Drops every name that starts with '.'. Names from a directory listing are never empty, so n[0]
// can always be read.
std::vector<std::string> withoutDotNames(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string &n) { return n[0] == '.'; });
    return names;
}
} // namespace

TEST_F(Catalogue, SubFoldersInShootOrderWithoutDotNames)
{
    // "x.jpg" is made as a folder, so it counts as a sub-folder despite its photo-like name, while
    // the file a.jpg does not.
    for (const char *folder : {"张三/.cache", "张三/入库", "张三/精修", "张三/隐藏", "张三/x.jpg"})
        tree.makeFolder(folder);
    tree.writePhoto("张三/a.jpg");

    std::string folder = tree.path("张三");
    std::vector<std::string> list;
    // false asks for bare names. With true, as below, each entry is the folder's path followed by
    // the name.
    int count = listSubFolders(folder, list, false);

    // The folder argument is taken by reference and comes back ending in "/".
    EXPECT_EQ(folder, tree.path("张三/")); // the trailing "/" is written back
    EXPECT_EQ(list, (std::vector<std::string>{"x.jpg", "入库", "精修", "隐藏"}));
    EXPECT_EQ(count, 4);

    std::vector<std::string> full;
    listSubFolders(folder, full, true);
    EXPECT_EQ(full.front(), folder + list.front());
}

// The trailing slash is removed first. Two calls in a row show that it is added back once and
// never doubled.
TEST_F(Catalogue, PhotoRootGetsTrailingSlashOnce)
{
    std::string root = tree.root();
    root.pop_back();
    std::vector<std::string> list;
    listSubFolders(root, list, false);
    EXPECT_EQ(root, tree.root());
    listSubFolders(root, list, false);
    EXPECT_EQ(root, tree.root());
}

TEST_F(Catalogue, MissingFolderListsNothing)
{
    // A folder that does not exist gives a count of 0 from both listings and no error.
    std::string folder = tree.path("nobody");
    std::vector<std::string> list;
    EXPECT_EQ(listSubFolders(folder, list, false), 0);
    EXPECT_EQ(listFiles(folder, "*.jpg", list, false), 0);
}

TEST_F(Catalogue, ProjectListAndSelectedCount)
{
    tree.makeFolder("张三/.cache");
    tree.makeFolder("张三/入库");
    tree.makeFolder("张三/精修");
    // Of the five entries in 精修, only a.jpg and B.JPG are photos, so the count below is 2: the
    // folder named x.jpg and notes.txt are left out.
    tree.makeFolder("张三/精修/x.jpg"); // a folder is not a photo
    tree.writePhoto("张三/精修/a.jpg");
    tree.writePhoto("张三/精修/B.JPG");
    tree.writeFile("张三/精修/notes.txt", "x");

    commands.showCustomer(customer);
    std::vector<std::string> expected;
    // Built from what is on disk with the dot names removed, then checked against the two entries
    // the project list must show.
    for (const std::string &name : withoutDotNames(tree.foldersIn("张三")))
        expected.push_back("张三/" + name);
    ASSERT_EQ(screenControls.itemCount(mainWindow::projectList), 2);
    EXPECT_EQ(expected, (std::vector<std::string>{"张三/入库", "张三/精修"}));
    // The stock-in folder comes first in shoot order, but is never the default project.
    EXPECT_EQ(screenControls.index(mainWindow::projectList), 1);
    EXPECT_EQ(text(mainWindow::projectList), "张三/精修");

    choose(mainWindow::projectList, "张三/精修"); // the user's choice refreshes the count
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选2张");
    choose(mainWindow::projectList, "张三/入库");
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选0张");
}

TEST_F(Catalogue, CustomerWithoutSubFoldersHasEmptyProjectList)
{
    // A customer folder with no sub-folders gives an empty list with no current item: index -1 and
    // empty text.
    tree.makeFolder("张三");
    commands.showCustomer(customer);
    EXPECT_EQ(screenControls.itemCount(mainWindow::projectList), 0);
    EXPECT_EQ(screenControls.index(mainWindow::projectList), -1);
    EXPECT_EQ(text(mainWindow::projectList), "");
}

TEST_F(Catalogue, TotalCountsThePhotoList)
{
    tree.makeFolder("张三/入库");
    commands.showCustomer(customer);
    // The total is still 0 after the photos are written. It is only refreshed when a folder is
    // chosen.
    EXPECT_EQ(text(mainWindow::totalLabel), "共0张");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree.writePhoto(std::string("张三/入库/") + name);
    choose(mainWindow::sourceList, "张三/入库");
    EXPECT_EQ(text(mainWindow::totalLabel), "共3张");
}

TEST_F(Catalogue, ListingOfManyFilesMatchesReaddir)
{
    tree.makeFolder("张三/入库");
    // 600 files, every third with an upper-case extension (p0, p3 and so on). The listing is
    // compared with photosIn over the whole folder.
    for (int i = 0; i < 600; ++i)
        tree.writeFile("张三/入库/p" + std::to_string(i) + (i % 3 ? ".jpg" : ".JPG"), "x");
    std::string folder = tree.path("张三/入库");
    std::vector<std::string> list;
    listFiles(folder, "*.jpg", list, false);
    EXPECT_EQ(list, tree.photosIn("张三/入库"));
}
