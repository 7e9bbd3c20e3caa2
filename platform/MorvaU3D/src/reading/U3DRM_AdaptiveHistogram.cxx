// The adaptive frequencies of one dynamic context: growth, halving and the tree walk.
#include "U3DRM_AdaptiveHistogram.hxx"

namespace morva {
namespace internal {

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
    const std::size_t n = myNodes.size();
    for (auto& node : myNodes) {
        node.Sum = 0;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        Node& node = myNodes[i - 1];
        node.Sum = static_cast<std::uint16_t>(node.Sum + node.Count);
        const std::size_t up = i + (i & (~i + 1));
        if (up <= n) {
            myNodes[up - 1].Sum = static_cast<std::uint16_t>(myNodes[up - 1].Sum + node.Sum);
        }
    }
}

void U3DRM_AdaptiveHistogram::Prepare(std::uint32_t symbol, std::uint32_t limit)
{
    if (IsSmall() && symbol >= SmallSymbols) {
        // Into a tree, a power of two long; doubling keeps its rebuilds rare when symbols
        // grow one by one.
        std::uint32_t counts[SmallSymbols];
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            counts[i] = Count(i);
        }
        std::size_t size = SmallSymbols;
        while (size <= symbol) {
            size *= 2;
        }
        myNodes.resize(size);
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            myNodes[i].Count = static_cast<std::uint16_t>(counts[i]);
        }
        RebuildTree();
    } else if (IsSmall()) {
        mySmallInUse = symbol >= mySmallInUse ? SmallSymbols : mySmallInUse;
    } else if (symbol >= myNodes.size()) {
        std::size_t size = myNodes.size();
        while (size <= symbol) {
            size *= 2;
        }
        myNodes.resize(size);
        RebuildTree();
    }
    if (myTotal < limit) {
        return;
    }
    if (IsSmall()) {
        std::uint32_t counts[SmallSymbols];
        for (std::uint32_t i = 0; i < SmallSymbols; ++i) {
            counts[i] = Count(i) >> 1;
        }
        counts[0] += 1;
        RebuildSmall(counts);
        return;
    }
    std::uint32_t total = 0;
    for (auto& node : myNodes) {
        node.Count = static_cast<std::uint16_t>(node.Count >> 1);
        total += node.Count;
    }
    myNodes[0].Count = static_cast<std::uint16_t>(myNodes[0].Count + 1);
    myTotal = total + 1;
    RebuildTree();
}

std::uint32_t U3DRM_AdaptiveHistogram::LastCounted(std::uint32_t& symbolCum) const noexcept
{
    std::uint32_t symbol = IsSmall() ? SmallSymbols : static_cast<std::uint32_t>(myNodes.size());
    while (symbol > 0 && Count(symbol - 1) == 0) {
        --symbol;
    }
    symbol = symbol > 0 ? symbol - 1 : 0;
    symbolCum = myTotal - Count(symbol);
    return symbol;
}

} // namespace internal
} // namespace morva
