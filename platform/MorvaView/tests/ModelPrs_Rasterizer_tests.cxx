// Tests of the software rasterizer: coverage, anti-aliasing, depth, lighting, lines, clipping.
#include "render/ModelPrs_Camera.hxx"
#include "render/ModelPrs_Rasterizer.hxx"

#include "ModelPrs_TestImage.hxx"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace morva;
using namespace morva::internal;
using morva::testing::ContentBox;
using morva::testing::IsColor;
using morva::testing::PixelAt;
using morva::testing::Rgb;

namespace {

struct MeshData
{
    std::vector<float> Positions, Normals, Colors;
    std::vector<std::int32_t> Indices;
};

std::shared_ptr<const ModelPrs_RenderMesh> MakeMesh(MeshData data)
{
    auto owner = std::make_shared<MeshData>(std::move(data));
    auto mesh = std::make_shared<ModelPrs_RenderMesh>();
    mesh->Positions = owner->Positions.data();
    mesh->Normals = owner->Normals.empty() ? nullptr : owner->Normals.data();
    mesh->Colors = owner->Colors.empty() ? nullptr : owner->Colors.data();
    mesh->NumberOfVertices = owner->Positions.size() / 3;
    mesh->Indices = owner->Indices.data();
    mesh->NumberOfTriangles = owner->Indices.size() / 3;
    mesh->KeepAlive = owner;
    return mesh;
}

// A square in the plane y = depth (facing the front camera), x and z in [-half, half].
MeshData Square(double half, double depth, bool normals = true)
{
    const float h = static_cast<float>(half), d = static_cast<float>(depth);
    MeshData m;
    m.Positions = {-h, d, -h, h, d, -h, h, d, h, -h, d, h};
    m.Indices = {0, 1, 2, 0, 2, 3};
    if (normals) {
        m.Normals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
    }
    return m;
}

ModelPrs_RenderItem Item(std::shared_ptr<const ModelPrs_RenderMesh> mesh, ModelPrs_RGBA color)
{
    ModelPrs_RenderItem item;
    item.Mesh = std::move(mesh);
    item.Color = color;
    return item;
}

ModelPrs_RenderList List(std::vector<ModelPrs_RenderItem> items,
                         ModelPrs_RenderStyle style = ModelPrs_RenderStyle::Shaded)
{
    ModelPrs_RenderBatch batch;
    batch.Items = std::move(items);
    batch.Style = style;
    return {batch};
}

// The front view, orthographic: world x in [-1, 1] and z in [-1, 1] fill a square picture.
ModelPrs_Camera FrontCamera()
{
    ModelPrs_Camera camera;
    camera.SetPosition(0);
    camera.HalfHeight = 1.0;
    return camera;
}

constexpr ModelPrs_RGBA WHITE{1, 1, 1, 1};
constexpr ModelPrs_RGBA RED{1, 0, 0, 1};
constexpr ModelPrs_RGBA BLUE{0, 0, 1, 1};

ModelPrs_Image Render(const ModelPrs_RenderList& list, const ModelPrs_Camera& camera, std::uint32_t w = 100,
                      std::uint32_t h = 100)
{
    return ModelPrs_Rasterizer().Render(list, camera, w, h, WHITE);
}

} // namespace

TEST(ModelPrs_RasterizerTest, CoversExactlyTheProjectedAreaWithSmoothedEdges)
{
    // Edges at x = +-0.505 fall at pixel 24.75 and 75.25: a third of those columns is covered.
    const ModelPrs_Image image = Render(List({Item(MakeMesh(Square(0.505, 0)), RED)}), FrontCamera());
    ASSERT_EQ(image.Width, 100u);
    ASSERT_EQ(image.Pixels.size(), 100u * 100u * 3u);
    const Rgb inside = PixelAt(image, 50, 50);
    EXPECT_GT(inside.R, 150);
    EXPECT_EQ(inside.G, inside.B); // pure red, lit (the highlight adds equally to every channel)
    EXPECT_LT(inside.G, 60);
    for (std::uint32_t x : {25u, 30u, 74u}) {
        EXPECT_TRUE(IsColor(PixelAt(image, x, 50), inside.R, inside.G, inside.B)) << x;
    }
    for (std::uint32_t x : {0u, 23u, 76u, 99u}) {
        EXPECT_TRUE(IsColor(PixelAt(image, x, 50), 255, 255, 255)) << x;
    }
    // Partly covered edge pixels mix the two colours.
    for (std::uint32_t x : {24u, 75u}) {
        const Rgb edge = PixelAt(image, x, 50);
        EXPECT_GT(edge.G, inside.G + 20) << x;
        EXPECT_LT(edge.G, 255 - 20) << x;
    }
    const auto box = ContentBox(image, 255, 255, 255);
    EXPECT_EQ(box.MinX, 24);
    EXPECT_EQ(box.MaxX, 75);
    EXPECT_EQ(box.MinY, 24);
    EXPECT_EQ(box.MaxY, 75);
}

TEST(ModelPrs_RasterizerTest, NearerSurfaceWinsWhateverTheDrawingOrder)
{
    struct Case
    {
        bool Perspective;
        bool NearFirst;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        ModelPrs_Camera camera = FrontCamera();
        camera.Perspective = c.Perspective;
        camera.Near = 0.1;
        // The front camera sits at y = -10 and looks toward +y: y = -1 is nearer than y = +1.
        ModelPrs_RenderItem nearItem = Item(MakeMesh(Square(0.5, -1)), RED);
        ModelPrs_RenderItem farItem = Item(MakeMesh(Square(0.8, 1)), BLUE);
        const ModelPrs_RenderList list =
            c.NearFirst ? List({nearItem, farItem}) : List({farItem, nearItem});
        const ModelPrs_Image image = Render(list, camera);
        const Rgb centre = PixelAt(image, 50, 50);
        EXPECT_GT(centre.R, 150) << c.Perspective << c.NearFirst;
        EXPECT_LT(centre.B, 60) << c.Perspective << c.NearFirst;
        // Outside the near square, the far one shows.
        const Rgb side = PixelAt(image, 50, c.Perspective ? 38 : 14);
        EXPECT_GT(side.B, 150) << c.Perspective << c.NearFirst;
        EXPECT_LT(side.R, 60) << c.Perspective << c.NearFirst;
    }
}

TEST(ModelPrs_RasterizerTest, SharedEdgesOfAnIrregularMeshLeaveNoGaps)
{
    // A flat 40 x 40 grid with jittered inner vertices: every pixel inside must be exactly
    // the surface colour; a crack between neighbours would let the background through.
    const int n = 40;
    MeshData m;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.015f, 0.015f);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            float x = -0.8f + 1.6f * i / n;
            float z = -0.8f + 1.6f * j / n;
            if (i > 0 && i < n && j > 0 && j < n) {
                x += jitter(random);
                z += jitter(random);
            }
            m.Positions.insert(m.Positions.end(), {x, 0.f, z});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            m.Indices.insert(m.Indices.end(), {a, b, c, a, c, d});
        }
    }
    const ModelPrs_Image image = Render(List({Item(MakeMesh(m), RED)}), FrontCamera(), 237, 237);
    const Rgb reference = PixelAt(image, 118, 118);
    int mismatches = 0;
    for (std::uint32_t y = 30; y < 207; ++y) {
        for (std::uint32_t x = 30; x < 207; ++x) {
            mismatches += IsColor(PixelAt(image, x, y), reference.R, reference.G, reference.B) ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ModelPrs_RasterizerTest, FacesOfAnIsometricCubeGetDifferentShades)
{
    // Without normals the cube is shaded flat; in the exact isometric view all three visible
    // faces make the same angle with the view direction, so only the offset of the headlight
    // tells them apart.
    MeshData m;
    m.Positions = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    m.Indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    const ModelPrs_RenderList list = List({Item(MakeMesh(m), {0.6f, 0.6f, 0.6f, 1.f})});
    ModelPrs_Camera camera;
    camera.SetPosition(19);
    camera.FitAll(list, 1.0);
    const ModelPrs_Image image = Render(list, camera, 200, 200);
    // Face centres projected with the camera.
    const ModelPrs_Affine view = camera.ViewMatrix();
    auto pixel = [&](double x, double y, double z) {
        const ModelPrs_Vec3 v = view.Apply(x, y, z);
        const double scale = 200.0 / (2.0 * camera.HalfHeight);
        return PixelAt(image, std::uint32_t(100 + v.X * scale), std::uint32_t(100 - v.Y * scale));
    };
    const Rgb top = pixel(0, 0, 1), front = pixel(0, -1, 0), right = pixel(1, 0, 0);
    for (const Rgb& c : {top, front, right}) {
        EXPECT_FALSE(IsColor(c, 255, 255, 255));
        EXPECT_TRUE(c.R == c.G && c.G == c.B); // grey stays grey
    }
    EXPECT_GT(std::abs(top.R - front.R), 8);
    EXPECT_GT(std::abs(top.R - right.R), 8);
    EXPECT_GT(std::abs(front.R - right.R), 8);
}

TEST(ModelPrs_RasterizerTest, NormalsGiveSmoothShadingAndTheirAbsenceFlatFacets)
{
    // A coarse sphere: with normals neighbouring pixels change gently; without, the
    // colour jumps at the facet edges.
    const int slices = 12, stacks = 8;
    MeshData m;
    for (int j = 0; j <= stacks; ++j) {
        const double phi = M_PI * j / stacks;
        for (int i = 0; i <= slices; ++i) {
            const double theta = 2 * M_PI * i / slices;
            const float x = float(std::sin(phi) * std::cos(theta)), y = float(std::sin(phi) * std::sin(theta)),
                        z = float(std::cos(phi));
            m.Positions.insert(m.Positions.end(), {0.8f * x, 0.8f * y, 0.8f * z});
            m.Normals.insert(m.Normals.end(), {x, y, z});
        }
    }
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const int a = j * (slices + 1) + i, b = a + 1, c = a + slices + 2, d = a + slices + 1;
            m.Indices.insert(m.Indices.end(), {a, b, c, a, c, d});
        }
    }
    MeshData flat = m;
    flat.Normals.clear();
    auto largestStep = [](const ModelPrs_Image& image) {
        int largest = 0;
        for (std::uint32_t y = 60; y < 140; ++y) {
            for (std::uint32_t x = 60; x < 139; ++x) {
                largest = std::max(largest, std::abs(PixelAt(image, x, y).R - PixelAt(image, x + 1, y).R));
            }
        }
        return largest;
    };
    const int smoothStep = largestStep(Render(List({Item(MakeMesh(m), WHITE)}), FrontCamera(), 200, 200));
    const int flatStep = largestStep(Render(List({Item(MakeMesh(flat), WHITE)}), FrontCamera(), 200, 200));
    EXPECT_LT(smoothStep, 8);
    EXPECT_GT(flatStep, 2 * smoothStep + 4);
}

TEST(ModelPrs_RasterizerTest, PolylinesAreDrawnAndStayVisibleOnACoplanarSurface)
{
    auto owner = std::make_shared<std::vector<float>>(std::vector<float>{-0.8f, 0, 0.2f, 0.8f, 0, 0.2f, 0.8f, 0, -0.6f});
    auto indices = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{0, 1, 2, 0, 1, 2});
    auto lines = std::make_shared<ModelPrs_RenderPolylines>();
    lines->Positions = owner->data();
    lines->NumberOfVertices = 3;
    lines->Indices = indices->data();
    lines->NumberOfIndices = 3;
    static const std::int32_t starts[] = {0, 3};
    lines->Starts = starts;
    lines->NumberOfStarts = 2;
    lines->KeepAlive = owner;
    ModelPrs_RenderItem lineItem;
    lineItem.Polylines = lines;
    lineItem.Color = {0, 0, 0, 1};
    for (const bool withSurface : {false, true}) {
        const ModelPrs_RenderItem surface = Item(MakeMesh(Square(0.9, 0)), RED); // the line's plane
        const ModelPrs_Image image =
            Render(withSurface ? List({lineItem, surface}) : List({lineItem}), FrontCamera());
        // Horizontal stretch at z = 0.2 (row 40), then down the right side at x = 0.8 (column 90).
        for (std::uint32_t x : {15u, 50u, 85u}) {
            EXPECT_LT(PixelAt(image, x, 40).R, 110) << x << withSurface;
        }
        for (std::uint32_t y : {45u, 60u, 75u}) {
            EXPECT_LT(PixelAt(image, 90, y).R, 110) << y << withSurface;
        }
        // Away from the line: background or surface, not line colour.
        EXPECT_GT(PixelAt(image, 50, 60).R, 150) << withSurface;
        EXPECT_GT(PixelAt(image, 50, 44).R, 150) << withSurface;
    }
}

TEST(ModelPrs_RasterizerTest, WireframeDrawsTriangleEdgesOnly)
{
    const ModelPrs_Image image =
        Render(List({Item(MakeMesh(Square(0.5, 0)), BLUE)}, ModelPrs_RenderStyle::Wireframe), FrontCamera());
    EXPECT_TRUE(IsColor(PixelAt(image, 60, 60), 255, 255, 255)); // inside a triangle
    EXPECT_LT(PixelAt(image, 25, 50).R, 120);                      // left edge
    EXPECT_LT(PixelAt(image, 50, 50).R, 120);                      // the diagonal
}

TEST(ModelPrs_RasterizerTest, GeometryBehindTheCameraOrFarOutsideIsClippedNotMisdrawn)
{
    // A floor under a perspective camera reaching far behind it and far to the sides: the
    // part in front fills the lower half of the picture, nothing reaches the upper half.
    ModelPrs_Camera camera;
    camera.SetPosition(0);
    camera.Perspective = true;
    camera.Eye = {0, -1, 0};
    camera.Near = 0.05;
    MeshData floor;
    const float big = 1e7f;
    floor.Positions = {-big, -50, -0.5f, big, -50, -0.5f, big, 50, -0.5f, -big, 50, -0.5f};
    floor.Indices = {0, 1, 2, 0, 2, 3};
    MeshData broken; // a vertex that is not a number must not draw anything
    const float nan = std::numeric_limits<float>::quiet_NaN();
    broken.Positions = {0, 0, 0, nan, 0, 0, 0, 0, 1};
    broken.Indices = {0, 1, 2};
    const ModelPrs_Image image =
        Render(List({Item(MakeMesh(floor), RED), Item(MakeMesh(broken), BLUE)}), camera, 120, 80);
    const auto box = ContentBox(image, 255, 255, 255);
    ASSERT_FALSE(box.Empty());
    EXPECT_EQ(box.MinX, 0);
    EXPECT_EQ(box.MaxX, 119);
    EXPECT_EQ(box.MaxY, 79);
    EXPECT_GE(box.MinY, 40); // the horizon lies at the centre row
    EXPECT_LE(box.MinY, 44);
    EXPECT_GT(PixelAt(image, 60, 70).R, 100); // lit at a grazing angle
    EXPECT_LT(PixelAt(image, 60, 70).B, 30);
}

TEST(ModelPrs_RasterizerTest, FitAllFramesTheSceneWithTheMarginForEveryProjection)
{
    // A long box far from the origin; after fitting, the content touches the 5 % margin on
    // its limiting side and leaves the margin free everywhere.
    MeshData m;
    const float x0 = 1000, x1 = 1400, y0 = -3000, y1 = -2900, z0 = 50, z1 = 90;
    m.Positions = {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1};
    m.Indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    const ModelPrs_RenderList list = List({Item(MakeMesh(m), BLUE)});
    for (const bool perspective : {false, true}) {
        for (const int position : {0, 2, 19, 25}) {
            ModelPrs_Camera camera;
            camera.SetPosition(position);
            camera.Perspective = perspective;
            camera.FitAll(list, 400.0 / 300.0);
            const ModelPrs_Image image = Render(list, camera, 400, 300);
            const auto box = ContentBox(image, 255, 255, 255);
            ASSERT_FALSE(box.Empty()) << perspective << position;
            const double left = box.MinX / 400.0, right = (399 - box.MaxX) / 400.0;
            const double top = box.MinY / 300.0, bottom = (299 - box.MaxY) / 300.0;
            EXPECT_NEAR(std::min({left, right, top, bottom}), 0.05, 0.01) << perspective << position;
            EXPECT_GT(std::min({left, right, top, bottom}), 0.035) << perspective << position;
            if (!perspective) { // centred
                EXPECT_NEAR(left, right, 0.006) << position;
                EXPECT_NEAR(top, bottom, 0.008) << position;
            }
        }
    }
}

TEST(ModelPrs_RasterizerTest, ItemTransformationPlacesAndTurnsTheMesh)
{
    // The square turned 90 degrees about z faces sideways (edge-on: invisible); moved by
    // 0.5 along x it covers the right part of the picture.
    ModelPrs_RenderItem moved = Item(MakeMesh(Square(0.2, 0)), RED);
    moved.Transformation.M[0][3] = 0.5;
    ModelPrs_RenderItem turned = Item(MakeMesh(Square(0.2, 0)), BLUE);
    turned.Transformation.M[0][0] = 0;
    turned.Transformation.M[0][1] = -1;
    turned.Transformation.M[1][0] = 1;
    turned.Transformation.M[1][1] = 0;
    const ModelPrs_Image image = Render(List({moved, turned}), FrontCamera());
    const auto box = ContentBox(image, 255, 255, 255);
    EXPECT_EQ(box.MinX, 65);
    EXPECT_EQ(box.MaxX, 84);
    EXPECT_GT(PixelAt(image, 75, 50).R, 150);
    EXPECT_TRUE(IsColor(PixelAt(image, 50, 50), 255, 255, 255));
}
