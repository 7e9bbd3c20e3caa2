// Vertex colours of progressive meshes: decoded colours against the colour lists of the
// IDTF sources and against the same mesh stored as a base mesh (whose colours are raw floats).
#include "U3DTest_Idtf.hxx"

#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace morva;
using namespace morva::internal;
namespace fs = std::filesystem;

namespace {

using Vec3 = std::array<float, 3>;

fs::path Sample(const std::string& name)
{
    return fs::path(MORVA_SAMPLES_DIR) / "u3d" / name;
}

std::shared_ptr<U3DBase_Model> ParseFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), model);
    EXPECT_TRUE(parser.Parse()) << path;
    return model;
}

// One triangle corner: where it is, where the next two corners of its face are (in the
// face's order), and the colour it carries.
struct Corner
{
    std::array<Vec3, 3> Triangle;
    Vec3 Color;
};

float Distance(const std::array<Vec3, 3>& a, const std::array<Vec3, 3>& b)
{
    float d = 0;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            d = std::max(d, std::fabs(a[k][c] - b[k][c]));
        }
    }
    return d;
}

std::vector<Corner> DecodedCorners(const U3DSchema_ModelResource& r)
{
    std::vector<Corner> corners;
    if (r.CornerDiffuse.size() != r.CornerPositions.size()) {
        return corners;
    }
    auto position = [&r](std::size_t corner) {
        const std::uint32_t p = r.CornerPositions[corner];
        return Vec3{r.Positions[3 * p], r.Positions[3 * p + 1], r.Positions[3 * p + 2]};
    };
    for (std::size_t f = 0; f < r.NumberOfElements(); ++f) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t c = r.CornerDiffuse[3 * f + k];
            if (c == 0xFFFFFFFFu) {
                continue;
            }
            corners.push_back({{position(3 * f + k), position(3 * f + (k + 1) % 3), position(3 * f + (k + 2) % 3)},
                               {r.DiffuseColors[4 * c], r.DiffuseColors[4 * c + 1], r.DiffuseColors[4 * c + 2]}});
        }
    }
    return corners;
}

std::vector<float> Numbers(const test::IdtfEntry* list)
{
    std::vector<float> v;
    if (list != nullptr) {
        for (const std::string& s : list->Body) {
            v.push_back(std::stof(s));
        }
    }
    return v;
}

// The corners of an IDTF mesh with their colours from the face colour list.
std::vector<Corner> IdtfCorners(const test::IdtfEntry& mesh)
{
    const std::vector<float> positions = Numbers(mesh.Child("MODEL_POSITION_LIST"));
    const std::vector<float> colors = Numbers(mesh.Child("MODEL_DIFFUSE_COLOR_LIST"));
    const std::vector<float> faces = Numbers(mesh.Child("MESH_FACE_POSITION_LIST"));
    const std::vector<float> faceColors = Numbers(mesh.Child("MESH_FACE_DIFFUSE_COLOR_LIST"));
    std::vector<Corner> corners;
    if (faces.size() != faceColors.size()) {
        return corners;
    }
    // Colours are RGB or RGBA per line.
    const std::size_t colorCount = std::stoul(mesh.Value("MODEL_DIFFUSE_COLOR_COUNT"));
    const std::size_t stride = colorCount > 0 && colors.size() == 4 * colorCount ? 4 : 3;
    auto position = [&](std::size_t corner) {
        const std::size_t p = static_cast<std::size_t>(faces[corner]);
        return Vec3{positions.at(3 * p), positions.at(3 * p + 1), positions.at(3 * p + 2)};
    };
    for (std::size_t f = 0; f + 2 < faces.size(); f += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t c = static_cast<std::size_t>(faceColors[f + k]);
            corners.push_back({{position(f + k), position(f + (k + 1) % 3), position(f + (k + 2) % 3)},
                               {colors.at(stride * c), colors.at(stride * c + 1), colors.at(stride * c + 2)}});
        }
    }
    return corners;
}

// Every decoded corner has the colour of the reference corner at the same place.
void ExpectSameColours(const std::vector<Corner>& decoded, const std::vector<Corner>& reference, float placeTolerance,
                       float colorTolerance)
{
    ASSERT_FALSE(decoded.empty());
    ASSERT_EQ(decoded.size(), reference.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const Corner* match = nullptr;
        for (const Corner& c : reference) {
            if (Distance(decoded[i].Triangle, c.Triangle) <= placeTolerance) {
                match = &c;
                break;
            }
        }
        ASSERT_NE(match, nullptr) << "corner " << i << " has no counterpart";
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(decoded[i].Color[k] - match->Color[k]) > colorTolerance) {
                if (++wrong <= 5) {
                    ADD_FAILURE() << "corner " << i << " channel " << k << ": " << decoded[i].Color[k]
                                  << ", expected " << match->Color[k];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << decoded.size() << " corners";
}

// The teapot's colours, once progressive, once as a base mesh (raw floats, all within 0..1):
// every progressive colour lies within the range of the base mesh's colours. Differences
// from the predictions go both ways, so a decoder that drops their signs leaves the range.
TEST(U3DVertexColours, ProgressiveColoursStayInTheRangeOfTheBaseMesh)
{
    const fs::path base = Sample("clod/VertexColor.base.u3d");
    if (!fs::exists(base)) {
        GTEST_SKIP() << "no sample " << base;
    }
    const auto reference = ParseFile(base);
    const U3DSchema_ModelResource* b = reference->FindResource("teapot");
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->DiffuseColors.empty());
    std::array<float, 4> low{{1e9f, 1e9f, 1e9f, 1e9f}}, high{{-1e9f, -1e9f, -1e9f, -1e9f}};
    for (std::size_t i = 0; i < b->DiffuseColors.size(); ++i) {
        low[i % 4] = std::min(low[i % 4], b->DiffuseColors[i]);
        high[i % 4] = std::max(high[i % 4], b->DiffuseColors[i]);
    }
    for (const char* file : {"clod/VertexColor.clod.u3d", "intel-testscenes/VertexColor.u3d"}) {
        SCOPED_TRACE(file);
        if (!fs::exists(Sample(file))) {
            continue;
        }
        const auto model = ParseFile(Sample(file));
        const U3DSchema_ModelResource* p = model->FindResource("teapot");
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->FinalMaximumResolution, p->MinimumResolution) << "expected a progressive mesh";
        ASSERT_GT(p->DiffuseColors.size(), 400u);
        std::size_t outside = 0;
        for (std::size_t i = 0; i < p->DiffuseColors.size(); ++i) {
            const float v = p->DiffuseColors[i];
            outside += v < low[i % 4] - 0.02f || v > high[i % 4] + 0.02f ? 1 : 0;
        }
        EXPECT_EQ(outside, 0u) << "of " << p->DiffuseColors.size() << " colour channels";
    }
}

// A box whose corners are red, green and black: progressive colour differences go both up
// and down from their predictions, so a lost sign or a swapped channel shows.
TEST(U3DVertexColours, ProgressiveBoxHasTheColoursOfItsSource)
{
    const fs::path idtfPath = Sample("intel-testscenes/box_vertex_color.idtf");
    test::IdtfDocument idtf;
    if (!idtf.Load(idtfPath.string())) {
        GTEST_SKIP() << "no sample " << idtfPath;
    }
    const test::IdtfEntry* mesh = nullptr;
    std::string resourceName;
    for (const auto& list : idtf.Root.Children) {
        for (const auto& res : list.Children) {
            if (list.Key == "RESOURCE_LIST" && res.Key == "RESOURCE" && res.Child("MESH") != nullptr) {
                mesh = res.Child("MESH");
                resourceName = res.Value("RESOURCE_NAME");
            }
        }
    }
    ASSERT_NE(mesh, nullptr);
    const std::vector<Corner> expected = IdtfCorners(*mesh);
    for (const char* file : {"intel-testscenes/box_vertex_color.u3d", "clod/box_vertex_color.clod.u3d"}) {
        SCOPED_TRACE(file);
        if (!fs::exists(Sample(file))) {
            continue;
        }
        const auto model = ParseFile(Sample(file));
        const U3DSchema_ModelResource* r = model->FindResource(resourceName);
        ASSERT_NE(r, nullptr);
        ASSERT_GT(r->FinalMaximumResolution, r->MinimumResolution) << "expected a progressive mesh";
        ExpectSameColours(DecodedCorners(*r), expected, 1e-3f, 0.02f);
    }
}

// The same teapot once progressive, once as a base mesh: the same colours everywhere.
TEST(U3DVertexColours, ProgressiveTeapotMatchesItsBaseMesh)
{
    const fs::path clod = Sample("clod/VertexColor.clod.u3d"), base = Sample("clod/VertexColor.base.u3d");
    if (!fs::exists(clod) || !fs::exists(base)) {
        GTEST_SKIP() << "no samples " << clod << " and " << base;
    }
    const auto progressive = ParseFile(clod);
    const auto reference = ParseFile(base);
    const U3DSchema_ModelResource* p = progressive->FindResource("teapot");
    const U3DSchema_ModelResource* b = reference->FindResource("teapot");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->FinalMaximumResolution, b->MinimumResolution) << "expected a base mesh";
    float extent = 0;
    for (float v : b->Positions) {
        extent = std::max(extent, std::fabs(v));
    }
    ExpectSameColours(DecodedCorners(*p), DecodedCorners(*b), 1e-3f * std::max(1.f, extent), 0.02f);
}

} // namespace
