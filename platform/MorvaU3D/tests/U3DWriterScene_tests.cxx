// What the U3D writer puts into node, shader and material blocks, decoded by the tests' own
// decoder: placements (rotation and scaled translation), shader attributes, colours and opacity.
#include "U3DWriterTestFile.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace morva;

namespace {

std::vector<std::uint8_t> WriteToBytes(const ModelData_Model& model, const std::string& name, U3D_Writer& writer)
{
    const std::string path = morva::testsupport::ProgramTempFolder().File("u3dw_scene_" + name + ".u3d").string();
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return bytes;
}

// A triangle, with a colour per vertex when asked.
ModelData_Part TrianglePart(const char* name, bool vertexColors)
{
    std::vector<float> colors;
    if (vertexColors) {
        colors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    }
    ModelData_Part part{Base_UTF16String(name)};
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, std::vector<float>(), colors)));
    return part;
}

TEST(U3DWriterPlacement, RotationIsWrittenColumnByColumnAndTranslationIsScaled)
{
    // A quarter turn about z (x goes to y, y to -x) and a translation, set element by element.
    ModelData_Transformation placement;
    placement.SetValue(0, 0, 0);
    placement.SetValue(0, 1, -1);
    placement.SetValue(1, 0, 1);
    placement.SetValue(1, 1, 0);
    placement.SetTranslation(ModelData_Vector(10, 20, 30));
    ModelData_Assembly table{Base_UTF16String("Table")};
    table.AddInstance(TrianglePart("Leg", false), placement, Base_UTF16String("Turned"));
    ModelData_Model model;
    model.AddRoot(table);

    for (const double scale : {1.0, 2.5}) {
        SCOPED_TRACE(scale);
        U3D_Writer writer;
        writer.Parameters().SetScale(scale);
        const std::vector<u3dwtest::Node> nodes = u3dwtest::Nodes(WriteToBytes(model, "placement", writer));
        const u3dwtest::Node* turned = nullptr;
        for (const u3dwtest::Node& n : nodes) {
            if (n.name == "Turned") {
                turned = &n;
            }
        }
        ASSERT_NE(turned, nullptr);
        const float s = static_cast<float>(scale);
        // Column by column: the images of x, y and z (lengths keep their size: only positions
        // and translations carry the scale), then the translation.
        const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10 * s, 20 * s, 30 * s, 1};
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(turned->matrix[i], expected[i]) << "element " << i;
        }
    }
}

// What a model node is shown with: its shader's attributes and its material.
struct Look
{
    std::uint32_t shaderAttributes = 0xFFFFFFFF;
    float diffuse[3] = {-1, -1, -1};
    float opacity = -1;
};

// The look of every model node, by the name of the node's parent (the part's group).
std::map<std::string, Look> LooksByPart(const std::vector<std::uint8_t>& file)
{
    std::map<std::string, std::string> shaderOfChain, materialOfShader;
    std::map<std::string, Look> shaders, materials;
    for (const u3dwtest::Block& b : u3dwtest::Blocks(file)) {
        u3dwtest::Decoder r(file, b.offset, b.size);
        if (b.type == 0xFFFFFF45) { // shading modifier: the first shader of the first list
            r.String();
            r.U32(); // chain index
            r.U32(); // attributes
            if (r.U32() > 0 && r.U32() > 0) {
                shaderOfChain[b.chain] = r.String();
            }
        } else if (b.type == 0xFFFFFF53) { // lit texture shader
            const std::string name = r.String();
            shaders[name].shaderAttributes = r.U32();
            r.F32();
            for (int i = 0; i < 5; ++i) {
                r.U32(); // alpha test, blend, render passes, texture channels, alpha texture channels
            }
            materialOfShader[name] = r.String();
        } else if (b.type == 0xFFFFFF54) { // material
            Look& m = materials[r.String()];
            r.U32();
            for (int i = 0; i < 3; ++i) {
                r.F32(); // ambient
            }
            for (float& v : m.diffuse) {
                v = r.F32();
            }
            for (int i = 0; i < 7; ++i) {
                r.F32(); // specular, emissive, reflectivity
            }
            m.opacity = r.F32();
        }
    }
    std::map<std::string, Look> looks;
    for (const u3dwtest::Node& n : u3dwtest::Nodes(file)) {
        if (!n.model) {
            continue;
        }
        const std::string shader = shaderOfChain[n.name];
        Look look = materials[materialOfShader[shader]];
        look.shaderAttributes = shaders[shader].shaderAttributes;
        looks[n.parent] = look;
    }
    return looks;
}

// Shader attributes: 0x1 lighting, 0x4 vertex colours.
TEST(U3DWriterLook, ShadersLightMeshesAndUseVertexColoursOnlyWhereThereAreSome)
{
    ModelData_Part wire{Base_UTF16String("Wire")};
    wire.AddRepresentation(ModelData_PolyRepresentation(ModelData_PolyLineSet({0, 0, 0, 1, 1, 1}, {0, 1}, {0, 2})));
    ModelData_Assembly root{Base_UTF16String("Root")};
    root.AddInstance(TrianglePart("Plain", false), Base_UTF16String("PlainInstance"));
    root.AddInstance(TrianglePart("Painted", true), Base_UTF16String("PaintedInstance"));
    root.AddInstance(wire, Base_UTF16String("WireInstance"));
    ModelData_Model model;
    model.AddRoot(root);

    U3D_Writer writer;
    const std::map<std::string, Look> looks = LooksByPart(WriteToBytes(model, "shaders", writer));
    const struct
    {
        const char* part;
        std::uint32_t attributes;
    } cases[] = {{"Plain", 0x1}, {"Painted", 0x1 | 0x4}, {"Wire", 0x0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        ASSERT_EQ(looks.count(c.part), 1u);
        EXPECT_EQ(looks.at(c.part).shaderAttributes, c.attributes);
    }
}

TEST(U3DWriterLook, MaterialsCarryTheColourAndItsOpacity)
{
    const struct
    {
        const char* part;
        ModelData_Color color;
    } cases[] = {{"Opaque", ModelData_Color(0.25f, 0.5f, 0.75f)},
                 {"Glass", ModelData_Color(0.2f, 0.4f, 0.6f, 0.35f)},
                 {"Tinted", ModelData_Color(0.9f, 0.9f, 0.1f, 0.8f)}};
    ModelData_Assembly root{Base_UTF16String("Root")};
    for (const auto& c : cases) {
        ModelData_Part part = TrianglePart(c.part, false);
        part.SetAppearance(ModelData_Appearance(c.color));
        root.AddInstance(part, Base_UTF16String(std::string(c.part) + "Instance"));
    }
    ModelData_Model model;
    model.AddRoot(root);

    U3D_Writer writer;
    const std::map<std::string, Look> looks = LooksByPart(WriteToBytes(model, "opacity", writer));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        ASSERT_EQ(looks.count(c.part), 1u);
        const Look& look = looks.at(c.part);
        EXPECT_FLOAT_EQ(look.diffuse[0], c.color.R());
        EXPECT_FLOAT_EQ(look.diffuse[1], c.color.G());
        EXPECT_FLOAT_EQ(look.diffuse[2], c.color.B());
        EXPECT_FLOAT_EQ(look.opacity, c.color.A());
    }
}

} // namespace
