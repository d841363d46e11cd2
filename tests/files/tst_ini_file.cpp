// Texts as studios really have them: cif.ini written on Linux or by Windows Notepad, folder
// names unpacked from Windows archives.
#include "files/ini_file.h"

#include "files/codepage.h"
#include "files/text_display.h"

#include <gtest/gtest.h>

using namespace selvana::files;

TEST(IniFile, EncodingsAndLineEnds)
{
    const std::string utf8 = "[设置]\n图片目录=/srv/相片/\n";
    const std::string cp936 =
        *convertText("[设置]\r\n图片目录=/srv/相片/\r\n", "UTF-8", "CP936", Unconvertible::fail);
    for (const std::string &text : {utf8, "\xEF\xBB\xBF" + utf8, cp936})
        EXPECT_EQ(iniValueFromText(text, "设置", "图片目录", ""), "/srv/相片/");
}

TEST(IniFile, NamesAndValuesAsTheProfileReaderTakesThem)
{
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"[设置]\n图片目录=\n", ""},
        {"[设置]\n其他=1\n", ""},                          // key missing
        {"[别的]\n图片目录=/x\n", ""},                     // section missing
        {"", ""},                                          // no file
        {"  [ 设置 ]  \n  图片目录  =  /x y  \n", "/x y"}, // blanks around names and values
        {"[Settings]\nPATH=/x\n", ""},
        {"[设置]\n;图片目录=/old\n图片目录=/new\n", "/new"},
        {"[设置]\n图片目录=\"/quoted\"\n", "/quoted"},
        {"[设置]\n图片目录=/first\n图片目录=/second\n", "/first"},
        {"[设置]\n图片目录=a=b\n", "a=b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(iniValueFromText(c.text, "设置", "图片目录", ""), c.expected) << c.text;
    EXPECT_EQ(iniValueFromText("[settings]\npath=/x\n", "SETTINGS", "Path", ""), "/x");
}

TEST(IniFile, OverLongValueIsCut)
{
    std::string value(20000, 'a');
    EXPECT_EQ(iniValueFromText("[设置]\n图片目录=" + value + "\n", "设置", "图片目录", "").size(),
              10239u);
}

// A code page 936 folder in a customer's folder named in UTF-8: each name reads as itself.
TEST(DisplayText, EachNameOfAPathOnItsOwn)
{
    const std::string cp936 = utf8ToCp936Text("丙");
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"乙/精修", "乙/精修"},
        {"乙/" + cp936, "乙/丙"},
        {cp936 + "/精修", "丙/精修"},
        {"乙/\xFF\x01", "乙/\\xff\\x01"},
        {"/", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.bytes;
}
