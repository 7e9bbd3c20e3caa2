// The document analyzer: one walk over the pages, their 3D annotations and content streams.
#include "reading/X3DPDFUtility_ModelAnalyzer.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"

#include "reading/X3DPDFRM_QPDFWarnings.hxx"
#include "reading/X3DPDFRM_StreamDecoder.hxx"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <string_view>

namespace morva {
namespace internal {

namespace {

// Looks for a text in data that arrive in pieces, keeping only the last bytes of the
// pieces seen so far, so that a text split between two pieces is found too.
class PiecewiseSearch
{
public:
    explicit PiecewiseSearch(std::string_view text) : myText(text) {}

    bool Found() const noexcept { return myFound; }

    // False once the text is found: the rest of the data need not be decoded.
    bool Take(const unsigned char* data, std::size_t size)
    {
        if (myFound) {
            return false;
        }
        const std::string_view piece(reinterpret_cast<const char*>(data), size);
        const std::size_t keep = myText.size() - 1;
        // The end of the earlier pieces with the start of this one, then this one whole.
        std::string seam = myTail;
        seam.append(piece.substr(0, keep));
        myFound = seam.find(myText) != std::string::npos || piece.find(myText) != std::string_view::npos;
        if (piece.size() >= keep) {
            myTail.assign(piece.substr(piece.size() - keep));
        } else {
            myTail.append(piece);
            myTail.erase(0, myTail.size() > keep ? myTail.size() - keep : 0);
        }
        return !myFound;
    }

private:
    std::string_view myText;
    std::string myTail;
    bool myFound = false;
};

// Whether a content stream holds the text as the page draws it: decoded where QPDF can
// decode the stream's filters (the writer stores its page content Flate-compressed), the
// stored bytes otherwise. The data are searched as they stream through, within the
// decode limits.
bool ContentHolds(QPDFObjectHandle stream, const X3DPDFRM_StreamDecoder& decoder, std::string_view text)
{
    using Outcome = X3DPDFRM_StreamDecoder::Outcome;
    PiecewiseSearch decoded(text);
    const X3DPDFRM_StreamDecoder::Consumer takeDecoded = [&decoded](const unsigned char* data, std::size_t size) {
        return decoded.Take(data, size);
    };
    if (decoder.Run(stream, qpdf_dl_generalized, "page content stream", takeDecoded) != Outcome::Undecodable) {
        return decoded.Found();
    }
    PiecewiseSearch stored(text);
    const X3DPDFRM_StreamDecoder::Consumer takeStored = [&stored](const unsigned char* data, std::size_t size) {
        return stored.Take(data, size);
    };
    decoder.Run(stream, qpdf_dl_none, "page content stream", takeStored);
    return decoded.Found() || stored.Found();
}

} // namespace

X3DPDFUtility_ModelAnalyzer::X3DPDFUtility_ModelAnalyzer(std::unique_ptr<QPDF> document)
    : X3DPDFUtility_ModelAnalyzer(std::move(document), X3DPDFRM_DecodeLimits())
{}

X3DPDFUtility_ModelAnalyzer::X3DPDFUtility_ModelAnalyzer(std::unique_ptr<QPDF> document,
                                                         const X3DPDFRM_DecodeLimits& limits)
{
    {
        // The reporter goes before the document whose warnings it takes, on every path.
        X3DPDFRM_QPDFWarnings warnings(*document, document->getFilename());
        Examine(*document, limits, warnings);
    }
    // The analyzer keeps nothing of the document.
    document.reset();
}

void X3DPDFUtility_ModelAnalyzer::Examine(QPDF& document, const X3DPDFRM_DecodeLimits& limits,
                                          X3DPDFRM_QPDFWarnings& warnings)
{
    const X3DPDFRM_StreamDecoder decoder(limits, Base_ProgressStatus(), document.getFilename(), warnings);

    const std::string version = document.getPDFVersion();
    myPdfVersion.assign(version.data(), version.size());

    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(document).getAllPages()) {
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
                        if (decoder.StoredSize(normal->second) > 0) {
                            myHasAppearance = true;
                        }
                    }
                }
            }
        }

        for (QPDFObjectHandle content : page.getObjectHandle().getPageContents()) {
            if (ContentHolds(content, decoder, X3DPDFModelWG_PDFBuilder::WatermarkText)) {
                myProducedWithWatermark = true;
            }
        }
    }
}

} // namespace internal
} // namespace morva
