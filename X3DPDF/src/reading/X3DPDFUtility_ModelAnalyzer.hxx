// Facts about an opened 3D PDF document: version, 3D streams, appearance, watermark line.
#ifndef X3DPDFUtility_ModelAnalyzer_HeaderFile
#define X3DPDFUtility_ModelAnalyzer_HeaderFile

#include "reading/X3DPDFRM_DecodeLimits.hxx"

#include <MorvaCore/Base_String.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>
#include <memory>

class QPDF;

namespace morva {
namespace internal {

class X3DPDFRM_QPDFWarnings;

// Examines every page of a document once, in its constructor, and keeps four facts. The
// document is read only, and destroyed before the constructor returns.
class X3DPDFUtility_ModelAnalyzer
{
public:
    // Takes the opened document over. QPDF's errors pass out (a damaged object, or an
    // appearance /N that is not a stream); the document is destroyed on every path.
    // Content streams are searched as they decode, each within the decode limits; one
    // beyond them raises BaseError_InvalidData naming the file. QPDF's warnings go to the
    // core's logger, a few per document.
    MORVAX3DPDF_EXPORT explicit X3DPDFUtility_ModelAnalyzer(std::unique_ptr<QPDF> document);
    MORVAX3DPDF_EXPORT X3DPDFUtility_ModelAnalyzer(std::unique_ptr<QPDF> document,
                                                   const X3DPDFRM_DecodeLimits& limits);

    // The PDF version as QPDF read it, for example "1.6".
    const Base_StdString& PdfVersion() const noexcept { return myPdfVersion; }
    // The number of 3D annotations, over all pages, whose /3DD is a stream.
    std::int32_t Count3DStreams() const noexcept { return myCount3DStreams; }
    // Whether some page content stream holds the line "Created with Vardeko".
    bool ProducedWithWatermark() const noexcept { return myProducedWithWatermark; }
    // Whether some 3D annotation has an appearance whose /N stream stores at least one byte.
    bool HasAppearance() const noexcept { return myHasAppearance; }

private:
    void Examine(QPDF& document, const X3DPDFRM_DecodeLimits& limits, X3DPDFRM_QPDFWarnings& warnings);

    Base_StdString myPdfVersion;
    std::int32_t myCount3DStreams = 0;
    bool myProducedWithWatermark = false;
    bool myHasAppearance = false;
};

} // namespace internal
} // namespace morva

#endif
