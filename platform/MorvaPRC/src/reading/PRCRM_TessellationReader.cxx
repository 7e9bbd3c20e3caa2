// Reads the tessellation section of a file structure: TESS_3D, compressed, wire and markup
// tessellations, each record read first and then expanded or rebuilt into plain arrays.
#include "reading/PRCRM_TessellationReader.hxx"

#include "reading/PRCRM_CompressedMeshBuilder.hxx"
#include "reading/PRCRM_CompressedTessellation.hxx"
#include "reading/PRCRM_EntityReader.hxx"
#include "reading/PRCRM_TessellationExpander.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <string>

namespace morva {
namespace internal {

namespace T = PRCSchema_Type;

namespace {
// Fields that first appear in files of these authoring versions.
constexpr std::uint32_t HasLoopsVersion = 7039;
constexpr std::uint32_t RecalculateNormalsVersion = 7047;

// Supplies only the wording for ReadSection's error messages; the numbers in it are the stored
// type codes.
const char* EntryName(std::uint32_t type)
{
    switch (type) {
    case T::TESS_3D: return "a TESS_3D tessellation (172)";
    case T::TESS_3D_Compressed: return "a compressed tessellation (173)";
    case T::TESS_3D_Wire: return "a wire tessellation (175)";
    case T::TESS_Markup: return "a markup tessellation (176)";
    default: return "a tessellation of unknown type";
    }
}
} // namespace

// Entries are appended in stored order, so an entry's position in the section is its index in
// Tessellations. An entry that fails to read ends the section, while those before it stay.
void PRCRM_TessellationReader::ReadSection(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::ASM_FileStructureTessellation, "the file-structure tessellation");
    reader.ReadBase();
    const std::uint32_t count = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Taken before the type is read, so an error message points at the very start of the
        // entry.
        const std::uint64_t start = bits.BitPosition();
        // Declared outside the try block so that the handler can still name the type that was
        // read.
        PRCSchema_TESS_Tessellation t;
        try {
            t.Type = reader.ReadType();
            ReadEntry(reader, fs, t);
        } catch (const BaseError_InvalidData& e) {
            // Raises the same exception type again with the entry, counted from 1, and its start
            // bit added, so callers can catch it as before.
            throw BaseError_InvalidData(std::string(e.what()) + " (in entry " + std::to_string(i + 1) + " of " +
                                        std::to_string(count) + ", " + EntryName(t.Type) + " starting at bit " +
                                        std::to_string(start) + ")");
        }
        fs.Tessellations.push_back(std::move(t));
    }
    reader.ReadSchemaData(T::ASM_FileStructureTessellation);
    bits.SkipUserData();
    fs.TessellationBitsLeft = bits.BitsLeft();
    // Set last, so an exception anywhere above leaves the section unmarked.
    fs.TessellationComplete = true;
}

void PRCRM_TessellationReader::ReadEntry(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs,
                                         PRCSchema_TESS_Tessellation& t)
{
    // The type has already been read here, so this is the position of the entry's content.
    const std::uint64_t start = reader.Bits().BitPosition();
    switch (t.Type) {
    case T::TESS_3D:
        ReadTess3D(reader, t);
        PRCRM_TessellationExpander::ExpandTess3D(t);
        break;
    case T::TESS_3D_Compressed: {
        const PRCRM_CompressedRecord record = PRCRM_CompressedTessellation::Read(reader);
        // The schema data is read before the rebuild so that the reader has finished this entry
        // even if its geometry cannot be built. The early return keeps it from being read twice.
        reader.ReadSchemaData(t.Type);
        // The entry has not been appended yet, so size() + 1 is its number counted from 1.
        Rebuild(record, fs, t, fs.Tessellations.size() + 1, start);
        return;
    }
    case T::TESS_3D_Wire:
        ReadWire(reader, t);
        PRCRM_TessellationExpander::ExpandWire(t);
        break;
    case T::TESS_Markup:
        // Kept as a placeholder so that later indices stay right.
        reader.SkipTessMarkupContent();
        break;
    default: reader.UnknownType(t.Type, "a tessellation (172, 173, 175 or 176)");
    }
    reader.ReadSchemaData(t.Type);
}

// Unlike the other kinds, a compressed entry whose geometry cannot be built does not end the
// section: it stays in place, empty, with a warning, and later indices remain right.
void PRCRM_TessellationReader::Rebuild(const PRCRM_CompressedRecord& record, PRCSchema_ASM_FileStructure& fs,
                                       PRCSchema_TESS_Tessellation& t, std::size_t entry, std::uint64_t startBit)
{
    PRCSchema_TESS_CompressedFacts& facts = t.Compressed;
    // The facts are copied before building, so they survive a failed rebuild.
    facts.Tolerance = record.Tolerance;
    facts.Origin = record.Origin;
    facts.PointValues = record.Points.size();
    facts.ReferenceArraySize = record.PointIsReference.size();
    facts.References = record.NumberOfReferences();
    facts.Triangles = record.NumberOfTriangles();
    facts.EdgeStatusSize = record.EdgeStatus.size();
    facts.MustRecalculateNormals = record.MustRecalculateNormals;
    try {
        PRCRM_CompressedMeshBuilder::Build(record, t);
        // A build that ends without any triangle does not count as rebuilt.
        facts.Rebuilt = !t.Triangles.empty();
    } catch (const BaseError_InvalidData& e) {
        // Build writes straight into the entry and may stop halfway, so the geometry arrays are
        // emptied rather than left inconsistent.
        t.Positions.clear();
        t.Normals.clear();
        t.Triangles.clear();
        t.TriangleFaces.clear();
        t.Faces.clear();
        fs.Warnings.push_back(std::string(e.what()) + " (entry " + std::to_string(entry) +
                              " of the tessellation section, starting at bit " + std::to_string(startBit) +
                              "; left without geometry)");
    }
}

// The reads follow the stored order, each array led by its count. A field read out of turn would
// shift everything after it.
void PRCRM_TessellationReader::ReadTess3D(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& t)
{
    PRCBase_BitReader& bits = reader.Bits();
    t.IsCalculated = bits.ReadBoolean();
    t.Coordinates = reader.ReadDoubles(bits.ReadUnsignedInteger());
    t.HasFaces = bits.ReadBoolean();
    // Older files do not hold this bit, so reading it would misplace all later fields. Version
    // 7040, for example, has this flag but not the recalculation flag below.
    if (reader.AuthoringVersion() >= HasLoopsVersion) {
        t.HasLoops = bits.ReadBoolean();
    }
    if (reader.AuthoringVersion() >= RecalculateNormalsVersion) {
        t.MustRecalculateNormals = bits.ReadBoolean();
        if (t.MustRecalculateNormals) {
            // The value is not kept, but it has to be consumed to reach the crease angle.
            bits.ReadCharacter(); // recalculation flags
            t.CreaseAngle = bits.ReadDouble();
        }
    }
    // Stored normals are read even when they must be recalculated; ExpandTess3D then leaves them
    // out.
    t.NormalCoordinates = reader.ReadDoubles(bits.ReadUnsignedInteger());
    t.WireIndices = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    t.TriangulatedIndices = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    const std::uint32_t faces = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < faces; ++i) {
        t.Faces.push_back(ReadFace(reader));
    }
    t.TextureCoordinates = reader.ReadDoubles(bits.ReadUnsignedInteger());
}

PRCSchema_TESS_Face PRCRM_TessellationReader::ReadFace(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::TESS_Face, "a tessellation face");
    PRCSchema_TESS_Face face;
    face.LineAttributes = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    face.StartWire = bits.ReadUnsignedInteger();
    face.SizesWire = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    face.UsedEntities = bits.ReadUnsignedInteger();
    face.StartTriangulated = bits.ReadUnsignedInteger();
    face.SizesTriangulated = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    face.NumberOfTextureCoordinateIndices = bits.ReadUnsignedInteger();
    face.HasVertexColors = bits.ReadBoolean();
    if (face.HasVertexColors) {
        // The number of colours is not stored but derived from UsedEntities and SizesTriangulated,
        // so both must have been read by now.
        face.VertexColors = reader.ReadVertexColors(PRCRM_TessellationExpander::NumberOfFacePoints(face), false);
    }
    // This last field is present only when the face has line attributes.
    if (!face.LineAttributes.empty()) {
        face.Behaviour = bits.ReadUnsignedInteger();
    }
    return face;
}

void PRCRM_TessellationReader::ReadWire(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& t)
{
    PRCBase_BitReader& bits = reader.Bits();
    t.IsCalculated = bits.ReadBoolean();
    t.Coordinates = reader.ReadDoubles(bits.ReadUnsignedInteger());
    // Counts with their flag bits and point offsets: unsigned, though framed like integers.
    t.WireIndices = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    if (bits.ReadBoolean()) {
        std::uint64_t points = t.Coordinates.size() / 3;
        // Without wire indices all points form one wire, matching the single polyline ExpandWire
        // makes; with no points there is no wire.
        std::uint64_t wires = points > 0 ? 1 : 0;
        if (!t.WireIndices.empty()) {
            points = PRCRM_TessellationExpander::NumberOfWirePoints(t.WireIndices, &wires);
        }
        // The last argument is the number of segments, one fewer than the points in each wire:
        // wires of 3 and 2 points have 5 - 2 = 3. The min keeps the unsigned subtraction from
        // wrapping when empty wires outnumber the points.
        t.StoredWireColors = reader.ReadVertexColors(points, true, points - std::min(points, wires));
        // Each colour takes four values, so 12 values for 5 points mean 3 colours, fewer than the
        // points, and ExpandWire treats them as segment colours.
        t.WireColorsPerSegment = t.StoredWireColors.size() / 4 < points;
    }
}


} // namespace internal
} // namespace morva
