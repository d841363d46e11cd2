// The 1/8-scale reader of huge progressive JPEGs on arbitrary bytes (its own parser of markers,
// Huffman tables and DC scans, with restart intervals, refinement scans and declared sizes up
// to the pixel limit): no crash, no sanitizer report, and rows handed over in order, each
// within the size it began with, all of them when it says the picture is whole.
#include "picture/jpeg_dc_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace selvana::picture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QSize scaled;
    int nextRow = 0;
    bool begun = false;
    JpegDecodeSteps steps;
    steps.begin = [&](QSize size) {
        if (begun || size.isEmpty())
            std::abort();
        begun = true;
        scaled = size;
        // Rows of a picture this large take the run's time away from the parser; refusing them
        // goes the way a failed allocation does.
        return qint64(size.width()) * size.height() <= (1 << 20);
    };
    steps.rows = [&](const unsigned char *const *rows, int firstRow, int count) {
        if (!begun || firstRow != nextRow || count < 1 || firstRow + count > scaled.height())
            std::abort();
        for (int r = 0; r < count; ++r)
            for (int x = 0; x < scaled.width(); ++x)
                if (rows[r][4 * x + 3] != 0xff) // every byte of the row is read
                    std::abort();
        nextRow += count;
    };
    steps.cancelled = [] { return false; };
    JpegDecodeResult result = decodeJpegDcOnly(data, size, steps);
    bool whole = result.outcome == JpegOutcome::complete || result.outcome == JpegOutcome::repaired;
    if (whole && (!begun || nextRow != scaled.height() || result.rowsDone != nextRow))
        std::abort();
    if (begun && scaled != QSize((result.header.size.width() + 7) / 8,
                                 (result.header.size.height() + 7) / 8))
        std::abort();
    return 0;
}
