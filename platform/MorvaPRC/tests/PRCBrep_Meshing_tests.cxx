// Exact and compressed B-rep of PRC files become triangles: checked against the shapes the
// writer's sources describe (cube faces, sphere and cylinder radii, z = x*y) and the fact
// sheets measured with independent tools.
#include "PRCTestHelpers.hxx"

#include "brep/PRCBrep_Entities.hxx"

#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

using Point = std::array<double, 3>;

struct Triangle
{
    std::array<Point, 3> Corners;
};

// A part's triangles in model space, with its name and colour.
struct PlacedPart
{
    std::string Name;
    bool HasColor = false;
    ModelData_Color Color;
    std::vector<Triangle> Triangles;
};

// Collects every part's triangles placed by the instances above it.
class TriangleCollector : public ModelData_Model::ElementVisitor
{
public:
    void operator()(const ModelData_Part& part) override
    {
        PlacedPart placed;
        placed.Name = part.Name().ToUTF8().Data();
        if (!part.Appearance().IsNull()) {
            placed.HasColor = true;
            placed.Color = part.Appearance().Color();
        }
        const ModelData_Transformation& t = myStack.back();
        for (const auto& rep : part.PolyRepresentations()) {
            for (const auto& set : rep.Sets()) {
                if (!ModelData_IndexedTriangleSet::CompareType(set)) {
                    continue;
                }
                const ModelData_IndexedTriangleSet triangles(set);
                const auto& c = triangles.Coordinates();
                const auto& indices = triangles.Indices();
                for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
                    Triangle tri;
                    for (int k = 0; k < 3; ++k) {
                        const std::size_t v = std::size_t(indices[i + k]) * 3;
                        const ModelData_Point p = t.Apply(ModelData_Point(c[v], c[v + 1], c[v + 2]));
                        tri.Corners[k] = {p.X(), p.Y(), p.Z()};
                    }
                    placed.Triangles.push_back(tri);
                }
            }
        }
        Parts.push_back(std::move(placed));
    }
    bool VisitEnter(const ModelData_Instance& instance) override
    {
        myStack.push_back(myStack.back() * instance.Transformation());
        return true;
    }
    void VisitLeave(const ModelData_Instance&) override { myStack.pop_back(); }

    std::vector<PlacedPart> Parts;

private:
    std::vector<ModelData_Transformation> myStack{ModelData_Transformation()};
};

// Captures the logger's warnings while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        Base_Logger::GlobalInstance().SetSink([this](Base_Logger::Level level, const std::string& text,
                                                     const Base_LoggerLocationInfo&) {
            if (level == Base_Logger::Warning) {
                Warnings.push_back(text);
            }
        });
    }
    ~WarningCapture() { Base_Logger::GlobalInstance().SetSink({}); }
    bool Contains(const std::string& a, const std::string& b) const
    {
        return std::any_of(Warnings.begin(), Warnings.end(), [&](const std::string& w) {
            return w.find(a) != std::string::npos && w.find(b) != std::string::npos;
        });
    }
    std::vector<std::string> Warnings;
};

std::vector<PlacedPart> ReadParts(const std::string& bytes)
{
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    const auto parsed = parser.Parse();
    if (!parsed) {
        return {};
    }
    ModelData_Model model{Base_UTF16String()};
    Base_ProgressStatus progress;
    PRCModelG_ProductStructureConverter converter(model, progress, *parsed);
    PRCModelG_ProductStructureVisitorWithConverter visitor(converter);
    parsed->Accept(visitor);
    TriangleCollector collector;
    model.Accept(collector);
    return collector.Parts;
}

std::vector<Triangle> AllTriangles(const std::vector<PlacedPart>& parts)
{
    std::vector<Triangle> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.Triangles.begin(), part.Triangles.end());
    }
    return all;
}

struct Box
{
    Point Min{{1e300, 1e300, 1e300}};
    Point Max{{-1e300, -1e300, -1e300}};
    Point Centre() const { return {(Min[0] + Max[0]) / 2, (Min[1] + Max[1]) / 2, (Min[2] + Max[2]) / 2}; }
    double Size(int axis) const { return Max[axis] - Min[axis]; }
};

Box BoundingBox(const std::vector<Triangle>& triangles)
{
    Box box;
    for (const auto& t : triangles) {
        for (const auto& p : t.Corners) {
            for (int a = 0; a < 3; ++a) {
                box.Min[a] = std::min(box.Min[a], p[a]);
                box.Max[a] = std::max(box.Max[a], p[a]);
            }
        }
    }
    return box;
}

double Area(const Triangle& t)
{
    const auto& a = t.Corners[0];
    const auto& b = t.Corners[1];
    const auto& c = t.Corners[2];
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double TotalArea(const std::vector<Triangle>& triangles)
{
    double area = 0.0;
    for (const auto& t : triangles) {
        area += Area(t);
    }
    return area;
}

// Largest relative deviation of the corners' distance from `centre` from `radius`.
double RadiusDeviation(const std::vector<Triangle>& triangles, const Point& centre, double radius)
{
    double worst = 0.0;
    for (const auto& t : triangles) {
        for (const auto& p : t.Corners) {
            const double r = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                                       (p[2] - centre[2]) * (p[2] - centre[2]));
            worst = std::max(worst, std::abs(r / radius - 1.0));
        }
    }
    return worst;
}

} // namespace

// Every triangle of the cube lies in one of its six faces, and together they cover them.
// The faces are compressed patches whose control points are rounded to a step of about
// 1e-4 of the side, so "in a face" allows twice that.
TEST(PRCBrep_Meshing, CubeTrianglesLieOnTheCubeFaces)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/cube.prc");
    const auto triangles = AllTriangles(ReadParts(bytes));
    ASSERT_FALSE(triangles.empty());
    const Box box = BoundingBox(triangles);
    const double side = box.Size(0);
    const double step = 2e-4 * side;
    EXPECT_NEAR(box.Size(1), side, step);
    EXPECT_NEAR(box.Size(2), side, step);
    std::array<int, 6> perFace{};
    for (const auto& t : triangles) {
        int face = -1;
        for (int a = 0; a < 3 && face < 0; ++a) {
            for (int end = 0; end < 2 && face < 0; ++end) {
                const double plane = end == 0 ? box.Min[a] : box.Max[a];
                if (std::all_of(t.Corners.begin(), t.Corners.end(),
                                [&](const Point& p) { return std::abs(p[a] - plane) < step; })) {
                    face = a * 2 + end;
                }
            }
        }
        ASSERT_GE(face, 0) << "a triangle off the cube's faces";
        ++perFace[face];
    }
    for (int count : perFace) {
        EXPECT_GT(count, 0);
    }
    EXPECT_NEAR(TotalArea(triangles), 6 * side * side, 6 * side * step);
}

// The exact sphere (a sphere surface) and the compressed one (16 Bezier patches): every
// vertex within 0.5 % of the radius; the compressed one at the radius its fact sheet gives.
TEST(PRCBrep_Meshing, SphereVerticesLieOnTheSphere)
{
    struct Case
    {
        const char* File;
        double FactRadius; // 0: the writer's scale is not on a fact sheet
    };
    const Case cases[] = {{"prc/asymptote/sphere.prc", 0.0}, {"prc/asymptote-compressed/sphere_hcg.prc", 56.0648}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        PRC_READ_SAMPLE_OR_SKIP(bytes, c.File);
        const auto triangles = AllTriangles(ReadParts(bytes));
        ASSERT_GT(triangles.size(), 100u);
        const Box box = BoundingBox(triangles);
        const double radius = box.Size(0) / 2;
        EXPECT_NEAR(box.Size(1) / 2, radius, radius * 1e-3);
        EXPECT_NEAR(box.Size(2) / 2, radius, radius * 1e-3);
        EXPECT_LT(RadiusDeviation(triangles, box.Centre(), radius), 0.005);
        if (c.FactRadius > 0.0) {
            EXPECT_NEAR(radius, c.FactRadius, c.FactRadius * 1e-3);
        }
        // The mesh's area approaches the sphere's from below.
        const double sphereArea = 4 * M_PI * radius * radius;
        EXPECT_NEAR(TotalArea(triangles), sphereArea, sphereArea * 0.005);
    }
}

// The compressed cylinder: radius and height as its fact sheet gives them, no caps.
TEST(PRCBrep_Meshing, CompressedCylinderMatchesItsFacts)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote-compressed/cylinder_hcg.prc");
    const auto triangles = AllTriangles(ReadParts(bytes));
    ASSERT_FALSE(triangles.empty());
    const double s = 55.1089;
    double worst = 0.0;
    for (const auto& t : triangles) {
        for (const auto& p : t.Corners) {
            worst = std::max(worst, std::abs(std::hypot(p[0], p[1]) / s - 1.0));
        }
    }
    EXPECT_LT(worst, 1e-3);
    const Box box = BoundingBox(triangles);
    EXPECT_NEAR(box.Size(2), s, s * 1e-3);
    EXPECT_NEAR(TotalArea(triangles), 2 * M_PI * s * s, 2 * M_PI * s * s * 0.005);
}

// The compressed graph of z = x*y over [-1, 1]^2, in the scale of its fact sheet.
TEST(PRCBrep_Meshing, CompressedGraphMatchesItsFacts)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote-compressed/graph_hcg.prc");
    const auto triangles = AllTriangles(ReadParts(bytes));
    ASSERT_FALSE(triangles.empty());
    const double s = 42.1082;
    double worst = 0.0;
    for (const auto& t : triangles) {
        for (const auto& p : t.Corners) {
            worst = std::max(worst, std::abs(p[2] / s - (p[0] / s) * (p[1] / s)));
        }
    }
    EXPECT_LT(worst, 1e-3);
    const Box box = BoundingBox(triangles);
    EXPECT_NEAR(box.Min[0] / s, -1.0, 1e-3);
    EXPECT_NEAR(box.Max[0] / s, 1.0, 1e-3);
    EXPECT_NEAR(box.Min[1] / s, -1.0, 1e-3);
    EXPECT_NEAR(box.Max[1] / s, 1.0, 1e-3);
    EXPECT_NEAR(TotalArea(triangles) / (s * s), 5.1232, 5.1232 * 0.01);
}

// The scene's parts keep their names and colours and get the triangles of their B-rep.
TEST(PRCBrep_Meshing, SceneKeepsNamesAndColours)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene.prc");
    const auto parts = ReadParts(bytes);
    ASSERT_EQ(parts.size(), 2u);
    const PlacedPart* cube = nullptr;
    const PlacedPart* ball = nullptr;
    for (const auto& part : parts) {
        (part.Name == "RedCube" ? cube : ball) = &part;
    }
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(ball, nullptr);
    ASSERT_FALSE(cube->Triangles.empty());
    ASSERT_FALSE(ball->Triangles.empty());
    ASSERT_TRUE(cube->HasColor);
    ASSERT_TRUE(ball->HasColor);
    EXPECT_TRUE(cube->Color == ModelData_Color(1, 0, 0));
    EXPECT_TRUE(ball->Color == ModelData_Color(0, 1, 0));
    // The ball has half the cube's side as its radius (scale3(0.5) of a unit sphere next to a
    // unit cube).
    const Box cubeBox = BoundingBox(cube->Triangles);
    const Box ballBox = BoundingBox(ball->Triangles);
    EXPECT_NEAR(ballBox.Size(0), cubeBox.Size(0), cubeBox.Size(0) * 1e-3);
    EXPECT_LT(RadiusDeviation(ball->Triangles, ballBox.Centre(), ballBox.Size(0) / 2), 0.005);
}
