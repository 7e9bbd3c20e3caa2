// Reads the bit-level primitives of a PRC section (booleans, compressed integers, doubles, strings).
#include "bitstream/PRCBase_BitReader.hxx"

#include "bitstream/PRCBase_DoubleCodes.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cstring>

namespace morva {
namespace internal {

// Decodes a section's values from one forward-moving bit position over a buffer that is pointed
// to, not copied. The larger values are built from ReadBit and ReadBits, so a caller must read
// fields in exactly the order they were written: one wrong width shifts everything after it. Reads
// and skips are checked against the bits left, and a failed one ends in Fail, which throws.
PRCBase_BitReader::PRCBase_BitReader(const unsigned char* data, std::size_t size, std::string context)
    : myData(data), myBitSize(static_cast<std::uint64_t>(size) * 8u), myContext(std::move(context))
{
}

// The message gives the position at the time of the call. ReadBits and SkipBits move to the end
// first, so theirs names the end, not where the field began.
void PRCBase_BitReader::Fail(const std::string& what) const
{
    throw BaseError_InvalidData("PRC " + myContext + " at bit " + std::to_string(myBitPos) + " of " +
                                std::to_string(myBitSize) + ": " + what);
}

bool PRCBase_BitReader::ReadBit()
{
    if (myBitPos >= myBitSize) {
        Fail("expected more data, found the end of the section");
    }
    // Position 10, for example, is byte 1 shifted right by 5, its third bit from the top.
    const bool bit = ((myData[myBitPos >> 3] >> (7u - (myBitPos & 7u))) & 1u) != 0;
    ++myBitPos;
    return bit;
}

std::uint32_t PRCBase_BitReader::ReadBits(unsigned count)
{
    if (count > BitsLeft()) {
        myBitPos = myBitSize;
        Fail("expected " + std::to_string(count) + " more bits, found the end of the section");
    }
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        value = (value << 1) | ((myData[myBitPos >> 3] >> (7u - (myBitPos & 7u))) & 1u);
        ++myBitPos;
    }
    return value;
}

void PRCBase_BitReader::SkipBits(std::uint64_t count)
{
    if (count > BitsLeft()) {
        myBitPos = myBitSize;
        Fail("expected " + std::to_string(count) + " bits to skip, found the end of the section");
    }
    myBitPos += count;
}

// The named locals fix the order of the two reads, which a single expression joined by | would
// leave open. Bytes 0x34, 0x12 give 0x1234.
std::uint16_t PRCBase_BitReader::ReadUnsignedShort()
{
    const std::uint32_t low = ReadBits(8);
    const std::uint32_t high = ReadBits(8);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Each byte follows a 1 bit, lowest byte first, and a 0 bit ends the value. 300 is 1, 0x2C, 1,
// 0x01, 0: 44 + 256 in 19 bits. Zero is the single bit 0.
std::uint32_t PRCBase_BitReader::ReadUnsignedInteger()
{
    std::uint32_t value = 0;
    unsigned shift = 0;
    while (ReadBit()) {
        // Stops a fifth byte before it is shifted by 32, which is undefined for a 32-bit value.
        if (shift >= 32) {
            Fail("expected an unsigned integer of at most 4 bytes, found a longer one");
        }
        value |= ReadBits(8) << shift;
        shift += 8;
    }
    return value;
}

std::int32_t PRCBase_BitReader::ReadInteger()
{
    std::uint32_t value = 0;
    unsigned shift = 0;
    std::uint32_t lastByte = 0;
    while (ReadBit()) {
        if (shift >= 32) {
            Fail("expected an integer of at most 4 bytes, found a longer one");
        }
        lastByte = ReadBits(8);
        value |= lastByte << shift;
        shift += 8;
    }
    // Extends the sign from the last byte read: the single byte 0xFE becomes 0xFFFFFFFE, or -2. So
    // 200 needs a second byte, 0x00, to stay positive. Four bytes fill the value and need no
    // extension.
    if (shift > 0 && shift < 32 && (lastByte & 0x80u) != 0) {
        value |= ~std::uint32_t(0) << shift;
    }
    std::int32_t result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

double PRCBase_BitReader::ReadDouble()
{
    // Frequent-value / exponent prefix code.
    std::uint32_t code = 0;
    const PRCBase_DoubleCode* entry = nullptr;
    // Grows the code one bit at a time until the table has an entry of that length and value, so
    // no bit beyond the code is consumed.
    for (unsigned length = 1; length <= PRCBase_DoubleCodes::MaxCodeLength; ++length) {
        code = (code << 1) | (ReadBit() ? 1u : 0u);
        entry = PRCBase_DoubleCodes::Find(length, code);
        if (entry != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        Fail("expected a double code, found an unknown bit pattern");
    }
    // Zero, code 01, ends here: no sign bit follows it.
    if (entry->Length == 2 && entry->Code == 1) {
        return 0.0;
    }
    const bool negative = ReadBit();
    unsigned char bytes[8]; // little-endian IEEE-754
    const std::uint32_t high = entry->High;
    const std::uint32_t low = entry->Low;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(low >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(high >> (8 * i));
    }
    // The mantissa flag is in the stream only for exponent entries, so the order of this test
    // matters: reading the bit for a frequent value would take one from the next field.
    if (entry->IsExponent && ReadBit()) {
        // Mantissa: top nibble, then bytes 5 .. 0, most significant first.
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0xF0u) | ReadBits(4));
        for (int i = 5; i >= 0; --i) {
            if (ReadBit()) {
                bytes[i] = static_cast<unsigned char>(ReadBits(8));
                continue;
            }
            const std::uint32_t op = ReadBits(3);
            if (op >= 1 && op <= 5) {
                // Byte 6 is the highest that may be copied. At i = 4, op 2 copies byte 6 and op 3
                // fails.
                if (i + static_cast<int>(op) > 6) {
                    Fail("expected a mantissa back reference within the mantissa, found one before it");
                }
                bytes[i] = bytes[i + static_cast<int>(op)];
            } else if (op == 0) {
                // Code 0 repeats the byte above down to byte 0 and ends the mantissa.
                for (int j = i; j >= 0; --j) {
                    bytes[j] = bytes[i + 1];
                }
                break;
            } else if (op == 6) {
                // Code 6 repeats the byte above down to byte 1, then takes byte 0 from the stream.
                // At i = 0 only that last read happens.
                for (int j = i; j >= 1; --j) {
                    bytes[j] = bytes[i + 1];
                }
                bytes[0] = static_cast<unsigned char>(ReadBits(8));
                break;
            } else {
                Fail("expected a mantissa code 0 to 6, found 7");
            }
        }
    }
    if (negative) {
        bytes[7] |= 0x80u;
    }
    std::uint64_t bits = 0;
    // Assembling by shifts keeps the result independent of the host's byte order.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[i];
    }
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string PRCBase_BitReader::ReadString()
{
    if (!ReadBit()) {
        return std::string();
    }
    const std::uint32_t length = ReadUnsignedInteger();
    // Must come before the resize, so that a damaged length cannot ask for more memory than the
    // section could fill.
    CheckCount(length, 8);
    std::string text;
    text.resize(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(ReadBits(8));
    }
    return text;
}

void PRCBase_BitReader::SkipUserData()
{
    SkipBits(ReadUnsignedInteger());
}

void PRCBase_BitReader::CheckCount(std::uint64_t count, unsigned minimumBitsPerElement) const
{
    // With 100 bits left and 6 bits per element, 16 elements pass (96) and 17 fail (102).
    if (count * minimumBitsPerElement > BitsLeft()) {
        Fail("expected a count that fits the " + std::to_string(BitsLeft()) + " bits left, found " +
             std::to_string(count));
    }
}

std::uint32_t PRCBase_BitReader::ReadCount(unsigned minimumBitsPerElement)
{
    const std::uint32_t count = ReadUnsignedInteger();
    CheckCount(count, minimumBitsPerElement);
    return count;
}

} // namespace internal
} // namespace morva
