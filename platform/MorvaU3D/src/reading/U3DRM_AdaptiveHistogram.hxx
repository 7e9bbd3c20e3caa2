// The adaptive frequencies of one dynamic context of the U3D arithmetic decoder.
#ifndef MorvaU3D_U3DRM_AdaptiveHistogram_HeaderFile
#define MorvaU3D_U3DRM_AdaptiveHistogram_HeaderFile

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morva {
namespace internal {

// The counts of a context whose symbols are all below this are kept as running sums.
constexpr std::uint32_t theSmallSymbols = 8;

// Per symbol, a one in the 16-bit lane of every running sum above it (lane i holds the sum
// below symbol i, in memory order), for adding to all of them at once.
struct U3DRM_SmallIncrement
{
    std::uint64_t Lanes[theSmallSymbols][2] = {};
    constexpr U3DRM_SmallIncrement() noexcept
    {
        for (std::uint32_t symbol = 0; symbol < theSmallSymbols; ++symbol) {
            for (std::uint32_t i = symbol + 1; i < theSmallSymbols; ++i) {
                Lanes[symbol][i / 4] |= LaneOne(i % 4);
            }
        }
    }
    // The lane's one as the lanes' memory holds it on this host.
    static constexpr std::uint64_t LaneOne(std::uint32_t lane) noexcept
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return std::uint64_t(1) << (16 * (3 - lane));
#else
        return std::uint64_t(1) << (16 * lane);
#endif
    }
};
inline constexpr U3DRM_SmallIncrement theSmallIncrement{};

// Symbol 0 is the escape, counted once from the start. Most contexts of a mesh hold two or
// three symbols: while every symbol is below SmallSymbols the counts are kept as running
// sums in the histogram itself, so that the decoder can compare a code word with every
// symbol's boundary at once. A context that outgrows them moves to a cumulative-frequency
// (Fenwick) tree, so that finding a symbol by its cumulative count and counting it cost
// log(symbols) rather than a scan.
// One cache line each: a context's counts never share a line with another's, and a
// context's place in an array is found by a shift.
class alignas(64) U3DRM_AdaptiveHistogram
{
public:
    static constexpr std::uint32_t SmallSymbols = theSmallSymbols;

    U3DRM_AdaptiveHistogram() noexcept
    {
        for (std::uint32_t i = 1; i < SmallSymbols; ++i) {
            mySmallSums[i] = 1;
        }
    }

    std::uint32_t Total() const noexcept { return myTotal; }
    bool IsSmall() const noexcept { return myTree.empty(); }
    // How many of the small symbols may have counts: 4 until a symbol from 4 on is counted.
    // The sums of the others equal the total.
    std::uint32_t SmallSymbolsInUse() const noexcept { return mySmallInUse; }
    // While small: the counts of the symbols below each symbol ([0] is 0).
    const std::uint16_t* SmallSums() const noexcept { return mySmallSums; }

    std::uint32_t Count(std::uint32_t symbol) const noexcept
    {
        if (IsSmall()) {
            return symbol >= SmallSymbols ? 0 : SmallSumBelow(symbol + 1) - mySmallSums[symbol];
        }
        return symbol < TreeSize() ? myTree[symbol] : 0;
    }

    // Counts one more occurrence of symbol, halving every count first when the total has
    // reached limit (the escape keeps at least one).
    void Add(std::uint32_t symbol, std::uint32_t limit)
    {
        if (myTotal >= limit || symbol >= (IsSmall() ? mySmallInUse : TreeSize())) {
            Prepare(symbol, limit);
        }
        ++myTotal;
        if (IsSmall()) {
            // Every sum above the symbol grows: the sums are added to as 16-bit lanes of two
            // 64-bit words, which never carry into each other since sums stay below 0x2000.
            std::uint64_t lanes[2];
            std::memcpy(lanes, mySmallSums, sizeof lanes);
            lanes[0] += theSmallIncrement.Lanes[symbol][0];
            lanes[1] += theSmallIncrement.Lanes[symbol][1];
            std::memcpy(mySmallSums, lanes, sizeof lanes);
            return;
        }
        const std::size_t n = TreeSize();
        myTree[symbol] = static_cast<std::uint16_t>(myTree[symbol] + 1);
        std::uint16_t* sums = myTree.data() + n;
        for (std::size_t i = symbol + 1; i <= n; i += i & (~i + 1)) {
            sums[i - 1] = static_cast<std::uint16_t>(sums[i - 1] + 1);
        }
    }

    // The symbol with a non-zero count whose cumulative count (the sum of the counts below
    // it) is the largest not above cum, and that cumulative count. A cum from the total on
    // only comes from a damaged code word: it gives the last symbol counted.
    std::uint32_t Find(std::uint32_t cum, std::uint32_t& symbolCum) const noexcept
    {
        if (cum >= myTotal) {
            return LastCounted(symbolCum);
        }
        if (IsSmall()) {
            std::uint32_t symbol = 0;
            for (std::uint32_t i = 1; i < SmallSymbols; ++i) {
                symbol += mySmallSums[i] <= cum ? 1 : 0;
            }
            symbolCum = mySmallSums[symbol];
            return symbol;
        }
        return FindInTree(cum, symbolCum);
    }

private:
    std::uint32_t SmallSumBelow(std::uint32_t symbol) const noexcept
    {
        return symbol < SmallSymbols ? mySmallSums[symbol] : myTotal;
    }
    // What Add needs beyond counting: room for symbol, the halving.
    void Prepare(std::uint32_t symbol, std::uint32_t limit);
    std::uint32_t LastCounted(std::uint32_t& symbolCum) const noexcept;
    std::uint32_t FindInTree(std::uint32_t cum, std::uint32_t& symbolCum) const noexcept;
    void RebuildSmall(const std::uint32_t* counts);
    void RebuildTree();
    void ResizeTree(std::size_t size);

    alignas(8) std::uint16_t mySmallSums[SmallSymbols] = {};
    std::uint32_t mySmallInUse = 4;
    std::uint32_t myTotal = 1;
    std::size_t TreeSize() const noexcept { return myTree.size() / 2; }
    // Once large: the counts of the symbols, then the nodes of the tree, each as many as
    // the symbols (a power of two). The walk reads only the nodes, which stay compact in
    // the nearest cache. Sums never exceed the total, which halving keeps below 0x2000.
    std::vector<std::uint16_t> myTree;
};

inline std::uint32_t U3DRM_AdaptiveHistogram::FindInTree(std::uint32_t cum, std::uint32_t& symbolCum) const noexcept
{
    // Walk down the tree to the number of leading symbols whose counts sum to at most cum.
    // The root, the tree's node n, holds the total, above cum: the walk starts below it,
    // where position + step stays under n. Each step's choice is as likely either way, so it
    // is taken by selection rather than by a branch the processor would mispredict half the
    // time. Even the largest trees stay in the nearest caches, so the steps fetch nothing
    // ahead (that cost more than it saved).
    // Tree node i is sums[i - 1].
    const std::size_t n = TreeSize();
    const std::uint16_t* sums = myTree.data() + n;
    std::size_t position = 0;
    std::uint32_t below = 0;
    for (std::size_t step = n >> 1; step > 0; step >>= 1) {
        const std::uint32_t sum = below + sums[position + step - 1];
        const bool take = sum <= cum;
        position += take ? step : 0;
        below = take ? sum : below;
    }
    symbolCum = below;
    return static_cast<std::uint32_t>(position);
}

} // namespace internal
} // namespace morva

#endif
