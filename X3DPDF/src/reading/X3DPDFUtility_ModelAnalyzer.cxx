// The document analyzer: one walk over the pages, their 3D annotations and content streams.
#include "reading/X3DPDFUtility_ModelAnalyzer.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <string_view>

namespace morva {
namespace internal {

namespace {

// The content of a content stream as the page draws it: decoded where QPDF can decode
// the stream's filters (the writer stores its page content Flate-compressed), the stored
// bytes otherwise.
std::string ContentOf(QPDFObjectHandle stream)
{
    Pl_Buffer decoded("page content");
    bool attempted = false;
    if (stream.pipeStreamData(&decoded, &attempted, 0, qpdf_dl_generalized, true, true)) {
        const std::unique_ptr<Buffer> buffer(decoded.getBuffer());
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    }
    const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

} // namespace

X3DPDFUtility_ModelAnalyzer::X3DPDFUtility_ModelAnalyzer(std::unique_ptr<QPDF> document)
{
    const std::string version = document->getPDFVersion();
    myPdfVersion.assign(version.data(), version.size());

    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*document).getAllPages()) {
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations("/3D")) {
            const std::map<std::string, QPDFObjectHandle> entries = annotation.getObjectHandle().getDictAsMap();

            const auto data = entries.find("/3DD");
            if (data != entries.end() && QPDFObjectHandle(data->second).isStream()) {
                ++myCount3DStreams;
            }

            const auto appearance = entries.find("/AP");
            if (appearance != entries.end()) {
                QPDFObjectHandle ap = appearance->second;
                if (!ap.isNull() && ap.isDictionary()) {
                    const std::map<std::string, QPDFObjectHandle> forms = ap.getDictAsMap();
                    const auto normal = forms.find("/N");
                    if (normal != forms.end()) {
                        // A dictionary of appearance states here raises QPDF's type error.
                        if (QPDFObjectHandle(normal->second).getRawStreamData()->getSize() > 0) {
                            myHasAppearance = true;
                        }
                    }
                }
            }
        }

        for (QPDFObjectHandle content : page.getObjectHandle().getPageContents()) {
            if (ContentOf(content).find(X3DPDFModelWG_PDFBuilder::WatermarkText) != std::string::npos) {
                myProducedWithWatermark = true;
            }
        }
    }
    // The analyzer keeps nothing of the document.
    document.reset();
}

} // namespace internal
} // namespace morva
