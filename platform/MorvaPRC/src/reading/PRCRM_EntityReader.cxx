// Reads the structures shared by all PRC sections: bases, names, graphics, transformations,
// and the entities the reader passes over (markups, views, filters, scene parameters).
#include "reading/PRCRM_EntityReader.hxx"

#include <MorvaPRC/PRCRM_DriverTable.hxx>

#include <algorithm>
#include <cmath>

namespace morva {
namespace internal {

namespace T = PRCSchema_Type;

namespace {
// The deepest level accepted by ReadRepresentationItem and SkipAnnotationEntity. Both recurse as
// far as the file's data says, so the limit bounds the call stack; an outermost call at depth 0
// may reach depth 64, and 65 fails.
constexpr int MaxNesting = 64;
}

// The version is kept because the layout depends on it: SkipSceneDisplayParameters reads more
// fields from 8030 and from 8137 on, SkipView from 8137 on. The current name and graphics are
// state too, carried from one entity to the next, so entities must be read in file order.
PRCRM_EntityReader::PRCRM_EntityReader(PRCBase_BitReader& bits, std::uint32_t authoringVersion)
    : myBits(bits), myAuthoringVersion(authoringVersion)
{
}

// Each entry is an entity type, a token count and that many tokens. The tokens are handed to the
// interpreter uninterpreted, filed under their type.
void PRCRM_EntityReader::ReadSchema()
{
    const std::uint32_t count = myBits.ReadCount(2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t type = myBits.ReadUnsignedInteger();
        const std::uint32_t tokens = myBits.ReadCount(1);
        std::vector<std::uint32_t> program;
        program.reserve(tokens);
        for (std::uint32_t t = 0; t < tokens; ++t) {
            program.push_back(myBits.ReadUnsignedInteger());
        }
        myInterpreter.Add(type, std::move(program));
    }
}

// The type is consumed, so the caller continues with the first field behind it. A mismatch is
// reported with both numbers.
void PRCRM_EntityReader::ExpectType(std::uint32_t expected, const char* what)
{
    const std::uint32_t found = ReadType();
    if (found != expected) {
        myBits.Fail(std::string("expected ") + what + " (type " + std::to_string(expected) + "), found type " +
                    std::to_string(found));
    }
}

void PRCRM_EntityReader::UnknownType(std::uint32_t found, const char* where) const
{
    // The table may have no name for a number found in the file, and a null pointer must not be
    // appended to a string.
    const char* name = PRCRM_DriverTable::Name(found);
    myBits.Fail(std::string("expected ") + where + ", found " + (name ? name : "an unknown entity") + " (type " +
                std::to_string(found) + ")");
}

std::string PRCRM_EntityReader::ReadName()
{
    // A set flag means the name is the same as the last one read, and no string follows. Entities
    // that are passed over must still come through here, or a later "same" flag would pick up an
    // outdated name.
    if (!myBits.ReadBoolean()) {
        myCurrentName = myBits.ReadString();
    }
    return myCurrentName;
}

// The values are dropped, but each must be read in full because the stream has no length by which
// to jump over them.
void PRCRM_EntityReader::ReadAttributes()
{
    const std::uint32_t count = myBits.ReadCount(2);
    for (std::uint32_t i = 0; i < count; ++i) {
        ExpectType(T::MISC_Attribute, "an attribute");
        // Title: integer or string.
        if (myBits.ReadBoolean()) {
            myBits.ReadUnsignedInteger();
        } else {
            myBits.ReadString();
        }
        const std::uint32_t entries = myBits.ReadCount(3);
        for (std::uint32_t e = 0; e < entries; ++e) {
            if (myBits.ReadBoolean()) {
                myBits.ReadUnsignedInteger();
            } else {
                myBits.ReadString();
            }
            const std::uint32_t kind = myBits.ReadUnsignedInteger();
            // The kind alone decides how many fields follow; kind 5 has two. An unknown kind has
            // to fail, since the position of the next entry would be lost.
            switch (kind) {
            case 1:
            case 3: myBits.ReadInteger(); break;
            case 2: myBits.ReadDouble(); break;
            case 4: myBits.ReadString(); break;
            case 5:
                myBits.ReadInteger();
                myBits.ReadUnsignedInteger();
                break;
            default:
                myBits.Fail("expected an attribute value kind 1 to 5, found " + std::to_string(kind));
            }
        }
    }
}

// The order is fixed: attributes, name, then the schema data of the base type. Schema data of the
// derived type comes later, after that type's own fields.
std::string PRCRM_EntityReader::ReadBase()
{
    ReadAttributes();
    std::string name = ReadName();
    ReadSchemaData(PRCSchema_Type::ROOT_PRCBase);
    return name;
}

std::string PRCRM_EntityReader::ReadRefBase()
{
    std::string name = ReadBase();
    myBits.ReadUnsignedInteger(); // non-persistent id
    myBits.ReadUnsignedInteger(); // CAD id
    myBits.ReadUnsignedInteger(); // unique id
    return name;
}

std::string PRCRM_EntityReader::ReadBaseWithGraphics(bool& hasGraphics, PRCSchema_Graphics& graphics)
{
    std::string name = ReadRefBase();
    const bool same = myBits.ReadBoolean();
    // A set flag repeats the graphics last stored in the file. The three values are therefore kept
    // in the reader and copied out, not read straight into the result.
    if (!same) {
        myCurrentGraphics.BiasedLayerIndex = myBits.ReadUnsignedInteger();
        myCurrentGraphics.BiasedStyleIndex = myBits.ReadUnsignedInteger();
        myCurrentGraphics.Behaviour = myBits.ReadUnsignedShort();
    }
    // Inherited graphics count as graphics too, so this is set whichever way the flag went.
    hasGraphics = true;
    graphics = myCurrentGraphics;
    ReadSchemaData(PRCSchema_Type::ROOT_PRCBaseWithGraphics);
    return name;
}

// For callers that need no graphics. It still goes through the full version, so the current name
// and graphics stay in step for entities that refer back to them.
std::string PRCRM_EntityReader::ReadBaseWithGraphics()
{
    bool hasGraphics = false;
    PRCSchema_Graphics graphics;
    return ReadBaseWithGraphics(hasGraphics, graphics);
}

PRCSchema_UniqueId PRCRM_EntityReader::ReadUniqueId()
{
    PRCSchema_UniqueId id;
    for (auto& word : id) {
        word = myBits.ReadUnsignedInteger();
    }
    return id;
}

// The caller provides room for count values.
void PRCRM_EntityReader::ReadVector(double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        values[i] = myBits.ReadDouble();
    }
}

std::vector<std::uint32_t> PRCRM_EntityReader::ReadUnsignedIntegers(std::uint32_t count)
{
    // The count comes from the file, so it is checked at one bit per value before memory is
    // reserved for it.
    myBits.CheckCount(count, 1);
    std::vector<std::uint32_t> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(myBits.ReadUnsignedInteger());
    }
    return values;
}

std::vector<double> PRCRM_EntityReader::ReadDoubles(std::uint32_t count)
{
    // A double is counted as at least two bits here.
    myBits.CheckCount(count, 2);
    std::vector<double> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(myBits.ReadDouble());
    }
    return values;
}

// A byte of flags says which parts are stored, and the parts follow in the order of the ifs below,
// not in the order of the flag values. Parts that are absent keep their identity defaults, so a
// byte of 0 gives the identity matrix.
void PRCRM_EntityReader::ReadTransformation3D(PRCSchema_Transformation& transformation)
{
    enum : unsigned { Translate = 0x01, Rotate = 0x02, Scale = 0x08, NonUniformScale = 0x10, NonOrtho = 0x20,
                      Homogeneous = 0x40 };
    const unsigned behaviour = myBits.ReadUnsignedCharacter();
    double translation[3] = {0, 0, 0};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double scale[3] = {1, 1, 1};
    double homogeneous[4] = {0, 0, 0, 1};
    if (behaviour & Translate) {
        ReadVector(translation, 3);
    }
    // With NonOrtho all three axes are stored, and it takes precedence if Rotate is set as well.
    // With Rotate alone only two are stored and the third is their cross product: (1,0,0) and
    // (0,1,0) give (0,0,1).
    if (behaviour & NonOrtho) {
        ReadVector(axes[0], 3);
        ReadVector(axes[1], 3);
        ReadVector(axes[2], 3);
    } else if (behaviour & Rotate) {
        ReadVector(axes[0], 3);
        ReadVector(axes[1], 3);
        axes[2][0] = axes[0][1] * axes[1][2] - axes[0][2] * axes[1][1];
        axes[2][1] = axes[0][2] * axes[1][0] - axes[0][0] * axes[1][2];
        axes[2][2] = axes[0][0] * axes[1][1] - axes[0][1] * axes[1][0];
    }
    if (behaviour & NonUniformScale) {
        ReadVector(scale, 3);
    }
    // Both kinds of scale may be present and then multiply: (1,2,3) with a uniform 2 gives
    // (2,4,6). The non-uniform one is stored first.
    if (behaviour & Scale) {
        const double s = myBits.ReadDouble();
        for (double& v : scale) {
            v *= s;
        }
    }
    if (behaviour & Homogeneous) {
        ReadVector(homogeneous, 4);
    }
    auto& m = transformation.Matrix;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The matrix is stored row by row with the axes as its columns, so scaling a column
            // applies the scale before the rotation. An x axis of (0,1,0) with scale 2 puts 2 in
            // m[4]. The translation lands in elements 3, 7 and 11.
            m[row * 4 + column] = axes[column][row] * scale[column];
        }
        m[row * 4 + 3] = translation[row];
    }
    for (int column = 0; column < 4; ++column) {
        m[12 + column] = homogeneous[column];
    }
}

// Accepts either transformation type and leaves the same row-by-row matrix for both.
void PRCRM_EntityReader::ReadTransformation(PRCSchema_Transformation& transformation)
{
    const std::uint32_t type = ReadType();
    if (type == T::MISC_CartesianTransformation) {
        ReadTransformation3D(transformation);
    } else if (type == T::MISC_GeneralTransformation) {
        // 16 values, column by column (translation in 12..14).
        double values[16];
        ReadVector(values, 16);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The copy transposes: values[12], the x translation, goes to row 0, column 3,
                // which is Matrix[3].
                transformation.Matrix[row * 4 + column] = values[column * 4 + row];
            }
        }
    } else {
        UnknownType(type, "a transformation (202 or 207)");
    }
}

// The fields that every kind of item stores directly after its type. The indices are kept biased,
// as they stand in the file.
void PRCRM_EntityReader::ReadRepresentationItemContent(PRCSchema_RI_RepresentationItem& item)
{
    item.Name = ReadBaseWithGraphics(item.HasGraphics, item.Graphics);
    item.BiasedLocalCoordinateSystemIndex = myBits.ReadUnsignedInteger();
    item.BiasedTessellationIndex = myBits.ReadUnsignedInteger();
}

// Reads one item including its type, and for a set all items below it. Each kind reads its own
// fields in the switch, then all share the same ending of schema data and user data.
PRCSchema_RI_RepresentationItem PRCRM_EntityReader::ReadRepresentationItem(int depth)
{
    if (depth > MaxNesting) {
        myBits.Fail("expected representation-item sets nested at most " + std::to_string(MaxNesting) +
                    " deep, found deeper");
    }
    PRCSchema_RI_RepresentationItem item;
    item.Type = ReadType();
    switch (item.Type) {
    case T::RI_BrepModel:
    case T::RI_Curve:
    case T::RI_Plane:
        ReadRepresentationItemContent(item);
        if (myBits.ReadBoolean()) { // exact geometry: topological context and body
            // Curves and planes store the same two indices when the flag is set, but only a B-rep
            // model is marked as having exact geometry.
            item.HasExactGeometry = item.Type == T::RI_BrepModel;
            item.BiasedTopologicalContextIndex = myBits.ReadUnsignedInteger();
            item.BiasedBodyIndex = myBits.ReadUnsignedInteger();
        }
        // This flag lies outside the block above: a B-rep model stores it whether or not exact
        // geometry is present.
        if (item.Type == T::RI_BrepModel) {
            item.IsClosed = myBits.ReadBoolean();
        }
        break;
    case T::RI_Direction: {
        ReadRepresentationItemContent(item);
        double v[3];
        // The first vector is optional, the second is not. Both are read only to move past them.
        if (myBits.ReadBoolean()) {
            ReadVector(v, 3);
        }
        ReadVector(v, 3);
        break;
    }
    case T::RI_PointSet: {
        ReadRepresentationItemContent(item);
        // 6 is three doubles at the two bits each that ReadDoubles also assumes.
        const std::uint32_t count = myBits.ReadCount(6);
        for (std::uint32_t i = 0; i < count; ++i) {
            double v[3];
            ReadVector(v, 3);
        }
        break;
    }
    case T::RI_PolyBrepModel:
        ReadRepresentationItemContent(item);
        item.IsClosed = myBits.ReadBoolean();
        break;
    case T::RI_PolyWire: ReadRepresentationItemContent(item); break;
    case T::RI_Set: {
        ReadRepresentationItemContent(item);
        const std::uint32_t count = myBits.ReadCount(1);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each child reads its own schema data and user data before returning, so the set's
            // own come after its last child.
            item.Items.push_back(ReadRepresentationItem(depth + 1));
        }
        break;
    }
    case T::RI_CoordinateSystem:
        ReadRepresentationItemContent(item);
        ReadTransformation(item.Transformation);
        item.HasTransformation = true;
        break;
    default: UnknownType(item.Type, "a representation item (232-240)");
    }
    // The schema data is chosen by the item's type and precedes the user data; swapping the two
    // would misread both.
    ReadSchemaData(item.Type);
    myBits.SkipUserData();
    return item;
}

void PRCRM_EntityReader::SkipReferenceOnPRCBase()
{
    ExpectType(T::MISC_ReferenceOnPRCBase, "a reference");
    myBits.ReadUnsignedInteger(); // type of entity
    // The unique id is stored only when the flag is clear.
    if (!myBits.ReadBoolean()) {
        ReadUniqueId();
    }
    myBits.ReadUnsignedInteger();
}

void PRCRM_EntityReader::SkipReferenceData()
{
    const std::uint32_t type = ReadType();
    // The branch repeats the body of SkipReferenceOnPRCBase because that method would read the
    // type a second time.
    if (type == T::MISC_ReferenceOnPRCBase) {
        myBits.ReadUnsignedInteger();
        if (!myBits.ReadBoolean()) {
            ReadUniqueId();
        }
        myBits.ReadUnsignedInteger();
    } else if (type == T::MISC_ReferenceOnTopology) {
        myBits.ReadUnsignedInteger();
        // The two flags work in opposite ways: the outer one must be set for the block to follow,
        // the inner one must be clear for a unique id to follow.
        if (myBits.ReadBoolean()) {
            if (!myBits.ReadBoolean()) {
                ReadUniqueId();
            }
            myBits.ReadUnsignedInteger();
            myBits.ReadUnsignedInteger();
            // The inner call reads the count, the outer one that many integers.
            ReadUnsignedIntegers(myBits.ReadUnsignedInteger());
        }
    } else {
        UnknownType(type, "a reference (205 or 206)");
    }
}

// Leaves out the type and the user data, because a markup linked item has the same content but
// further fields before its user data.
void PRCRM_EntityReader::SkipContentEntityReference()
{
    ReadBaseWithGraphics();
    myBits.ReadUnsignedInteger(); // local coordinate system
    if (myBits.ReadBoolean()) {
        SkipReferenceData();
    }
}

void PRCRM_EntityReader::SkipEntityReference()
{
    ExpectType(T::MISC_EntityReference, "an entity reference");
    SkipContentEntityReference();
    myBits.SkipUserData();
}

// The four lists follow one another in this order. Annotation entities may nest, so their depth
// starts at 0 here.
void PRCRM_EntityReader::SkipMarkupData()
{
    ReadEach(1, [&](std::uint32_t) { SkipMarkupLinkedItem(); });
    ReadEach(1, [&](std::uint32_t) { SkipLeader(); });
    ReadEach(1, [&](std::uint32_t) { SkipMarkup(); });
    ReadEach(1, [&](std::uint32_t) { SkipAnnotationEntity(0); });
}

void PRCRM_EntityReader::SkipMarkupLinkedItem()
{
    ExpectType(T::MISC_MarkupLinkedItem, "a markup linked item");
    SkipContentEntityReference();
    if (myBits.ReadBoolean()) { // the markup it belongs to
        SkipReferenceData();
    }
    myBits.SkipBits(4); // show, delete, leader delete, leader show control flags
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipLeader()
{
    ExpectType(T::MKP_Leader, "a leader");
    ReadBaseWithGraphics();
    if (myBits.ReadBoolean()) { // next leader
        SkipReferenceOnPRCBase();
    }
    if (myBits.ReadBoolean()) { // previous leader
        SkipReferenceOnPRCBase();
    }
    myBits.ReadUnsignedInteger(); // tessellation
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipMarkup()
{
    ExpectType(T::MKP_Markup, "a markup");
    ReadBaseWithGraphics();
    myBits.ReadUnsignedInteger(); // type
    myBits.ReadUnsignedInteger(); // sub-type
    ReadEach(1, [&](std::uint32_t) { SkipReferenceOnPRCBase(); }); // linked items
    ReadEach(1, [&](std::uint32_t) { SkipReferenceOnPRCBase(); }); // leaders
    myBits.ReadUnsignedInteger();                                   // tessellation
    ReadSchemaData(T::MKP_Markup);
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipAnnotationEntity(int depth)
{
    if (depth > MaxNesting) {
        myBits.Fail("expected annotation sets nested at most " + std::to_string(MaxNesting) + " deep, found deeper");
    }
    // Three types are possible, so the type is read without ExpectType. The base with graphics is
    // common to all of them and comes before the type is examined.
    const std::uint32_t type = ReadType();
    ReadBaseWithGraphics();
    if (type == T::MKP_AnnotationItem) {
        SkipReferenceOnPRCBase();
    } else if (type == T::MKP_AnnotationSet) {
        // A set holds complete entities and recurses one level deeper; the reference branch below
        // holds plain references and cannot nest.
        ReadEach(1, [&](std::uint32_t) { SkipAnnotationEntity(depth + 1); });
    } else if (type == T::MKP_AnnotationReference) {
        ReadEach(1, [&](std::uint32_t) { SkipReferenceOnPRCBase(); });
    } else {
        UnknownType(type, "an annotation entity (504-506)");
    }
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipPlane()
{
    ExpectType(T::SURF_Plane, "a plane surface");
    if (myBits.ReadBoolean()) { // base geometry
        // Base geometry has its own short form of attributes, name and one integer, without the
        // schema data that ReadBase would read.
        ReadAttributes();
        ReadName();
        myBits.ReadUnsignedInteger();
    }
    myBits.ReadUnsignedInteger(); // extend type
    PRCSchema_Transformation unused;
    // The transformation has a variable length that only its flags reveal, so it has to be decoded
    // even though the result is dropped.
    ReadTransformation3D(unused);
    double v[8];
    ReadVector(v, 8); // domain and parameterisation
}

void PRCRM_EntityReader::SkipSceneDisplayParameters()
{
    ExpectType(T::GRAPH_SceneDisplayParameters, "scene display parameters");
    ReadRefBase();
    myBits.ReadBoolean();
    const std::uint32_t lights = myBits.ReadCount(1);
    // Scratch space for all vectors below; it must hold the longest single read, the 11 values of
    // a spot light.
    double v[12];
    for (std::uint32_t i = 0; i < lights; ++i) {
        const std::uint32_t type = ReadType();
        // The base and three integers are common to all light types, so they are read before the
        // type selects the rest.
        ReadRefBase();
        myBits.ReadUnsignedInteger();
        myBits.ReadUnsignedInteger();
        myBits.ReadUnsignedInteger();
        switch (type) {
        case T::GRAPH_AmbientLight: break;
        case T::GRAPH_PointLight: ReadVector(v, 6); break;
        case T::GRAPH_DirectionalLight:
            ReadVector(v, 3);
            if (myAuthoringVersion >= 8030) {
                myBits.ReadDouble();
            }
            break;
        case T::GRAPH_SpotLight: ReadVector(v, 11); break;
        default: UnknownType(type, "a light (731-734)");
        }
    }
    if (myBits.ReadBoolean()) {
        ExpectType(T::GRAPH_Camera, "a camera");
        ReadRefBase();
        myBits.ReadBoolean();
        ReadVector(v, 9);
        // The camera's 15 values are read in two parts because v holds only 12.
        ReadVector(v, 6);
    }
    if (myBits.ReadBoolean()) {
        ReadVector(v, 3);
    }
    const std::uint32_t planes = myBits.ReadCount(1);
    for (std::uint32_t i = 0; i < planes; ++i) {
        SkipPlane();
    }
    myBits.ReadUnsignedInteger();
    myBits.ReadUnsignedInteger();
    const std::uint32_t styles = myBits.ReadCount(2);
    // Each entry is a pair of integers, so 3 entries mean 6 values.
    ReadUnsignedIntegers(2 * styles);
    if (myAuthoringVersion >= 8137) {
        myBits.ReadBoolean();
    }
}

// The filter has two lists: plain integers with their count in front, then complete entity
// references, each with its own type and user data.
void PRCRM_EntityReader::SkipFilter()
{
    ExpectType(T::ASM_Filter, "a filter");
    ReadRefBase();
    myBits.ReadBoolean();
    myBits.ReadBoolean();
    ReadUnsignedIntegers(myBits.ReadUnsignedInteger());
    myBits.ReadBoolean();
    const std::uint32_t entities = myBits.ReadCount(1);
    for (std::uint32_t i = 0; i < entities; ++i) {
        SkipEntityReference();
    }
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipView()
{
    ExpectType(T::MKP_View, "a view");
    ReadBaseWithGraphics();
    // The count is used again for the lists of newer versions below; each list is read through
    // before the next count.
    std::uint32_t count = myBits.ReadCount(1);
    for (std::uint32_t i = 0; i < count; ++i) {
        SkipReferenceOnPRCBase();
    }
    SkipPlane();
    if (myBits.ReadBoolean()) {
        SkipSceneDisplayParameters();
    }
    // Older files go straight from the display parameters to the user data, so reading these
    // fields for them would lose the position.
    if (myAuthoringVersion >= 8137) {
        myBits.SkipBits(3);
        count = myBits.ReadCount(1);
        for (std::uint32_t i = 0; i < count; ++i) {
            SkipReferenceOnPRCBase();
        }
        count = myBits.ReadCount(1);
        for (std::uint32_t i = 0; i < count; ++i) {
            SkipFilter();
        }
    }
    myBits.SkipUserData();
}

void PRCRM_EntityReader::SkipTessMarkup()
{
    ExpectType(T::TESS_Markup, "a markup tessellation");
    SkipTessMarkupContent();
}

// Separate from the type check, so that a caller that has already read the type can start here.
void PRCRM_EntityReader::SkipTessMarkupContent()
{
    myBits.ReadBoolean(); // is calculated
    ReadDoubles(myBits.ReadUnsignedInteger());
    ReadUnsignedIntegers(myBits.ReadUnsignedInteger());
    const std::uint32_t texts = myBits.ReadCount(1);
    for (std::uint32_t i = 0; i < texts; ++i) {
        myBits.ReadString();
    }
    myBits.ReadString();    // label
    myBits.ReadCharacter(); // behaviour
}

// Returns four floats per colour whether or not the file stores alpha, so 3 colours give 12
// floats. The result is empty when there are no colours or the optimised flag is set.
std::vector<float> PRCRM_EntityReader::ReadVertexColors(std::uint64_t numberOfColors, bool isWire,
                                                        std::uint64_t numberOfSegments)
{
    const bool rgba = myBits.ReadBoolean();
    // The second flag exists only for wires; the short circuit keeps it from being read for
    // anything else.
    if (isWire && myBits.ReadBoolean()) {
        // One colour per segment rather than per point.
        numberOfColors = numberOfSegments;
    }
    const bool optimised = myBits.ReadBoolean();
    std::vector<float> colors;
    // Returning on zero colours also protects the unsigned subtraction below from wrapping round.
    if (optimised || numberOfColors == 0) {
        return colors;
    }
    const unsigned components = rgba ? 4 : 3;
    // The first colour, then per further colour a bit: set means "same as the previous".
    myBits.CheckCount(numberOfColors - 1, 1);
    colors.reserve(static_cast<std::size_t>(numberOfColors) * 4);
    // Keeps the last colour between passes. Its alpha stays 1 when only three components are
    // stored.
    float current[4] = {0, 0, 0, 1};
    for (std::uint64_t i = 0; i < numberOfColors; ++i) {
        // The first colour has no flag in front of it, and the short circuit avoids reading one.
        // Red, a set bit, then a clear bit and blue give red, red, blue.
        if (i == 0 || !myBits.ReadBoolean()) {
            for (unsigned c = 0; c < components; ++c) {
                // A byte of 255 becomes 1 and 51 becomes 0.2.
                current[c] = static_cast<float>(myBits.ReadUnsignedCharacter()) / 255.0f;
            }
        }
        colors.insert(colors.end(), current, current + 4);
    }
    return colors;
}

} // namespace internal
} // namespace morva
