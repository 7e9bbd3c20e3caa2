// The per-position element lists of the geometry decoder against plain sorted vectors,
// across the change between inline and overflow storage.
#include "reading/U3DRM_ElementLists.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace morva::internal;

namespace {

TEST(U3DElementLists, KeepLargestFirstAcrossInlineAndOverflowStorage)
{
    constexpr std::uint32_t thePositions = 5;
    U3DRM_ElementLists lists;
    lists.Assign(thePositions);
    std::vector<std::vector<std::uint32_t>> want(thePositions);
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t p = random() % thePositions;
        auto& w = want[p];
        // Lists wander between empty and a few dozen elements, crossing the inline size often.
        const bool grow = w.size() < 3 || (w.size() < 30 && random() % 2 == 0);
        if (grow) {
            const std::uint32_t e = random() % 60;
            lists.Insert(p, e);
            if (std::find(w.begin(), w.end(), e) == w.end()) {
                w.push_back(e);
                std::sort(w.begin(), w.end(), std::greater<std::uint32_t>());
            }
        } else {
            const std::uint32_t e = w.empty() || random() % 8 == 0 ? 99 : w[random() % w.size()];
            lists.Remove(p, e);
            w.erase(std::remove(w.begin(), w.end(), e), w.end());
        }
        const auto got = lists.At(p);
        ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), w) << "step " << step;
    }
    // Append adds below the smallest; a new position starts empty.
    lists.AddPosition();
    ASSERT_EQ(lists.Size(), thePositions + 1);
    EXPECT_TRUE(lists.At(thePositions).empty());
    for (std::uint32_t e = 20; e-- > 0;) {
        lists.Append(thePositions, e);
    }
    const auto appended = lists.At(thePositions);
    std::vector<std::uint32_t> expected(20);
    for (std::uint32_t i = 0; i < 20; ++i) {
        expected[i] = 19 - i;
    }
    EXPECT_EQ(std::vector<std::uint32_t>(appended.begin(), appended.end()), expected);
}

} // namespace
