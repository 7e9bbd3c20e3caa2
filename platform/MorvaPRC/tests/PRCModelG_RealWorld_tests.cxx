// What real PRC streams give after conversion: assemblies spread over file structures,
// vertex colours, wires without indices, memory in proportion to the triangles, and what
// the logger is told when a stream gives nothing or is damaged.
#include "PRCTestHelpers.hxx"
#include "MorvaTest_LogCapture.hxx"

#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCBase_EntityVisitor.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

using morva::testsupport::LogCapture;

struct Converted
{
    std::shared_ptr<PRCBase_Model> Parsed;
    ModelData_Model Model{Base_UTF16String()};
};

Converted Read(const std::string& bytes)
{
    Converted c;
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    c.Parsed = parser.Parse();
    if (c.Parsed) {
        c.Model = test::ConvertParsed(*c.Parsed);
    }
    return c;
}

// Totals over the distinct parts of a model.
struct Totals : ModelData_Model::ElementVisitor
{
    void operator()(const ModelData_Part& part) override
    {
        bool geometry = false;
        for (const auto& rep : part.PolyRepresentations()) {
            for (const auto& set : rep.Sets()) {
                geometry = true;
                Vertices += set.NumberOfVertices();
                Colored += set.HasColors() ? 1 : 0;
                if (ModelData_IndexedTriangleSet::CompareType(set)) {
                    Triangles += ModelData_IndexedTriangleSet(set).NumberOfFaces();
                } else {
                    Polylines += ModelData_PolyLineSet(set).NumberOfPolylines();
                }
            }
        }
        PartsWithGeometry += geometry ? 1 : 0;
    }
    std::size_t PartsWithGeometry = 0;
    std::size_t Vertices = 0;
    std::size_t Triangles = 0;
    std::size_t Polylines = 0;
    std::size_t Colored = 0;
};

Totals Count(const ModelData_Model& model)
{
    Totals totals;
    ModelData_SceneGraphElementUniqueVisitor unique(totals);
    model.Accept(unique);
    return totals;
}

// The distinct tessellations the product walk reaches.
std::size_t ReachedTessellations(const PRCBase_Model& parsed)
{
    struct Reached : PRCBase_VoidEntityVisitor<1>
    {
        using PRCBase_VoidEntityVisitor<1>::VisitEnter;
        bool VisitEnter(const PRCSchema_TESS_Tessellation& t) override
        {
            Seen.insert(&t);
            return true;
        }
        std::set<const PRCSchema_TESS_Tessellation*> Seen;
    } reached;
    parsed.Accept(reached);
    return reached.Seen.size();
}

} // namespace

// 83 file structures: one holds the assembly (247 occurrences, no parts), whose occurrences
// take their content as external data from the 82 others (one part each, 373 TESS_3D).
TEST(PRCModelG_RealWorld, AssemblyOverManyFileStructuresComesBackPlaced)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/3D_PDF_Pump_Maintenance_Manual.stream-359.prc");
    LogCapture log;
    const Converted c = Read(bytes);
    ASSERT_TRUE(c.Parsed);
    ASSERT_EQ(c.Parsed->FileStructures().size(), 83u);
    EXPECT_EQ(ReachedTessellations(*c.Parsed), 373u);
    EXPECT_FALSE(c.Model.IsEmpty());
    const Totals totals = Count(c.Model);
    EXPECT_EQ(totals.PartsWithGeometry, 82u);
    EXPECT_GT(totals.Triangles, 0u);
    EXPECT_TRUE(log.Warnings.empty()) << log.Warnings.front();
}

// One sample: 35,874 triangles in 13 TESS_3D with vertex colours on 208 faces. Every colour
// group of a tessellation used to copy all its vertices (6.9 million vertices out).
TEST(PRCModelG_RealWorld, ColourGroupsKeepOnlyTheVerticesTheyUse)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/NAVAir-native-Creo-TDP.stream-5.prc");
    const Converted c = Read(bytes);
    ASSERT_TRUE(c.Parsed);
    const Totals totals = Count(c.Model);
    EXPECT_EQ(totals.Triangles, 35874u);
    EXPECT_LE(totals.Vertices, 3 * totals.Triangles + totals.Polylines * 64);
    EXPECT_GT(totals.Colored, 0u); // the vertex colours come back
}

// Per-vertex colours of faces and wires; a wire with colours per segment is read through.
TEST(PRCModelG_RealWorld, VertexColoursComeBack)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/teapot.prc");
    LogCapture log;
    const Converted c = Read(bytes);
    ASSERT_TRUE(c.Parsed);
    const auto& fs = *c.Parsed->FileStructures().front();
    EXPECT_TRUE(fs.TessellationComplete);
    EXPECT_EQ(fs.Tessellations.size(), 21u);
    std::size_t colored = 0;
    for (const auto& t : fs.Tessellations) {
        colored += t.VertexColors.empty() ? 0 : 1;
    }
    EXPECT_GT(colored, 0u);
    EXPECT_GT(Count(c.Model).Colored, 0u);
    // The tessellations read without damage; the teapot's B-rep may skip faces it cannot build.
    for (const std::string& warning : log.Warnings) {
        EXPECT_NE(warning.find("B-rep face"), std::string::npos) << warning;
    }
}

// An old writer's 156 wire tessellations: each becomes a polyline of its points.
TEST(PRCModelG_RealWorld, WiresBecomePolylines)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/davidgbarnes-submitted-version.stream-32.prc");
    const Converted c = Read(bytes);
    ASSERT_TRUE(c.Parsed);
    std::size_t withoutIndices = 0;
    for (const auto& t : c.Parsed->FileStructures().front()->Tessellations) {
        ASSERT_EQ(t.Type, PRCSchema_Type::TESS_3D_Wire);
        withoutIndices += t.WireIndices.empty() ? 1 : 0;
        EXPECT_FALSE(t.Polylines.empty());
    }
    EXPECT_GT(withoutIndices, 0u);
    EXPECT_GE(Count(c.Model).Polylines, 156u);
}

// A stream of exact geometry only, whose geometry sections cannot be inflated, gives nothing
// and says so.
TEST(PRCModelG_RealWorld, StreamWithoutGeometryIsLogged)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/mower_carb.stream-23.prc");
    // Break the zlib header of every file structure's geometry section (its fifth offset).
    std::string damaged = bytes;
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, damaged.data() + at, 4);
        return v;
    };
    std::size_t at = 47; // after "PRC", the two versions, the two UUIDs and the count
    for (std::uint32_t fs = word(43); fs > 0 && at + 24 <= damaged.size(); --fs) {
        at += 20; // the file structure's UUID and a reserved word
        const std::uint32_t offsets = word(at);
        at += 4;
        if (offsets >= 5 && at + 4 * offsets <= damaged.size() && word(at + 16) + 2 <= damaged.size()) {
            damaged[word(at + 16)] = 0;
            damaged[word(at + 16) + 1] = 0;
        }
        at += 4 * std::size_t(offsets);
    }
    LogCapture log;
    const Converted c = Read(damaged);
    ASSERT_TRUE(c.Parsed);
    EXPECT_EQ(Count(c.Model).PartsWithGeometry, 0u);
    ASSERT_FALSE(log.Warnings.empty());
    EXPECT_NE(log.Warnings.back().find("PRC model gives no geometry"), std::string::npos) << log.Warnings.back();
    EXPECT_NE(log.Warnings.back().find("no tessellation"), std::string::npos) << log.Warnings.back();
}

