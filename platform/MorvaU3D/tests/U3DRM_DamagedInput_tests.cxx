// Damaged and foreign input: the parser gives false or a clear error, never a crash.
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace morva;
using namespace morva::internal;
namespace fs = std::filesystem;

namespace {

std::string ReadSample(const std::string& name)
{
    return morva::testsupport::ReadBytes(fs::path(MORVA_SAMPLES_DIR) / "u3d" / name);
}

// Parses; returns "ok", "false", or the error class met. Anything else fails the test.
std::string Outcome(const std::string& bytes)
{
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), model);
    try {
        return parser.Parse() ? "ok" : "false";
    } catch (const BaseError_UnsupportedVersion&) {
        return "version";
    } catch (const BaseError_InvalidData& e) {
        EXPECT_NE(std::strlen(e.what()), 0u);
        return "invalid";
    }
}

TEST(U3DDamagedInput, ForeignDataIsRejected)
{
    EXPECT_EQ(Outcome(""), "false");
    EXPECT_EQ(Outcome("U3"), "false");
    EXPECT_EQ(Outcome("%PDF-1.6 not a U3D file at all"), "false");
    EXPECT_EQ(Outcome(std::string("PRC\0\0\0\0\0\0\0\0\0\0\0", 14)), "false");
}

TEST(U3DDamagedInput, VersionsOfRealFilesAreReadOthersRaise)
{
    const std::string original = ReadSample("intel-testscenes/box_base.u3d");
    if (original.empty()) {
        GTEST_SKIP() << "no samples";
    }
    const struct
    {
        std::uint32_t Version;
        const char* Expected;
    } cases[] = {{0x00000000, "ok"}, {0x00000100, "ok"}, {0xFF00001E, "ok"}, {0xFF000020, "ok"},
                 {0x00050000, "ok"}, {0x00000002, "version"}, {0x00000300, "version"}};
    for (const auto& c : cases) {
        std::string bytes = original;
        std::memcpy(&bytes[12], &c.Version, 4);
        EXPECT_EQ(Outcome(bytes), c.Expected) << std::hex << c.Version;
    }
}

TEST(U3DDamagedInput, TruncatedFilesNeverCrash)
{
    for (const char* name : {"intel-testscenes/box.u3d", "intel-testscenes/box_base.u3d", "dice.u3d",
                             "intel-testscenes/mp_box.u3d"}) {
        const std::string original = ReadSample(name);
        if (original.empty()) {
            continue;
        }
        SCOPED_TRACE(name);
        const std::size_t step = std::max<std::size_t>(1, original.size() / 400);
        for (std::size_t n = 0; n < original.size(); n += step) {
            const std::string outcome = Outcome(original.substr(0, n));
            EXPECT_TRUE(outcome == "false" || outcome == "invalid" || outcome == "ok") << n;
        }
    }
}

TEST(U3DDamagedInput, CorruptedSizesAndBytesNeverCrash)
{
    const std::string original = ReadSample("intel-testscenes/box.u3d");
    if (original.empty()) {
        GTEST_SKIP() << "no samples";
    }
    std::uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = original;
        const std::size_t at = 12 + next() % (bytes.size() - 16);
        if (round % 2 == 0) {
            const std::uint32_t v = round % 4 == 0 ? 0xFFFFFFF0u : next();
            std::memcpy(&bytes[at & ~std::size_t(3)], &v, 4); // sizes and counts
        } else {
            bytes[at] = static_cast<char>(next());
        }
        const std::string outcome = Outcome(bytes);
        EXPECT_TRUE(outcome == "false" || outcome == "invalid" || outcome == "ok" || outcome == "version");
    }
}

TEST(U3DParserApi, CancelledParseGivesFalseAndAnEmptyModel)
{
    const std::string bytes = ReadSample("dice.u3d");
    if (bytes.empty()) {
        GTEST_SKIP() << "no samples";
    }
    Base_ProgressStatus progress;
    progress.Cancel();
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(progress, Base_ByteView(bytes.data(), bytes.size()), model);
    EXPECT_FALSE(parser.Parse());
    EXPECT_TRUE(model->Nodes.empty());
    EXPECT_TRUE(model->Resources.empty());

    // The same parser reads the file once the progress is a fresh one.
    parser.SetProgressStatus(Base_ProgressStatus());
    EXPECT_TRUE(parser.Parse());
    EXPECT_FALSE(model->Nodes.empty());
}

TEST(U3DDamagedInput, ContinuationOfUndeclaredResourceIsAnError)
{
    std::string bytes = ReadSample("intel-testscenes/box_base.u3d");
    if (bytes.empty()) {
        GTEST_SKIP() << "no samples";
    }
    // Rename the mesh in its declaration so that the base mesh block names nothing.
    const std::size_t decl = bytes.find(std::string("\x31\xFF\xFF\xFF", 4));
    ASSERT_NE(decl, std::string::npos);
    bytes[decl + 12 + 2] ^= 0x20;
    EXPECT_EQ(Outcome(bytes), "invalid");
}

} // namespace
