#pragma once

// Writing a band of rows across: pixel x of rows[i] goes to run[along * x + i], every pointer
// 4-byte aligned. Turned photos need it, whose stored rows are columns of the upright picture.

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace selvana::picture::turned_blocks
{

#ifdef __SSE2__
// Pixels x..x+3 of four rows to the runs of four upright rows, `along` apart: a 4 × 4 transpose
// in registers.
inline void turnBlock(const uint32_t *const *rows, int x, uint32_t *run, ptrdiff_t along)
{
    auto load = [&](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i] + x));
    };
    __m128i a = load(0), b = load(1), c = load(2), d = load(3);
    __m128i ab01 = _mm_unpacklo_epi32(a, b), cd01 = _mm_unpacklo_epi32(c, d);
    __m128i ab23 = _mm_unpackhi_epi32(a, b), cd23 = _mm_unpackhi_epi32(c, d);
    auto store = [&](int k, __m128i pixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(run + along * k), pixels);
    };
    store(0, _mm_unpacklo_epi64(ab01, cd01));
    store(1, _mm_unpackhi_epi64(ab01, cd01));
    store(2, _mm_unpacklo_epi64(ab23, cd23));
    store(3, _mm_unpackhi_epi64(ab23, cd23));
}
#endif

// The first `width` pixels of `count` rows, written across: whole 4 × 4 blocks in registers,
// the columns and rows left over one pixel at a time.
inline void writeAcross(const uint32_t *const *rows, int count, int width, uint32_t *runs,
                        ptrdiff_t along)
{
    int x = 0;
#ifdef __SSE2__
    for (; x + 4 <= width; x += 4) {
        uint32_t *run = runs + along * x;
        int i = 0;
        for (; i + 4 <= count; i += 4)
            turnBlock(rows + i, x, run + i, along);
        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                run[along * k + i] = rows[i][x + k];
    }
#endif
    for (; x < width; ++x) {
        uint32_t *run = runs + along * x;
        for (int i = 0; i < count; ++i)
            run[i] = rows[i][x];
    }
}

} // namespace selvana::picture::turned_blocks
