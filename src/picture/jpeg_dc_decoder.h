#pragma once
// A progressive JPEG too large for libjpeg's memory bound, shown at 1/8 of its size from its DC
// coefficients alone. libjpeg keeps every coefficient of a progressive photo while it decodes,
// whatever the scale (about three bytes a pixel: 600 MB at 200 MP); the 1/8 scale uses only the
// DC coefficient of each 8×8 block, so this reads just those from the progressive stream and
// keeps two bytes a block. Safe on any thread: all state belongs to one call.

#include "picture/jpeg_decoder.h"

#include <cstddef>

namespace selvana::picture
{

// True when libjpeg's decode of a photo with this header would pass maxJpegMemory: the
// coefficients it keeps, with room for its own buffers.
bool exceedsJpegMemory(const JpegHeader &header);

// Decodes the 1/8-scale picture of the progressive (Huffman-coded) JPEG in `data`, the same size
// as libjpeg's (each side divided by 8 and rounded up): `steps.begin` gets that size and
// `steps.rows` its rows in QImage::Format_RGB32 layout, and `steps.cancelled` is asked between
// batches; `chooseScale` and `chooseRegion` are not used. Greyscale, YCbCr and RGB photos only.
// A stream that ends early gives `repaired` (the blocks never reached keep a middle grey, as
// libjpeg fills them); one without a DC scan for every component, or another kind of JPEG,
// `failed`; dimensions beyond maxJpegPixels `refused`.
JpegDecodeResult decodeJpegDcOnly(const unsigned char *data, size_t size,
                                  const JpegDecodeSteps &steps);

} // namespace selvana::picture
