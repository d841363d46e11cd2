#pragma once
// The order in which people count names: the photos of a shoot, folders and customers as the
// studio numbered them (IMG_9 before IMG_10), never the file system's own order.

#include <string>
#include <string_view>
#include <vector>

namespace selvana::catalogue
{

// Runs of digits compare by their value, letters without regard to case, other characters by
// their code point. Names that are not UTF-8 come after all others, in the same order over their
// bytes. Names equal in this order fall back to their bytes, so the order is total and stable.
bool naturalLess(std::string_view a, std::string_view b);

// Sorts the entries of `names` from position `from` on, leaving those before it in place.
void sortNaturally(std::vector<std::string> &names, size_t from = 0);

} // namespace selvana::catalogue
