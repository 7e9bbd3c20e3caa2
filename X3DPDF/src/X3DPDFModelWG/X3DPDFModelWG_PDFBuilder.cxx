// Builds the page of the 3D PDF document: font, watermark content, 3D stream and page tree.
#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_ContentNumber.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_FlateEncoder.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_SceneJavaScript.hxx"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace morva {
namespace internal {

namespace {

// Assembles one page in an existing QPDF document: a 3D annotation with the U3D model and, if
// wanted, a watermark line below it. Build follows the references: the font, content, image and 3D
// stream come first, then the annotation that needs the last two, then the page, and finally its
// entry in the page tree. The steps pass QPDFObjectHandle values, which share their object rather
// than copy it. FontResourceName goes into the font dictionary, the resources and the content
// text; the last two must agree for a viewer to find the font.
const char* const FontResourceName = "F1";
const char* const FontBaseName = "Helvetica";
const char* const FontEncoding = "StandardEncoding";

// The watermark fills about the same share of the bottom margin on every sheet.
std::int32_t WatermarkFontSize(X3DPDF_WriterParameters::PaperSizeType paperSize) noexcept
{
    // The sizes follow the bottom margin, 0.06 of the page height: A4 has 17 against 35.856 points
    // (0.47), A0 has 67 against 142.992 (also 0.47).
    switch (paperSize) {
    case X3DPDF_WriterParameters::A0: return 67;
    case X3DPDF_WriterParameters::A1: return 48;
    case X3DPDF_WriterParameters::A2: return 34;
    case X3DPDF_WriterParameters::A3: return 24;
    case X3DPDF_WriterParameters::A4: return 17;
    }
    // Reached only by a value outside the five sizes, so the font size is never zero.
    return 12;
}

} // namespace

bool X3DPDFModelWG_PDFBuilder::Build(std::shared_ptr<QPDF>& out)
{
    if (progress.WasCanceled()) {
        return false;
    }

    const QPDFObjectHandle font = CreateFontObject(FontResourceName, FontBaseName, FontEncoding);

    // On the default A4 page the margins are 50.544 and 35.856 points, so the annotation runs from
    // (50.544, 35.856) to (791.856, 561.744).
    const double mx = pageWidth * MarginFactor;
    const double my = pageHeight * MarginFactor;
    const double urx = pageWidth - mx;
    const double ury = pageHeight - my;

    const QPDFObjectHandle fontResources = CreateFontResources(FontResourceName, font);
    const std::int32_t fontSize = WatermarkFontSize(paperSize);

    // The watermark's baseline starts at the annotation's left edge, halfway up the bottom
    // margin; the page coordinates are the same with either rotation.
    std::string content;
    if (addWatermark) {
        content = CreateWatermarkContent(FontResourceName, fontSize, mx, my * 0.5, WatermarkText);
    }
    // The stream is made even when the watermark is off; it is then empty, and the page still has
    // its one content entry.
    const QPDFObjectHandle contentStream = QPDFObjectHandle::newStream(document.get(), content);

    // Made whether or not a preview is drawn; Create3DAnnotation links it into the appearance
    // resources only when DrawsPreview is true.
    const QPDFObjectHandle image = CreateImageXObject(previewData, previewWidth, previewHeight);
    const QPDFObjectHandle stream3D = Create3DStream(u3dData);
    // The two zeros are the b and c terms of the image matrix, so the preview is drawn without
    // skew.
    const QPDFObjectHandle annotation = Create3DAnnotation(mx, my, urx, ury, 0.0, 0.0, image, stream3D);
    const QPDFObjectHandle procSet = CreatePageProcSet();
    const QPDFObjectHandle page = CreatePage(contentStream, annotation, procSet, fontResources);

    // The page tree of the empty document has no kids, so the position flag does not matter.
    QPDFPageDocumentHelper pages(*document);
    pages.addPage(QPDFPageObjectHelper(page), false);

    // Assigned last, so an exception from an earlier step leaves the caller's pointer as it was.
    out = document;
    return true;
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::CreateFontObject(const std::string& resourceName,
                                                            const std::string& baseFont,
                                                            const std::string& encoding) const
{
    // Being indirect, the font is written once as its own object, and the resources hold a
    // reference to it.
    QPDFObjectHandle font = document->makeIndirectObject(QPDFObjectHandle::newDictionary());
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/Name", QPDFObjectHandle::newName("/" + resourceName));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + baseFont));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/" + encoding));
    return font;
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::CreateFontResources(const std::string& resourceName,
                                                               const QPDFObjectHandle& font)
{
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/" + resourceName, font);
    return resources;
}

std::string X3DPDFModelWG_PDFBuilder::CreateWatermarkContent(const std::string& fontResourceName,
                                                             std::int32_t fontSize, double x,
                                                             double y, const std::string& text)
{
    std::string content = "BT\n";
    content += "/" + fontResourceName + " " + std::to_string(fontSize) + " Tf\n";
    // Td directly after BT moves from the text origin, so the operands are plain page coordinates;
    // the default A4 page gives "50.544000 17.928000 Td".
    content += FormatContentNumber(x) + " " + FormatContentNumber(y) + " Td\n";
    // Parentheses and backslashes have a meaning inside a PDF literal string. WatermarkText has
    // none, so it can go in as it stands; a text with them would need escaping first.
    content += "(" + text + ")Tj\n";
    content += "ET\n";
    return content;
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::Create3DStream(const std::string& u3dBytes) const
{
    // Encoded here, once: QPDF's writer copies data that is already Flate-encoded instead
    // of compressing it anew in each of the two passes that a linearized file takes.
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(document.get(), FlateEncode(u3dBytes));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/3D"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/U3D"));
    if (hasBillboards) {
        // The viewer runs this once when it instantiates the 3D artwork.
        dict.replaceKey("/OnInstantiate", QPDFObjectHandle::newStream(document.get(), SceneJavaScriptText));
    }
    return stream;
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::CreatePageProcSet()
{
    QPDFObjectHandle procSet = QPDFObjectHandle::newArray();
    for (const char* name : {"/PDF", "/Text", "/ImageB", "/ImageC", "/ImageI"}) {
        procSet.appendItem(QPDFObjectHandle::newName(name));
    }
    return procSet;
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::CreatePage(const QPDFObjectHandle& contentStream,
                                                      const QPDFObjectHandle& annotation,
                                                      const QPDFObjectHandle& procSet,
                                                      const QPDFObjectHandle& fontResources) const
{
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(contentStream);
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    annots.appendItem(annotation);

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/ProcSet", procSet);
    resources.replaceKey("/Font", fontResources);

    // Indirect because the page tree refers to its pages by reference; the page belongs to no tree
    // until Build adds it.
    QPDFObjectHandle page = document->makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    // Five arrays of their own with equal numbers; the rotation alone turns the page.
    const QPDFObjectHandle::Rectangle box(0.0, 0.0, pageWidth, pageHeight);
    for (const char* key : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        page.replaceKey(key, QPDFObjectHandle::newArray(box));
    }
    // The boxes keep their landscape numbers under either rotation: with 90, a page of 842.4 by
    // 597.6 is shown as 597.6 wide and 842.4 high.
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    page.replaceKey("/Contents", contents);
    page.replaceKey("/Annots", annots);
    page.replaceKey("/Resources", resources);
    return page;
}

} // namespace internal
} // namespace morva
