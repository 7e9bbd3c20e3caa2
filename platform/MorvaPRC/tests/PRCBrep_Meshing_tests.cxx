// Exact and compressed B-rep of PRC files become triangles: checked against the shapes the
// writer's sources describe (cube faces, sphere and cylinder radii, z = x*y) and the fact
// sheets measured with independent tools.
#include "PRCTestHelpers.hxx"

#include "bitstream/PRCBase_BitReader.hxx"
#include "bitstream/PRCBase_Inflate.hxx"
#include "brep/PRCBrep_Entities.hxx"
#include "brep/PRCBrep_Mesher.hxx"
#include "brep/PRCBrep_TopologyReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <MorvaCore/Base_Exception.hxx>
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
#include <cstring>
#include <map>
#include <memory>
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
    const ModelData_Model model = test::ConvertParsed(*parsed);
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

namespace {

// The inflated geometry section of the first file structure of a PRC stream (its fifth
// section offset, after the 71 header bytes that precede the offsets).
std::vector<unsigned char> GeometrySection(const std::string& bytes)
{
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 100 || word(67) < 5) {
        return {};
    }
    const std::uint32_t start = word(71 + 4 * 4);
    const std::uint32_t end = word(71 + 5 * 4);
    if (start >= bytes.size() || end <= start || end > bytes.size()) {
        return {};
    }
    std::size_t budget = PRCBase_Inflate::BudgetFor(bytes.size());
    return PRCBase_Inflate::Run(reinterpret_cast<const unsigned char*>(bytes.data()) + start, end - start,
                                "geometry section", budget);
}

} // namespace

// Flipped bits in the geometry section: the reader stops or reads on, the mesher builds what
// it can; nothing crashes, hangs or allocates without bound (the sanitizer build checks).
TEST(PRCBrep_Meshing, DamagedGeometryNeverCrashes)
{
    std::size_t rounds = 0;
    // Rounds per file: the exact B-rep with 165 trimmed faces takes longest to build.
    const std::pair<const char*, int> files[] = {{"prc/asymptote/sphere.prc", 30},
                                                 {"prc/asymptote-compressed/sphere_hcg.prc", 30},
                                                 {"prc/prc-db/winch_pf53103s-c1.prc", 8},
                                                 {"prc/prc-db/mower_carb.stream-23.prc", 20}};
    for (const auto& [file, count] : files) {
        const std::string bytes = test::ReadSample(file);
        const std::vector<unsigned char> section = bytes.empty() ? std::vector<unsigned char>() : GeometrySection(bytes);
        if (section.empty()) {
            continue;
        }
        const WarningCapture quiet;
        // A coarse mesh: the test is about surviving damage, not about the mesh.
        PRCBrep_Mesher::Settings coarse;
        coarse.RelativeDeflection = 0.01;
        coarse.AngleRadians = 0.8;
        std::uint32_t seed = 4711;
        for (int round = 0; round < count; ++round, ++rounds) {
            std::vector<unsigned char> damaged = section;
            for (int k = 0; k < 2; ++k) {
                seed = seed * 1664525u + 1013904223u;
                damaged[(seed >> 8) % damaged.size()] ^= static_cast<unsigned char>(1u << (seed % 8));
            }
            PRCBase_BitReader bits(damaged.data(), damaged.size(), "geometry section");
            PRCRM_EntityReader reader(bits, 8137);
            PRCSchema_ASM_FileStructure fs;
            try {
                PRCBrep_TopologyReader::ReadInto(reader, fs);
            } catch (const BaseError_InvalidData&) {
            }
            ASSERT_TRUE(fs.ExactGeometry);
            for (const auto& context : fs.ExactGeometry->Contexts) {
                for (const auto& body : context.Bodies) {
                    const auto mesh = PRCBrep_Mesher::Mesh(*body, coarse, "damaged");
                    EXPECT_EQ(mesh.Positions.size(), mesh.Normals.size());
                }
            }
        }
    }
    if (rounds == 0) {
        GTEST_SKIP() << "no B-rep samples found under " << MORVA_SAMPLES_DIR;
    }
}

// The B-rep-only files of the corpus give triangles, filling the bounding boxes their writer
// stored for the parts where it stored them.
TEST(PRCBrep_Meshing, BrepOnlyCorpusFilesGiveTriangles)
{
    const char* files[] = {"prc/prc-db/ring-6-prc.stream-7.prc", "prc/prc-db/test.stream-7.prc",
                           "prc/prc-db/winch_pf53103s-c1.prc",
                           "prc/prc-db/Asymptote_The_Vector_Graphics_Language.stream-1010.prc",
                           "prc/prc-db/Component_View_2_23_17.stream-462.prc"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        PRC_READ_SAMPLE_OR_SKIP(bytes, file);
        const WarningCapture quiet;
        const auto triangles = AllTriangles(ReadParts(bytes));
        EXPECT_GT(triangles.size(), 100u);
        PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
        const auto parsed = parser.Parse();
        ASSERT_TRUE(parsed);
        Box stored;
        for (const auto& fs : parsed->FileStructures()) {
            for (const auto& part : fs->Parts) {
                const auto& b = part.BoundingBox;
                if (b[3] > b[0] && b[4] > b[1] && b[5] > b[2]) {
                    for (int a = 0; a < 3; ++a) {
                        stored.Min[a] = std::min(stored.Min[a], b[a]);
                        stored.Max[a] = std::max(stored.Max[a], b[a + 3]);
                    }
                }
            }
        }
        if (stored.Max[0] < stored.Min[0]) {
            continue; // the writer stored no boxes
        }
        // The parts are not placed here, so the union of their boxes is compared with the
        // union of the meshes (winch: both parts at the identity).
        const Box mesh = BoundingBox(triangles);
        const double diagonal = std::sqrt(stored.Size(0) * stored.Size(0) + stored.Size(1) * stored.Size(1) +
                                          stored.Size(2) * stored.Size(2));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(mesh.Min[a], stored.Min[a], diagonal * 1e-3) << "axis " << a;
            EXPECT_NEAR(mesh.Max[a], stored.Max[a], diagonal * 1e-3) << "axis " << a;
        }
    }
}

// A face of a kind that cannot be built and one with a broken loop are left out with a
// warning naming the part and the kind; the part's other faces still give triangles.
TEST(PRCBrep_Meshing, UnbuildableFacesAreSkippedWithAWarning)
{
    auto plane = std::make_shared<PRCBrep_Surface>();
    plane->Type = PRCBrep_Type::SURF_Plane;
    plane->Parameterization.UMax = 2.0;
    plane->Parameterization.VMax = 1.0;
    auto blend = std::make_shared<PRCBrep_Surface>();
    blend->Type = PRCBrep_Type::SURF_Blend01;
    auto broken = std::make_shared<PRCBrep_Loop>();
    broken->CoEdges.push_back(std::make_shared<PRCBrep_CoEdge>()); // neither edge nor curve

    PRCBrep_Body body;
    body.Type = PRCBrep_Type::TOPO_BrepData;
    for (int k = 0; k < 3; ++k) {
        auto face = std::make_shared<PRCBrep_Face>();
        face->Surface = k == 1 ? std::shared_ptr<const PRCBrep_Surface>(blend) : plane;
        if (k == 2) {
            face->Loops.push_back(broken);
        }
        body.Faces.push_back(face);
    }
    const WarningCapture capture;
    const auto mesh = PRCBrep_Mesher::Mesh(body, PRCBrep_Mesher::Settings(), "Bracket");
    ASSERT_GE(mesh.Triangles.size(), 6u);
    for (std::size_t i = 0; i < mesh.Positions.size(); i += 3) {
        EXPECT_GE(mesh.Positions[i], -1e-6);
        EXPECT_LE(mesh.Positions[i], 2.0 + 1e-6);
        EXPECT_GE(mesh.Positions[i + 1], -1e-6);
        EXPECT_LE(mesh.Positions[i + 1], 1.0 + 1e-6);
        EXPECT_NEAR(mesh.Positions[i + 2], 0.0, 1e-9);
    }
    EXPECT_TRUE(capture.Contains("\"Bracket\"", "blend surface"));
    EXPECT_TRUE(capture.Contains("\"Bracket\"", "plane: a broken loop"));
    EXPECT_EQ(capture.Warnings.size(), 2u);

    // A face the mesher does not finish within its budget is left out, not waited for.
    const WarningCapture late;
    PRCBrep_Mesher::Settings noTime;
    noTime.FaceBudget = std::chrono::milliseconds(0);
    EXPECT_TRUE(PRCBrep_Mesher::Mesh(body, noTime, "Bracket").Triangles.empty());
    EXPECT_TRUE(late.Contains("\"Bracket\"", "plane: the mesher did not finish it in time"));
}

namespace {

// Twice the signed volume enclosed by the triangles, times 3 (the divergence theorem over
// each triangle); positive when they face outwards. Faces meshed apart still close up to
// the chord height.
double SignedVolume(const std::vector<Triangle>& triangles)
{
    double volume = 0.0;
    for (const auto& t : triangles) {
        const auto& a = t.Corners[0];
        const auto& b = t.Corners[1];
        const auto& c = t.Corners[2];
        volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return volume / 6.0;
}

// The point halfway along a line's or a placed circle's interval.
Point EdgeMiddle(const PRCBrep_Edge& e)
{
    if (e.Curve->Type != PRCBrep_Type::CRV_Circle) {
        return {(e.Start[0] + e.End[0]) / 2, (e.Start[1] + e.End[1]) / 2, (e.Start[2] + e.End[2]) / 2};
    }
    const auto& m = e.Curve->Transformation.Matrix;
    const double r = e.Curve->Values[0];
    const double t = (e.Curve->Parameterization.Min + e.Curve->Parameterization.Max) / 2;
    Point p;
    for (int row = 0; row < 3; ++row) {
        p[row] = m[row * 4 + 3] + r * (std::cos(t) * m[row * 4] + std::sin(t) * m[row * 4 + 1]);
    }
    return p;
}

// The parsed exact geometry of every file structure of a stream.
std::vector<std::shared_ptr<const PRCBrep_ExactGeometry>> ExactGeometries(const std::string& bytes)
{
    std::vector<std::shared_ptr<const PRCBrep_ExactGeometry>> all;
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    const auto parsed = parser.Parse();
    for (const auto& fs : parsed ? parsed->FileStructures() : decltype(parsed->FileStructures()){}) {
        if (fs->ExactGeometry) {
            all.push_back(fs->ExactGeometry);
        }
    }
    return all;
}

} // namespace

// Bodies of iso faces (surface implied by their iso-curve sides) and trimmed analytic faces
// (plane, cylinder, cone, sphere, torus sized by their loops) become triangles.
TEST(PRCBrep_Meshing, IsoAndTrimmedCompressedFacesBecomeTriangles)
{
    struct Case
    {
        const char* File;
        std::size_t PartsWithTriangles;
        std::size_t Triangles;
    };
    const Case cases[] = {{"prc/prc-db/mower_carb.stream-23.prc", 40, 100000},
                          {"prc/prc-db/pmi_sample.stream-23.prc", 1, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        PRC_READ_SAMPLE_OR_SKIP(bytes, c.File);
        const WarningCapture quiet;
        const auto parts = ReadParts(bytes);
        const auto withTriangles = std::count_if(parts.begin(), parts.end(),
                                                 [](const PlacedPart& p) { return !p.Triangles.empty(); });
        EXPECT_GE(std::size_t(withTriangles), c.PartsWithTriangles);
        EXPECT_GE(AllTriangles(parts).size(), c.Triangles);
    }
}

// Every body all of whose faces are built closes up facing outwards (positive enclosed
// volume, less than its box's); the washer of the carburettor has the volume of its stored
// dimensions: outer radius 4.699 mm, inner 3.142 mm, thickness 1.143 mm (in metres in the
// file, whose context scales by 1000).
TEST(PRCBrep_Meshing, BuiltCompressedBodiesCloseUpFacingOutwards)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/mower_carb.stream-23.prc");
    const WarningCapture quiet;
    std::size_t closed = 0;
    bool washerSeen = false;
    for (const auto& geometry : ExactGeometries(bytes)) {
        for (const auto& context : geometry->Contexts) {
            for (const auto& body : context.Bodies) {
                const bool whole = body->UnreadKinds.empty() &&
                                   std::all_of(body->Faces.begin(), body->Faces.end(),
                                               [](const auto& f) { return f->UnbuiltReason.empty(); });
                if (!whole) {
                    continue;
                }
                const auto mesh = PRCBrep_Mesher::Mesh(*body, PRCBrep_Mesher::Settings(), "body");
                std::vector<Triangle> triangles;
                for (std::size_t i = 0; i + 2 < mesh.Triangles.size(); i += 3) {
                    Triangle t;
                    for (int k = 0; k < 3; ++k) {
                        for (int a = 0; a < 3; ++a) {
                            t.Corners[k][a] = mesh.Positions[std::size_t(mesh.Triangles[i + k]) * 3 + a];
                        }
                    }
                    triangles.push_back(t);
                }
                const Box box = BoundingBox(triangles);
                const double boxVolume = box.Size(0) * box.Size(1) * box.Size(2);
                const double volume = SignedVolume(triangles);
                // Thin open pieces (a spring's end) enclose next to nothing either way.
                EXPECT_GT(volume, -1e-4 * boxVolume);
                EXPECT_LT(volume, boxVolume);
                ++closed;
                if (body->Faces.size() == 4 && std::abs(box.Size(0) - 2 * 0.004699) < 1e-4 &&
                    std::abs(box.Size(1) - 0.001143) < 1e-5) {
                    const double expected = M_PI * (0.004699 * 0.004699 - 0.003142 * 0.003142) * 0.001143;
                    EXPECT_NEAR(volume, expected, expected * 0.01);
                    washerSeen = true;
                }
            }
        }
    }
    EXPECT_GE(closed, 20u);
    EXPECT_TRUE(washerSeen);
}

// In a closed compressed body every edge is run once each way by the faces the shell uses it
// in: the sides stored, referenced (run backwards) and implied meet their neighbours'.
TEST(PRCBrep_Meshing, CompressedFacesMeetTheirNeighbours)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/mower_carb.stream-23.prc");
    const WarningCapture quiet;
    std::size_t bodiesChecked = 0;
    std::size_t edgesChecked = 0;
    for (const auto& geometry : ExactGeometries(bytes)) {
        for (const auto& context : geometry->Contexts) {
            for (const auto& body : context.Bodies) {
                // Directed edges (from, to, and the middle that tells an arc from a line between
                // the same ends) as the shell runs them, rounded to the quantisation.
                std::map<std::array<long long, 9>, int> directed;
                bool whole = body->UnreadKinds.empty();
                const auto key = [](const std::array<double, 3>& a, const std::array<double, 3>& b, const Point& m) {
                    std::array<long long, 9> k;
                    for (int i = 0; i < 3; ++i) {
                        k[i] = std::llround(a[i] * 1e5);
                        k[i + 3] = std::llround(b[i] * 1e5);
                        k[i + 6] = std::llround(m[i] * 1e5);
                    }
                    return k;
                };
                for (const auto& face : body->Faces) {
                    whole = whole && face->UnbuiltReason.empty();
                    for (const auto& loop : face->Loops) {
                        for (const auto& coEdge : loop->CoEdges) {
                            const bool along = (coEdge->Orientation > 0) != face->Reversed;
                            const auto& e = *coEdge->Edge;
                            if (e.Start != e.End) { // a full circle meets itself
                                const Point m = EdgeMiddle(e);
                                ++directed[along ? key(e.Start, e.End, m) : key(e.End, e.Start, m)];
                            }
                        }
                    }
                }
                if (!whole) {
                    continue;
                }
                for (const auto& entry : directed) {
                    std::array<long long, 9> reverse = entry.first;
                    std::copy(entry.first.begin() + 3, entry.first.begin() + 6, reverse.begin());
                    std::copy(entry.first.begin(), entry.first.begin() + 3, reverse.begin() + 3);
                    const auto other = directed.find(reverse);
                    EXPECT_EQ(entry.second, 1);
                    ASSERT_NE(other, directed.end());
                    EXPECT_EQ(other->second, 1);
                    ++edgesChecked;
                }
                ++bodiesChecked;
            }
        }
    }
    EXPECT_GE(bodiesChecked, 10u);
    EXPECT_GE(edgesChecked, 500u);
}

// Every body of the carburettor reads to its end; faces read but not built (NURBS with stored
// knots, faces bounded by Hermite splines) are skipped with a warning naming the part and the
// reason.
TEST(PRCBrep_Meshing, CompressedFacesThatAreNotBuiltAreNamed)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/mower_carb.stream-23.prc");
    const WarningCapture capture;
    ReadParts(bytes);
    EXPECT_FALSE(capture.Contains("PRC part", "stops at a face"));
    EXPECT_FALSE(capture.Contains("PRC geometry section", ""));
    EXPECT_TRUE(capture.Contains("\"CarbBodyplusTOP-1 (Default)\"", "iso NURBS: a NURBS surface with stored knots"));
    EXPECT_TRUE(capture.Contains("\"CarbBodyplusBottom-1 (Default)\"", "iso NURBS: a NURBS surface with stored knots"));
    // The patches with uniform knots are built: their corners are the stored vertices.
    EXPECT_FALSE(capture.Contains("PRC part", "whose corners are not its face's"));
    EXPECT_TRUE(capture.Contains("\"MixingCover-01-1 (Default)\"", "Hermite spline"));
}

namespace {

// Writes the bit primitives the geometry section is made of, most significant bit first.
class BitWriter
{
public:
    void Bit(bool b)
    {
        if (myUsed % 8 == 0) {
            Bytes.push_back(0);
        }
        if (b) {
            Bytes.back() = static_cast<unsigned char>(Bytes.back() | (0x80u >> (myUsed % 8)));
        }
        ++myUsed;
    }
    void Bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            Bit(((value >> i) & 1u) != 0);
        }
    }
    // Bytes low first, each after a 1 bit, ended by a 0 bit.
    void UnsignedInteger(std::uint32_t value)
    {
        while (value != 0) {
            Bit(true);
            Bits(value & 0xFFu, 8);
            value >>= 8;
        }
        Bit(false);
    }
    void ZeroDouble() { Bits(1, 2); } // the code 01
    std::vector<unsigned char> Bytes;

private:
    std::size_t myUsed = 0;
};

} // namespace

// A connex whose shell slot holds another connex, a thousand times over: the reader stops at
// a bounded depth with an error instead of recursing without end.
TEST(PRCBrep_Meshing, EndlesslyNestedTopologyIsRefused)
{
    BitWriter w;
    w.UnsignedInteger(306); // geometry section
    w.UnsignedInteger(0);   // no attributes
    w.Bit(true);            // the current name
    w.UnsignedInteger(1);   // one topological context
    w.UnsignedInteger(141);
    w.UnsignedInteger(0);
    w.Bit(true);
    w.Bits(0, 8); // behaviour
    w.ZeroDouble();
    w.ZeroDouble();
    w.Bit(false); // no face thickness
    w.Bit(false); // no scale
    w.UnsignedInteger(1);
    w.UnsignedInteger(154); // B-rep body
    w.Bit(false);           // no base topology
    w.Bits(0, 8);           // no bounding box
    w.UnsignedInteger(1);   // one connex
    for (int i = 0; i < 1000; ++i) {
        w.Bit(false);           // stored here
        w.UnsignedInteger(151); // a connex (where a shell belongs after the first)
        w.Bit(false);
        w.UnsignedInteger(1);
    }
    PRCBase_BitReader bits(w.Bytes.data(), w.Bytes.size(), "geometry section");
    PRCRM_EntityReader reader(bits, 8137);
    PRCSchema_ASM_FileStructure fs;
    try {
        PRCBrep_TopologyReader::ReadInto(reader, fs);
        FAIL() << "the nesting was not refused";
    } catch (const BaseError_InvalidData& e) {
        EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(fs.ExactGeometry);
    ASSERT_EQ(fs.ExactGeometry->Contexts.size(), 1u);
}
