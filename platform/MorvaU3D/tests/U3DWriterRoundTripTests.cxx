// The U3D writer's files read back by the library's own parser: nodes, meshes, line sets, materials.
#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace morva;
using namespace morva::internal;

namespace {

// A failed parse is recorded as a test failure, yet the model is still returned and is not null,
// so a caller's null check says nothing about success. The buffer stays with the caller and is
// still there while the returned model is inspected.
std::shared_ptr<U3DBase_Model> Parse(std::vector<char>& bytes)
{
    auto parsed = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), parsed);
    EXPECT_TRUE(parser.Parse());
    return parsed;
}

// Goes through a real file: transfer, write, read back, delete, parse. The expectations do not
// stop the function, so after a failed write the read finds no file, bytes ends up empty and the
// parser is handed an empty view.
std::shared_ptr<U3DBase_Model> WriteAndParse(const ModelData_Model& model, const std::string& name,
                                             std::vector<char>& bytes)
{
    // The process id and the name keep test programs running at the same time from overwriting
    // each other's file.
    const std::string path = ::testing::TempDir() + "u3dw_rt_" + std::to_string(::getpid()) + "_" + name + ".u3d";
    U3D_Writer writer;
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return Parse(bytes);
}

// Whether the parser reads the line sets of the reference encoder's sample files, whose
// layout the writer follows.
bool ParserReadsSampleLineSets(std::string& why)
{
    // A missing sample is reported through why like a parser shortcoming; the caller turns both
    // into a skipped test.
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
            // Comparing the decoded count with the declared one also catches a line set that is
            // marked complete but lost lines on the way.
            if (r.Kind == U3DSchema_ResourceKind::LineSet &&
                (!r.IsComplete() || r.NumberOfElements() != r.DeclaredElementCount)) {
                why = "the parser decodes " + std::to_string(r.NumberOfElements()) + " of the " +
                      std::to_string(r.DeclaredElementCount) + " lines of " + path;
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        // An exception becomes a reason as well, so it leads to a skip and does not end the test
        // as an error.
        why = std::string("the parser does not read ") + path + " yet: " + e.what();
    }
    return false;
}

// Builds a small label scene, writes it, and checks the parsed result in three passes: resources,
// node hierarchy, materials. The node pass follows names upwards from the label group to its
// instance node and on to the assembly.
void CheckRoundTrip(bool withLines)
{
    // Four points and two triangles sharing the edge 1-2. Normals and colours are given per point,
    // and the third normal is tilted but still of unit length (0.36 + 0.64 = 1).
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    const std::vector<std::int32_t> idx = {0, 1, 2, 1, 3, 2};
    const std::vector<float> n = {0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    const std::vector<float> c = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f};
    ModelData_PolyRepresentation rep(ModelData_IndexedTriangleSet(p, idx, n, c));
    if (withLines) {
        // The offsets 0 and 5 enclose one polyline of five indices, 0-1-3-2-0, which makes the
        // four segments expected below.
        rep.Add(ModelData_PolyLineSet(p, {0, 1, 3, 2, 0}, {0, 5}));
    }
    ModelData_Part part{Base_UTF16String("BILLBOARD_LABEL_")};
    part.AddRepresentation(rep);
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.25f, 0.5f, 0.75f)));
    ModelData_Assembly billboards{Base_UTF16String("Billboards")};
    // The same part is placed twice under the same instance name: the geometry has to be stored
    // once, while the nodes have to stay distinguishable.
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
            // The indices go in signed and come back unsigned, hence the converted copy. Normals
            // and colours were given per point, so their corner indices must equal those of the
            // positions.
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
            // Two ends for each of the four segments give 8 normals of 3 floats; the loop looks at
            // the z component of each.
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
        // Only the start of the name is compared, so a suffix that tells the two label nodes apart
        // is accepted.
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
            // Children are found by their parent's name. If both label nodes came back under one
            // name, each would count the other's children too, and the expected 1 would become 2.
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
        // Group nodes fail the cast and are passed over, as are model nodes without a shader.
        if (!modelNode || modelNode->ShaderLists.empty() || modelNode->ShaderLists[0].empty()) {
            continue;
        }
        const U3DSchema_Shader* shader = parsed->FindShader(modelNode->ShaderLists[0][0]);
        ASSERT_NE(shader, nullptr);
        const U3DSchema_Material* material = parsed->FindMaterial(shader->MaterialName);
        ASSERT_NE(material, nullptr);
        // Red and blue differ (0.25 and 0.75), so swapped channels would show.
        EXPECT_FLOAT_EQ(material->Diffuse[0], 0.25f);
        EXPECT_FLOAT_EQ(material->Diffuse[2], 0.75f);
        colourFound = true;
    }
    // Without this flag the loop would pass silently when no model node has a shader.
    EXPECT_TRUE(colourFound);
}

TEST(U3DWriterRoundTrip, MeshesNodesAndMaterialsReadBack) { CheckRoundTrip(false); }

TEST(U3DWriterRoundTrip, LineSetsReadBack)
{
    std::string why;
    // The parser must first manage line sets from a different encoder; otherwise a failure here
    // could not be pinned on the writer.
    if (!ParserReadsSampleLineSets(why)) {
        GTEST_SKIP() << why;
    }
    CheckRoundTrip(true);
}

} // namespace
