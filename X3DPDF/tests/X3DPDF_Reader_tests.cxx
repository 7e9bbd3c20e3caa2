// The 3D PDF reader end to end: our own documents read back, sample files of other
// programs (checked against an independent U3D decoder), and the reader's states.
#include "ReadTestSupport.hxx"
#include "TestModels.hxx"

#include "X3DPDF/X3DPDF_Reader.hxx"
#include "X3DPDF/X3DPDF_ReaderImpl.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

using namespace morva;
using morva::testsupport::TempFolder;

namespace {

// A "Plate" (two triangles) placed once and a "Box" (twelve) placed twice, under "Root".
ModelData_Model RoundTripModel()
{
    ModelData_Part plate("Plate");
    // Four corners of a square, split along the diagonal from corner 0 to corner 2 into two
    // triangles.
    plate.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, {0, 1, 2, 0, 2, 3})));
    plate.SetAppearance(ModelData_Appearance(ModelData_Color(1.0f, 0.0f, 0.0f)));
    const ModelData_Part box = test::BoxPart("Box", ModelData_Color(0.0f, 0.5f, 1.0f), 1.0f);

    ModelData_Assembly root("Root");
    root.AddInstance(plate, "PlateAtOrigin");
    // The two placements of the box share one part and differ only in their transformation, so the
    // test can tell occurrences from parts.
    root.AddInstance(box, ModelData_Transformation(ModelData_Vector(0, 0, 1)), "BoxLow");
    root.AddInstance(box, ModelData_Transformation(ModelData_Vector(2, 2, 1)), "BoxHigh");
    ModelData_Model model("written");
    model.AddRoot(root);
    return model;
}

struct ReadResult
{
    bool transferred = false;
    ModelData_Model model;
};

// A failed read is recorded but does not stop the function. The callers therefore assert
// `transferred` before they look at the model.
ReadResult ReadPdf(const std::string& path)
{
    X3DPDF_Reader reader;
    EXPECT_TRUE(reader.ReadFile(Base_UTF16String(path)));
    ReadResult result;
    result.transferred = reader.Transfer(result.model);
    return result;
}

// The text between the first pair of single quotes at or after `from`.
std::string Quoted(const std::string& text, std::size_t from)
{
    // In "node 'Box' ..." the quotes are at 5 and 9, which gives the 3 characters from 6. Both
    // quotes have to be there, and a name that contains one would be cut short.
    const std::size_t open = text.find('\'', from);
    const std::size_t close = text.find('\'', open + 1);
    return text.substr(open + 1, close - open - 1);
}

// Part names without a trailing "_<number>", with their triangle counts, sorted.
std::vector<std::pair<std::string, std::size_t>> BaseNames(std::vector<std::pair<std::string, std::size_t>> parts)
{
    for (auto& part : parts) {
        std::string& name = part.first;
        // Only the last underscore counts: "Box_12" becomes "Box", while "Box_1_2" becomes
        // "Box_1".
        const std::size_t underscore = name.find_last_of('_');
        // The check of the length keeps "Box_" whole. Its empty tail contains no character other
        // than digits and would otherwise pass as a number.
        if (underscore != std::string::npos && underscore + 1 < name.size() &&
            name.find_first_not_of("0123456789", underscore + 1) == std::string::npos) {
            name.erase(underscore);
        }
    }
    // Sorted after the cutting, which can change the order, so that two lists compare equal
    // whatever order their parts came in.
    std::sort(parts.begin(), parts.end());
    return parts;
}

// Compares all four channels with a small tolerance, as a value like 0.5 may come back slightly
// rounded.
bool SameColour(const ModelData_Color& a, const ModelData_Color& b)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::abs(a.Value(i) - b.Value(i)) > 1e-3f) {
            return false;
        }
    }
    return true;
}

// The tests of this fixture share one file, so none of them may change it. A test that needs
// another name or content works on a copy.
class X3DPDFReader : public ::testing::Test
{
protected:
    // Our writer's document of RoundTripModel, written once for the suite.
    static const std::string& WrittenFile()
    {
        // Static, and created before the path, so that the folder stays until the program ends and
        // the file is there for later tests.
        static TempFolder theFolder;
        static const std::string thePath = [] {
            const std::string path = theFolder.File("roundtrip.pdf").string();
            test::WriteModelPdf(RoundTripModel(), path);
            return path;
        }();
        return thePath;
    }
};

TEST_F(X3DPDFReader, ReadsBackWhatTheWriterWrote)
{
    const ReadResult read = ReadPdf(WrittenFile());
    ASSERT_TRUE(read.transferred);

    // Built anew rather than kept from the writing, so it shows what the model holds by
    // definition.
    const test::ModelSummary written = test::Summarize(RoundTripModel());
    const test::ModelSummary back = test::Summarize(read.model);
    // The U3D stream holds one model node per placement, named after the part with a
    // number appended: every placement comes back as a part of its own.
    EXPECT_EQ(BaseNames(back.occurrences), BaseNames(written.occurrences));
    // One plate and two boxes, written out as numbers so that the check does not rest on the
    // summary of the written model.
    EXPECT_EQ(back.triangleOccurrences, 2u + 12u + 12u);
    EXPECT_DOUBLE_EQ(back.coordinateSum, written.coordinateSum);
    // ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(back.colours.size(), written.colours.size());
    for (std::size_t i = 0; i < back.colours.size(); ++i) {
        EXPECT_TRUE(SameColour(back.colours[i], written.colours[i])) << "colour of part occurrence " << i;
    }
    // The assembly and the instance names are kept as the names of groups.
    for (const char* name : {"Root", "PlateAtOrigin", "BoxLow", "BoxHigh"}) {
        EXPECT_NE(std::find(back.assemblies.begin(), back.assemblies.end(), name), back.assemblies.end()) << name;
    }

    // The reader names the model with an empty name and records its fixed file units.
    EXPECT_TRUE(read.model.Name().IsEmpty());
    EXPECT_EQ(read.model.OriginalLengthUnit(), Base_LU_Meters);
    EXPECT_EQ(read.model.OriginalAngleUnit(), Base_AU_Radians);
}

TEST_F(X3DPDFReader, ChecksNoFileExtension)
{
    TempFolder folder;
    const auto renamed = folder.File("model.bin");
    // A copy, since renaming the file would take it away from the other tests.
    std::filesystem::copy_file(WrittenFile(), renamed);
    const ReadResult read = ReadPdf(renamed.string());
    ASSERT_TRUE(read.transferred);
    EXPECT_EQ(test::Summarize(read.model).partOccurrences, 3u);
}

// Samples written by other programs: what their scene graphs hold.
struct SampleCase
{
    const char* file;
    std::size_t roots;
    // Counts placements, while `uniqueParts` counts the parts behind them. A box of 12 triangles
    // placed twice has 2 occurrences, 1 part and 24 triangle occurrences.
    std::size_t partOccurrences;
    std::size_t uniqueParts;
    std::size_t triangleOccurrences;
};

class X3DPDFReaderSamples : public ::testing::TestWithParam<SampleCase>
{};

TEST_P(X3DPDFReaderSamples, ReadsTheSceneGraph)
{
    const SampleCase& c = GetParam();
    MORVA_SAMPLE_OR_SKIP(path, std::string("pdf/") + c.file);
    const ReadResult read = ReadPdf(path);
    ASSERT_TRUE(read.transferred);
    const test::ModelSummary s = test::Summarize(read.model);
    EXPECT_EQ(s.roots, c.roots);
    EXPECT_EQ(s.partOccurrences, c.partOccurrences);
    // The map has one entry for each different part, so its size is the number of unique parts.
    EXPECT_EQ(s.partTriangles.size(), c.uniqueParts);
    EXPECT_EQ(s.triangleOccurrences, c.triangleOccurrences);
}

// The name function at the end gives each sample its own test name. Among the counts, 7938 is 2 x
// 63 x 63, two triangles for each cell between 64 x 64 points.
INSTANTIATE_TEST_SUITE_P(
    Samples, X3DPDFReaderSamples,
    ::testing::Values(SampleCase{"dice3d.pdf", 1, 22, 22, 4716},
                      SampleCase{"intel-testscenes/box.pdf", 1, 1, 1, 12},
                      // one node with two parents: one part, placed twice
                      SampleCase{"intel-testscenes/mp_box.pdf", 2, 2, 1, 24},
                      SampleCase{"intel-testscenes/multiparent_anim.pdf", 3, 5, 2, 3852},
                      SampleCase{"intel-testscenes/box_group.pdf", 1, 2, 1, 24},
                      SampleCase{"intel-testscenes/plane64x64.pdf", 1, 1, 1, 7938},
                      // a line set: a part without triangles
                      SampleCase{"intel-testscenes/lineset.pdf", 1, 1, 1, 0}),
    [](const ::testing::TestParamInfo<SampleCase>& param) {
        // The folder and the extension are dropped, so two samples with the same file name in
        // different folders would clash: GoogleTest needs unique names.
        std::string name = std::filesystem::path(param.param.file).stem().string();
        for (char& ch : name) {
            // GoogleTest allows only letters, digits and underscores here. The cast is needed
            // because isalnum is undefined for negative values, which a plain char may have.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// Every U3D sample against the independent decoder: each model node that it lists is a
// part of the read model, and a mesh's declared face count is the part's triangle count.
TEST(X3DPDFReaderOutsideTool, PartsMatchTheModelNodesOfEveryU3DSample)
{
    const std::string tool = std::string(MORVA_TOOLS_DIR) + "/u3d-inspect.py";
    MORVA_SAMPLE_OR_SKIP(folder, "pdf/intel-testscenes");
    // The comparison needs both the script and an interpreter. Without them the test is skipped,
    // not failed.
    if (!std::filesystem::exists(tool) || !test::HaveTool("python3")) {
        GTEST_SKIP() << "python3 or " << tool << " not available";
    }
    TempFolder temp;
    // Counts the compared files, so that an empty folder cannot make the test pass.
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pdf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        // The same temporary file is written again for every sample.
        const std::string u3d = temp.File("stream.u3d").string();
        test::WriteBytes(u3d, test::First3DStream(entry.path().string()));
        // The quotes keep the shell from splitting paths that contain spaces.
        const test::CommandResult inspected = test::RunCommand("python3 '" + tool + "' '" + u3d + "'");

        // node 'NAME' parents=[...] resource='RES' ...; mesh 'RES' faces=N ...
        std::map<std::string, std::string> modelNodes;
        std::map<std::string, std::size_t> meshFaces;
        std::istringstream lines(inspected.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos) {
                continue;
            }
            const std::string text = line.substr(start);
            // Nodes without a resource, such as groups, are passed over, because only model nodes
            // become parts. The line "node 'A' parents=[...] resource='M'" is stored as A with the
            // resource M.
            if (text.rfind("node '", 0) == 0 && text.find(" resource='") != std::string::npos) {
                const std::string name = Quoted(text, 0);
                modelNodes[name] = Quoted(text, text.find(" resource='"));
            } else if (text.rfind("mesh '", 0) == 0) {
                const std::size_t faces = text.find(" faces=");
                // Skips the 7 characters of " faces=". stoul stops at the first character that is
                // not a digit, so the rest of the line does no harm.
                meshFaces[Quoted(text, 0)] = std::stoul(text.substr(faces + 7));
            }
        }

        const ReadResult read = ReadPdf(entry.path().string());
        ASSERT_TRUE(read.transferred);
        const test::ModelSummary s = test::Summarize(read.model);
        // A set, because std::includes below needs both ranges sorted in the same way.
        std::set<std::string> parts;
        for (const auto& [name, triangles] : s.partTriangles) {
            parts.insert(name);
        }
        std::set<std::string> nodes;
        for (const auto& [name, resource] : modelNodes) {
            nodes.insert(name);
            const auto mesh = meshFaces.find(resource);
            const auto part = s.partTriangles.find(name);
            // Two kinds of node are passed over: those whose resource is not listed as a mesh, and
            // those that share a part named after another node.
            if (mesh != meshFaces.end() && part != s.partTriangles.end()) {
                EXPECT_EQ(part->second, mesh->second) << "triangles of " << name;
            }
        }
        // Model nodes that show one resource with the same shading share a part, named
        // after the first of them: every part is a node, every node a placement.
        EXPECT_TRUE(std::includes(nodes.begin(), nodes.end(), parts.begin(), parts.end()));
        // An empty set is included in any other, so the check above would accept a read that lost
        // every part.
        EXPECT_FALSE(parts.empty() && !nodes.empty());
        // Not an equality, since a node with several parents is placed once under each of them.
        EXPECT_GE(s.partOccurrences, nodes.size());
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(X3DPDFReaderPRC, ReadsThePRCSamples)
{
    for (const char* file : {"cube_tess_3dannot.pdf", "sphere_tess_3dannot.pdf", "scene_tess_3dannot.pdf"}) {
        SCOPED_TRACE(file);
        MORVA_SAMPLE_OR_SKIP(path, std::string("pdf/prc-annotations/") + file);
        const ReadResult read = ReadPdf(path);
        ASSERT_TRUE(read.transferred);
        const test::ModelSummary s = test::Summarize(read.model);
        // The counts are only required to be above zero, so this checks that geometry arrives, not
        // how much.
        EXPECT_GT(s.partOccurrences, 0u);
        EXPECT_GT(s.triangleOccurrences, 0u);
        EXPECT_EQ(read.model.OriginalLengthUnit(), Base_LU_Meters);
    }
}

TEST(X3DPDFReaderPRC, RejectedPRCDataIsReadButGivesNoModel)
{
    TempFolder folder;
    const auto path = folder.File("bad-prc.pdf");
    test::TestAnnotation annotation;
    // The first three bytes mark the data as PRC, and nothing after them can be parsed. ReadFile
    // still accepts the document, and the failure shows only in Transfer.
    annotation.data = "PRC and nothing that parses";
    annotation.streamSubtype = "/PRC";
    test::WriteTestPdf(path, {test::TestPage({annotation})});

    X3DPDF_Reader reader;
    EXPECT_TRUE(reader.ReadFile(Base_UTF16String(path.string())));
    ModelData_Model model("mine");
    // A copy counts as the same model for IsSameAs, so the check at the end tells whether Transfer
    // put another model in its place.
    const ModelData_Model before = model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsSameAs(before));
}

TEST(X3DPDFReaderStates, TransferBeforeAnyReadLeavesTheModelAlone)
{
    X3DPDF_Reader reader;
    ModelData_Model model("mine");
    model.AddRoot(ModelData_Assembly("Kept"));
    const ModelData_Model before = model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsSameAs(before));
    // The identity alone would not show a root added to or removed from the same model, so the
    // number of roots is checked as well.
    EXPECT_EQ(model.NumberOfRoots(), 1u);
}

TEST_F(X3DPDFReader, EachTransferGivesANewModelThatReplacesTheCallers)
{
    X3DPDF_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(WrittenFile())));

    ModelData_Model first("mine");
    first.AddRoot(ModelData_Assembly("Old1"));
    first.AddRoot(ModelData_Assembly("Old2"));
    // Keeps the original model in reach after Transfer has replaced `first`, to show that its two
    // roots are untouched.
    const ModelData_Model callers = first;
    ASSERT_TRUE(reader.Transfer(first));
    EXPECT_FALSE(first.IsSameAs(callers));
    EXPECT_EQ(callers.NumberOfRoots(), 2u); // the caller's model is released, not merged into
    ModelData_Model second;
    ASSERT_TRUE(reader.Transfer(second));
    EXPECT_FALSE(first.IsSameAs(second));

    const test::ModelSummary a = test::Summarize(first);
    const test::ModelSummary b = test::Summarize(second);
    EXPECT_EQ(a.roots, b.roots);
    // The two models are separate objects, but both come from the same parsed document and must
    // have equal parts.
    EXPECT_EQ(a.partTriangles, b.partTriangles);
    EXPECT_EQ(second.OriginalLengthUnit(), Base_LU_Meters);
}

TEST_F(X3DPDFReader, AConversionWithoutNodesGivesFalseAndAnEmptyModel)
{
    // A U3D stream of the file header block alone: parsed, but without any node.
    const std::string u3d = test::First3DStream(WrittenFile());
    // The fixed part of a U3D block takes 12 bytes, read below: the type, the size of the data and
    // the size of the metadata, 4 bytes each.
    ASSERT_GE(u3d.size(), 12u);
    std::uint32_t dataSize = 0;
    std::uint32_t metaSize = 0;
    // memcpy, because the position in the string need not be aligned for a 32-bit integer. The
    // file stores the numbers in little-endian order, so the host is taken to do the same.
    std::memcpy(&dataSize, u3d.data() + 4, 4);
    std::memcpy(&metaSize, u3d.data() + 8, 4);
    // U3D fills up data and metadata to a multiple of 4 bytes, which the stored sizes leave out: 5
    // becomes 8, and 8 stays 8.
    const auto padded = [](std::uint32_t n) { return (n + 3u) & ~3u; };
    std::string headerOnly = u3d.substr(0, 12 + padded(dataSize) + padded(metaSize));
    const std::uint64_t fileSize = headerOnly.size();
    // The header still gives the size of the whole stream, so it has to be set to the shortened
    // size. The first 12 skips the fixed part of the block, the second the three 4-byte fields
    // before the size.
    std::memcpy(&headerOnly[12 + 12], &fileSize, 8); // version, profile, declaration size, file size

    TempFolder folder;
    const auto path = folder.File("no-nodes.pdf");
    test::TestAnnotation annotation;
    annotation.data = headerOnly;
    test::WriteTestPdf(path, {test::TestPage({annotation})});

    X3DPDF_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.string())));
    ModelData_Model model("mine");
    model.AddRoot(ModelData_Assembly("Kept"));
    const ModelData_Model callers = model;
    EXPECT_FALSE(reader.Transfer(model));
    // Unlike a Transfer before any read, this one does replace the caller's model, though it
    // returns false. The "Kept" root is gone from it.
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_FALSE(model.IsSameAs(callers));
}

TEST_F(X3DPDFReader, TheU3DParseReportsToTheReadersProgress)
{
    X3DPDF_Reader reader;
    double last = 0;
    // The callback writes to `last` by reference, so the variable has to live as long as the
    // reader may report.
    reader.ProgressStatus().Register([&last](double value) { last = value; });
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(WrittenFile())));
    EXPECT_GT(last, 0.0);

    // A cancel stops the read with false, before it or at its first report.
    X3DPDF_Reader cancelled;
    cancelled.ProgressStatus().Cancel();
    // A cancel is not an error: the read returns false and raises nothing, and there is no
    // document for Transfer afterwards.
    EXPECT_FALSE(cancelled.ReadFile(Base_UTF16String(WrittenFile())));
    ModelData_Model model;
    EXPECT_FALSE(cancelled.Transfer(model));

    X3DPDF_Reader midway;
    double atCancel = 0;
    midway.ProgressStatus().Register([&midway, &atCancel](double value) {
        // Cancels at the first report and remembers its value. A first report of 0 would leave the
        // variable at 0 and the branch open for the next one, so the value checked below is the
        // first above zero.
        if (atCancel == 0) {
            atCancel = value;
            midway.ProgressStatus().Cancel();
        }
    });
    EXPECT_FALSE(midway.ReadFile(Base_UTF16String(WrittenFile())));
    EXPECT_GT(atCancel, 0.0);
    // Below 100, so the read was stopped on the way and not after its last step.
    EXPECT_LT(atCancel, 100.0);
    EXPECT_FALSE(midway.Transfer(model));
}

TEST_F(X3DPDFReader, AFailedReadKeepsTheEarlierDocument)
{
    TempFolder folder;
    const auto broken = folder.File("broken.pdf");
    // Has the header of a PDF but no objects, table or trailer that could be recovered.
    test::WriteBytes(broken, "%PDF-1.6\nnot really a PDF\n");
    const auto no3D = folder.File("no3d.pdf");
    // A well-formed document whose only page has no annotation, so it fails for want of a model
    // and not because of damage.
    test::WriteTestPdf(no3D, {test::TestPage{}});

    X3DPDF_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(WrittenFile())));
    // Any error will do here, because the test is about what the reader still holds afterwards.
    // The three reads fail in three different ways.
    EXPECT_ANY_THROW(reader.ReadFile(Base_UTF16String(broken.string())));
    EXPECT_THROW(reader.ReadFile(Base_UTF16String(no3D.string())), BaseError_MissingModel);
    EXPECT_ANY_THROW(reader.ReadFile(Base_UTF16String(folder.File("missing.pdf").string())));

    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    // The three placements of the shared file, so the model comes from the first read.
    EXPECT_EQ(test::Summarize(model).partOccurrences, 3u);
}

TEST_F(X3DPDFReader, FixedValuesStayTheSameBeforeAndAfterReads)
{
    X3DPDF_Reader reader;
    // Run before any read, after a good one and after a failed one. The ASSERT inside leaves only
    // the lambda, and the test goes on.
    const auto check = [&reader] {
        EXPECT_EQ(reader.FrameVersion(), 50.0f);
        const std::vector<int, Base_Allocator<int>> codes = reader.FeatureCodes();
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0], 112);
    };
    check();
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(WrittenFile())));
    check();
    EXPECT_ANY_THROW(reader.ReadFile(Base_UTF16String("/nonexistent/folder/file.pdf")));
    check();
}

TEST_F(X3DPDFReader, ParametersAreSharedAndShowOnlyInTheUsageEvent)
{
    X3DPDF_Reader plain;
    X3DPDF_Reader inches;
    X3DPDF_ReaderParameters shared;
    // The reader and `shared` refer to the same parameters from here on. The next lines show it
    // both ways: a change made to `shared` appears in the reader, and one made through the reader
    // appears in `shared`.
    inches.SetParameters(shared);
    shared.SetLengthUnit(Base_LU_Inches);
    EXPECT_EQ(inches.Parameters().LengthUnit(), Base_LU_Inches);
    inches.Parameters().SetScale(3.0);
    EXPECT_EQ(shared.Scale(), 3.0);
    // A reader that was given no parameters has its own, which still hold the default unit.
    EXPECT_EQ(plain.Parameters().LengthUnit(), Base_LU_Meters);

    const std::string file = WrittenFile(); // written first: the write records an event of its own
    auto& analytics = Base_AnalyticsCollector::GlobalInstance();
    // The collector is global and may hold events of earlier tests, which would spoil the exact
    // count below.
    analytics.Clear();
    ASSERT_TRUE(plain.ReadFile(Base_UTF16String(file)));
    ASSERT_TRUE(inches.ReadFile(Base_UTF16String(file)));
    // A read that fails is recorded as well.
    EXPECT_ANY_THROW(inches.ReadFile(Base_UTF16String("/nonexistent/file.pdf")));
    const std::vector<Base_AnalyticsCollector::Event> events = analytics.Events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) {
        EXPECT_EQ(event.params.at("format"), "3dpdf");
    }
    // The events follow the order of the reads, and the unit is recorded as the number of its
    // enumerator, written as text.
    EXPECT_EQ(events[0].params.at("reader.lengthUnit"), std::to_string(Base_LU_Meters));
    EXPECT_EQ(events[1].params.at("reader.lengthUnit"), std::to_string(Base_LU_Inches));
    // The failed read was made by the second reader, so it too carries inches.
    EXPECT_EQ(events[2].params.at("reader.lengthUnit"), std::to_string(Base_LU_Inches));

    // The conversion does not use the reader's parameters (the scale of 3 among them).
    ModelData_Model a;
    ModelData_Model b;
    ASSERT_TRUE(plain.Transfer(a));
    ASSERT_TRUE(inches.Transfer(b));
    EXPECT_EQ(test::Summarize(a).partTriangles, test::Summarize(b).partTriangles);
    // Triangle counts would be the same at any scale. The sum of the coordinates would not, so
    // this line is the one that would notice a scale of 3.
    EXPECT_DOUBLE_EQ(test::Summarize(a).coordinateSum, test::Summarize(b).coordinateSum);
    EXPECT_EQ(b.OriginalLengthUnit(), Base_LU_Meters);
}

} // namespace
