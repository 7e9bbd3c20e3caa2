// Encodes a U3DModelWG_Scene as the blocks of an ECMA-363 file.
#include "writing/U3DModelWG_FileEncoder.hxx"

#include "writing/U3DModelWG_BitStreamWriter.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace morva {
namespace internal {

namespace {

namespace Ctx = U3DModelWG_Context;
namespace Block = U3DModelWG_BlockType;

using Bytes = std::vector<std::uint8_t>;

// Faces or segments between two progress reports and cancellation checks.
constexpr std::size_t ProgressStep = 1u << 16;
constexpr std::uint32_t ModelVisibilityFrontAndBack = 3;
// Apply the shading group to meshes, lines, points and glyphs alike.
constexpr std::uint32_t ShadingAllRenderables = 0xF;
constexpr std::uint32_t MaterialAllEnabled = 0x3F;
constexpr std::uint32_t AlphaTestAlways = 0x617;
constexpr std::uint32_t BlendAlpha = 0x606;
constexpr std::uint32_t Utf8Encoding = 106;
constexpr std::uint32_t QualityFactor = 1000;
// Normals of line sets are quantised in steps of 1/16384.
constexpr float NormalInverseQuant = 1.f / 16384.f;
// Colours of line sets are quantised in steps of 1/65536, well below what a display shows.
constexpr float ColorInverseQuant = 1.f / 65536.f;

// Counts are stored as U32, so a larger size is rejected with the resource's name instead of being
// cut to its low 32 bits.
std::uint32_t CheckedCount(std::size_t value, const std::string& what, const std::string& name)
{
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw BaseError_InvalidData("U3D resource '" + name + "': at most 4294967295 " + what +
                                    " expected, found " + std::to_string(value));
    }
    return static_cast<std::uint32_t>(value);
}

// Writes a parent count of 1, the parent's name and the matrix values in their stored order.
// NodeChain puts this straight after the node's name for both kinds of node.
void WriteParentData(U3DModelWG_BitStreamWriter& w, const U3DModelWG_Node& node)
{
    w.WriteU32(1);
    w.WriteString(node.parent);
    for (float v : node.matrix) {
        w.WriteF32(v);
    }
}

// Wraps finished blocks in the data of one modifier chain. The caller adds the outer block header
// with AppendBlock. Chain type 0 is passed for nodes, 1 for meshes and line sets.
Bytes ModifierChain(const std::string& name, std::uint32_t chainType, const std::vector<Bytes>& blocks)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString(name);
    w.WriteU32(chainType);
    w.WriteU32(0); // no bounding information
    Bytes data = w.Finish();
    // The modifier count has to start on a multiple of four. A 5-byte name gives 2 + 5 + 4 + 4 =
    // 15 bytes, padded here to 16. The writer cannot pad like this, so the count is appended by
    // hand, low byte first.
    data.resize((data.size() + 3) & ~std::size_t(3), 0);
    const std::uint32_t count = static_cast<std::uint32_t>(blocks.size());
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    }
    for (const Bytes& b : blocks) {
        // The blocks come from AppendBlock and are already padded, so they can follow each other
        // directly.
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}

// Builds the chain of one node: a single block for a group, or a model node followed by the
// shading modifier that names its shader. One writer serves all the blocks, because Finish leaves
// it empty and in its initial state.
Bytes NodeChain(const U3DModelWG_Node& node)
{
    std::vector<Bytes> blocks;
    U3DModelWG_BitStreamWriter w;
    w.WriteString(node.name);
    WriteParentData(w, node);
    if (node.kind == U3DModelWG_Node::Kind::Group) {
        Bytes b;
        U3DModelWG_FileEncoder::AppendBlock(b, Block::GroupNode, w.Finish());
        blocks.push_back(std::move(b));
    } else {
        w.WriteString(node.resource);
        w.WriteU32(ModelVisibilityFrontAndBack);
        Bytes b;
        U3DModelWG_FileEncoder::AppendBlock(b, Block::ModelNode, w.Finish());
        blocks.push_back(std::move(b));

        w.WriteString(node.name);
        // The model node is entry 0 of this chain, so the shading modifier is entry 1.
        w.WriteU32(1); // chain index
        w.WriteU32(ShadingAllRenderables);
        w.WriteU32(1); // one shader list
        w.WriteU32(1); // one shader in it
        w.WriteString(node.shader);
        Bytes s;
        U3DModelWG_FileEncoder::AppendBlock(s, Block::ShadingModifier, w.Finish());
        blocks.push_back(std::move(s));
    }
    return ModifierChain(node.name, 0, blocks);
}

// Shared by the mesh and line set declarations. It declares exactly one shading, which is why the
// faces and segments in the continuations refer to shading id 0.
void WriteShadingDescription(U3DModelWG_BitStreamWriter& w, bool diffuseColors)
{
    w.WriteU32(1);                     // shading count
    w.WriteU32(diffuseColors ? 1 : 0); // per-vertex diffuse colours
    w.WriteU32(0);                     // texture layers
    w.WriteU32(0);                     // original shading id
}

// Colours: those of the chunks that have them, in order, then one white colour for the
// corners of the chunks that have none.
std::size_t ColoredVertices(const U3DModelWG_Mesh& mesh)
{
    std::size_t n = 0;
    for (const U3DModelWG_Chunk& c : mesh.chunks) {
        n += c.colors ? c.vertexCount : 0;
    }
    return n;
}

// Size of the colour array, including the shared white entry. With 100 coloured and 50 plain
// vertices it is 101; with all 150 coloured it is 150. MeshDeclaration and BaseMesh both take the
// number from here, so the two blocks agree.
std::uint32_t DiffuseCount(const U3DModelWG_Mesh& mesh)
{
    if (!mesh.hasColors) {
        return 0;
    }
    const std::size_t colored = ColoredVertices(mesh);
    return CheckedCount(colored + (colored < mesh.vertexCount ? 1 : 0), "colours", mesh.name);
}

// Declares the sizes of the mesh; BaseMesh later writes the arrays. Both derive the counts from
// the same fields and must continue to do so, because the continuation repeats them.
Bytes MeshDeclaration(const U3DModelWG_Mesh& mesh)
{
    U3DModelWG_BitStreamWriter w;
    const std::uint32_t positions = CheckedCount(mesh.vertexCount, "positions", mesh.name);
    w.WriteString(mesh.name);
    w.WriteU32(0);                       // chain index
    w.WriteU32(mesh.hasNormals ? 0 : 1); // 1: no normals
    w.WriteU32(CheckedCount(mesh.faceCount, "faces", mesh.name));
    w.WriteU32(positions);
    // Each vertex has its own normal, so there are as many normals as positions, and BaseMesh can
    // use one index for both.
    w.WriteU32(mesh.hasNormals ? positions : 0);
    w.WriteU32(DiffuseCount(mesh));
    w.WriteU32(0); // specular colours
    w.WriteU32(0); // texture coordinates
    WriteShadingDescription(w, mesh.hasColors);
    w.WriteU32(positions); // minimum resolution: the base mesh is the whole mesh
    w.WriteU32(positions); // final maximum resolution
    for (int i = 0; i < 3; ++i) {
        w.WriteU32(QualityFactor);
    }
    // Inverse quantisation (unused by base meshes, which are not quantised).
    for (int i = 0; i < 5; ++i) {
        w.WriteF32(NormalInverseQuant);
    }
    w.WriteF32(0.9f);   // normal crease
    w.WriteF32(0.5f);   // normal update
    w.WriteF32(0.985f); // normal tolerance
    w.WriteU32(0);      // bones
    Bytes b;
    U3DModelWG_FileEncoder::AppendBlock(b, Block::MeshDeclaration, w.Finish());
    return b;
}

// Chooses the quantisation step of a line set's positions as a fraction of its scaled extent. With
// an extent of 200 and a precision of 0.001 the step is 0.2. The same value goes into the
// declaration and into the quantisation.
float LineSetInverseQuant(const U3DModelWG_LineSet& lines, float scale, double precision)
{
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    // Starting with reversed bounds leaves hi below lo on an axis without finite coordinates, and
    // the loop below then skips that axis.
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const U3DModelWG_Chunk& c : lines.chunks) {
        for (std::size_t i = 0; i < c.vertexCount * 3; ++i) {
            const float v = c.positions[i] * scale;
            if (std::isfinite(v)) {
                lo[i % 3] = std::min(lo[i % 3], v);
                hi[i % 3] = std::max(hi[i % 3], v);
            }
        }
    }
    float extent = 0.f;
    for (int k = 0; k < 3; ++k) {
        if (hi[k] >= lo[k]) {
            // The absolute coordinates count as well as the spread, because the first position is
            // coded as a difference from the origin.
            extent = std::max({extent, hi[k] - lo[k], std::fabs(hi[k]), std::fabs(lo[k])});
        }
    }
    // Differences are U32 values: two positions differ by at most twice the extent, so a
    // step of at least 2^-30 of it keeps every difference inside that range.
    if (!(precision >= 1.0 / 1073741824.0)) {
        precision = 1.0 / 1073741824.0;
    }
    precision = std::min(precision, 0.01);
    const float step = static_cast<float>(double(extent) * precision);
    // A line set that is empty or lies entirely at the origin has extent 0. The precision itself
    // then serves as the step, since Quantise divides by it.
    return step > std::numeric_limits<float>::min() ? step : static_cast<float>(precision);
}

// The segments of a line set grouped by their higher end (a counting sort): the segments
// that end at position i have their lower ends in lower[start[i]] .. lower[start[i + 1] - 1],
// in the order of the chunks.
struct SegmentsByHigherEnd
{
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> lower;
};

SegmentsByHigherEnd GroupSegments(const U3DModelWG_LineSet& lines)
{
    const std::uint32_t positions = CheckedCount(lines.vertexCount, "positions", lines.name);
    SegmentsByHigherEnd g;
    g.start.assign(std::size_t(positions) + 1, 0);
    std::size_t base = 0;
    for (const U3DModelWG_Chunk& c : lines.chunks) {
        for (std::size_t s = 0; s < c.elementCount; ++s) {
            const std::int32_t a = c.indices[2 * s];
            const std::int32_t b = c.indices[2 * s + 1];
            if (a < 0 || b < 0 || std::size_t(a) >= c.vertexCount || std::size_t(b) >= c.vertexCount) {
                throw BaseError_InvalidData("U3D line set '" + lines.name + "': vertex index below " +
                                            std::to_string(c.vertexCount) + " expected, found " +
                                            std::to_string(std::min(a, b) < 0 ? std::min(a, b) : std::max(a, b)));
            }
            ++g.start[base + std::size_t(std::max(a, b)) + 1];
        }
        base += c.vertexCount;
    }
    for (std::size_t i = 1; i < g.start.size(); ++i) {
        g.start[i] += g.start[i - 1];
    }
    g.lower.resize(g.start.back());
    std::vector<std::uint32_t> fill(g.start.begin(), g.start.end() - 1);
    base = 0;
    for (const U3DModelWG_Chunk& c : lines.chunks) {
        for (std::size_t s = 0; s < c.elementCount; ++s) {
            const std::size_t a = base + std::size_t(c.indices[2 * s]);
            const std::size_t b = base + std::size_t(c.indices[2 * s + 1]);
            g.lower[fill[std::max(a, b)]++] = static_cast<std::uint32_t>(std::min(a, b));
        }
        base += c.vertexCount;
    }
    return g;
}

// The RGBA colour of each position of a line set with colours, in file order.
std::vector<const float*> LineColors(const U3DModelWG_LineSet& lines)
{
    std::vector<const float*> colors;
    if (!lines.hasColors) {
        return colors;
    }
    colors.reserve(lines.vertexCount);
    for (const U3DModelWG_Chunk& c : lines.chunks) {
        for (std::size_t i = 0; i < c.vertexCount; ++i) {
            colors.push_back(c.colors + 4 * i);
        }
    }
    return colors;
}

bool SameColor(const float* a, const float* b) { return a && b && std::equal(a, a + 4, b); }

// How many colours the continuation adds to the colour pool: one for each segment end
// whose colour differs from the one added last (the others repeat it).
std::size_t LineColorCount(const SegmentsByHigherEnd& segments, const std::vector<const float*>& colors)
{
    std::size_t count = 0;
    const float* last = nullptr;
    for (std::size_t i = 0; i + 1 < segments.start.size(); ++i) {
        for (std::uint32_t s = segments.start[i]; s < segments.start[i + 1]; ++s) {
            for (const float* end : {colors[segments.lower[s]], colors[i]}) {
                if (!SameColor(end, last)) {
                    ++count;
                    last = end;
                }
            }
        }
    }
    return count;
}

Bytes LineSetDeclaration(const U3DModelWG_LineSet& lines, float positionQuant)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString(lines.name);
    w.WriteU32(0); // chain index
    w.WriteU32(0); // reserved
    w.WriteU32(CheckedCount(lines.segmentCount, "lines", lines.name));
    w.WriteU32(CheckedCount(lines.vertexCount, "positions", lines.name));
    w.WriteU32(CheckedCount(lines.segmentCount * 2, "normals", lines.name));
    const std::size_t colors = lines.hasColors ? LineColorCount(GroupSegments(lines), LineColors(lines)) : 0;
    w.WriteU32(CheckedCount(colors, "colours", lines.name)); // diffuse colours
    w.WriteU32(0); // specular colours
    w.WriteU32(0); // texture coordinates
    WriteShadingDescription(w, lines.hasColors);
    for (int i = 0; i < 3; ++i) {
        w.WriteU32(QualityFactor);
    }
    w.WriteF32(positionQuant);
    w.WriteF32(NormalInverseQuant);
    w.WriteF32(NormalInverseQuant); // texture coordinates
    w.WriteF32(ColorInverseQuant);  // diffuse colours
    w.WriteF32(NormalInverseQuant); // specular colours
    for (int i = 0; i < 3; ++i) {
        w.WriteU32(0); // reserved parameters
    }
    w.WriteU32(0); // bones
    Bytes b;
    U3DModelWG_FileEncoder::AppendBlock(b, Block::LineSetDeclaration, w.Finish());
    return b;
}

Bytes Shader(const U3DModelWG_Shader& shader)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString(shader.name);
    // Bit 0 switches lighting on and bit 2 the use of vertex colours; a shader with both gets 0x5.
    w.WriteU32((shader.lighting ? 0x1u : 0u) | (shader.vertexColors ? 0x4u : 0u));
    w.WriteF32(0.f); // alpha test reference
    w.WriteU32(AlphaTestAlways);
    w.WriteU32(BlendAlpha);
    // A bit mask of passes: bit 0 stands for pass 0.
    w.WriteU32(1); // render pass 0
    w.WriteU32(0); // no texture channels
    w.WriteU32(0); // no alpha texture channels
    // The material is referred to by name, so this has to match the name that Material writes.
    w.WriteString(shader.material);
    Bytes b;
    U3DModelWG_FileEncoder::AppendBlock(b, Block::LitTextureShader, w.Finish());
    return b;
}

Bytes Material(const U3DModelWG_Material& material)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString(material.name);
    w.WriteU32(MaterialAllEnabled);
    for (int i = 0; i < 3; ++i) {
        // Ambient is a quarter of the diffuse colour: 0.8 gives 0.2.
        w.WriteF32(material.diffuse[i] * 0.25f); // ambient
    }
    for (int i = 0; i < 3; ++i) {
        w.WriteF32(material.diffuse[i]);
    }
    for (int i = 0; i < 3; ++i) {
        w.WriteF32(0.2f); // specular
    }
    for (int i = 0; i < 3; ++i) {
        // An emissive material glows in its own diffuse colour, any other in black.
        w.WriteF32(material.emissive ? material.diffuse[i] : 0.f);
    }
    w.WriteF32(0.1f); // reflectivity
    // The fourth diffuse component is written as the opacity.
    w.WriteF32(material.diffuse[3]);
    Bytes b;
    U3DModelWG_FileEncoder::AppendBlock(b, Block::Material, w.Finish());
    return b;
}

// Tracks the work done over all continuation blocks for the progress reports.
class WorkMeter
{
public:
    // A scene without faces and line positions has a total of 0; using 1 instead avoids a division
    // by zero.
    WorkMeter(const U3DModelWG_FileEncoder::Progress& progress, double total)
        : myProgress(progress), myTotal(total > 0 ? total : 1), myDone(0)
    {}
    // False when cancelled.
    bool Advance(double amount)
    {
        myDone += amount;
        // An empty callback counts as consent to go on. The fraction is capped at 1.
        return !myProgress || myProgress(std::min(1.0, myDone / myTotal));
    }

private:
    // Held by reference, so the callback object must outlive the meter.
    const U3DModelWG_FileEncoder::Progress& myProgress;
    double myTotal;
    double myDone;
};

void WriteScaled(U3DModelWG_BitStreamWriter& w, const float* values, std::size_t count, float scale)
{
    // With a scale of 1 the values need no change and can take the bulk path of the writer. Both
    // branches encode the same values in the same order.
    if (scale == 1.f) {
        w.WriteF32Array(values, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        w.WriteF32(values[i] * scale);
    }
}

// Returns false when cancelled.
bool BaseMesh(const U3DModelWG_Mesh& mesh, float scale, WorkMeter& meter, Bytes& data)
{
    const std::uint32_t positions = CheckedCount(mesh.vertexCount, "positions", mesh.name);
    const std::uint32_t normals = mesh.hasNormals ? positions : 0;
    const std::uint32_t diffuse = DiffuseCount(mesh);
    const std::uint32_t faces = CheckedCount(mesh.faceCount, "faces", mesh.name);

    // An uncompressed index takes 4 bytes; one in a static context fewer than 2.
    const std::size_t indexBytes = positions >= 0x3FFF ? 4 : 2;
    // Each corner has one index for the position and one more for each of normal and colour. A
    // mesh of 1000 faces with normals but no colours has 1000 * 3 * 2 = 6000 indices.
    const std::size_t corners = std::size_t(faces) * 3 * (1 + (normals ? 1 : 0) + (diffuse ? 1 : 0));
    U3DModelWG_BitStreamWriter w;
    // Reserved once, with a margin for the coder's rounding, so that the block is never
    // copied while it grows.
    const std::size_t estimate = 64 + mesh.name.size() + std::size_t(positions) * 12 + std::size_t(normals) * 12 +
                                 std::size_t(diffuse) * 16 + corners * indexBytes + std::size_t(faces) / 4;
    w.Reserve(estimate + estimate / 64);

    w.WriteString(mesh.name);
    w.WriteU32(0); // chain index
    w.WriteU32(faces);
    w.WriteU32(positions);
    w.WriteU32(normals);
    w.WriteU32(diffuse);
    w.WriteU32(0); // specular colours
    w.WriteU32(0); // texture coordinates
    // The chunks' vertices are joined in order, so a vertex's number in the file is its chunk's
    // base plus its local index. The normals follow the same order.
    for (const U3DModelWG_Chunk& c : mesh.chunks) {
        WriteScaled(w, c.positions, c.vertexCount * 3, scale);
    }
    if (normals) {
        for (const U3DModelWG_Chunk& c : mesh.chunks) {
            w.WriteF32Array(c.normals, c.vertexCount * 3);
        }
    }
    if (diffuse) {
        for (const U3DModelWG_Chunk& c : mesh.chunks) {
            if (c.colors) {
                w.WriteF32Array(c.colors, c.vertexCount * 4);
            }
        }
        // The shared white comes after the chunks' own colours, which makes its index diffuse - 1.
        if (diffuse > ColoredVertices(mesh)) {
            const float white[4] = {1.f, 1.f, 1.f, 1.f};
            w.WriteF32Array(white, 4);
        }
    }

    // A static context covers the values 0..positions-1. For a large mesh its number reaches
    // MaxRange, and WriteCompressed then stores the indices as raw U32 values.
    const std::uint32_t positionContext = Ctx::Static(positions);
    const std::uint32_t diffuseContext = Ctx::Static(diffuse);
    // Two bases are needed because plain chunks add positions but no colours. After a coloured
    // chunk of 100 and a plain one of 50 vertices, the next chunk starts at position 150 and
    // colour 100.
    std::size_t base = 0;
    std::size_t colorBase = 0;
    const std::uint32_t white = diffuse ? diffuse - 1 : 0;
    std::size_t sinceReport = 0;
    for (const U3DModelWG_Chunk& c : mesh.chunks) {
        const std::int32_t* idx = c.indices;
        for (std::size_t f = 0; f < c.elementCount; ++f, idx += 3) {
            w.WriteCompressedU32(Ctx::Shading, 0);
            for (int k = 0; k < 3; ++k) {
                const std::int32_t local = idx[k];
                // Indices are local to their chunk and are checked before the base is added. A
                // wrong one could otherwise land on a vertex of another chunk and go unnoticed.
                if (local < 0 || std::size_t(local) >= c.vertexCount) {
                    throw BaseError_InvalidData("U3D mesh '" + mesh.name + "': vertex index below " +
                                                std::to_string(c.vertexCount) + " expected, found " +
                                                std::to_string(local));
                }
                const std::uint32_t index = static_cast<std::uint32_t>(base + std::size_t(local));
                w.WriteCompressedU32(positionContext, index);
                if (normals) {
                    // The normal index: normals were written one per vertex in position order, so
                    // it equals the position index.
                    w.WriteCompressedU32(positionContext, index);
                }
                if (diffuse) {
                    w.WriteCompressedU32(diffuseContext,
                                         c.colors ? static_cast<std::uint32_t>(colorBase + std::size_t(local)) : white);
                }
            }
            // The counter runs on across chunks, so many small chunks still lead to regular
            // reports. A mesh of 150000 faces reports twice in the loop and its remaining 18928
            // faces after it.
            if (++sinceReport == ProgressStep) {
                sinceReport = 0;
                if (!meter.Advance(double(ProgressStep))) {
                    return false;
                }
            }
        }
        base += c.vertexCount;
        colorBase += c.colors ? c.vertexCount : 0;
    }
    if (!meter.Advance(double(sinceReport))) {
        return false;
    }
    // The caller's data is assigned only here, so a cancelled call leaves it untouched.
    data = w.Finish();
    return true;
}

// Quantised difference of `value` from `predicted`: sets the sign bit, returns the
// magnitude and moves `predicted` to the value that a decoder reconstructs.
std::uint32_t Quantise(float value, float& predicted, float inverseQuant, std::uint8_t& signs, std::uint8_t bit)
{
    const double difference = double(value) - double(predicted);
    // Rounds to the nearest step. With a step of 0.3 and a prediction of 0, the value 1.0 gives 3
    // steps and a new prediction of 0.9; a following 1.2 is then one step away. Measuring from the
    // reconstructed value keeps rounding errors from adding up along the line set.
    double steps = std::floor(std::fabs(difference) / double(inverseQuant) + 0.5);
    // The negated test also catches NaN. A finite excess is clamped to the largest U32; infinity
    // and NaN become 0, because converting them to an integer is undefined.
    if (!(steps < 4294967295.0)) {
        steps = std::isfinite(steps) ? 4294967295.0 : 0.0;
    }
    const std::uint32_t q = static_cast<std::uint32_t>(steps);
    // A difference that rounds to 0 steps gets no sign bit.
    const bool negative = difference < 0 && q != 0;
    if (negative) {
        signs = static_cast<std::uint8_t>(signs | bit);
    }
    predicted = predicted + (negative ? -1.f : 1.f) * float(q) * inverseQuant;
    return q;
}

// The colours of the segment ends of a line set with colours, in the order a decoder reads
// them: an end repeats the colour added last (duplicate flag 0x2), or adds its own colour,
// coded as its difference from the prediction: the average of the distinct reconstructed
// colours of the ends at the split position, which are the higher ends of the segments of
// the position before. Differences go blue, green, red, alpha, as in the progressive
// blocks of the reference encoder. Does nothing without colours.
class LineEndColorWriter
{
public:
    explicit LineEndColorWriter(std::vector<const float*> colors) : myColors(std::move(colors)) {}

    // Called before the segments of a position, whose split position is the position before.
    void StartPosition()
    {
        if (myColors.empty()) {
            return;
        }
        // As a decoder does: each distinct colour once, summed from the newest, then divided.
        std::sort(myHigherEnds.begin(), myHigherEnds.end(), std::greater<std::size_t>());
        myHigherEnds.erase(std::unique(myHigherEnds.begin(), myHigherEnds.end()), myHigherEnds.end());
        myPrediction = {0.f, 0.f, 0.f, 0.f};
        for (std::size_t index : myHigherEnds) {
            for (int k = 0; k < 4; ++k) {
                myPrediction[k] += myReconstructed[index][k];
            }
        }
        if (!myHigherEnds.empty()) {
            for (float& v : myPrediction) {
                v /= static_cast<float>(myHigherEnds.size());
            }
        }
        myHigherEnds.clear();
    }

    void Write(U3DModelWG_BitStreamWriter& w, std::uint32_t position, bool higherEnd)
    {
        if (myColors.empty()) {
            return;
        }
        const float* color = myColors[position];
        if (SameColor(color, myLastOriginal)) {
            w.WriteCompressedU8(Ctx::ColorDuplicate, 0x2);
        } else {
            w.WriteCompressedU8(Ctx::ColorDuplicate, 0);
            std::array<float, 4> reconstructed = myPrediction;
            std::uint8_t signs = 0;
            std::uint32_t d[4];
            static constexpr int theStoredOrder[4] = {2, 1, 0, 3};
            for (int k = 0; k < 4; ++k) {
                const int c = theStoredOrder[k];
                d[k] = Quantise(color[c], reconstructed[c], ColorInverseQuant, signs, std::uint8_t(1u << k));
            }
            // Colour signs share the histogram of the normal signs.
            w.WriteCompressedU8(Ctx::NormalSign, signs);
            w.WriteCompressedU32(Ctx::ColorDiffR, d[0]);
            w.WriteCompressedU32(Ctx::ColorDiffG, d[1]);
            w.WriteCompressedU32(Ctx::ColorDiffB, d[2]);
            w.WriteCompressedU32(Ctx::ColorDiffA, d[3]);
            myLastOriginal = color;
            myReconstructed.push_back(reconstructed);
        }
        if (higherEnd) {
            myHigherEnds.push_back(myReconstructed.size() - 1);
        }
    }

private:
    std::vector<const float*> myColors;
    const float* myLastOriginal = nullptr;
    // The colours a decoder holds, in the order it adds them.
    std::vector<std::array<float, 4>> myReconstructed;
    std::array<float, 4> myPrediction{{0.f, 0.f, 0.f, 0.f}};
    // The colours (indices into myReconstructed) of the ends at the next split position.
    std::vector<std::size_t> myHigherEnds;
};

// The line set as the standard's point-by-point description: position i brings the
// segments whose higher end is i, its split position is i - 1. Every segment end gets a
// normal (0, 0, 1). As in the reference encoder's files, the split position of position 0
// is coded over the range 1, and the segments' shading ids share the histogram of the
// segment count.
bool LineSetContinuation(const U3DModelWG_LineSet& lines, float scale, float positionQuant, WorkMeter& meter,
                         Bytes& data)
{
    const std::uint32_t positions = CheckedCount(lines.vertexCount, "positions", lines.name);
    const SegmentsByHigherEnd segments = GroupSegments(lines);
    const std::vector<std::uint32_t>& start = segments.start;
    const std::vector<std::uint32_t>& lower = segments.lower;
    LineEndColorWriter colors(LineColors(lines));

    U3DModelWG_BitStreamWriter w;
    w.WriteString(lines.name);
    w.WriteU32(0); // chain index
    w.WriteU32(0); // start resolution
    w.WriteU32(positions);

    float previous[3] = {0.f, 0.f, 0.f}; // the reconstructed split position
    std::size_t chunk = 0;
    std::size_t chunkBase = 0;
    std::size_t sinceReport = 0;
    for (std::uint32_t i = 0; i < positions; ++i) {
        while (i - chunkBase >= lines.chunks[chunk].vertexCount) {
            chunkBase += lines.chunks[chunk].vertexCount;
            ++chunk;
        }
        const float* p = lines.chunks[chunk].positions + 3 * (i - chunkBase);
        // Split position: the previous one, predicted as its reconstructed value.
        w.WriteCompressedU32(Ctx::Static(i == 0 ? 1 : i), i == 0 ? 0 : i - 1);
        std::uint8_t signs = 0;
        const std::uint32_t dx = Quantise(p[0] * scale, previous[0], positionQuant, signs, 0x1);
        const std::uint32_t dy = Quantise(p[1] * scale, previous[1], positionQuant, signs, 0x2);
        const std::uint32_t dz = Quantise(p[2] * scale, previous[2], positionQuant, signs, 0x4);
        w.WriteCompressedU8(Ctx::PosDiffSign, signs);
        w.WriteCompressedU32(Ctx::PosDiffX, dx);
        w.WriteCompressedU32(Ctx::PosDiffY, dy);
        w.WriteCompressedU32(Ctx::PosDiffZ, dz);

        // New normals are predicted as the normalised average of the normals at the split
        // position: (0, 0, 1) when segments already end there, else nothing (0, 0, 0).
        const std::uint32_t count = start[i + 1] - start[i];
        const bool predicted = i > 0 && start[i] > start[i - 1];
        w.WriteCompressedU32(Ctx::NormalCount, 2 * count);
        for (std::uint32_t n = 0; n < 2 * count; ++n) {
            w.WriteCompressedU8(Ctx::NormalSign, 0);
            w.WriteCompressedU32(Ctx::NormalDiffX, 0);
            w.WriteCompressedU32(Ctx::NormalDiffY, 0);
            w.WriteCompressedU32(Ctx::NormalDiffZ, predicted ? 0 : 16384);
        }
        // The line count and the segments' shading ids share one histogram, as the
        // reference encoder's files have them.
        w.WriteCompressedU32(Ctx::LineCount, count);
        colors.StartPosition();
        for (std::uint32_t s = 0; s < count; ++s) {
            w.WriteCompressedU32(Ctx::LineCount, 0); // shading id
            w.WriteCompressedU32(Ctx::Static(i), lower[start[i] + s]);
            w.WriteCompressedU32(Ctx::NormalIndex, 2 * s);
            colors.Write(w, lower[start[i] + s], false);
            w.WriteCompressedU32(Ctx::NormalIndex, 2 * s + 1);
            colors.Write(w, i, true);
        }
        if (++sinceReport == ProgressStep) {
            sinceReport = 0;
            if (!meter.Advance(double(ProgressStep))) {
                return false;
            }
        }
    }
    if (!meter.Advance(double(sinceReport))) {
        return false;
    }
    data = w.Finish();
    return true;
}

// Turns a failed stream into an exception, so callers need no check after each write.
void Put(std::ostream& out, const Bytes& bytes)
{
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw BaseError_FileSystem("writing " + std::to_string(bytes.size()) + " bytes to the U3D stream failed");
    }
}

// Writes one block straight to the stream, so that a large block's data is not copied.
std::uint64_t PutBlock(std::ostream& out, std::uint32_t type, const Bytes& data)
{
    // The size field is a U32. The limit is a multiple of four, so the padded size stays within 32
    // bits as well.
    if (data.size() > 0xFFFFFFF0u) {
        throw BaseError_InvalidData("U3D block: at most 4 GB of data expected, found " +
                                    std::to_string(data.size()) + " bytes");
    }
    Bytes head;
    // The size excludes the padding, and the third word says that there is no metadata.
    const std::uint32_t words[3] = {type, static_cast<std::uint32_t>(data.size()), 0};
    for (std::uint32_t v : words) {
        for (int i = 0; i < 4; ++i) {
            head.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    Put(out, head);
    Put(out, data);
    // The outer remainder turns 4 into 0 for data that is already aligned. Ten bytes of data get 2
    // of padding, and the block takes 12 + 10 + 2 = 24 bytes.
    const Bytes padding((4 - data.size() % 4) % 4, 0);
    Put(out, padding);
    return head.size() + data.size() + padding.size();
}

// The fields have fixed widths, so the length of the block depends on the metadata alone. Encode
// relies on this when it writes the header a second time over the first.
Bytes Header(std::uint32_t declarationSize, std::uint64_t fileSize, const Bytes& metadata)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteU32(0); // version: major 0, minor 0
    w.WriteU32(0); // base profile
    w.WriteU32(declarationSize);
    w.WriteU64(fileSize);
    w.WriteU32(Utf8Encoding);
    Bytes b;
    U3DModelWG_FileEncoder::AppendBlock(b, Block::FileHeader, w.Finish(), metadata);
    return b;
}

} // namespace

// Appends a complete block: type, data size, metadata size, then data and metadata, each padded to
// four bytes. The sizes given are those without padding. The small blocks are assembled in memory
// this way; PutBlock is the counterpart for continuations.
void U3DModelWG_FileEncoder::AppendBlock(std::vector<std::uint8_t>& out, std::uint32_t type,
                                         const std::vector<std::uint8_t>& data,
                                         const std::vector<std::uint8_t>& metadata)
{
    if (data.size() > 0xFFFFFFF0u || metadata.size() > 0xFFFFFFF0u) {
        throw BaseError_InvalidData("U3D block: at most 4 GB of data expected, found " +
                                    std::to_string(data.size()) + " bytes");
    }
    const std::uint32_t words[3] = {type, static_cast<std::uint32_t>(data.size()),
                                    static_cast<std::uint32_t>(metadata.size())};
    // Twelve bytes of header and at most 3 + 3 of padding, so the block is appended without a
    // further reallocation.
    out.reserve(out.size() + 12 + data.size() + metadata.size() + 6);
    for (std::uint32_t v : words) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    out.insert(out.end(), data.begin(), data.end());
    // The padding follows from the data size and not from the length of out, so it does not depend
    // on what out held before.
    out.resize(out.size() + ((4 - data.size() % 4) % 4), 0);
    out.insert(out.end(), metadata.begin(), metadata.end());
    out.resize(out.size() + ((4 - metadata.size() % 4) % 4), 0);
}

// Writes a provisional header and the declarations, then the continuation blocks one by one, and
// finally the header with the real sizes. The stream must therefore be seekable. Returns false
// when the callback cancels; the output is then incomplete and its header still holds zero sizes.
bool U3DModelWG_FileEncoder::Encode(const U3DModelWG_Scene& scene, std::ostream& out, const Progress& progress)
{
    Bytes metadata;
    if (!scene.metadata.empty()) {
        U3DModelWG_BitStreamWriter w;
        // The entry count comes first, then a type word, key and value for each entry. Without
        // entries the header gets an empty metadata section.
        w.WriteU32(static_cast<std::uint32_t>(scene.metadata.size()));
        for (const auto& entry : scene.metadata) {
            w.WriteU32(0); // the value is a string
            w.WriteString(entry.first);
            w.WriteString(entry.second);
        }
        metadata = w.Finish();
    }

    // Declarations.
    Bytes declarations;
    for (const U3DModelWG_Node& node : scene.nodes) {
        AppendBlock(declarations, Block::ModifierChain, NodeChain(node));
    }
    for (const U3DModelWG_Mesh& mesh : scene.meshes) {
        AppendBlock(declarations, Block::ModifierChain, ModifierChain(mesh.name, 1, {MeshDeclaration(mesh)}));
    }
    std::vector<float> lineQuant;
    for (const U3DModelWG_LineSet& lines : scene.lineSets) {
        // Kept in the order of scene.lineSets, so that the continuation loop finds the declared
        // step under the same index.
        lineQuant.push_back(LineSetInverseQuant(lines, scene.scale, scene.positionPrecision));
        AppendBlock(declarations, Block::ModifierChain,
                    ModifierChain(lines.name, 1, {LineSetDeclaration(lines, lineQuant.back())}));
    }
    for (const U3DModelWG_Shader& shader : scene.shaders) {
        const Bytes b = Shader(shader);
        // Shaders and materials are complete blocks already and go in without a modifier chain
        // around them.
        declarations.insert(declarations.end(), b.begin(), b.end());
    }
    for (const U3DModelWG_Material& material : scene.materials) {
        const Bytes b = Material(material);
        declarations.insert(declarations.end(), b.begin(), b.end());
    }

    // The file may begin in the middle of a stream, so the later seek returns to this point and
    // not to 0.
    const std::streampos begin = out.tellp();
    // Built with zero sizes to learn its length, which is part of the declaration size.
    Bytes header = Header(0, 0, metadata);
    const std::uint64_t declarationSize = header.size() + declarations.size();
    if (declarationSize > 0xFFFFFFFFu) {
        throw BaseError_InvalidData("U3D declarations: at most 4 GB expected, found " +
                                    std::to_string(declarationSize) + " bytes");
    }
    Put(out, header);
    Put(out, declarations);
    // Releases the declarations before the large continuation blocks are built.
    declarations = Bytes();

    // Continuations, one block at a time.
    double work = 0;
    for (const U3DModelWG_Mesh& mesh : scene.meshes) {
        work += double(mesh.faceCount);
    }
    for (const U3DModelWG_LineSet& lines : scene.lineSets) {
        work += double(lines.vertexCount);
    }
    WorkMeter meter(progress, work);
    // Starts with the header and declarations; each PutBlock then adds its length including
    // padding.
    std::uint64_t fileSize = declarationSize;
    for (const U3DModelWG_Mesh& mesh : scene.meshes) {
        Bytes data;
        if (!BaseMesh(mesh, scene.scale, meter, data)) {
            return false;
        }
        fileSize += PutBlock(out, Block::BaseMesh, data);
    }
    for (std::size_t i = 0; i < scene.lineSets.size(); ++i) {
        Bytes data;
        if (!LineSetContinuation(scene.lineSets[i], scene.scale, lineQuant[i], meter, data)) {
            return false;
        }
        fileSize += PutBlock(out, Block::LineSetContinuation, data);
    }

    // The header again, with the sizes.
    const std::streampos end = out.tellp();
    out.seekp(begin);
    Put(out, Header(static_cast<std::uint32_t>(declarationSize), fileSize, metadata));
    // Puts the stream behind the last block again, so whatever the caller writes next does not
    // overwrite the file.
    out.seekp(end);
    out.flush();
    // Put checks its own writes only; this catches a failed seek or flush.
    if (!out) {
        throw BaseError_FileSystem("finishing the U3D stream failed");
    }
    return true;
}

} // namespace internal
} // namespace morva
