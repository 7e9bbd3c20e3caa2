// The Flate (zlib) encoding of a stream's data, made on several threads.
#include "X3DPDFModelWG/X3DPDFModelWG_FlateEncoder.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace morva {
namespace internal {

namespace {

// Level 4 is both faster and smaller than zlib's default 6 on U3D data, whose bit-packed
// bytes give the longer match searches of the higher levels little to find.
constexpr int theLevel = 4;
constexpr std::size_t theWindow = std::size_t(1) << 15;
constexpr unsigned theMaxThreads = 8;

// One piece of the input and what became of it.
struct Piece
{
    std::string_view input;
    std::string_view dictionary; // the bytes before the piece, at most one window
    bool last = false;
    std::string output;          // raw deflate data
    uLong adler = 1;             // Adler-32 of the input alone
};

[[noreturn]] void RaiseZlibError(int code)
{
    if (code == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    throw Base_Exception("Flate encoding of the 3D stream: zlib error " + std::to_string(code));
}

// Raw deflate of one piece into `scratch`, copied to the piece's output at its real size.
void EncodePiece(Piece& piece, std::vector<unsigned char>& scratch)
{
    z_stream z{};
    int code = deflateInit2(&z, theLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
        RaiseZlibError(code);
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
    if (!piece.dictionary.empty()) {
        code = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                                    static_cast<uInt>(piece.dictionary.size()));
        if (code != Z_OK) {
            RaiseZlibError(code);
        }
    }
    // The bound of a finished stream, plus the few bytes of a sync flush's empty block.
    scratch.resize(std::max<std::size_t>(scratch.size(), deflateBound(&z, static_cast<uLong>(piece.input.size())) + 16));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.input.data()));
    z.avail_in = static_cast<uInt>(piece.input.size());
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    code = deflate(&z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
    // With room for the bound, one call consumes everything and flushes it all.
    if ((piece.last ? code != Z_STREAM_END : code != Z_OK) || z.avail_in != 0 || z.avail_out == 0) {
        RaiseZlibError(code == Z_OK || code == Z_STREAM_END ? Z_BUF_ERROR : code);
    }
    piece.output.assign(reinterpret_cast<const char*>(scratch.data()), scratch.size() - z.avail_out);
    piece.adler = adler32(1, reinterpret_cast<const Bytef*>(piece.input.data()), static_cast<uInt>(piece.input.size()));
}

std::vector<Piece> CutIntoPieces(std::string_view data, std::size_t pieceSize)
{
    std::vector<Piece> pieces;
    std::size_t begin = 0;
    do {
        Piece piece;
        piece.input = data.substr(begin, pieceSize);
        const std::size_t window = std::min(begin, theWindow);
        piece.dictionary = data.substr(begin - window, window);
        begin += piece.input.size();
        piece.last = begin >= data.size();
        pieces.push_back(piece);
    } while (begin < data.size());
    return pieces;
}

// Encodes every piece; the threads take the next unencoded piece until none is left.
void EncodePieces(std::vector<Piece>& pieces, unsigned threads)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&pieces, &next] {
        std::vector<unsigned char> scratch;
        for (std::size_t i = next++; i < pieces.size(); i = next++) {
            EncodePiece(pieces[i], scratch);
        }
    };
    std::vector<std::future<void>> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            break; // no further thread to be had: the ones running share the pieces
        }
    }
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
        next = pieces.size(); // the helpers stop after their current piece
    }
    for (std::future<void>& helper : helpers) {
        try {
            helper.get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

std::string FlateEncode(std::string_view data, unsigned threads, std::size_t pieceSize)
{
    pieceSize = std::clamp<std::size_t>(pieceSize, 1, std::size_t(1) << 30);
    std::vector<Piece> pieces = CutIntoPieces(data, pieceSize);
    if (threads == 0) {
        threads = std::min(theMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
    }
    EncodePieces(pieces, static_cast<unsigned>(std::min<std::size_t>(threads, pieces.size())));

    std::size_t size = 2 + 4;
    for (const Piece& piece : pieces) {
        size += piece.output.size();
    }
    std::string result;
    result.reserve(size);
    // CMF: deflate with a 32 KB window; FLG: the "fast" level class, no dictionary, and the
    // check bits that make the 16-bit header a multiple of 31.
    result += '\x78';
    result += '\x5E';
    uLong adler = 1;
    for (Piece& piece : pieces) {
        result += piece.output;
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.input.size()));
        piece.output = std::string();
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        result += static_cast<char>((adler >> shift) & 0xFF);
    }
    return result;
}

} // namespace internal
} // namespace morva
