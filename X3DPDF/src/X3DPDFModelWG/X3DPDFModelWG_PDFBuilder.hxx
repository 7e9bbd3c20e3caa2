// The record that the writer fills and that builds the one page of the 3D PDF document.
#ifndef X3DPDFModelWG_PDFBuilder_HeaderFile
#define X3DPDFModelWG_PDFBuilder_HeaderFile

#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <string>

namespace morva {
namespace internal {

// Filled field by field by the writer's Transfer, then Build is called once. Build adds to
// `document` (QPDF's empty PDF: a catalog and a page tree without pages) one page with the
// watermark content, the font resources, and a 3D annotation holding the U3D stream with
// the preview image as its appearance. Build writes no field. A builder made with the
// default values describes the default A4 landscape page with neither preview, watermark
// nor labels.
struct X3DPDFModelWG_PDFBuilder
{
    // Margin of the 3D annotation, as a fraction of the page width (left and right) and
    // height (bottom and top). Written as 1 - 0.94 so that the value is that difference in
    // double arithmetic (0.06000000000000005), not the double nearest to 0.06.
    static constexpr double MarginFactor = 1.0 - 0.94;

    // Asked once, at the start of Build, whether a cancel was requested.
    Base_ProgressStatus progress;
    // Selects the watermark font size.
    X3DPDF_WriterParameters::PaperSizeType paperSize = X3DPDF_WriterParameters::A4;
    // The page, in points: boxes, margins and the watermark position.
    double pageWidth = 842.4;
    double pageHeight = 597.6;
    // The page's "/Rotate": 0 or 90; 90 also turns the appearance of the annotation.
    std::int32_t rotation = 0;
    // Pixel size of the preview image.
    std::int32_t previewWidth = 1920;
    std::int32_t previewHeight = 1080;
    // Whether the appearance of the annotation draws the preview image.
    bool generatePreview = false;
    // Whether the page content draws the line "Created with Vardeko".
    bool addWatermark = false;
    // The document being built; every object is made in it.
    std::shared_ptr<QPDF> document;
    // The U3D file: the data of the 3D stream, which Build Flate-encodes.
    std::string u3dData;
    // The preview JPEG file.
    std::string previewData;
    // Whether the 3D stream gets the scene script that turns the billboard labels.
    bool hasBillboards = false;

    // The watermark line the page content draws; the document analyzer looks for it.
    static constexpr const char* WatermarkText = "Created with Vardeko";

    // Builds the page. False, with nothing made and `out` unchanged, when a cancel was
    // requested before; otherwise true with `out` sharing `document`. QPDF's exceptions
    // pass through.
    MORVAX3DPDF_EXPORT bool Build(std::shared_ptr<QPDF>& out);

    // The steps of Build; each makes and returns a new object or text.

    // An indirect Type1 font dictionary without widths, descriptor or embedded program
    // (a standard 14 font, which viewers supply).
    QPDFObjectHandle CreateFontObject(const std::string& resourceName, const std::string& baseFont,
                                      const std::string& encoding) const;
    // A direct dictionary with one entry: "/<resourceName>" referring to the font.
    static QPDFObjectHandle CreateFontResources(const std::string& resourceName,
                                                const QPDFObjectHandle& font);
    // The content operators of one text line at (x, y); the text goes in unescaped.
    static std::string CreateWatermarkContent(const std::string& fontResourceName,
                                              std::int32_t fontSize, double x, double y,
                                              const std::string& text);
    // The indirect 3D stream of the U3D bytes, Flate-encoded (with its "/Filter"), with the
    // scene script as "/OnInstantiate" when the model has billboard labels.
    QPDFObjectHandle Create3DStream(const std::string& u3dBytes) const;
    // "/PDF /Text /ImageB /ImageC /ImageI".
    static QPDFObjectHandle CreatePageProcSet();
    // The indirect page dictionary, not yet in the page tree.
    QPDFObjectHandle CreatePage(const QPDFObjectHandle& contentStream,
                                const QPDFObjectHandle& annotation,
                                const QPDFObjectHandle& procSet,
                                const QPDFObjectHandle& fontResources) const;

    // The 3D annotation and its appearance (X3DPDFModelWG_PDFBuilderAnnotation.cxx).

    // An indirect DCT image XObject whose data are the bytes exactly as given.
    QPDFObjectHandle CreateImageXObject(const std::string& imageBytes, std::int32_t width,
                                        std::int32_t height) const;
    // "a b c d e f cm" with a = width, d = height, e = x, f = y, then "/<imageName> Do".
    static std::string CreateImageDrawContent(const std::string& imageName, double x, double y,
                                              double width, double height, double b, double c);
    // The content between "q" and "Q".
    static std::string WrapInGraphicsState(const std::string& content);
    // The indirect 3D annotation over the rectangle, referring to the 3D stream, whose
    // normal appearance draws the image when a preview is drawn: centred, as large as the
    // rectangle allows at the picture's own aspect (previewWidth by previewHeight), upright
    // and undistorted on a turned page too.
    QPDFObjectHandle Create3DAnnotation(double llx, double lly, double urx, double ury, double b,
                                        double c, const QPDFObjectHandle& image,
                                        const QPDFObjectHandle& stream3D) const;

    // Whether the appearance draws the image: a preview is wanted and there are image
    // bytes. Without bytes the image would be a DCT stream with no data, which viewers
    // show as a broken image; the appearance is then left empty as without a preview.
    bool DrawsPreview() const noexcept { return generatePreview && !previewData.empty(); }
};

} // namespace internal
} // namespace morva

#endif
