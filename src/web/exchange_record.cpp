/*
 * Frames an exchange record's seven slots into a memory stream and back, always starting from the
 * stream's start.
 */
#include "web/exchange_record.h"

#include "web/memory_stream.h"

#include <cstdint>

namespace selvana::web
{

bool writeRecord(MemoryStream &stream, const ExchangeRecord &record)
{
    for (const std::string &slot : record.slots) {
        if (slot.size() > UINT32_MAX)
            return false; // checked first, so a failed write leaves no half record
    }
    stream.seekToStart();
    for (const std::string &slot : record.slots)
        stream.writeFramed(slot);
    return true;
}

bool readRecord(MemoryStream &stream, ExchangeRecord &record)
{
    stream.seekToStart();
    // Filled in a temporary, so a failed read leaves `record` unchanged.
    ExchangeRecord read;
    for (std::string &slot : read.slots) {
        if (!stream.readFramed(slot))
            return false;
    }
    record = std::move(read);
    return true;
}

std::string slotText(const std::string &slot)
{
    // With no zero byte, find returns npos and the whole slot is returned.
    return slot.substr(0, slot.find('\0'));
}

} // namespace selvana::web
