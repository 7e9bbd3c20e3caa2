// The 3D PDF writer end to end: Transfer's steps and failures, WriteFile's output, and
// the written files checked with QPDF and outside tools.
#include "TestModels.hxx"
#include "MorvaTest_LogCapture.hxx"
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"
#include "X3DPDF/X3DPDF_WriterImpl.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_U3DHelper.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Version.hxx>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace morva;
using morva::testsupport::TempFolder;

namespace {

// Two cube instances; with `labels`, the root carries one billboard text.
ModelData_Model SmallModel(bool labels)
{
    // One part is placed twice, the second time moved by 2 along x, so the model has shared
    // geometry as well as a transformation.
    ModelData_Part cube = test::BoxPart("Cube", ModelData_Color(0.2f, 0.4f, 0.8f));
    ModelData_Assembly root("Root");
    root.AddInstance(cube, "Left");
    root.AddInstance(cube, ModelData_Transformation(ModelData_Vector(2, 0, 0)), "Right");
    if (labels) {
        test::AddBillboardText(root, "roughness", "Ra 1.6", ModelData_Point(1, 0.5, 2), 0.001f);
    }
    ModelData_Model model("small");
    model.AddRoot(root);
    return model;
}

// A flat grid of n x n vertices (2 (n-1)^2 triangles): n = 200 makes a U3D stream of
// more than one megabyte, which the 3D stream's encoder cuts into several pieces.
ModelData_Model GridModel(int n)
{
    // The heights run from 0 to 4 in a repeating pattern: the vertex at i = 1, j = 2 gets (7 + 6)
    // % 5 = 3. Vertices are stored row by row, which the index arithmetic below relies on.
    std::vector<float> p;
    std::vector<std::int32_t> t;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            p.insert(p.end(), {float(j), float(i), float((i * 7 + j * 3) % 5)});
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            // The corners of one cell: a, its right neighbour b, and c and d in the next row. For
            // n = 200 the first cell has a = 0, b = 1, c = 200, d = 201 and gives the triangles 0,
            // 1, 200 and 1, 201, 200, which share the edge b-c and turn the same way.
            const std::int32_t a = i * n + j, b = a + 1, c = a + n, d = c + 1;
            t.insert(t.end(), {a, b, c, b, d, c});
        }
    }
    ModelData_Part part("Grid");
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(p, t)));
    ModelData_Assembly root("Root");
    root.AddInstance(part, "Grid");
    ModelData_Model model("grid");
    model.AddRoot(root);
    return model;
}

std::string DataOf(const std::shared_ptr<Buffer>& buffer)
{
    // The length comes from the buffer, not from a terminator, so zero bytes inside binary data
    // are kept.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// qpdf's structure and linearization checks of a written file, when qpdf is installed.
void ExpectQpdfAccepts(const std::filesystem::path& path)
{
    // A plain return, not a skip, so a test that calls this still passes or fails by its own
    // checks where the tool is absent.
    if (!test::HaveTool("qpdf")) {
        return;
    }
    for (const char* check : {"--check", "--check-linearization"}) {
        const auto result = test::RunCommand(std::string("qpdf ") + check + " '" + path.string() + "'");
        EXPECT_EQ(result.status, 0) << check << ": " << result.output;
    }
}

// The raw bytes are kept beside the parsed document because the header lines and the file's first
// bytes can be checked only there.
struct Written
{
    test::ReadBack pdf;
    std::string bytes;
};

Written ReadFile(const std::filesystem::path& path)
{
    Written w;
    w.bytes = test::ReadBytes(path);
    w.pdf = test::ReadPdf(w.bytes);
    return w;
}

// The handle refers to an object of the document held in w, so w must live as long as the handle
// is used. A temporary is enough when the whole use stands in one expression.
QPDFObjectHandle FirstPage(const Written& w)
{
    return QPDFPageDocumentHelper(*w.pdf.document).getAllPages().at(0).getObjectHandle();
}

QPDFObjectHandle ThreeDStream(const Written& w)
{
    // This takes the 3D annotation to be the first on the page, and getArrayItem is given no check
    // of its own. The result is the stream as written to the file, not the one that Transfer
    // built.
    return FirstPage(w).getKey("/Annots").getArrayItem(0).getKey("/3DD");
}

using morva::testsupport::LogCapture;

class X3DPDF_WriterTest : public ::testing::Test
{
protected:
    // The collector is one object for the whole process. Without the clearing, events of earlier
    // tests could satisfy the check on the usage event.
    void SetUp() override { Base_AnalyticsCollector::GlobalInstance().Clear(); }
    // GoogleTest builds a new fixture for each test, so file names may repeat between tests, and
    // the tests that count directory entries start from their own folder.
    TempFolder folder;
};

} // namespace

TEST_F(X3DPDF_WriterTest, EmptyModelFailsButRecordsTheUsageEvent)
{
    X3DPDF_Writer writer;
    EXPECT_FALSE(writer.Transfer(ModelData_Model()));
    const auto events = Base_AnalyticsCollector::GlobalInstance().Events();
    // This has to be an ASSERT: back() on an empty list in the next check would be undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().params.at("format"), "3dpdf");
    const auto path = folder.File("never.pdf");
    // With no document from a successful Transfer, WriteFile returns false rather than raising,
    // and it must not create the file either.
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(X3DPDF_WriterTest, WritesALinearizedOnePageDocumentThatOutsideToolsAccept)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    std::vector<double> progress;
    // Registered before Transfer, the observer collects the values of both calls; the last one,
    // 100, can come only from WriteFile, since Transfer ends at 95.
    writer.ProgressStatus().Register([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    const auto path = folder.File("out.pdf");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));

    const Written w = ReadFile(path);
    EXPECT_EQ(w.bytes.substr(0, 8), "%PDF-1.6");
    // The line breaks on both sides make sure that the product text stands as a line of its own.
    EXPECT_NE(w.bytes.find("\n" + internal::ProductHeaderLine() + "\n"), std::string::npos);
    EXPECT_EQ(internal::ProductHeaderLine(), std::string("%Vardeko " MORVAX3DPDF_VERSION_STRING " (") + MORVA_PRODUCT_WEB_ADDRESS + ")");
    EXPECT_TRUE(w.pdf.document->isLinearized());
    EXPECT_EQ(QPDFPageDocumentHelper(*w.pdf.document).getAllPages().size(), 1u);
    // No paper size was set, so this is the default page. At 72 units to the inch, 842.4 x 597.6
    // is 11.7 x 8.3 inches, the same box that paper size 4 gives.
    EXPECT_EQ(test::Numbers(FirstPage(w).getKey("/MediaBox")), (std::vector<double>{0, 0, 842.4, 597.6}));
    EXPECT_FALSE(ThreeDStream(w).getDict().hasKey("/OnInstantiate"));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);

    if (!test::HaveTool("qpdf")) {
        // The skip leaves the test here, so the checks that need no outside tool have to stand
        // above it.
        GTEST_SKIP() << "qpdf is not installed: the outside checks are skipped";
    }
    const auto check = test::RunCommand("qpdf --check '" + path.string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    const auto linearization = test::RunCommand("qpdf --check-linearization '" + path.string() + "'");
    EXPECT_EQ(linearization.status, 0) << linearization.output;
}

TEST_F(X3DPDF_WriterTest, PageSizeAndRotationFollowTheParameters)
{
    struct Case
    {
        int paper, orientation;
        double width, height;
        int rotate;
    };
    // The box stays wider than high whatever the orientation; turning is left to /Rotate. Paper 3
    // with orientation 1 keeps 1188.0 x 842.4 (16.5 x 11.7 inches) and is shown turned by 90
    // degrees, while orientations 0 and 2 both give 0.
    const Case cases[] = {{0, 0, 3369.6, 2383.2, 0}, {3, 1, 1188.0, 842.4, 90}, {4, 2, 842.4, 597.6, 0}};
    const ModelData_Model model = SmallModel(false);
    for (const Case& c : cases) {
        X3DPDF_Writer writer;
        writer.Parameters().SetGeneratePreview(false);
        writer.Parameters().SetPaperSize(static_cast<X3DPDF_WriterParameters::PaperSizeType>(c.paper));
        writer.Parameters().SetPaperOrientation(static_cast<X3DPDF_WriterParameters::PaperOrientationType>(c.orientation));
        ASSERT_TRUE(writer.Transfer(model));
        // The name is the same in each round, so from the second case on the write also replaces
        // an existing file, and the checks must read it before the next round.
        const auto path = folder.File("page.pdf");
        ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
        const Written w = ReadFile(path);
        EXPECT_EQ(test::Numbers(FirstPage(w).getKey("/MediaBox")), (std::vector<double>{0, 0, c.width, c.height}))
            << "paper " << c.paper;
        EXPECT_EQ(FirstPage(w).getKey("/Rotate").getIntValue(), c.rotate) << "orientation " << c.orientation;
    }
}

TEST_F(X3DPDF_WriterTest, UnknownPaperSizeIsRefusedWithAnError)
{
    // The capture has to exist before Transfer runs, as the refusal is expected to appear as
    // exactly one message.
    LogCapture log;
    X3DPDF_Writer writer;
    writer.Parameters().SetPaperSize(static_cast<X3DPDF_WriterParameters::PaperSizeType>(7));
    EXPECT_EQ(writer.Parameters().PaperSize(), 7); // the setter still stores it
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, Base_Logger::Error);
    EXPECT_NE(log.messages[0].second.find("7"), std::string::npos);
    // The message must name the rejected number and also the accepted values, so that a caller can
    // correct the setting.
    EXPECT_NE(log.messages[0].second.find("4 (A4)"), std::string::npos);
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(folder.File("none.pdf").string())));
}

TEST_F(X3DPDF_WriterTest, AFailingTransferKeepsTheEarlierDocument)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    // The two paper sizes tell the documents apart: A3 gives a box of 1188.0 x 842.4, A4 would
    // give 842.4 x 597.6. The box read at the end therefore shows which Transfer the written file
    // came from.
    writer.Parameters().SetPaperSize(X3DPDF_WriterParameters::A3);
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    writer.Parameters().SetPaperSize(X3DPDF_WriterParameters::A4);
    // Two different failures follow, an empty model and a cancelled status, and neither may
    // replace the A3 document.
    EXPECT_FALSE(writer.Transfer(ModelData_Model()));
    writer.ProgressStatus().Cancel();
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
    writer.ProgressStatus() = Base_ProgressStatus(); // a cancelled status stops writes too
    const auto path = folder.File("first.pdf");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_EQ(test::Numbers(FirstPage(ReadFile(path)).getKey("/MediaBox")), (std::vector<double>{0, 0, 1188.0, 842.4}));
}

TEST_F(X3DPDF_WriterTest, ACancelStopsTheProgressAndAResetLetsTheWriterWriteAgain)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    std::vector<double> seen;
    bool cancel = true;
    // The observer cancels from inside its own notification, so the status must allow a change of
    // state while it is calling observers. Exactly one value may arrive before the cancel takes
    // effect.
    writer.ProgressStatus().Register([&](double v) {
        seen.push_back(v);
        if (cancel) {
            writer.ProgressStatus().Cancel();
        }
    });
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
    ASSERT_EQ(seen.size(), 1u) << "the observers were called after the cancel";
    EXPECT_LT(seen[0], 100.0);

    // The flag is cleared before the reset; otherwise the first value of the next Transfer would
    // cancel it again.
    cancel = false;
    seen.clear();
    // Reset keeps the registered observer, as the values seen afterwards show. Assigning a new
    // Base_ProgressStatus, as other tests do, starts without it.
    writer.ProgressStatus().Reset();
    EXPECT_TRUE(writer.Transfer(SmallModel(false)));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(folder.File("after-reset.pdf").string())));
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back(), 100.0);
}

TEST_F(X3DPDF_WriterTest, BillboardsGoIntoTheStreamButNotIntoTheCallersModel)
{
    const ModelData_Model model = SmallModel(true);
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(writer.Transfer(model));
    // The labels are put into the stream by way of extra geometry, and the caller's model must
    // still have just its one root afterwards.
    EXPECT_EQ(model.NumberOfRoots(), 1u);
    const auto path = folder.File("labels.pdf");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    const Written w = ReadFile(path);
    QPDFObjectHandle stream = ThreeDStream(w);
    // The counterpart of the model without labels, whose stream has no such key.
    ASSERT_TRUE(stream.getDict().hasKey("/OnInstantiate"));
    const auto u3d = stream.getStreamData(qpdf_dl_all);
    const std::string bytes(reinterpret_cast<const char*>(u3d->getBuffer()), u3d->getSize());
    // The explicit length 4 keeps the zero byte in the expected text; without it the string would
    // end after three characters and never match.
    EXPECT_EQ(bytes.substr(0, 4), std::string("U3D\0", 4));
    EXPECT_NE(bytes.find("BILLBOARD_LABEL_"), std::string::npos);
}

TEST_F(X3DPDF_WriterTest, TheFilterIsNotRead)
{
    struct Nothing : ModelData_SceneGraphElementFilter
    {
        // If the filter were applied, this one would leave nothing of the model to write.
        bool operator()(const ModelData_SceneGraphElement&) const override { return false; }
    };
    internal::X3DPDF_WriterImpl impl;
    impl.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(impl.Transfer(SmallModel(false), Nothing()));
    ASSERT_TRUE(impl.Document());
    EXPECT_EQ(impl.FrameVersion(), 50.0f);
    EXPECT_EQ(impl.FeatureCodes(), (std::vector<int, Base_Allocator<int>>{112}));
}

TEST_F(X3DPDF_WriterTest, SetParametersShares)
{
    X3DPDF_WriterParameters shared;
    X3DPDF_Writer writer;
    // Sharing is checked in both directions: a change through the caller's object shows in the
    // writer, and a change through the writer shows in the caller's object.
    writer.SetParameters(shared);
    shared.SetPaperSize(X3DPDF_WriterParameters::A2);
    EXPECT_EQ(writer.Parameters().PaperSize(), X3DPDF_WriterParameters::A2);
    writer.Parameters().SetAddWatermark(false);
    EXPECT_FALSE(shared.AddWatermark());
}

TEST_F(X3DPDF_WriterTest, AFailedWriteLeavesThePathAlone)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    const std::string missing = folder.File("no-such-folder").string() + "/out.pdf";
    // A try block instead of EXPECT_THROW, because the description is checked as well. It must
    // name the path the caller asked for, not that of any intermediate file.
    try {
        writer.WriteFile(Base_UTF16String(missing));
        FAIL() << "writing into a missing folder must raise";
    } catch (const QPDFSystemError& e) {
        EXPECT_EQ(e.getDescription(), "open " + missing);
    }

    // An existing file is replaced only by a complete document.
    const auto path = folder.File("kept.pdf");
    test::WriteBytes(path, "old content");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_EQ(ReadFile(path).bytes.substr(0, 5), "%PDF-");
}

TEST_F(X3DPDF_WriterTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoLeftovers)
{
    internal::X3DPDF_WriterImpl impl;
    impl.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(impl.Transfer(SmallModel(false), ModelData_SceneGraphElementFilter()));

    // A stream whose data cannot be produced makes QPDF's writer fail in the middle.
    struct Failing : QPDFObjectHandle::StreamDataProvider
    {
        // QPDF asks the provider for its data while the file is being written, not when it is
        // attached, so the exception arises in the middle of the output.
        void provideStreamData(QPDFObjGen const&, Pipeline*) override { throw std::runtime_error("disk full"); }
    };
    QPDF& document = *impl.Document();
    QPDFObjectHandle broken = QPDFObjectHandle::newStream(&document);
    broken.replaceStreamData(std::make_shared<Failing>(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // QPDF's writer visits only objects that can be reached from the trailer. Without this entry
    // in the root the broken stream would be left out and the write would succeed.
    document.getRoot().replaceKey("/Broken", broken);

    const auto path = folder.File("precious.pdf");
    test::WriteBytes(path, "precious");
    EXPECT_THROW(impl.WriteFile(Base_UTF16String(path.string())), std::runtime_error);
    EXPECT_EQ(test::ReadBytes(path), "precious");
    // Just precious.pdf may remain; an intermediate file left behind would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
}

TEST_F(X3DPDF_WriterTest, TheThreeDStreamIsEncodedOnceAndCopiedIntoTheFile)
{
    const ModelData_Model model = GridModel(200);
    internal::X3DPDF_WriterImpl impl;
    impl.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(impl.Transfer(model, ModelData_SceneGraphElementFilter()));
    const auto path = folder.File("grid.pdf");
    ASSERT_TRUE(impl.WriteFile(Base_UTF16String(path.string())));

    // The encoded bytes that Transfer made are the bytes in the file: QPDF's writer copied
    // them rather than compressing the stream again.
    QPDFObjectHandle built = QPDFPageDocumentHelper(*impl.Document()).getAllPages().at(0).getObjectHandle()
                                 .getKey("/Annots").getArrayItem(0).getKey("/3DD");
    // The raw data is the stream in its compressed form, without decoding. Comparing decoded data
    // would not notice a second compression.
    const std::string encoded = DataOf(built.getRawStreamData());
    const Written w = ReadFile(path);
    QPDFObjectHandle stream = ThreeDStream(w);
    // The filter name is checked along with the bytes, since equal bytes under another filter
    // would not decode to the same stream.
    EXPECT_EQ(stream.getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(DataOf(stream.getRawStreamData()), encoded);

    // Decoded by the qpdf program, the stream holds what the U3D step makes of the model.
    ModelData_Model copy{Base_UTF16String()};
    copy.Merge(model, Base_ProgressStatus());
    const std::string u3d = internal::GenerateU3DData(copy, impl.Parameters(), Base_ProgressStatus());
    // This guards the test itself: below 1,048,576 bytes the grid might no longer make the encoder
    // work in several pieces, and the comparison would prove less.
    ASSERT_GT(u3d.size(), std::size_t(1) << 20);
    if (!test::HaveTool("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed: the outside checks are skipped";
    }
    // The object number comes from the file that was read back, because QPDF's writer numbers
    // objects anew. Error output is dropped so that warnings cannot mix with the bytes to compare.
    const auto decoded = test::RunCommand("qpdf --show-object=" + std::to_string(stream.getObjectID()) +
                                          " --filtered-stream-data '" + path.string() + "' 2>/dev/null");
    EXPECT_EQ(decoded.status, 0);
    // The comparison is made inside EXPECT_TRUE so that a failure prints the two sizes and not
    // more than a megabyte of binary data.
    EXPECT_TRUE(decoded.output == u3d) << "qpdf decodes " << decoded.output.size() << " bytes, expected " << u3d.size();
    ExpectQpdfAccepts(path);
}

TEST_F(X3DPDF_WriterTest, TransferEndsShortOfTheWholeAndWriteFileReportsTheRest)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    std::vector<double> progress;
    writer.ProgressStatus().Register([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 95.0);
    // Emptying the list while the observer stays registered leaves only WriteFile's values for the
    // checks below.
    progress.clear();

    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(folder.File("out.pdf").string())));
    // QPDF's writer reports as it goes: several values between the two ends.
    const auto between = std::count_if(progress.begin(), progress.end(), [](double v) { return v > 95.0 && v < 100.0; });
    // The bounds are exclusive, so neither a repeated 95 nor the closing 100 can count as a report
    // from within the write.
    EXPECT_GE(between, 3);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
}

TEST_F(X3DPDF_WriterTest, ACancelStopsTheWriteAndLeavesThePathAsItWas)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    const auto path = folder.File("kept.pdf");
    test::WriteBytes(path, "old content");

    // Cancelled before the call: nothing is written, a new path is not created.
    writer.ProgressStatus().Cancel();
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path.string())));
    // Together with the entry count further down, this shows that a cancelled write does not
    // create new.pdf.
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(folder.File("new.pdf").string())));

    // Cancelled while QPDF writes: the unfinished file is removed, the old one stays.
    writer.ProgressStatus() = Base_ProgressStatus();
    // The copy shares its state with the writer's status, so cancelling through it stops the
    // writer. It is captured by reference and therefore has to outlive the write.
    Base_ProgressStatus status = writer.ProgressStatus();
    status.Register([&status](double v) {
        // Transfer's share ends at 95, so a larger value means that QPDF's writer is already
        // producing output.
        if (v > 95.0) {
            status.Cancel();
        }
    });
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_EQ(test::ReadBytes(path), "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);

    // With a fresh status the same document is written whole.
    writer.ProgressStatus() = Base_ProgressStatus();
    // The cancel ended only the write: the document from the single Transfer above is still there
    // and needs no second one.
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_TRUE(ReadFile(path).pdf.document->isLinearized());
    ExpectQpdfAccepts(path);
}
