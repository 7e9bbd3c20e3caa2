// Reporting QPDF's collected warnings through the core's logger, a few per document.
#include "reading/X3DPDFRM_QPDFWarnings.hxx"

#include <MorvaCore/Base_Logger.hxx>

#include <qpdf/QPDF.hh>


namespace morva {
namespace internal {

X3DPDFRM_QPDFWarnings::X3DPDFRM_QPDFWarnings(QPDF& document, std::string fileName)
    : myDocument(document), myFileName(std::move(fileName))
{
    myDocument.setSuppressWarnings(true);
}

X3DPDFRM_QPDFWarnings::~X3DPDFRM_QPDFWarnings()
{
    Report();
    if (myHidden == 0) {
        return;
    }
    try {
        Base_Logger::GlobalInstance().Log(Base_Logger::Warning,
                                          "\"" + myFileName + "\": " + std::to_string(myHidden) +
                                              " more PDF warnings not shown");
    } catch (...) {
        // Nothing may leave a destructor; a log line that cannot be built is dropped.
    }
}

void X3DPDFRM_QPDFWarnings::Report() noexcept
{
    try {
        Base_Logger& logger = Base_Logger::GlobalInstance();
        for (const QPDFExc& warning : myDocument.getWarnings()) {
            if (myReported == MaxReported) {
                ++myHidden;
                continue;
            }
            ++myReported;
            logger.Log(Base_Logger::Warning, std::string("PDF warning: ") + warning.what());
        }
    } catch (...) {
        // Reporting is a courtesy: a failure to report must not change the read's outcome.
    }
}

void X3DPDFRM_QPDFWarnings::Discard() noexcept
{
    try {
        myDocument.getWarnings();
    } catch (...) {
    }
}

} // namespace internal
} // namespace morva
