// The arithmetic decoder against an independent encoder: every kind of value and context.
#include "reading/U3DRM_BitStreamReader.hxx"
#include "writing/U3DModelWG_BitStreamWriter.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace morva;
using namespace morva::internal;

namespace {

// The generator casts a number from 0 to 11 to this type, so a new kind also needs the modulus
// there raised. The kinds from Dynamic on differ in their contexts and in how their values are
// spread.
enum class Kind { U8, U16, U32, F32, String, Dynamic, Dynamic8, Static, Wide, Many, Busy, Outgrown };

// One value to write and then to expect again. An F32 is held in Value as its bit pattern, and
// Context matters only for the compressed kinds.
struct Item
{
    Kind K;
    std::uint32_t Context;
    std::uint32_t Value;
    std::string Text;
};

TEST(U3DBitStreamReader, DecodesWhatTheEncoderWrote)
{
    std::mt19937 random(7);
    std::vector<Item> items;
    int outgrown = 0;
    for (int i = 0; i < 120000; ++i) {
        const int pick = static_cast<int>(random() % 12);
        Item it{static_cast<Kind>(pick), 0, static_cast<std::uint32_t>(random()), {}};
        switch (it.K) {
        case Kind::U8: it.Value &= 0xFF; break;
        case Kind::U16: it.Value &= 0xFFFF; break;
        case Kind::String: it.Text = std::string(random() % 5, 'a' + static_cast<char>(random() % 26)); break;
        case Kind::Dynamic:
            // Mostly small values (histogram hits), sometimes big ones (escapes, never stored).
            it.Context = 1 + random() % 4;
            it.Value = random() % 10 == 0 ? it.Value : it.Value % 7;
            break;
        case Kind::Dynamic8: it.Context = 5; it.Value %= 3; break;
        // The value is kept below the range given to the static context: a Context of 1 leaves
        // only 0, a Context of 1000 allows 0 to 999.
        case Kind::Static: it.Context = 1 + random() % 1000; it.Value %= it.Context; break;
        case Kind::Wide: it.Context = 0x4000 + random() % 100000; it.Value %= it.Context; break;
        case Kind::Many:
            // A histogram of thousands of symbols, growing and halved many times over.
            it.Context = 6;
            it.Value = random() % 4 == 0 ? it.Value % 20000 : it.Value % 40;
            break;
        case Kind::Busy:
            // A few symbols used so often that their counts are halved.
            it.Context = 7;
            it.Value = random() % 3 == 0 ? it.Value % 6 : it.Value % 2;
            break;
        case Kind::Outgrown:
            // A few symbols, halved, then many more.
            it.Context = 8;
            // About 10000 of the 120000 items are of this kind, so the first 8999 use three
            // symbols and roughly the last thousand use thirty. With a much smaller loop count the
            // second stage would never be reached.
            it.Value = ++outgrown < 9000 ? it.Value % 3 : it.Value % 30;
            break;
        default: break;
        }
        items.push_back(it);
    }
    U3DModelWG_BitStreamWriter w;
    for (const auto& it : items) {
        switch (it.K) {
        case Kind::U8: w.WriteU8(static_cast<std::uint8_t>(it.Value)); break;
        case Kind::U16: w.WriteU16(static_cast<std::uint16_t>(it.Value)); break;
        case Kind::U32: w.WriteU32(it.Value); break;
        case Kind::F32: {
            float f;
            // The bits are random, so NaN patterns can occur. A NaN is not equal to itself, which
            // is why the reading side compares bits instead of floats.
            std::memcpy(&f, &it.Value, 4);
            w.WriteF32(f);
            break;
        }
        case Kind::String: w.WriteString(it.Text); break;
        case Kind::Dynamic:
        case Kind::Many:
        case Kind::Busy:
        case Kind::Outgrown: w.WriteCompressedU32(it.Context, it.Value); break;
        case Kind::Dynamic8: w.WriteCompressedU8(it.Context, static_cast<std::uint8_t>(it.Value)); break;
        case Kind::Static: w.WriteCompressedU32(U3DModelWG_Context::Static(it.Context), it.Value); break;
        case Kind::Wide: w.WriteCompressedU32(U3DModelWG_Context::Static(it.Context), it.Value); break;
        }
    }
    const std::vector<std::uint8_t> bytes = w.Finish();
    U3DRM_BitStreamReader r(bytes.data(), bytes.size(), "test");
    // Items are read in the order and with the contexts they were written, since the decoder's
    // state depends on what came before. After a first mismatch the rest means nothing, so ASSERT
    // stops there and prints the index.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        switch (it.K) {
        case Kind::U8: ASSERT_EQ(r.ReadU8(), it.Value) << i; break;
        case Kind::U16: ASSERT_EQ(r.ReadU16(), it.Value) << i; break;
        case Kind::U32: ASSERT_EQ(r.ReadU32(), it.Value) << i; break;
        case Kind::F32: {
            const float f = r.ReadF32();
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            ASSERT_EQ(bits, it.Value) << i;
            break;
        }
        case Kind::String: ASSERT_EQ(r.ReadString(), it.Text) << i; break;
        case Kind::Dynamic:
        case Kind::Many:
        case Kind::Busy:
        case Kind::Outgrown: ASSERT_EQ(r.ReadCompressedU32(it.Context), it.Value) << i; break;
        case Kind::Dynamic8: ASSERT_EQ(r.ReadCompressedU8(it.Context), it.Value) << i; break;
        case Kind::Static:
        case Kind::Wide: ASSERT_EQ(r.ReadCompressedU32(U3DRM_Context::Static(it.Context)), it.Value) << i; break;
        }
    }
}

TEST(U3DBitStreamReader, UncompressedPrefixIsPlainBytesAndTheEndIsGuarded)
{
    // The integer is stored lowest byte first, 78 56 34 12 for 0x12345678. The string is a
    // two-byte length, 02 00 for 2, followed by its characters. The two reads use up all eight
    // bytes, so the next one must raise.
    const unsigned char data[] = {0x78, 0x56, 0x34, 0x12, 0x02, 0x00, 'h', 'i'};
    U3DRM_BitStreamReader r(data, sizeof(data), "test");
    EXPECT_EQ(r.ReadU32(), 0x12345678u);
    EXPECT_EQ(r.ReadString(), "hi");
    EXPECT_THROW(r.ReadU8(), BaseError_InvalidData);

    // A string whose length exceeds the data is refused before anything is allocated.
    const unsigned char longName[] = {0xFF, 0xFF, 'x'};
    // The length reads as 65535 while a single byte is left after it.
    U3DRM_BitStreamReader r2(longName, sizeof(longName), "test");
    EXPECT_THROW(r2.ReadString(), BaseError_InvalidData);
}

} // namespace
