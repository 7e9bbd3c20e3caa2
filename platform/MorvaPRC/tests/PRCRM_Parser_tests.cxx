// Parsing of PRC streams: samples from other writers, versions, non-PRC input and damaged input.
#include "PRCTestHelpers.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace morva;
using namespace morva::internal;

namespace {

// The parser is local, so the returned handle alone keeps the model alive. An empty handle means
// the input was not accepted; exceptions pass through to the test.
std::shared_ptr<PRCBase_Model> ParseBytes(const std::string& bytes)
{
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    return parser.Parse();
}

// `Triangles` holds three entries per triangle, so 36 entries count as 12. The sum runs over all
// file structures, not just the first.
std::size_t TotalTriangles(const PRCBase_Model& model)
{
    std::size_t n = 0;
    for (const auto& fs : model.FileStructures()) {
        for (const auto& t : fs->Tessellations) {
            n += t.Triangles.size() / 3;
        }
    }
    return n;
}

// Expected counts for one sample. `Triangles` is compared with TotalTriangles in the Asymptote
// test but with CompressedTriangles in the real-world test, so the two tables do not mean the same
// by it.
struct SampleCase
{
    const char* File;
    std::size_t Occurrences;
    std::size_t Parts;
    std::size_t Tessellations;
    std::size_t Triangles;
};

std::size_t CompressedTriangles(const PRCBase_Model& model)
{
    std::size_t n = 0;
    for (const auto& fs : model.FileStructures()) {
        for (const auto& t : fs->Tessellations) {
            if (t.Type == PRCSchema_Type::TESS_3D_Compressed) {
                n += t.Compressed.Triangles;
            }
        }
    }
    return n;
}

} // namespace

// Every Asymptote sample parses completely; triangle counts follow the .asy sources:
// a tessellated unit cube is 6 faces x 2 triangles; the sphere mesh is 16 x 8 quads split in two.
TEST(PRCRM_Parser, AsymptoteSamplesParseCompletely)
{
    const SampleCase cases[] = {
        {"prc/asymptote/cube.prc", 1, 1, 0, 0},
        {"prc/asymptote/cube_tess.prc", 1, 1, 1, 12},
        {"prc/asymptote/cube_triangles.prc", 1, 1, 1, 12},
        {"prc/asymptote/scene.prc", 4, 2, 0, 0},
        {"prc/asymptote/scene_tess.prc", 3, 2, 2, 24},
        {"prc/asymptote/sphere.prc", 1, 1, 0, 0},
        {"prc/asymptote/sphere_tess.prc", 1, 1, 1, 256},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string bytes = test::ReadSample(c.File);
        if (bytes.empty()) {
            // GTEST_SKIP returns from the whole test, so the first missing sample also leaves out
            // the cases after it.
            GTEST_SKIP() << "sample " << test::SamplePath(c.File) << " not found";
        }
        const auto model = ParseBytes(bytes);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->MinimalVersionForRead(), 8137u);
        // An ASSERT, because the next line takes front() of this list.
        ASSERT_EQ(model->FileStructures().size(), 1u);
        const auto& fs = *model->FileStructures().front();
        // The three flags are checked besides the counts, since a count alone does not tell
        // whether a section was read to its end.
        EXPECT_TRUE(fs.GlobalsComplete);
        EXPECT_TRUE(fs.TreeComplete);
        EXPECT_TRUE(fs.TessellationComplete);
        EXPECT_EQ(fs.ProductOccurrences.size(), c.Occurrences);
        EXPECT_EQ(fs.Parts.size(), c.Parts);
        EXPECT_EQ(fs.Tessellations.size(), c.Tessellations);
        EXPECT_EQ(TotalTriangles(*model), c.Triangles);
        ASSERT_EQ(model->RootOccurrences().size(), 1u);
        EXPECT_EQ(model->ModelFile().Name, "PRC file");
    }
}

TEST(PRCRM_Parser, SphereMeshKeepsItsNormalsAndVertices)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/sphere_tess.prc");
    const auto model = ParseBytes(bytes);
    ASSERT_TRUE(model);
    const auto& t = model->FileStructures().front()->Tessellations.front();
    EXPECT_EQ(t.Type, PRCSchema_Type::TESS_3D);
    // That is 432 numbers. Each ring has 16 points for 16 quads, not 17, because the last quad
    // closes on the first point.
    EXPECT_EQ(t.Coordinates.size(), 3u * 9 * 16); // (nv + 1) rings of nu points
    // The loop below uses one index for both arrays, so they must have the same length.
    ASSERT_EQ(t.Normals.size(), t.Positions.size());
    // All vertices lie on one sphere about the origin (the writer scales the picture); the
    // writer's normals (one per corner, smoothed) are unit vectors close to the radial
    // direction, except on the degenerate triangles at the poles.
    const auto radius = [&](std::size_t i) {
        // `i` is the index of an x coordinate, a multiple of three, not a vertex number.
        return std::sqrt(t.Positions[i] * t.Positions[i] + t.Positions[i + 1] * t.Positions[i + 1] +
                         t.Positions[i + 2] * t.Positions[i + 2]);
    };
    // The first vertex sets the reference radius, as the scale of the picture is not fixed here.
    // It must be above zero because the loop divides by it.
    const float r = radius(0);
    std::size_t checkedNormals = 0;
    ASSERT_GT(r, 0.f);
    for (std::size_t i = 0; i + 2 < t.Positions.size(); i += 3) {
        // Comparing the ratio makes the tolerance relative, so it holds at any scale.
        ASSERT_NEAR(radius(i) / r, 1.0f, 1e-4f) << "vertex " << i / 3;
        // Dividing by the radius makes the position a unit vector, so for a unit normal `dot` is
        // the cosine of the angle between them. The limit of 0.95 below allows about 18 degrees.
        const float dot = (t.Positions[i] * t.Normals[i] + t.Positions[i + 1] * t.Normals[i + 1] +
                           t.Positions[i + 2] * t.Normals[i + 2]) / radius(i);
        const float length = std::sqrt(t.Normals[i] * t.Normals[i] + t.Normals[i + 1] * t.Normals[i + 1] +
                                       t.Normals[i + 2] * t.Normals[i + 2]);
        // Skips vertices within about 8 degrees of either end of the z axis. Their distance from
        // the origin has already been checked above.
        if (std::abs(t.Positions[i + 2]) > 0.99f * r) {
            continue; // a pole
        }
        ++checkedNormals;
        EXPECT_NEAR(length, 1.f, 1e-4f) << "normal " << i / 3;
        EXPECT_GT(dot, 0.95f) << "normal " << i / 3;
    }
    // Keeps the test from passing when nearly all vertices are skipped as poles.
    EXPECT_GT(checkedNormals, 100u);
}

TEST(PRCRM_Parser, SceneStructureAndStyles)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene_tess.prc");
    const auto model = ParseBytes(bytes);
    ASSERT_TRUE(model);
    const auto roots = model->RootOccurrences();
    ASSERT_EQ(roots.size(), 1u);
    const auto& root = *roots.front();
    EXPECT_EQ(root.Name, "Assembly");
    ASSERT_EQ(root.Children.size(), 2u);
    const auto& fs = *root.FileStructure;
    // Children are indices, not pointers, and are looked up in the file structure that owns the
    // root. The result is a pointer, tested before use.
    const auto* box = fs.Occurrence(root.Children[0]);
    const auto* plate = fs.Occurrence(root.Children[1]);
    ASSERT_TRUE(box && plate);
    EXPECT_EQ(box->Name, "BoxPart");
    EXPECT_EQ(plate->Name, "PlatePart");
    // The biased index goes to the lookup as it is stored; do not subtract anything first. The
    // same holds for the style index below.
    const auto* boxPart = fs.Part(box->BiasedPartIndex);
    ASSERT_TRUE(boxPart);
    ASSERT_EQ(boxPart->Items.size(), 1u);
    EXPECT_EQ(boxPart->Items.front().Name, "RedCube");
    const auto* style = fs.Style(boxPart->Items.front().Graphics.BiasedStyleIndex);
    ASSERT_TRUE(style);
    PRCSchema_GRAPH_RgbColor color;
    double alpha = 0.0;
    // StyleColor reports success by its return value and fills `color` and `alpha`. Only the color
    // is compared afterwards.
    ASSERT_TRUE(fs.StyleColor(*style, color, alpha));
    EXPECT_EQ(color.Red, 1.0);
    EXPECT_EQ(color.Green, 0.0);
    EXPECT_EQ(color.Blue, 0.0);
}

// Real-world files: globals, tree and tessellation sections are read to their ends (the
// School file needs its schema program: authoring version 15083 appends fields to every
// entity with graphics). Sections end where they should, whatever became of the meshes.
TEST(PRCRM_Parser, RealWorldFilesParse)
{
    const SampleCase cases[] = {
        {"prc/real-world/3D-PDF-Sample-School.stream-48.prc", 749, 188, 348, 39087},
        {"prc/real-world/pmi_sample.stream-23.prc", 1, 1, 55, 0},
        {"prc/real-world/sample-chevrolet-camaro-2014-rs-medium_r10325.stream-137.prc", 3, 3, 0, 0},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string bytes = test::ReadSample(c.File);
        if (bytes.empty()) {
            GTEST_SKIP() << "sample " << test::SamplePath(c.File) << " not found";
        }
        const auto model = ParseBytes(bytes);
        ASSERT_TRUE(model);
        const auto& fs = *model->FileStructures().front();
        EXPECT_TRUE(fs.GlobalsComplete);
        EXPECT_TRUE(fs.TreeComplete);
        EXPECT_EQ(fs.ProductOccurrences.size(), c.Occurrences);
        EXPECT_EQ(fs.Parts.size(), c.Parts);
        EXPECT_TRUE(fs.TessellationComplete);
        EXPECT_LT(fs.TessellationBitsLeft, 8u);
        EXPECT_EQ(fs.Tessellations.size(), c.Tessellations);
        EXPECT_EQ(CompressedTriangles(*model), c.Triangles);
        EXPECT_EQ(model->RootOccurrences().size(), 1u);
        // The product tree and tessellations read without a stop; a geometry section may stop
        // at compressed faces the B-rep reader cannot follow (pmi_sample's iso faces), and a
        // compressed mesh whose rebuild fails its checks is left without geometry.
        for (const std::string& warning : model->Warnings()) {
            EXPECT_TRUE(warning.find("PRC geometry section") != std::string::npos ||
                        warning.rfind("PRC compressed tessellation", 0) == 0)
                << warning;
        }
    }
}

TEST(PRCRM_Parser, NotPRCGivesAnEmptyHandle)
{
    // The U3D text needs its explicit length, as a plain literal would end at the first zero byte.
    // The others are empty, shorter than the signature, in the wrong case, or cut off after a
    // right signature. The last one has zeros where the version stands, yet must give an empty
    // handle and not the version exception, so the length has to be judged first.
    for (const std::string& bytes : {std::string(), std::string("PR"), std::string("U3D\0\0\0\0", 7),
                                     std::string("prc") + std::string(200, '\0'),
                                     std::string("PRC") + std::string(20, '\0')}) {
        EXPECT_FALSE(ParseBytes(bytes)) << "input of " << bytes.size() << " bytes";
    }
}

TEST(PRCRM_Parser, VersionsOutsideTheReadRangeAreRejected)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/cube_tess.prc");
    // 8138 is one above the highest version accepted below, so the upper limit is pinned exactly.
    // The lower one is only known to lie above 6999 and not above 7094.
    for (std::uint32_t version : {0u, 6999u, 8138u, 20225u}) {
        std::string changed = bytes;
        // The version stands right after the three signature bytes: 8137 is stored as C9 1F 00 00
        // at offsets 3 to 6.
        std::memcpy(&changed[3], &version, 4); // little-endian hosts only, as the file is
        EXPECT_THROW(ParseBytes(changed), BaseError_UnsupportedVersion) << version;
    }
    for (std::uint32_t version : {7094u, 7095u, 8137u}) {
        std::string changed = bytes;
        std::memcpy(&changed[3], &version, 4);
        EXPECT_TRUE(ParseBytes(changed)) << version;
    }
}

// Truncation at every offset and flipped bytes: no crash, no unbounded allocation (the
// sanitizer build checks memory), and either a model or an empty handle.
TEST(PRCRM_Parser, DamagedInputNeverCrashes)
{
    const char* files[] = {"prc/asymptote/scene_tess.prc", "prc/asymptote/sphere_tess.prc",
                           "prc/asymptote/cube_triangles.prc", "prc/asymptote/scene.prc",
                           "prc/real-world/pmi_sample.stream-23.prc"};
    std::size_t parsed = 0;
    std::size_t rejected = 0;
    for (const char* file : files) {
        const std::string bytes = test::ReadSample(file);
        if (bytes.empty()) {
            continue;
        }
        // Files up to 4000 bytes are cut at every offset. Larger ones get about 400 cuts to limit
        // the run time: 10000 bytes give a step of 25.
        const std::size_t step = bytes.size() > 4000 ? bytes.size() / 400 : 1;
        for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
            // Stands outside any try block: a cut leaves the remaining bytes unchanged, so no
            // version error is expected and an exception fails the test.
            const auto model = ParseBytes(bytes.substr(0, cut));
            (model ? parsed : rejected) += 1;
        }
        std::uint32_t seed = 12345;
        for (int round = 0; round < 300; ++round) {
            std::string damaged = bytes;
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Starts at 3 to keep the signature whole, or the input could be refused before
                // the damage is reached. With 1003 bytes the positions run from 3 to 1002.
                const std::size_t at = 3 + (seed >> 8) % (damaged.size() - 3);
                damaged[at] = static_cast<char>(damaged[at] ^ (1u << (seed % 8)));
            }
            // A flip can hit the version at offsets 3 to 6, so this one exception counts as a
            // rejection. Others are not caught and fail the test.
            try {
                const auto model = ParseBytes(damaged);
                (model ? parsed : rejected) += 1;
            } catch (const BaseError_UnsupportedVersion&) {
                rejected += 1; // only the version words can cause this
            }
        }
    }
    if (parsed + rejected == 0) {
        GTEST_SKIP() << "no samples found under " << MORVA_SAMPLES_DIR;
    }
    // Both outcomes must occur, otherwise the damage was either too heavy or too slight to test
    // anything.
    EXPECT_GT(rejected, 0u);
    EXPECT_GT(parsed, 0u);
}
