// Compressed tessellations (173) of real files: the records are read to the last bit, their
// stored counts hold, and the rebuilt meshes agree with what the records store about them.
#include "PRCTestHelpers.hxx"

#include "reading/PRCRM_CompressedMeshBuilder.hxx"
#include "reading/PRCRM_CompressedTessellation.hxx"
#include "reading/PRCRM_Vector3.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

namespace T = PRCSchema_Type;

// The prc-db streams, parsed once for all tests of this file.
struct Sample
{
    std::string Name;
    std::shared_ptr<PRCBase_Model> Model;
};

const std::vector<Sample>& Samples()
{
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> result;
        const std::filesystem::path folder = test::SamplePath("prc/prc-db");
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".prc") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        const Base_Logger::Level level = Base_Logger::GlobalInstance().MinimumLevel();
        Base_Logger::GlobalInstance().SetMinimumLevel(Base_Logger::Off); // damage is examined below
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            const std::string bytes = test::ReadSample("prc/prc-db/" + name);
            PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
            result.push_back({name, parser.Parse()});
        }
        Base_Logger::GlobalInstance().SetMinimumLevel(level);
        return result;
    }();
    return samples;
}

#define PRC_DB_OR_SKIP()                                                                        \
    if (Samples().empty()) {                                                                    \
        GTEST_SKIP() << "no PRC streams under " << test::SamplePath("prc/prc-db");              \
    }

template <typename F>
void ForEachCompressed(F f)
{
    for (const Sample& s : Samples()) {
        ASSERT_TRUE(s.Model) << s.Name;
        for (const auto& fs : s.Model->FileStructures()) {
            for (const auto& t : fs->Tessellations) {
                if (t.Type == T::TESS_3D_Compressed) {
                    f(s, t);
                }
            }
        }
    }
}

// Vertices welded by position, so that per-normal copies of a vertex count as one.
std::vector<std::uint32_t> Welded(const PRCSchema_TESS_Tessellation& t)
{
    std::map<std::tuple<float, float, float>, std::uint32_t> ids;
    std::vector<std::uint32_t> welded(t.Positions.size() / 3);
    for (std::size_t i = 0; i < welded.size(); ++i) {
        const auto key = std::make_tuple(t.Positions[3 * i], t.Positions[3 * i + 1], t.Positions[3 * i + 2]);
        welded[i] = ids.emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
    }
    return welded;
}

// A closed, consistently oriented surface: each edge in two triangles, once in each direction.
bool IsClosedAndOriented(const PRCSchema_TESS_Tessellation& t)
{
    const auto welded = Welded(t);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (std::size_t i = 0; i < t.Triangles.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            ++directed[{welded[t.Triangles[i + k]], welded[t.Triangles[i + (k + 1) % 3]]}];
        }
    }
    for (const auto& edge : directed) {
        const auto opposite = directed.find({edge.first.second, edge.first.first});
        if (edge.second != 1 || opposite == directed.end() || opposite->second != 1) {
            return false;
        }
    }
    return true;
}

} // namespace

// Every tessellation section of the sample streams is read to its last byte. Two TESS_3D-only
// streams carry 85 and 82 bits after the section's user data; the independent research
// reader (tools/prc/t173.py) finds the same.
TEST(PRCRM_CompressedTessellation, SectionsEndWhereTheyShould)
{
    PRC_DB_OR_SKIP();
    const std::map<std::string, std::uint64_t> trailing = {{"2003002153310.stream-7.prc", 85},
                                                           {"A700000010749897.stream-8.prc", 82}};
    for (const Sample& s : Samples()) {
        ASSERT_TRUE(s.Model) << s.Name;
        for (const auto& fs : s.Model->FileStructures()) {
            EXPECT_TRUE(fs->TessellationComplete) << s.Name;
            const auto found = trailing.find(s.Name);
            if (found != trailing.end()) {
                EXPECT_EQ(fs->TessellationBitsLeft, found->second) << s.Name;
            } else {
                EXPECT_LT(fs->TessellationBitsLeft, 8u) << s.Name;
            }
        }
        // Stops of the geometry section (B-rep faces the reader cannot follow) are not stops
        // of the tessellation section.
        for (const std::string& warning : s.Model->Warnings()) {
            EXPECT_TRUE(warning.find("section at bit") == std::string::npos ||
                        warning.find("PRC geometry section") != std::string::npos)
                << s.Name << ": " << warning;
        }
    }
}

// Counts every record obeys whatever its mesh: three integers per new point, one new point
// per vertex introduction that is not a reference, and per connected component three
// introductions for its first triangle and one for each further triangle.
TEST(PRCRM_CompressedTessellation, StoredCountsHoldInEveryRecord)
{
    PRC_DB_OR_SKIP();
    std::size_t records = 0;
    ForEachCompressed([&](const Sample& s, const PRCSchema_TESS_Tessellation& t) {
        const PRCSchema_TESS_CompressedFacts& f = t.Compressed;
        ++records;
        EXPECT_EQ(f.PointValues, 3 * (f.ReferenceArraySize - f.References)) << s.Name;
        ASSERT_GE(f.ReferenceArraySize, f.Triangles + 2) << s.Name;
        EXPECT_EQ((f.ReferenceArraySize - f.Triangles) % 2, 0u) << s.Name;
        EXPECT_TRUE(f.EdgeStatusSize == f.Triangles || f.EdgeStatusSize == 3 * f.Triangles) << s.Name;
    });
    EXPECT_EQ(records, 386u);
}

// The stored origin is where the writer centred its points: their mean for some writers, the
// centre of their bounding box for others. A faithful rebuild keeps one of them to a few
// quantisation steps; records that do not rebuild are left without geometry.
TEST(PRCRM_CompressedTessellation, RebuiltPointsAreCentredOnTheStoredOrigin)
{
    PRC_DB_OR_SKIP();
    std::size_t rebuilt = 0;
    std::size_t triangles = 0;
    std::map<std::string, std::size_t> perFile;
    ForEachCompressed([&](const Sample& s, const PRCSchema_TESS_Tessellation& t) {
        if (!t.Compressed.Rebuilt) {
            EXPECT_TRUE(t.Triangles.empty()) << s.Name;
            return;
        }
        ++rebuilt;
        ++perFile[s.Name];
        triangles += t.Triangles.size() / 3;
        ASSERT_EQ(t.Triangles.size(), 3 * t.Compressed.Triangles) << s.Name;
        std::array<double, 3> low{{1e300, 1e300, 1e300}}, high{{-1e300, -1e300, -1e300}}, sum{{0, 0, 0}};
        for (std::size_t i = 0; i < t.Positions.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], double(t.Positions[i + k]));
                high[k] = std::max(high[k], double(t.Positions[i + k]));
                sum[k] += t.Positions[i + k];
            }
        }
        const double count = double(t.Positions.size() / 3);
        double diagonal = 0.0, offBox = 0.0, offMean = 0.0, origin = 0.0;
        for (int k = 0; k < 3; ++k) {
            diagonal += (high[k] - low[k]) * (high[k] - low[k]);
            origin += t.Compressed.Origin[k] * t.Compressed.Origin[k];
            const double box = (high[k] + low[k]) / 2 - t.Compressed.Origin[k];
            const double mean = sum[k] / count - t.Compressed.Origin[k];
            offBox += box * box;
            offMean += mean * mean;
        }
        // Points and origin are single precision; the points are quantised.
        const double allowed = 4 * t.Compressed.Tolerance + 2e-6 * (std::sqrt(origin) + std::sqrt(diagonal));
        // With stored normals a point comes out once per normal, which moves the mean only.
        const bool meanHolds = t.Normals.empty() && std::sqrt(offMean) <= allowed;
        EXPECT_TRUE(std::sqrt(offBox) <= allowed || meanHolds)
            << s.Name << ": centre " << std::sqrt(offBox) << ", mean " << std::sqrt(offMean) << " off, allowed "
            << allowed;
    });
    // Files rebuilt whole, among them two whose meshes hinge on frames of thin triangles.
    const std::map<std::string, std::size_t> whole = {{"6568a22d9c321797309588.stream-9.prc", 2},
                                                      {"Battery-indicator-panel-(3D).stream-12.prc", 2},
                                                      {"smallBMS-(3D-pdf).stream-13.prc", 33}};
    for (const auto& file : whole) {
        EXPECT_EQ(perFile[file.first], file.second) << file.first;
    }
    // Floors under what the rebuild reaches today (370 records, 843,207 triangles).
    EXPECT_GE(rebuilt, 370u);
    EXPECT_GE(triangles, 843000u);
}

// Where the record stores normals they come from the angle stream, independent of the
// points: on a faithful rebuild each triangle's face lies within 60 degrees of the mean of
// its corner normals almost everywhere (at least 88 % of the triangles even on coarse screw
// threads, 99 % on most parts), while a rebuild that goes wrong somewhere falls to about
// 60 % from there on.
TEST(PRCRM_CompressedTessellation, StoredNormalsAgreeWithTheRebuiltFaces)
{
    PRC_DB_OR_SKIP();
    std::size_t records = 0;
    ForEachCompressed([&](const Sample& s, const PRCSchema_TESS_Tessellation& t) {
        if (!t.Compressed.Rebuilt || t.Normals.empty()) {
            return;
        }
        ++records;
        std::size_t faces = 0, agreeing = 0;
        for (std::size_t i = 0; i < t.Triangles.size(); i += 3) {
            std::array<std::array<double, 3>, 3> p{};
            std::array<double, 3> n{{0, 0, 0}};
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) {
                    p[k][c] = t.Positions[3 * t.Triangles[i + k] + c];
                    n[c] += t.Normals[3 * t.Triangles[i + k] + c];
                }
            }
            const std::array<double, 3> a{{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]}};
            const std::array<double, 3> b{{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]}};
            const std::array<double, 3> face{
                {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
            const double lengths = std::sqrt((face[0] * face[0] + face[1] * face[1] + face[2] * face[2]) *
                                             (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
            if (lengths == 0.0) {
                continue; // a degenerate triangle has no face direction
            }
            ++faces;
            agreeing += (face[0] * n[0] + face[1] * n[1] + face[2] * n[2]) > 0.5 * lengths;
        }
        EXPECT_GE(double(agreeing), 0.85 * double(faces)) << s.Name << ": " << agreeing << " of " << faces;
    });
    EXPECT_GE(records, 299u);
}

// Solid parts come back as closed surfaces, every edge shared by two triangles that run it
// in opposite directions: a wrong turn of the walk or a wrong winding would break that.
TEST(PRCRM_CompressedTessellation, SolidsComeBackClosed)
{
    PRC_DB_OR_SKIP();
    std::map<std::string, std::size_t> closed;
    ForEachCompressed([&](const Sample& s, const PRCSchema_TESS_Tessellation& t) {
        if (t.Compressed.Rebuilt && IsClosedAndOriented(t)) {
            ++closed[s.Name];
        }
    });
    EXPECT_GE(closed["ABM8-3D.stream-12.prc"], 4u);
    EXPECT_GE(closed["smallBMS-(3D-pdf).stream-13.prc"], 19u);
    EXPECT_GE(closed["00015415.stream-12.prc"], 7u); // among them a body of 9,164 triangles
    EXPECT_GE(closed["21787509_A1-PMI_Test_Tray_Handle.stream-51.prc"], 7u);
    EXPECT_GE(closed["3D-PDF-Example_FEA_Flange.stream-14.prc"], 10u); // all its records
}

// Writers normalise frame axes with a length whose square is rounded to single precision;
// the rebuilt points depend on every bit of it, so it must not become std::sqrt.
TEST(PRCRM_CompressedTessellation, FramesAreNormalisedAsWritersDo)
{
    EXPECT_EQ(PRCRM_Vector3({3, 4, 0}).WriterLength(), 5.0);
    EXPECT_EQ(PRCRM_Vector3({1, 1e-4, 0}).WriterLength(), 1.0); // std::sqrt gives 1.000000005
    PRCRM_Vector3 tiny{1e-8, 0, 0};
    EXPECT_FALSE(tiny.NormalizeAsWriters()); // below the single-precision epsilon: no direction
    // A frame without a plane of its own takes X crossed with the Y axis, or with the X axis.
    const PRCRM_Vector3 alongX = PRCRM_Vector3::WritersPerpendicular({2, 0, 0});
    const PRCRM_Vector3 alongY = PRCRM_Vector3::WritersPerpendicular({0, 3, 0});
    EXPECT_EQ(std::make_tuple(alongX.X, alongX.Y, alongX.Z), std::make_tuple(0.0, 0.0, 1.0));
    EXPECT_EQ(std::make_tuple(alongY.X, alongY.Y, alongY.Z), std::make_tuple(0.0, 0.0, -1.0));
}

// Damaged arrays are refused with the reader's error, so the entry is left out and the
// section goes on.
TEST(PRCRM_CompressedTessellation, RecordsThatDoNotFitAreRefused)
{
    PRCRM_CompressedRecord triangle;
    triangle.Tolerance = 0.5;
    triangle.Points = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    triangle.EdgeStatus = {0};
    triangle.TriangleFaces = {0};
    triangle.NumberOfFaces = 1;
    triangle.PointIsReference = {false, false, false};
    triangle.MustRecalculateNormals = true;
    triangle.NormalIsReversed = {true};
    PRCSchema_TESS_Tessellation good;
    PRCRM_CompressedMeshBuilder::Build(triangle, good);
    ASSERT_EQ(good.Triangles.size(), 3u);
    // (0,0,0), then (1,0,0) from the first, then (0.5,1,0) from the middle of the two.
    const std::vector<float> expected = {0, 0, 0, 1, 0, 0, 0.5f, 1, 0};
    EXPECT_EQ(good.Positions, expected);
    // The same triangle from a writer that centres on the mean of the points, (0.5, 1/3, 0),
    // far from the box centre (0.5, 0.5, 0); the first point is stored from the origin.
    PRCRM_CompressedRecord centredOnMean = triangle;
    centredOnMean.Tolerance = 0.01;
    centredOnMean.HasOrigin = true;
    centredOnMean.Origin = {0.5, 1.0 / 3.0, 0.0};
    centredOnMean.Points = {-50, -33, 0, 100, 0, 0, 0, 100, 0};
    PRCSchema_TESS_Tessellation onMean;
    EXPECT_NO_THROW(PRCRM_CompressedMeshBuilder::Build(centredOnMean, onMean));

    struct Case
    {
        const char* Name;
        void (*Damage)(PRCRM_CompressedRecord&);
    };
    const Case cases[] = {
        {"a reference to a vertex not decoded yet",
         [](PRCRM_CompressedRecord& r) {
             r.PointIsReference = {true, false, false};
             r.PointReferences = {7};
             r.Points.resize(6);
         }},
        {"more triangles than vertex flags", [](PRCRM_CompressedRecord& r) {
             r.TriangleFaces = {0, 0};
             r.EdgeStatus = {1, 0};
         }},
        {"points left over", [](PRCRM_CompressedRecord& r) { r.Points.insert(r.Points.end(), {1, 1, 1}); }},
        {"points centred away from the stored origin", [](PRCRM_CompressedRecord& r) {
             r.HasOrigin = true;
             r.Origin = {0.0, 0.0, 4.0}; // the first point is stored from it, the others follow
             r.Points = {0, 0, -8, 2, 0, 0, 0, 2, 0};
         }},
        {"a point array that is not triples", [](PRCRM_CompressedRecord& r) { r.Points.push_back(1); }},
        {"stored normals without angles", [](PRCRM_CompressedRecord& r) {
             r.MustRecalculateNormals = false;
             r.NormalAngleBits = 8;
             r.NormalBinaryData = {false, false, false, false};
         }},
    };
    for (const Case& c : cases) {
        PRCRM_CompressedRecord damaged = triangle;
        c.Damage(damaged);
        PRCSchema_TESS_Tessellation t;
        EXPECT_THROW(PRCRM_CompressedMeshBuilder::Build(damaged, t), BaseError_InvalidData) << c.Name;
    }
}
