// The per-position element lists of the geometry decoder against plain vectors, across the
// change between inline and overflow storage.
#include "reading/U3DRM_ElementLists.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace morva::internal;

namespace {

TEST(U3DElementLists, KeepLargestFirstAcrossInlineAndOverflowStorage)
{
    constexpr std::uint32_t thePositions = 5;
    U3DRM_ElementLists lists;
    lists.Assign(thePositions);
    std::vector<std::vector<std::uint32_t>> want(thePositions); // largest first
    std::uint32_t next = 0;                                     // elements only grow, as faces do
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t p = random() % thePositions;
        auto& w = want[p];
        // Lists wander between empty and a few dozen elements, crossing the inline size often.
        const unsigned op = random() % 8;
        if (w.size() < 3 || (w.size() < 30 && op < 4)) {
            // A new largest element, or the largest again (a face using the position twice).
            const std::uint32_t e = !w.empty() && op == 0 ? w.front() : next++;
            lists.AppendLargest(p, e);
            if (w.empty() || w.front() != e) {
                w.insert(w.begin(), e);
            }
        } else if (op < 7) {
            const std::uint32_t e = random() % 8 == 0 ? next + 1 : w[random() % w.size()];
            lists.Remove(p, e);
            w.erase(std::remove(w.begin(), w.end(), e), w.end());
        } else {
            // A subset of another list, largest first, as the faces that stay or move.
            std::vector<std::uint32_t> subset;
            for (std::uint32_t e : want[random() % thePositions]) {
                if (random() % 3 != 0) {
                    subset.push_back(e);
                }
            }
            lists.Replace(p, subset.data(), subset.size());
            w = subset;
        }
        for (std::uint32_t q = 0; q < thePositions; ++q) {
            const auto got = lists.At(q);
            ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want[q]) << "step " << step;
        }
    }
    // A new position starts empty.
    lists.AddPosition();
    ASSERT_EQ(lists.Size(), thePositions + 1);
    EXPECT_TRUE(lists.At(thePositions).empty());
}

} // namespace
