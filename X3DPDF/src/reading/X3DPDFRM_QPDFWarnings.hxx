// QPDF's warnings about a document, kept from standard error and passed to the core's logger.
#ifndef X3DPDFRM_QPDFWarnings_HeaderFile
#define X3DPDFRM_QPDFWarnings_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstddef>
#include <string>

class QPDF;

namespace morva {
namespace internal {

// Turns off QPDF's printing of warnings for one document and reports the warnings that
// QPDF collects instead: the first MaxReported at the logger's warning level, then, when
// the reporter goes, one message with the number of those not shown. A damaged file that
// QPDF recovers can give millions of warnings; this keeps the log readable.
class X3DPDFRM_QPDFWarnings
{
public:
    static constexpr std::size_t MaxReported = 5;

    // Call before the document is opened, so that the warnings of the opening are caught.
    MORVAX3DPDF_EXPORT X3DPDFRM_QPDFWarnings(QPDF& document, std::string fileName);
    MORVAX3DPDF_EXPORT ~X3DPDFRM_QPDFWarnings();

    X3DPDFRM_QPDFWarnings(const X3DPDFRM_QPDFWarnings&) = delete;
    X3DPDFRM_QPDFWarnings& operator=(const X3DPDFRM_QPDFWarnings&) = delete;

    // Takes the warnings that QPDF has collected so far (QPDF then forgets them).
    MORVAX3DPDF_EXPORT void Report() noexcept;
    // Drops the warnings collected since the last Report: those of a decoding that the
    // reader stopped on purpose, which tell of the stop and not of damage.
    MORVAX3DPDF_EXPORT void Discard() noexcept;

private:
    QPDF& myDocument;
    std::string myFileName;
    std::size_t myReported = 0;
    std::size_t myHidden = 0;
};

} // namespace internal
} // namespace morva

#endif
