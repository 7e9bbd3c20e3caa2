// Reads the geometry section: topological contexts, exact and compressed B-rep bodies.
#include "brep/PRCBrep_TopologyReader.hxx"

#include "brep/PRCBrep_CompressedBrepReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <algorithm>
#include <array>

namespace morva {
namespace internal {

namespace T = PRCBrep_Type;

namespace {

// ReadItem compares this with myDepth before it goes deeper: the 32nd nested item is still read
// and the 33rd fails. The usual chain from connex over shell, face, loop, co-edge and edge to
// vertex uses 7.
constexpr int MaxNesting = 32;

using FaceList = std::vector<std::shared_ptr<const PRCBrep_Face>>;
using Point = std::array<double, 3>;

// Bounding-box behaviour bits of a body: the box is stored when either is set.
constexpr std::uint8_t BoxFromGeometry = 0x01;
// ReadBody tests both bits together, since either one is followed by the same six doubles: 0x02 or
// 0x03 means a box, 0x04 alone means none.
constexpr std::uint8_t BoxFromTessellation = 0x02;

// Orientation characters: 0 means against the referenced entity.
std::int8_t Sense(std::int8_t stored)
{
    // Any character other than 0 counts as along the entity, so 1 and 2 both give 1.
    return stored == 0 ? std::int8_t(-1) : std::int8_t(1);
}

// An item needs its B-rep when it has no tessellation that was read.
bool NeedsGeometry(const PRCSchema_ASM_FileStructure& fs, const PRCSchema_RI_RepresentationItem& item)
{
    if (item.HasExactGeometry && fs.Tessellation(item.BiasedTessellationIndex) == nullptr) {
        return true;
    }
    // An item may hold further items, so the search goes down the tree and stops at the first hit.
    // A leaf has no children, for which any_of gives false.
    return std::any_of(item.Items.begin(), item.Items.end(),
                       [&](const PRCSchema_RI_RepresentationItem& child) { return NeedsGeometry(fs, child); });
}

} // namespace

bool PRCBrep_TopologyReader::IsNeeded(const PRCSchema_ASM_FileStructure& fileStructure)
{
    for (const auto& part : fileStructure.Parts) {
        for (const auto& item : part.Items) {
            if (NeedsGeometry(fileStructure, item)) {
                return true;
            }
        }
    }
    return false;
}

// The geometry reader keeps a reference to the same entity reader, so curves and surfaces are
// taken from the stream at the point where the topology around them has got to.
PRCBrep_TopologyReader::PRCBrep_TopologyReader(PRCRM_EntityReader& reader) : myReader(reader), myGeometry(reader) {}

void PRCBrep_TopologyReader::ReadInto(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure)
{
    auto geometry = std::make_shared<PRCBrep_ExactGeometry>();
    // Attached before the reading starts, because an exception out of ReadSection would skip an
    // assignment placed after it and lose the contexts read so far.
    fileStructure.ExactGeometry = geometry;
    PRCBrep_TopologyReader(reader).ReadSection(*geometry);
}

void PRCBrep_TopologyReader::ReadSection(PRCBrep_ExactGeometry& geometry)
{
    PRCBase_BitReader& bits = myReader.Bits();
    myReader.ExpectType(PRCSchema_Type::ASM_FileStructureGeometry, "the geometry section");
    myReader.ReadBase();
    const std::uint32_t contexts = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < contexts; ++i) {
        // The context is added first and filled in place, so a failure halfway keeps it. The
        // reference from back() holds during the call, as nothing else is added to Contexts until
        // ReadContext returns.
        geometry.Contexts.emplace_back();
        ReadContext(geometry.Contexts.back());
    }
    myReader.ReadSchemaData(PRCSchema_Type::ASM_FileStructureGeometry);
    bits.SkipUserData();
}

void PRCBrep_TopologyReader::ReadContext(PRCBrep_Context& context)
{
    PRCBase_BitReader& bits = myReader.Bits();
    // Items and geometry are both numbered per context, so both lists must be emptied before
    // anything of this context is read; otherwise a reference to item 1 would find an item of the
    // previous context. Faces already handed to bodies live on through their shared pointers.
    myItems.clear();
    myGeometry.StartContext();
    myReader.ExpectType(T::TOPO_Context, "a topological context");
    myReader.ReadBase();
    // Values that nobody needs are still read here and below, because the next value starts where
    // the last one ended.
    bits.ReadCharacter(); // behaviour
    context.Granularity = bits.ReadDouble();
    context.Tolerance = bits.ReadDouble();
    if (bits.ReadBoolean()) {
        bits.ReadDouble(); // smallest face thickness
    }
    context.HasScale = bits.ReadBoolean();
    if (context.HasScale) {
        context.Scale = bits.ReadDouble();
    }
    const std::uint32_t bodies = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < bodies; ++i) {
        // The body joins the context before it is read, so that a body that stops the section
        // keeps the faces read before the stop.
        auto body = std::make_shared<PRCBrep_Body>();
        context.Bodies.push_back(body);
        ReadBody(*body);
    }
}

// Takes the optional head of a topology item: one bit tells whether attributes, name and
// identifier follow. None of them is kept, but the readers of bodies and items must call this
// before their own fields to stay in step with the stream.
void PRCBrep_TopologyReader::ReadBaseTopology()
{
    PRCBase_BitReader& bits = myReader.Bits();
    if (bits.ReadBoolean()) {
        myReader.ReadAttributes();
        myReader.ReadName();
        bits.ReadUnsignedInteger(); // identifier
    }
}

void PRCBrep_TopologyReader::ReadContentBody(std::uint8_t& boundingBoxBehaviour)
{
    ReadBaseTopology();
    boundingBoxBehaviour = myReader.Bits().ReadUnsignedCharacter();
}

void PRCBrep_TopologyReader::ReadBody(PRCBrep_Body& body)
{
    PRCBase_BitReader& bits = myReader.Bits();
    body.Type = myReader.ReadType();
    switch (body.Type) {
    case T::TOPO_BrepData: {
        std::uint8_t box = 0;
        ReadContentBody(box);
        const std::uint32_t connexes = bits.ReadCount(2);
        for (std::uint32_t i = 0; i < connexes; ++i) {
            // The template argument must be the very type ReadConnex creates, as ReadPtr casts
            // from void without a check. A null connex is passed over; its shells need no such
            // test because ReadConnex stores none that are null.
            if (auto connex = ReadPtr<std::vector<std::shared_ptr<const FaceList>>>(T::TOPO_Connex)) {
                for (const auto& shell : *connex) {
                    // The faces of all shells and connexes end up in one flat list, which is what
                    // the mesher walks.
                    body.Faces.insert(body.Faces.end(), shell->begin(), shell->end());
                }
            }
        }
        // The box is stored after the connexes, though its behaviour bits came before them, hence
        // the variable carried down to here. The corners are read just to get past them.
        if (box & (BoxFromGeometry | BoxFromTessellation)) {
            double corners[6];
            myReader.ReadVector(corners, 6);
        }
        break;
    }
    case T::TOPO_SingleWireBody: {
        std::uint8_t box = 0;
        ReadContentBody(box);
        ReadPtr<PRCBrep_Edge>(T::TOPO_Edge); // a wire: nothing to mesh
        break;
    }
    case T::TOPO_BrepDataCompress:
    case T::TOPO_SingleWireBodyCompress: {
        std::uint8_t box = 0;
        ReadContentBody(box);
        PRCBrep_CompressedBrepReader compressed(myReader, myGeometry);
        if (body.Type == T::TOPO_BrepDataCompress) {
            compressed.ReadBrepData(body);
        } else {
            // The wire reader is not given the body, so Faces stays empty and the body yields no
            // triangles.
            compressed.ReadSingleWireBody();
        }
        break;
    }
    default: myReader.UnknownType(body.Type, "a body (153 to 156)");
    }
}

// A leading bit chooses between a reference and an item in place. `Item` must be the type that the
// reader for `expectedType` makes (Point for vertices, FaceList for shells), because the kind
// check below compares type numbers and the final cast trusts them.
template <typename Item>
std::shared_ptr<const Item> PRCBrep_TopologyReader::ReadPtr(std::uint32_t expectedType)
{
    PRCBase_BitReader& bits = myReader.Bits();
    std::uint32_t type = 0;
    std::shared_ptr<const void> item;
    if (bits.ReadBoolean()) { // a reference to an item read before
        // References count the items of the context from 1, in the order they began.
        const std::uint32_t index = bits.ReadUnsignedInteger();
        // With 5 items begun, indices 1 to 5 are valid and map to slots 0 to 4; 0 and 6 give null.
        if (index == 0 || index > myItems.size()) {
            return nullptr;
        }
        type = myItems[index - 1].first;
        item = myItems[index - 1].second;
    } else {
        type = myReader.ReadType();
        // A ROOT type marks an empty entry. It never reaches ReadItem, so it takes no number and
        // later references do not shift.
        if (type == PRCSchema_Type::ROOT) {
            return nullptr;
        }
        item = ReadItem(type);
    }
    // Unique and multiple vertices, wire edges and edges stand for each other.
    const bool vertexLike = (type == T::TOPO_UniqueVertex || type == T::TOPO_MultipleVertex) &&
                            (expectedType == T::TOPO_UniqueVertex || expectedType == T::TOPO_MultipleVertex);
    // Swapping these kinds is sound for the cast: ReadVertex makes a Point for both vertex kinds,
    // and ReadEdge a PRCBrep_Edge for both edge kinds.
    const bool edgeLike = (type == T::TOPO_Edge || type == T::TOPO_WireEdge) &&
                          (expectedType == T::TOPO_Edge || expectedType == T::TOPO_WireEdge);
    // An item in place of the wrong kind has been read in full and numbered by now, so dropping it
    // disturbs neither the stream position nor later references.
    if (type != expectedType && !vertexLike && !edgeLike) {
        return nullptr;
    }
    return std::static_pointer_cast<const Item>(item);
}

std::shared_ptr<const void> PRCBrep_TopologyReader::ReadItem(std::uint32_t type)
{
    // The limit is 2^24 = 16777216 items already listed, tested before the new one is added.
    if (myItems.size() > std::size_t(1) << 24) {
        myReader.Bits().Fail("expected fewer topology items in one context, found over 16 million");
    }
    // Items nest a fixed few levels deep (connex to vertex); damaged data could nest them
    // without end.
    if (myDepth >= MaxNesting) {
        myReader.Bits().Fail("expected topology items nested at most " + std::to_string(MaxNesting) +
                             " deep, found deeper");
    }
    // The destructor lowers the depth on every way out, including an exception thrown by a nested
    // read.
    const struct DepthGuard
    {
        int& Depth;
        explicit DepthGuard(int& depth) : Depth(depth) { ++Depth; }
        ~DepthGuard() { --Depth; }
    } guard(myDepth);
    // The item takes its number when it begins, so that its parts come after it.
    const std::size_t slot = myItems.size();
    // A face that begins as item 1 has its first loop, if stored in place, as item 2. The slot is
    // kept as an index because nested items grow the vector and may move its elements. Until the
    // item is finished its pointer is null, so a reference to it from within its own parts gives
    // null and no ownership cycle can form.
    myItems.emplace_back(type, nullptr);
    std::shared_ptr<const void> item;
    switch (type) {
    case T::TOPO_UniqueVertex:
    case T::TOPO_MultipleVertex: item = ReadVertex(type); break;
    case T::TOPO_WireEdge:
    case T::TOPO_Edge: item = ReadEdge(type); break;
    case T::TOPO_CoEdge: item = ReadCoEdge(); break;
    case T::TOPO_Loop: item = ReadLoop(); break;
    case T::TOPO_Face: item = ReadFace(); break;
    case T::TOPO_Shell: item = ReadShell(); break;
    case T::TOPO_Connex: item = ReadConnex(); break;
    default: myReader.UnknownType(type, "a topology item (143 to 151)");
    }
    myItems[slot].second = item;
    return item;
}

std::shared_ptr<const void> PRCBrep_TopologyReader::ReadVertex(std::uint32_t type)
{
    PRCBase_BitReader& bits = myReader.Bits();
    ReadBaseTopology();
    auto point = std::make_shared<Point>(Point{{0, 0, 0}});
    if (type == T::TOPO_UniqueVertex) {
        myReader.ReadVector(point->data(), 3);
        if (bits.ReadBoolean()) {
            bits.ReadDouble(); // tolerance
        }
    } else {
        // Each point overwrites the one before: of three points the third remains, and with a
        // count of 0 the vertex stays at the origin.
        const std::uint32_t count = bits.ReadCount(6);
        for (std::uint32_t i = 0; i < count; ++i) {
            myReader.ReadVector(point->data(), 3); // the last one stands for the vertex
        }
    }
    return point;
}

std::shared_ptr<const PRCBrep_Edge> PRCBrep_TopologyReader::ReadEdge(std::uint32_t type)
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto edge = std::make_shared<PRCBrep_Edge>();
    ReadBaseTopology();
    edge->Curve = myGeometry.ReadPtrCurve();
    edge->IsTrimmed = bits.ReadBoolean();
    if (edge->IsTrimmed) {
        edge->TrimMin = bits.ReadDouble();
        edge->TrimMax = bits.ReadDouble();
    }
    // A wire edge ends after its trim range; the two vertices and the optional tolerance belong to
    // the full edge alone.
    if (type == T::TOPO_Edge) {
        // When the vertex is missing, HasStart is left unset, which tells a missing start from one
        // that lies at the default coordinates. The end works the same way.
        if (auto start = ReadPtr<Point>(T::TOPO_UniqueVertex)) {
            edge->HasStart = true;
            edge->Start = *start;
        }
        if (auto end = ReadPtr<Point>(T::TOPO_UniqueVertex)) {
            edge->HasEnd = true;
            edge->End = *end;
        }
        if (bits.ReadBoolean()) {
            bits.ReadDouble(); // tolerance
        }
    }
    return edge;
}

std::shared_ptr<const PRCBrep_CoEdge> PRCBrep_TopologyReader::ReadCoEdge()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto coEdge = std::make_shared<PRCBrep_CoEdge>();
    ReadBaseTopology();
    coEdge->Edge = ReadPtr<PRCBrep_Edge>(T::TOPO_Edge);
    // The UV curve may be null, as may the edge; the co-edge is kept either way and users must
    // check both.
    coEdge->UVCurve = myGeometry.ReadPtrCurve();
    coEdge->Orientation = Sense(bits.ReadCharacter());
    coEdge->UVOrientation = Sense(bits.ReadCharacter());
    return coEdge;
}

std::shared_ptr<const PRCBrep_Loop> PRCBrep_TopologyReader::ReadLoop()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto loop = std::make_shared<PRCBrep_Loop>();
    ReadBaseTopology();
    loop->Orientation = Sense(bits.ReadCharacter());
    const std::uint32_t count = bits.ReadCount(2);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (auto coEdge = ReadPtr<PRCBrep_CoEdge>(T::TOPO_CoEdge)) {
            loop->CoEdges.push_back(std::move(coEdge));
        }
        // Stored after every co-edge, so it is read even when the co-edge came back null; skipping
        // it then would put the rest of the loop out of step.
        bits.ReadUnsignedInteger(); // neighbour co-edge
    }
    return loop;
}

std::shared_ptr<const PRCBrep_Face> PRCBrep_TopologyReader::ReadFace()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto face = std::make_shared<PRCBrep_Face>();
    ReadBaseTopology();
    face->Surface = myGeometry.ReadPtrSurface();
    face->IsTrimmed = bits.ReadBoolean();
    if (face->IsTrimmed) {
        // Stored as two corners, minimum then maximum, not as a U range followed by a V range.
        face->UMin = bits.ReadDouble();
        face->VMin = bits.ReadDouble();
        face->UMax = bits.ReadDouble();
        face->VMax = bits.ReadDouble();
    }
    if (bits.ReadBoolean()) {
        face->Tolerance = bits.ReadDouble();
    }
    const std::uint32_t count = bits.ReadCount(2);
    // The outer loop's index sits between the count and the loops, so it has to be read before the
    // first loop.
    face->OuterLoop = bits.ReadInteger();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (auto loop = ReadPtr<PRCBrep_Loop>(T::TOPO_Loop)) {
            face->Loops.push_back(std::move(loop));
        }
    }
    return face;
}

std::shared_ptr<const void> PRCBrep_TopologyReader::ReadShell()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto faces = std::make_shared<FaceList>();
    ReadBaseTopology();
    bits.ReadBoolean(); // closed
    const std::uint32_t count = bits.ReadCount(2);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto face = ReadPtr<PRCBrep_Face>(T::TOPO_Face);
        // Read before the face is tested for null, as the character is stored for missing faces
        // too. As with Sense, 0 means reversed.
        const bool reversed = bits.ReadCharacter() == 0;
        // The face may be shared with other shells through references, so it is copied instead of
        // changed. The copy shares its surface and loops with the original, and myItems keeps the
        // original for later references. A face whose flag already agrees is used as it is.
        if (face && reversed != face->Reversed) {
            // The shell's orientation applies to its use of the face.
            auto used = std::make_shared<PRCBrep_Face>(*face);
            used->Reversed = reversed;
            face = used;
        }
        if (face) {
            faces->push_back(std::move(face));
        }
    }
    return faces;
}

std::shared_ptr<const void> PRCBrep_TopologyReader::ReadConnex()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto shells = std::make_shared<std::vector<std::shared_ptr<const FaceList>>>();
    ReadBaseTopology();
    const std::uint32_t count = bits.ReadCount(2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Null shells are dropped here because ReadBody dereferences each entry without a test.
        if (auto shell = ReadPtr<FaceList>(T::TOPO_Shell)) {
            shells->push_back(std::move(shell));
        }
    }
    return shells;
}

} // namespace internal
} // namespace morva
