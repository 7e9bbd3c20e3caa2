// The sorted index lists of the geometry decoder against a plain sort, on both sides of the
// lengths where short lists change from one sorting network to the next and to a plain sort.
#include "reading/U3DRM_DecoderSupport.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace morva::internal;

namespace {

TEST(U3DDecoderSupport, SortsMatchAPlainSort)
{
    std::mt19937 random(5);
    for (std::size_t length = 0; length <= 2 * U3DRM_Support::NetworkSortLimit + 1; ++length) {
        for (int round = 0; round < 200; ++round) {
            // Few distinct values, so that repeats are common; zero and the largest index too.
            std::vector<std::uint32_t> v(length);
            for (auto& x : v) {
                const std::uint32_t pick = random() % 8;
                x = pick == 0 ? 0u : (pick == 1 ? 0xFFFFFFFFu : random() % 12);
            }
            std::vector<std::uint32_t> sorted = v;
            std::sort(sorted.begin(), sorted.end(), std::greater<std::uint32_t>());
            std::vector<std::uint32_t> got = v;
            U3DRM_Support::SortDescending(got);
            ASSERT_EQ(got, sorted) << "length " << length;
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            U3DRM_Support::SortUniqueDescending(v);
            ASSERT_EQ(v, sorted) << "length " << length;
        }
    }
}

} // namespace
