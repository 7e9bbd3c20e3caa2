// The U3D writer's files read back by the library's own parser: nodes, meshes, line sets, materials.
#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

std::shared_ptr<U3DBase_Model> Parse(std::vector<char>& bytes)
{
    auto parsed = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), parsed);
    EXPECT_TRUE(parser.Parse());
    return parsed;
}

std::shared_ptr<U3DBase_Model> WriteAndParse(const ModelData_Model& model, const std::string& name,
                                             std::vector<char>& bytes)
{
    const std::string path = morva::testsupport::ProgramTempFolder().File("u3dw_rt_" + name + ".u3d").string();
    U3D_Writer writer;
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    const std::string written = morva::testsupport::ReadBytes(path);
    bytes.assign(written.begin(), written.end());
    std::remove(path.c_str());
    return Parse(bytes);
}

// Whether the parser reads the line sets of the reference encoder's sample files, whose
// layout the writer follows.
bool ParserReadsSampleLineSets(std::string& why)
{
    const std::string path = std::string(MORVA_SAMPLES_DIR) + "/u3d/intel-testscenes/lineset.u3d";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "sample " + path + " not found";
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        auto parsed = std::make_shared<U3DBase_Model>();
        U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), parsed);
        if (!parser.Parse()) {
            why = "the parser rejects " + path;
            return false;
        }
        for (const auto& entry : parsed->Resources) {
            const U3DSchema_ModelResource& r = *entry.second;
            if (r.Kind == U3DSchema_ResourceKind::LineSet &&
                (!r.IsComplete() || r.NumberOfElements() != r.DeclaredElementCount)) {
                why = "the parser decodes " + std::to_string(r.NumberOfElements()) + " of the " +
                      std::to_string(r.DeclaredElementCount) + " lines of " + path;
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        why = std::string("the parser does not read ") + path + " yet: " + e.what();
    }
    return false;
}

void CheckRoundTrip(bool withLines)
{
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    const std::vector<std::int32_t> idx = {0, 1, 2, 1, 3, 2};
    const std::vector<float> n = {0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    const std::vector<float> c = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f};
    ModelData_PolyRepresentation rep(ModelData_IndexedTriangleSet(p, idx, n, c));
    if (withLines) {
        rep.Add(ModelData_PolyLineSet(p, {0, 1, 3, 2, 0}, {0, 5}));
    }
    ModelData_Part part{Base_UTF16String("BILLBOARD_LABEL_")};
    part.AddRepresentation(rep);
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.25f, 0.5f, 0.75f)));
    ModelData_Assembly billboards{Base_UTF16String("Billboards")};
    billboards.AddInstance(part, ModelData_Transformation(ModelData_Vector(10, 20, 30)),
                           Base_UTF16String("BillboardInstance"));
    billboards.AddInstance(part, ModelData_Transformation(ModelData_Vector(-1, 0, 0)),
                           Base_UTF16String("BillboardInstance"));
    ModelData_Model model;
    model.AddRoot(billboards);

    std::vector<char> bytes;
    const std::shared_ptr<U3DBase_Model> parsed = WriteAndParse(model, withLines ? "lines" : "labels", bytes);
    ASSERT_TRUE(parsed);

    // One mesh and one line set, shared by both label occurrences.
    std::size_t meshes = 0, lines = 0;
    for (const auto& entry : parsed->Resources) {
        const U3DSchema_ModelResource& r = *entry.second;
        if (r.Kind == U3DSchema_ResourceKind::Mesh) {
            ++meshes;
            EXPECT_EQ(r.Positions, p);
            EXPECT_EQ(r.Normals, n);
            EXPECT_EQ(r.DiffuseColors, c);
            EXPECT_EQ(r.CornerPositions, std::vector<std::uint32_t>(idx.begin(), idx.end()));
            EXPECT_EQ(r.CornerNormals, r.CornerPositions);
            EXPECT_EQ(r.CornerDiffuse, r.CornerPositions);
        } else if (r.Kind == U3DSchema_ResourceKind::LineSet) {
            ++lines;
            ASSERT_EQ(r.Positions.size(), p.size());
            for (std::size_t i = 0; i < p.size(); ++i) {
                EXPECT_NEAR(r.Positions[i], p[i], 1e-6);
            }
            EXPECT_EQ(r.NumberOfElements(), 4u);
            ASSERT_EQ(r.Normals.size(), 3 * 8u);
            for (std::size_t i = 0; i < r.Normals.size(); i += 3) {
                EXPECT_NEAR(r.Normals[i + 2], 1.f, 1e-6);
            }
        }
    }
    EXPECT_EQ(meshes, 1u);
    EXPECT_EQ(lines, withLines ? 1u : 0u);

    // Label nodes with the mesh as a direct child; the anchor on the instance node.
    std::size_t labels = 0;
    for (const auto& node : parsed->Nodes) {
        if (node->Kind() != U3DSchema_NodeKind::Group || node->Name.rfind("BILLBOARD_LABEL_", 0) != 0) {
            continue;
        }
        ++labels;
        ASSERT_EQ(node->Parents.size(), 1u);
        const U3DSchema_Node* instance = parsed->FindNode(node->Parents[0].ParentName);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->Parents.size(), 1u);
        EXPECT_EQ(instance->Parents[0].ParentName, "Billboards");
        std::size_t children = 0;
        for (const auto& child : parsed->Nodes) {
            if (!child->Parents.empty() && child->Parents[0].ParentName == node->Name) {
                EXPECT_EQ(child->Kind(), U3DSchema_NodeKind::Model);
                ++children;
            }
        }
        EXPECT_EQ(children, withLines ? 2u : 1u); // the mesh (and the lines) of the label part
    }
    EXPECT_EQ(labels, 2u);

    // The label colour as a material reached through a model node's shader.
    bool colourFound = false;
    for (const auto& node : parsed->Nodes) {
        const auto* modelNode = dynamic_cast<const U3DSchema_ModelNode*>(node.get());
        if (!modelNode || modelNode->ShaderLists.empty() || modelNode->ShaderLists[0].empty()) {
            continue;
        }
        const U3DSchema_Shader* shader = parsed->FindShader(modelNode->ShaderLists[0][0]);
        ASSERT_NE(shader, nullptr);
        const U3DSchema_Material* material = parsed->FindMaterial(shader->MaterialName);
        ASSERT_NE(material, nullptr);
        EXPECT_FLOAT_EQ(material->Diffuse[0], 0.25f);
        EXPECT_FLOAT_EQ(material->Diffuse[2], 0.75f);
        colourFound = true;
    }
    EXPECT_TRUE(colourFound);
}

TEST(U3DWriterRoundTrip, MeshesNodesAndMaterialsReadBack) { CheckRoundTrip(false); }

TEST(U3DWriterRoundTrip, LineSetsReadBack)
{
    std::string why;
    if (!ParserReadsSampleLineSets(why)) {
        GTEST_SKIP() << why;
    }
    CheckRoundTrip(true);
}

// The shader and material that a model node's first shading list applies.
struct Shading
{
    const U3DSchema_Shader* shader = nullptr;
    const U3DSchema_Material* material = nullptr;
};

Shading ShadingOf(const U3DBase_Model& model, const U3DSchema_Node& node)
{
    Shading s;
    const auto& lists = static_cast<const U3DSchema_ModelNode&>(node).ShaderLists;
    if (!lists.empty() && !lists[0].empty()) {
        s.shader = model.FindShader(lists[0][0]);
        s.material = s.shader ? model.FindMaterial(s.shader->MaterialName) : nullptr;
    }
    return s;
}

// Every corner of `r` has the colour `expected` gives for its position.
void ExpectCornerColors(const U3DSchema_ModelResource& r, const std::function<std::array<float, 4>(std::size_t)>& expected)
{
    ASSERT_EQ(r.CornerDiffuse.size(), r.CornerPositions.size()) << r.Name;
    for (std::size_t c = 0; c < r.CornerPositions.size(); ++c) {
        const std::array<float, 4> want = expected(r.CornerPositions[c]);
        ASSERT_LT(4ull * r.CornerDiffuse[c] + 3, r.DiffuseColors.size());
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(r.DiffuseColors[4ull * r.CornerDiffuse[c] + k], want[k], 1e-4)
                << r.Name << " corner " << c << " component " << k;
        }
    }
}

// Sets with and without vertex colours in one representation: the coloured sets show their
// colours, the others the part's material (never white).
TEST(U3DWriterRoundTrip, SetsWithoutVertexColoursKeepThePartsMaterial)
{
    std::string why;
    const bool lines = ParserReadsSampleLineSets(why);
    // Triangles: 3 vertices with colours, 3 without. Lines: 4 vertices with colours (two of
    // them alike, so that the repeat flag is used), 2 without.
    const std::vector<float> colors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    ModelData_PolyRepresentation rep(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, colors));
    rep.Add(ModelData_IndexedTriangleSet({0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}));
    const std::vector<float> lineColors = {0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1, 0.9f, 0.1f, 0.2f, 0.5f,
                                           0, 0, 0, 1};
    if (lines) {
        rep.Add(ModelData_PolyLineSet({0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2}, {0, 1, 2, 3, 0, 2}, {0, 4, 6}, lineColors));
        rep.Add(ModelData_PolyLineSet({0, 0, 3, 1, 0, 3}, {0, 1}));
    }
    ModelData_Part part(Base_UTF16String("Mixed"));
    part.AddRepresentation(rep);
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.2f, 0.6f, 0.4f)));
    ModelData_Model model;
    model.AddRoot(part);

    std::vector<char> bytes;
    const auto parsed = WriteAndParse(model, "mixed-colours", bytes);
    std::size_t coloredMeshes = 0, plainMeshes = 0, coloredLines = 0, plainLines = 0;
    for (const auto& node : parsed->Nodes) {
        if (node->Kind() != U3DSchema_NodeKind::Model) {
            continue;
        }
        const U3DSchema_ModelResource* r = parsed->FindResource(node->ResourceName);
        ASSERT_NE(r, nullptr) << node->ResourceName;
        const Shading s = ShadingOf(*parsed, *node);
        ASSERT_NE(s.material, nullptr) << node->Name;
        const bool colored = !r->CornerDiffuse.empty();
        EXPECT_EQ((s.shader->Attributes & 0x4) != 0, colored) << node->Name;
        if (!colored) {
            EXPECT_NEAR(s.material->Diffuse[0], 0.2f, 1e-6) << node->Name;
            EXPECT_NEAR(s.material->Diffuse[1], 0.6f, 1e-6) << node->Name;
            EXPECT_NEAR(s.material->Diffuse[2], 0.4f, 1e-6) << node->Name;
        }
        const std::vector<float>& source = r->Kind == U3DSchema_ResourceKind::Mesh ? colors : lineColors;
        if (colored) {
            ExpectCornerColors(*r, [&source](std::size_t position) {
                return std::array<float, 4>{{source[4 * position], source[4 * position + 1], source[4 * position + 2],
                                             source[4 * position + 3]}};
            });
        }
        if (r->Kind == U3DSchema_ResourceKind::Mesh) {
            ++(colored ? coloredMeshes : plainMeshes);
            EXPECT_EQ(r->NumberOfElements(), 1u);
        } else {
            ++(colored ? coloredLines : plainLines);
            EXPECT_EQ(r->NumberOfElements(), colored ? 4u : 1u);
        }
    }
    EXPECT_EQ(coloredMeshes, 1u);
    EXPECT_EQ(plainMeshes, 1u);
    if (!lines) {
        GTEST_SKIP() << "line sets not checked: " << why;
    }
    EXPECT_EQ(coloredLines, 1u);
    EXPECT_EQ(plainLines, 1u);
}

// With "skip empty parts", the instances and assemblies that lead only to skipped parts go
// as well; those that lead to geometry stay.
TEST(U3DWriterRoundTrip, SkippedPartsLeaveNoEmptyGroups)
{
    ModelData_Part empty(Base_UTF16String("Empty"));
    ModelData_Part full(Base_UTF16String("Full"));
    full.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    ModelData_Assembly onlyEmpty(Base_UTF16String("OnlyEmpty"));
    onlyEmpty.AddInstance(empty, "EmptyInside");
    ModelData_Assembly root(Base_UTF16String("Root"));
    root.AddInstance(full, "FullInstance");
    root.AddInstance(empty, "EmptyInstance");
    root.AddInstance(onlyEmpty, "OnlyEmptyInstance");
    ModelData_Model model;
    model.AddRoot(root);

    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipping empty parts" : "keeping empty parts");
        const std::string path = morva::testsupport::ProgramTempFolder().File("u3dw_rt_skip.u3d").string();
        U3D_Writer writer;
        writer.Parameters().Impl()->mySkipEmptyParts = skip;
        ASSERT_TRUE(writer.Transfer(model));
        ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path)));
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        const auto parsed = Parse(bytes);
        for (const char* name : {"Root", "FullInstance", "Full"}) {
            EXPECT_NE(parsed->FindNode(name), nullptr) << name;
        }
        for (const char* name : {"EmptyInstance", "OnlyEmptyInstance", "OnlyEmpty", "EmptyInside"}) {
            EXPECT_EQ(parsed->FindNode(name) == nullptr, skip) << name;
        }
    }
}

} // namespace
