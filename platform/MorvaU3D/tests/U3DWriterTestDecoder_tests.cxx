// The tests' own bit-stream decoder on malformed streams: it must fail with a message (an
// exception the test reports), never stop the test program.
#include "U3DWriterTestDecoder.hxx"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace {

TEST(U3DTestDecoder, AValueInAnEmptyStaticRangeFailsWithAMessage)
{
    // What a test meets when a block declares no positions but faces that use them.
    const std::vector<std::uint8_t> bytes(16, 0xFF);
    u3dwtest::Decoder r(bytes);
    try {
        r.CU32(0x400);
        ADD_FAILURE() << "a value was decoded from the empty range";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("malformed"), std::string::npos) << e.what();
    }
}

TEST(U3DTestDecoder, RandomBytesDecodeOrFailWithAMessage)
{
    std::size_t failures = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::uint8_t> bytes(64);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
        u3dwtest::Decoder r(bytes);
        try {
            for (int i = 0; i < 200; ++i) {
                switch (rng() % 4) {
                case 0: r.CU32(1 + rng() % 8); break;
                case 1: r.CU8(9); break;
                case 2: r.CU32(0x400 + 1 + rng() % 100); break;
                default: r.U32(); break;
                }
            }
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()), "");
            ++failures;
        }
    }
    EXPECT_GT(failures, 0u) << "200 values from 64 bytes: the end of the data must be met";
}

} // namespace
