#include "picture/jpeg_dc_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace selvana::picture
{

namespace
{

// libjpeg's memory besides the coefficients, at the small scales such photos are drawn at.
constexpr long long jpegBufferAllowance = 32LL * 1024 * 1024;
constexpr int batchRows = 16;
constexpr int maxComponents = 3;
// A component has at most one first DC scan and a refinement for each of the 13 bits a point
// transform can drop: more DC scans are no photo's, only a way to make each block decoded again
// and again (millions a scan at this reader's sizes).
constexpr int maxDcScans = maxComponents * 14;

// A DC Huffman table in the form of the JPEG standard's decoding procedure (F.2.2.3).
struct HuffmanTable {
    bool defined = false;
    std::array<int, 17> maxCode{}; // by code length 1..16; -1: no code of that length
    std::array<int, 17> minCode{};
    std::array<int, 17> valueAt{};
    std::vector<uint8_t> values;

    // From a DHT table's 16 counts and its values; false when the counts overflow the code space.
    bool build(const unsigned char *counts, const unsigned char *symbols, int total)
    {
        int code = 0, k = 0;
        for (int length = 1; length <= 16; ++length) {
            valueAt[length] = k;
            minCode[length] = code;
            code += counts[length - 1];
            k += counts[length - 1];
            if (code > (1 << length))
                return false;
            maxCode[length] = counts[length - 1] ? code - 1 : -1;
            code <<= 1;
        }
        values.assign(symbols, symbols + total);
        defined = true;
        return true;
    }
};

struct Component {
    int id = 0, h = 1, v = 1, quantTable = 0;
    int widthInBlocks = 0, heightInBlocks = 0;
    int dcTable = 0;
    int quantiser = 0; // the DC quantiser, taken at the component's first scan as libjpeg does
    bool hasDc = false;
    long long predictor = 0; // a hostile run of differences must not overflow it
    std::vector<int16_t> dc; // one coefficient a block, row by row
};

// The entropy-coded bytes of a scan a bit at a time: stuffed zero bytes are dropped, and at a
// marker or the end of the data zero bits come, as libjpeg supplies them. Once they have come the
// data is short: libjpeg then leaves the blocks alone up to the next restart marker.
class BitReader
{
  public:
    BitReader(const unsigned char *data, size_t size, size_t at) : data_(data), size_(size), at_(at)
    {
    }

    int bit()
    {
        if (left_ == 0)
            fill();
        --left_;
        return (byte_ >> left_) & 1;
    }
    int bits(int count)
    {
        int value = 0;
        while (count-- > 0)
            value = (value << 1) | bit();
        return value;
    }
    // At a restart interval's end: the rest of the byte is padding, then comes the RSTn marker.
    void restart()
    {
        left_ = 0;
        atMarker_ = false;
        short_ = false;
        while (at_ + 1 < size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF)
            ++at_;
        if (at_ + 1 < size_ && data_[at_] == 0xFF && data_[at_ + 1] >= 0xD0 &&
            data_[at_ + 1] <= 0xD7)
            at_ += 2;
    }
    size_t position() const { return at_; }
    bool ranOut() const { return ranOut_; }
    bool dataShort() const { return short_; }

  private:
    void fill()
    {
        left_ = 8;
        byte_ = 0;
        if (atMarker_) {
            short_ = true;
            return;
        }
        if (at_ >= size_ || (data_[at_] == 0xFF && at_ + 1 >= size_)) {
            ranOut_ = short_ = true;
            return;
        }
        if (data_[at_] != 0xFF) {
            byte_ = data_[at_++];
        } else if (data_[at_ + 1] == 0x00) {
            byte_ = 0xFF;
            at_ += 2;
        } else {
            atMarker_ = short_ = true;
        }
    }

    const unsigned char *data_;
    size_t size_, at_;
    int byte_ = 0, left_ = 0;
    bool atMarker_ = false, ranOut_ = false, short_ = false;
};

int decodeSymbol(BitReader &reader, const HuffmanTable &table)
{
    int code = reader.bit();
    int length = 1;
    while (length <= 16 && code > table.maxCode[length]) {
        code = (code << 1) | reader.bit();
        ++length;
    }
    if (length > 16)
        return -1;
    return table.values[size_t(table.valueAt[length] + code - table.minCode[length])];
}

int readU16(const unsigned char *at)
{
    return at[0] << 8 | at[1];
}

enum class Colours { grey, ycc, rgb };

class DcDecoder
{
  public:
    DcDecoder(const unsigned char *data, size_t size, const JpegDecodeSteps &steps)
        : data_(data), size_(size), steps_(steps)
    {
    }

    JpegDecodeResult run()
    {
        JpegDecodeResult result;
        if (!data_ || size_ < 4 || data_[0] != 0xFF || data_[1] != 0xD8)
            return result;
        Read read = readStream();
        result.header.size = QSize(width_, height_);
        result.header.progressive = true;
        if (read == Read::failed)
            return result;
        if (read == Read::refused) {
            result.outcome = JpegOutcome::refused;
            return result;
        }
        if (componentCount_ == 0) // no frame header: nothing to show, however the stream ended
            return result;
        for (int c = 0; c < componentCount_; ++c)
            if (!components_[c].hasDc)
                return result;
        if (!writeRows(result))
            result.outcome = JpegOutcome::refused;
        else
            result.outcome =
                read == Read::cut || damaged_ ? JpegOutcome::repaired : JpegOutcome::complete;
        return result;
    }

  private:
    enum class Read { whole, cut, failed, refused };

    bool cancelled() const { return steps_.cancelled && steps_.cancelled(); }

    // The segments in order; the DC scans are decoded where they come, every other scan's
    // entropy-coded data is skipped up to the next marker.
    Read readStream()
    {
        size_t at = 2;
        for (;;) {
            while (at + 1 < size_ &&
                   !(data_[at] == 0xFF && data_[at + 1] != 0x00 && data_[at + 1] != 0xFF &&
                     (data_[at + 1] < 0xD0 || data_[at + 1] > 0xD7)))
                ++at;
            if (at + 1 >= size_)
                return Read::cut;
            int marker = data_[at + 1];
            at += 2;
            if (marker == 0xD9) // end of image
                return Read::whole;
            if (at + 2 > size_)
                return Read::cut;
            size_t length = size_t(readU16(data_ + at));
            if (length < 2 || at + length > size_)
                return Read::cut;
            const unsigned char *payload = data_ + at + 2;
            size_t payloadSize = length - 2;
            at += length;
            Read read = Read::whole;
            if (marker == 0xC2)
                read = readFrame(payload, payloadSize);
            else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC)
                read = Read::failed; // another coding than progressive Huffman
            else if (marker == 0xC4)
                read = readHuffmanTables(payload, payloadSize);
            else if (marker == 0xDB)
                read = readQuantTables(payload, payloadSize);
            else if (marker == 0xDD && payloadSize >= 2)
                restartInterval_ = readU16(payload);
            else if (marker == 0xE0 && payloadSize >= 5 && std::equal(payload, payload + 5, "JFIF"))
                sawJfif_ = true;
            else if (marker == 0xEE && payloadSize >= 12 &&
                     std::equal(payload, payload + 5, "Adobe"))
                adobeTransform_ = payload[11];
            else if (marker == 0xDA)
                read = readScan(payload, payloadSize, at);
            if (read != Read::whole)
                return read;
        }
    }

    Read readFrame(const unsigned char *p, size_t n)
    {
        if (componentCount_ > 0 || n < 6)
            return Read::failed;
        int precision = p[0];
        height_ = readU16(p + 1);
        width_ = readU16(p + 3);
        componentCount_ = p[5];
        if (precision != 8 || width_ == 0 || height_ == 0 ||
            (componentCount_ != 1 && componentCount_ != 3) || n < 6 + 3 * size_t(componentCount_))
            return Read::failed;
        if (static_cast<long long>(width_) * height_ > maxJpegPixels)
            return Read::refused;
        for (int c = 0; c < componentCount_; ++c) {
            Component &component = components_[c];
            component.id = p[6 + 3 * c];
            component.h = p[7 + 3 * c] >> 4;
            component.v = p[7 + 3 * c] & 15;
            component.quantTable = p[8 + 3 * c];
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
                component.quantTable > 3)
                return Read::failed;
            maxH_ = std::max(maxH_, component.h);
            maxV_ = std::max(maxV_, component.v);
        }
        for (int c = 0; c < componentCount_; ++c) {
            Component &component = components_[c];
            // libjpeg's block counts: the component's share of the picture, in whole blocks.
            component.widthInBlocks =
                int((static_cast<long long>(width_) * component.h + 8 * maxH_ - 1) / (8 * maxH_));
            component.heightInBlocks =
                int((static_cast<long long>(height_) * component.v + 8 * maxV_ - 1) / (8 * maxV_));
            component.dc.assign(size_t(component.widthInBlocks) * size_t(component.heightInBlocks),
                                0);
        }
        return Read::whole;
    }

    Read readHuffmanTables(const unsigned char *p, size_t n)
    {
        size_t at = 0;
        while (at + 17 <= n) {
            int tableClass = p[at] >> 4, slot = p[at] & 15;
            int total = 0;
            for (int i = 0; i < 16; ++i)
                total += p[at + 1 + i];
            if (slot > 3 || tableClass > 1 || total > 256 || at + 17 + total > n)
                return Read::failed;
            if (tableClass == 0 && !dcTables_[slot].build(p + at + 1, p + at + 17, total))
                return Read::failed;
            at += 17 + size_t(total);
        }
        return Read::whole;
    }

    Read readQuantTables(const unsigned char *p, size_t n)
    {
        size_t at = 0;
        while (at < n) {
            int wide = p[at] >> 4, slot = p[at] & 15;
            size_t bytes = wide ? 128 : 64;
            if (slot > 3 || at + 1 + bytes > n)
                return Read::failed;
            quantisers_[slot] = wide ? readU16(p + at + 1) : p[at + 1]; // the DC entry comes first
            at += 1 + bytes;
        }
        return Read::whole;
    }

    Read readScan(const unsigned char *p, size_t n, size_t &at)
    {
        if (componentCount_ == 0 || n < 1)
            return Read::failed;
        int count = p[0];
        if (count < 1 || count > componentCount_ || n < 1 + 2 * size_t(count) + 3)
            return Read::failed;
        std::vector<Component *> inScan;
        for (int i = 0; i < count; ++i) {
            auto found = std::find_if(components_.begin(), components_.begin() + componentCount_,
                                      [&](const Component &c) { return c.id == p[1 + 2 * i]; });
            if (found == components_.begin() + componentCount_)
                return Read::failed;
            found->dcTable = p[2 + 2 * i] >> 4;
            inScan.push_back(&*found);
        }
        const unsigned char *spectral = p + 1 + 2 * count;
        int start = spectral[0], refinement = spectral[2] >> 4, shift = spectral[2] & 15;
        if (start != 0)
            return Read::whole; // AC coefficients: not needed at 1/8
        if (spectral[1] != 0 || shift > 13)
            return Read::failed;
        if (++dcScans_ > maxDcScans) {
            damaged_ = true;
            return Read::cut; // shown as decoded so far
        }
        for (Component *component : inScan) {
            if (refinement != 0)
                continue; // refinement bits are read without a table
            if (component->dcTable > 3 || !dcTables_[component->dcTable].defined)
                return Read::failed;
            if (!component->hasDc) {
                if (quantisers_[component->quantTable] <= 0)
                    return Read::failed;
                component->quantiser = quantisers_[component->quantTable];
                component->hasDc = true;
            }
        }
        BitReader reader(data_, size_, at);
        if (!decodeDcScan(reader, inScan, refinement, shift))
            return Read::refused;
        at = reader.position();
        return reader.ranOut() ? Read::cut : Read::whole;
    }

    // False when cancelled.
    bool decodeDcScan(BitReader &reader, const std::vector<Component *> &inScan, int refinement,
                      int shift)
    {
        // A scan of one component goes through its own blocks; an interleaved one through
        // MCUs, whose blocks past the picture's edge are coded but not kept.
        bool single = inScan.size() == 1;
        long long across =
            single ? inScan[0]->widthInBlocks : (width_ + 8 * maxH_ - 1) / (8 * maxH_);
        long long down =
            single ? inScan[0]->heightInBlocks : (height_ + 8 * maxV_ - 1) / (8 * maxV_);
        for (Component *component : inScan)
            component->predictor = 0;
        bool broken = false;
        for (long long mcu = 0; mcu < across * down && !broken; ++mcu) {
            if (mcu % across == 0 && cancelled())
                return false;
            if (restartInterval_ > 0 && mcu > 0 && mcu % restartInterval_ == 0) {
                reader.restart();
                for (Component *component : inScan)
                    component->predictor = 0;
            }
            if (reader.dataShort()) { // up to the next restart marker, as libjpeg does
                damaged_ = true;
                continue;
            }
            long long mx = mcu % across, my = mcu / across;
            for (Component *component : inScan) {
                int h = single ? 1 : component->h, v = single ? 1 : component->v;
                for (int y = 0; y < v && !broken; ++y)
                    for (int x = 0; x < h && !broken; ++x)
                        broken = !decodeBlock(reader, *component, mx * h + x, my * v + y,
                                              refinement, shift);
            }
            if (reader.ranOut())
                break;
        }
        damaged_ = damaged_ || broken;
        return true;
    }

    // False on a code no table has (a damaged stream: the scan ends there, as libjpeg's would
    // leave the rest of its blocks as they were).
    bool decodeBlock(BitReader &reader, Component &component, long long bx, long long by,
                     int refinement, int shift)
    {
        int16_t unused = 0;
        int16_t &coefficient =
            bx < component.widthInBlocks && by < component.heightInBlocks
                ? component.dc[size_t(by) * size_t(component.widthInBlocks) + size_t(bx)]
                : unused;
        if (refinement) {
            if (reader.bit())
                coefficient = static_cast<int16_t>(coefficient | (1 << shift));
            return true;
        }
        int category = decodeSymbol(reader, dcTables_[component.dcTable]);
        if (category < 0 || category > 11)
            return false;
        int difference = category ? reader.bits(category) : 0;
        if (category && difference < (1 << (category - 1)))
            difference -= (1 << category) - 1;
        component.predictor += difference;
        long long value = component.predictor * (1LL << shift);
        coefficient = static_cast<int16_t>(std::clamp(value, -32768LL, 32767LL));
        return true;
    }

    Colours colours() const
    {
        if (componentCount_ == 1)
            return Colours::grey;
        if (sawJfif_)
            return Colours::ycc;
        if (adobeTransform_ >= 0)
            return adobeTransform_ == 0 ? Colours::rgb : Colours::ycc;
        bool rgbIds =
            components_[0].id == 'R' && components_[1].id == 'G' && components_[2].id == 'B';
        return rgbIds ? Colours::rgb : Colours::ycc;
    }

    // The sample level of a block at 1/8: its DC coefficient dequantised and scaled as
    // libjpeg's 1×1 inverse DCT does, around the middle level.
    static int level(const Component &component, int bx, int by)
    {
        bx = std::min(bx, component.widthInBlocks - 1);
        by = std::min(by, component.heightInBlocks - 1);
        int dc = component.dc[size_t(by) * size_t(component.widthInBlocks) + size_t(bx)];
        return std::clamp(((dc * component.quantiser + 4) >> 3) + 128, 0, 255);
    }

    bool writeRows(JpegDecodeResult &result)
    {
        QSize scaled((width_ + 7) / 8, (height_ + 7) / 8);
        if (!steps_.begin(scaled))
            return false;
        Colours kind = colours();
        std::vector<unsigned char> buffer(size_t(scaled.width()) * 4 * batchRows);
        unsigned char *rows[batchRows];
        for (int first = 0; first < scaled.height(); first += batchRows) {
            if (cancelled())
                return false;
            int count = std::min(batchRows, scaled.height() - first);
            for (int r = 0; r < count; ++r) {
                rows[r] = buffer.data() + size_t(r) * size_t(scaled.width()) * 4;
                writeRow(rows[r], first + r, scaled.width(), kind);
            }
            steps_.rows(rows, first, count);
            result.rowsDone = first + count;
        }
        return true;
    }

    void writeRow(unsigned char *out, int y, int width, Colours kind) const
    {
        auto sample = [&](int c, int x) {
            const Component &component = components_[c];
            return level(component, x * component.h / maxH_, y * component.v / maxV_);
        };
        for (int x = 0; x < width; ++x, out += 4) {
            int r, g, b;
            if (kind == Colours::grey) {
                r = g = b = sample(0, x);
            } else if (kind == Colours::rgb) {
                r = sample(0, x);
                g = sample(1, x);
                b = sample(2, x);
            } else {
                // JFIF's YCbCr to RGB, in 16-bit fixed point as libjpeg converts.
                int luma = sample(0, x), cb = sample(1, x) - 128, cr = sample(2, x) - 128;
                r = luma + ((91881 * cr + 32768) >> 16);
                g = luma + ((-22554 * cb - 46802 * cr + 32768) >> 16);
                b = luma + ((116130 * cb + 32768) >> 16);
            }
            out[0] = static_cast<unsigned char>(std::clamp(b, 0, 255));
            out[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            out[2] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            out[3] = 0xff;
        }
    }

    const unsigned char *data_;
    size_t size_;
    const JpegDecodeSteps &steps_;
    int width_ = 0, height_ = 0, componentCount_ = 0, maxH_ = 1, maxV_ = 1;
    int restartInterval_ = 0, dcScans_ = 0;
    bool sawJfif_ = false, damaged_ = false;
    int adobeTransform_ = -1;
    std::array<Component, maxComponents> components_;
    std::array<HuffmanTable, 4> dcTables_;
    std::array<int, 4> quantisers_{};
};

} // namespace

bool exceedsJpegMemory(const JpegHeader &header)
{
    return header.coefficientBytes + jpegBufferAllowance > maxJpegMemory;
}

JpegDecodeResult decodeJpegDcOnly(const unsigned char *data, size_t size,
                                  const JpegDecodeSteps &steps)
{
    return DcDecoder(data, size, steps).run();
}

} // namespace selvana::picture
