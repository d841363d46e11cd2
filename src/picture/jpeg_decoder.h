#pragma once
// JPEG decoding with libjpeg-turbo. Every libjpeg error comes back as an outcome, never as exit()
// or a jump through the caller's frames. Safe on any thread: all state belongs to one call.

#include <QRect>
#include <QSize>
#include <cstddef>
#include <functional>
#include <string>

namespace selvana::picture
{

// Declared dimensions beyond this are refused before any decoding: a forged header must not
// make us allocate gigabytes.
constexpr long long maxJpegPixels = 300'000'000;
// libjpeg's own memory for one decode; a progressive photo keeps all its coefficients (about
// 133 MB for 8192×5464), so this is generous for cameras and still bounds a hostile file.
constexpr long maxJpegMemory = 512L * 1024 * 1024;

struct JpegHeader {
    QSize size;             // as stored, before the orientation is applied
    int orientation = 1;    // EXIF orientation, 1 (upright) to 8
    std::string iccProfile; // the embedded ICC profile, empty when there is none
    bool progressive = false;
    // What libjpeg keeps of the whole picture while it decodes a file of several scans (every
    // progressive one): all its DCT coefficients, two bytes each, whatever the scale. 0 for a
    // file of one scan, which is decoded a few rows at a time.
    long long coefficientBytes = 0;
};

// How a decode goes on once the header is known. The callbacks run on the calling thread, never
// while libjpeg is running (but `cancelled`), so they may be ordinary C++.
struct JpegDecodeSteps {
    // The scale denominator for this header (1, 2, 4 or 8); 0 stops after the header.
    std::function<int(const JpegHeader &)> chooseScale;
    // The decoded size at that scale is known; false stops.
    std::function<bool(QSize scaledSize)> begin;
    // `count` decoded rows from `firstRow` on, each in QImage::Format_RGB32 layout.
    std::function<void(const unsigned char *const *rows, int firstRow, int count)> rows;
    // Optional: only this part of the decoded picture (clipped to it; empty: all of it). `rows`
    // then gets just its rows, each pointer at its left column; libjpeg skips the rows above
    // and crops the columns, and the decode ends after its last row.
    std::function<QRect(QSize scaledSize)> chooseRegion;
    // Optional: asked between batches of rows, and from libjpeg's progress monitor while it
    // reads (so it must not throw); true abandons the decode (outcome refused, or failed or
    // partial when it ends inside libjpeg).
    std::function<bool()> cancelled;
};

enum class JpegOutcome {
    failed,   // no JPEG, or broken before any row was decoded
    refused,  // dimensions beyond the limit, or stopped by a callback
    partial,  // broken part-way: the rows before `rowsDone` are valid
    repaired, // libjpeg warned (a truncated or damaged stream, the rest filled in) but finished
    complete,
};

struct JpegDecodeResult {
    JpegOutcome outcome = JpegOutcome::failed;
    JpegHeader header;
    int rowsDone = 0;
};

JpegDecodeResult decodeJpeg(const unsigned char *data, size_t size, const JpegDecodeSteps &steps);

// The EXIF orientation (1–8) in the payload of an APP1 segment ("Exif\0\0" and a TIFF
// structure); 1 when there is none or the data is damaged.
int exifOrientation(const unsigned char *data, size_t size);

// Where the thumbnail that cameras embed in the Exif segment lies in the JPEG bytes `data`: true
// with its offset and length when the file's start holds one that lies wholly within `size`.
bool findExifThumbnail(const unsigned char *data, size_t size, size_t &offset, size_t &length);

} // namespace selvana::picture
