// The 3D PDF writer: Transfer runs billboards, U3D, preview and the document builder;
// WriteFile writes the document with QPDF.
#include "X3DPDF/X3DPDF_WriterImpl.hxx"

#include "X3DPDF/X3DPDF_OutputFile.hxx"
#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_Helper.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_ImageHelper.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_PreviewWarning.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_U3DHelper.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Version.hxx>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

#ifndef MORVA_PRODUCT_WEB_ADDRESS
#define MORVA_PRODUCT_WEB_ADDRESS "https://www.vardeko.example"
#endif

namespace morva {
namespace internal {

const char* ProductWebAddress() noexcept { return MORVA_PRODUCT_WEB_ADDRESS; }

std::string ProductHeaderLine() { return std::string("%Vardeko " MORVAX3DPDF_VERSION_STRING " (") + ProductWebAddress() + ")"; }

namespace {

// Share of the progress bar that Transfer takes; WriteFile takes the rest, so the bar
// reaches 100 only when the file is written.
constexpr double theTransferShare = 0.95;

// Shares of Transfer's part taken by its steps.
constexpr double theBillboardShare = 0.05;
constexpr double theU3DShare = 0.50;
constexpr double thePreviewShare = 0.35;
constexpr double theBuildShare = 0.10; // the document step Flate-encodes the U3D stream

// Raised from QPDF's progress reports to stop its writer when the caller has cancelled.
struct WriteCancelled
{};

// Hands QPDF's percentages to the writer's progress and stops the write on a cancel.
class ProgressReporter : public QPDFWriter::ProgressReporter
{
public:
    explicit ProgressReporter(Base_ProgressScope& scope) : myScope(scope) {}

    void reportProgress(int percent) override
    {
        if (myScope.WasCanceled()) {
            throw WriteCancelled();
        }
        myScope.SetFraction(percent / 100.0);
    }

private:
    Base_ProgressScope& myScope;
};

} // namespace

X3DPDF_WriterImpl::X3DPDF_WriterImpl() = default;
X3DPDF_WriterImpl::~X3DPDF_WriterImpl() = default;

bool X3DPDF_WriterImpl::Transfer(const ModelData_Model& model, const ModelData_SceneGraphElementFilter&)
{
    // 1. Usage event, on every call.
    auto& analytics = Base_AnalyticsCollector::GlobalInstance();
    analytics.AddParam(myEventToken, Base_StdString("format"), Base_StdString("3dpdf"));
    analytics.AddWriterParameters(myEventToken, myParameters);

    // 2. Nothing to write.
    if (model.IsEmpty()) {
        return false;
    }

    // A page of 0 by 0 points is no document: refuse a paper size outside A0..A4.
    const auto paperSize = myParameters.PaperSize();
    const X3DPDF_PageSize page = X3DPDF_WriterParametersImpl::PageSizeOf(paperSize);
    if (page.Width == 0.0) { // the page table knows no such sheet
        auto& logger = Base_Logger::GlobalInstance();
        if (logger.CanAccept(Base_Logger::Error)) {
            Base_LoggerMessageBuffer text;
            text << "Unsupported paper size value " << static_cast<int>(paperSize)
                 << ": expected 0 (A0), 1 (A1), 2 (A2), 3 (A3) or 4 (A4)";
            logger.ForcedLog(Base_Logger::Error, Base_LoggerMessageConverter(text.str()).Text(),
                             Base_LoggerLocationInfo(__FILE__, __PRETTY_FUNCTION__, __LINE__));
        }
        return false;
    }

    Base_ProgressScope transfer(myProgressStatus, theTransferShare);

    // 3. A copy that can take the labels without changing the caller's model.
    ModelData_Model copy{Base_UTF16String()};
    copy.Merge(model, Base_ProgressStatus());

    // 4. Billboard labels from the caller's model.
    bool hasBillboards = false;
    {
        Base_ProgressScope step(transfer, theBillboardShare);
        ModelData_Assembly billboards("Billboards");
        X3DPDFModelWG_Helper::PrepareBillboards(model, billboards);
        if (billboards.NumberOfInstances() != 0) {
            copy.AddRoot(billboards);
            hasBillboards = true;
        }
    }

    // 5. The U3D stream of the copy.
    std::string u3dData;
    {
        Base_ProgressScope step(transfer, theU3DShare);
        u3dData = GenerateU3DData(copy, myParameters, myProgressStatus);
    }
    if (u3dData.empty()) {
        return false;
    }

    // 6. The preview of the caller's model, without the labels.
    std::string previewData;
    const bool generatePreview = myParameters.GeneratePreview();
    {
        Base_ProgressScope step(transfer, thePreviewShare);
        if (generatePreview) {
            previewData = GeneratePreview(model, 1920, 1080);
        }
    }

    // 7. The document.
    X3DPDFModelWG_PDFBuilder builder;
    builder.paperSize = paperSize;
    builder.pageWidth = page.Width;
    builder.pageHeight = page.Height;
    builder.rotation = X3DPDF_WriterParametersImpl::RotationOf(myParameters.PaperOrientation());
    builder.previewWidth = 1920;
    builder.previewHeight = 1080;
    builder.generatePreview = generatePreview;
    builder.addWatermark = myParameters.AddWatermark();
    builder.document = std::allocate_shared<QPDF>(Base_Allocator<QPDF>());
    builder.document->emptyPDF();
    builder.u3dData = std::move(u3dData); // moved, not copied: it can be large
    builder.previewData = std::move(previewData);
    builder.hasBillboards = hasBillboards;
    builder.progress = myProgressStatus;

    // 8. True when the page was built; the document then replaces the earlier one.
    Base_ProgressScope step(transfer, theBuildShare);
    return builder.Build(myDocument);
}

bool X3DPDF_WriterImpl::WriteFile(const Base_UTF16String& path)
{
    if (!myDocument) {
        return false;
    }
    const std::string fileName = path.ToUTF8().Data();

    // What is at the path decides how it is written (X3DPDF_OutputFile): a file is replaced
    // only by a complete document, a link is followed, a device or FIFO is written into.
    Base_ProgressScope progress(myProgressStatus);
    if (progress.WasCanceled()) {
        return false;
    }
    X3DPDF_OutputFile output(fileName);
    try {
        QPDFWriter writer(*myDocument);
        writer.setOutputFile(fileName.c_str(), output.Stream(), false);
        writer.setLinearization(true);
        writer.setMinimumPDFVersion("1.6", 0);
        writer.setExtraHeaderText(ProductHeaderLine());
        writer.setCompressStreams(true);
        writer.registerProgressReporter(std::make_shared<ProgressReporter>(progress));
        writer.write();
    } catch (const WriteCancelled&) {
        return false; // a new file beside the target goes with `output`; the path is untouched
    }
    if (progress.WasCanceled()) {
        return false;
    }
    output.Commit();
    return true;
}

float X3DPDF_WriterImpl::FrameVersion() const { return 50.0f; }

std::vector<int, Base_Allocator<int>> X3DPDF_WriterImpl::FeatureCodes() const
{
    return std::vector<int, Base_Allocator<int>>{112};
}

std::string X3DPDF_WriterImpl::GeneratePreview(const ModelData_Model& model, int width, int height)
{
    ModelData_Color white;
    for (std::size_t i = 0; i < 4; ++i) {
        white.SetValue(i, 1.0f);
    }
    std::string bytes = GeneratePreviewData(model, width, height, myProgressStatus,
                                            static_cast<ModelData_RepresentationMask>(0x71),
                                            static_cast<ModelPrs_DisplayMode>(1),
                                            static_cast<ModelPrs_CameraProjectionType>(0),
                                            static_cast<ModelPrs_CameraPositionType>(19), white);
    if (bytes.empty()) {
        LogPreviewWarning(__PRETTY_FUNCTION__, 145);
    }
    return bytes;
}

} // namespace internal
} // namespace morva
