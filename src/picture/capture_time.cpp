#include "picture/capture_time.h"

#include "picture/picture_decode.h"

#include <algorithm>
#include <libexif/exif-data.h>
#include <memory>

namespace selvana::picture
{

namespace
{

// The Exif segment is at most 64 KiB and comes right after the start of the file (or after a
// short JFIF segment): this much of the head holds it, without reading a whole photo from the
// studio's share for a date.
constexpr size_t captureTimeHeadBytes = 72 * 1024;

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataHandle = std::unique_ptr<ExifData, ExifDataRelease>;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = unsigned(year - era * 400);
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + int64_t(dayOfEra) - 719468;
}

} // namespace

std::optional<int64_t> exifDateTimeSeconds(std::string_view text)
{
    // "YYYY:MM:DD HH:MM:SS"; some writers put '-' in the date, which costs nothing to accept.
    if (text.size() < 19)
        return std::nullopt;
    auto number = [&](size_t at, size_t digits, int &value) {
        value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    auto separator = [&](size_t at, char expected) {
        return text[at] == expected || (expected == ':' && at < 10 && text[at] == '-');
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !separator(4, ':') || !number(5, 2, month) || !separator(7, ':') ||
        !number(8, 2, day) || text[10] != ' ' || !number(11, 2, hour) || text[13] != ':' ||
        !number(14, 2, minute) || text[16] != ':' || !number(17, 2, second))
        return std::nullopt;
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 +
           second;
}

std::optional<int64_t> captureTimeOf(const unsigned char *data, size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
    ExifDataHandle exif(exif_data_new());
    if (!exif)
        return std::nullopt;
    // libexif's option of filling in the entries it finds missing would add them, with
    // the current time for the missing dates: a photo without a date would get one.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), data, unsigned(std::min<size_t>(size, 0xFFFFFFFFu)));
    ExifEntry *entry =
        exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return std::nullopt;
    return exifDateTimeSeconds(
        std::string_view(reinterpret_cast<const char *>(entry->data), entry->size));
}

std::optional<int64_t> captureTime(const std::string &path)
{
    std::string head = readPhotoHead(path, captureTimeHeadBytes);
    return captureTimeOf(reinterpret_cast<const unsigned char *>(head.data()), head.size());
}

} // namespace selvana::picture
