// The ECMA-363 bit encoder: the arithmetic coder with static and dynamic contexts.
#include "writing/U3DModelWG_BitStreamWriter.hxx"

#include "common/U3DBase_CoderConstants.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cstring>

namespace morva {
namespace internal {

namespace {

using U3DBase_Coder::Elephant;
using U3DBase_Coder::HalfMask;
using U3DBase_Coder::MaximumSymbolInHistogram;
using U3DBase_Coder::QuarterMask;
using U3DBase_Coder::Reverse;
// Spare slots added when a histogram grows: symbol 5 in an empty one gives 37 slots, so slightly
// larger symbols need no further resize.
constexpr std::uint32_t ArraySizeIncrement = 32;


// Reverses the order of 16 bits by reversing each byte through the table and swapping the two, so
// 0x8000 becomes 0x0001. The coder produces its top bit first, while PutBits takes the first bit
// in bit 0.
inline std::uint32_t Reverse16(std::uint32_t v)
{
    return (static_cast<std::uint32_t>(Reverse.Value[v & 0xFF]) << 8) | Reverse.Value[(v >> 8) & 0xFF];
}

inline bool IsDynamic(std::uint32_t context)
{
    // Context8 is 0 and would pass the range test, so it is excluded by name.
    return context != U3DModelWG_Context::Context8 && context < U3DModelWG_Context::StaticFull;
}

} // namespace

U3DModelWG_BitStreamWriter::U3DModelWG_BitStreamWriter()
    : myBitBuffer(0), myBitCount(0), myHigh(0xFFFF), myLow(0), myUnderflow(0), myCompressed(false),
      myPristine(true)
{}

void U3DModelWG_BitStreamWriter::FlushWholeBytes()
{
    while (myBitCount >= 8) {
        myBytes.push_back(static_cast<std::uint8_t>(myBitBuffer));
        myBitBuffer >>= 8;
        myBitCount -= 8;
    }
}

// Needs at least 32 pending bits, since myBitCount is unsigned and would wrap. The shifts give
// little-endian bytes on any host.
void U3DModelWG_BitStreamWriter::FlushWord()
{
    const std::uint32_t word = static_cast<std::uint32_t>(myBitBuffer);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                   static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    myBytes.insert(myBytes.end(), bytes, bytes + 4);
    myBitBuffer >>= 32;
    myBitCount -= 32;
}

// Inline: the coder calls it once or twice for every symbol, and a word is full only
// every few calls.
inline void U3DModelWG_BitStreamWriter::PutBits(std::uint32_t bits, unsigned count)
{
    if (count == 0) {
        return;
    }
    // Fewer than 32 bits are pending on entry, so up to 32 more fit in the 64-bit buffer. Bits
    // above count are masked off because callers pass them and they would corrupt later output. A
    // count of 32 has its own mask because shifting a 32-bit value by 32 is undefined.
    myBitBuffer |= static_cast<std::uint64_t>(bits & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1u)))
                   << myBitCount;
    myBitCount += count;
    if (myBitCount >= 32) {
        FlushWord();
    }
}

// Narrows the inclusive interval low..high to the symbol's share of total. From 0..0xFFFF,
// cumulative 1, frequency 1 and total 4 give 0x4000..0x7FFF; the shared bits 0 and 1 go out and
// the interval is full again. The frequency must not be 0, and range times (cumulative +
// frequency) must fit in 32 bits.
void U3DModelWG_BitStreamWriter::EncodeRange(std::uint32_t cumulative, std::uint32_t frequency, std::uint32_t total)
{
    const std::uint32_t range = myHigh + 1 - myLow;
    // High comes first because both formulas need the old low. With low at 0, the -1 wraps and the
    // addition brings it back.
    myHigh = myLow - 1 + range * (cumulative + frequency) / total;
    myLow = myLow + range * cumulative / total;

    // Shift out the leading bits that high and low share. The first one is followed by
    // the pending underflow bits, inverted.
    const std::uint32_t differ = (myHigh ^ myLow) & 0xFFFF;
    // Equal ends are handled apart because __builtin_clz is undefined for 0. The 16 subtracted are
    // the unused upper bits of the 32-bit word.
    const unsigned shared = differ == 0 ? 16u : static_cast<unsigned>(__builtin_clz(differ)) - 16u;
    if (shared > 0) {
        const std::uint32_t first = (myLow >> 15) & 1u;
        // Bits 14 .. 16-shared of low, most significant first (none when shared is 1).
        const std::uint32_t rest = Reverse16((myLow << 1) & 0xFFFF);
        if (myUnderflow == 0) {
            // The usual case: the first bit and the rest in one go.
            PutBits(first | (rest << 1), shared);
        } else {
            PutBits(first, 1);
            while (myUnderflow > 0) {
                const unsigned n = myUnderflow > 32 ? 32u : myUnderflow;
                PutBits(first ? 0u : 0xFFFFFFFFu, n);
                myUnderflow -= n;
            }
            PutBits(rest, shared - 1);
        }
        // High is refilled with ones and low with zeros, so the interval widens again; 16 shared
        // bits restore the initial state.
        myHigh = ((myHigh << shared) | ((1u << shared) - 1u)) & 0xFFFF;
        myLow = (myLow << shared) & 0xFFFF;
    }

    // Underflow: high is 10..., low is 01...; drop the second bit until they differ there.
    while ((myHigh & QuarterMask) == 0 && (myLow & QuarterMask) == QuarterMask) {
        // The top bit is taken off before the shift and put back after it, so the second bit is
        // the one that disappears.
        myHigh &= ~HalfMask;
        myHigh <<= 1;
        myLow <<= 1;
        myHigh |= HalfMask;
        myHigh |= 1;
        myLow &= ~HalfMask;
        // The dropped bit is just counted here, because its value is known once high and low next
        // share their first bit.
        ++myUnderflow;
    }
    myHigh &= 0xFFFF;
    myLow &= 0xFFFF;
}

void U3DModelWG_BitStreamWriter::WriteSymbol(std::uint32_t context, std::uint32_t symbol, bool& escape)
{
    // Symbol 0 is the escape, so values move up by one. The value 0xFFFFFFFF wraps to 0 and is
    // therefore escaped as well.
    ++symbol;
    escape = false;
    if (!IsDynamic(context)) {
        // Static: every symbol 1..R has frequency 1 and cumulative frequency symbol - 1.
        const std::uint32_t total = context == U3DModelWG_Context::Context8 ? 256u
                                                                             : context - U3DModelWG_Context::StaticFull;
        // Value 5 in a range of 100 is coded as cumulative 5, frequency 1, total 100. The value
        // must be below the range, or its share lies outside the interval.
        EncodeRange(symbol - 1, 1, total);
        return;
    }
    // The counts are read before AddSymbol changes them, since a decoder has to identify the
    // symbol before it can update its own histogram. In an unused context the escape has the whole
    // interval and costs no bits.
    const std::uint32_t total = TotalFrequency(context);
    std::uint32_t cumulative = CumulativeFrequency(context, symbol);
    std::uint32_t frequency = SymbolFrequency(context, symbol);
    if (frequency == 0) {
        symbol = 0;
        cumulative = CumulativeFrequency(context, 0);
        frequency = SymbolFrequency(context, 0);
    }
    if (symbol == 0) {
        escape = true;
    }
    AddSymbol(context, symbol);
    EncodeRange(cumulative, frequency, total);
}

void U3DModelWG_BitStreamWriter::WriteU8(std::uint8_t value)
{
    if (myPristine) {
        // In the initial state the static 256-symbol context reproduces the byte exactly
        // and leaves the state unchanged.
        PutBits(value, 8);
        return;
    }
    bool escape = false;
    // The coder sends the top bit first, so the byte is reversed to put its lowest bit first. From
    // the full interval, 0x01 becomes symbol 0x80, narrows to 0x8000..0x80FF and sends a 1 and
    // seven 0 bits.
    WriteSymbol(U3DModelWG_Context::Context8, Reverse.Value[value], escape);
}

void U3DModelWG_BitStreamWriter::WriteU16(std::uint16_t value)
{
    WriteU8(static_cast<std::uint8_t>(value & 0xFF));
    WriteU8(static_cast<std::uint8_t>(value >> 8));
}

void U3DModelWG_BitStreamWriter::WriteU32(std::uint32_t value)
{
    if (myPristine) {
        PutBits(value, 32);
        return;
    }
    WriteU16(static_cast<std::uint16_t>(value & 0xFFFF));
    WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void U3DModelWG_BitStreamWriter::WriteU64(std::uint64_t value)
{
    WriteU32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    WriteU32(static_cast<std::uint32_t>(value >> 32));
}

void U3DModelWG_BitStreamWriter::WriteF32(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

void U3DModelWG_BitStreamWriter::WriteF64(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU64(bits);
}

// Stores the values directly while bytes are still copied uncoded. Pending bytes are flushed first
// so that the order holds; after compressed values each float goes through WriteF32.
void U3DModelWG_BitStreamWriter::WriteF32Array(const float* values, std::size_t count)
{
    if (myPristine && myBitCount % 8 == 0) {
        FlushWholeBytes();
        if (myBitCount == 0) {
            const std::size_t at = myBytes.size();
            myBytes.resize(at + count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, values + i, sizeof bits);
                std::uint8_t* out = myBytes.data() + at + i * 4;
                out[0] = static_cast<std::uint8_t>(bits);
                out[1] = static_cast<std::uint8_t>(bits >> 8);
                out[2] = static_cast<std::uint8_t>(bits >> 16);
                out[3] = static_cast<std::uint8_t>(bits >> 24);
            }
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        WriteF32(values[i]);
    }
}

void U3DModelWG_BitStreamWriter::WriteString(const std::string& utf8)
{
    // The check precedes all output, so a string that is too long leaves the writer unchanged.
    if (utf8.size() > 0xFFFF) {
        throw BaseError_InvalidArgument("U3D string: at most 65535 bytes expected, found " +
                                        std::to_string(utf8.size()) + " bytes");
    }
    WriteU16(static_cast<std::uint16_t>(utf8.size()));
    for (unsigned char c : utf8) {
        WriteU8(c);
    }
}

template <typename T, void (U3DModelWG_BitStreamWriter::*Raw)(T)>
void U3DModelWG_BitStreamWriter::WriteCompressed(std::uint32_t context, T value)
{
    // Set for uncompressed contexts too, so Finish appends its zero word even if the coder was
    // never used.
    myCompressed = true;
    if (context != 0 && context < U3DModelWG_Context::MaxRange) {
        // From here until Finish the coder may hold a partial interval, so raw bytes must be coded
        // as well.
        myPristine = false;
        bool escape = false;
        WriteSymbol(context, value, escape);
        if (escape) {
            (this->*Raw)(value);
            // The first value 4 in a dynamic context is sent as escape plus raw value, leaving
            // counts of 2 for the escape and 1 for symbol 5. The next 4 is coded directly with
            // cumulative 2, frequency 1, total 3.
            AddSymbol(context, value + 1u);
        }
    } else {
        (this->*Raw)(value);
    }
}

void U3DModelWG_BitStreamWriter::WriteCompressedU32(std::uint32_t context, std::uint32_t value)
{
    WriteCompressed<std::uint32_t, &U3DModelWG_BitStreamWriter::WriteU32>(context, value);
}

void U3DModelWG_BitStreamWriter::WriteCompressedU16(std::uint32_t context, std::uint16_t value)
{
    WriteCompressed<std::uint16_t, &U3DModelWG_BitStreamWriter::WriteU16>(context, value);
}

void U3DModelWG_BitStreamWriter::WriteCompressedU8(std::uint32_t context, std::uint8_t value)
{
    WriteCompressed<std::uint8_t, &U3DModelWG_BitStreamWriter::WriteU8>(context, value);
}

std::vector<std::uint8_t> U3DModelWG_BitStreamWriter::Finish()
{
    if (myCompressed) {
        WriteU32(0);
    }
    // Align to a byte: the partial byte is padded with zero bits.
    if (myBitCount % 8 != 0) {
        // Raising the count is enough, as the buffer bits above it are already zero: 13 pending
        // bits become 16.
        myBitCount += 8 - myBitCount % 8;
    }
    FlushWholeBytes();
    std::vector<std::uint8_t> result;
    // The swap hands over the storage without a copy, so an earlier Reserve does not carry over to
    // the next block.
    result.swap(myBytes);
    myBitBuffer = 0;
    myBitCount = 0;
    myHigh = 0xFFFF;
    myLow = 0;
    myUnderflow = 0;
    myCompressed = false;
    myPristine = true;
    myHistograms.clear();
    return result;
}

void U3DModelWG_BitStreamWriter::AddSymbol(std::uint32_t context, std::uint32_t symbol)
{
    // Symbols at or above the limit never enter a histogram, so such values are escaped each time
    // they occur.
    if (!IsDynamic(context) || symbol >= MaximumSymbolInHistogram) {
        return;
    }
    if (myHistograms.size() <= context) {
        myHistograms.resize(context + 1);
    }
    Histogram& h = myHistograms[context];
    if (h.cumulativeCount.size() <= symbol) {
        const bool fresh = h.cumulativeCount.empty();
        h.cumulativeCount.resize(symbol + ArraySizeIncrement, 0);
        h.symbolCount.resize(symbol + ArraySizeIncrement, 0);
        if (fresh) {
            // The escape starts with a count of 1, so a value not yet seen can be coded.
            h.cumulativeCount[0] = 1;
            h.symbolCount[0] = 1;
        }
    }
    if (h.cumulativeCount[0] >= Elephant) {
        std::uint16_t accumulated = 0;
        // Halves all counts to bound the total, and rebuilds the sums from the top down so that
        // entry i again counts the symbols >= i. A count of 1 drops to 0, and that value must be
        // escaped again.
        for (std::size_t i = h.cumulativeCount.size(); i-- > 0;) {
            h.symbolCount[i] >>= 1;
            accumulated = static_cast<std::uint16_t>(accumulated + h.symbolCount[i]);
            h.cumulativeCount[i] = accumulated;
        }
        // Keeps the escape's frequency above 0 after the halving.
        ++h.symbolCount[0];
        ++h.cumulativeCount[0];
    }
    ++h.symbolCount[symbol];
    for (std::uint32_t i = 0; i <= symbol; ++i) {
        ++h.cumulativeCount[i];
    }
}

std::uint32_t U3DModelWG_BitStreamWriter::SymbolFrequency(std::uint32_t context, std::uint32_t symbol) const
{
    if (context < myHistograms.size() && !myHistograms[context].symbolCount.empty()) {
        const Histogram& h = myHistograms[context];
        return symbol < h.symbolCount.size() ? h.symbolCount[symbol] : 0u;
    }
    // Matches the start of a new histogram, where just the escape has a count.
    return symbol == 0 ? 1u : 0u;
}

std::uint32_t U3DModelWG_BitStreamWriter::CumulativeFrequency(std::uint32_t context, std::uint32_t symbol) const
{
    if (context < myHistograms.size() && !myHistograms[context].cumulativeCount.empty()) {
        const Histogram& h = myHistograms[context];
        if (symbol < h.cumulativeCount.size()) {
            // The total minus the symbols >= symbol leaves those below it.
            return static_cast<std::uint32_t>(h.cumulativeCount[0] - h.cumulativeCount[symbol]);
        }
        // Past the end of the table every counted symbol is lower.
        return h.cumulativeCount[0];
    }
    return 0;
}

std::uint32_t U3DModelWG_BitStreamWriter::TotalFrequency(std::uint32_t context) const
{
    if (context < myHistograms.size() && !myHistograms[context].cumulativeCount.empty()) {
        return myHistograms[context].cumulativeCount[0];
    }
    return 1;
}

} // namespace internal
} // namespace morva
