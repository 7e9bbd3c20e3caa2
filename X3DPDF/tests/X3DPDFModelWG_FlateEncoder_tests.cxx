// Tests of the Flate encoding of stream data on several threads: every way of cutting the
// data into pieces inflates back to the data, and joining the pieces costs next to nothing.
#include "X3DPDFModelWG/X3DPDFModelWG_FlateEncoder.hxx"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace morva {
namespace internal {
namespace {

// Bytes that deflate well only with matches reaching back over a piece boundary: random
// runs of 1000 bytes, each repeated (at a distance of up to 20 KB) a few times.
std::string RepetitiveBytes(std::size_t size)
{
    std::string bytes;
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    while (bytes.size() < size) {
        if (bytes.size() > 20000 && next() % 4 != 0) {
            const std::size_t from = bytes.size() - 1000 - next() % 19000;
            bytes += bytes.substr(from, 1000);
        } else {
            for (int i = 0; i < 1000; ++i) {
                bytes += static_cast<char>(next() >> 24);
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

// What zlib's own inflater makes of the stream (it checks the header and the Adler-32);
// "<error n>" when it refuses it.
std::string Inflate(const std::string& stream, std::size_t expectedSize)
{
    std::string out(expectedSize + 1, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    const int code = uncompress(reinterpret_cast<Bytef*>(&out[0]), &length,
                                reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()));
    if (code != Z_OK) {
        return "<error " + std::to_string(code) + ">";
    }
    out.resize(length);
    return out;
}

struct PieceCase
{
    const char* name;
    std::size_t size;
    std::size_t pieceSize;
    unsigned threads;
};

class FlateEncoderPieces : public ::testing::TestWithParam<PieceCase>
{};

TEST_P(FlateEncoderPieces, InflatesBackToTheData)
{
    const PieceCase& c = GetParam();
    const std::string data = RepetitiveBytes(c.size);
    const std::string encoded = FlateEncode(data, c.threads, c.pieceSize);
    EXPECT_EQ(Inflate(encoded, data.size()), data);
    // The output does not depend on how many threads made it.
    EXPECT_EQ(encoded, FlateEncode(data, 1, c.pieceSize));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FlateEncoderPieces,
    ::testing::Values(PieceCase{"empty", 0, 1 << 20, 0}, PieceCase{"one_byte", 1, 1 << 20, 0},
                      PieceCase{"exactly_one_piece", 4096, 4096, 4}, PieceCase{"one_byte_over", 4097, 4096, 4},
                      PieceCase{"many_small_pieces", 200000, 3000, 4},
                      PieceCase{"more_threads_than_pieces", 50000, 20000, 8},
                      PieceCase{"default_threads", 3000000, 1 << 20, 0}),
    [](const ::testing::TestParamInfo<PieceCase>& param) { return std::string(param.param.name); });

TEST(FlateEncoder, PiecesCostLittleAgainstOnePassOfZlib)
{
    const std::string data = RepetitiveBytes(600000);
    uLongf onePass = compressBound(static_cast<uLong>(data.size()));
    std::string buffer(onePass, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&buffer[0]), &onePass, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 4),
              Z_OK);
    // Each piece starts with the window before it, so matches across the cuts are kept.
    const std::size_t pieces = FlateEncode(data, 4, 50000).size();
    EXPECT_LT(double(pieces), 1.01 * double(onePass));
}

} // namespace
} // namespace internal
} // namespace morva
