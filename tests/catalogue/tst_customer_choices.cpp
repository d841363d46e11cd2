// The customer's 选片.ini: the package the studio sold and the project folder last chosen.

#include "catalogue/customer_choices.h"
#include "files/codepage.h"
#include "files/ini_file.h"
#include "photo_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace selvana::files;
using namespace selvana::catalogue;

namespace
{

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
    tree.writeFile("张三/选片.ini", "\xEF\xBB\xBF[选片]\r\n套餐张数 = 30\r\n项目文件夹=精修\r\n");
    tree.writeFile("李四/选片.ini", utf8ToCp936Text("[选片]\n套餐张数=12\n项目文件夹=精修2\n"));
    tree.writeFile("王五/选片.ini", "[选片]\n套餐张数=三十\n");

    CustomerChoices zhang = readCustomerChoices(tree.path("张三"));
    EXPECT_EQ(zhang.packageSize, 30);
    EXPECT_EQ(zhang.lastProjectFolder, "精修");
    CustomerChoices li = readCustomerChoices(tree.path("李四/"));
    EXPECT_EQ(li.packageSize, 12);
    EXPECT_EQ(li.lastProjectFolder, "精修2");
    EXPECT_EQ(readCustomerChoices(tree.path("王五")).packageSize, std::nullopt);
    CustomerChoices none = readCustomerChoices(tree.path("nobody"));
    EXPECT_EQ(none.packageSize, std::nullopt);
    EXPECT_EQ(none.lastProjectFolder, "");
}

TEST(CustomerChoices, WritingOneValueKeepsEveryOtherLine)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    std::string studioText = utf8ToCp936Text("; 工作人员的备注\r\n[选片]\r\n套餐张数=20\r\n"
                                             "[其他]\r\n项目文件夹=不是这个\r\n");
    tree.writeFile("张三/选片.ini", studioText);

    ASSERT_TRUE(writeLastProjectFolder(tree.path("张三"), "精修"));
    ASSERT_TRUE(writePackageSize(tree.path("张三"), 30));
    EXPECT_EQ(tree.readFile("张三/选片.ini"),
              "; 工作人员的备注\r\n[选片]\r\n套餐张数=30\r\n"
              "项目文件夹=精修\r\n[其他]\r\n项目文件夹=不是这个\r\n");

    tree.makeFolder("李四");
    ASSERT_TRUE(writePackageSize(tree.path("李四"), 8));
    EXPECT_EQ(tree.readFile("李四/选片.ini"), "[选片]\n套餐张数=8\n");
    EXPECT_EQ(readCustomerChoices(tree.path("李四")).packageSize, 8);
}

TEST(CustomerChoices, AFileThatCannotBeReadIsNeverReplaced)
{
    PhotoTree tree;
    tree.makeFolder("张三/选片.ini"); // a folder in the file's place
    EXPECT_FALSE(writePackageSize(tree.path("张三"), 30));
    struct stat status {
    };
    ASSERT_EQ(::lstat(tree.path("张三/选片.ini").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST(IniText, SetsAValueWhereverTheKeyStands)
{
    struct Case {
        const char *before;
        const char *after;
    };
    for (const Case &c : {
             Case{"", "[s]\nk=v\n"},
             Case{"[s]\nk=old\n", "[s]\nk=v\n"},
             Case{"[S]\n K = old ; keep\n", "[S]\nk=v\n"},
             Case{"[a]\nx=1\n\n[s]\ny=2\n\n[b]\n", "[a]\nx=1\n\n[s]\ny=2\nk=v\n\n[b]\n"},
             Case{"[a]\nk=1", "[a]\nk=1\n[s]\nk=v\n"},
             Case{"[s]\n;k=old\n", "[s]\n;k=old\nk=v\n"},
         }) {
        std::string after = iniTextWithValue(c.before, "s", "k", "v");
        EXPECT_EQ(after, c.after) << c.before;
        EXPECT_EQ(iniValueFromText(after, "s", "k", ""), "v") << c.before;
    }
}

} // namespace
