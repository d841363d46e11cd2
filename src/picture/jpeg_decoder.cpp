#include "picture/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace selvana::picture
{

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
    bool stopped; // by `cancelled`, not by a fault of the stream
};

// Also where a cancelled decode ends while libjpeg reads a progressive file's scans, which it
// does in one call before the first row.
void limitScans(j_common_ptr cinfo)
{
    const JpegDecodeSteps *steps = reinterpret_cast<ProgressMonitor *>(cinfo->progress)->steps;
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        jumpBack(cinfo);
    if (steps->cancelled && steps->cancelled()) {
        reinterpret_cast<ProgressMonitor *>(cinfo->progress)->stopped = true;
        jumpBack(cinfo);
    }
}

// The coefficient buffer libjpeg allocates for a file of several scans (jdcoefct.c: every
// component's blocks, rounded up to its sampling factors, 64 coefficients of two bytes a block).
// The component sizes are known once jpeg_read_header has reached the first scan.
long long coefficientBytesOf(j_decompress_ptr cinfo)
{
    if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components)
        return 0;
    auto roundUp = [](long long value, long long unit) { return (value + unit - 1) / unit * unit; };
    long long bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info &component = cinfo->comp_info[c];
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) *
                 static_cast<long long>(sizeof(JBLOCK));
    }
    return bytes;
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

// What the header tells about the photo. libjpeg may jump back out of it (no C++ objects with
// destructors live here).
void readHeader(j_decompress_ptr cinfo, JpegHeader *header)
{
    header->size =
        QSize(static_cast<int>(cinfo->image_width), static_cast<int>(cinfo->image_height));
    header->orientation = orientationOf(cinfo);
    header->progressive = cinfo->progressive_mode;
    header->coefficientBytes = coefficientBytesOf(cinfo);
    JOCTET *icc = nullptr;
    unsigned iccLength = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &iccLength) && icc) {
        header->iccProfile.assign(reinterpret_cast<const char *>(icc), iccLength);
        std::free(icc); // libjpeg hands the profile over in memory from malloc
    }
}

// Sets the scale and the pixel layout the caller chooses, and the region it wants; false when
// the caller refuses the photo.
bool chooseOutput(j_decompress_ptr cinfo, const JpegDecodeSteps *steps, const JpegHeader &header,
                  JpegRegion *region, bool *cmyk)
{
    int denominator = 0;
    if (cinfo->image_width > 0 && cinfo->image_height > 0 &&
        static_cast<long long>(cinfo->image_width) * cinfo->image_height <= maxJpegPixels)
        denominator = steps->chooseScale(header);
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        return false;
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(denominator);
    *cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = *cmyk ? JCS_CMYK : JCS_EXT_BGRX; // BGRX is Format_RGB32's layout
    jpeg_calc_output_dimensions(cinfo);
    if (!steps->begin(
            QSize(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height))))
        return false;
    *region = {0, 0, cinfo->output_width, cinfo->output_height};
    return !steps->chooseRegion || chooseRegion(cinfo, steps, region);
}

// Hands the region's rows to the caller a batch at a time; false when the caller cancelled.
bool readRegionRows(j_decompress_ptr cinfo, const JpegDecodeSteps *steps, const JpegRegion &region,
                    bool cmyk, JpegDecodeResult *out)
{
    JDIMENSION left = region.left; // the region's first column within a decoded row
    if (steps->chooseRegion)
        left = startRegion(cinfo, region, steps);
    JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, cinfo->output_width * 4, batchRows);
    unsigned char *wanted[batchRows];
    while (cinfo->output_scanline < region.bottom) {
        if (steps->cancelled && steps->cancelled())
            return false;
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
    return true;
}

void decodeStream(j_decompress_ptr cinfo, ErrorManager *errors, ProgressMonitor *progress,
                  const unsigned char *data, size_t size, const JpegDecodeSteps *steps,
                  JpegDecodeResult *out)
{
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jumpBack;
    errors->pub.emit_message = countWarning;
    if (setjmp(errors->jump)) {
        out->outcome = progress->stopped   ? JpegOutcome::refused
                       : out->rowsDone > 0 ? JpegOutcome::partial
                                           : JpegOutcome::failed;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = maxJpegMemory;
    progress->pub.progress_monitor = limitScans;
    progress->steps = steps;
    progress->stopped = false;
    cinfo->progress = &progress->pub;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff); // Exif
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff); // ICC profile
    jpeg_read_header(cinfo, TRUE);
    readHeader(cinfo, &out->header);

    JpegRegion region{};
    bool cmyk = false;
    if (!chooseOutput(cinfo, steps, out->header, &region, &cmyk)) {
        out->outcome = JpegOutcome::refused;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_start_decompress(cinfo);
    if (!readRegionRows(cinfo, steps, region, cmyk, out)) {
        out->outcome = JpegOutcome::refused;
        jpeg_destroy_decompress(cinfo);
        return;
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

namespace
{

// The TIFF structure inside an Exif payload ("Exif\0\0", then the TIFF header), read with every
// offset checked against its length.
class TiffView
{
  public:
    bool open(const unsigned char *data, size_t size)
    {
        if (!data || size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
            return false;
        tiff_ = data + 6;
        length_ = size - 6;
        if (tiff_[0] == 'I' && tiff_[1] == 'I')
            little_ = true;
        else if (tiff_[0] == 'M' && tiff_[1] == 'M')
            little_ = false;
        else
            return false;
        return u16(2) == 42;
    }

    const unsigned char *start() const { return tiff_; }
    size_t length() const { return length_; }

    // A directory's offset, 0 when there is none or it lies outside.
    size_t checkedDirectory(size_t at) const { return at >= 8 && at + 2 <= length_ ? at : 0; }
    size_t firstDirectory() const { return checkedDirectory(u32(4)); }
    size_t nextDirectory(size_t directory) const
    {
        size_t link = directory + 2 + 12 * size_t(u16(directory));
        return link + 4 <= length_ ? checkedDirectory(u32(link)) : 0;
    }

    // The value of a SHORT or LONG tag held in its entry; false when absent.
    bool tagValue(size_t directory, unsigned tag, size_t &value) const
    {
        unsigned entries = u16(directory);
        for (unsigned i = 0; i < entries; ++i) {
            size_t entry = directory + 2 + 12 * size_t(i);
            if (entry + 12 > length_)
                return false;
            if (u16(entry) != tag)
                continue;
            unsigned type = u16(entry + 2);
            if (type != 3 && type != 4)
                return false;
            value = type == 3 ? u16(entry + 8) : u32(entry + 8);
            return true;
        }
        return false;
    }

  private:
    unsigned u16(size_t at) const
    {
        return little_ ? tiff_[at] | tiff_[at + 1] << 8 : tiff_[at] << 8 | tiff_[at + 1];
    }
    size_t u32(size_t at) const
    {
        return little_ ? size_t(u16(at)) | size_t(u16(at + 2)) << 16
                       : size_t(u16(at)) << 16 | size_t(u16(at + 2));
    }

    const unsigned char *tiff_ = nullptr;
    size_t length_ = 0;
    bool little_ = true;
};

} // namespace

int exifOrientation(const unsigned char *data, size_t size)
{
    TiffView tiff;
    size_t directory = 0, value = 0;
    if (!tiff.open(data, size) || !(directory = tiff.firstDirectory()) ||
        !tiff.tagValue(directory, 0x0112, value)) // Orientation
        return 1;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool findExifThumbnail(const unsigned char *data, size_t size, size_t &offset, size_t &length)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // The segments before the picture data: marker, then a big-endian length that counts itself.
    for (size_t at = 2; at + 4 <= size && data[at] == 0xFF;) {
        unsigned marker = data[at + 1];
        size_t segment = size_t(data[at + 2]) << 8 | data[at + 3];
        if (marker == 0xDA || segment < 2) // start of scan: no Exif segment came first
            return false;
        const unsigned char *payload = data + at + 4;
        size_t payloadSize = std::min(segment - 2, size - (at + 4));
        TiffView tiff;
        if (marker == 0xE1 && tiff.open(payload, payloadSize)) {
            size_t first = tiff.firstDirectory();
            size_t second = first ? tiff.nextDirectory(first) : 0;
            size_t start = 0, bytes = 0;
            if (!second || !tiff.tagValue(second, 0x0201, start) || // JPEGInterchangeFormat
                !tiff.tagValue(second, 0x0202, bytes) || bytes == 0 || start > tiff.length() ||
                bytes > tiff.length() - start)
                return false;
            offset = size_t(tiff.start() - data) + start;
            length = bytes;
            return true;
        }
        at += 2 + segment;
    }
    return false;
}

} // namespace selvana::picture
