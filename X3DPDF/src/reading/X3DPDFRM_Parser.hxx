// Finds the first 3D stream of a PDF document's 3D annotations and parses it as U3D or PRC.
#ifndef X3DPDFRM_Parser_HeaderFile
#define X3DPDFRM_Parser_HeaderFile

#include "reading/X3DPDFRM_DecodeLimits.hxx"

#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <boost/variant.hpp>

#include <memory>
#include <vector>

class QPDFObjectHandle;

namespace morva {
namespace internal {
class X3DPDFRM_QPDFWarnings;
}
} // namespace morva

namespace morva {
namespace internal {

class U3DBase_Model;
class PRCBase_Model;

// What a document's 3D stream was parsed into: a U3D model (alternative 0) or a PRC model
// (alternative 1). A default-constructed value holds alternative 0 with an empty handle,
// the one value that means "no model". Copies share the model; it is never copied.
using X3DPDFRM_ParsedContent = boost::variant<std::shared_ptr<U3DBase_Model>, std::shared_ptr<PRCBase_Model>>;

// Opens a PDF file, walks its pages in page-tree order and, on each page, its 3D
// annotations in /Annots order; the first 3D stream that parses wins. The stream is
// recognised by its first three decoded bytes ("U3D" or "PRC") before the rest is
// decoded, and decoded within the bound of the decode limits. QPDF's warnings go to the
// core's logger, a few per file.
class X3DPDFRM_Parser
{
public:
    X3DPDFRM_Parser() = default;
    // The U3D parse reports into (and can be cancelled through) `progress`.
    explicit X3DPDFRM_Parser(const Base_ProgressStatus& progress);

    // The parsed content of the file at `path`, or the "no model" value when its PRC
    // stream does not parse. Raises BaseError_MissingModel when no 3D stream parses,
    // BaseError_UnsupportedFileVariant for data that is neither U3D nor PRC or for a U3D
    // version that is not read, BaseError_InvalidData for a 3D stream that decodes beyond
    // the limits, and QPDF's errors for a file that cannot be read as PDF. A cancel of the
    // progress ends the scan at its next step with the "no model" value.
    MORVAX3DPDF_EXPORT X3DPDFRM_ParsedContent Parse(const Base_UTF16String& path);

    Base_ProgressStatus& ProgressStatus() noexcept { return myProgress; }

    // The bound on the decoded size of a 3D stream (X3DPDFRM_DecodeLimits' defaults).
    const X3DPDFRM_DecodeLimits& DecodeLimits() const noexcept { return myLimits; }
    void SetDecodeLimits(const X3DPDFRM_DecodeLimits& limits) noexcept { myLimits = limits; }

private:
    // The scan; true when a model was parsed and stored.
    bool Find3DStream(const Base_UTF16String& path);
    // The decoded bytes of a 3D stream, into `bytes`; false when the progress was cancelled.
    // Raises the unrecognised-format error as soon as the first three bytes are known.
    bool Decode3DStream(QPDFObjectHandle stream, const std::string& fileName, X3DPDFRM_QPDFWarnings& warnings,
                        std::vector<char>& bytes) const;
    // What the scan does after one 3D stream.
    enum class Next { Found, NextAnnotation, GiveUp };
    // Parses decoded 3D data by its format.
    Next Parse3DData(const Base_ByteView& bytes);
    bool ParseU3DStream(const Base_ByteView& bytes);
    bool ParsePRCStream(const Base_ByteView& bytes);

    Base_ProgressStatus myProgress;
    X3DPDFRM_ParsedContent myParsedModel;
    bool myModelFound = false;
    X3DPDFRM_DecodeLimits myLimits;
};

} // namespace internal
} // namespace morva

#endif
