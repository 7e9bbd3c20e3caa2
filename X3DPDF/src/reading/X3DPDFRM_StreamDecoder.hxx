// Decodes a stream of a PDF document in pieces, with a bound on the decoded size.
#ifndef X3DPDFRM_StreamDecoder_HeaderFile
#define X3DPDFRM_StreamDecoder_HeaderFile

#include "reading/X3DPDFRM_DecodeLimits.hxx"
#include "reading/X3DPDFRM_QPDFWarnings.hxx"

#include <MorvaCore/Base_ProgressStatus.hxx>

#include <qpdf/Constants.h>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace morva {
namespace internal {

// Pipes a stream's data through QPDF's filters into a consumer, piece by piece, so that
// nothing holds the whole decoded stream unless the consumer keeps it. The decoding
// stops when the consumer has seen enough, when the decoded data pass the bound for the
// stream's stored size, or when the progress is cancelled.
class X3DPDFRM_StreamDecoder
{
public:
    // Takes the next decoded piece; false stops the decoding.
    using Consumer = std::function<bool(const unsigned char* data, std::size_t size)>;

    enum class Outcome {
        Complete,    // every decoded byte went to the consumer
        Stopped,     // the consumer asked to stop
        Cancelled,   // the progress was cancelled
        Undecodable  // QPDF could not decode the stream at this level
    };

    // `fileName` and `what` ("3D stream", "page content stream") name the stream in errors.
    // The document's warnings are reported before each decoding; those of a decoding
    // that is stopped are dropped.
    X3DPDFRM_StreamDecoder(const X3DPDFRM_DecodeLimits& limits, const Base_ProgressStatus& progress,
                           std::string fileName, X3DPDFRM_QPDFWarnings& warnings);

    // Decodes `stream` at `level`. Raises BaseError_InvalidData naming the file, the stream
    // and the bound when the decoded data pass it; QPDF's errors for an object that is not
    // a stream pass unchanged.
    Outcome Run(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, const std::string& what,
                const Consumer& consumer) const;

    // The number of bytes that the stream stores (before its filters).
    std::uint64_t StoredSize(QPDFObjectHandle stream) const;

private:
    X3DPDFRM_DecodeLimits myLimits;
    Base_ProgressStatus myProgress;
    std::string myFileName;
    X3DPDFRM_QPDFWarnings& myWarnings;
};

} // namespace internal
} // namespace morva

#endif
