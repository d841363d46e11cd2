#pragma once
// The two hot loops of scaling a photo down while it is decoded, each as a plain kernel that every
// build compiles and an SSE2 kernel for x86-64 (the compiler does not vectorise these at -O2). Both
// give the same result to the bit; the scaler uses the SSE2 ones where the target has them.

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace selvana::picture
{

namespace scaler_kernels
{

// sums[i] = (fresh ? 0 : sums[i]) + w × pixels[i], from `from` on (the SSE2 kernel leaves the
// tail to this one).
inline void addWeightedScalar(uint16_t *sums, const unsigned char *pixels, size_t n, uint16_t w,
                              bool fresh, size_t from = 0)
{
    for (size_t i = from; i < n; ++i)
        sums[i] = static_cast<uint16_t>((fresh ? 0 : sums[i]) + w * pixels[i]);
}

// One output pixel from `count` neighbouring pixels of summed rows (B, G, R, X each), weighted
// by `w` (the weights of one pixel sum to 256, the row sums are at most 255 × 128).
inline uint32_t narrowPixelScalar(const uint16_t *p, const uint16_t *w, int count)
{
    uint32_t b = 1 << 14, g = 1 << 14, r = 1 << 14;
    for (int k = 0; k < count; ++k, p += 4) {
        b += uint32_t(w[k]) * p[0];
        g += uint32_t(w[k]) * p[1];
        r += uint32_t(w[k]) * p[2];
    }
    return 0xff000000u | (r >> 15) << 16 | (g >> 15) << 8 | b >> 15;
}

#ifdef __SSE2__
constexpr bool haveSimd = true;

inline void addWeightedSimd(uint16_t *sums, const unsigned char *pixels, size_t n, uint16_t w,
                            bool fresh)
{
    size_t i = 0;
    const __m128i weight = _mm_set1_epi16(static_cast<short>(w));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weight);
        __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weight);
        auto *to = reinterpret_cast<__m128i *>(sums + i);
        if (!fresh) {
            low = _mm_add_epi16(low, _mm_loadu_si128(to));
            high = _mm_add_epi16(high, _mm_loadu_si128(to + 1));
        }
        _mm_storeu_si128(to, low);
        _mm_storeu_si128(to + 1, high);
    }
    addWeightedScalar(sums, pixels, n, w, fresh, i);
}

// Reads one pixel past `count` when `count` is odd (weighted 0): the row sums carry one spare.
inline uint32_t narrowPixelSimd(const uint16_t *p, const uint16_t *w, int count)
{
    // Two source pixels at a time: interleave them (b0 b1 g0 g1 r0 r1 x0 x1) and let one
    // multiply-add weigh and add both for all four channels.
    __m128i sum = _mm_set1_epi32(1 << 14);
    for (int k = 0; k < count; k += 2, p += 8) {
        __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i paired = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        int second = k + 1 < count ? w[k + 1] : 0;
        __m128i weights = _mm_set1_epi32(w[k] | second << 16);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, weights));
    }
    sum = _mm_srli_epi32(sum, 15);
    sum = _mm_packs_epi32(sum, sum);
    sum = _mm_packus_epi16(sum, sum);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) | 0xff000000u;
}

inline void addWeighted(uint16_t *sums, const unsigned char *pixels, size_t n, uint16_t w,
                        bool fresh)
{
    addWeightedSimd(sums, pixels, n, w, fresh);
}
inline uint32_t narrowPixel(const uint16_t *p, const uint16_t *w, int count)
{
    return narrowPixelSimd(p, w, count);
}
#else
constexpr bool haveSimd = false;

inline void addWeighted(uint16_t *sums, const unsigned char *pixels, size_t n, uint16_t w,
                        bool fresh)
{
    addWeightedScalar(sums, pixels, n, w, fresh);
}
inline uint32_t narrowPixel(const uint16_t *p, const uint16_t *w, int count)
{
    return narrowPixelScalar(p, w, count);
}
#endif

} // namespace scaler_kernels

} // namespace selvana::picture
