// Conversion of parsed U3D files into the product model, and the round trip through the writer.
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DModelG_ProductStructureConverter.hxx>
#include <MorvaU3D/U3DModelG_StructuredModel.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_ReaderParameters.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace morva;
using namespace morva::internal;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A failed parse is recorded with EXPECT, because ASSERT cannot leave a function that returns a
// value. The caller still gets the model, whatever it holds by then.
std::shared_ptr<U3DBase_Model> ParseBytes(const std::string& bytes)
{
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), model);
    EXPECT_TRUE(parser.Parse());
    return model;
}

// Works in two stages: the builder turns the parsed nodes into a structure, then the visitor walks
// it and feeds the converter. The model is taken only after the walk has ended. Errors raised on
// the way pass through to the test.
ModelData_Model Convert(const U3DBase_Model& parsed)
{
    auto structure = U3DModelG_StructuredModelBuilder::Build(parsed);
    U3D_ReaderParameters parameters;
    U3DModelG_ProductStructureConverter converter(ModelData_Model(), parameters.Impl()->myScale);
    U3DModelG_ProductStructureVisitorWithConverter visitor(converter, structure);
    structure->Accept(visitor);
    return converter.Model();
}

// Every part reached, with its world placement, and the names met on the way.
struct Flattener : ModelData_Model::ElementVisitor
{
    struct Placement
    {
        std::string Name;
        ModelData_Transformation World;
        ModelData_Part Part;
    };
    std::vector<Placement> Parts;
    std::set<std::string> Names;
    // The last entry is the placement that applies to the element being visited. The first one
    // stays for the whole walk, so back() is valid for a part outside any instance.
    std::vector<ModelData_Transformation> Stack{ModelData_Transformation()};

    void operator()(const ModelData_Part& part) override
    {
        Names.insert(part.Name().ToStdString());
        Parts.push_back({part.Name().ToStdString(), Stack.back(), part});
    }
    bool VisitEnter(const ModelData_Instance& instance) override
    {
        Names.insert(instance.Name().ToStdString());
        // The enclosing placement stands on the left: within instance B inside instance A, the top
        // of the stack is A * B. VisitLeave must take off exactly what is pushed here, or the
        // parts that follow get a wrong placement.
        Stack.push_back(Stack.back() * instance.Transformation());
        return true;
    }
    void VisitLeave(const ModelData_Instance&) override { Stack.pop_back(); }
    bool VisitEnter(const ModelData_Assembly& assembly) override
    {
        Names.insert(assembly.Name().ToStdString());
        return true;
    }
};

fs::path Sample(const std::string& name)
{
    return fs::path(MORVA_SAMPLES_DIR) / "u3d" / name;
}

TEST(U3DConversion, ModelNodeBecomesPlacedPartWithMeshAndColour)
{
    const fs::path path = Sample("intel-testscenes/box.u3d");
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    const auto parsed = ParseBytes(ReadBytes(path));
    const ModelData_Model model = Convert(*parsed);
    EXPECT_TRUE(model.Name().IsEmpty());
    Flattener f;
    model.Accept(f);
    ASSERT_EQ(f.Parts.size(), 1u);
    EXPECT_EQ(f.Parts[0].Name, "Box01");
    const ModelData_Vector t = f.Parts[0].World.Translation();
    EXPECT_NEAR(t.X(), -3.336568, 1e-4);
    EXPECT_NEAR(t.Y(), -63.002571, 1e-4);
    ASSERT_EQ(f.Parts[0].Part.PolyRepresentations().size(), 1u);
    const auto& rep = f.Parts[0].Part.PolyRepresentations()[0];
    EXPECT_EQ(rep.NumberOfTriangles(), 12u);
    const ModelData_IndexedTriangleSet set(rep.Sets()[0]);
    EXPECT_TRUE(set.HasNormals());
    const ModelData_Color c = f.Parts[0].Part.Appearance().Color();
    EXPECT_NEAR(c.R(), 0.878431, 1e-5);
    EXPECT_NEAR(c.G(), 0.560784, 1e-5);
    EXPECT_NEAR(c.B(), 0.341176, 1e-5);
}

TEST(U3DConversion, NodeWithSeveralParentsBecomesInstancesOfOnePart)
{
    const fs::path path = Sample("intel-testscenes/mp_box.u3d");
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    const auto parsed = ParseBytes(ReadBytes(path));
    std::size_t multiParent = 0;
    for (const auto& n : parsed->Nodes) {
        multiParent = std::max(multiParent, n->Parents.size());
    }
    // Without a node that has two or more parents, the last check would hold trivially, with 1
    // equal to 1.
    ASSERT_GT(multiParent, 1u);
    Flattener f;
    Convert(*parsed).Accept(f);
    // Counts placements by part identity, not by name. A node with three parents has to give three
    // placements with one Id; separate copies of the part would give three Ids counted once each,
    // and the last check would fail.
    std::map<const void*, std::size_t> uses;
    for (const auto& p : f.Parts) {
        ++uses[p.Part.Id()];
    }
    std::size_t most = 0;
    for (const auto& [id, n] : uses) {
        most = std::max(most, n);
    }
    EXPECT_EQ(most, multiParent);
}

TEST(U3DConversion, EverySampleConverts)
{
    const fs::path dir = fs::path(MORVA_SAMPLES_DIR) / "u3d";
    if (!fs::exists(dir)) {
        GTEST_SKIP() << "no " << dir;
    }
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().extension() != ".u3d") {
            continue;
        }
        SCOPED_TRACE(e.path().string());
        const auto parsed = ParseBytes(ReadBytes(e.path()));
        // EXPECT lets the loop go on after a failed conversion, so one run can report several bad
        // samples.
        EXPECT_NO_THROW(Convert(*parsed));
        ++files;
    }
    // Keeps a folder without a single .u3d file from passing as a success.
    EXPECT_GT(files, 0u);
}

TEST(U3DConversion, ParentCycleIsAnError)
{
    U3DBase_Model model;
    auto a = std::make_shared<U3DSchema_GroupNode>();
    a->Name = "A";
    // A hangs under B and B under A, so a walk up the parents would never end. The structure
    // builder itself has to raise the error, before any conversion starts.
    a->Parents.push_back({"B", {}});
    auto b = std::make_shared<U3DSchema_GroupNode>();
    b->Name = "B";
    b->Parents.push_back({"A", {}});
    model.Nodes = {a, b};
    EXPECT_THROW(U3DModelG_StructuredModelBuilder::Build(model), BaseError_InvalidData);
}

TEST(U3DRoundTrip, WrittenModelReadsBackWithStructureGeometryAndColour)
{
    // Root assembly -> instance (translated) -> part with two coloured triangles.
    ModelData_Part part(Base_UTF16String("Plate"));
    // Four corners, the last lifted to 0.5. Together with a shift that differs on each axis, this
    // makes swapped axes show up in the vertex check.
    const std::vector<float> coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f};
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(coords, {0, 1, 2, 0, 2, 3})));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(1.f, 0.25f, 0.f)));
    ModelData_Assembly root(Base_UTF16String("Root"));
    root.AddInstance(part, ModelData_Transformation(ModelData_Vector(10, 20, 30)), Base_UTF16String("Placed"));
    ModelData_Model source;
    source.AddRoot(root);

    const fs::path path = fs::temp_directory_path() / ("u3dr_roundtrip_" + std::to_string(::getpid()) + ".u3d");
    U3D_Writer writer;
    ASSERT_TRUE(writer.Transfer(source));
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    const std::string bytes = ReadBytes(path);
    // The file is removed before the checks on its content, so a failing one leaves nothing
    // behind. From here on the bytes are enough.
    fs::remove(path);

    Flattener f;
    Convert(*ParseBytes(bytes)).Accept(f);
    // The part's group node and its model node both start from "Plate", and the writer adds a
    // suffix to a repeated name. Further names are therefore allowed; only the plain ones must be
    // present.
    for (const char* name : {"Root", "Placed", "Plate"}) {
        EXPECT_EQ(f.Names.count(name), 1u) << name;
    }
    std::size_t triangles = 0;
    std::vector<std::array<double, 3>> world;
    bool colourFound = false;
    for (const auto& p : f.Parts) {
        for (const auto& rep : p.Part.PolyRepresentations()) {
            triangles += rep.NumberOfTriangles();
            for (const auto& s : rep.Sets()) {
                const auto& c = s.Coordinates();
                for (std::size_t i = 0; i + 2 < c.size(); i += 3) {
                    const ModelData_Point q = p.World.Apply(ModelData_Point(c[i], c[i + 1], c[i + 2]));
                    world.push_back({q.X(), q.Y(), q.Z()});
                }
            }
        }
        // Exact comparison works because 1, 0.25 and 0 have exact binary float values. The null
        // test comes first, so a part without an appearance is passed over.
        if (!p.Part.Appearance().IsNull() && p.Part.Appearance().Color() == ModelData_Color(1.f, 0.25f, 0.f)) {
            colourFound = true;
        }
    }
    EXPECT_EQ(triangles, 2u);
    EXPECT_TRUE(colourFound);
    // Vertices are looked up by position, not by index, so the file may bring them back in another
    // order. The corner (0, 1, 0.5), for example, must turn up at (10, 21, 30.5).
    for (std::size_t i = 0; i < coords.size(); i += 3) {
        const std::array<double, 3> want{coords[i] + 10.0, coords[i + 1] + 20.0, coords[i + 2] + 30.0};
        bool found = false;
        for (const auto& w : world) {
            found = found || (std::fabs(w[0] - want[0]) < 1e-5 && std::fabs(w[1] - want[1]) < 1e-5 &&
                              std::fabs(w[2] - want[2]) < 1e-5);
        }
        EXPECT_TRUE(found) << "vertex " << i / 3;
    }
}

} // namespace
