// Reads the array encodings of compressed tessellation: Huffman-coded or plain character and
// short arrays, variable-bit-width integer and index arrays, raw boolean arrays.
#include "bitstream/PRCBase_ArrayReader.hxx"

#include "bitstream/PRCBase_BitReader.hxx"

#include <cstring>
#include <unordered_map>
#include <string>

namespace morva {
namespace internal {

namespace {

constexpr unsigned MaxCodeLength = 32;
// Together with the extra bit of the leaf count, this keeps the widths asked of
// PayloadReader::Bits well within 32.
constexpr unsigned MaxSymbolBits = 16;

// The Huffman payload is a block of 32-bit words whose bits are taken least significant first.
class PayloadReader
{
public:
    // The bit count may be smaller than the bytes hold, since the last word can be partly used,
    // but must not be larger: Bit checks against it alone. The owner serves to report errors and
    // is not read from.
    PayloadReader(const PRCBase_BitReader& owner, std::vector<unsigned char> bytes, std::uint64_t bits)
        : myOwner(owner), myBytes(std::move(bytes)), myEnd(bits)
    {
    }
    std::uint64_t Left() const { return myEnd - myPos; }
    std::uint32_t Bit()
    {
        if (myPos >= myEnd) {
            myOwner.Fail("expected more Huffman payload bits, found the end of the payload");
        }
        // Bit 9 of the payload is bit 1 of byte 1. Going byte by byte matches words stored with
        // their lowest byte first.
        const std::uint32_t b = (myBytes[myPos / 8] >> (myPos % 8)) & 1u;
        ++myPos;
        return b;
    }
    std::uint32_t Bits(unsigned n)
    {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n && i < 32; ++i) {
            // The first bit read becomes the lowest: 0, 1, 1 gives 6. The loop stops at 32, as a
            // larger shift of a 32-bit value would be undefined.
            v |= Bit() << i;
        }
        return v;
    }

private:
    const PRCBase_BitReader& myOwner;
    std::vector<unsigned char> myBytes;
    std::uint64_t myEnd;
    std::uint64_t myPos = 0;
};

// Turns the low bits into a two's complement number if asked: with 6 bits, 61 has its top bit set
// and becomes 61 - 64 = -3, while unsigned it stays 61.
std::int32_t Symbol(std::uint32_t v, unsigned bits, bool isSigned)
{
    if (isSigned && bits > 0 && (v & (1u << (bits - 1))) != 0) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v) - (std::int64_t(1) << bits));
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

// Reads a sign bit, then the magnitude with its highest bit first. With a width of 5, the bits 1 0
// 1 1 0 give -6. A width of 0 reads nothing, and a width of 1 holds just the sign and yields 0.
std::int64_t PRCBase_ArrayReader::IntegerWithVariableBitNumber(PRCBase_BitReader& reader, unsigned bits)
{
    if (bits == 0) {
        return 0;
    }
    // A sign and 32 bits of magnitude, which is why the result is 64 bits wide.
    if (bits > 33) {
        reader.Fail("expected an integer width of at most 33 bits, found " + std::to_string(bits));
    }
    const bool negative = reader.ReadBit();
    std::int64_t magnitude = 0;
    for (unsigned i = 0; i + 1 < bits; ++i) {
        magnitude = (magnitude << 1) | (reader.ReadBit() ? 1 : 0);
    }
    return negative ? -magnitude : magnitude;
}

float PRCBase_ArrayReader::FloatAsBytes(PRCBase_BitReader& reader)
{
    std::uint32_t word = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // The first byte is the lowest: 00 00 80 3F gives the word 0x3F800000, which is 1.0 as a
        // float.
        word |= reader.ReadBits(8) << (8 * i);
    }
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

std::uint32_t PRCBase_ArrayReader::NumberOfBitsThenUnsignedInteger(PRCBase_BitReader& reader)
{
    // The inner read has to come first, as it supplies the width. Five bits allow widths of 0 to
    // 31.
    return reader.ReadBits(reader.ReadBits(5));
}

// The outer reader supplies the word count, the words and the number of bits used in the last
// word. Everything else lies inside the payload, in this order: leaf count, width of the code
// lengths, leaves, element count, coded elements.
std::vector<std::int32_t> PRCBase_ArrayReader::Huffman(PRCBase_BitReader& reader, unsigned bits, bool isSigned)
{
    if (bits == 0 || bits > MaxSymbolBits) {
        reader.Fail("expected a Huffman symbol width of 1 to 16 bits, found " + std::to_string(bits));
    }
    const std::uint32_t words = reader.ReadUnsignedInteger();
    if (words == 0) {
        return {};
    }
    reader.CheckCount(words, 32);
    std::vector<unsigned char> bytes(std::size_t(words) * 4);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(reader.ReadBits(8));
    }
    const std::uint32_t last = reader.ReadUnsignedInteger();
    if (last > 32) {
        reader.Fail("expected at most 32 used bits in the last Huffman word, found " + std::to_string(last));
    }
    // Three words with 10 bits used in the last give 2 * 32 + 10 = 74 bits. The return for 0 words
    // above keeps words - 1 from wrapping.
    PayloadReader payload(reader, std::move(bytes), std::uint64_t(words - 1) * 32 + last);
    // One bit more than a symbol, because there can be as many leaves as symbols: 6-bit symbols
    // allow 64 leaves, and 64 needs 7 bits.
    const std::uint32_t leaves = payload.Bits(bits + 1);
    if (leaves == 0) {
        return {};
    }
    const std::uint32_t lengthWidth = payload.Bits(8);
    if (lengthWidth == 0 || lengthWidth > MaxCodeLength) {
        reader.Fail("expected a Huffman code-length width of 1 to 32, found " + std::to_string(lengthWidth));
    }
    // A leaf takes its symbol, at least 1 bit of length and at least 1 bit of code, hence bits +
    // 2. This rejects a false count before the loop.
    if (std::uint64_t(leaves) * (bits + 2) > payload.Left()) {
        reader.Fail("expected " + std::to_string(leaves) + " Huffman leaves within the payload, found fewer bits");
    }
    // Per code length, code -> symbol; the lengths no leaf has are passed over while decoding.
    std::vector<std::unordered_map<std::uint32_t, std::int32_t>> codes(MaxCodeLength + 1);
    for (std::uint32_t i = 0; i < leaves; ++i) {
        const std::int32_t symbol = Symbol(payload.Bits(bits), bits, isSigned);
        const std::uint32_t length = payload.Bits(lengthWidth);
        if (length == 0 || length > MaxCodeLength) {
            reader.Fail("expected a Huffman code length of 1 to 32, found " + std::to_string(length));
        }
        const std::uint32_t code = payload.Bits(length);
        // Codes are kept apart by length, since 01 and 1 are the same number but different codes.
        // A repeated code of the same length replaces the earlier symbol.
        codes[length][code] = symbol;
    }
    const std::uint32_t count = payload.Bits(32);
    // An element takes at least one bit, so a larger count cannot be true; the test also limits
    // the reserve below.
    if (count > payload.Left()) {
        reader.Fail("expected a Huffman element count within the payload, found " + std::to_string(count));
    }
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t code = 0;
        bool found = false;
        for (std::uint32_t length = 1; length <= MaxCodeLength && !found; ++length) {
            // Coded elements arrive highest bit first, unlike the table, whose codes were read
            // lowest bit first. Code 6 of length 3 stands in the table as 0, 1, 1 and among the
            // elements as 1, 1, 0. The bit must be taken even for a length without leaves.
            code = (code << 1) | payload.Bit();
            if (codes[length].empty()) {
                continue;
            }
            const auto it = codes[length].find(code);
            if (it != codes[length].end()) {
                out.push_back(it->second);
                found = true;
            }
        }
        if (!found) {
            reader.Fail("expected a Huffman code of the table, found none");
        }
    }
    return out;
}

std::vector<std::int32_t> PRCBase_ArrayReader::CharacterArray(PRCBase_BitReader& reader, unsigned bits, int compressed,
                                                              bool isSigned)
{
    // A negative value means the stream itself holds the flag; 0 and positive values fix the
    // encoding and read no flag bit.
    const bool huffman = compressed < 0 ? reader.ReadBit() : compressed != 0;
    if (huffman) {
        return Huffman(reader, bits, isSigned);
    }
    const std::uint32_t count = reader.ReadCount(8);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Plain elements take 8 bits whatever width was passed, which applies to Huffman symbols
        // alone. The byte FE becomes -2 if signed and 254 if not.
        const std::uint32_t c = reader.ReadBits(8);
        out.push_back(isSigned ? static_cast<std::int32_t>(static_cast<std::int8_t>(c)) : static_cast<std::int32_t>(c));
    }
    return out;
}

std::vector<std::int32_t> PRCBase_ArrayReader::ShortArray(PRCBase_BitReader& reader, unsigned bits)
{
    if (reader.ReadBit()) {
        return Huffman(reader, bits, false);
    }
    const std::uint32_t count = reader.ReadCount(16);
    std::vector<std::int32_t> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::int32_t>(reader.ReadUnsignedShort()));
    }
    return out;
}

std::vector<std::int64_t> PRCBase_ArrayReader::CompressedIntegerArray(PRCBase_BitReader& reader)
{
    // The widths of all integers come first, then the integers back to back: widths 3, 0, 5 are
    // followed by 8 bits, and the second value is 0 without any. A width over 33 fails in
    // IntegerWithVariableBitNumber.
    const auto widths = CharacterArray(reader, 6, -1, false);
    std::vector<std::int64_t> out;
    out.reserve(widths.size());
    for (std::int32_t w : widths) {
        out.push_back(IntegerWithVariableBitNumber(reader, static_cast<unsigned>(w)));
    }
    return out;
}

// Both the widths and the indices are stored as differences. Width differences 4, -1 mean widths 4
// and 3; if the values read are 5 and -2, the indices are 5 and 3.
std::vector<std::uint32_t> PRCBase_ArrayReader::CompressedIndiceArray(PRCBase_BitReader& reader, int compressed)
{
    const auto differences = CharacterArray(reader, 6, compressed, true);
    std::vector<std::uint32_t> out;
    out.reserve(differences.size());
    std::int64_t width = 0;
    std::int64_t previous = 0;
    for (std::int32_t d : differences) {
        width += d;
        // Checked before the cast below, where a negative width would turn into a huge unsigned
        // one.
        if (width < 0 || width > 33) {
            reader.Fail("expected an index width of 0 to 33 bits, found " + std::to_string(width));
        }
        previous += IntegerWithVariableBitNumber(reader, static_cast<unsigned>(width));
        if (previous < 0 || previous > 0xFFFFFFFFll) {
            reader.Fail("expected an index of 0 to 2^32 - 1, found " + std::to_string(previous));
        }
        out.push_back(static_cast<std::uint32_t>(previous));
    }
    return out;
}

std::vector<bool> PRCBase_ArrayReader::BoolArray(PRCBase_BitReader& reader, std::uint64_t count)
{
    // The count comes from the caller and not from this array, so it is checked at one bit an
    // element before memory is reserved.
    reader.CheckCount(count, 1);
    std::vector<bool> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        out.push_back(reader.ReadBit());
    }
    return out;
}

} // namespace internal
} // namespace morva
