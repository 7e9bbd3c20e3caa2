// Parsing of real U3D files: every sample parses, and its content matches the IDTF source beside it.
#include "U3DTest_Idtf.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>

#include "MorvaTest_Files.hxx"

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

// Sample paths elsewhere in these tests are relative to this folder, so they double as short,
// machine-independent test names.
fs::path SamplesDir()
{
    return fs::path(MORVA_SAMPLES_DIR) / "u3d";
}

// Feeds the parameterised tests, so it runs while they are registered, before a test body starts.
// The relative paths keep their subfolder, as in "clod/X.clod.u3d", which IdtfSamples needs to
// recognise the progressive twins.
std::vector<std::string> SampleFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be opened or advanced sets ec and ends the walk instead of throwing, so
    // a checkout without samples still gets a list.
    for (fs::recursive_directory_iterator it(SamplesDir(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".u3d") {
            files.push_back(fs::relative(it->path(), SamplesDir()).string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the order of the tests the same
    // from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        // The placeholder keeps one parameter in the list, so the suite still has a test and SetUp
        // can report the absent samples as a skip.
        files.push_back("<none>");
    }
    return files;
}

using morva::testsupport::ReadBytes;

// Returns the model whatever the parser reported. A caller that passes no `ok` drops the result
// and has to judge by the content of the model. The view is built from the pointer and length of
// `bytes`, so the string must live through the call; a temporary argument does.
std::shared_ptr<U3DBase_Model> Parse(const std::string& bytes, bool* ok = nullptr)
{
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), model);
    const bool result = parser.Parse();
    if (ok != nullptr) {
        *ok = result;
    }
    return model;
}

// The names are the node keywords of IDTF, compared directly with the first value of a NODE entry.
// A value outside the four kinds gives an empty string.
std::string KindName(U3DSchema_NodeKind k)
{
    switch (k) {
    case U3DSchema_NodeKind::Group: return "GROUP";
    case U3DSchema_NodeKind::Model: return "MODEL";
    case U3DSchema_NodeKind::Light: return "LIGHT";
    case U3DSchema_NodeKind::View: return "VIEW";
    }
    return "";
}

using Point = std::array<float, 3>;

// The tolerance holds per axis, not for the distance: with tol 0.01, points 0.009 apart on all
// three axes are near although their distance is about 0.016. A NaN coordinate fails the
// comparison and so is near nothing.
bool Near(const Point& a, const Point& b, float tol)
{
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// True when every triangle of `got` is one of `want` (same corners in the same cyclic
// order, positions within tol) and both have as many triangles.
::testing::AssertionResult SameTriangles(const std::vector<std::array<Point, 3>>& got,
                                         const std::vector<std::array<Point, 3>>& want, float tol)
{
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << got.size() << " triangles, expected " << want.size();
    }
    // Each source triangle can be matched once only, so a triangle decoded twice needs two copies
    // in the source. As the sizes are equal, a match for each decoded triangle also means no
    // source triangle is left over.
    std::vector<bool> used(want.size(), false);
    for (std::size_t i = 0; i < got.size(); ++i) {
        bool found = false;
        for (std::size_t j = 0; j < want.size() && !found; ++j) {
            if (used[j]) {
                continue;
            }
            // Tries the three starting corners. Decoded A B C against source C A B matches at rot
            // 1, where the source reads A, B, C. Reversed winding A C B is no rotation of A B C,
            // so a flipped face does not match.
            for (int rot = 0; rot < 3 && !found; ++rot) {
                if (Near(got[i][0], want[j][rot], tol) && Near(got[i][1], want[j][(rot + 1) % 3], tol) &&
                    Near(got[i][2], want[j][(rot + 2) % 3], tol)) {
                    used[j] = found = true;
                }
            }
        }
        if (!found) {
            return ::testing::AssertionFailure()
                   << "triangle " << i << " (" << got[i][0][0] << " " << got[i][0][1] << " " << got[i][0][2]
                   << " ...) has no match in the IDTF source";
        }
    }
    return ::testing::AssertionSuccess();
}

// The parameter is a path relative to SamplesDir, or the placeholder from SampleFiles. Skipping in
// SetUp keeps the test body from running on either the placeholder or a file that has gone since
// registration.
class U3DSampleTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        if (GetParam() == "<none>" || !fs::exists(SamplesDir() / GetParam())) {
            GTEST_SKIP() << "no U3D samples in " << SamplesDir();
        }
    }
};

// Checks the decoded pools against each other without a reference file, so it covers samples that
// have no IDTF source too.
TEST_P(U3DSampleTest, ParsesCompletely)
{
    const std::string bytes = ReadBytes(SamplesDir() / GetParam());
    bool ok = false;
    const auto model = Parse(bytes, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(model->Nodes.empty());
    // Parse can succeed while single resources failed to decode; those are listed here with a
    // reason. Adding a failure for each one, rather than asserting an empty map, reports them all
    // in one run.
    for (const auto& [name, reason] : model->IncompleteResources) {
        ADD_FAILURE() << "resource '" << name << "' not decoded: " << reason;
    }
    for (const auto& [name, r] : model->Resources) {
        SCOPED_TRACE(name);
        // Every resolution step decoded, every element and index within its pool.
        EXPECT_TRUE(r->IsComplete()) << r->NumberOfPositions() << " of " << r->FinalMaximumResolution;
        EXPECT_EQ(r->NumberOfElements(), r->DeclaredElementCount);
        // Fixes the layout the index checks rely on: corners are stored element after element, for
        // a mesh three per face, so 12 faces need 36 entries.
        EXPECT_EQ(r->CornerPositions.size(), r->NumberOfElements() * r->CornersPerElement());
        // The assertion ends the whole test at the first bad index, which avoids one message per
        // corner when a pool is wrong.
        for (std::uint32_t p : r->CornerPositions) {
            ASSERT_LT(p, r->NumberOfPositions());
        }
        // Normals are three floats each, so 72 floats hold 24 normals and 23 is the last valid
        // index. The bound is applied to meshes only.
        for (std::uint32_t n : r->CornerNormals) {
            if (r->Kind == U3DSchema_ResourceKind::Mesh) {
                ASSERT_LT(n, r->Normals.size() / 3);
            }
        }
        // 0xFFFFFFFF marks a corner without a diffuse colour. Other values index a pool of four
        // floats per colour, alpha included.
        for (std::uint32_t d : r->CornerDiffuse) {
            ASSERT_TRUE(d == 0xFFFFFFFFu || d < r->DiffuseColors.size() / 4);
        }
        for (float v : r->Positions) {
            ASSERT_TRUE(std::isfinite(v));
        }
    }
}

// A sample with the IDTF source it was made from: beside it, or for the progressive twins
// in clod/ ("X.clod.u3d") the source of the scene in intel-testscenes/ ("X.idtf").
struct IdtfSample
{
    std::string U3D;
    // Relative to SamplesDir as well; empty beside the placeholder.
    std::string Idtf;
};

std::vector<IdtfSample> IdtfSamples()
{
    std::vector<IdtfSample> samples;
    for (const std::string& file : SampleFiles()) {
        const fs::path path(file);
        // Replaces the last extension only: "clod/X.clod.u3d" becomes "clod/X.clod.idtf", which is
        // why the progressive twins need the separate rule below.
        fs::path source = fs::path(file).replace_extension(".idtf");
        const std::string name = path.filename().string();
        const std::string twin = ".clod.u3d";
        // The length test comes first because the subtraction in compare would wrap for a name
        // shorter than the suffix. For "clod/box.clod.u3d" the name has 12 characters and the
        // suffix 9, so the first 3, "box", give "intel-testscenes/box.idtf".
        if (path.parent_path() == "clod" && name.size() > twin.size() &&
            name.compare(name.size() - twin.size(), twin.size(), twin) == 0) {
            source = fs::path("intel-testscenes") / (name.substr(0, name.size() - twin.size()) + ".idtf");
        }
        if (fs::exists(SamplesDir() / source)) {
            samples.push_back({file, source.string()});
        }
    }
    if (samples.empty()) {
        samples.push_back({"<none>", ""});
    }
    return samples;
}

// Only the placeholder needs a skip here, since IdtfSamples has already checked that the source
// exists.
class U3DIdtfSampleTest : public ::testing::TestWithParam<IdtfSample>
{
protected:
    void SetUp() override
    {
        if (GetParam().U3D == "<none>") {
            GTEST_SKIP() << "no U3D samples with IDTF sources in " << SamplesDir();
        }
    }
};

// Walks the source and looks up each entry in the model by name. A node or resource that exists
// only in the model is therefore not noticed.
TEST_P(U3DIdtfSampleTest, MatchesIdtfSource)
{
    test::IdtfDocument idtf;
    ASSERT_TRUE(idtf.Load((SamplesDir() / GetParam().Idtf).string()));
    const auto model = Parse(ReadBytes(SamplesDir() / GetParam().U3D));

    for (const auto& e : idtf.Root.Children) {
        if (e.Key == "NODE" && !e.Values.empty()) {
            const std::string name = e.Value("NODE_NAME");
            SCOPED_TRACE("node " + name);
            const U3DSchema_Node* node = model->FindNode(name);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(KindName(node->Kind()), e.Values[0]);
            // Parents are compared in order. The source writes "<NULL>" for the root, the model an
            // empty name, so the one is mapped to the other. A node without a PARENT_LIST must
            // have no parents in the model.
            std::vector<std::string> parents;
            if (const test::IdtfEntry* list = e.Child("PARENT_LIST")) {
                for (const auto& p : list->Children) {
                    if (p.Key == "PARENT") {
                        const std::string parent = p.Value("PARENT_NAME");
                        parents.push_back(parent == "<NULL>" ? std::string() : parent);
                    }
                }
            }
            // Has to stop the test on a mismatch, because the loop below indexes both lists with
            // one counter.
            ASSERT_EQ(node->Parents.size(), parents.size());
            for (std::size_t i = 0; i < parents.size(); ++i) {
                EXPECT_EQ(node->Parents[i].ParentName, parents[i]);
            }
            if (e.Values[0] == "MODEL") {
                EXPECT_EQ(node->ResourceName, e.Value("RESOURCE_NAME"));
            }
        }
        if (e.Key == "RESOURCE_LIST" && !e.Values.empty()) {
            for (const auto& res : e.Children) {
                if (res.Key != "RESOURCE") {
                    continue;
                }
                const std::string name = res.Value("RESOURCE_NAME");
                SCOPED_TRACE(e.Values[0] + " resource " + name);
                if (e.Values[0] == "MATERIAL") {
                    const U3DSchema_Material* m = model->FindMaterial(name);
                    ASSERT_NE(m, nullptr);
                    // Only properties that the source states are compared. The small tolerance
                    // allows for the source holding decimal text and the model binary floats.
                    if (const test::IdtfEntry* d = res.Child("MATERIAL_DIFFUSE")) {
                        ASSERT_EQ(d->Values.size(), 3u);
                        for (int k = 0; k < 3; ++k) {
                            EXPECT_NEAR(m->Diffuse[k], std::stof(d->Values[k]), 1e-5);
                        }
                    }
                    if (res.Child("MATERIAL_OPACITY") != nullptr) {
                        EXPECT_NEAR(m->Opacity, std::stof(res.Value("MATERIAL_OPACITY")), 1e-5);
                    }
                } else if (e.Values[0] == "SHADER") {
                    const U3DSchema_Shader* s = model->FindShader(name);
                    ASSERT_NE(s, nullptr);
                    EXPECT_EQ(s->MaterialName, res.Value("SHADER_MATERIAL_NAME"));
                } else if (e.Values[0] == "MODEL") {
                    const std::string type = res.Value("MODEL_TYPE");
                    // The block that holds the counts and lists is named after the type; a type
                    // other than MESH or LINE_SET is looked up as a point set.
                    const test::IdtfEntry* body =
                        res.Child(type == "MESH" ? "MESH" : (type == "LINE_SET" ? "LINE_SET" : "POINT_SET"));
                    ASSERT_NE(body, nullptr);
                    const U3DSchema_ModelResource* r = model->FindResource(name);
                    ASSERT_NE(r, nullptr);
                    const std::string countKey =
                        type == "MESH" ? "FACE_COUNT" : (type == "LINE_SET" ? "LINE_COUNT" : "POINT_COUNT");
                    EXPECT_EQ(r->NumberOfElements(), std::stoul(body->Value(countKey)));
                    EXPECT_EQ(r->NumberOfPositions(), std::stoul(body->Value("MODEL_POSITION_COUNT")));
                    const test::IdtfEntry* faces = body->Child("MESH_FACE_POSITION_LIST");
                    const test::IdtfEntry* positions = body->Child("MODEL_POSITION_LIST");
                    // Line sets and point sets are compared by counts alone, and so are large
                    // meshes, because SameTriangles compares triangles pairwise: 3000 faces
                    // already mean up to 9 million pairs.
                    if (type != "MESH" || faces == nullptr || positions == nullptr || r->NumberOfElements() > 3000) {
                        continue;
                    }
                    // The same triangles in space (the file reorders positions).
                    std::vector<Point> pool;
                    // The largest absolute coordinate scales the tolerance, since rounding errors
                    // grow with the size of the model. An extent of 250 allows 0.25 per axis;
                    // below 1 the allowance stays at 0.001.
                    float extent = 0;
                    for (std::size_t i = 0; i + 2 < positions->Body.size(); i += 3) {
                        pool.push_back({std::stof(positions->Body[i]), std::stof(positions->Body[i + 1]),
                                        std::stof(positions->Body[i + 2])});
                        for (float v : pool.back()) {
                            extent = std::max(extent, std::fabs(v));
                        }
                    }
                    std::vector<std::array<Point, 3>> want, got;
                    // Three indices make a face; the bound leaves out an incomplete group at the
                    // end. Source indices go through at(), so one outside the pool throws instead
                    // of reading past it.
                    for (std::size_t i = 0; i + 2 < faces->Body.size(); i += 3) {
                        want.push_back({pool.at(std::stoul(faces->Body[i])), pool.at(std::stoul(faces->Body[i + 1])),
                                        pool.at(std::stoul(faces->Body[i + 2]))});
                    }
                    auto at = [&](std::uint32_t p) {
                        return Point{r->Positions[3 * p], r->Positions[3 * p + 1], r->Positions[3 * p + 2]};
                    };
                    for (std::size_t f = 0; f < r->NumberOfElements(); ++f) {
                        got.push_back({at(r->CornerPositions[3 * f]), at(r->CornerPositions[3 * f + 1]),
                                       at(r->CornerPositions[3 * f + 2])});
                    }
                    EXPECT_TRUE(SameTriangles(got, want, 1e-3f * std::max(1.f, extent)));
                }
            }
        }
    }
}

// The test name of a sample path: its letters and digits, the rest as '_'.
std::string TestName(std::string n)
{
    // "clod/box.clod.u3d" becomes "clod_box_clod_u3d", as test names may not hold slashes or dots.
    // Names must also be unique within a suite, so two sample paths may not differ in punctuation
    // alone. The cast matters because isalnum is undefined for negative char values.
    for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return n;
}

// The file list is read from disk at registration, so a new sample gets its tests without a change
// here.
INSTANTIATE_TEST_SUITE_P(Samples, U3DSampleTest, ::testing::ValuesIn(SampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return TestName(param.param); });
INSTANTIATE_TEST_SUITE_P(Samples, U3DIdtfSampleTest, ::testing::ValuesIn(IdtfSamples()),
                         [](const ::testing::TestParamInfo<IdtfSample>& param) { return TestName(param.param.U3D); });

// Recomputes each face normal from the decoded positions and compares it with the decoded corner
// normals, so it needs no reference file. It finds normals attached to the wrong corners, which
// index range checks let through.
TEST(U3DSampleContent, ProgressiveNormalsOfAFlatBoxFollowItsFaces)
{
    // Every corner of the box has the normal of its face (36 normals in the source).
    const fs::path path = SamplesDir() / "intel-testscenes/box.u3d";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    const auto model = Parse(ReadBytes(path));
    const U3DSchema_ModelResource* r = model->FindResource("Box01");
    ASSERT_NE(r, nullptr);
    // 36 is three corners for each of 12 triangles.
    ASSERT_EQ(r->CornerNormals.size(), 36u);
    for (std::size_t f = 0; f < r->NumberOfElements(); ++f) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) {
                p[k][c] = r->Positions[3 * r->CornerPositions[3 * f + k] + c];
            }
        }
        const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The cross product of two edges from corner 0, which points to the side from which the
        // corners run counterclockwise. Corners (0,0,0), (1,0,0), (0,1,0) give a = (1,0,0), b =
        // (0,1,0) and n = (0,0,1).
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A face without area has length 0 and turns n into NaN; the comparison below is then
        // false and the test fails, as it should for a box.
        for (float& v : n) {
            v /= len;
        }
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = r->CornerNormals[3 * f + k];
            const float dot = r->Normals[3 * i] * n[0] + r->Normals[3 * i + 1] * n[1] + r->Normals[3 * i + 2] * n[2];
            // For unit vectors 0.99 allows about 8 degrees. The normal of an adjacent box face
            // would give 0, and one averaged over the three faces at a box corner about 0.58.
            EXPECT_GT(dot, 0.99f) << "face " << f << " corner " << k;
        }
    }
}

// How many corners of a mesh show each diffuse colour (in hundredths).
std::map<std::array<int, 3>, std::size_t> CornerColorCounts(const U3DSchema_ModelResource& r)
{
    std::map<std::array<int, 3>, std::size_t> counts;
    for (std::uint32_t d : r.CornerDiffuse) {
        if (d != 0xFFFFFFFFu) {
            std::array<int, 3> c;
            for (int k = 0; k < 3; ++k) {
                // Rounding makes colours that differ by float noise share a key: 0.498 and 0.5
                // both become 50. Alpha is left out.
                c[k] = static_cast<int>(std::lround(r.DiffuseColors[4 * d + k] * 100));
            }
            ++counts[c];
        }
    }
    return counts;
}

// The diffuse colour (in hundredths) of every corner of a mesh, keyed by the corner's
// position and those of the face's next two corners (in thousandths), so that two meshes
// that number positions and faces differently can be compared corner by corner.
using CornerKey = std::array<std::array<long, 3>, 3>;
// Each face gives three entries, one led by each corner: A B C yields the keys ABC, BCA and CAB.
// The corner a face starts with therefore does not matter, but its winding does.
std::map<CornerKey, std::array<long, 3>> CornerColors(const U3DSchema_ModelResource& r)
{
    auto scaled = [](const std::vector<float>& pool, std::size_t at, float scale) {
        return std::array<long, 3>{std::lround(pool[at] * scale), std::lround(pool[at + 1] * scale),
                                   std::lround(pool[at + 2] * scale)};
    };
    std::map<CornerKey, std::array<long, 3>> colors;
    for (std::size_t f = 0; f < r.NumberOfElements(); ++f) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Throws if the mesh has fewer corner colours than corners, so a mesh without colours
            // cannot pass as one with nothing to compare.
            const std::uint32_t d = r.CornerDiffuse.at(3 * f + k);
            if (d == 0xFFFFFFFFu) {
                continue;
            }
            const CornerKey key{scaled(r.Positions, 3 * r.CornerPositions[3 * f + k], 1000),
                                scaled(r.Positions, 3 * r.CornerPositions[3 * f + (k + 1) % 3], 1000),
                                scaled(r.Positions, 3 * r.CornerPositions[3 * f + (k + 2) % 3], 1000)};
            // Faces with the same three corner positions in the same cyclic order share their
            // keys, and the later face overwrites the earlier one.
            colors[key] = scaled(r.DiffuseColors, 4 * d, 100);
        }
    }
    return colors;
}

// Returns the first mesh with faces in the order of the resource map, or null if there is none.
// The model owns the result, so the caller must keep the model alive while using it.
const U3DSchema_ModelResource* OnlyMesh(const U3DBase_Model& model)
{
    for (const auto& [name, r] : model.Resources) {
        if (r->Kind == U3DSchema_ResourceKind::Mesh && r->NumberOfElements() > 0) {
            return r.get();
        }
    }
    return nullptr;
}

// Progressive meshes send new colours blue first, predict them from the distinct colours at
// the split position, and point at those distinct colours by local indices: a wrong order,
// average or local list shows as wrong corner colours.
TEST(U3DProgressiveColors, MatchTheIdtfSource)
{
    const fs::path path = SamplesDir() / "clod/box_vertex_color.clod.u3d";
    const fs::path idtfPath = SamplesDir() / "intel-testscenes/box_vertex_color.idtf";
    test::IdtfDocument idtf;
    // The source is loaded only once the sample is known to exist; if either is absent the test is
    // skipped.
    if (!fs::exists(path) || !idtf.Load(idtfPath.string())) {
        GTEST_SKIP() << "no " << path << " or " << idtfPath;
    }
    const test::IdtfEntry* mesh = nullptr;
    for (const auto& e : idtf.Root.Children) {
        if (e.Key == "RESOURCE_LIST" && !e.Values.empty() && e.Values[0] == "MODEL") {
            mesh = e.Child("RESOURCE")->Child("MESH");
        }
    }
    ASSERT_NE(mesh, nullptr);
    // Also reads the index lists, as floats. Floats hold whole numbers exactly up to 16,777,216,
    // so converting these indices back loses nothing.
    auto numbers = [&](const char* key) {
        std::vector<float> v;
        for (const auto& t : mesh->Child(key)->Body) {
            v.push_back(std::stof(t));
        }
        return v;
    };
    // The source as a resource: its positions, its colours (alpha 1) and per face corner
    // the position and the colour.
    U3DSchema_ModelResource source;
    source.Positions = numbers("MODEL_POSITION_LIST");
    const std::vector<float> colors = numbers("MODEL_DIFFUSE_COLOR_LIST");
    for (std::size_t i = 0; i + 2 < colors.size(); i += 3) {
        // The source lists three components per colour; the added alpha gives the stride of four
        // that CornerColors uses.
        source.DiffuseColors.insert(source.DiffuseColors.end(), {colors[i], colors[i + 1], colors[i + 2], 1.f});
    }
    for (float v : numbers("MESH_FACE_POSITION_LIST")) {
        source.CornerPositions.push_back(static_cast<std::uint32_t>(v));
    }
    for (float v : numbers("MESH_FACE_DIFFUSE_COLOR_LIST")) {
        source.CornerDiffuse.push_back(static_cast<std::uint32_t>(v));
    }
    // One entry with shading id 0 per triangle, so 36 corners give 12.
    source.ElementShading.assign(source.CornerPositions.size() / 3, 0);
    // Also rules out an empty comparison, since two empty colour maps would be equal.
    ASSERT_EQ(source.CornerDiffuse.size(), 36u);

    const auto model = Parse(ReadBytes(path));
    const U3DSchema_ModelResource* r = OnlyMesh(*model);
    ASSERT_NE(r, nullptr);
    // Comparing whole maps also finds corners that are present or coloured on one side only.
    EXPECT_EQ(CornerColors(*r), CornerColors(source));
}

// Compares two encodings of one model through the number of corners per colour. Positions play no
// part, so the meshes may order vertices and faces differently, but colours swapped between
// equally many corners would not show.
TEST(U3DProgressiveColors, MatchTheBaseMeshTwin)
{
    const fs::path clod = SamplesDir() / "clod/VertexColor.clod.u3d";
    const fs::path base = SamplesDir() / "clod/VertexColor.base.u3d";
    if (!fs::exists(clod) || !fs::exists(base)) {
        GTEST_SKIP() << "no " << clod << " or " << base;
    }
    const auto progressive = Parse(ReadBytes(clod));
    const auto twin = Parse(ReadBytes(base));
    const U3DSchema_ModelResource* r = progressive->FindResource("teapot");
    const U3DSchema_ModelResource* t = twin->FindResource("teapot");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(t, nullptr);
    // Without colours in the twin both counts could be empty and match without having tested
    // anything.
    ASSERT_FALSE(t->CornerDiffuse.empty());
    // Every colour on as many corners as in the twin.
    EXPECT_EQ(CornerColorCounts(*r), CornerColorCounts(*t));
}

TEST(U3DSampleContent, DiceHasTwentyTwoMeshes)
{
    const fs::path path = SamplesDir() / "dice.u3d";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    const auto model = Parse(ReadBytes(path));
    std::size_t meshes = 0;
    for (const auto& [name, r] : model->Resources) {
        // Resources without faces are not counted, so the number stands for meshes that were
        // really decoded.
        if (r->Kind == U3DSchema_ResourceKind::Mesh && r->NumberOfElements() > 0) {
            ++meshes;
        }
    }
    EXPECT_EQ(meshes, 22u);
}

} // namespace
