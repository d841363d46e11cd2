#pragma once
// When a photo was taken, as its camera wrote it in the Exif data (DateTimeOriginal, read with
// libexif). A time in seconds on the camera's own clock, without a time zone: only the gap
// between two shots of one shoot means anything. Plain functions, safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvana::picture
{

// An Exif date and time ("2024:05:01 14:03:59", seconds since 1970-01-01 00:00:00 on the same
// clock); none for a blank or malformed one (cameras write "0000:00:00 00:00:00" or spaces when
// their clock was never set).
std::optional<int64_t> exifDateTimeSeconds(std::string_view text);

// The capture time in the Exif segment of the JPEG bytes `data` (a whole file or its head).
std::optional<int64_t> captureTimeOf(const unsigned char *data, size_t size);

// The capture time of the photo file at `path`, read from its head only.
std::optional<int64_t> captureTime(const std::string &path);

} // namespace selvana::picture
