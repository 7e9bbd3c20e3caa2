// Damage inside the inflated sections (where the bit readers work): flipped bits and cut
// sections, re-compressed into an otherwise valid file, never crash the parser.
#include "PRCTestHelpers.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// Builds the value from the highest byte down, so the bytes C9 1F 00 00 give 8137 on a host of
// either byte order. The cast to unsigned char stops bytes from 0x80 up being sign-extended over
// the bits already gathered. Four bytes must exist from `at` on.
std::uint32_t U32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

// The inverse of U32. It overwrites four bytes in place and never grows the string, so Rebuild can
// only patch offsets that it has already copied.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
    }
}

std::string Inflate(const std::string& in)
{
    // zlib needs the room up front: a section of 200 bytes gets 11024. uncompress2 then sets
    // `size` to the bytes really written, and the resize drops the rest.
    std::string out(in.size() * 50 + 1024, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    uLong used = static_cast<uLong>(in.size());
    uncompress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()), &used);
    out.resize(size);
    return out;
}

std::string Deflate(const std::string& in)
{
    // compressBound gives the worst case, so even a section that does not shrink fits. An empty
    // input still becomes a valid, non-empty zlib stream.
    std::string out(compressBound(static_cast<uLong>(in.size())), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()),
             static_cast<uLong>(in.size()));
    out.resize(size);
    return out;
}

// A file with one file structure (header of 107 bytes): its sections 1..5 and the model
// file, the section `target` (0..5, 5 = model file) changed by `change` after inflating.
std::string Rebuild(const std::string& file, int target, const std::function<void(std::string&)>& change)
{
    constexpr std::size_t OffsetsAt = 71;
    std::vector<std::uint32_t> starts;
    // Reads the offsets at 75, 79, 83, 87 and 91; the word at 71 itself is left out.
    for (int k = 1; k < 6; ++k) {
        starts.push_back(U32(file, OffsetsAt + 4 * k));
    }
    starts.push_back(U32(file, OffsetsAt + 24)); // model file
    // Everything before the first section is copied unchanged, including the offset table that the
    // loop below patches.
    std::string out = file.substr(0, starts.front());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // A section ends where the next one starts, so the offsets must ascend; the last one runs
        // to the end of the file.
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : file.size();
        std::string section = file.substr(starts[k], end - starts[k]);
        if (static_cast<int>(k) == target) {
            std::string inflated = Inflate(section);
            change(inflated);
            section = Deflate(inflated);
        }
        // Taken before the section is appended, so it is the new start. If the target shrinks by
        // 10 bytes, each later section moves 10 bytes forward and its offset follows.
        const auto at = static_cast<std::uint32_t>(out.size());
        if (k < 5) {
            PutU32(out, OffsetsAt + 4 * (k + 1), at);
        } else {
            PutU32(out, OffsetsAt + 24, at);
        }
        out += section;
    }
    // The word at 99 holds the total size, known only after the last section is appended.
    PutU32(out, OffsetsAt + 28, static_cast<std::uint32_t>(out.size()));
    return out;
}

// True when the parser returns a model. Exceptions are not caught here, so one thrown on damaged
// data fails the calling test.
bool Survives(const std::string& bytes)
{
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    return static_cast<bool>(parser.Parse());
}

} // namespace

TEST(PRCRM_DamagedSections, RebuiltFileStillParses)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/asymptote/scene_tess.prc");
    // Recompresses one section without changing it. If this failed, the damage test would only
    // show that Rebuild writes broken files.
    EXPECT_TRUE(Survives(Rebuild(bytes, 2, [](std::string&) {})));
}

TEST(PRCRM_DamagedSections, FlippedAndCutSectionsNeverCrash)
{
    const char* files[] = {"prc/asymptote/scene_tess.prc", "prc/asymptote/sphere_tess.prc",
                           "prc/asymptote/cube_triangles.prc", "prc/real-world/pmi_sample.stream-23.prc"};
    std::size_t runs = 0;
    std::size_t treeCutsRejected = 0;
    for (const char* file : files) {
        const std::string bytes = test::ReadSample(file);
        if (bytes.empty()) {
            continue;
        }
        // Restarted for each file, so a missing sample does not alter the damage done to the
        // others. Within a file it runs on through the sections and rounds.
        std::uint32_t seed = 777;
        for (int section : {0, 1, 2, 5}) {
            for (int round = 0; round < 120; ++round) {
                const std::string damaged = Rebuild(bytes, section, [&](std::string& data) {
                    if (data.empty()) {
                        return;
                    }
                    // Rounds 0, 1 and 2 flip one, two and three bits, then the pattern repeats.
                    for (int k = 0; k < 1 + round % 3; ++k) {
                        seed = seed * 1664525u + 1013904223u;
                        // The position comes from the bits above the lowest eight and the bit
                        // number from the lowest three. From 777 the first step gives seed % 8 ==
                        // 4, so the mask is 0x10.
                        const std::size_t at = (seed >> 8) % data.size();
                        data[at] = static_cast<char>(data[at] ^ (1u << (seed % 8)));
                    }
                });
                Survives(damaged);
                ++runs;
            }
            for (int cut = 0; cut < 40; ++cut) {
                const std::string damaged = Rebuild(bytes, section, [&](std::string& data) {
                    // Multiplying first keeps the steps even: of 400 bytes, cut 10 keeps 100 and
                    // cut 39 keeps 390. Cut 0 leaves an empty section.
                    data.resize(data.size() * static_cast<std::size_t>(cut) / 40);
                });
                const bool parsed = Survives(damaged);
                if (section == 1 && !parsed) {
                    ++treeCutsRejected;
                }
                ++runs;
            }
        }
    }
    // Must come before the final check, which would fail when no sample was there to cut.
    if (runs == 0) {
        GTEST_SKIP() << "no samples found under " << MORVA_SAMPLES_DIR;
    }
    // A tree that cannot be read to its end gives no model.
    EXPECT_GT(treeCutsRejected, 0u);
}

// A tessellation section cut in the middle of an entry: one warning through the logger names
// the section, the entry and the bit offsets; the entries before it are kept, with meshes.
TEST(PRCRM_DamagedSections, StopIsLoggedOnceWithEntryAndBit)
{
    PRC_READ_SAMPLE_OR_SKIP(bytes, "prc/prc-db/davidgbarnes-submitted-version.stream-139.prc");
    const std::string damaged = Rebuild(bytes, 2, [](std::string& data) { data.resize(data.size() / 2); });
    std::vector<std::string> warnings;
    Base_Logger::GlobalInstance().SetSink(
        [&](Base_Logger::Level level, const std::string& text, const Base_LoggerLocationInfo&) {
            if (level == Base_Logger::Warning) {
                warnings.push_back(text);
            }
        });
    PRCRM_Parser parser(Base_ByteView(damaged.data(), damaged.size()));
    const auto model = parser.Parse();
    Base_Logger::GlobalInstance().SetSink({});
    ASSERT_TRUE(model);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings.front();
    for (const char* part :
         {"PRC tessellation section at bit ", "(in entry ", "a compressed tessellation (173) starting at bit "}) {
        EXPECT_NE(w.find(part), std::string::npos) << w;
    }
    const auto& fs = *model->FileStructures().front();
    EXPECT_FALSE(fs.TessellationComplete);
    ASSERT_GT(fs.Tessellations.size(), 10u);
    EXPECT_LT(fs.Tessellations.size(), 96u);
    for (const auto& t : fs.Tessellations) {
        EXPECT_TRUE(t.Compressed.Rebuilt);
    }
}
