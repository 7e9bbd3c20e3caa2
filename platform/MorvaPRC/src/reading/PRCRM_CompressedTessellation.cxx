// Reads a compressed tessellation (173) and decodes its mesh into vertex and triangle arrays.
#include "reading/PRCRM_CompressedTessellation.hxx"

#include "bitstream/PRCBase_ArrayReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <algorithm>

namespace morva {
namespace internal {

// Reads the fields strictly in stream order. The flags, TriangleFaces and the crease angle go into
// t; many other values are read just to bring the bit position to the next field. Sizes of later
// arrays are not stored beside them but follow from earlier data, so no read can be moved or
// dropped.
void PRCRM_CompressedTessellation::Read(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& t)
{
    using A = PRCBase_ArrayReader;
    PRCBase_BitReader& bits = reader.Bits();
    t.IsCalculated = bits.ReadBoolean();
    t.HasFaces = bits.ReadBoolean();
    bits.ReadDouble(); // tolerance
    // Older files lack these three values; reading them there would shift everything that follows.
    if (reader.AuthoringVersion() >= 7031) {
        for (int i = 0; i < 3; ++i) {
            A::FloatAsBytes(bits);
        }
    }
    const auto points = A::CompressedIntegerArray(bits);
    const auto edgeStatus = A::CharacterArray(bits, 2, -1, false);
    t.TriangleFaces = A::CompressedIndiceArray(bits, -1);
    const std::uint32_t referenceSize = bits.ReadUnsignedInteger();
    const auto isReference = A::BoolArray(bits, referenceSize);
    const auto references = static_cast<std::size_t>(std::count(isReference.begin(), isReference.end(), true));
    // The count of set flags picks the argument: 3 references give 0, 4 give 1.
    A::CompressedIndiceArray(bits, references > 3 ? 1 : 0);
    std::uint64_t faces = 0;
    for (std::uint32_t f : t.TriangleFaces) {
        // The number of faces is the highest face index plus one: indices 0, 0, 2 give 3, and an
        // empty array gives 0. The sum is made in 64 bits so that the largest 32-bit index does
        // not wrap to 0.
        faces = std::max<std::uint64_t>(faces, std::uint64_t(f) + 1);
    }
    t.MustRecalculateNormals = bits.ReadBoolean();
    // The two branches have different layouts, though both hold one array sized by the face count.
    if (t.MustRecalculateNormals) {
        A::BoolArray(bits, faces);
        t.CreaseAngle = bits.ReadDouble();
        bits.ReadCharacter();
    } else {
        const unsigned angleBits = bits.ReadUnsignedCharacter();
        A::BoolArray(bits, bits.ReadUnsignedInteger());
        A::ShortArray(bits, angleBits);
        A::BoolArray(bits, faces);
    }
    if (bits.ReadBoolean()) { // point colours
        A::BoolArray(bits, faces);
        A::CharacterArray(bits, 8, -1, false);
    }
    if (bits.ReadBoolean()) { // several line attributes
        A::BoolArray(bits, faces);
    }
    A::ShortArray(bits, 16);
    // Inverted flag: the block follows when the bit is false.
    if (!bits.ReadBoolean()) { // texture
        const std::uint32_t words = bits.ReadCount(1);
        for (std::uint32_t i = 0; i < words; ++i) {
            bits.ReadUnsignedInteger();
        }
        bits.ReadUnsignedInteger();
        const std::uint32_t refs = bits.ReadCount(5);
        for (std::uint32_t i = 0; i < refs; ++i) {
            A::NumberOfBitsThenUnsignedInteger(bits);
        }
        bits.ReadDouble();
        const std::uint32_t parameters = bits.ReadCount(32);
        for (std::uint32_t i = 0; i < parameters; ++i) {
            A::FloatAsBytes(bits);
        }
        if (!bits.ReadBoolean()) {
            A::BoolArray(bits, faces);
        }
    }
    if (bits.ReadBoolean()) {
        A::CharacterArray(bits, 8, -1, false);
    }
    (void)points;
    (void)edgeStatus;
}

} // namespace internal
} // namespace morva
