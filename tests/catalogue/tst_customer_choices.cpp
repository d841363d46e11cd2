// The customer's 选片.ini: the package the studio sold and the project folder last chosen.

#include "catalogue/customer_choices.h"
#include "files/codepage.h"
#include "files/ini_file.h"
#include "photo_tree.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::files;
using namespace selvana::catalogue;

namespace
{

// parsePackageSize accepts only plain positive decimal digits up to 100000. Zero, a sign, a
// trailing 张, an empty string, exponent notation, 100001 and a number past 64 bits all give no
// size.
TEST(CustomerChoices, PackageSizeAsTheStudioTypesIt)
{
    struct Case {
        const char *typed;
        std::optional<int> size;
    };
    for (const Case &c : {Case{"30", 30}, Case{"1", 1}, Case{"100000", 100000}, Case{"0", {}},
                          Case{"-3", {}}, Case{"30张", {}}, Case{"", {}}, Case{"1e3", {}},
                          Case{"100001", {}}, Case{"99999999999999999999", {}}})
        EXPECT_EQ(parsePackageSize(c.typed), c.size) << c.typed;
}

TEST(CustomerChoices, ReadsTheStudiosFileInEitherEncodingAndIgnoresBadValues)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    tree.makeFolder("李四");
    tree.makeFolder("王五");
    // The three customers get different files: UTF-8 with a byte-order mark, CRLF endings and
    // spaces round the equals sign; code page 936 with LF endings; and one whose package value is
    // written in Chinese numerals.
    tree.writeFile("张三/选片.ini", "\xEF\xBB\xBF[选片]\r\n套餐张数 = 30\r\n项目文件夹=精修\r\n");
    tree.writeFile("李四/选片.ini", utf8ToCp936Text("[选片]\n套餐张数=12\n项目文件夹=精修2\n"));
    tree.writeFile("王五/选片.ini", "[选片]\n套餐张数=三十\n");

    CustomerChoices zhang = readCustomerChoices(tree.path("张三"));
    EXPECT_EQ(zhang.packageSize, 30);
    EXPECT_EQ(zhang.lastProjectFolder, "精修");
    // A trailing slash on the folder path reads the same file.
    CustomerChoices li = readCustomerChoices(tree.path("李四/"));
    EXPECT_EQ(li.packageSize, 12);
    EXPECT_EQ(li.lastProjectFolder, "精修2");
    // A package value that parsePackageSize refuses reads as no package rather than failing the
    // whole read.
    EXPECT_EQ(readCustomerChoices(tree.path("王五")).packageSize, std::nullopt);
    // A folder with no 选片.ini yields empty choices: no package and an empty folder name.
    CustomerChoices none = readCustomerChoices(tree.path("nobody"));
    EXPECT_EQ(none.packageSize, std::nullopt);
    EXPECT_EQ(none.lastProjectFolder, "");
}

TEST(CustomerChoices, WritingOneValueKeepsEveryOtherLine)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    // The file opens with a comment line and has a 项目文件夹 key under a second section, so only the
    // [选片] section may change.
    std::string studioText = utf8ToCp936Text("; 工作人员的备注\r\n[选片]\r\n套餐张数=20\r\n"
                                             "[其他]\r\n项目文件夹=不是这个\r\n");
    tree.writeFile("张三/选片.ini", studioText);

    // The folder is written before the package. The result keeps 套餐张数 in its place with the new
    // value and adds 项目文件夹 after it, inside [选片] and ahead of [其他]. The comment, the CRLF endings,
    // the code page 936 encoding and the other section's same-named key all stay as they were.
    ASSERT_TRUE(writeLastProjectFolder(tree.path("张三"), "精修"));
    ASSERT_TRUE(writePackageSize(tree.path("张三"), 30));
    EXPECT_EQ(tree.readFile("张三/选片.ini"),
              utf8ToCp936Text("; 工作人员的备注\r\n[选片]\r\n套餐张数=30\r\n"
                              "项目文件夹=精修\r\n[其他]\r\n项目文件夹=不是这个\r\n"));

    // With no file yet, the write creates one holding only the section and the key, with LF
    // endings, and it reads back.
    tree.makeFolder("李四");
    ASSERT_TRUE(writePackageSize(tree.path("李四"), 8));
    EXPECT_EQ(tree.readFile("李四/选片.ini"), "[选片]\n套餐张数=8\n");
    EXPECT_EQ(readCustomerChoices(tree.path("李四")).packageSize, 8);
}

// The file as studios have it, and folder names as archives unpack them: after the station
// keeps a folder and a package, the bytes on disk are the studio's file in its own encoding with
// the two lines set, or the file untouched when it cannot be the customer's or cannot take them;
// what is read back names the folder on disk again.
TEST(CustomerChoices, OneFileOneEncodingWhateverTheStudioAndTheArchivesGiveIt)
{
    // The layouts are: none, no 选片.ini; file, a plain file; readOnly, mode 0444; link, a symbolic
    // link to another customer's file; folder, a directory in the file's place; huge, a file grown
    // to 50 MB.
    enum class Layout { none, file, readOnly, link, folder, huge };
    // These are the code page 936 bytes for 丙, used as a folder name on disk that is not UTF-8.
    const std::string cp936Name = utf8ToCp936Text("丙");
    const std::string studioUtf8 = "; 备注\n[选片]\n套餐张数=20\n";
    const std::string studioCrlf = "\xEF\xBB\xBF; 备注\r\n[选片]\r\n套餐张数=20\r\n";
    // As the expected after value, this marks that both writes must fail and leave every file in
    // the tree byte for byte as before.
    const std::string keptUnchanged = "(unchanged)";
    // A folder name is written in the file's own encoding, so a 936 name in a UTF-8 file becomes 丙
    // and 精修 in a 936 file is converted. A name with a line break, or one in no encoding, is
    // refused while the package is still written. A mixed-encoding, read-only, 50 MB, linked or
    // directory file refuses both writes. Of these, only the read-only and mixed files still read
    // their package 20, and only the mixed file reads its folder back.
    struct Case {
        const char *what;
        Layout layout;
        std::string before; // the file's bytes
        std::string folder; // the project folder's name on disk
        bool folderKept;
        std::string after; // the file's bytes once the folder and the package 30 were kept
        std::optional<int> packageRead;
        std::string folderRead;
    } cases[] = {
        {"no file yet", Layout::none, "", "精修", true, "[选片]\n项目文件夹=精修\n套餐张数=30\n",
         30, "精修"},
        {"UTF-8", Layout::file, studioUtf8, "精修", true,
         "; 备注\n[选片]\n套餐张数=30\n项目文件夹=精修\n", 30, "精修"},
        {"byte-order mark and CRLF", Layout::file, studioCrlf, "精修", true,
         "\xEF\xBB\xBF; 备注\r\n[选片]\r\n套餐张数=30\r\n项目文件夹=精修\r\n", 30, "精修"},
        {"code page 936", Layout::file, utf8ToCp936Text(studioCrlf.substr(3)), "精修", true,
         utf8ToCp936Text("; 备注\r\n[选片]\r\n套餐张数=30\r\n项目文件夹=精修\r\n"), 30, "精修"},
        {"936 folder in a UTF-8 file", Layout::file, studioUtf8, cp936Name, true,
         "; 备注\n[选片]\n套餐张数=30\n项目文件夹=丙\n", 30, cp936Name},
        {"936 folder in a 936 file", Layout::file, utf8ToCp936Text(studioUtf8), cp936Name, true,
         utf8ToCp936Text("; 备注\n[选片]\n套餐张数=30\n项目文件夹=丙\n"), 30, cp936Name},
        {"UTF-8 folder in a 936 file", Layout::file, utf8ToCp936Text(studioUtf8), "精修", true,
         utf8ToCp936Text("; 备注\n[选片]\n套餐张数=30\n项目文件夹=精修\n"), 30, "精修"},
        {"a line break in the name", Layout::file, studioUtf8, "x\n套餐张数=1", false,
         "; 备注\n[选片]\n套餐张数=30\n", 30, ""},
        {"a name in no encoding", Layout::file, studioUtf8, "\xFF\xFE", false,
         "; 备注\n[选片]\n套餐张数=30\n", 30, ""},
        // As an earlier station left it: a raw 936 name in a UTF-8 file. Each line still reads.
        {"lines in two encodings", Layout::file, studioUtf8 + "项目文件夹=" + cp936Name + "\n",
         cp936Name, false, keptUnchanged, 20, cp936Name},
        {"read-only", Layout::readOnly, studioUtf8, "精修", false, keptUnchanged, 20, ""},
        {"50 MB", Layout::huge, studioUtf8, "精修", false, keptUnchanged, {}, ""},
        {"a link to another customer's file",
         Layout::link,
         studioUtf8,
         "精修",
         false,
         keptUnchanged,
         {},
         ""},
        {"a folder", Layout::folder, "", "精修", false, keptUnchanged, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PhotoTree tree;
        // The project folder is made under customer 乙, so in some cases its name on disk is raw
        // code page 936 bytes.
        tree.makeFolder("乙/" + c.folder);
        // Qt cannot name a folder that is not UTF-8 to remove it with the tree.
        auto removeFolder = qScopeGuard([&] { ::rmdir(tree.path("乙/" + c.folder).c_str()); });
        const std::string file = "乙/选片.ini";
        if (c.layout == Layout::link) {
            tree.makeFolder("丁");
            tree.writeFile("丁/选片.ini", c.before);
            // The relative link points 乙's 选片.ini at 丁's file, so a write through it would change
            // another customer's file.
            ASSERT_EQ(::symlink("../丁/选片.ini", tree.path(file).c_str()), 0);
        } else if (c.layout == Layout::folder) {
            tree.makeFolder(file);
        } else if (c.layout != Layout::none) {
            // Mode 0660 on a writable file lets the later check see that a rewrite keeps the
            // file's existing mode.
            tree.writeFile(file, c.before);
            ::chmod(tree.path(file).c_str(), c.layout == Layout::readOnly ? 0444 : 0660);
        }
        // truncate extends the file with zero bytes to 50 MB, so the size alone decides the case.
        if (c.layout == Layout::huge)
            ASSERT_EQ(::truncate(tree.path(file).c_str(), 50 << 20), 0);
        // This snapshots every file in the tree, for the cases where both writes must leave it
        // unchanged.
        std::map<std::string, std::string> untouched = tree.contentsOf("");

        // Each write returns whether its value was kept, so the expected results differ per case.
        EXPECT_EQ(writeLastProjectFolder(tree.path("乙"), c.folder), c.folderKept);
        EXPECT_EQ(writePackageSize(tree.path("乙"), 30), c.after != keptUnchanged);
        if (c.after == keptUnchanged) {
            EXPECT_EQ(tree.contentsOf(""), untouched);
        } else {
            EXPECT_EQ(tree.readFile(file), c.after);
            struct stat status {
            };
            ASSERT_EQ(::stat(tree.path(file).c_str(), &status), 0);
            // A newly created file gets 0644, while an existing file keeps the 0660 it was given.
            EXPECT_EQ(status.st_mode & 0777, c.layout == Layout::none ? 0644u : 0660u);
        }
        // Reading back returns the folder's name as it is on disk, so 丙 written in the file reads
        // as the raw code page 936 bytes again.
        CustomerChoices read = readCustomerChoices(tree.path("乙"));
        EXPECT_EQ(read.packageSize, c.packageRead);
        EXPECT_EQ(read.lastProjectFolder, c.folderRead);

        if (c.after == keptUnchanged)
            continue;
        // Kept again, as each pick keeps its folder: the file is not rewritten.
        std::map<std::string, std::string> kept = tree.contentsOf("");
        writeLastProjectFolder(tree.path("乙"), c.folder);
        writePackageSize(tree.path("乙"), 30);
        EXPECT_EQ(tree.contentsOf(""), kept);
    }
}

// iniTextWithValue returns the text with one key set in the given section, and the result must
// read back through iniValueFromText.
TEST(IniText, SetsAValueWhereverTheKeyStands)
{
    struct Case {
        const char *before;
        const char *after;
    };
    // An empty text gains the section and key. Section and key match regardless of case and
    // surrounding spaces, and the whole line, inline comment included, becomes k=v. A missing key
    // goes after the section's last non-blank line. A final line without a newline gets one before
    // a new section is added. A key behind ; is a comment and does not count.
    for (const Case &c : {
             Case{"", "[s]\nk=v\n"},
             Case{"[s]\nk=old\n", "[s]\nk=v\n"},
             Case{"[S]\n K = old ; keep\n", "[S]\nk=v\n"},
             Case{"[a]\nx=1\n\n[s]\ny=2\n\n[b]\n", "[a]\nx=1\n\n[s]\ny=2\nk=v\n\n[b]\n"},
             Case{"[a]\nk=1", "[a]\nk=1\n[s]\nk=v\n"},
             Case{"[s]\n;k=old\n", "[s]\n;k=old\nk=v\n"},
         }) {
        std::optional<std::string> after = iniTextWithValue(c.before, "s", "k", "v");
        ASSERT_TRUE(after) << c.before;
        EXPECT_EQ(*after, c.after) << c.before;
        // The empty last argument is the default, so reading "v" proves the key was found.
        EXPECT_EQ(iniValueFromText(*after, "s", "k", ""), "v") << c.before;
    }
}

} // namespace
