/*
 * Orders names as people count them: naturalLess checks whether each name is valid UTF-8, and
 * compareNaturally walks both names through CharacterReader. Where both sides hold a digit it
 * reads whole digit runs with readDigitRun; elsewhere it compares case-folded characters. A byte
 * comparison settles any tie, and sortNaturally applies this order to the tail of a list.
 */
#include "catalogue/natural_order.h"

#include "files/codepage.h"

#include <QChar>

#include <algorithm>

namespace selvana::catalogue
{

namespace
{

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Reads one character of `text` from `at`: a UTF-8 code point when `asUtf8`, else one byte.
class CharacterReader
{
  public:
    CharacterReader(std::string_view text, bool asUtf8) : text_(text), asUtf8_(asUtf8) {}

    bool atEnd() const { return at_ >= text_.size(); }
    size_t position() const { return at_; }
    void seek(size_t at) { at_ = at; }

    char32_t next()
    {
        auto lead = static_cast<unsigned char>(text_[at_++]);
        if (!asUtf8_ || lead < 0x80)
            return lead;
        // This is only called on text that naturalLess found valid, so the lead byte tells how
        // many continuation bytes follow and they are present: C3 A9 gives (0xC3 & 0x1F) << 6 |
        // 0x29 = 0xE9.
        int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t code = lead & (0x3F >> continuation);
        for (int i = 0; i < continuation; ++i)
            code = (code << 6) | (static_cast<unsigned char>(text_[at_++]) & 0x3F);
        return code;
    }

  private:
    std::string_view text_;
    bool asUtf8_;
    size_t at_ = 0;
};

char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// The digit run starting at the reader's place: its digits without leading zeros, and how many
// zeros led.
struct DigitRun {
    std::string significant;
    size_t leadingZeros = 0;
};

DigitRun readDigitRun(CharacterReader &reader)
{
    DigitRun run;
    while (!reader.atEnd()) {
        size_t before = reader.position();
        char32_t c = reader.next();
        if (!isDigit(c)) {
            reader.seek(before);
            break;
        }
        // Zeros before the first other digit are counted rather than kept, so 007 and 7 compare as
        // the same value; a run of zeros alone keeps an empty significant part.
        if (c == '0' && run.significant.empty())
            ++run.leadingZeros;
        else
            run.significant += static_cast<char>(c);
    }
    return run;
}

// <0, 0 or >0 as `a` comes before, with or after `b`, both read the same way.
int compareNaturally(std::string_view a, std::string_view b, bool asUtf8)
{
    CharacterReader left(a, asUtf8), right(b, asUtf8);
    int zerosTieBreak = 0; // "7" before "07" when all else is equal
    while (!left.atEnd() && !right.atEnd()) {
        size_t leftAt = left.position(), rightAt = right.position();
        char32_t l = left.next(), r = right.next();
        if (isDigit(l) && isDigit(r)) {
            left.seek(leftAt);
            right.seek(rightAt);
            DigitRun leftRun = readDigitRun(left), rightRun = readDigitRun(right);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare digit by digit as text: IMG_9 comes before IMG_10 because 9 has one
            // digit and 10 has two.
            if (leftRun.significant.size() != rightRun.significant.size())
                return leftRun.significant.size() < rightRun.significant.size() ? -1 : 1;
            if (int c = leftRun.significant.compare(rightRun.significant); c != 0)
                return c;
            // Only the first run that differs in leading zeros is recorded, and it decides only
            // when nothing later in the names differs.
            if (zerosTieBreak == 0 && leftRun.leadingZeros != rightRun.leadingZeros)
                zerosTieBreak = leftRun.leadingZeros < rightRun.leadingZeros ? -1 : 1;
            continue;
        }
        char32_t lf = folded(l), rf = folded(r);
        if (lf != rf)
            return lf < rf ? -1 : 1;
    }
    // A name that is a prefix of the other comes first.
    if (left.atEnd() != right.atEnd())
        return left.atEnd() ? -1 : 1;
    return zerosTieBreak;
}

} // namespace

bool naturalLess(std::string_view a, std::string_view b)
{
    bool aUtf8 = files::isValidUtf8(a), bUtf8 = files::isValidUtf8(b);
    if (aUtf8 != bUtf8)
        return aUtf8;
    if (int c = compareNaturally(a, b, aUtf8); c != 0)
        return c < 0;
    return a < b;
}

void sortNaturally(std::vector<std::string> &names, size_t from)
{
    std::stable_sort(names.begin() + static_cast<std::ptrdiff_t>(from), names.end(),
                     [](const std::string &a, const std::string &b) { return naturalLess(a, b); });
}

} // namespace selvana::catalogue
