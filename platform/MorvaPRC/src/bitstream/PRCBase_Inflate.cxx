// Inflates the zlib streams of a PRC file into memory, within one output budget for the file.
#include "bitstream/PRCBase_Inflate.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace morva {
namespace internal {

// Bounds and performs the inflation of zlib data held in memory. BudgetFor gives the starting
// allowance, and the caller passes the same variable to successive Run calls, each of which lowers
// it by the bytes it returns. Run grows its output by doubling up to that allowance. When it
// throws, the budget stays as it was.
std::size_t PRCBase_Inflate::BudgetFor(std::size_t streamSize) noexcept
{
    const std::size_t size = std::max<std::size_t>(streamSize, 1);
    // Dividing first avoids an overflow in the product. Sizes up to 976128 are multiplied; larger
    // ones get MaxOutput.
    return size > MaxOutput / MaxRatio ? MaxOutput : size * MaxRatio;
}

std::vector<unsigned char> PRCBase_Inflate::Run(const unsigned char* data, std::size_t size, const std::string& what,
                                                std::size_t& budget)
{
    const std::size_t limit = budget;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw BaseError_InvalidData("PRC " + what + ": the decompressor could not be initialised");
    }
    std::vector<unsigned char> out;
    // Starts at four times the input but at least 4096 bytes, within the limit: 1000 bytes of
    // input give 4096, 10000 give 40000.
    out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(size * 4, 4096)));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    int status = Z_OK;
    while (true) {
        if (produced == out.size()) {
            if (out.size() >= limit) {
                inflateEnd(&stream);
                throw BaseError_InvalidData("PRC " + what + ": expected at most " + std::to_string(limit) +
                                            " more inflated bytes for the stream, found more");
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        // zlib counts in uInt, so larger buffers are handed over in pieces, and the pointers are
        // set again in each pass because the resize may move the output.
        const std::size_t inChunk = std::min<std::size_t>(size - consumed, UINT_MAX);
        const std::size_t outChunk = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(data + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(outChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        // There is still output room here, so no progress with all input consumed means the stream
        // lacks its end.
        if (status == Z_BUF_ERROR && consumed == size) {
            break; // input cut short: keep what was inflated
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (produced > 0) {
                break; // damaged after some data: the section reader decides
            }
            inflateEnd(&stream);
            throw BaseError_InvalidData("PRC " + what + ": expected a zlib stream, found undecodable data");
        }
    }
    inflateEnd(&stream);
    out.resize(produced);
    // Only the bytes produced are charged, not the buffer's larger working size.
    budget -= produced;
    return out;
}

} // namespace internal
} // namespace morva
