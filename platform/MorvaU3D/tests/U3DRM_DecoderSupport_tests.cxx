// The sorted index lists of the geometry decoder against a plain sort, on both sides of the
// length where short lists change to the sorting network.
#include "reading/U3DRM_DecoderSupport.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace morva::internal;

namespace {

TEST(U3DDecoderSupport, SortUniqueDescendingMatchesAPlainSort)
{
    std::mt19937 random(5);
    for (std::size_t length = 0; length <= 2 * U3DRM_Support::SortingNetwork::Size + 1; ++length) {
        for (int round = 0; round < 200; ++round) {
            // Few distinct values, so that repeats are common; zero and the largest index too.
            std::vector<std::uint32_t> v(length);
            for (auto& x : v) {
                const std::uint32_t pick = random() % 8;
                x = pick == 0 ? 0u : (pick == 1 ? 0xFFFFFFFFu : random() % 12);
            }
            std::vector<std::uint32_t> want = v;
            std::sort(want.begin(), want.end(), std::greater<std::uint32_t>());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            U3DRM_Support::SortUniqueDescending(v);
            ASSERT_EQ(v, want) << "length " << length;
        }
    }
}

} // namespace
