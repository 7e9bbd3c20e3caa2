// Conversion of parsed PRC models into the core's product model, and the entity walk behind it.
#include "PRCTestHelpers.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCBase_EntityVisitor.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// The view is built from a pointer and a length, so zero bytes inside the stream do not cut it
// short. Callers check the returned pointer before they dereference it.
std::shared_ptr<PRCBase_Model> Parse(const std::string& bytes)
{
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    return parser.Parse();
}

std::string Name(const ModelData_BaseObject& object)
{
    // The characters are copied into a new std::string before any temporary from ToUTF8() dies, so
    // no caller is left holding a pointer into one.
    return object.Name().ToUTF8().Data();
}

std::size_t Triangles(const ModelData_Part& part)
{
    std::size_t n = 0;
    for (const auto& rep : part.PolyRepresentations()) {
        n += rep.NumberOfTriangles();
    }
    return n;
}

// Records the walk as text, entering everything.
class RecordingVisitor : public PRCBase_VoidEntityVisitor<1>
{
public:
    using PRCBase_VoidEntityVisitor<1>::VisitEnter;
    using PRCBase_VoidEntityVisitor<1>::VisitLeave;
    // An occurrence opens a bracket here and VisitLeave closes it, so the nesting of the text is
    // the nesting of the tree: A holding B gives "(A(B))". Overriding one overload hides the
    // base's others by name, which the using declarations above undo.
    bool VisitEnter(const PRCSchema_ASM_ProductOccurrence& o) override
    {
        Log += "(" + o.Name;
        return true;
    }
    void VisitLeave(const PRCSchema_ASM_ProductOccurrence&) override { Log += ")"; }
    bool VisitEnter(const PRCSchema_ASM_PartDefinition&) override
    {
        Log += "[part";
        return true;
    }
    void VisitLeave(const PRCSchema_ASM_PartDefinition&) override { Log += "]"; }
    bool VisitEnter(const PRCSchema_TESS_Tessellation& t) override
    {
        // Triangles has three entries per triangle, so 36 entries print as "<12>". Both brackets
        // are written here, so no VisitLeave is needed for tessellations.
        Log += "<" + std::to_string(t.Triangles.size() / 3) + ">";
        return true;
    }
    std::string Log;
};

} // namespace

TEST(PRCModelG_Conversion, SceneBecomesAssemblyWithColouredParts)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene_tess.prc");
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    const ModelData_Model model = test::ConvertParsed(*parsed);
    // The std::string on the right makes this a comparison of characters; two bare pointers would
    // compare addresses.
    EXPECT_TRUE(model.Name().ToUTF8().Data() == std::string());
    ASSERT_EQ(model.NumberOfRoots(), 1u);
    const ModelData_Assembly assembly(model.Roots().front());
    ASSERT_FALSE(assembly.IsNull());
    EXPECT_EQ(Name(assembly), "Assembly");
    // This has to be an ASSERT: the loop and the plate check below index instances 0 and 1
    // directly.
    ASSERT_EQ(assembly.NumberOfInstances(), 2u);

    // Instance names are those of the product occurrences, the same ones
    // WalkVisitsTessellationsUnderParts finds in this sample; part names are separate and belong
    // to the shared reference.
    struct Expected
    {
        const char* Instance;
        const char* Part;
        ModelData_Color Color;
    };
    const Expected expected[] = {{"BoxPart", "RedCube", ModelData_Color(1.f, 0.f, 0.f)},
                                 {"PlatePart", "GreenPlate", ModelData_Color(0.f, 0.6f, 0.f)}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].Instance);
        const ModelData_Instance& instance = assembly.Instances()[i];
        EXPECT_EQ(Name(instance), expected[i].Instance);
        const ModelData_Part part(instance.Reference());
        ASSERT_FALSE(part.IsNull());
        EXPECT_EQ(Name(part), expected[i].Part);
        // Each part is a box: six faces of two triangles.
        EXPECT_EQ(Triangles(part), 12u);
        ASSERT_FALSE(part.Appearance().IsNull());
        const ModelData_Color c = part.Appearance().Color();
        EXPECT_FLOAT_EQ(c.R(), expected[i].Color.R());
        EXPECT_FLOAT_EQ(c.G(), expected[i].Color.G());
        EXPECT_FLOAT_EQ(c.B(), expected[i].Color.B());
        EXPECT_FLOAT_EQ(c.A(), 1.f);
    }
    // The plate is scale(1, 2, 0.2) of the unit cube (the writer scales the whole picture).
    const ModelData_Part plate(assembly.Instances()[1].Reference());
    // Only the first set of the first representation is measured, so the check relies on that set
    // spanning the whole plate.
    const ModelData_IndexedTriangleSet set(plate.PolyRepresentations().front().Sets().front());
    // The bounds start inside out, so the first vertex replaces both of them on every axis.
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    // Coordinates are flat x, y, z triples. Testing i + 2 keeps an incomplete last triple out and,
    // unlike size() - 2, cannot wrap around when the array is empty.
    for (std::size_t i = 0; i + 2 < set.Coordinates().size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], set.Coordinates()[i + k]);
            high[k] = std::max(high[k], set.Coordinates()[i + k]);
        }
    }
    // Dividing by the x extent cancels the writer's overall scale and leaves the ratios 2 and 0.2.
    // The assertion below also catches a set without coordinates, where the untouched bounds would
    // give a negative extent.
    const float unit = high[0] - low[0];
    ASSERT_GT(unit, 0.f);
    EXPECT_NEAR((high[1] - low[1]) / unit, 2.f, 1e-4f);
    EXPECT_NEAR((high[2] - low[2]) / unit, 0.2f, 1e-4f);
}

TEST(PRCModelG_Conversion, SingleMeshesKeepTrianglesNormalsAndColour)
{
    struct Case
    {
        const char* File;
        std::size_t Triangles;
        bool Normals;
        ModelData_Color Color;
    };
    const Case cases[] = {
        {"prc/asymptote/cube_tess.prc", 12, false, ModelData_Color(1.f, 0.f, 0.f)},
        {"prc/asymptote/cube_triangles.prc", 12, true, ModelData_Color(1.f, 0.f, 0.f)},
        {"prc/asymptote/sphere_tess.prc", 256, true, ModelData_Color(0.f, 0.f, 1.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string bytes = test::ReadSample(c.File);
        // An empty string stands for a missing sample. GTEST_SKIP returns from the whole test, so
        // the cases after the missing one do not run either.
        if (bytes.empty()) {
            GTEST_SKIP() << "sample " << test::SamplePath(c.File) << " not found";
        }
        const auto parsed = Parse(bytes);
        ASSERT_TRUE(parsed);
        const ModelData_Model model = test::ConvertParsed(*parsed);
        ASSERT_EQ(model.NumberOfRoots(), 1u);
        // A single mesh gives a part as the root itself, with no assembly around it, unlike the
        // scene above.
        const ModelData_Part part(model.Roots().front());
        ASSERT_FALSE(part.IsNull());
        EXPECT_EQ(Triangles(part), c.Triangles);
        const ModelData_IndexedTriangleSet set(part.PolyRepresentations().front().Sets().front());
        // The first case expects false, so a conversion that started to add normals of its own
        // would fail here, just as one that lost them would fail in the other two.
        EXPECT_EQ(set.HasNormals(), c.Normals);
        ASSERT_FALSE(part.Appearance().IsNull());
        // Exact equality works because the expected channels are all 0 or 1, which a float holds
        // exactly.
        EXPECT_TRUE(part.Appearance().Color() == c.Color);
    }
}

TEST(PRCModelG_Conversion, ModelsWithoutTessellationGetTheirBrepMeshed)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene.prc");
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    // Exact surfaces only: the structure is kept, each part carries the mesh of its B-rep.
    const ModelData_Model model = test::ConvertParsed(*parsed);
    ASSERT_EQ(model.NumberOfRoots(), 1u);
    // This visitor goes straight to Accept, without the unique-visitor wrapper used in
    // RealWorldTreeConverts, so it counts visits to parts.
    struct Counter : ModelData_Model::ElementVisitor
    {
        void operator()(const ModelData_Part& part) override
        {
            ++Parts;
            Representations += part.PolyRepresentations().size();
        }
        std::size_t Parts = 0;
        std::size_t Representations = 0;
    } counter;
    model.Accept(counter);
    EXPECT_EQ(counter.Parts, 2u);
    // A part left without a mesh would still be counted in Parts; this total is what would show
    // it.
    EXPECT_EQ(counter.Representations, 2u);
    RecordingVisitor recorder;
    parsed->Accept(recorder);
    // No "<n>" appears inside any "[part]": the parsed model holds no tessellation on this walk,
    // even after the conversion, so the representations counted above must come from the B-rep.
    EXPECT_EQ(recorder.Log, "(root(BoxPart(RedCube[part]))(BallPart[part]))");
}

TEST(PRCModelG_Conversion, ConvertingTwiceGivesDistinctModels)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene_tess.prc");
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    const ModelData_Model first = test::ConvertParsed(*parsed);
    const ModelData_Model second = test::ConvertParsed(*parsed);
    // Both conversions read the same parsed model, so it must stay usable after the first one, and
    // the second must not hand back the first result.
    EXPECT_FALSE(first.IsSameAs(second));
    EXPECT_EQ(first.NumberOfRoots(), second.NumberOfRoots());
}

TEST(PRCModelG_Conversion, WalkVisitsTessellationsUnderParts)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene_tess.prc");
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    RecordingVisitor recorder;
    parsed->Accept(recorder);
    EXPECT_EQ(recorder.Log, "(Assembly(BoxPart[part<12>])(PlatePart[part<12>]))");

    // A visitor that declines occurrences sees nothing below them.
    class Declining : public PRCBase_VoidEntityVisitor<1>
    {
    public:
        using PRCBase_VoidEntityVisitor<1>::VisitEnter;
        bool VisitEnter(const PRCSchema_ASM_ProductOccurrence&) override { return false; }
        // This overload would let the walk in and count, so a total of zero can only come from the
        // refusal one level up.
        bool VisitEnter(const PRCSchema_ASM_PartDefinition&) override
        {
            ++Parts;
            return true;
        }
        int Parts = 0;
    } declining;
    parsed->Accept(declining);
    EXPECT_EQ(declining.Parts, 0);
}

TEST(PRCModelG_Conversion, RealWorldTreeConverts)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/real-world/3D-PDF-Sample-School.stream-48.prc");
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    // The distinct part definitions the walk reaches...
    class PartSet : public PRCBase_VoidEntityVisitor<1>
    {
    public:
        using PRCBase_VoidEntityVisitor<1>::VisitEnter;
        bool VisitEnter(const PRCSchema_ASM_PartDefinition& part) override
        {
            // A part's address is its identity here: several occurrences may lead to the same
            // definition, and it is listed once. The pointers are valid only as long as the parsed
            // model lives.
            if (std::find(Parts.begin(), Parts.end(), &part) == Parts.end()) {
                Parts.push_back(&part);
            }
            return true;
        }
        std::vector<const PRCSchema_ASM_PartDefinition*> Parts;
    } reached;
    parsed->Accept(reached);
    // Without this, a walk that reached nothing and a conversion that produced nothing would agree
    // at 0 and pass.
    ASSERT_FALSE(reached.Parts.empty());
    // ...each become one shared part of the converted model.
    const ModelData_Model model = test::ConvertParsed(*parsed);
    ASSERT_EQ(model.NumberOfRoots(), 1u);
    struct Unique : ModelData_Model::ElementVisitor
    {
        void operator()(const ModelData_Part&) override { ++Parts; }
        std::size_t Parts = 0;
    } counter;
    // The wrapper passes each distinct part to the counter once, however many instances refer to
    // it, which makes the total comparable with the list of distinct definitions.
    ModelData_SceneGraphElementUniqueVisitor unique(counter);
    model.Accept(unique);
    EXPECT_EQ(counter.Parts, reached.Parts.size());
}

// Damaged trees: children that point back up, or every level sharing its child twice.
TEST(PRCModelG_Conversion, CyclesAndSharedChildrenEnd)
{
    for (bool cycle : {true, false}) {
        SCOPED_TRACE(cycle ? "cycle" : "shared children");
        PRCBase_Model parsed;
        PRCSchema_ASM_FileStructure& fs = parsed.AddFileStructure();
        const std::uint32_t levels = 60;
        // Biased indices are one above the position, so the BiasedPartIndex of 1 set below means
        // Parts[0].
        fs.Parts.resize(1);
        fs.Parts[0].FileStructure = &fs;
        fs.Parts[0].Name = "Leaf";
        for (std::uint32_t i = 0; i < levels; ++i) {
            PRCSchema_ASM_ProductOccurrence o;
            o.Index = i;
            o.FileStructure = &fs;
            o.Name = "L" + std::to_string(i);
            if (i + 1 < levels) {
                // Children are plain positions from zero. Naming the next level twice doubles the
                // paths at each step: 1 to L0, 2 to L1, 4 to L2, and so on down to L59.
                o.Children = {i + 1, i + 1};
            } else {
                o.BiasedPartIndex = 1;
                if (cycle) {
                    // Position 0 is the root, so the deepest level leads back to the top.
                    o.Children = {0};
                }
            }
            fs.ProductOccurrences.push_back(o);
        }
        fs.BiasedRootProductOccurrence = 1;
        RecordingVisitor recorder;
        parsed.Accept(recorder); // 2^59 paths without a bound
        // Only the end of the walk and some output are checked. The exact text depends on where
        // the walk stops repeating itself, which this test leaves open.
        EXPECT_FALSE(recorder.Log.empty());
        const ModelData_Model model = test::ConvertParsed(parsed);
        EXPECT_EQ(model.NumberOfRoots(), 1u);
    }
}
