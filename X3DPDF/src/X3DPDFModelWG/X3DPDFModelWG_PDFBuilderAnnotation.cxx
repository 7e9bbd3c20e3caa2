// Builds the 3D annotation of the page and its appearance, which draws the preview image.
#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_ContentNumber.hxx"

#include <algorithm>

namespace morva {
namespace internal {

namespace {

// Where the image's unit square goes inside the appearance form.
struct ImagePlacement
{
    double width = 0.0;
    double height = 0.0;
    double x = 0.0;
    double y = 0.0;
};

// The largest placement that shows the picture with its own aspect, centred in the
// rectangle. On a turned page a viewer maps the form through the rotated "/Matrix", fits
// the result onto the rectangle and turns the page, so the form's x shows scaled by h / w
// and its y by w / h; the placement undoes that scaling, so that the picture stands
// upright and undistorted on screen either way.
ImagePlacement FitPreview(double llx, double lly, double urx, double ury, bool turned, std::int32_t pixelsWide,
                          std::int32_t pixelsHigh)
{
    ImagePlacement placement;
    placement.x = llx;
    placement.y = lly;
    const double w = urx - llx;
    const double h = ury - lly;
    if (w <= 0.0 || h <= 0.0 || pixelsWide <= 0 || pixelsHigh <= 0) {
        return placement;
    }
    const double aspect = static_cast<double>(pixelsWide) / pixelsHigh;
    const double scaleX = turned ? h / w : 1.0;
    const double scaleY = turned ? w / h : 1.0;
    // The frame and the picture as they show on screen.
    const double frameWide = w * scaleX;
    const double frameHigh = h * scaleY;
    const double shownWide = std::min(frameWide, frameHigh * aspect);
    const double shownHigh = shownWide / aspect;
    placement.width = shownWide / scaleX;
    placement.height = shownHigh / scaleY;
    placement.x = llx + (w - placement.width) * 0.5;
    placement.y = lly + (h - placement.height) * 0.5;
    return placement;
}

} // namespace

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::CreateImageXObject(const std::string& imageBytes,
                                                              std::int32_t width,
                                                              std::int32_t height) const
{
    // The JPEG bytes go in as they are, under their own filter; nothing decodes them here.
    QPDFObjectHandle image = QPDFObjectHandle::newStream(document.get(), imageBytes);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    return image;
}

std::string X3DPDFModelWG_PDFBuilder::CreateImageDrawContent(const std::string& imageName, double x,
                                                             double y, double width, double height,
                                                             double b, double c)
{
    std::string content;
    for (double operand : {width, b, c, height, x, y}) {
        content += FormatContentNumber(operand);
        content += ' ';
    }
    content += "cm\n";
    content += "/" + imageName + " Do\n";
    return content;
}

std::string X3DPDFModelWG_PDFBuilder::WrapInGraphicsState(const std::string& content)
{
    return "q\n" + content + "Q\n";
}

QPDFObjectHandle X3DPDFModelWG_PDFBuilder::Create3DAnnotation(double llx, double lly, double urx,
                                                              double ury, double b, double c,
                                                              const QPDFObjectHandle& image,
                                                              const QPDFObjectHandle& stream3D) const
{
    const bool turned = rotation == 90;
    const bool drawsPreview = DrawsPreview();

    // One array object serves as the form's "/BBox" and the annotation's "/Rect".
    const QPDFObjectHandle rect =
        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));

    QPDFObjectHandle graphicsState = document->makeIndirectObject(QPDFObjectHandle::newDictionary());
    graphicsState.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    graphicsState.replaceKey("/CA", QPDFObjectHandle::newInteger(1));
    graphicsState.replaceKey("/ca", QPDFObjectHandle::newInteger(1));

    QPDFObjectHandle extGStates = QPDFObjectHandle::newDictionary();
    extGStates.replaceKey("/GS0", graphicsState);

    QPDFObjectHandle procSet = QPDFObjectHandle::newArray();
    procSet.appendItem(QPDFObjectHandle::newName("/PDF"));
    procSet.appendItem(QPDFObjectHandle::newName("/ImageC"));

    const QPDFObjectHandle matrix = QPDFObjectHandle::newArray(
        turned ? QPDFObjectHandle::Matrix(0.0, 1.0, -1.0, 0.0, 0.0, 0.0)
               : QPDFObjectHandle::Matrix(1.0, 0.0, 0.0, 1.0, 0.0, 0.0));

    QPDFObjectHandle xObjects = QPDFObjectHandle::newDictionary();
    xObjects.replaceKey("/Im0", image);

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/ExtGState", extGStates);
    resources.replaceKey("/ProcSet", procSet);
    resources.replaceKey("/XObject", xObjects);

    const ImagePlacement placement = FitPreview(llx, lly, urx, ury, turned, previewWidth, previewHeight);
    const double a = placement.width;
    const double d = placement.height;
    const double e = placement.x;
    const double f = placement.y;

    std::string content;
    if (drawsPreview) {
        content = WrapInGraphicsState(CreateImageDrawContent("Im0", e, f, a, d, b, c));
    }
    QPDFObjectHandle form = QPDFObjectHandle::newStream(document.get(), content);
    QPDFObjectHandle formDict = form.getDict();
    formDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    formDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    formDict.replaceKey("/BBox", rect);
    formDict.replaceKey("/Matrix", matrix);
    if (drawsPreview) {
        formDict.replaceKey("/Resources", resources);
    }

    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", form);

    QPDFObjectHandle border = QPDFObjectHandle::newDictionary();
    border.replaceKey("/Type", QPDFObjectHandle::newName("/Border"));
    border.replaceKey("/W", QPDFObjectHandle::newInteger(0));
    border.replaceKey("/S", QPDFObjectHandle::newName("/S"));

    QPDFObjectHandle activation = QPDFObjectHandle::newDictionary();
    activation.replaceKey("/Style", QPDFObjectHandle::newName("/Embedded"));

    QPDFObjectHandle annotation = document->makeIndirectObject(QPDFObjectHandle::newDictionary());
    annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/3D"));
    annotation.replaceKey("/Rect", rect);
    annotation.replaceKey("/AP", appearance);
    annotation.replaceKey("/BS", border);
    annotation.replaceKey("/3DD", stream3D);
    annotation.replaceKey("/3DA", activation);
    annotation.replaceKey("/NM", QPDFObjectHandle::newString("3D1"));
    annotation.replaceKey("/Contents", QPDFObjectHandle::newString("3D Model"));
    return annotation;
}

} // namespace internal
} // namespace morva
