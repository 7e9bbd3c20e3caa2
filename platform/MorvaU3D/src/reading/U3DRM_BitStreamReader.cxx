// Reads the values of one U3D block's data through the ECMA-363 arithmetic decoder.
#include "U3DRM_BitStreamReader.hxx"

#include "common/U3DBase_CoderConstants.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <cstring>
#include <vector>

namespace morva {
namespace internal {

namespace {

using U3DBase_Coder::Reverse;
constexpr std::uint32_t theStaticFull = U3DBase_Coder::StaticFull;
constexpr std::uint32_t theMaxRange = U3DBase_Coder::MaxRange;
constexpr std::uint32_t theElephant = U3DBase_Coder::Elephant;
constexpr std::uint32_t theMaxSymbolInHistogram = U3DBase_Coder::MaximumSymbolInHistogram;
constexpr std::uint32_t theHalfMask = U3DBase_Coder::HalfMask;
// The top bit of the coder's low and high, and the 15 below it, where they are kept: in
// the top half of 32 bits.
constexpr std::uint32_t theTopBit = theHalfMask << 16;
constexpr std::uint32_t theBelowTopBit = (theHalfMask - 1) << 16;
// Reading may run this far past the data before the block counts as truncated: writers
// that omit the closing flush leave the decoder a few bits short.
constexpr std::size_t theSlackBits = 32;


// Division by an adaptive context's total (at most the halving limit) as a multiplication:
// with m = ceil(2^45 / d), floor(x * m / 2^45) = floor(x / d) for every 32-bit x, since the
// rounding error of m times x stays below 2^45. The total is known before the code word is,
// so the table's load is out of the way of the decoder's chain of dependent steps.
struct ReciprocalTable
{
    static constexpr unsigned Shift = 45;
    std::uint64_t Value[theElephant + 1];
    constexpr ReciprocalTable() noexcept : Value()
    {
        for (std::uint64_t d = 1; d <= theElephant; ++d) {
            Value[d] = ((std::uint64_t(1) << Shift) + d - 1) / d;
        }
    }
};
constexpr ReciprocalTable theReciprocal{};

__extension__ typedef unsigned __int128 theWideProduct;

inline std::uint32_t DivideByTotal(std::uint32_t x, std::uint64_t reciprocal) noexcept
{
    return static_cast<std::uint32_t>((static_cast<theWideProduct>(x) * reciprocal) >> ReciprocalTable::Shift);
}

inline std::uint32_t Reverse15(std::uint32_t x) noexcept
{
    // The low 8 bits, reversed, become bits 14 to 7. The upper 7 bits, reversed as a byte, lie in
    // bits 7 to 1 and move down by one. So an input of 1 gives 0x4000.
    return (static_cast<std::uint32_t>(Reverse.Value[x & 0xFF]) << 7) |
           (static_cast<std::uint32_t>(Reverse.Value[(x >> 8) & 0x7F]) >> 1);
}

} // namespace

U3DRM_BitStreamReader::U3DRM_BitStreamReader(const unsigned char* data, std::size_t size, const char* blockName)
    : myData(data), mySize(size), myBlockName(blockName)
{
}

void U3DRM_BitStreamReader::Fail(const std::string& what) const
{
    throw BaseError_InvalidData(std::string("U3D ") + myBlockName + " block: " + what);
}

void U3DRM_BitStreamReader::CheckNonZeroCount(std::uint64_t count, double minBitsPerItem, const char* what) const
{
    const double needed = static_cast<double>(count) * minBitsPerItem;
    if (needed > static_cast<double>(RemainingBits()) + theSlackBits) {
        Fail(std::string("expected at most ") +
             std::to_string(static_cast<std::uint64_t>(static_cast<double>(RemainingBits()) / minBitsPerItem)) +
             " " + what + " in the remaining " + std::to_string(RemainingBits() / 8) + " bytes, found a count of " +
             std::to_string(count));
    }
}

std::uint64_t U3DRM_BitStreamReader::PeekWindowNearEnd(std::size_t position) const noexcept
{
    const std::size_t byte = position >> 3;
    std::uint64_t window = 0;
    for (unsigned i = 0; i < 8 && byte + i < mySize; ++i) {
        window |= static_cast<std::uint64_t>(myData[byte + i]) << (8 * i);
    }
    return window >> (position & 7);
}

inline std::uint64_t U3DRM_BitStreamReader::PeekWindow(std::size_t position) const noexcept
{
    // 57 or more bits from position, least significant first; bytes past the end read as zero.
    const std::size_t byte = position >> 3;
    if (byte + 8 > mySize) {
        return PeekWindowNearEnd(position);
    }
    std::uint64_t window;
    std::memcpy(&window, myData + byte, 8); // little-endian hosts only
    return window >> (position & 7);
}

std::uint32_t U3DRM_BitStreamReader::PeekBits(std::size_t position, unsigned count) const noexcept
{
    return static_cast<std::uint32_t>(PeekWindow(position) & ((1ull << count) - 1));
}

void U3DRM_BitStreamReader::CheckPosition()
{
    // For a block of 10 bytes, position 112 is still accepted and 113 raises.
    if (myBitPosition > mySize * 8 + theSlackBits) {
        Fail("the data end before the values that the block declares (" + std::to_string(mySize) +
             " bytes of data)");
    }
}

inline U3DRM_AdaptiveHistogram& U3DRM_BitStreamReader::DynamicHistogram(std::uint32_t context)
{
    if (context >= myHistograms.size()) {
        myHistograms.resize(context + 1);
    }
    return myHistograms[context];
}

inline std::uint32_t U3DRM_BitStreamReader::CodeWord() const noexcept
{
    // One bit, the underflow bits skipped, then 15 more bits, read most significant first.
    if (myUnderflow <= 40) {
        const std::uint64_t window = PeekWindow(myBitPosition);
        return (static_cast<std::uint32_t>(window & 1) << 15) |
               Reverse15(static_cast<std::uint32_t>(window >> (1 + myUnderflow)) & 0x7FFF);
    }
    return (PeekBits(myBitPosition, 1) << 15) | Reverse15(PeekBits(myBitPosition + 1 + myUnderflow, 15));
}

__attribute__((always_inline)) inline std::uint8_t U3DRM_BitStreamReader::ReadByteSymbol()
{
    // The static context of 256 symbols, as ReadSymbol(0) but without its general cases.
    const std::uint32_t code = CodeWord();
    const std::uint32_t low = Low();
    const std::uint32_t range = High() + 1 - low;
    const std::uint32_t cum = (256 * (1 + code - low) - 1) / range;
    Renormalize(low + ((range * cum) >> 8), low - 1 + ((range * (cum + 1)) >> 8));
    return Reverse.Value[cum & 0xFF];
}

inline void U3DRM_BitStreamReader::Renormalize(std::uint32_t low, std::uint32_t high)
{
    // Both steps count their bits at once rather than looping bit by bit: the loop's exit
    // is a branch the processor cannot predict. Low and high work in the top half of 32
    // bits with zeros below low and ones below high, as the shifts fill them in.
    std::uint32_t l = low << 16;
    std::uint32_t h = (high << 16) | 0xFFFF;
    // Shift out the leading bits on which low and high agree (all 16 when they are equal).
    std::uint32_t bitCount = static_cast<std::uint32_t>(__builtin_clz(l ^ h));
    l <<= bitCount;
    h = (h << bitCount) | 0xFFFF;
    // A shift also moves past the underflow bits skipped so far.
    const std::uint32_t passed = myUnderflow & (0u - static_cast<std::uint32_t>(bitCount != 0));
    bitCount += passed;
    // While low starts 01 and high 10 the range straddles the middle: drop the second bit of
    // both and skip one more bit. The number of such steps is the run of bits, from the
    // second one down, where low has a 1 and high a 0 (the ones below high end the run).
    const std::uint32_t steps = static_cast<std::uint32_t>(__builtin_clz((~l | h) << 1));
    myLow = (l & theTopBit) | ((l << steps) & theBelowTopBit);
    myHigh = (h & theTopBit) | ((h << steps) & theBelowTopBit) | 0xFFFF;
    myUnderflow = myUnderflow - passed + steps;
    myBitPosition += bitCount;
    if (myBitPosition > mySize * 8 + theSlackBits) {
        CheckPosition();
    }
}

inline std::uint32_t U3DRM_BitStreamReader::ReadStaticSymbol(std::uint32_t total)
{
    // Every value of 0..total-1 is as likely; symbol 0 (the escape) only comes from a damaged
    // code word.
    const std::uint32_t code = CodeWord();
    const std::uint32_t low = Low();
    const std::uint32_t range = High() + 1 - low;
    const std::uint32_t cum = (total * (1 + code - low) - 1) / range;
    Renormalize(low + range * cum / total, low - 1 + range * (cum + 1) / total);
    return cum + 1;
}

__attribute__((always_inline)) inline std::uint32_t U3DRM_BitStreamReader::ReadSmallSymbol(U3DRM_AdaptiveHistogram& h, std::uint32_t low,
                                                            std::uint32_t range, std::uint32_t offset)
{
    // The symbol is the one whose part of the range holds the code word: the last whose lower
    // boundary, low + range * (counts below it) / total, is not above it. That is the symbol
    // the cumulative count (total * (offset + 1) - 1) / range names, found without dividing
    // by the range and without a walk: the boundaries come from multiplications that do not
    // wait for each other. Symbols not in use have the total below them, so their boundary
    // is the range, above every offset.
    const std::uint64_t reciprocal = theReciprocal.Value[h.Total()];
    const std::uint16_t* sums = h.SmallSums();
    std::uint32_t symbol = 0;
    std::uint32_t lower = 0;
    std::uint32_t upper = range;
    // The boundaries grow with the symbol, so the symbol's part of the range runs from the
    // largest boundary reached to the smallest not reached. Masks rather than conditions:
    // a compiler turns conditions into branches, which the code word decides at random.
    const auto place = [&](std::uint32_t i) {
        const std::uint32_t boundary = DivideByTotal(range * sums[i], reciprocal);
        const std::uint32_t reached = 0u - static_cast<std::uint32_t>(boundary <= offset);
        symbol -= reached;
        lower = std::max(lower, boundary & reached);
        upper = std::min(upper, boundary | reached);
    };
    place(1);
    place(2);
    place(3);
    if (h.SmallSymbolsInUse() > 4) {
        for (std::uint32_t i = 4; i < U3DRM_AdaptiveHistogram::SmallSymbols; ++i) {
            place(i);
        }
    }
    h.Add(symbol, theElephant);
    Renormalize(low + lower, low - 1 + upper);
    return symbol;
}

__attribute__((always_inline)) inline std::uint32_t U3DRM_BitStreamReader::ReadDynamicSymbol(U3DRM_AdaptiveHistogram& h)
{
    const std::uint32_t code = CodeWord();
    const std::uint32_t low = Low();
    const std::uint32_t range = High() + 1 - low;
    const std::uint32_t offset = code - low;
    if (h.IsSmall() && offset < range) {
        return ReadSmallSymbol(h, low, range, offset);
    }
    // A large context, or a damaged code word outside the range.
    const std::uint32_t total = h.Total();
    const std::uint64_t reciprocal = theReciprocal.Value[total];
    const std::uint32_t cum = (total * (1 + offset) - 1) / range;
    std::uint32_t symbol = 0;
    std::uint32_t symbolCum = 0;
    if (cum != 0 && cum <= total) {
        symbol = h.Find(cum, symbolCum);
    }
    const std::uint32_t symbolFreq = h.Count(symbol);
    const std::uint32_t newHigh = low - 1 + DivideByTotal(range * (symbolCum + symbolFreq), reciprocal);
    const std::uint32_t newLow = low + DivideByTotal(range * symbolCum, reciprocal);
    if (symbol < theMaxSymbolInHistogram) {
        h.Add(symbol, theElephant);
    }
    Renormalize(newLow, newHigh);
    return symbol;
}

std::uint8_t U3DRM_BitStreamReader::ReadU8()
{
    if (Untouched()) {
        // Before any compressed value the coder passes bytes through unchanged.
        if (myBitPosition + 8 > mySize * 8) {
            myBitPosition += 8;
            CheckPosition();
            Fail("the data end before the values that the block declares (" + std::to_string(mySize) +
                 " bytes of data)");
        }
        const std::uint8_t v = static_cast<std::uint8_t>(PeekBits(myBitPosition, 8));
        myBitPosition += 8;
        return v;
    }
    return ReadByteSymbol();
}

std::uint16_t U3DRM_BitStreamReader::ReadU16()
{
    const std::uint16_t low = ReadU8();
    const std::uint16_t high = ReadU8();
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t U3DRM_BitStreamReader::ReadU32()
{
    if (Untouched() && (myBitPosition & 7) == 0 &&
        myBitPosition / 8 + 4 <= mySize) {
        std::uint32_t v;
        std::memcpy(&v, myData + myBitPosition / 8, 4);
        myBitPosition += 32;
        return v;
    }
    if (!Untouched()) {
        std::uint32_t v = ReadByteSymbol();
        v |= static_cast<std::uint32_t>(ReadByteSymbol()) << 8;
        v |= static_cast<std::uint32_t>(ReadByteSymbol()) << 16;
        v |= static_cast<std::uint32_t>(ReadByteSymbol()) << 24;
        return v;
    }
    const std::uint32_t low = ReadU16();
    const std::uint32_t high = ReadU16();
    return low | (high << 16);
}

std::uint64_t U3DRM_BitStreamReader::ReadU64()
{
    const std::uint64_t low = ReadU32();
    const std::uint64_t high = ReadU32();
    return low | (high << 32);
}

float U3DRM_BitStreamReader::ReadF32()
{
    const std::uint32_t bits = ReadU32();
    float v;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&v, &bits, 4);
    return v;
}

double U3DRM_BitStreamReader::ReadF64()
{
    const std::uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string U3DRM_BitStreamReader::ReadString()
{
    const std::uint16_t length = ReadU16();
    // One bit per byte is a loose lower bound that rejects absurd lengths before memory is
    // reserved; ReadU8 still checks each byte.
    CheckCount(length, 1.0, "name bytes");
    std::string s;
    s.reserve(length);
    for (std::uint16_t i = 0; i < length; ++i) {
        s.push_back(static_cast<char>(ReadU8()));
    }
    return s;
}

template <typename T, T (U3DRM_BitStreamReader::*Raw)()>
T U3DRM_BitStreamReader::ReadCompressed(std::uint32_t context)
{
    if (context != 0 && context < theStaticFull) {
        U3DRM_AdaptiveHistogram& h = DynamicHistogram(context);
        const std::uint32_t symbol = ReadDynamicSymbol(h);
        if (symbol != 0) {
            return static_cast<T>(symbol - 1);
        }
        // Escaped: a new value, raw, which the context counts from now on.
        const T v = (this->*Raw)();
        if (v + 1u < theMaxSymbolInHistogram) {
            h.Add(v + 1u, theElephant);
        }
        return v;
    }
    if (context >= theStaticFull && context < theMaxRange) {
        const std::uint32_t symbol = ReadStaticSymbol(context - theStaticFull);
        if (symbol != 0) {
            return static_cast<T>(symbol - 1);
        }
        return (this->*Raw)();
    }
    return (this->*Raw)();
}

std::uint32_t U3DRM_BitStreamReader::ReadCompressedU32(std::uint32_t context)
{
    return ReadCompressed<std::uint32_t, &U3DRM_BitStreamReader::ReadU32>(context);
}

std::uint16_t U3DRM_BitStreamReader::ReadCompressedU16(std::uint32_t context)
{
    return ReadCompressed<std::uint16_t, &U3DRM_BitStreamReader::ReadU16>(context);
}

std::uint8_t U3DRM_BitStreamReader::ReadCompressedU8(std::uint32_t context)
{
    return ReadCompressed<std::uint8_t, &U3DRM_BitStreamReader::ReadU8>(context);
}

} // namespace internal
} // namespace morva
