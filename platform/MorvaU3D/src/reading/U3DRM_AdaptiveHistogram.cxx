// The adaptive frequencies of one dynamic context: growth, halving and the tree walk.
#include "U3DRM_AdaptiveHistogram.hxx"

#include <algorithm>

namespace morva {
namespace internal {

// Stores each sum before adding the symbol's own count: counts 3, 0, 2 give sums 0, 3, 3, 5 and so
// on, with total 5.
void U3DRM_AdaptiveHistogram::RebuildSmall(const std::uint32_t* counts)
{
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
        mySmallSums[i] = static_cast<std::uint16_t>(sum);
        sum += counts[i];
    }
    myTotal = sum;
}

void U3DRM_AdaptiveHistogram::RebuildTree()
{
    const std::size_t n = TreeSize();
    const std::uint16_t* counts = myTree.data();
    std::uint16_t* sums = myTree.data() + n;
    std::fill(sums, sums + n, std::uint16_t(0));
    // Linear rebuild: each node passes its finished sum to the next node covering it, found by
    // adding its lowest set bit (6 passes to 8). Ascending order matters, as a node must be
    // complete before it is passed on.
    for (std::size_t i = 1; i <= n; ++i) {
        sums[i - 1] = static_cast<std::uint16_t>(sums[i - 1] + counts[i - 1]);
        const std::size_t up = i + (i & (~i + 1));
        if (up <= n) {
            sums[up - 1] = static_cast<std::uint16_t>(sums[up - 1] + sums[i - 1]);
        }
    }
}

// The nodes start right behind the counts, so a new size moves them and the array cannot simply be
// extended. The size must be a power of two.
void U3DRM_AdaptiveHistogram::ResizeTree(std::size_t size)
{
    // The counts stay, the nodes are rebuilt from them.
    std::vector<std::uint16_t> grown(2 * size, 0);
    std::copy(myTree.begin(), myTree.begin() + static_cast<std::ptrdiff_t>(TreeSize()), grown.begin());
    myTree.swap(grown);
    RebuildTree();
}

void U3DRM_AdaptiveHistogram::Prepare(std::uint32_t symbol, std::uint32_t limit)
{
    if (IsSmall() && symbol >= SmallSymbols) {
        // Into a tree, a power of two long; doubling keeps its rebuilds rare when symbols
        // grow one by one.
        std::uint32_t counts[SmallSymbols];
        // Read first: once myTree is filled, IsSmall turns false and Count no longer looks at the
        // sums.
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            counts[i] = Count(i);
        }
        std::size_t size = SmallSymbols;
        // Symbol 20 takes the size from 8 through 16 to 32.
        while (size <= symbol) {
            size *= 2;
        }
        myTree.assign(2 * size, 0);
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            myTree[i] = static_cast<std::uint16_t>(counts[i]);
        }
        RebuildTree();
    } else if (IsSmall()) {
        mySmallInUse = symbol >= mySmallInUse ? SmallSymbols : mySmallInUse;
    } else if (symbol >= TreeSize()) {
        std::size_t size = TreeSize();
        while (size <= symbol) {
            size *= 2;
        }
        ResizeTree(size);
    }
    if (myTotal < limit) {
        return;
    }
    if (IsSmall()) {
        std::uint32_t counts[SmallSymbols];
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            // Counts of 1 drop to 0, and Find then no longer yields those symbols. Counts 5, 1, 2
            // become 3, 0, 1, including the one added back for the escape.
            counts[i] = Count(i) >> 1;
        }
        counts[0] += 1;
        RebuildSmall(counts);
        return;
    }
    // The total is summed anew because each count rounds down by itself; halving the old total or
    // the nodes would not match the counts.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < TreeSize(); ++i) {
        myTree[i] = static_cast<std::uint16_t>(myTree[i] >> 1);
        total += myTree[i];
    }
    myTree[0] = static_cast<std::uint16_t>(myTree[0] + 1);
    myTotal = total + 1;
    RebuildTree();
}

std::uint32_t U3DRM_AdaptiveHistogram::LastCounted(std::uint32_t& symbolCum) const noexcept
{
    std::uint32_t symbol = IsSmall() ? SmallSymbols : static_cast<std::uint32_t>(TreeSize());
    // Skips symbols without occurrences: counts 1, 0, 3, 0 give symbol 2 with cumulative count 4 -
    // 3 = 1.
    while (symbol > 0 && Count(symbol - 1) == 0) {
        --symbol;
    }
    symbol = symbol > 0 ? symbol - 1 : 0;
    symbolCum = myTotal - Count(symbol);
    return symbol;
}

} // namespace internal
} // namespace morva
