/*
 * Implements the stream's reads and writes and the 4-byte little-endian length framing built on
 * them; every operation moves the one shared position.
 */
#include "web/memory_stream.h"

#include <cstdint>

namespace selvana::web
{

void MemoryStream::write(std::string_view bytes)
{
    // Growing first lets replace overwrite and extend in one step: writing 4 bytes at position 3
    // of a 5-byte stream leaves 7 bytes.
    if (position_ + bytes.size() > bytes_.size())
        bytes_.resize(position_ + bytes.size());
    bytes_.replace(position_, bytes.size(), bytes);
    position_ += bytes.size();
}

bool MemoryStream::read(size_t count, std::string &out)
{
    // Written as a subtraction so a huge count cannot overflow; the position never passes the end.
    if (count > bytes_.size() - position_)
        return false;
    out.assign(bytes_, position_, count);
    position_ += count;
    return true;
}

bool MemoryStream::writeFramed(std::string_view bytes)
{
    if (bytes.size() > UINT32_MAX)
        return false;
    auto count = static_cast<uint32_t>(bytes.size());
    char prefix[4];
    // A count of 300 gives the bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        prefix[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    write(std::string_view(prefix, 4));
    write(bytes);
    return true;
}

bool MemoryStream::readFramed(std::string &out)
{
    size_t start = position_;
    std::string prefix;
    if (!read(4, prefix))
        return false;
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= static_cast<uint32_t>(static_cast<unsigned char>(prefix[i])) << (8 * i);
    if (!read(count, out)) {
        // Rewinds past the prefix too, so a failed read consumes nothing.
        position_ = start;
        return false;
    }
    return true;
}

} // namespace selvana::web
