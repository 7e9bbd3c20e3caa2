// Damaged and foreign input: the parser gives false or a clear error, never a crash.
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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
    // A new model for each call keeps the remains of one damaged parse out of the next.
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(bytes.data(), bytes.size()), model);
    try {
        return parser.Parse() ? "ok" : "false";
    } catch (const BaseError_UnsupportedVersion&) {
        // Only these two error classes become words; another exception leaves the function and
        // fails the calling test.
        return "version";
    } catch (const BaseError_InvalidData& e) {
        // An invalid-data error must also carry a message.
        EXPECT_NE(std::strlen(e.what()), 0u);
        return "invalid";
    }
}

TEST(U3DDamagedInput, ForeignDataIsRejected)
{
    EXPECT_EQ(Outcome(""), "false");
    EXPECT_EQ(Outcome("U3"), "false");
    EXPECT_EQ(Outcome("%PDF-1.6 not a U3D file at all"), "false");
    // The length is given because the text contains zero bytes; without it the string would end
    // after "PRC" and the test would cover three bytes instead of 14.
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
        // The version follows the three 32-bit words that open the first block, hence offset 12.
        // Nothing else changes, so a different outcome can come only from the version.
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
        // About 400 cut points are tried per file: 100000 bytes give a step of 250, while a file
        // under 800 bytes is cut at every length. The lower limit of 1 keeps the loop moving for
        // very small files.
        const std::size_t step = std::max<std::size_t>(1, original.size() / 400);
        for (std::size_t n = 0; n < original.size(); n += step) {
            const std::string outcome = Outcome(original.substr(0, n));
            // A cut file may still give "ok", for example when it ends between two blocks. The
            // version word is not accepted, since cutting does not alter the version.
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
    // Unsigned arithmetic wraps at 32 bits, so the fixed seed yields the same damage on every
    // platform.
    auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = original;
        // Offsets run from 12 to size - 5, which spares the first three words and leaves room for
        // four bytes.
        const std::size_t at = 12 + next() % (bytes.size() - 16);
        if (round % 2 == 0) {
            // Of every four rounds, the first writes a huge value, the third a random word, and
            // the other two change a single byte.
            const std::uint32_t v = round % 4 == 0 ? 0xFFFFFFF0u : next();
            // Rounding down to a multiple of four hits whole aligned words: offset 30 becomes 28.
            // Since 12 is itself such a multiple, the opening words stay untouched.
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
    // The status is cancelled before the parser gets it, so the parse must stop without adding
    // anything to the model.
    progress.Cancel();
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(progress, Base_ByteView(bytes.data(), bytes.size()), model);
    EXPECT_FALSE(parser.Parse());
    EXPECT_TRUE(model->Nodes.empty());
    EXPECT_TRUE(model->Resources.empty());

    // The same parser reads the file once the progress is a fresh one.
    parser.SetProgressStatus(Base_ProgressStatus());
    // The same model object is filled this time, which shows that the cancelled run left both it
    // and the parser usable.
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
    // Twelve bytes of block header and the two-byte length of the name are skipped to reach its
    // first character. Flipping bit 0x20 changes the case of a letter, as from 'B' (0x42) to 'b'
    // (0x62), and keeps the length, so the block sizes still hold.
    bytes[decl + 12 + 2] ^= 0x20;
    EXPECT_EQ(Outcome(bytes), "invalid");
}

// A grid mesh of (n-1)^2 * 2 triangles with normals as a U3D file from the library's writer.
std::string GridMeshFile(int n)
{
    std::vector<float> positions, normals;
    std::vector<std::int32_t> indices;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            positions.insert(positions.end(), {float(x), float(y), float((x * y) % 3)});
            normals.insert(normals.end(), {0.f, 0.f, 1.f});
        }
    }
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            indices.insert(indices.end(), {a, a + 1, a + n, a + 1, a + n + 1, a + n});
        }
    }
    ModelData_Part part{Base_UTF16String("Grid")};
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(positions, indices, normals)));
    ModelData_Model model;
    model.AddRoot(part);
    const std::string path = morva::testsupport::ProgramTempFolder().File("u3d_damaged_grid.u3d").string();
    U3D_Writer writer;
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return bytes;
}

// Sets the face count of the first mesh declaration and of its base mesh.
void SetFaceCounts(std::string& bytes, std::uint32_t faces)
{
    // After the block header and the name: chain index and attributes (declaration) or
    // chain index (base mesh), then the face count.
    auto patch = [&](const char* type, std::size_t from, std::size_t skip) {
        const std::size_t at = bytes.find(std::string(type, 4), from);
        EXPECT_NE(at, std::string::npos);
        std::uint16_t name = 0;
        std::memcpy(&name, &bytes[at + 12], 2);
        std::memcpy(&bytes[at + 12 + 2 + name + skip], &faces, 4);
        return at;
    };
    const std::size_t declaration = patch("\x31\xFF\xFF\xFF", 0, 8);
    patch("\x3B\xFF\xFF\xFF", declaration + 4, 4);
}

// The peak resident memory of this process so far, in kilobytes (0 when unknown).
long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// A file of a few kilobytes whose mesh declares 32 million faces is refused with a clear
// error; the reader sets memory aside by the data there is, not by the declared count.
// Measured in a fresh process, whose peak memory is that of this read alone.
TEST(U3DDamagedInput, HugeDeclaredFaceCountStaysWithinBoundedMemory)
{
    std::string bytes = GridMeshFile(12);
    ASSERT_LT(bytes.size(), 6000u);
    SetFaceCounts(bytes, 32000000u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string outcome = Outcome(bytes);
            const long peak = PeakResidentKilobytes();
            std::cerr << "outcome " << outcome << ", peak " << peak << " kB\n";
            std::_Exit(outcome == "invalid" && peak > 0 && peak < 512 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "outcome invalid");
}

} // namespace
