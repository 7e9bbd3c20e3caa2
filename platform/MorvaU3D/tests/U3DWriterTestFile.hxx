// Test-side walk over the blocks of a U3D file and the node blocks in them, decoded with
// the tests' own decoder.
#ifndef MorvaU3D_U3DWriterTestFile_HeaderFile
#define MorvaU3D_U3DWriterTestFile_HeaderFile

#include "U3DWriterTestDecoder.hxx"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace u3dwtest {

// Splits the bytes of a U3D file into a flat list of blocks and decodes the node blocks among
// them. Blocks starts Walk over the whole file; Walk records each block and calls itself for the
// contents of a modifier chain, passing the chain's name down. Nodes filters that list and gives
// every node block a decoder of its own. Broken layout is reported as a test failure, so these
// functions must run inside a test.
struct Block
{
    std::uint32_t type;
    std::size_t offset; // of the data
    std::uint32_t size;
    std::string chain; // name of the enclosing modifier chain, if any
};

inline void Walk(const std::vector<std::uint8_t>& d, std::size_t off, std::size_t end, const std::string& chain,
          std::vector<Block>& out)
{
    auto u32 = [&d](std::size_t at) {
        return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
               (std::uint32_t(d[at + 3]) << 24);
    };
    while (off + 12 <= end) {
        ASSERT_EQ(off % 4, 0u);
        const std::uint32_t type = u32(off), ds = u32(off + 4), ms = u32(off + 8);
        ASSERT_LE(off + 12 + ds + ms, end);
        out.push_back({type, off + 12, ds, chain});
        if (type == 0xFFFFFF14) {
            const std::size_t n = std::size_t(d[off + 12]) | (std::size_t(d[off + 13]) << 8);
            const std::string name(d.begin() + off + 14, d.begin() + off + 14 + n);
            std::size_t p = off + 14 + n + 8;
            // The block count is aligned to 4 bytes. For a chain at offset 0 with a 3-letter name,
            // p is 14 + 3 + 8 = 25 and becomes 28.
            p = (p + 3) & ~std::size_t(3);
            const std::uint32_t count = u32(p);
            std::vector<Block> nested;
            Walk(d, p + 4, off + 12 + ds, name, nested);
            EXPECT_EQ(nested.size(), count);
            out.insert(out.end(), nested.begin(), nested.end());
        }
        off += 12 + ((ds + 3) & ~3u) + ((ms + 3) & ~3u);
    }
    EXPECT_EQ(off, end);
}

inline std::vector<Block> Blocks(const std::vector<std::uint8_t>& file)
{
    std::vector<Block> blocks;
    Walk(file, 0, file.size(), "", blocks);
    return blocks;
}

struct Node
{
    bool model;
    std::string name;
    std::string parent;
    float matrix[16];
    std::string resource;
};

inline std::vector<Node> Nodes(const std::vector<std::uint8_t>& file)
{
    std::vector<Node> nodes;
    for (const Block& b : Blocks(file)) {
        if (b.type != 0xFFFFFF21 && b.type != 0xFFFFFF22) {
            continue;
        }
        Decoder r(file, b.offset, b.size);
        Node n;
        n.model = b.type == 0xFFFFFF22;
        n.name = r.String();
        // The parent count; the reads below fit exactly one parent.
        EXPECT_EQ(r.U32(), 1u);
        n.parent = r.String();
        for (float& v : n.matrix) {
            v = r.F32();
        }
        // Group nodes carry no resource name, so theirs stays empty.
        if (n.model) {
            n.resource = r.String();
        }
        nodes.push_back(n);
    }
    return nodes;
}


} // namespace u3dwtest

#endif
