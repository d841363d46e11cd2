// The scaler's plain kernels against the SIMD ones the station runs: the same result to the bit
// on every length, weight and tail, including the largest sums a row of weights can make.
#include "picture/scaler_kernels.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace selvana::picture;

namespace
{

TEST(ScalerKernels, AddWeightedMatchesThePlainKernel)
{
    std::mt19937 random(7);
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(4 * 333)}) {
        std::vector<unsigned char> pixels(n);
        for (auto &p : pixels)
            p = static_cast<unsigned char>(random());
        for (uint16_t w : {uint16_t(0), uint16_t(1), uint16_t(77), uint16_t(128)}) {
            for (bool fresh : {true, false}) {
                std::vector<uint16_t> start(n);
                for (auto &s : start)
                    s = static_cast<uint16_t>(random() % (255 * 64));
                std::vector<uint16_t> plain = start, chosen = start;
                scaler_kernels::addWeightedScalar(plain.data(), pixels.data(), n, w, fresh);
                scaler_kernels::addWeighted(chosen.data(), pixels.data(), n, w, fresh);
                EXPECT_EQ(plain, chosen) << "n " << n << " w " << w << " fresh " << fresh;
            }
        }
    }
}

TEST(ScalerKernels, NarrowPixelMatchesThePlainKernel)
{
    std::mt19937 random(11);
    for (int count = 1; count <= 9; ++count) {
        for (int round = 0; round < 200; ++round) {
            // Weights summing to 256, row sums up to 255 × 128 (the extremes included), and the
            // spare pixel the SIMD kernel may read past an odd count.
            std::vector<uint16_t> weights(size_t(count), 0);
            int left = 256;
            for (int k = 0; k + 1 < count; ++k) {
                weights[size_t(k)] = static_cast<uint16_t>(random() % (left + 1));
                left -= weights[size_t(k)];
            }
            weights[size_t(count - 1)] = static_cast<uint16_t>(left);
            std::vector<uint16_t> sums(size_t(count + 1) * 4);
            for (auto &s : sums)
                s = round == 0 ? 255 * 128 : round == 1 ? 0 : uint16_t(random() % (255 * 128 + 1));
            EXPECT_EQ(scaler_kernels::narrowPixelScalar(sums.data(), weights.data(), count),
                      scaler_kernels::narrowPixel(sums.data(), weights.data(), count))
                << "count " << count << " round " << round;
        }
    }
}

} // namespace
