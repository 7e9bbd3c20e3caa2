// The 3D PDF writer end to end: Transfer's steps and failures, WriteFile's output, and
// the written files checked with QPDF and outside tools.
#include "TestModels.hxx"
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"
#include "X3DPDF/X3DPDF_WriterImpl.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Version.hxx>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace morva;
using morva::testsupport::TempFolder;

namespace {

// Two cube instances; with `labels`, the root carries one billboard text.
ModelData_Model SmallModel(bool labels)
{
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

QPDFObjectHandle FirstPage(const Written& w)
{
    return QPDFPageDocumentHelper(*w.pdf.document).getAllPages().at(0).getObjectHandle();
}

QPDFObjectHandle ThreeDStream(const Written& w)
{
    return FirstPage(w).getKey("/Annots").getArrayItem(0).getKey("/3DD");
}

// Captures what the logger writes while it lives.
struct LogCapture
{
    std::vector<std::pair<Base_Logger::Level, std::string>> messages;
    LogCapture()
    {
        Base_Logger::GlobalInstance().SetSink([this](Base_Logger::Level l, const std::string& t,
                                                     const Base_LoggerLocationInfo&) { messages.emplace_back(l, t); });
    }
    ~LogCapture() { Base_Logger::GlobalInstance().SetSink(nullptr); }
};

class X3DPDF_WriterTest : public ::testing::Test
{
protected:
    void SetUp() override { Base_AnalyticsCollector::GlobalInstance().Clear(); }
    TempFolder folder;
};

} // namespace

TEST_F(X3DPDF_WriterTest, EmptyModelFailsButRecordsTheUsageEvent)
{
    X3DPDF_Writer writer;
    EXPECT_FALSE(writer.Transfer(ModelData_Model()));
    const auto events = Base_AnalyticsCollector::GlobalInstance().Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().params.at("format"), "3dpdf");
    const auto path = folder.File("never.pdf");
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path.string())));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(X3DPDF_WriterTest, WritesALinearizedOnePageDocumentThatOutsideToolsAccept)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    std::vector<double> progress;
    writer.ProgressStatus().Register([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    const auto path = folder.File("out.pdf");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));

    const Written w = ReadFile(path);
    EXPECT_EQ(w.bytes.substr(0, 8), "%PDF-1.6");
    EXPECT_NE(w.bytes.find("\n" + internal::ProductHeaderLine() + "\n"), std::string::npos);
    EXPECT_EQ(internal::ProductHeaderLine(), std::string("%Vardeko " MORVAX3DPDF_VERSION_STRING " (") + MORVA_PRODUCT_WEB_ADDRESS + ")");
    EXPECT_TRUE(w.pdf.document->isLinearized());
    EXPECT_EQ(QPDFPageDocumentHelper(*w.pdf.document).getAllPages().size(), 1u);
    EXPECT_EQ(test::Numbers(FirstPage(w).getKey("/MediaBox")), (std::vector<double>{0, 0, 842.4, 597.6}));
    EXPECT_FALSE(ThreeDStream(w).getDict().hasKey("/OnInstantiate"));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);

    if (!test::HaveTool("qpdf")) {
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
    const Case cases[] = {{0, 0, 3369.6, 2383.2, 0}, {3, 1, 1188.0, 842.4, 90}, {4, 2, 842.4, 597.6, 0}};
    const ModelData_Model model = SmallModel(false);
    for (const Case& c : cases) {
        X3DPDF_Writer writer;
        writer.Parameters().SetGeneratePreview(false);
        writer.Parameters().SetPaperSize(static_cast<X3DPDF_WriterParameters::PaperSizeType>(c.paper));
        writer.Parameters().SetPaperOrientation(static_cast<X3DPDF_WriterParameters::PaperOrientationType>(c.orientation));
        ASSERT_TRUE(writer.Transfer(model));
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
    LogCapture log;
    X3DPDF_Writer writer;
    writer.Parameters().SetPaperSize(static_cast<X3DPDF_WriterParameters::PaperSizeType>(7));
    EXPECT_EQ(writer.Parameters().PaperSize(), 7); // the setter still stores it
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, Base_Logger::Error);
    EXPECT_NE(log.messages[0].second.find("7"), std::string::npos);
    EXPECT_NE(log.messages[0].second.find("4 (A4)"), std::string::npos);
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(folder.File("none.pdf").string())));
}

TEST_F(X3DPDF_WriterTest, AFailingTransferKeepsTheEarlierDocument)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    writer.Parameters().SetPaperSize(X3DPDF_WriterParameters::A3);
    ASSERT_TRUE(writer.Transfer(SmallModel(false)));
    writer.Parameters().SetPaperSize(X3DPDF_WriterParameters::A4);
    EXPECT_FALSE(writer.Transfer(ModelData_Model()));
    writer.ProgressStatus().Cancel();
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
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
    writer.ProgressStatus().Register([&](double v) {
        seen.push_back(v);
        if (cancel) {
            writer.ProgressStatus().Cancel();
        }
    });
    EXPECT_FALSE(writer.Transfer(SmallModel(false)));
    ASSERT_EQ(seen.size(), 1u) << "the observers were called after the cancel";
    EXPECT_LT(seen[0], 100.0);

    cancel = false;
    seen.clear();
    writer.ProgressStatus().Reset();
    EXPECT_TRUE(writer.Transfer(SmallModel(false)));
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back(), 100.0);
}

TEST_F(X3DPDF_WriterTest, BillboardsGoIntoTheStreamButNotIntoTheCallersModel)
{
    const ModelData_Model model = SmallModel(true);
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(writer.Transfer(model));
    EXPECT_EQ(model.NumberOfRoots(), 1u);
    const auto path = folder.File("labels.pdf");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    const Written w = ReadFile(path);
    QPDFObjectHandle stream = ThreeDStream(w);
    ASSERT_TRUE(stream.getDict().hasKey("/OnInstantiate"));
    const auto u3d = stream.getStreamData(qpdf_dl_all);
    const std::string bytes(reinterpret_cast<const char*>(u3d->getBuffer()), u3d->getSize());
    EXPECT_EQ(bytes.substr(0, 4), std::string("U3D\0", 4));
    EXPECT_NE(bytes.find("BILLBOARD_LABEL_"), std::string::npos);
}

TEST_F(X3DPDF_WriterTest, TheFilterIsNotRead)
{
    struct Nothing : ModelData_SceneGraphElementFilter
    {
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
        void provideStreamData(QPDFObjGen const&, Pipeline*) override { throw std::runtime_error("disk full"); }
    };
    QPDF& document = *impl.Document();
    QPDFObjectHandle broken = QPDFObjectHandle::newStream(&document);
    broken.replaceStreamData(std::make_shared<Failing>(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    document.getRoot().replaceKey("/Broken", broken);

    const auto path = folder.File("precious.pdf");
    test::WriteBytes(path, "precious");
    EXPECT_THROW(impl.WriteFile(Base_UTF16String(path.string())), std::runtime_error);
    EXPECT_EQ(test::ReadBytes(path), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
}
