#include "host/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

// Hazard: libjpeg reports a fatal error by calling error_exit, which must not return. Ours
// longjmps back into decodeStream, the one function that called setjmp. A longjmp skips
// destructors, so decodeStream keeps no C++ object with a destructor alive across libjpeg calls;
// everything it changes after setjmp and reads after the jump lives behind its pointer arguments.

namespace
{

// A progressive file made of thousands of tiny scans takes minutes to decode; cameras write ~10.
constexpr int maxScans = 500;
// Rows asked of libjpeg at once.
constexpr int batchRows = 16;

struct ErrorManager {
    jpeg_error_mgr pub; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings are counted, not printed (the default writes to stderr).
void countWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
}

struct ProgressMonitor {
    jpeg_progress_mgr pub; // first, as with the error manager
    const JpegDecodeSteps *steps;
};

// Also where a cancelled decode ends while libjpeg reads a progressive file's scans, which it
// does in one call before the first row.
void limitScans(j_common_ptr cinfo)
{
    const JpegDecodeSteps *steps = reinterpret_cast<ProgressMonitor *>(cinfo->progress)->steps;
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        jumpBack(cinfo);
    if (steps->cancelled && steps->cancelled())
        jumpBack(cinfo);
}

int orientationOf(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif", 4) == 0)
            return exifOrientation(m->data, m->data_length);
    return 1;
}

// CMYK rows to Format_RGB32 in place. Adobe's applications write CMYK inverted (0 is full ink)
// and mark the file with their APP14 segment; other writers store plain values.
void convertCmykRows(JSAMPARRAY rows, int count, JDIMENSION width, bool inverted)
{
    for (int r = 0; r < count; ++r) {
        unsigned char *p = rows[r];
        for (JDIMENSION x = 0; x < width; ++x, p += 4) {
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            p[0] = static_cast<unsigned char>((y * k + 127) / 255); // blue
            p[1] = static_cast<unsigned char>((m * k + 127) / 255); // green
            p[2] = static_cast<unsigned char>((c * k + 127) / 255); // red
            p[3] = 0xff;
        }
    }
}

// The part of the decoded picture a caller wants, in libjpeg's units.
struct JpegRegion {
    JDIMENSION left, top, right, bottom;
};

bool chooseRegion(j_decompress_ptr cinfo, const JpegDecodeSteps *steps, JpegRegion *region)
{
    QRect wanted = steps->chooseRegion(
        QSize(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height)));
    wanted &=
        QRect(0, 0, static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height));
    if (wanted.isEmpty())
        return false;
    *region = {static_cast<JDIMENSION>(wanted.left()), static_cast<JDIMENSION>(wanted.top()),
               static_cast<JDIMENSION>(wanted.right() + 1),
               static_cast<JDIMENSION>(wanted.bottom() + 1)};
    return true;
}

// Crops the columns and skips the rows above `region`; returns the region's first column within
// a decoded row. The crop and the skip keep one iMCU of margin on every side where the picture
// has one: the fancy upsampling of the chroma reads its neighbours, and at a crop's edge it
// would see the edge instead, so the region's pixels would differ from the whole picture's.
JDIMENSION startRegion(j_decompress_ptr cinfo, const JpegRegion &region,
                       const JpegDecodeSteps *steps)
{
    JDIMENSION marginX =
        static_cast<JDIMENSION>(cinfo->max_h_samp_factor * cinfo->min_DCT_scaled_size);
    JDIMENSION marginY =
        static_cast<JDIMENSION>(cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size);
    JDIMENSION cropLeft = region.left > marginX ? region.left - marginX : 0;
    JDIMENSION cropRight = std::min(cinfo->output_width, region.right + marginX);
    JDIMENSION cropWidth = cropRight - cropLeft;
    if (cropLeft > 0 || cropWidth < cinfo->output_width)
        jpeg_crop_scanline(cinfo, &cropLeft, &cropWidth); // moves cropLeft to an iMCU boundary
    // Skipped a piece at a time: skipping still reads every row's data, and a cancelled decode
    // should end within milliseconds, not after thousands of rows.
    JDIMENSION skipTo = region.top > marginY ? region.top - marginY : 0;
    while (cinfo->output_scanline < skipTo) {
        if (steps->cancelled && steps->cancelled())
            jumpBack(reinterpret_cast<j_common_ptr>(cinfo));
        if (jpeg_skip_scanlines(cinfo, std::min<JDIMENSION>(skipTo - cinfo->output_scanline, 64)) ==
            0)
            break; // the rows left are read and dropped instead
    }
    return region.left - cropLeft;
}

void decodeStream(j_decompress_ptr cinfo, ErrorManager *errors, ProgressMonitor *progress,
                  const unsigned char *data, size_t size, const JpegDecodeSteps *steps,
                  JpegDecodeResult *out)
{
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jumpBack;
    errors->pub.emit_message = countWarning;
    if (setjmp(errors->jump)) {
        out->outcome = out->rowsDone > 0 ? JpegOutcome::partial : JpegOutcome::failed;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = maxJpegMemory;
    progress->pub.progress_monitor = limitScans;
    progress->steps = steps;
    cinfo->progress = &progress->pub;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff); // Exif
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff); // ICC profile
    jpeg_read_header(cinfo, TRUE);

    out->header.size =
        QSize(static_cast<int>(cinfo->image_width), static_cast<int>(cinfo->image_height));
    out->header.orientation = orientationOf(cinfo);
    JOCTET *icc = nullptr;
    unsigned iccLength = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &iccLength) && icc) {
        out->header.iccProfile.assign(reinterpret_cast<const char *>(icc), iccLength);
        std::free(icc); // libjpeg hands the profile over in memory from malloc
    }
    int denominator = 0;
    if (cinfo->image_width > 0 && cinfo->image_height > 0 &&
        static_cast<long long>(cinfo->image_width) * cinfo->image_height <= maxJpegPixels)
        denominator = steps->chooseScale(out->header);
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
        out->outcome = JpegOutcome::refused;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(denominator);
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX; // BGRX is Format_RGB32's layout
    jpeg_calc_output_dimensions(cinfo);
    if (!steps->begin(
            QSize(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height)))) {
        out->outcome = JpegOutcome::refused;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    JpegRegion region{0, 0, cinfo->output_width, cinfo->output_height};
    if (steps->chooseRegion && !chooseRegion(cinfo, steps, &region)) {
        out->outcome = JpegOutcome::refused;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_start_decompress(cinfo);
    JDIMENSION left = region.left; // the region's first column within a decoded row
    if (steps->chooseRegion)
        left = startRegion(cinfo, region, steps);
    JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, cinfo->output_width * 4, batchRows);
    unsigned char *wanted[batchRows];
    while (cinfo->output_scanline < region.bottom) {
        if (steps->cancelled && steps->cancelled()) {
            out->outcome = JpegOutcome::refused;
            jpeg_destroy_decompress(cinfo);
            return;
        }
        JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = jpeg_read_scanlines(cinfo, rows, batchRows);
        if (count == 0)
            break;
        if (cmyk)
            convertCmykRows(rows, static_cast<int>(count), cinfo->output_width,
                            cinfo->saw_Adobe_marker);
        // Rows read above the region (a margin for the upsampling) or below it are not wanted.
        JDIMENSION from = std::max(first, region.top), to = std::min(first + count, region.bottom);
        for (JDIMENSION r = from; r < to; ++r)
            wanted[r - from] = rows[r - first] + left * 4;
        if (to > from)
            steps->rows(wanted, static_cast<int>(from), static_cast<int>(to - from));
        out->rowsDone = static_cast<int>(first + count);
    }
    if (cinfo->output_scanline < cinfo->output_height)
        jpeg_abort_decompress(cinfo); // a region ends early; finishing would demand every row
    else
        jpeg_finish_decompress(cinfo);
    out->outcome = errors->pub.num_warnings > 0 ? JpegOutcome::repaired : JpegOutcome::complete;
    jpeg_destroy_decompress(cinfo);
}

} // namespace

JpegDecodeResult decodeJpeg(const unsigned char *data, size_t size, const JpegDecodeSteps &steps)
{
    JpegDecodeResult result;
    if (!data || size == 0)
        return result;
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    ProgressMonitor progress{};
    decodeStream(&cinfo, &errors, &progress, data, size, &steps, &result);
    return result;
}

int exifOrientation(const unsigned char *data, size_t size)
{
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of the first directory.
    if (!data || size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char *tiff = data + 6;
    size_t length = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](size_t at) -> unsigned {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](size_t at) -> size_t {
        return little ? size_t(u16(at)) | size_t(u16(at + 2)) << 16
                      : size_t(u16(at)) << 16 | size_t(u16(at + 2));
    };
    if (u16(2) != 42)
        return 1;
    size_t directory = u32(4);
    if (directory < 8 || directory > length - 2)
        return 1;
    unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        size_t entry = directory + 2 + 12 * size_t(i);
        if (entry + 12 > length)
            break;
        if (u16(entry) != 0x0112) // Orientation
            continue;
        unsigned type = u16(entry + 2);
        size_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}
