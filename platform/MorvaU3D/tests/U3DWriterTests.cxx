// Tests of the U3D writer: the bit encoder, the block layout, the node structure and the API.
#include "U3DWriterTestDecoder.hxx"

#include "writing/U3DModelWG_BitStreamWriter.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Metadata.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace morva;
using morva::internal::U3DModelWG_BitStreamWriter;
namespace Ctx = morva::internal::U3DModelWG_Context;

namespace {

// ---------------------------------------------------------------------------------------
// Helpers: files, the independent checker, and a walk over the blocks of a file.

std::string TempPath(const std::string& name)
{
    // The process id keeps test runs of other build folders on the same machine apart.
    return ::testing::TempDir() + "u3dw_" + std::to_string(::getpid()) + "_" + name + ".u3d";
}

// Reads the whole file without newline translation. A file that cannot be opened gives an empty
// vector, so the caller's size or content checks are what report it.
std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tests by opening for reading, so a file that exists but cannot be read counts as missing.
bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// Runs the independent checker; empty optional-like result when python3 or the tool is missing.
struct Inspection
{
    // False means that the checker could not be started; status and output then say nothing about
    // the file.
    bool available = false;
    // Stays -1 when the checker did not end by a normal exit, so a crash can't pass for exit code
    // 0.
    int status = -1;
    std::string output;
};

// Looks for the script and for python3 first, then runs the script on the file and collects its
// exit code and its output. A missing tool is not an error: the caller sees available == false and
// skips its checks.
Inspection Inspect(const std::string& path)
{
    Inspection r;
    const std::string tool = std::string(MORVA_TOOLS_DIR) + "/u3d-inspect.py";
    if (!FileExists(tool) || std::system("python3 --version > /dev/null 2>&1") != 0) {
        return r;
    }
    r.available = true;
    // The command goes through the shell: the single quotes keep paths with spaces in one piece,
    // and 2>&1 puts error messages, such as a Python traceback, into the output shown on failure.
    FILE* pipe = popen(("python3 '" + tool + "' '" + path + "' 2>&1").c_str(), "r");
    if (!pipe) {
        r.available = false;
        return r;
    }
    char buffer[4096];
    std::size_t n;
    // The pipe is drained before pclose. Waiting for the checker with unread output could
    // otherwise cut it off or block it once the pipe is full.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, so it has to be unpacked. A checker killed
    // by a signal keeps -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// As a macro it reports failures at the line of the calling test. The do/while makes it one
// statement that takes a semicolon. Both the exit code and the text are checked, and without the
// checker the macro passes silently.
#define EXPECT_PASSES_INSPECTOR(path)                                                              \
    do {                                                                                           \
        const Inspection inspection = Inspect(path);                                               \
        if (inspection.available) {                                                                \
            EXPECT_EQ(inspection.status, 0) << inspection.output;                                  \
            EXPECT_EQ(inspection.output.find("PROBLEM"), std::string::npos) << inspection.output;  \
        }                                                                                          \
    } while (false)

// One entry of the flat list that Walk builds. The offset points behind the 12 bytes of type, data
// size and metadata size, so offset - 12 is where the block itself begins. Blocks at the top level
// have an empty chain.
struct Block
{
    std::uint32_t type;
    std::size_t offset; // of the data
    std::uint32_t size;
    std::string chain; // name of the enclosing modifier chain, if any
};

// Records the blocks in [off, end) and descends into modifier chains. It returns void because the
// ASSERT macros leave the function with a plain return; after such a failure, out holds the blocks
// found so far.
void Walk(const std::vector<std::uint8_t>& d, std::size_t off, std::size_t end, const std::string& chain,
          std::vector<Block>& out)
{
    auto u32 = [&d](std::size_t at) {
        return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
               (std::uint32_t(d[at + 3]) << 24);
    };
    // Fewer than 12 bytes cannot hold a block header. Such a rest ends the loop and is reported by
    // the comparison of off and end below.
    while (off + 12 <= end) {
        ASSERT_EQ(off % 4, 0u);
        const std::uint32_t type = u32(off), ds = u32(off + 4), ms = u32(off + 8);
        // The sizes come from the file, so a block reaching past its enclosing range stops the
        // walk before its data are looked at.
        ASSERT_LE(off + 12 + ds + ms, end);
        out.push_back({type, off + 12, ds, chain});
        if (type == 0xFFFFFF14) {
            // A chain's data start with its name, a 16-bit length and then the characters,
            // followed by 8 bytes that are skipped here, padding, the number of blocks and the
            // blocks themselves.
            const std::size_t n = std::size_t(d[off + 12]) | (std::size_t(d[off + 13]) << 8);
            const std::string name(d.begin() + off + 14, d.begin() + off + 14 + n);
            std::size_t p = off + 14 + n + 8;
            // Rounds up to the next multiple of 4. File offsets can be used for this because each
            // block starts on such a multiple: with off = 36 and a 3-letter name, p is 36 + 14 + 3
            // + 8 = 61 and becomes 64.
            p = (p + 3) & ~std::size_t(3);
            const std::uint32_t count = u32(p);
            std::vector<Block> nested;
            Walk(d, p + 4, off + 12 + ds, name, nested);
            // Holds as long as no chain lies within a chain, since the inner chain's blocks would
            // be added to nested as well.
            EXPECT_EQ(nested.size(), count);
            out.insert(out.end(), nested.begin(), nested.end());
        }
        // The stored sizes leave out the padding, so data and metadata are each rounded up on
        // their own. With ds = 37 and ms = 0 the step is 12 + 40 = 52 bytes.
        off += 12 + ((ds + 3) & ~3u) + ((ms + 3) & ~3u);
    }
    EXPECT_EQ(off, end);
}

// Lists all blocks in file order, with the blocks of a chain directly behind the chain's own
// entry. Tests that compare sequences rely on this order.
std::vector<Block> Blocks(const std::vector<std::uint8_t>& file)
{
    std::vector<Block> blocks;
    Walk(file, 0, file.size(), "", blocks);
    return blocks;
}

// A decoded group or model node. The parent is kept by name, so tests follow the tree by comparing
// names, which works only while node names are unique.
struct Node
{
    bool model;
    std::string name;
    // Empty for a node at the top of the tree.
    std::string parent;
    // The translation is in elements 12, 13 and 14.
    float matrix[16];
    // Name of the mesh or line set that a model node shows; empty for group nodes.
    std::string resource;
};

// Decodes the node blocks in file order, including those inside modifier chains, because Blocks
// has already flattened the chains. Other block types are passed over.
std::vector<Node> Nodes(const std::vector<std::uint8_t>& file)
{
    std::vector<Node> nodes;
    for (const Block& b : Blocks(file)) {
        if (b.type != 0xFFFFFF21 && b.type != 0xFFFFFF22) {
            continue;
        }
        u3dwtest::Decoder r(file, b.offset, b.size);
        Node n;
        n.model = b.type == 0xFFFFFF22;
        n.name = r.String();
        // The number of parents. One parent name and one matrix are read after it, so another
        // count would shift all later reads.
        EXPECT_EQ(r.U32(), 1u);
        n.parent = r.String();
        for (float& v : n.matrix) {
            v = r.F32();
        }
        if (n.model) {
            n.resource = r.String();
        }
        nodes.push_back(n);
    }
    return nodes;
}

// Counts blocks at every level of the list, those inside chains included.
std::size_t CountType(const std::vector<Block>& blocks, std::uint32_t type)
{
    std::size_t n = 0;
    for (const Block& b : blocks) {
        n += b.type == type ? 1 : 0;
    }
    return n;
}

// A unit cube of 8 vertices and 12 triangles.
ModelData_IndexedTriangleSet Cube(bool normals = false, bool colors = false, float size = 1.f)
{
    std::vector<float> p;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z. Vertex 5 (binary
    // 101) is at (size, 0, size), and vertex 1 is the one at x = size that the scale test reads.
    for (int i = 0; i < 8; ++i) {
        p.push_back((i & 1) ? size : 0.f);
        p.push_back((i & 2) ? size : 0.f);
        p.push_back((i & 4) ? size : 0.f);
    }
    // Two triangles for each of the six faces. The first six indices, 0 2 3 and 3 1 0, cover the
    // face z = 0.
    std::vector<std::int32_t> idx = {0, 2, 3, 3, 1, 0, 4, 5, 7, 7, 6, 4, 0, 1, 5, 5, 4, 0,
                                     1, 3, 7, 7, 5, 1, 3, 2, 6, 6, 7, 3, 2, 0, 4, 4, 6, 2};
    std::vector<float> n, c;
    // One normal per vertex, the same for all. These are not the real normals of a cube; they only
    // give the writer an array to store.
    if (normals) {
        for (int i = 0; i < 8; ++i) {
            n.insert(n.end(), {0.f, 0.f, 1.f});
        }
    }
    if (colors) {
        for (int i = 0; i < 8; ++i) {
            // Red grows by 1/8 from vertex to vertex, so no two colours are equal and a wrong
            // colour index can be told from the right one.
            c.insert(c.end(), {float(i) / 8.f, 0.5f, 1.f, 1.f});
        }
    }
    return ModelData_IndexedTriangleSet(p, idx, n, c);
}

// Each call builds a new part with a mesh of its own. A test of sharing has to add one and the
// same part several times.
ModelData_Part CubePart(const char* name, bool normals = false, bool colors = false)
{
    ModelData_Part part{Base_UTF16String(name)};
    part.AddRepresentation(ModelData_PolyRepresentation(Cube(normals, colors)));
    return part;
}

// WriteFile is not called when Transfer fails, so false can come from either step. The caller's
// writer is used to let a test set parameters or watch progress first.
bool Write(const ModelData_Model& model, const std::string& path, U3D_Writer& writer)
{
    return writer.Transfer(model) && writer.WriteFile(Base_UTF16String(path));
}

// Uses a new writer with default parameters.
bool Write(const ModelData_Model& model, const std::string& path)
{
    U3D_Writer writer;
    return Write(model, path, writer);
}

// ---------------------------------------------------------------------------------------
// The bit encoder.

TEST(U3DWriterBitStream, UncompressedValuesAreTheirLittleEndianBytes)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteU8(0xA5);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    w.WriteString("ab");
    w.WriteF32(1.f);
    const std::vector<std::uint8_t> bytes = w.Finish();
    // The 16- and 32-bit values come lowest byte first: 0x1234 gives 34 12. The string is a 16-bit
    // length, 02 00, and its characters without a closing zero. 1.f has the bits 0x3F800000 and
    // ends the list as 00 00 80 3F.
    const std::vector<std::uint8_t> expected = {0xA5, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x02, 0x00,
                                                'a',  'b',  0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(bytes, expected); // no flush word: nothing was compressed
}

// Random mixtures of every kind of value, decoded by the test's own Annex A decoder.
TEST(U3DWriterBitStream, MixedStreamsDecodeToTheSameValues)
{
    // The last four kinds go through the compressed calls. Dyn32 and Dyn8 use small context
    // numbers whose histograms adapt to the values, Static32 uses a fixed range of equally likely
    // values, and Big32 uses ranges above the static limit, where the value is stored
    // uncompressed.
    enum Kind { U8, U16, U32, F32, Dyn32, Dyn8, Static32, Big32 };
    struct Item { Kind kind; std::uint32_t context; std::uint32_t value; };
    // Fixed seeds give the same streams on each run, so a failing seed and item number can be
    // repeated. Seeds 5 and 6 are special cases: symbols too large for the histograms, and a long
    // stream.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        std::vector<Item> items;
        const std::size_t count = seed == 6 ? 60000 : 3000; // seed 6 drives histograms past halving
        for (std::size_t i = 0; i < count; ++i) {
            const Kind kind = static_cast<Kind>(rng() % 8);
            Item it{kind, 0, 0};
            switch (kind) {
            case U8: it.value = rng() & 0xFF; break;
            case U16: it.value = rng() & 0xFFFF; break;
            // Random bits as a float can also be a NaN, so F32 items are kept and compared as bit
            // patterns, never as float values.
            case U32: case F32: it.value = rng(); break;
            // Seed 6 uses only three different values, so the counts grow quickly: about 60000 / 8
            // = 7500 items of this kind fall on four contexts, some 1900 each.
            case Dyn32: it.context = 1 + rng() % 4; it.value = rng() % (seed == 6 ? 3 : 40); break;
            // Contexts 5 and 6 are kept apart from the 1 to 4 of Dyn32, so no context mixes 8-bit
            // and 32-bit symbols.
            case Dyn8: it.context = 5 + rng() % 2; it.value = rng() % 7; break;
            // A static range r holds the values 0 to r - 1, so the value is taken modulo r. The
            // largest r here is 0x3FFE, the last one below the ranges used for Big32.
            case Static32: { const std::uint32_t r = 1 + rng() % 0x3FFE; it.context = Ctx::Static(r); it.value = rng() % r; break; }
            // The value may exceed the range, because beyond the static limit all 32 bits are
            // written as they are.
            case Big32: it.context = Ctx::Static(0x3FFF + rng() % 100000); it.value = rng(); break;
            }
            if (seed == 5 && kind == Dyn32) {
                it.value = 0x10000 + rng() % 3; // symbols the histograms do not keep
            }
            items.push_back(it);
        }
        U3DModelWG_BitStreamWriter w;
        for (const Item& it : items) {
            switch (it.kind) {
            case U8: w.WriteU8(std::uint8_t(it.value)); break;
            case U16: w.WriteU16(std::uint16_t(it.value)); break;
            case U32: w.WriteU32(it.value); break;
            case F32: { float f; std::memcpy(&f, &it.value, 4); w.WriteF32(f); break; }
            case Dyn8: w.WriteCompressedU8(it.context, std::uint8_t(it.value)); break;
            // Covers Dyn32, Static32 and Big32: the context number alone decides how the value is
            // coded.
            default: w.WriteCompressedU32(it.context, it.value); break;
            }
        }
        const std::vector<std::uint8_t> bytes = w.Finish();
        // The decoder must read the same kinds with the same contexts in the same order. Its
        // histograms learn from the values already read, so after one difference everything that
        // follows would be wrong; that is why the loop stops at the first mismatch.
        u3dwtest::Decoder r(bytes);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            std::uint32_t got = 0;
            switch (it.kind) {
            case U8: got = r.U8(); break;
            case U16: got = r.U16(); break;
            // A float is read back as its raw 32 bits, because a NaN would compare unequal even to
            // itself.
            case U32: case F32: got = r.U32(); break;
            case Dyn8: got = r.CU8(it.context); break;
            default: got = r.CU32(it.context); break;
            }
            ASSERT_EQ(got, it.value) << "seed " << seed << " item " << i << " kind " << it.kind;
        }
        // After compressed values Finish adds a zero word, which has to follow the last item
        // directly.
        EXPECT_EQ(r.U32(), 0u) << "flush word";
    }
}

TEST(U3DWriterBitStream, LongStringIsRefused)
{
    U3DModelWG_BitStreamWriter w;
    // The length field in front of a string has 16 bits, so at most 65535 bytes can be described.
    // 70000 must raise an error rather than be cut down to 70000 - 65536 = 4464.
    EXPECT_THROW(w.WriteString(std::string(70000, 'x')), BaseError_InvalidArgument);
}

// ---------------------------------------------------------------------------------------
// Files.

TEST(U3DWriterFile, HeaderSizesAndBlockLayout)
{
    ModelData_Model model;
    model.AddRoot(CubePart("Box", true));
    const std::string path = TempPath("header");
    ASSERT_TRUE(Write(model, path));
    const std::vector<std::uint8_t> file = ReadAll(path);
    ASSERT_GE(file.size(), 36u);
    EXPECT_PASSES_INSPECTOR(path);

    // The data of the header block start after its own 12 bytes and take 4 + 4 + 4 + 8 + 4 = 24
    // bytes, which gives the 36 bytes asked for above.
    u3dwtest::Decoder h(file, 12, 24);
    EXPECT_EQ(h.U32(), 0u); // version 0.0
    EXPECT_EQ(h.U32(), 0u); // base profile
    const std::uint32_t declarationSize = h.U32();
    // The file size is a 64-bit field and must match the real size, although it stands at the
    // front of the file.
    EXPECT_EQ(h.U64(), file.size());
    EXPECT_EQ(h.U32(), 106u);

    const std::vector<Block> blocks = Blocks(file);
    std::vector<std::uint32_t> topLevel;
    std::size_t firstContinuation = 0;
    for (const Block& b : blocks) {
        if (b.chain.empty()) {
            topLevel.push_back(b.type);
            // Zero can mean "not found yet" because offset 0 belongs to the file header block.
            if (b.type == 0xFFFFFF3B && firstContinuation == 0) {
                firstContinuation = b.offset - 12;
            }
        }
    }
    // Header, node chains (part group, part model), mesh chain, shader, material, base mesh.
    const std::vector<std::uint32_t> expected = {0x00443355, 0xFFFFFF14, 0xFFFFFF14, 0xFFFFFF14,
                                                 0xFFFFFF53, 0xFFFFFF54, 0xFFFFFF3B};
    EXPECT_EQ(topLevel, expected);
    // The declaration size covers everything in front of the first continuation block, the file
    // header included, so it equals that block's start offset.
    EXPECT_EQ(declarationSize, firstContinuation);
    // The model node's chain holds the node and its shading modifier.
    EXPECT_EQ(CountType(blocks, 0xFFFFFF22), 1u);
    EXPECT_EQ(CountType(blocks, 0xFFFFFF45), 1u);
    std::remove(path.c_str());
}

// The base mesh carries exactly the input arrays: positions, normals, colours, indices.
TEST(U3DWriterFile, BaseMeshDecodesToTheInput)
{
    // A grid of g x g vertices has 2 * (g - 1) * (g - 1) triangles: 9 vertices and 8 triangles for
    // g = 3, 22500 and 44402 for g = 150.
    struct Case { const char* name; bool normals; bool colors; int grid; };
    // A grid of 150 x 150 vertices passes the static-context limit: indices go uncompressed.
    for (const Case& c : {Case{"plain", false, false, 3}, Case{"normals", true, false, 3},
                          Case{"colours", true, true, 4}, Case{"large", true, false, 150}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> p, n, col;
        std::vector<std::int32_t> idx;
        const int g = c.grid;
        for (int y = 0; y < g; ++y) {
            for (int x = 0; x < g; ++x) {
                p.insert(p.end(), {float(x) * 0.5f, float(y) * 0.25f, float((x * y) % 7)});
                n.insert(n.end(), {0.f, 0.6f, 0.8f});
                col.insert(col.end(), {float(x) / float(g), float(y) / float(g), 0.5f, 1.f});
            }
        }
        for (int y = 0; y + 1 < g; ++y) {
            for (int x = 0; x + 1 < g; ++x) {
                const int a = y * g + x;
                // Splits each cell into two triangles. For g = 3 and a = 0 they are 0 1 3 and 1 4
                // 3.
                idx.insert(idx.end(), {a, a + 1, a + g, a + 1, a + g + 1, a + g});
            }
        }
        ModelData_Part part{Base_UTF16String("Grid")};
        // An empty array tells the set that it has no normals or no colours; the arrays themselves
        // are built in every case.
        part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(
            p, idx, c.normals ? n : std::vector<float>(), c.colors ? col : std::vector<float>())));
        ModelData_Model model;
        model.AddRoot(part);
        const std::string path = TempPath(std::string("mesh_") + c.name);
        ASSERT_TRUE(Write(model, path));
        EXPECT_PASSES_INSPECTOR(path);
        const std::vector<std::uint8_t> file = ReadAll(path);
        const std::size_t vertices = std::size_t(g) * std::size_t(g);
        // Without this flag a file with no mesh block would skip all the checks in the loop and
        // pass.
        bool seen = false;
        for (const Block& b : Blocks(file)) {
            // The mesh declaration repeats the counts, so it has to agree with the arrays in the
            // continuation block that is checked below.
            if (b.type == 0xFFFFFF31) {
                u3dwtest::Decoder r(file, b.offset, b.size);
                r.String();
                r.U32();
                // The attribute is 1 when the mesh goes without normals. A reader needs it to know
                // that the faces hold no normal indices.
                EXPECT_EQ(r.U32(), c.normals ? 0u : 1u); // mesh attributes
                EXPECT_EQ(r.U32(), idx.size() / 3);
                EXPECT_EQ(r.U32(), vertices);
                EXPECT_EQ(r.U32(), c.normals ? vertices : 0u);
                EXPECT_EQ(r.U32(), c.colors ? vertices : 0u);
            }
            if (b.type != 0xFFFFFF3B) {
                continue;
            }
            seen = true;
            u3dwtest::Decoder r(file, b.offset, b.size);
            r.String();
            EXPECT_EQ(r.U32(), 0u);
            // The declarators of one declaration are evaluated from left to right, so the four
            // counts are read in file order.
            const std::uint32_t faces = r.U32(), positions = r.U32(), normals = r.U32(), diffuse = r.U32();
            EXPECT_EQ(r.U32(), 0u);
            EXPECT_EQ(r.U32(), 0u);
            // The counts set the lengths of the loops below, so a wrong one ends the test here
            // instead of causing a long row of later failures.
            ASSERT_EQ(faces, idx.size() / 3);
            ASSERT_EQ(positions, vertices);
            // The arrays follow one another without separators: positions, normals, colours, then
            // faces. Values are compared exactly, since the base mesh stores floats without
            // rounding.
            for (float v : p) {
                ASSERT_EQ(r.F32(), v);
            }
            for (std::uint32_t i = 0; i < normals * 3; ++i) {
                ASSERT_EQ(r.F32(), n[i]);
            }
            for (std::uint32_t i = 0; i < diffuse * 4; ++i) {
                ASSERT_EQ(r.F32(), col[i]);
            }
            for (std::uint32_t f = 0; f < faces; ++f) {
                // Each face starts with a compressed shading number. It is 0 throughout because
                // the whole mesh has one material.
                ASSERT_EQ(r.CU32(1), 0u);
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t expected = std::uint32_t(idx[f * 3 + k]);
                    // The context 0x400 + n stands for a static range of n values, so reader and
                    // writer must agree on the count. With 22500 positions the range is past the
                    // limit and the same call reads a plain 32-bit value.
                    ASSERT_EQ(r.CU32(0x400 + positions), expected);
                    // A corner lists its position, normal and colour index in this order, and an
                    // array with no entries takes no place in the stream. The input has one normal
                    // and colour per vertex, so all three indices are equal.
                    if (normals) {
                        ASSERT_EQ(r.CU32(0x400 + normals), expected);
                    }
                    if (diffuse) {
                        ASSERT_EQ(r.CU32(0x400 + diffuse), expected);
                    }
                }
            }
            // The flush word. Reading it right here also shows that no face data were left over.
            EXPECT_EQ(r.U32(), 0u);
        }
        EXPECT_TRUE(seen);
        std::remove(path.c_str());
    }
}

// Sets with and without colours in one representation: the uncoloured one uses one extra
// white colour at the end of the colour array.
TEST(U3DWriterFile, SetsWithoutColoursUseOneExtraWhiteColour)
{
    // The coloured cube comes first and the larger uncoloured one second. The checks on face and
    // position numbers below depend on this order.
    ModelData_PolyRepresentation rep(Cube(false, true));
    rep.Add(Cube(false, false, 2.f));
    ModelData_Part part{Base_UTF16String("Mixed")};
    part.AddRepresentation(rep);
    ModelData_Model model;
    model.AddRoot(part);
    const std::string path = TempPath("mixed");
    ASSERT_TRUE(Write(model, path));
    EXPECT_PASSES_INSPECTOR(path);
    const std::vector<std::uint8_t> file = ReadAll(path);
    for (const Block& b : Blocks(file)) {
        if (b.type != 0xFFFFFF3B) {
            continue;
        }
        u3dwtest::Decoder r(file, b.offset, b.size);
        r.String();
        r.U32();
        const std::uint32_t faces = r.U32(), positions = r.U32(), normals = r.U32(), diffuse = r.U32();
        r.U32();
        r.U32();
        EXPECT_EQ(faces, 24u);
        EXPECT_EQ(positions, 16u);
        EXPECT_EQ(normals, 0u);
        ASSERT_EQ(diffuse, 9u); // the coloured cube's 8 colours and white
        // Skips the two arrays, 16 * 3 + 9 * 4 = 84 floats, to get to the faces.
        for (std::uint32_t i = 0; i < positions * 3 + diffuse * 4; ++i) {
            r.F32();
        }
        for (std::uint32_t f = 0; f < faces; ++f) {
            r.CU32(1);
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t position = r.CU32(0x400 + positions);
                const std::uint32_t color = r.CU32(0x400 + diffuse);
                // Faces 0 to 11 belong to the coloured cube, whose colour index equals its
                // position index. Faces 12 to 23 all point to index 8, the added white.
                EXPECT_EQ(color, f < 12 ? position : 8u);
                // The second cube's positions are appended behind the first 8, so its indices are
                // shifted by 8.
                EXPECT_EQ(position >= 8, f >= 12);
            }
        }
        EXPECT_EQ(r.U32(), 0u);
    }
    std::remove(path.c_str());
}

// Without roots there are no nodes and no metadata, which leaves the header block: 12 bytes of
// type and sizes and 24 bytes of data. Writing still counts as a success.
TEST(U3DWriterFile, EmptyModelGivesAHeaderOnlyFile)
{
    const std::string path = TempPath("empty");
    ASSERT_TRUE(Write(ModelData_Model(), path));
    EXPECT_PASSES_INSPECTOR(path);
    EXPECT_EQ(ReadAll(path).size(), 36u);
    std::remove(path.c_str());
}

TEST(U3DWriterFile, MeshSharedByThreeInstancesIsWrittenOnce)
{
    const ModelData_Part bolt = CubePart("Bolt");
    ModelData_Assembly assembly{Base_UTF16String("Plate")};
    for (int i = 0; i < 3; ++i) {
        // All instances have the same name and differ only in their x translation, so the test
        // covers both the reuse of the mesh and the renaming of nodes.
        assembly.AddInstance(bolt, ModelData_Transformation(ModelData_Vector(10.0 * i, 0, 0)),
                             Base_UTF16String("BoltInstance"));
    }
    ModelData_Model model;
    model.AddRoot(assembly);
    const std::string path = TempPath("shared");
    ASSERT_TRUE(Write(model, path));
    EXPECT_PASSES_INSPECTOR(path);
    const std::vector<std::uint8_t> file = ReadAll(path);
    const std::vector<Block> blocks = Blocks(file);
    // One declaration and one continuation for three instances: the geometry is stored once, and
    // the model nodes refer to it by resource name.
    EXPECT_EQ(CountType(blocks, 0xFFFFFF31), 1u);
    EXPECT_EQ(CountType(blocks, 0xFFFFFF3B), 1u);
    const std::vector<Node> nodes = Nodes(file);
    std::vector<std::string> resources;
    std::vector<float> translations;
    for (const Node& n : nodes) {
        if (n.model) {
            resources.push_back(n.resource);
        }
        // The group nodes directly below the assembly are the instances, and only they carry the
        // translation.
        if (!n.model && n.parent == "Plate") {
            translations.push_back(n.matrix[12]);
        }
    }
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0], resources[1]);
    EXPECT_EQ(resources[1], resources[2]);
    EXPECT_EQ(translations, (std::vector<float>{0.f, 10.f, 20.f}));
    // Every name of the node palette is unique.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            EXPECT_NE(nodes[i].name, nodes[j].name);
        }
    }
    std::remove(path.c_str());
}

// The structure the scene script drives: "BILLBOARD_LABEL_..." group nodes with the label
// mesh as a direct child, the anchor on the instance node below the top-most "Billboards".
TEST(U3DWriterFile, BillboardLabelsKeepTheirPrefixAndStructure)
{
    ModelData_Assembly billboards{Base_UTF16String("Billboards")};
    const double anchors[2][3] = {{10, 20, 30}, {-1, 2, -3}};
    for (const auto& a : anchors) {
        // Two separate parts get the same name, so the writer must rename one of them and still
        // keep the prefix.
        ModelData_Part label = CubePart("BILLBOARD_LABEL_");
        label.SetAppearance(ModelData_Appearance(ModelData_Color(1.f, 0.f, 0.f)));
        billboards.AddInstance(label, ModelData_Transformation(ModelData_Vector(a[0], a[1], a[2])),
                               Base_UTF16String("BillboardInstance"));
    }
    ModelData_Model model;
    model.AddRoot(billboards);
    const std::string path = TempPath("labels");
    ASSERT_TRUE(Write(model, path));
    EXPECT_PASSES_INSPECTOR(path);
    const std::vector<Node> nodes = Nodes(ReadAll(path));

    // The pointers lead into nodes, which therefore must not be changed while they are in use.
    // Node names are unique, so the first match is the only one.
    auto find = [&nodes](const std::string& name) -> const Node* {
        for (const Node& n : nodes) {
            if (n.name == name) {
                return &n;
            }
        }
        return nullptr;
    };
    std::vector<const Node*> labels;
    for (const Node& n : nodes) {
        // rfind with start position 0 can only match at the beginning, which makes it a prefix
        // test. Model nodes are left out because the mesh below a label also carries the prefix.
        if (!n.model && n.name.rfind("BILLBOARD_LABEL_", 0) == 0) {
            labels.push_back(&n);
        }
    }
    ASSERT_EQ(labels.size(), 2u);
    // The first label keeps the exact name; the second gets something appended to it, so a search
    // by prefix finds both.
    EXPECT_EQ(labels[0]->name, "BILLBOARD_LABEL_");
    EXPECT_NE(labels[1]->name, labels[0]->name);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Node* instance = find(labels[i]->parent);
        // Must come before the instance is used: find returns null for an unknown parent.
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->parent, "Billboards");
        ASSERT_NE(find("Billboards"), nullptr);
        EXPECT_EQ(find("Billboards")->parent, "");
        // The anchor: the instance's translation, below the top-most named node.
        EXPECT_FLOAT_EQ(instance->matrix[12], float(anchors[i][0]));
        EXPECT_FLOAT_EQ(instance->matrix[13], float(anchors[i][1]));
        EXPECT_FLOAT_EQ(instance->matrix[14], float(anchors[i][2]));
        std::size_t meshChildren = 0;
        for (const Node& n : nodes) {
            if (n.parent == labels[i]->name) {
                EXPECT_TRUE(n.model);
                // The mesh node adds no shift along x of its own, since the anchor belongs to the
                // instance node alone.
                EXPECT_EQ(n.matrix[12], 0.f);
                ++meshChildren;
            }
        }
        EXPECT_EQ(meshChildren, 1u);
    }
    std::remove(path.c_str());
}

TEST(U3DWriterFile, PolylinesBecomeALineSet)
{
    // Five points with x, y and z each. The last array given to the line set holds start offsets
    // into its index list: 0, 5 and 8 make the first polyline 0 1 2 3 0 and the second 4 4 1. The
    // step from 4 to 4 has no length and must not become a segment.
    std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f, 2, 2, 2};
    // A closed square through 0..3 and a second polyline 4-1 with a repeated point.
    ModelData_PolyLineSet polylines(p, {0, 1, 2, 3, 0, 4, 4, 1}, {0, 5, 8});
    ModelData_PolyRepresentation rep(polylines);
    rep.Add(Cube());
    ModelData_Part part{Base_UTF16String("Wire")};
    part.AddRepresentation(rep);
    ModelData_Model model;
    model.AddRoot(part);
    const std::string path = TempPath("lines");
    ASSERT_TRUE(Write(model, path));
    EXPECT_PASSES_INSPECTOR(path);
    const std::vector<std::uint8_t> file = ReadAll(path);
    const std::vector<Block> blocks = Blocks(file);
    ASSERT_EQ(CountType(blocks, 0xFFFFFF37), 1u);
    ASSERT_EQ(CountType(blocks, 0xFFFFFF3F), 1u);
    EXPECT_EQ(CountType(blocks, 0xFFFFFF22), 2u); // mesh and lines under the part's group

    // The positions of a line set are stored as whole multiples of this step. It is in the
    // declaration block, so a first pass has to fetch it before the continuation can be decoded.
    float quant = 0;
    for (const Block& b : blocks) {
        if (b.type == 0xFFFFFF37) {
            u3dwtest::Decoder r(file, b.offset, b.size);
            r.String();
            r.U32();
            r.U32();
            EXPECT_EQ(r.U32(), 5u); // segments: 4 of the square, 1 of the second polyline
            EXPECT_EQ(r.U32(), 5u);
            for (int i = 0; i < 11; ++i) {
                r.U32(); // normals, colours, texture coordinates, shading, quality factors
            }
            quant = r.F32();
        }
    }
    // A step of zero would put every decoded point on the origin.
    ASSERT_GT(quant, 0.f);
    // Decode the continuation point by point (split position, position difference,
    // normals, lines) and compare the positions and segments.
    for (const Block& b : blocks) {
        if (b.type != 0xFFFFFF3F) {
            continue;
        }
        u3dwtest::Decoder r(file, b.offset, b.size);
        r.String();
        r.U32();
        EXPECT_EQ(r.U32(), 0u);
        ASSERT_EQ(r.U32(), 5u);
        std::vector<float> got;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> segments;
        for (std::uint32_t i = 0; i < 5; ++i) {
            // Point i refers to one of the i points already decoded, so the range grows with i.
            // The first point has none to refer to and uses a range of 1, because an empty range
            // holds no value at all.
            const std::uint32_t split = r.CU32(0x400 + (i == 0 ? 1 : i));
            const std::uint8_t sign = r.CU8(2);
            // The values in a braced list are read from left to right, so x, y and z come in
            // stream order, each from its own context.
            const std::uint32_t d[3] = {r.CU32(3), r.CU32(4), r.CU32(5)};
            for (int k = 0; k < 3; ++k) {
                // The difference is added to the decoded split position, or to the origin for the
                // first point. Bit k of sign makes axis k negative: with sign = 2, d = {0, 4, 0}
                // and a step of 0.25, the point lies 1 below its split position in y.
                const float base = i == 0 ? 0.f : got[3 * split + k];
                got.push_back(base + ((sign >> k) & 1 ? -1.f : 1.f) * float(d[k]) * quant);
            }
            // Normals (0, 0, 1), predicted from those already at the split position.
            const bool predicted = !segments.empty() && segments.back().second == split && i > 0;
            const std::uint32_t normals = r.CU32(6);
            for (std::uint32_t k = 0; k < normals; ++k) {
                EXPECT_EQ(r.CU8(9), 0u);
                EXPECT_EQ(r.CU32(10), 0u);
                EXPECT_EQ(r.CU32(11), 0u);
                EXPECT_EQ(r.CU32(12), predicted ? 0u : 16384u);
            }
            const std::uint32_t lines = r.CU32(7);
            // Each segment brings two normals, one for each end.
            EXPECT_EQ(normals, 2 * lines);
            for (std::uint32_t k = 0; k < lines; ++k) {
                EXPECT_EQ(r.CU32(7), 0u);
                // A segment is stored with the later of its two points and names the earlier one,
                // so the pairs always come out as (earlier, later).
                segments.emplace_back(r.CU32(0x400 + i), i);
                // Normal indices count within the current point: segment 0 uses normals 0 and 1,
                // segment 1 uses 2 and 3.
                EXPECT_EQ(r.CU32(8), 2 * k);
                EXPECT_EQ(r.CU32(8), 2 * k + 1);
            }
        }
        EXPECT_EQ(r.U32(), 0u);
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Positions went through rounding to the step, so they are compared with a tolerance.
            // Comparing by index also shows that the writer kept the order of the points.
            EXPECT_NEAR(got[i], p[i], 1e-5);
        }
        // Sorted by the later point: the segment 3-0 that closes the square is {0, 3} and arrives
        // with point 3, and 4-1 turns into {1, 4}. The repeated point 4 leaves no trace.
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {1, 4}};
        EXPECT_EQ(segments, expected);
    }
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------
// Colours and parameters.

std::vector<std::string> MaterialColors(const std::vector<std::uint8_t>& file)
{
    std::vector<std::string> colors;
    for (const Block& b : Blocks(file)) {
        if (b.type == 0xFFFFFF54) {
            u3dwtest::Decoder r(file, b.offset, b.size);
            r.String();
            r.U32();
            // Skips the first colour of the material, three floats, to reach the one the tests
            // compare.
            for (int i = 0; i < 3; ++i) {
                r.F32();
            }
            std::ostringstream s;
            // The three reads share one expression and rely on C++17 evaluating the operands of <<
            // from left to right. As text the colour can be compared without regard to float
            // rounding: 0.8f prints as 0.8.
            s << r.F32() << ' ' << r.F32() << ' ' << r.F32();
            colors.push_back(s.str());
        }
    }
    return colors;
}

TEST(U3DWriterFile, ColoursAreInheritedAndOneMaterialPerColour)
{
    ModelData_Assembly red{Base_UTF16String("Red")};
    red.SetAppearance(ModelData_Appearance(ModelData_Color(1.f, 0.f, 0.f)));
    ModelData_Part plain = CubePart("Plain");
    ModelData_Part blue = CubePart("Blue");
    blue.SetAppearance(ModelData_Appearance(ModelData_Color(0.f, 0.f, 1.f)));
    // The plain part has no colour and takes the assembly's red, while the blue part keeps its
    // own. The third instance is red again and must reuse the first material, so two materials are
    // expected, in order of first use.
    red.AddInstance(plain);
    red.AddInstance(blue);
    red.AddInstance(plain);
    ModelData_Model model;
    model.AddRoot(red);

    const std::string path = TempPath("colours");
    ASSERT_TRUE(Write(model, path));
    EXPECT_PASSES_INSPECTOR(path);
    EXPECT_EQ(MaterialColors(ReadAll(path)), (std::vector<std::string>{"1 0 0", "0 0 1"}));

    U3D_Writer writer;
    // With appearances switched off, red and blue both give way to one grey default, and a single
    // material is left. The second write replaces the file of the first.
    writer.Parameters().SetWriteAppearances(false);
    ASSERT_TRUE(Write(model, path, writer));
    EXPECT_EQ(MaterialColors(ReadAll(path)), (std::vector<std::string>{"0.8 0.8 0.8"}));
    std::remove(path.c_str());
}

TEST(U3DWriterParameters, HandlesShareTheirImplementation)
{
    U3D_Writer writer;
    U3D_WriterParameters parameters;
    parameters.SetWriteNormals(false);
    // Assigning the handle makes both refer to one set of values. The scale set on parameters
    // afterwards therefore reaches the writer without another assignment.
    writer.Parameters() = parameters;
    EXPECT_EQ(writer.Parameters().Impl(), parameters.Impl());
    parameters.SetScale(2.0);
    EXPECT_EQ(writer.Parameters().Scale(), 2.0);

    ModelData_Model model;
    model.AddRoot(CubePart("Box", true));
    const std::string path = TempPath("params");
    ASSERT_TRUE(Write(model, path, writer));
    const std::vector<std::uint8_t> file = ReadAll(path);
    for (const Block& b : Blocks(file)) {
        if (b.type == 0xFFFFFF3B) {
            u3dwtest::Decoder r(file, b.offset, b.size);
            r.String();
            r.U32();
            r.U32();
            EXPECT_EQ(r.U32(), 8u);
            EXPECT_EQ(r.U32(), 0u); // no normals
            // Skips the three counts that follow the normal count; the positions begin right after
            // them.
            for (int i = 0; i < 3; ++i) {
                r.U32();
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(r.F32(), 0.f); // vertex 0 at the origin
            }
            // Vertex 1 of the cube is (1, 0, 0), and the fourth float read is its x.
            EXPECT_EQ(r.F32(), 2.f); // vertex 1 at x = 1, scaled by 2
        }
    }
    std::remove(path.c_str());
}

TEST(U3DWriterParameters, MetadataGoesIntoTheFileHeader)
{
    U3D_Writer writer;
    auto table = std::make_shared<Base_MetadataTable>();
    // The two escaped bytes are one letter in UTF-8. The same bytes are expected back from the
    // file.
    table->Set(Base_UTF16String("Author"), Base_UTF16String("M\xc3\xb6rva"));
    table->Set(Base_UTF16String("Revision"), Base_UTF16String("7"));
    writer.Parameters().Impl()->myMetadata = table;
    ModelData_Model model;
    model.AddRoot(CubePart("Box"));
    const std::string path = TempPath("metadata");
    ASSERT_TRUE(Write(model, path, writer));
    EXPECT_PASSES_INSPECTOR(path);
    const std::vector<std::uint8_t> file = ReadAll(path);
    // Bytes 8 to 11 of the file hold the metadata size of the header block. The lower two are
    // enough for a table this small.
    const std::uint32_t metaSize = std::uint32_t(file[8]) | (std::uint32_t(file[9]) << 8);
    ASSERT_GT(metaSize, 0u);
    // The metadata follow the header's data, at byte 12 + 24 = 36. They are a count and then, for
    // each entry, a type, a key and a value, here in the order in which the entries were set.
    u3dwtest::Decoder r(file, 12 + 24, metaSize);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 0u); // a string value
    EXPECT_EQ(r.String(), "Author");
    EXPECT_EQ(r.String(), "M\xc3\xb6rva");
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.String(), "Revision");
    EXPECT_EQ(r.String(), "7");
    std::remove(path.c_str());
}

TEST(U3DWriterParameters, WithoutNamesOnlyLabelsKeepTheirs)
{
    ModelData_Assembly assembly{Base_UTF16String("Secret assembly")};
    assembly.AddInstance(CubePart("Secret part"), Base_UTF16String("Secret instance"));
    assembly.AddInstance(CubePart("BILLBOARD_LABEL_"), Base_UTF16String("BillboardInstance"));
    ModelData_Model model;
    model.AddRoot(assembly);
    U3D_Writer writer;
    // Set before the transfer, so both steps run without names.
    writer.Parameters().Impl()->myWriteNames = false;
    const std::string path = TempPath("names");
    ASSERT_TRUE(Write(model, path, writer));
    std::vector<std::string> names;
    for (const Node& n : Nodes(ReadAll(path))) {
        names.push_back(n.name);
    }
    // Each part appears as a group node followed by its model node, which takes the next free
    // name: Part, then Part_1. Only the label keeps its given name, and its mesh gets the number 1
    // behind the prefix.
    const std::vector<std::string> expected = {"Assembly", "Instance",         "Part",
                                               "Part_1",   "Instance_1",       "BILLBOARD_LABEL_",
                                               "BILLBOARD_LABEL_1"};
    EXPECT_EQ(names, expected);
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------
// Progress and cancellation.

TEST(U3DWriterProgress, MovesUpToTheEnd)
{
    ModelData_Model model;
    model.AddRoot(CubePart("Box"));
    U3D_Writer writer;
    std::vector<double> values;
    writer.ProgressStatus().Register([&values](double v) { values.push_back(v); });
    const std::string path = TempPath("progress");
    ASSERT_TRUE(Write(model, path, writer));
    ASSERT_FALSE(values.empty());
    // Transfer and WriteFile report to the same observer. The values may repeat but must not start
    // again from the beginning when the second call begins.
    for (std::size_t i = 1; i < values.size(); ++i) {
        EXPECT_GE(values[i], values[i - 1]);
    }
    EXPECT_DOUBLE_EQ(values.back(), 100.0);
    std::remove(path.c_str());
}

TEST(U3DWriterProgress, CancelMakesTheCallsReturnFalse)
{
    ModelData_Model model;
    model.AddRoot(CubePart("Box"));
    const std::string path = TempPath("cancel");
    // Removes what an earlier run may have left, since the checks below take an existing file as a
    // sign that the writer made one.
    std::remove(path.c_str());
    {
        // Cancelled before Transfer.
        U3D_Writer writer;
        // The cancelled Transfer gives the writer nothing to write, and WriteFile has to return
        // false as well.
        writer.ProgressStatus().Cancel();
        EXPECT_FALSE(writer.Transfer(model));
        EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path)));
        EXPECT_FALSE(FileExists(path));
    }
    {
        // Cancelled by an observer while the file is written: no file is left.
        U3D_Writer writer;
        ASSERT_TRUE(writer.Transfer(model));
        Base_ProgressStatus& status = writer.ProgressStatus();
        // Registered only after Transfer, so that the cancel hits WriteFile. The first progress
        // report triggers it, from inside the running call.
        status.Register([&status](double) { status.Cancel(); });
        EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path)));
        EXPECT_FALSE(FileExists(path));
    }
    {
        // A writer that was given no model writes nothing.
        U3D_Writer writer;
        // Returns false without an exception, as for a cancelled call.
        EXPECT_FALSE(writer.WriteFile(Base_UTF16String(path)));
        EXPECT_FALSE(FileExists(path));
    }
}

// The writer keeps what it needs: the model may be gone between Transfer and WriteFile.
TEST(U3DWriterFile, WritesAfterTheModelIsGone)
{
    U3D_Writer writer;
    {
        // The model and its part are destroyed at the end of this block, while the writer lives on
        // outside it.
        ModelData_Model model;
        model.AddRoot(CubePart("Box", true, true));
        ASSERT_TRUE(writer.Transfer(model));
    }
    const std::string path = TempPath("gone");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    EXPECT_PASSES_INSPECTOR(path);
    EXPECT_EQ(CountType(Blocks(ReadAll(path)), 0xFFFFFF3B), 1u);
    std::remove(path.c_str());
}

TEST(U3DWriterFile, UnwritablePathRaisesAFileSystemError)
{
    ModelData_Model model;
    model.AddRoot(CubePart("Box"));
    U3D_Writer writer;
    // Transfer doesn't get the path, so it succeeds and the failure must come from WriteFile.
    ASSERT_TRUE(writer.Transfer(model));
    // The folder does not exist, so the file can't be created. This raises an exception; a false
    // result stands for a cancelled call or a writer without a model.
    EXPECT_THROW(writer.WriteFile(Base_UTF16String("/nonexistent-folder/x/model.u3d")), BaseError_FileSystem);
}

} // namespace
