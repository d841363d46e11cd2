// Shoot order: photos, folders and customers as people count them.

#include "catalogue/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace selvana::catalogue;

namespace
{

// Each list is in the expected order; it must come out so from any shuffle.
struct OrderCase {
    const char *what;
    std::vector<std::string> ordered;
};

class NaturalOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P(NaturalOrder, SortsShuffledNamesIntoShootOrder)
{
    const OrderCase &order = GetParam();
    // A fixed seed makes the twenty shuffles the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> names = order.ordered;
        std::shuffle(names.begin(), names.end(), random);
        sortNaturally(names);
        EXPECT_EQ(names, order.ordered) << order.what;
    }
}

// Digit runs compare by value, even past 64 bits, and letters compare without case. Among equal
// values, fewer leading zeros come first, then raw bytes decide, so X8 precedes x8. A name that is
// a prefix of another comes first. Names that are not UTF-8 sort after the rest and are still
// ordered naturally among themselves.
INSTANTIATE_TEST_SUITE_P(
    Names, NaturalOrder,
    testing::Values(
        OrderCase{"numbers by value",
                  {"IMG_2.jpg", "IMG_9.jpg", "IMG_10.jpg", "IMG_11.jpg", "IMG_100.jpg"}},
        OrderCase{"camera numbering with zeros",
                  {"DSC_0002.JPG", "DSC_0009.jpg", "DSC_0010.JPG", "DSC_0099.jpg", "DSC_1000.jpg"}},
        OrderCase{"case does not split a shoot",
                  {"a1.jpg", "A2.jpg", "a3.JPG", "B1.jpg", "b2.jpg"}},
        OrderCase{"equal values: fewer zeros first, then bytes",
                  {"x7.jpg", "x07.jpg", "x007.jpg", "X8.jpg", "x8.jpg"}},
        OrderCase{"numbers inside Chinese names", {"张三2", "张三10", "张三100", "李四"}},
        OrderCase{"several number runs", {"2024-1-9", "2024-1-10", "2024-2-1", "2024-10-1"}},
        OrderCase{"longer names after their prefix", {"a", "a.jpg", "a1", "ab"}},
        OrderCase{"numbers beyond 64 bits",
                  {"p99999999999999999999", "p100000000000000000000", "p100000000000000000001"}},
        OrderCase{"names that are not UTF-8 last, themselves in order",
                  {"z.jpg",
                   "\xC8\xEB\xBF\xE2"
                   "2.jpg",
                   "\xC8\xEB\xBF\xE2"
                   "10.jpg",
                   "\xFF"
                   "1"}}));

// For every pair and triple of these names, naturalLess must be irreflexive, hold in exactly one
// direction for distinct names, and be transitive; std::sort relies on all three. The list mixes
// empty, zero-padded, mixed-case, accented and raw high-byte names.
TEST(NaturalOrderRelation, IsAStrictWeakOrderOnAwkwardNames)
{
    std::vector<std::string> names = {"",     "0",        "00",       "a",  "A",   "a0", "a00",
                                      "\xFF", "\xC3",     "\xE5\xBC", "1a", "01a", "1A", "é",
                                      "É",    "\xC3\xA9", "9",        "10", "a b", "a-b"};
    for (const std::string &a : names) {
        EXPECT_FALSE(naturalLess(a, a)) << a;
        for (const std::string &b : names) {
            if (a != b) {
                // Exactly one of a<b and b<a holds, so no two different names rank as equal.
                EXPECT_NE(naturalLess(a, b), naturalLess(b, a)) << a << " / " << b;
            }
            for (const std::string &c : names) {
                if (naturalLess(a, b) && naturalLess(b, c)) {
                    EXPECT_TRUE(naturalLess(a, c)) << a << " < " << b << " < " << c;
                }
            }
        }
    }
}

TEST(NaturalOrderRelation, SortsOnlyFromTheGivenPosition)
{
    // The second argument is the index sorting starts from, so "z" stays first even though it
    // would sort last.
    std::vector<std::string> names = {"z", "b10", "b9"};
    sortNaturally(names, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "b9", "b10"}));
}

} // namespace
