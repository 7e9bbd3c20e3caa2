// Expands stored TESS_3D and wire tessellations into plain vertex, normal, triangle and polyline arrays.
#include "reading/PRCRM_TessellationExpander.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

namespace morva {
namespace internal {

namespace F = PRCSchema_FaceFlags;

namespace {

// Flag bit in a fan or strip size: the whole group shares one normal index, stored once ahead of
// its corners.
constexpr std::uint32_t NormalSingle = 0x40000000u;
// Strips the top two bits from a fan or strip size and leaves the point count, so 0x40000005 means
// 5 points.
constexpr std::uint32_t NormalMask = 0x3FFFFFFFu;
constexpr std::uint32_t WireClosing = 0x10000000u;
constexpr std::uint32_t WireContinuous = 0x20000000u;
// Strips the top four bits from a wire's leading entry, where the closing and continuous flags
// sit, and leaves its point count.
constexpr std::uint32_t WireMask = 0x0FFFFFFFu;

enum class Shape { Triangles, Fan, Strip };

// One way a face can store its triangles. The sizes and indices are decoded from these properties
// alone, so counting and expanding share one table.
struct Kind
{
    std::uint32_t Bit;
    Shape Form;
    // True when one normal index serves a whole triangle, fan or strip instead of one per corner.
    bool OneNormal;
    // True when each corner carries texture indices, which have to be stepped over to reach its
    // vertex index.
    bool Textured;
};

// Row order matters: a face may set several bits, and its sizes and indices are then consumed in
// the order of these rows. Moving a row would make both NumberOfFacePoints and ExpandTess3D pair
// sizes with the wrong kind.
const Kind THE_KINDS[] = {
    {F::Triangle, Shape::Triangles, false, false},
    {F::TriangleFan, Shape::Fan, false, false},
    {F::TriangleStrip, Shape::Strip, false, false},
    {F::TriangleOneNormal, Shape::Triangles, true, false},
    {F::TriangleFanOneNormal, Shape::Fan, true, false},
    {F::TriangleStripOneNormal, Shape::Strip, true, false},
    {F::TriangleTextured, Shape::Triangles, false, true},
    {F::TriangleFanTextured, Shape::Fan, false, true},
    {F::TriangleStripTextured, Shape::Strip, false, true},
    {F::TriangleOneNormalTextured, Shape::Triangles, true, true},
    {F::TriangleFanOneNormalTextured, Shape::Fan, true, true},
    {F::TriangleStripOneNormalTextured, Shape::Strip, true, true},
};

[[noreturn]] void Invalid(const std::string& what)
{
    throw BaseError_InvalidData("PRC TESS_3D tessellation: " + what);
}

// Builds the output vertices: one per distinct (vertex, normal, colour) of the corners. Without
// normals and colours the stored vertices are the output vertices.
class VertexBuilder
{
public:
    // Keeps a reference to the tessellation and appends to its output arrays, so these must be
    // empty before construction and the tessellation must outlive the builder.
    VertexBuilder(PRCSchema_TESS_Tessellation& t, bool withNormals, bool withColors)
        : myT(t), myWithNormals(withNormals), myWithColors(withColors)
    {
        if (!withNormals && !withColors) {
            t.Positions.reserve(t.Coordinates.size());
            for (double c : t.Coordinates) {
                t.Positions.push_back(static_cast<float>(c));
            }
        }
    }

    // `color` is RGBA, or null for a corner without a colour of its own.
    std::uint32_t Corner(std::uint32_t vertexOffset, std::uint32_t normalOffset, const float* color)
    {
        // The sum is made in 64 bits because offset 4294967295 is divisible by 3 and would wrap to
        // 1 in 32 bits, passing the range test.
        if (vertexOffset % 3 != 0 || std::uint64_t(vertexOffset) + 2 >= myT.Coordinates.size()) {
            Invalid("expected a vertex offset below " + std::to_string(myT.Coordinates.size()) +
                    " and divisible by 3, found " + std::to_string(vertexOffset));
        }
        // Normal offsets are checked only when normals are output; otherwise the value is never
        // used to index an array.
        if (myWithNormals &&
            (normalOffset % 3 != 0 || std::uint64_t(normalOffset) + 2 >= myT.NormalCoordinates.size())) {
            Invalid("expected a normal offset below " + std::to_string(myT.NormalCoordinates.size()) +
                    " and divisible by 3, found " + std::to_string(normalOffset));
        }
        // The constructor has already copied all coordinates, so offset 6 is simply output vertex
        // 2.
        if (!myWithNormals && !myWithColors) {
            return vertexOffset / 3;
        }
        // The vertex offset fills the high half and the normal offset the low half: vertex 6 with
        // normal 9 gives 0x0000000600000009. Without normals the low half stays 0, so normal
        // offsets cannot split a vertex.
        Key key{(std::uint64_t(vertexOffset) << 32) | (myWithNormals ? normalOffset : 0u), Pack(color)};
        const auto found = myMap.find(key);
        if (found != myMap.end()) {
            return found->second;
        }
        // Must be taken before the pushes below: with 9 floats stored, the new vertex gets index
        // 3.
        const auto index = static_cast<std::uint32_t>(myT.Positions.size() / 3);
        for (int k = 0; k < 3; ++k) {
            myT.Positions.push_back(static_cast<float>(myT.Coordinates[vertexOffset + k]));
            if (myWithNormals) {
                myT.Normals.push_back(static_cast<float>(myT.NormalCoordinates[normalOffset + k]));
            }
        }
        // Every new vertex adds four colour floats here, which keeps VertexColors in step with
        // Positions.
        if (myWithColors) {
            // A corner without a colour is marked by a negative alpha for the consumer to fill.
            const float none[4] = {1.0f, 1.0f, 1.0f, -1.0f};
            const float* c = color ? color : none;
            myT.VertexColors.insert(myT.VertexColors.end(), c, c + 4);
        }
        myMap.emplace(key, index);
        return index;
    }

private:
    struct Key
    {
        std::uint64_t Corner;
        std::uint64_t Color;
        bool operator==(const Key& o) const noexcept { return Corner == o.Corner && Color == o.Color; }
    };
    struct KeyHash
    {
        // The corner is multiplied first and the colour mixed in afterwards. A collision costs
        // only time, since operator== compares both halves in full.
        std::size_t operator()(const Key& k) const noexcept
        {
            return std::hash<std::uint64_t>()(k.Corner * 0x9E3779B97F4A7C15ull ^ k.Color);
        }
    };
    static std::uint64_t Pack(const float* color)
    {
        if (color == nullptr) {
            return ~std::uint64_t(0);
        }
        std::uint64_t packed = 0;
        for (int c = 0; c < 4; ++c) {
            // Each channel is rounded to 16 bits, the first ending up highest: 0.5 becomes 32768
            // and 1.0 becomes 65535. Channels must lie between 0 and 1 to fit. Colours that round
            // alike share one vertex, which keeps the first one's exact floats.
            packed = (packed << 16) | static_cast<std::uint64_t>(color[c] * 65535.0f + 0.5f);
        }
        return packed;
    }

    PRCSchema_TESS_Tessellation& myT;
    bool myWithNormals;
    bool myWithColors;
    std::unordered_map<Key, std::uint32_t, KeyHash> myMap;
};

} // namespace

// Walks the sizes in the same kind order as ExpandTess3D, but ends quietly when they run out
// instead of raising an error. With the triangle and fan bits set and sizes {2, 1, 5}, it counts 2
// * 3 points, then one fan of 5, 11 in all.
std::uint64_t PRCRM_TessellationExpander::NumberOfFacePoints(const PRCSchema_TESS_Face& face)
{
    std::uint64_t points = 0;
    std::size_t s = 0;
    const auto& sizes = face.SizesTriangulated;
    for (const Kind& kind : THE_KINDS) {
        if ((face.UsedEntities & kind.Bit) == 0 || s >= sizes.size()) {
            continue;
        }
        // Loose triangles take a single size entry, the number of triangles. Fans and strips take
        // a group count followed by one size per group.
        if (kind.Form == Shape::Triangles) {
            points += 3ull * sizes[s++];
        } else {
            const std::uint32_t count = sizes[s++];
            for (std::uint32_t i = 0; i < count && s < sizes.size(); ++i) {
                // The mask drops the single-normal flag, which would otherwise add about a
                // thousand million points.
                points += sizes[s++] & NormalMask;
            }
        }
    }
    return points;
}

// Hops from one leading count to the next without looking at the offsets between. For {3, 0, 3, 6,
// 2, 9, 12} it finds 5 points in 2 wires.
std::uint64_t PRCRM_TessellationExpander::NumberOfWirePoints(const std::vector<std::uint32_t>& wireIndices,
                                                             std::uint64_t* numberOfWires)
{
    std::uint64_t points = 0;
    std::uint64_t wires = 0;
    std::size_t i = 0;
    while (i < wireIndices.size()) {
        const std::uint64_t count = wireIndices[i++] & WireMask;
        points += count;
        ++wires;
        // The step is capped at the entries left, so an oversized count ends the walk exactly at
        // the end of the array.
        i += static_cast<std::size_t>(std::min<std::uint64_t>(count, wireIndices.size() - i));
    }
    if (numberOfWires != nullptr) {
        *numberOfWires = wires;
    }
    return points;
}

void PRCRM_TessellationExpander::ExpandTess3D(PRCSchema_TESS_Tessellation& t)
{
    const bool withNormals = !t.MustRecalculateNormals && !t.NormalCoordinates.empty();
    // Depends on the flag alone, not on whether normals are stored: the index stream still holds
    // normal indices when the normal array is empty, and they must be read to stay in step.
    const bool normalIndices = !t.MustRecalculateNormals;
    bool withColors = false;
    for (const PRCSchema_TESS_Face& face : t.Faces) {
        // One coloured face switches colours on for the whole tessellation, since VertexColors
        // runs parallel to all positions.
        withColors = withColors || !face.VertexColors.empty();
    }
    // Clearing comes before the builder is made, because its constructor may fill Positions at
    // once.
    t.Positions.clear();
    t.Normals.clear();
    t.Triangles.clear();
    t.TriangleFaces.clear();
    t.VertexColors.clear();
    VertexBuilder builder(t, withNormals, withColors);
    const auto& idx = t.TriangulatedIndices;
    std::vector<std::uint32_t> points;
    for (std::size_t faceIndex = 0; faceIndex < t.Faces.size(); ++faceIndex) {
        const PRCSchema_TESS_Face& face = t.Faces[faceIndex];
        // Rejected before any index is read, as the kind table has no row to decode such entries.
        if (face.UsedEntities & 0x1111u) {
            Invalid("expected triangles, fans or strips in a face, found polyfaces (flags " +
                    std::to_string(face.UsedEntities) + ")");
        }
        // The index array is shared by all faces, so each one starts at its own offset, while its
        // sizes are its own and start at 0.
        std::size_t pos = face.StartTriangulated;
        std::size_t s = 0;
        // Colours run over the face's points in the order they are listed.
        std::size_t point = 0;
        // Passes a null colour when the face's list does not reach this point; point 2 needs 12
        // floats. The counter advances for every corner, coloured or not, so later colours stay
        // with their points.
        const auto corner = [&](std::uint32_t vertexOffset, std::uint32_t normalOffset) {
            const float* color = nullptr;
            if ((point + 1) * 4 <= face.VertexColors.size()) {
                color = &face.VertexColors[point * 4];
            }
            ++point;
            return builder.Corner(vertexOffset, normalOffset, color);
        };
        // The bounds check on each read also catches a StartTriangulated that lies beyond the
        // array.
        const auto next = [&]() -> std::uint32_t {
            if (pos >= idx.size()) {
                Invalid("expected more triangulated indices than " + std::to_string(idx.size()));
            }
            return idx[pos++];
        };
        const auto nextSize = [&]() -> std::uint32_t {
            if (s >= face.SizesTriangulated.size()) {
                Invalid("expected more triangulated sizes than " + std::to_string(face.SizesTriangulated.size()));
            }
            return face.SizesTriangulated[s++];
        };
        const std::uint32_t textures = face.NumberOfTextureCoordinateIndices;
        for (const Kind& kind : THE_KINDS) {
            if ((face.UsedEntities & kind.Bit) == 0) {
                continue;
            }
            // Texture indices sit between a corner's normal and vertex index. They are not output,
            // but must be consumed: with 2 per corner and a normal for each corner, a textured
            // triangle takes 3 * (1 + 2 + 1) = 12 indices.
            const auto skipTexture = [&]() {
                if (kind.Textured) {
                    for (std::uint32_t k = 0; k < textures; ++k) {
                        next();
                    }
                }
            };
            if (kind.Form == Shape::Triangles) {
                const std::uint32_t count = nextSize();
                for (std::uint32_t i = 0; i < count; ++i) {
                    std::uint32_t normal = 0;
                    // A shared normal comes once, ahead of the three corners, and stays in force
                    // for all of them.
                    if (kind.OneNormal && normalIndices) {
                        normal = next();
                    }
                    for (int c = 0; c < 3; ++c) {
                        if (!kind.OneNormal && normalIndices) {
                            normal = next();
                        }
                        skipTexture();
                        t.Triangles.push_back(corner(next(), normal));
                    }
                }
                continue;
            }
            const std::uint32_t groups = nextSize();
            for (std::uint32_t g = 0; g < groups; ++g) {
                const std::uint32_t raw = nextSize();
                // A group can have a single normal through its kind or through the flag in its own
                // size, so one face can mix both layouts.
                const bool single = kind.OneNormal || (raw & NormalSingle) != 0;
                const std::uint32_t count = raw & NormalMask;
                std::uint32_t normal = 0;
                if (single && normalIndices) {
                    normal = next();
                }
                points.clear();
                for (std::uint32_t i = 0; i < count; ++i) {
                    if (!single && normalIndices) {
                        normal = next();
                    }
                    skipTexture();
                    points.push_back(corner(next(), normal));
                }
                // Groups of fewer than 3 points yield no triangle, though their indices have been
                // consumed.
                for (std::uint32_t i = 2; i < count; ++i) {
                    // Five fan points give (0,1,2), (0,2,3) and (0,3,4).
                    if (kind.Form == Shape::Fan) {
                        t.Triangles.insert(t.Triangles.end(), {points[0], points[i - 1], points[i]});
                    } else if ((i & 1u) == 0) {
                        t.Triangles.insert(t.Triangles.end(), {points[i - 2], points[i - 1], points[i]});
                    } else {
                        // Odd strip triangles swap their first two points so that the winding
                        // stays the same: points 0 to 4 give (0,1,2), (2,1,3) and (2,3,4).
                        t.Triangles.insert(t.Triangles.end(), {points[i - 1], points[i - 2], points[i]});
                    }
                }
            }
        }
        // resize fills only the added entries, so earlier faces keep their numbers: 2 triangles
        // from face 0 and 3 from face 1 give {0, 0, 1, 1, 1}.
        t.TriangleFaces.resize(t.Triangles.size() / 3, static_cast<std::uint32_t>(faceIndex));
    }
}

void PRCRM_TessellationExpander::ExpandWire(PRCSchema_TESS_Tessellation& t)
{
    t.Positions.clear();
    t.Polylines.clear();
    t.VertexColors.clear();
    t.Positions.reserve(t.Coordinates.size());
    for (double c : t.Coordinates) {
        t.Positions.push_back(static_cast<float>(c));
    }
    const std::size_t points = t.Coordinates.size() / 3;
    // Colours are listed per wire point; a point met twice keeps its last colour.
    const bool withColors = !t.StoredWireColors.empty();
    if (withColors) {
        // Opaque white is the default for points that no stored colour reaches.
        t.VertexColors.assign(points * 4, 1.0f);
    }
    // With segment colours the last point of each wire has none of its own: it keeps the
    // colour of the segment that ends there.
    std::size_t colorIndex = 0;
    // Read by colorPoint, so both loops below must set it before each call.
    bool lastOfWire = false;
    std::size_t previous = 0;
    // Takes the next stored colour for a point. With segment colours, wires of 3 and 2 points use
    // colours 0, 1, 1 and 2, 2: three colours for five points.
    const auto colorPoint = [&](std::uint32_t point) {
        if (!withColors) {
            return;
        }
        std::size_t source = colorIndex;
        if (t.WireColorsPerSegment && lastOfWire) {
            source = previous;
        } else {
            ++colorIndex;
        }
        if ((source + 1) * 4 <= t.StoredWireColors.size()) {
            std::copy_n(&t.StoredWireColors[source * 4], 4, &t.VertexColors[std::size_t(point) * 4]);
        }
        previous = source;
    };
    if (t.WireIndices.empty()) {
        // Without wire indices the points form one polyline in their stored order.
        std::vector<std::uint32_t> line(points);
        for (std::size_t k = 0; k < points; ++k) {
            line[k] = static_cast<std::uint32_t>(k);
            lastOfWire = k + 1 == points;
            colorPoint(line[k]);
        }
        // A polyline needs at least two points; a lone point remains in Positions only.
        if (line.size() > 1) {
            t.Polylines.push_back(std::move(line));
        }
        return;
    }
    const auto& idx = t.WireIndices;
    std::size_t i = 0;
    while (i < idx.size()) {
        const std::uint32_t raw = idx[i++];
        const std::uint32_t count = raw & WireMask;
        // The loop below reads its offsets without checking the end of the array, so the count has
        // to be tested here.
        if (count > idx.size() - i) {
            throw BaseError_InvalidData("PRC wire tessellation: expected at most " + std::to_string(idx.size() - i) +
                                        " wire points, found " + std::to_string(count));
        }
        std::vector<std::uint32_t> line;
        // A continuous wire starts at the last point of the previous polyline. That joint is added
        // without colorPoint, so it uses up no colour.
        if ((raw & WireContinuous) && !t.Polylines.empty() && !t.Polylines.back().empty()) {
            line.push_back(t.Polylines.back().back());
        }
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t offset = idx[i++];
            if (offset % 3 != 0 || std::uint64_t(offset) + 2 >= t.Coordinates.size()) {
                throw BaseError_InvalidData("PRC wire tessellation: expected a point offset below " +
                                            std::to_string(t.Coordinates.size()) + ", found " +
                                            std::to_string(offset));
            }
            // Stored offsets count single coordinates while polylines hold point indices, so
            // offset 6 becomes point 2.
            line.push_back(offset / 3);
            lastOfWire = k + 1 == count;
            colorPoint(offset / 3);
        }
        // Closing repeats the first index at the end, which for a continuous wire is the joint
        // taken from the previous polyline.
        if ((raw & WireClosing) && line.size() > 1) {
            line.push_back(line.front());
        }
        if (line.size() > 1) {
            t.Polylines.push_back(std::move(line));
        }
    }
}

} // namespace internal
} // namespace morva
