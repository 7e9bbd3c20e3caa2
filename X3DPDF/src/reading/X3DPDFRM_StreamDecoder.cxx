// The bounded, piecewise decoding of a PDF stream through QPDF's pipelines.
#include "reading/X3DPDFRM_StreamDecoder.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <qpdf/Pipeline.hh>

#include <limits>
#include <stdexcept>

namespace morva {
namespace internal {

namespace {

enum class StopReason { None, Consumer, Limit, Cancel };

// The end of QPDF's pipeline. QPDF takes any exception out of a pipeline as a failed
// decoding and returns false, so a stop is an exception here and its reason is kept.
class BoundedPipeline : public Pipeline
{
public:
    BoundedPipeline(std::uint64_t limit, const Base_ProgressStatus& progress,
                    const X3DPDFRM_StreamDecoder::Consumer& consumer)
        : Pipeline("bounded decoding", nullptr), myLimit(limit), myProgress(progress), myConsumer(consumer)
    {}

    void write(unsigned char const* data, size_t size) override
    {
        // QPDF finishes the filters of a failed decoding, which may write once more.
        if (myReason != StopReason::None) {
            Stop(myReason);
        }
        if (myProgress.WasCanceled()) {
            Stop(StopReason::Cancel);
        }
        if (size > myLimit - myTotal) {
            Stop(StopReason::Limit);
        }
        myTotal += size;
        if (size > 0 && !myConsumer(data, size)) {
            Stop(StopReason::Consumer);
        }
    }

    void finish() override {}

    StopReason Reason() const noexcept { return myReason; }

private:
    [[noreturn]] void Stop(StopReason reason)
    {
        myReason = reason;
        throw std::runtime_error("decoding stopped by the reader");
    }

    std::uint64_t myLimit;
    std::uint64_t myTotal = 0;
    Base_ProgressStatus myProgress;
    const X3DPDFRM_StreamDecoder::Consumer& myConsumer;
    StopReason myReason = StopReason::None;
};

std::string ObjectName(QPDFObjectHandle& stream)
{
    return std::to_string(stream.getObjectID()) + " " + std::to_string(stream.getGeneration());
}

} // namespace

X3DPDFRM_StreamDecoder::X3DPDFRM_StreamDecoder(const X3DPDFRM_DecodeLimits& limits,
                                               const Base_ProgressStatus& progress, std::string fileName,
                                               X3DPDFRM_QPDFWarnings& warnings)
    : myLimits(limits), myProgress(progress), myFileName(std::move(fileName)), myWarnings(warnings)
{}

std::uint64_t X3DPDFRM_StreamDecoder::StoredSize(QPDFObjectHandle stream) const
{
    std::uint64_t size = 0;
    const Consumer count = [&size](const unsigned char*, std::size_t piece) {
        size += piece;
        return true;
    };
    BoundedPipeline pipeline(std::numeric_limits<std::uint64_t>::max(), myProgress, count);
    myWarnings.Report();
    if (!stream.pipeStreamData(&pipeline, nullptr, 0, qpdf_dl_none, true, true) &&
        pipeline.Reason() != StopReason::None) {
        // Cancelled: the decoding that follows sees the cancel at once.
        myWarnings.Discard();
    }
    return size;
}

X3DPDFRM_StreamDecoder::Outcome X3DPDFRM_StreamDecoder::Run(QPDFObjectHandle stream,
                                                            qpdf_stream_decode_level_e level,
                                                            const std::string& what,
                                                            const Consumer& consumer) const
{
    const std::uint64_t stored = StoredSize(stream);
    const std::uint64_t limit = myLimits.LimitFor(stored);
    BoundedPipeline pipeline(limit, myProgress, consumer);
    // A stream whose filters QPDF does not decode at this level is piped as stored, with
    // `filtered` false; QPDF's own full decoding calls such a stream unfilterable too.
    // Retrying is left to the caller, so that stored bytes never follow decoded ones.
    bool filtered = false;
    myWarnings.Report();
    if (stream.pipeStreamData(&pipeline, &filtered, 0, level, true, true)) {
        return filtered ? Outcome::Complete : Outcome::Undecodable;
    }
    if (pipeline.Reason() != StopReason::None) {
        myWarnings.Discard();
    }
    switch (pipeline.Reason()) {
    case StopReason::Consumer:
        return Outcome::Stopped;
    case StopReason::Cancel:
        return Outcome::Cancelled;
    case StopReason::Limit:
        throw BaseError_InvalidData("\"" + myFileName + "\": the " + what + " (object " + ObjectName(stream) +
                                    ") decodes to more than " + std::to_string(limit) + " bytes, the limit for its " +
                                    std::to_string(stored) + " stored bytes");
    case StopReason::None:
        break;
    }
    return Outcome::Undecodable;
}

} // namespace internal
} // namespace morva
