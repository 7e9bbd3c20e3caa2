// Bit-stream primitives checked against the reference test vectors and hand-made streams.
#include "bitstream/PRCBase_BitReader.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// Gives the bytes of a vector file under the reference directory. The vector tests take an empty
// result as a missing file and skip instead of failing.
std::vector<unsigned char> ReadReferenceFile(const std::string& name)
{
    const std::string bytes = morva::testsupport::ReadBytes(std::string(MORVA_REFERENCE_DIR) + "/prc/" + name);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Packs bits given as a '0'/'1' string into bytes, most significant bit first.
std::vector<unsigned char> Bits(const std::string& text)
{
    // The size rounds up to whole bytes and the unused tail stays zero: 9 characters give 2 bytes,
    // the last 7 bits of them zero padding that a reader can still consume.
    std::vector<unsigned char> bytes((text.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '1') {
            // For i = 9 this sets mask 0x40 in byte 1, the second bit from the top.
            bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
        }
    }
    return bytes;
}

} // namespace

TEST(PRCBase_BitReader, IntegerVectors)
{
    const auto data = ReadReferenceFile("read_ints.bin");
    if (data.empty()) {
        GTEST_SKIP() << "read_ints.bin not found under " << MORVA_REFERENCE_DIR;
    }
    PRCBase_BitReader reader(data.data(), data.size(), "read_ints.bin");
    // Each record holds one value in four forms, read in stored order: unsigned, signed, signed
    // and negated, then plain bytes. One read of the wrong width shifts everything after it.
    for (int i = 0; i < 66002; ++i) {
        const std::uint32_t u = reader.ReadUnsignedInteger();
        const std::int32_t s = reader.ReadInteger();
        const std::int32_t n = reader.ReadInteger();
        std::uint32_t raw = 0; // the plain value: four bytes, low byte first
        for (unsigned b = 0; b < 4; ++b) {
            raw |= reader.ReadBits(8) << (8 * b);
        }
        ASSERT_EQ(u, raw) << "record " << i;
        ASSERT_EQ(static_cast<std::uint32_t>(s), raw) << "record " << i;
        // The subtraction is unsigned, so it wraps instead of overflowing: a raw value of
        // 0x80000000 is its own negation.
        ASSERT_EQ(static_cast<std::uint32_t>(n), 0u - raw) << "record " << i;
    }
    // Less than a byte may remain, which is the padding after the last record.
    EXPECT_LT(reader.BitsLeft(), 8u);
}

TEST(PRCBase_BitReader, DoubleVectors)
{
    const auto data = ReadReferenceFile("read_doubles.bin");
    if (data.empty()) {
        GTEST_SKIP() << "read_doubles.bin not found under " << MORVA_REFERENCE_DIR;
    }
    PRCBase_BitReader reader(data.data(), data.size(), "read_doubles.bin");
    for (int i = 0; i < 6002; ++i) {
        const std::uint32_t index = reader.ReadUnsignedInteger();
        // The stored index must match the loop count, so a double read with the wrong width shows
        // up at the next record.
        ASSERT_EQ(index, static_cast<std::uint32_t>(i));
        const double a = reader.ReadDouble();
        const double b = reader.ReadDouble();
        // The comparison is exact, without tolerance: the decoded double must equal the product
        // computed here. At i = 0 the second product is -0.0, which compares equal to 0.0.
        ASSERT_EQ(a, 1.15 * i) << "record " << i;
        ASSERT_EQ(b, -1.11 * i) << "record " << i;
    }
    EXPECT_LT(reader.BitsLeft(), 8u);
}

TEST(PRCBase_BitReader, HandMadePrimitives)
{
    // true, UnsignedInteger 0, UnsignedInteger 0x0102, Integer -1, String "A", UnsignedShort 0x1234, double 0.
    const auto data = Bits(std::string("1") + "0" + "1" + "00000010" + "1" + "00000001" + "0" + "1" + "11111111" + "0" +
                           "1" + "1" + "00000001" + "0" + "01000001" + "00110100" + "00010010" + "01");
    // Every read starts where the one before ended, so the calls below must keep the order of the
    // stream. The integer 0x0102 is stored as 1 00000010 1 00000001 0, low byte first, and -1 as
    // the single byte 11111111, whose top bit is extended as the sign.
    PRCBase_BitReader reader(data.data(), data.size(), "test");
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadUnsignedInteger(), 0u);
    EXPECT_EQ(reader.ReadUnsignedInteger(), 0x0102u);
    EXPECT_EQ(reader.ReadInteger(), -1);
    EXPECT_EQ(reader.ReadString(), "A");
    EXPECT_EQ(reader.ReadUnsignedShort(), 0x1234u);
    EXPECT_EQ(reader.ReadDouble(), 0.0);
}

TEST(PRCBase_BitReader, DamagedStreamsRaiseInvalidData)
{
    struct Case
    {
        const char* Name;
        std::string Bits;
        int Primitive; // 0 unsigned, 1 string, 2 double, 3 count
    };
    // The string announces 255 characters and carries one; the count is also 255, with just six
    // padding bits behind it.
    const Case cases[] = {
        {"unsigned integer cut inside its byte", "1101", 0},
        {"unsigned integer of five bytes", "1000000001000000001000000001000000001000000000", 0},
        {"string longer than the stream", "1" + std::string("1") + "11111111" + "0" + "01000001", 1},
        {"double cut after its code", "1", 2},
        {"count larger than the bits left", "1" + std::string("11111111") + "0", 3},
    };
    for (const Case& c : cases) {
        const auto data = Bits(c.Bits);
        PRCBase_BitReader reader(data.data(), c.Bits.size() / 8 == 0 ? data.size() : data.size(), "test");
        EXPECT_THROW(
            {
                switch (c.Primitive) {
                // A case passes as soon as one of its reads throws. Reads are repeated here and
                // for doubles because zero padding can feed more than the written bits.
                case 0: reader.ReadUnsignedInteger(); reader.ReadBits(8); reader.ReadBits(8); break;
                case 1: reader.ReadString(); break;
                case 2: reader.ReadDouble(); reader.ReadDouble(); reader.ReadDouble(); break;
                default: reader.ReadCount(8); break;
                }
            },
            BaseError_InvalidData)
            << c.Name;
    }
}
