// Reads a compressed tessellation record (173) into its stored arrays.
#include "reading/PRCRM_CompressedTessellation.hxx"

#include "bitstream/PRCBase_ArrayReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <algorithm>

namespace morva {
namespace internal {

namespace {
using A = PRCBase_ArrayReader;
// The origin array first appears in files of this authoring version.
constexpr std::uint32_t OriginVersion = 7031;
} // namespace

std::size_t PRCRM_CompressedRecord::NumberOfReferences() const noexcept
{
    return static_cast<std::size_t>(std::count(PointIsReference.begin(), PointIsReference.end(), true));
}

PRCRM_CompressedRecord PRCRM_CompressedTessellation::Read(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    PRCRM_CompressedRecord r;
    r.IsCalculated = bits.ReadBoolean();
    r.HasFaces = bits.ReadBoolean();
    r.Tolerance = bits.ReadDouble();
    r.HasOrigin = reader.AuthoringVersion() >= OriginVersion;
    if (r.HasOrigin) {
        for (double& c : r.Origin) {
            c = A::FloatAsBytes(bits);
        }
    }
    r.Points = A::CompressedIntegerArray(bits);
    r.EdgeStatus = A::CharacterArray(bits, 2, -1, false);
    r.TriangleFaces = A::CompressedIndiceArray(bits, -1);
    for (std::uint32_t f : r.TriangleFaces) {
        r.NumberOfFaces = std::max(r.NumberOfFaces, f + 1);
    }
    r.PointIsReference = A::BoolArray(bits, bits.ReadUnsignedInteger());
    // The is-compressed flag of the reference array is not stored: only more than three
    // references are Huffman coded.
    r.PointReferences = A::CompressedIndiceArray(bits, r.NumberOfReferences() > 3 ? 1 : 0);
    ReadNormals(reader, r);
    ReadColorsAndLines(reader, r);
    ReadTexture(reader, r);
    if (bits.ReadBoolean()) { // behaviours, not used
        A::CharacterArray(bits, 8, -1, false);
    }
    return r;
}

void PRCRM_CompressedTessellation::ReadNormals(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& r)
{
    PRCBase_BitReader& bits = reader.Bits();
    r.MustRecalculateNormals = bits.ReadBoolean();
    if (r.MustRecalculateNormals) {
        // One flag per triangle: whether its computed normal is the reverse of its winding.
        r.NormalIsReversed = A::BoolArray(bits, r.NumberOfTriangles());
        r.CreaseAngle = bits.ReadDouble();
        bits.ReadCharacter(); // recalculation flags, unused by writers
        return;
    }
    r.NormalAngleBits = bits.ReadUnsignedCharacter();
    r.NormalBinaryData = A::BoolArray(bits, bits.ReadUnsignedInteger());
    r.NormalAngles = A::ShortArray(bits, r.NormalAngleBits);
    r.IsFacePlanar = A::BoolArray(bits, r.NumberOfFaces);
}

void PRCRM_CompressedTessellation::ReadColorsAndLines(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& r)
{
    PRCBase_BitReader& bits = reader.Bits();
    r.HasPointColors = bits.ReadBoolean();
    if (r.HasPointColors) {
        A::BoolArray(bits, r.NumberOfFaces); // which faces carry colours
        r.PointColors = A::CharacterArray(bits, 8, -1, false);
    }
    r.HasMultipleLineAttributes = bits.ReadBoolean();
    if (r.HasMultipleLineAttributes) {
        r.MultipleLineAttributeOnFace = A::BoolArray(bits, r.NumberOfFaces);
    }
    r.LineAttributes = A::ShortArray(bits, 16);
}

void PRCRM_CompressedTessellation::ReadTexture(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& r)
{
    PRCBase_BitReader& bits = reader.Bits();
    r.HasTexture = !bits.ReadBoolean();
    if (!r.HasTexture) {
        return;
    }
    // Texture coordinates are read through, not decoded: a block of raw 32-bit words and the
    // bits used in the last one, the references, the tolerance and the parameters.
    const std::uint32_t words = bits.ReadCount(32);
    bits.SkipBits(std::uint64_t(words) * 32);
    bits.ReadUnsignedInteger();
    const std::uint32_t references = bits.ReadCount(5);
    for (std::uint32_t i = 0; i < references; ++i) {
        A::NumberOfBitsThenUnsignedInteger(bits);
    }
    bits.ReadDouble();
    const std::uint32_t parameters = bits.ReadCount(32);
    for (std::uint32_t i = 0; i < parameters; ++i) {
        A::FloatAsBytes(bits);
    }
    if (!bits.ReadBoolean()) { // not all faces textured: one flag per face
        A::BoolArray(bits, r.NumberOfFaces);
    }
}

} // namespace internal
} // namespace morva
