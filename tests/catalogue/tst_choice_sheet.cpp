// The end of a choice: the price of extra photos, the count's texts, and 选片单.csv in the
// customer's folder.

#include "catalogue/choice_sheet.h"
#include "catalogue/package_count.h"
#include "files/codepage.h"
#include "photo_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace selvana;
using namespace selvana::catalogue;

namespace
{

// Each typed price maps to whole fen, a hundredth of a yuan, so "12.05元" becomes 1205, and an
// empty optional means the text is refused. Digits with at most two decimals are accepted,
// optionally with 元 written directly after them. Refused are zero, a sign, a bare or leading
// point, a third decimal, separators, spaces, Chinese numerals and anything past 100000 yuan.
TEST(ExtraPrice, AsTheStudioTypesIt)
{
    struct Case {
        const char *typed;
        std::optional<int64_t> fen;
    };
    for (const Case &c : {Case{"30", 3000},
                          Case{"30元", 3000},
                          Case{"12.5", 1250},
                          Case{"12.50", 1250},
                          Case{"12.05元", 1205},
                          Case{"0.5", 50},
                          Case{"100000", 10000000},
                          Case{"", {}},
                          Case{"0", {}},
                          Case{"0.00", {}},
                          Case{"-5", {}},
                          Case{"12.", {}},
                          Case{".5", {}},
                          Case{"12.555", {}},
                          Case{"1,000", {}},
                          Case{"三十", {}},
                          Case{"30 元", {}},
                          Case{"元", {}},
                          Case{"100000.01", {}},
                          Case{"99999999999999999999", {}}})
        EXPECT_EQ(parseExtraPrice(c.typed), c.fen) << c.typed;

    // The reverse direction drops trailing zeros, so 1250 fen prints as "12.5" and 6000 as "60",
    // while 5 fen keeps its leading zero as "0.05".
    for (auto [fen, text] : {std::pair<int64_t, const char *>{6000, "60"},
                             {1250, "12.5"},
                             {1205, "12.05"},
                             {5, "0.05"},
                             {0, "0"}})
        EXPECT_EQ(yuanText(fen), text) << fen;
}

// readExtraPrice takes 加片单价 from the customer's 选片.ini and parses it by the same rules. Here one
// file is code page 936 with CRLF endings and spaces round the equals sign. A value the parser
// refuses and a folder with no file both yield no price.
TEST(ExtraPrice, ReadFromTheCustomersFileBesideThePackage)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    tree.makeFolder("李四");
    tree.writeFile("张三/选片.ini",
                   files::utf8ToCp936Text("[选片]\r\n套餐张数=30\r\n加片单价 = 12.5元\r\n"));
    tree.writeFile("李四/选片.ini", "[选片]\n加片单价=半价\n");
    EXPECT_EQ(readExtraPrice(tree.path("张三")), 1250);
    EXPECT_EQ(readExtraPrice(tree.path("李四")), std::nullopt);
    EXPECT_EQ(readExtraPrice(tree.path("nobody")), std::nullopt);
}

// Each case fixes the picked count, an optional package size and an optional price in fen, then
// checks the state and the three texts derived from them.
TEST(PackageCount, TextsOfTheCount)
{
    struct Case {
        int picked;
        std::optional<int> package;
        std::optional<int64_t> price;
        PackageState state;
        const char *strip;
        const char *review;
        const char *extras;
    };
    // Without a package only the count shows, even when a price is known. With 32 picked of 30,
    // two are over, and at 3000 fen that is 2 × 30 = 60元; with no price only the over count
    // remains. With 33 of 30 at 1250 fen the extra is 3 × 12.5 = 37.5元.
    for (const Case &c : {
             Case{5, {}, {}, PackageState::noPackage, "已选5张", "已选5张", ""},
             Case{5, {}, 3000, PackageState::noPackage, "已选5张", "已选5张", ""},
             Case{0, 30, 3000, PackageState::under, "已选0/30张 还可选30张", "已选0/30张", ""},
             Case{28, 30, {}, PackageState::under, "已选28/30张 还可选2张", "已选28/30张", ""},
             Case{30, 30, 3000, PackageState::full, "已选30/30张 套餐已选满", "已选30/30张", ""},
             Case{32, 30, 3000, PackageState::over, "已选32/30张 超出2张 60元", "已选32/30张",
                  "超出2张 × 30元 = 60元"},
             Case{32, 30, {}, PackageState::over, "已选32/30张 超出2张", "已选32/30张", "超出2张"},
             Case{33, 30, 1250, PackageState::over, "已选33/30张 超出3张 37.5元", "已选33/30张",
                  "超出3张 × 12.5元 = 37.5元"},
         }) {
        PackageCountTexts texts = packageCountTexts(c.picked, c.package, c.price);
        // Failures are labelled with the expected strip text so the cases can be told apart.
        SCOPED_TRACE(c.strip);
        EXPECT_EQ(texts.state, c.state);
        EXPECT_EQ(texts.strip, c.strip);
        EXPECT_EQ(texts.review, c.review);
        EXPECT_EQ(texts.reviewExtras, c.extras);
    }
}

// Five picks against a package of 3 at 1250 fen make the sheet owe 2 × 12.5 = 25. The pick names
// include a comma, a double quote, a line break and a name that is not UTF-8.
ChoiceSheet sampleSheet()
{
    ChoiceSheet sheet;
    sheet.customer = "张三";
    sheet.projectFolder = "精修";
    sheet.picks = {"IMG_2.jpg", "a,b.jpg", "say \"hi\".jpg", "two\nlines.jpg",
                   "\xD5\xC5.jpg" /* 张 in code page 936 */};
    sheet.packageSize = 3;
    sheet.extraPriceFen = 1250;
    sheet.confirmedAt = QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5));
    return sheet;
}

TEST(ChoiceSheet, ExcelReadsTheSheetAsTheStudioShouldSeeIt)
{
    // The expected bytes open with the UTF-8 byte-order mark and end each row with CRLF. Fields
    // holding a comma, quote or line break are quoted, with inner quotes doubled, and the embedded
    // newline stays a bare LF. The code page 936 name comes out as UTF-8, and a blank row
    // separates the picks from the summary rows.
    EXPECT_EQ(choiceSheetCsv(sampleSheet()), "\xEF\xBB\xBF"
                                             "序号,文件名,项目文件夹\r\n"
                                             "1,IMG_2.jpg,精修\r\n"
                                             "2,\"a,b.jpg\",精修\r\n"
                                             "3,\"say \"\"hi\"\".jpg\",精修\r\n"
                                             "4,\"two\nlines.jpg\",精修\r\n"
                                             "5,张.jpg,精修\r\n"
                                             "\r\n"
                                             "客户,张三\r\n"
                                             "套餐张数,3\r\n"
                                             "已选,5\r\n"
                                             "超出,2\r\n"
                                             "单价,12.5\r\n"
                                             "金额,25\r\n"
                                             "时间,2026-05-01 14:30:05\r\n");

    // With no package and no price, 套餐张数, 单价 and 金额 stay empty, while 超出 still reads 0.
    ChoiceSheet plain;
    plain.customer = "李四";
    plain.projectFolder = "精修";
    plain.picks = {"1.jpg"};
    plain.confirmedAt = sampleSheet().confirmedAt;
    std::string csv = choiceSheetCsv(plain);
    EXPECT_NE(csv.find("套餐张数,\r\n已选,1\r\n超出,0\r\n单价,\r\n金额,\r\n"), std::string::npos)
        << csv;
    plain.extraPriceFen = 3000; // a price, nothing past the package: nothing owed
    EXPECT_NE(choiceSheetCsv(plain).find("单价,30\r\n金额,0\r\n"), std::string::npos);
}

// writeChoiceSheet puts 选片单.csv in the customer folder. When one already exists, it is renamed
// aside first, so an earlier confirmation is not overwritten.
TEST(ChoiceSheet, ASecondConfirmationKeepsTheFirstSheet)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    files::HostFiles files;
    ChoiceSheet first = sampleSheet();
    SheetWriteResult written = writeChoiceSheet(files, tree.path("张三"), first);
    ASSERT_TRUE(written.written);
    EXPECT_EQ(written.keptAs, "");
    // The file holds exactly choiceSheetCsv's text, and a newly created sheet gets mode 0644.
    std::string firstBytes = tree.readFile("张三/选片单.csv");
    EXPECT_EQ(firstBytes, choiceSheetCsv(first));
    struct stat status {
    };
    ASSERT_EQ(::stat(tree.path("张三/选片单.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    // The existing sheet's modification time, not its confirmation time, decides the name it is
    // kept under.
    QDateTime firstWritten(QDate(2026, 5, 1), QTime(14, 30, 7));
    struct utimbuf times = {firstWritten.toSecsSinceEpoch(), firstWritten.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(tree.path("张三/选片单.csv").c_str(), &times), 0);

    ChoiceSheet second = first;
    second.picks.pop_back();
    written = writeChoiceSheet(files, tree.path("张三"), second);
    ASSERT_TRUE(written.written);
    // The kept name's stamp ends in seconds 07, taken from the old file's modification time rather
    // than the confirmation's 05.
    EXPECT_EQ(written.keptAs, "选片单-20260501-143007.csv");
    EXPECT_EQ(tree.readFile("张三/选片单-20260501-143007.csv"), firstBytes);
    EXPECT_EQ(tree.readFile("张三/选片单.csv"), choiceSheetCsv(second));

    // A third within the same second replaces neither.
    ASSERT_EQ(::utime(tree.path("张三/选片单.csv").c_str(), &times), 0);
    // The old sheet's time is set to the same second again, so the stamp collides with the first
    // kept copy. The second sheet is therefore kept with " (2)" added, and the first copy is left
    // as it was.
    written = writeChoiceSheet(files, tree.path("张三"), first);
    ASSERT_TRUE(written.written);
    EXPECT_EQ(written.keptAs, "选片单-20260501-143007 (2).csv");
    EXPECT_EQ(tree.readFile("张三/选片单-20260501-143007.csv"), firstBytes);
    EXPECT_EQ(tree.readFile("张三/选片单-20260501-143007 (2).csv"), choiceSheetCsv(second));
    // None of the sheets written count as photos in the customer folder.
    EXPECT_EQ(tree.photosIn("张三").size(), 0u);

    // Nowhere to write: nothing written, nothing left behind.
    EXPECT_FALSE(writeChoiceSheet(files, tree.path("nobody"), first).written);
}

} // namespace
