// Decodes the geometry blocks of U3D model resources: CLOD meshes (declaration, base mesh,
// progressive resolution updates), line sets and point sets.
#include "U3DRM_ResourceDecoder.hxx"

#include "U3DRM_BitStreamReader.hxx"

#include <algorithm>
#include <cmath>
#include <functional>

namespace morva {
namespace internal {

namespace C = U3DRM_Context;

namespace {

// Marks a corner that has no colour or texture coordinate because its shading lacks that
// attribute. Code that follows such an index into a pool must compare against this value first, as
// the prediction code does.
constexpr std::uint32_t theNoIndex = 0xFFFFFFFFu;
// Fixes the size of the per-layer arrays on the stack in ReadResolutionUpdate, so ReadDeclaration
// must reject a shading with more layers than this before any face is decoded.
constexpr std::size_t theMaxLayers = 8;

// Undoes the quantization of one value: the stream sends magnitude and sign apart, and iq is the
// size of one step. With a prediction of 1.0, a difference of 20 and an iq of 0.05 the result is
// 2.0, or 0.0 when negative.
inline float InverseQuant(float predicted, bool negative, std::uint32_t difference, float iq)
{
    const float d = static_cast<float>(difference) * iq;
    return negative ? predicted - d : predicted + d;
}

// Sorts largest first and drops repeats.
void SortUniqueDescending(std::vector<std::uint32_t>& v)
{
    std::sort(v.begin(), v.end(), std::greater<std::uint32_t>());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Sorts largest first, keeping repeats.
void SortDescending(std::vector<std::uint32_t>& v)
{
    std::sort(v.begin(), v.end(), std::greater<std::uint32_t>());
}

// Inserts into a list sorted largest first, unless present.
void InsertUniqueDescending(std::vector<std::uint32_t>& v, std::uint32_t value)
{
    // The search must use the same ordering as the list, hence std::greater. Inserting 8 into {9,
    // 7, 4} gives {9, 8, 7, 4}. The exact place matters because the stream refers to entries by
    // their rank in such lists.
    auto it = std::lower_bound(v.begin(), v.end(), value, std::greater<std::uint32_t>());
    if (it == v.end() || *it != value) {
        v.insert(it, value);
    }
}

// Which of the three corners of a face uses the position (the last one when several do).
inline std::size_t CornerOf(const std::uint32_t* corners, std::uint32_t position)
{
    // Corner 0 is also the answer when no corner matches, so callers must pass a position that the
    // face really uses. They get this from myElementsAt, which lists only elements touching the
    // position.
    return corners[2] == position ? 2 : (corners[1] == position ? 1 : 0);
}

// A vector of length zero comes back unchanged, which keeps a degenerate face or an empty sum from
// turning into NaN.
std::array<float, 3> Normalized(std::array<float, 3> v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return v;
}

// Spherical-linear blend from a towards b by t.
std::array<float, 3> Slerp(const std::array<float, 3>& a, const std::array<float, 3>& b, float t)
{
    // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos returns
    // NaN, so it is clamped first.
    const float dot = std::max(-1.f, std::min(1.f, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
    const float omega = std::acos(dot);
    std::array<float, 3> r;
    // For nearly equal directions sin(omega) is close to zero and the division below would be
    // unstable. A straight blend is practically the same there, and the final Normalized restores
    // the length.
    if (omega < 1e-4f) {
        for (int i = 0; i < 3; ++i) {
            r[i] = a[i] + (b[i] - a[i]) * t;
        }
    } else {
        const float s = std::sin(omega);
        // The weights follow the arc between the vectors. For (1,0,0) and (0,1,0) with t = 0.5,
        // omega is 90 degrees and both weights are about 0.707, which gives (0.707, 0.707, 0).
        const float wa = std::sin((1 - t) * omega) / s;
        const float wb = std::sin(t * omega) / s;
        for (int i = 0; i < 3; ++i) {
            r[i] = wa * a[i] + wb * b[i];
        }
    }
    return Normalized(r);
}

} // namespace

// Creates the decoder and reads the fields strictly in stream order, including those that are
// dropped, since each read moves the reader on. Besides the resource it sets up the state the
// later blocks depend on: the quantization steps, the attribute flags, the layer maximum and
// whether a base mesh is still awaited.
std::unique_ptr<U3DRM_ResourceDecoder> U3DRM_ResourceDecoder::ReadDeclaration(U3DSchema_ResourceKind kind,
                                                                              const std::string& name,
                                                                              U3DRM_BitStreamReader& reader)
{
    std::unique_ptr<U3DRM_ResourceDecoder> d(new U3DRM_ResourceDecoder());
    d->myResource = std::make_shared<U3DSchema_ModelResource>();
    U3DSchema_ModelResource& r = *d->myResource;
    r.Kind = kind;
    r.Name = name;
    reader.ReadU32(); // chain index
    r.Attributes = reader.ReadU32();
    if (kind != U3DSchema_ResourceKind::Mesh) {
        // Zero also means that bit 0x1 is clear, the value that stands for "normals are present"
        // in the mesh code.
        r.Attributes = 0; // reserved field of line and point sets
    }
    r.DeclaredElementCount = reader.ReadU32();
    r.DeclaredPositionCount = reader.ReadU32();
    d->myDeclaredNormals = reader.ReadU32();
    d->myDeclaredDiffuse = reader.ReadU32();
    d->myDeclaredSpecular = reader.ReadU32();
    d->myDeclaredTexCoords = reader.ReadU32();
    const std::uint32_t shadingCount = reader.ReadU32();
    // 96 bits is the least one description takes: three 32-bit words for attributes, layer count
    // and original id, with no layers at all. The count is checked before the resize so that the
    // allocation is not driven by an unchecked number.
    reader.CheckCount(shadingCount, 96, "shading descriptions");
    r.Shadings.resize(shadingCount);
    for (auto& s : r.Shadings) {
        s.Attributes = reader.ReadU32();
        const std::uint32_t layers = reader.ReadU32();
        if (layers > theMaxLayers) {
            reader.Fail("expected at most 8 texture layers per shading, found " + std::to_string(layers));
        }
        s.TextureDimensions.resize(layers);
        for (auto& dim : s.TextureDimensions) {
            dim = reader.ReadU32();
        }
        reader.ReadU32(); // original shading id
        // The flags cover the whole resource: one shading with diffuse colours is enough to give
        // every corner a diffuse slot. Corners of other shadings then hold theNoIndex, which keeps
        // the corner arrays parallel.
        d->myHasDiffuse = d->myHasDiffuse || s.HasDiffuse();
        d->myHasSpecular = d->myHasSpecular || s.HasSpecular();
        // The largest layer count becomes the stride of myCornerTexCoords, so it must not change
        // once corners are stored.
        d->myMaxLayers = std::max<std::size_t>(d->myMaxLayers, layers);
    }
    if (kind == U3DSchema_ResourceKind::Mesh) {
        r.MinimumResolution = reader.ReadU32();
        r.FinalMaximumResolution = reader.ReadU32();
        // A mesh starts with MinimumResolution positions from the base mesh and grows by one
        // position per update up to FinalMaximumResolution, so the three numbers have to be in
        // this order. Equal numbers are accepted and leave nothing for updates to add.
        if (r.MinimumResolution > r.FinalMaximumResolution || r.FinalMaximumResolution > r.DeclaredPositionCount) {
            reader.Fail("expected minimum resolution <= final maximum resolution <= position count (" +
                        std::to_string(r.DeclaredPositionCount) + "), found " +
                        std::to_string(r.MinimumResolution) + " and " + std::to_string(r.FinalMaximumResolution));
        }
    } else {
        // Line and point sets have no base block here; all their positions come from updates,
        // beginning at resolution 0.
        r.MinimumResolution = 0;
        r.FinalMaximumResolution = r.DeclaredPositionCount;
    }
    reader.ReadU32(); // position quality factor
    reader.ReadU32(); // normal quality factor
    reader.ReadU32(); // texture coordinate quality factor
    // These factors turn the integer differences of the updates back into floats. The base mesh
    // does not use them, as its values are stored as plain floats.
    d->myPositionIQ = reader.ReadF32();
    d->myNormalIQ = reader.ReadF32();
    d->myTexCoordIQ = reader.ReadF32();
    d->myDiffuseIQ = reader.ReadF32();
    d->mySpecularIQ = reader.ReadF32();
    // Resource parameters and the skeleton follow; neither is needed for the geometry.
    d->myBaseRead = r.MinimumResolution == 0;
    return d;
}

// Does not check the id. It relies on ids having been checked when they were read, before they
// were stored in ElementShading.
std::size_t U3DRM_ResourceDecoder::LayerCount(std::uint32_t shading) const noexcept
{
    return myResource->Shadings[shading].TextureDimensions.size();
}

// Reads the shading id of a mesh face. Line and point updates do not use it, because they read
// their ids in the ElementCount context. The callers index Shadings with the result straight away,
// so this range check is the one that protects them, and Fail must not return.
std::uint32_t U3DRM_ResourceDecoder::ReadShading(U3DRM_BitStreamReader& reader)
{
    const std::uint32_t shading = reader.ReadCompressedU32(C::Shading);
    if (shading >= myResource->Shadings.size()) {
        reader.Fail("expected a shading id below " + std::to_string(myResource->Shadings.size()) + ", found " +
                    std::to_string(shading));
    }
    return shading;
}

// Compares what has been stored so far with the declaration. It runs after data have been
// appended, so loops that add many elements also test the count in advance.
void U3DRM_ResourceDecoder::CheckTotals(U3DRM_BitStreamReader& reader) const
{
    const U3DSchema_ModelResource& r = *myResource;
    // Pools are not checked against their declared counts: progressive updates send the
    // normals of every position around a split again, so they outgrow the declaration.
    if (r.NumberOfElements() > r.DeclaredElementCount || r.NumberOfPositions() > r.DeclaredPositionCount) {
        reader.Fail("the decoded data exceed the counts of the declaration of '" + r.Name + "' (" +
                    std::to_string(r.DeclaredElementCount) + " elements, " +
                    std::to_string(r.DeclaredPositionCount) + " positions)");
    }
}

// Reads the starting geometry of a mesh: first all value pools as raw floats, then the faces as
// compressed indices into them. It may run once, before any update, and must supply exactly the
// minimum resolution of positions because the first update has to start at that number.
void U3DRM_ResourceDecoder::ReadBaseMesh(U3DRM_BitStreamReader& reader)
{
    U3DSchema_ModelResource& r = *myResource;
    if (r.Kind != U3DSchema_ResourceKind::Mesh) {
        reader.Fail("a base mesh for '" + r.Name + "', which is not a mesh");
    }
    if (myBaseRead) {
        reader.Fail("a second base mesh for '" + r.Name + "'");
    }
    reader.ReadU32(); // chain index
    const std::uint32_t faceCount = reader.ReadU32();
    const std::uint32_t positionCount = reader.ReadU32();
    const std::uint32_t normalCount = reader.ReadU32();
    const std::uint32_t diffuseCount = reader.ReadU32();
    const std::uint32_t specularCount = reader.ReadU32();
    const std::uint32_t texCount = reader.ReadU32();
    if (positionCount != r.MinimumResolution) {
        reader.Fail("expected " + std::to_string(r.MinimumResolution) + " base positions (the minimum resolution), found " +
                    std::to_string(positionCount));
    }
    // The sum is formed in 64 bits, since three or four times a 32-bit count can exceed 32 bits.
    // Positions and normals take three floats, colours and texture coordinates four.
    const std::uint64_t floats = 3ull * positionCount + 3ull * normalCount + 4ull * diffuseCount +
                                 4ull * specularCount + 4ull * texCount;
    reader.CheckCount(floats, 32, "base mesh values");
    reader.CheckCount(faceCount, 1, "base faces");
    auto readFloats = [&](std::vector<float>& pool, std::uint64_t count) {
        pool.resize(static_cast<std::size_t>(count));
        for (auto& v : pool) {
            v = reader.ReadF32();
        }
    };
    readFloats(r.Positions, 3ull * positionCount);
    readFloats(r.Normals, 3ull * normalCount);
    readFloats(r.DiffuseColors, 4ull * diffuseCount);
    readFloats(r.SpecularColors, 4ull * specularCount);
    readFloats(r.TextureCoords, 4ull * texCount);
    CheckTotals(reader);
    // The faces are not stored yet when CheckTotals runs above, so their number needs its own test
    // before the corner arrays are sized from it.
    if (faceCount > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " faces, found " +
                    std::to_string(faceCount));
    }

    // Bit 0x1 set means that the mesh carries no normals; CornerNormals then stays empty and
    // neither the face loop nor the updates read any.
    const bool normals = (r.Attributes & 0x1) == 0;
    // Corner k of face f is found at 3 * f + k in each corner array. The product is computed in 64
    // bits so that a large face count does not wrap.
    const std::size_t corners = 3ull * faceCount;
    r.ElementShading.resize(faceCount);
    r.CornerPositions.resize(corners);
    if (normals) {
        r.CornerNormals.resize(corners);
    }
    if (myHasDiffuse) {
        // Filled with theNoIndex because the loop below writes just the corners whose shading has
        // the attribute.
        r.CornerDiffuse.assign(corners, theNoIndex);
    }
    if (myHasSpecular) {
        r.CornerSpecular.assign(corners, theNoIndex);
    }
    if (myMaxLayers > 0) {
        // Holds myMaxLayers entries per corner, used or not. With two layers, layer 1 of corner 1
        // of face 5 is at (3 * 5 + 1) * 2 + 1 = 33.
        myCornerTexCoords.assign(corners * myMaxLayers, theNoIndex);
    }
    // The context of an index is derived from the size of the pool it points into, so the counts
    // read above must be the exact ones used here or the compressed values decode wrongly.
    const std::uint32_t positionContext = C::Static(positionCount);
    const std::uint32_t normalContext = C::Static(normalCount);
    const std::uint32_t diffuseContext = C::Static(diffuseCount);
    const std::uint32_t specularContext = C::Static(specularCount);
    const std::uint32_t texContext = C::Static(texCount);
    // Every index is checked on reading, which lets the update code follow the stored indices
    // later without testing them against the pool size again.
    auto readIndex = [&](std::uint32_t context, std::uint32_t count, const char* what) {
        const std::uint32_t v = reader.ReadCompressedU32(context);
        if (v >= count) {
            reader.Fail(std::string("expected a ") + what + " index below " + std::to_string(count) + ", found " +
                        std::to_string(v));
        }
        return v;
    };
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        // The shading has to come first in each face, because it decides which colour and texture
        // indices follow for the three corners.
        const std::uint32_t shading = ReadShading(reader);
        r.ElementShading[f] = shading;
        const U3DSchema_ShadingDescription& s = r.Shadings[shading];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t corner = 3ull * f + k;
            r.CornerPositions[corner] = readIndex(positionContext, positionCount, "position");
            if (normals) {
                r.CornerNormals[corner] = readIndex(normalContext, normalCount, "normal");
            }
            if (s.HasDiffuse()) {
                r.CornerDiffuse[corner] = readIndex(diffuseContext, diffuseCount, "diffuse colour");
            }
            if (s.HasSpecular()) {
                r.CornerSpecular[corner] = readIndex(specularContext, specularCount, "specular colour");
            }
            for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
                myCornerTexCoords[corner * myMaxLayers + l] = readIndex(texContext, texCount, "texture coordinate");
            }
        }
    }
    myBaseRead = true;
    if (myIndexBuilt) {
        myIndexBuilt = false;
        myElementsAt.clear();
    }
}

// Enters a new mesh face in the lists of its three positions. A face that names a position twice
// is listed there once. Each list stays sorted largest first, the order in which the stream
// expects faces to be visited.
void U3DRM_ResourceDecoder::AddFaceToIndex(std::uint32_t face)
{
    const std::uint32_t* c = myResource->CornerPositions.data() + 3ull * face;
    for (std::size_t k = 0; k < 3; ++k) {
        auto& list = myElementsAt[c[k]];
        InsertUniqueDescending(list, face);
    }
}

// Builds, for each position, the list of elements that use it. The work is done once; afterwards
// the updates keep the lists current themselves, so any change to CornerPositions during an update
// must be matched in myElementsAt.
void U3DRM_ResourceDecoder::BuildFaceIndex()
{
    if (myIndexBuilt) {
        return;
    }
    const U3DSchema_ModelResource& r = *myResource;
    myElementsAt.assign(r.NumberOfPositions(), {});
    const std::size_t per = r.CornersPerElement();
    // Walking the elements from last to first makes each push_back keep the list sorted largest
    // first. It also puts repeats of one element next to each other, so looking at back() is
    // enough to avoid listing it twice.
    for (std::size_t e = r.NumberOfElements(); e-- > 0;) {
        for (std::size_t k = 0; k < per; ++k) {
            auto& list = myElementsAt[r.CornerPositions[e * per + k]];
            if (list.empty() || list.back() != e) {
                list.push_back(static_cast<std::uint32_t>(e));
            }
        }
    }
    myIndexBuilt = true;
}

// Decodes one block of updates. Each update adds exactly one position whose index equals the
// resolution i, so updates cannot be skipped or reordered: every one predicts from the state left
// by those before it.
void U3DRM_ResourceDecoder::ReadProgressive(U3DRM_BitStreamReader& reader)
{
    U3DSchema_ModelResource& r = *myResource;
    if (!myBaseRead) {
        reader.Fail("resolution updates for '" + r.Name + "' before its base mesh");
    }
    reader.ReadU32(); // chain index
    const std::uint32_t start = reader.ReadU32();
    const std::uint32_t end = reader.ReadU32();
    // Blocks must join without gaps. After a base mesh of 100 positions, a block from 100 to 250
    // is accepted and the next one has to start at 250. An empty block, with start equal to end,
    // is valid and adds nothing.
    if (start != r.NumberOfPositions() || end < start || end > r.FinalMaximumResolution) {
        reader.Fail("expected resolution updates from " + std::to_string(r.NumberOfPositions()) + " up to at most " +
                    std::to_string(r.FinalMaximumResolution) + " for '" + r.Name + "', found " +
                    std::to_string(start) + " to " + std::to_string(end));
    }
    reader.CheckCount(end - start, 0.125, "resolution updates");
    // Must come before the loop: the updates look up the elements around the split position, and
    // append one list per new position, which assumes that there is already one for each existing
    // position.
    BuildFaceIndex();
    for (std::uint32_t i = start; i < end; ++i) {
        switch (r.Kind) {
        case U3DSchema_ResourceKind::Mesh:
            ReadResolutionUpdate(reader, i);
            break;
        case U3DSchema_ResourceKind::LineSet:
            ReadLineUpdate(reader, i);
            break;
        case U3DSchema_ResourceKind::PointSet:
            ReadPointUpdate(reader, i);
            break;
        }
        CheckTotals(reader);
    }
}

// Predicts the new position as the split position and adds the signed differences. If the split
// position does not exist yet, as for the very first position, the prediction is the origin. It
// does not store the result; the caller appends it.
std::array<float, 3> U3DRM_ResourceDecoder::ReadPosition(U3DRM_BitStreamReader& reader, std::uint32_t split)
{
    const U3DSchema_ModelResource& r = *myResource;
    std::array<float, 3> p{{0, 0, 0}};
    if (split < r.NumberOfPositions()) {
        p = {r.Positions[3ull * split], r.Positions[3ull * split + 1], r.Positions[3ull * split + 2]};
    }
    const std::uint8_t sign = reader.ReadCompressedU8(C::PosDiffSign);
    const std::uint32_t x = reader.ReadCompressedU32(C::PosDiffX);
    const std::uint32_t y = reader.ReadCompressedU32(C::PosDiffY);
    const std::uint32_t z = reader.ReadCompressedU32(C::PosDiffZ);
    // One sign byte serves all three axes: bit 0 for x, bit 1 for y, bit 2 for z. A sign of 5
    // makes the x and z differences negative and leaves y positive.
    p[0] = InverseQuant(p[0], sign & 1, x, myPositionIQ);
    p[1] = InverseQuant(p[1], sign & 2, y, myPositionIQ);
    p[2] = InverseQuant(p[2], sign & 4, z, myPositionIQ);
    return p;
}

// Returns the differences alone, computed against a prediction of 0; the caller adds its average.
// Diffuse and specular colours share the four value contexts and differ in the sign context and
// step size. Bit k of the sign byte belongs to component k.
std::array<float, 4> U3DRM_ResourceDecoder::ReadColorDiff(U3DRM_BitStreamReader& reader, std::uint32_t signContext,
                                                          float iq)
{
    const std::uint8_t sign = reader.ReadCompressedU8(signContext);
    std::array<float, 4> d;
    const std::uint32_t contexts[4] = {C::ColorDiffR, C::ColorDiffG, C::ColorDiffB, C::ColorDiffA};
    for (int k = 0; k < 4; ++k) {
        d[k] = InverseQuant(0, (sign >> k) & 1, reader.ReadCompressedU32(contexts[k]), iq);
    }
    return d;
}

std::array<float, 4> U3DRM_ResourceDecoder::ReadTexCoordDiff(U3DRM_BitStreamReader& reader)
{
    const std::uint8_t sign = reader.ReadCompressedU8(C::TexCoordSign);
    std::array<float, 4> d;
    const std::uint32_t contexts[4] = {C::TexCDiffU, C::TexCDiffV, C::TexCDiffS, C::TexCDiffT};
    for (int k = 0; k < 4; ++k) {
        d[k] = InverseQuant(0, (sign >> k) & 1, reader.ReadCompressedU32(contexts[k]), myTexCoordIQ);
    }
    return d;
}

// Performs one vertex split of a mesh. New colours, new faces, the stay or move choices, the index
// changes, the position and finally the normals are read in exactly this order, because each stage
// uses results of the earlier ones as predictions or contexts. Even a change in the order of a
// local list would make the following values decode wrongly.
void U3DRM_ResourceDecoder::ReadResolutionUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    const bool normals = (r.Attributes & 0x1) == 0;
    const std::uint32_t split = reader.ReadCompressedU32(C::Static(resolution));
    if (resolution > 0 && split >= resolution) {
        reader.Fail("expected a split position below " + std::to_string(resolution) + ", found " +
                    std::to_string(split));
    }
    const std::uint32_t newPosition = resolution;
    static const std::vector<std::uint32_t> theNone;
    // A copy, not a reference: further down myElementsAt grows, which may move its lists, and the
    // move faces are erased from the list of the split position. The stages below need the faces
    // as they were before the split.
    const std::vector<std::uint32_t> splitFaces = split < myElementsAt.size() ? myElementsAt[split] : theNone;

    // Predictions for new colours: the average of those used at the split position.
    std::array<float, 4> diffuseAverage{{0, 0, 0, 0}};
    std::array<float, 4> specularAverage{{0, 0, 0, 0}};
    std::array<float, 4> texAverage{{0, 0, 0, 0}};
    std::vector<std::uint32_t> localPositions;
    for (std::uint32_t f : splitFaces) {
        const std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
        // The index of the corner where face f touches the split position; the colour and texture
        // indices of that corner are what the new corners are likely to resemble.
        const std::size_t corner = 3ull * f + CornerOf(c, split);
        const U3DSchema_ShadingDescription& s = r.Shadings[r.ElementShading[f]];
        if (s.HasDiffuse() && r.CornerDiffuse[corner] != theNoIndex) {
            for (int k = 0; k < 4; ++k) {
                diffuseAverage[k] += r.DiffuseColors[4ull * r.CornerDiffuse[corner] + k];
            }
        }
        if (s.HasSpecular() && r.CornerSpecular[corner] != theNoIndex) {
            for (int k = 0; k < 4; ++k) {
                specularAverage[k] += r.SpecularColors[4ull * r.CornerSpecular[corner] + k];
            }
        }
        // Only layer 0 feeds the texture prediction, and the one average is used for new
        // coordinates of all layers.
        if (!s.TextureDimensions.empty() && myCornerTexCoords[corner * myMaxLayers] != theNoIndex) {
            for (int k = 0; k < 4; ++k) {
                texAverage[k] += r.TextureCoords[4ull * myCornerTexCoords[corner * myMaxLayers] + k];
            }
        }
        for (std::size_t k = 0; k < 3; ++k) {
            if (c[k] != split) {
                localPositions.push_back(c[k]);
            }
        }
    }
    // Positions sharing a face with the split position, each once and largest first. Corners 4, 9,
    // 7 and 4 become {9, 7, 4}, and a local index of 0 in the stream then means position 9.
    SortUniqueDescending(localPositions);
    if (!splitFaces.empty()) {
        // The divisor counts all faces at the split position, including those that added nothing
        // to a sum. With no faces the averages stay 0 and the new values are carried wholly by
        // their differences.
        const float n = static_cast<float>(splitFaces.size());
        for (int k = 0; k < 4; ++k) {
            diffuseAverage[k] /= n;
            specularAverage[k] /= n;
            texAverage[k] /= n;
        }
    }

    // New colours and texture coordinates, added to the pools after the move faces.
    const std::uint16_t newDiffuseCount = reader.ReadCompressedU16(C::DiffuseCount);
    reader.CheckCount(newDiffuseCount, 0.125, "new diffuse colours");
    // Kept aside instead of going straight to the pool, because the index changes below need the
    // old pool size to tell new colours from existing ones.
    std::vector<float> newDiffuse;
    for (std::uint16_t j = 0; j < newDiffuseCount; ++j) {
        const auto d = ReadColorDiff(reader, C::DiffuseColorSign, myDiffuseIQ);
        for (int k = 0; k < 4; ++k) {
            newDiffuse.push_back(diffuseAverage[k] + d[k]);
        }
    }
    const std::uint16_t newSpecularCount = reader.ReadCompressedU16(C::SpecularCount);
    reader.CheckCount(newSpecularCount, 0.125, "new specular colours");
    std::vector<float> newSpecular;
    for (std::uint16_t j = 0; j < newSpecularCount; ++j) {
        const auto d = ReadColorDiff(reader, C::SpecularColorSign, mySpecularIQ);
        for (int k = 0; k < 4; ++k) {
            newSpecular.push_back(specularAverage[k] + d[k]);
        }
    }
    const std::uint16_t newTexCount = reader.ReadCompressedU16(C::TexCoordCount);
    reader.CheckCount(newTexCount, 0.125, "new texture coordinates");
    std::vector<float> newTex;
    for (std::uint16_t j = 0; j < newTexCount; ++j) {
        const auto d = ReadTexCoordDiff(reader);
        for (int k = 0; k < 4; ++k) {
            newTex.push_back(texAverage[k] + d[k]);
        }
    }

    // New faces: split position, new position and a third position.
    const std::uint32_t newFaceCount = reader.ReadCompressedU32(C::FaceCnt);
    reader.CheckCount(newFaceCount, 0.125, "new faces");
    // Tested before the vector is allocated and before any face is stored, so a count that is too
    // large fails early.
    if (r.NumberOfElements() + newFaceCount > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " faces in '" + r.Name +
                    "', found more");
    }
    struct NewFace
    {
        std::uint32_t Shading;
        std::uint8_t Orientation;
        std::uint32_t Third;
    };
    std::vector<NewFace> newFaces(newFaceCount);
    // Only the shape of the new faces is read here. Their colour and texture indices come after
    // the move faces, but the third positions are needed at once to predict which faces stay or
    // move.
    for (auto& nf : newFaces) {
        nf.Shading = ReadShading(reader);
        nf.Orientation = reader.ReadCompressedU8(C::FaceOrnt);
        const std::uint8_t type = reader.ReadCompressedU8(C::ThrdPosType);
        if (type == 1) {
            // Type 1 gives the third position as a rank among the neighbours of the split
            // position. Any other type gives the index itself, which must belong to a position
            // older than the one being added.
            const std::uint32_t local = reader.ReadCompressedU32(C::Local3rdPos);
            if (local >= localPositions.size()) {
                reader.Fail("expected a local third position below " + std::to_string(localPositions.size()) +
                            ", found " + std::to_string(local));
            }
            nf.Third = localPositions[local];
        } else {
            nf.Third = reader.ReadCompressedU32(C::Static(resolution));
            if (nf.Third >= resolution) {
                reader.Fail("expected a third position below " + std::to_string(resolution) + ", found " +
                            std::to_string(nf.Third));
            }
        }
        // Later faces of the same update may refer to this position by rank, so the ranks shift as
        // faces are read. After a global 8 is added to {9, 7, 4}, a local index of 1 means 8 and
        // no longer 7.
        InsertUniqueDescending(localPositions, nf.Third);
    }
    // Creates the list of the new position at index resolution. It can reallocate the outer
    // vector, so references to its lists must not be held across this line.
    myElementsAt.emplace_back();

    // Indices used at the split position, largest first.
    std::vector<std::uint32_t> splitDiffuse, splitSpecular;
    std::array<std::vector<std::uint32_t>, theMaxLayers> splitTex;
    // These lists are taken before any face moves, so they still include indices of faces about to
    // leave the split position. The new faces further down choose from them, while the move faces
    // use lists rebuilt each time by listAtSplit.
    for (std::uint32_t f : splitFaces) {
        const std::size_t corner = 3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, split);
        if (myHasDiffuse) {
            splitDiffuse.push_back(r.CornerDiffuse[corner]);
        }
        if (myHasSpecular) {
            splitSpecular.push_back(r.CornerSpecular[corner]);
        }
        for (std::size_t l = 0; l < LayerCount(r.ElementShading[f]); ++l) {
            splitTex[l].push_back(myCornerTexCoords[corner * myMaxLayers + l]);
        }
    }
    SortDescending(splitDiffuse);
    SortDescending(splitSpecular);
    for (auto& v : splitTex) {
        SortDescending(v);
    }

    // Stay or move for every face at the split position, largest face index first.
    std::vector<std::uint32_t> moveFaces, movedPositions, stayedPositions;
    // The choice for each face is read in a context that depends on the choices made for the faces
    // before it, so this loop must keep the order of splitFaces.
    for (std::uint32_t f : splitFaces) {
        const std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
        // Prediction from the new faces: the corner after or before the split corner is the
        // third position of a new face of right or left orientation.
        std::uint32_t context = C::StayMove0;
        const std::size_t at = CornerOf(c, split);
        const std::uint32_t next = c[(at + 1) % 3];
        const std::uint32_t previous = c[(at + 2) % 3];
        auto isThird = [&](std::uint32_t position, std::uint8_t orientation) {
            for (const auto& nf : newFaces) {
                // Orientation 1 is one side and every other value the other, the same division
                // that is used later when the corners of the new faces are ordered.
                if (nf.Third == position && (nf.Orientation == 1) == (orientation == 1)) {
                    return true;
                }
            }
            return false;
        };
        // The first matching test wins. With split 3 and corners (3, 7, 9), next is 7 and previous
        // is 9; a new face with third position 7 and an orientation other than 1 selects
        // StayMove1, whatever the later tests would say.
        if (isThird(next, 2)) {
            context = C::StayMove1;
        } else if (isThird(previous, 2)) {
            context = C::StayMove2;
        } else if (isThird(next, 1)) {
            context = C::StayMove2;
        } else if (isThird(previous, 1)) {
            context = C::StayMove1;
        }
        auto usesAny = [&](const std::vector<std::uint32_t>& list) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (std::find(list.begin(), list.end(), c[k]) != list.end()) {
                    return true;
                }
            }
            return false;
        };
        // Without a hint from the new faces, neighbours of faces already decided are tried.
        // Sharing a position with a moved face takes precedence over sharing one with a face that
        // stayed, since the second test requires that the context is still StayMove0.
        if (context == C::StayMove0 && usesAny(movedPositions)) {
            context = C::StayMove3;
        }
        if (context == C::StayMove0 && usesAny(stayedPositions)) {
            context = C::StayMove4;
        }
        const std::uint8_t move = reader.ReadCompressedU8(context);
        auto& target = move == 1 ? movedPositions : stayedPositions;
        if (move == 1) {
            moveFaces.push_back(f);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            // The split position is left out because all these faces share it; including it would
            // make each later face match at once.
            if (c[k] != split) {
                target.push_back(c[k]);
            }
        }
    }

    // Move faces: their split corner goes to the new position, with its colour changes.
    auto listAtSplit = [&](const std::vector<std::uint32_t>& cornerIndex, std::size_t stride, std::size_t layer) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t f : myElementsAt[split]) {
            if (stride > 1 && LayerCount(r.ElementShading[f]) <= layer) {
                continue;
            }
            const std::size_t corner = 3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, split);
            v.push_back(cornerIndex[corner * stride + layer]);
        }
        SortDescending(v);
        return v;
    };
    // Reads whether one index changes and, if so, where the new one comes from. Unless the first
    // value is 1 the corner keeps its old index, and nothing more is read for it.
    auto readChange = [&](std::uint32_t& index, std::uint32_t keepContext, std::uint32_t typeContext,
                          std::uint32_t newContext, std::uint32_t localContext, std::uint32_t globalContext,
                          std::size_t poolSize, std::size_t newCount, const std::vector<std::uint32_t>& local) {
        if (reader.ReadCompressedU8(keepContext) != 1) {
            return;
        }
        const std::uint8_t type = reader.ReadCompressedU8(typeContext);
        if (type == 1) {
            const std::uint32_t v = reader.ReadCompressedU32(newContext);
            if (v >= newCount) {
                reader.Fail("expected a new colour index below " + std::to_string(newCount) + ", found " +
                            std::to_string(v));
            }
            // New colours are not in the pool yet, but they will be appended in this order. With
            // 10 colours in the pool and 2 new ones, v = 1 gives index 11, valid once the
            // insertion below is done. The global form accepts the same range for that reason.
            index = static_cast<std::uint32_t>(poolSize + v);
        } else if (type == 2) {
            const std::uint32_t v = reader.ReadCompressedU32(localContext);
            if (v >= local.size()) {
                reader.Fail("expected a local colour index below " + std::to_string(local.size()) + ", found " +
                            std::to_string(v));
            }
            index = local[v];
        } else {
            const std::uint32_t v = reader.ReadCompressedU32(globalContext);
            if (v >= poolSize + newCount) {
                reader.Fail("expected a colour index below " + std::to_string(poolSize + newCount) + ", found " +
                            std::to_string(v));
            }
            index = v;
        }
    };
    for (std::uint32_t f : moveFaces) {
        std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
        const std::size_t k = CornerOf(c, split);
        const std::size_t corner = 3ull * f + k;
        const U3DSchema_ShadingDescription& s = r.Shadings[r.ElementShading[f]];
        if (s.HasDiffuse()) {
            // Rebuilt for every move face, because each face that has moved shortens the set of
            // choices for the next.
            const auto local = listAtSplit(r.CornerDiffuse, 1, 0);
            readChange(r.CornerDiffuse[corner], C::DiffuseKeepChange, C::DiffuseChangeType, C::DiffuseChangeIndexNew,
                       C::DiffuseChangeIndexLocal, C::DiffuseChangeIndexGlobal, r.DiffuseColors.size() / 4,
                       newDiffuseCount, local);
        }
        if (s.HasSpecular()) {
            const auto local = listAtSplit(r.CornerSpecular, 1, 0);
            readChange(r.CornerSpecular[corner], C::SpecularKeepChange, C::SpecularChangeType,
                       C::SpecularChangeIndexNew, C::SpecularChangeIndexLocal, C::SpecularChangeIndexGlobal,
                       r.SpecularColors.size() / 4, newSpecularCount, local);
        }
        for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
            const auto local = listAtSplit(myCornerTexCoords, myMaxLayers, l);
            readChange(myCornerTexCoords[corner * myMaxLayers + l], C::TCKeepChange, C::TCChangeType,
                       C::TCChangeIndexNew, C::TCChangeIndexLocal, C::TCChangeIndexGlobal,
                       r.TextureCoords.size() / 4, newTexCount, local);
        }
        // Must follow the index changes: listAtSplit finds the corner of this face by looking for
        // the split position, which is gone after this assignment.
        c[k] = newPosition;
        auto& at = myElementsAt[split];
        at.erase(std::remove(at.begin(), at.end(), f), at.end());
        // The list of the new position began empty and moveFaces runs from largest to smallest, so
        // push_back keeps it sorted largest first.
        myElementsAt[newPosition].push_back(f);
    }
    // From here on the pools contain the new values and the indices given out above are valid. It
    // has to happen before the new faces, which are checked against the enlarged pool sizes.
    r.DiffuseColors.insert(r.DiffuseColors.end(), newDiffuse.begin(), newDiffuse.end());
    r.SpecularColors.insert(r.SpecularColors.end(), newSpecular.begin(), newSpecular.end());
    r.TextureCoords.insert(r.TextureCoords.end(), newTex.begin(), newTex.end());

    // The rest of each new face: its colour and texture coordinate indices.
    auto readCornerIndex = [&](std::uint32_t typeContext, std::uint32_t localContext, std::uint32_t globalContext,
                               const std::vector<std::uint32_t>& local, std::size_t poolSize) {
        const std::uint8_t type = reader.ReadCompressedU8(typeContext);
        std::uint32_t v;
        if (type == 2) {
            const std::uint32_t li = reader.ReadCompressedU32(localContext);
            if (li >= local.size()) {
                reader.Fail("expected a local index below " + std::to_string(local.size()) + ", found " +
                            std::to_string(li));
            }
            v = local[li];
        } else {
            v = reader.ReadCompressedU32(globalContext);
        }
        if (v >= poolSize) {
            reader.Fail("expected an index below " + std::to_string(poolSize) + ", found " + std::to_string(v));
        }
        return v;
    };
    for (const auto& nf : newFaces) {
        std::vector<std::uint32_t> thirdDiffuse, thirdSpecular;
        std::array<std::vector<std::uint32_t>, theMaxLayers> thirdTex;
        // Read afresh for each new face, since new faces added earlier in this loop are already in
        // the index and count as users of the third position.
        for (std::uint32_t f : myElementsAt[nf.Third]) {
            const std::size_t corner = 3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, nf.Third);
            if (myHasDiffuse) {
                thirdDiffuse.push_back(r.CornerDiffuse[corner]);
            }
            if (myHasSpecular) {
                thirdSpecular.push_back(r.CornerSpecular[corner]);
            }
            for (std::size_t l = 0; l < LayerCount(r.ElementShading[f]); ++l) {
                thirdTex[l].push_back(myCornerTexCoords[corner * myMaxLayers + l]);
            }
        }
        SortDescending(thirdDiffuse);
        SortDescending(thirdSpecular);
        for (auto& v : thirdTex) {
            SortDescending(v);
        }
        const U3DSchema_ShadingDescription& s = r.Shadings[nf.Shading];
        // Corner order while reading: split, new, third.
        std::array<std::uint32_t, 3> diffuse{{theNoIndex, theNoIndex, theNoIndex}};
        std::array<std::uint32_t, 3> specular = diffuse;
        std::array<std::array<std::uint32_t, theMaxLayers>, 3> tex{};
        auto readColors = [&](std::array<std::uint32_t, 3>& out, std::array<std::uint32_t, 3>& last,
                              std::vector<std::uint32_t>& splitList, const std::vector<std::uint32_t>& thirdList,
                              std::size_t poolSize) {
            // Bit k of the flag byte repeats the value that the previous coloured face had at the
            // same corner. With a flag of 5, the split and third corners repeat theirs and only
            // the new corner is read.
            const std::uint8_t dup = reader.ReadCompressedU8(C::ColorDup);
            for (std::size_t k = 0; k < 3; ++k) {
                if (!(dup & (1u << k))) {
                    // The new position has no neighbourhood of its own to draw on, so its corner
                    // picks from the list of the split position, as the split corner does; the
                    // third corner has its own list.
                    out[k] = readCornerIndex(C::ColorIndexType, C::ColorIndexLocal, C::ColorIndexGlobal,
                                             k < 2 ? splitList : thirdList, poolSize);
                } else {
                    out[k] = last[k];
                }
                // Remembered for the next face even when repeated. The store is a member, so the
                // first new face of an update can repeat values from an earlier update.
                last[k] = out[k];
            }
            // Lets the following new faces of this update refer to the index by rank; an index
            // already in the list is not added again.
            InsertUniqueDescending(splitList, out[0]);
        };
        if (s.HasDiffuse()) {
            readColors(diffuse, myLastDiffuse, splitDiffuse, thirdDiffuse, r.DiffuseColors.size() / 4);
        }
        if (s.HasSpecular()) {
            readColors(specular, myLastSpecular, splitSpecular, thirdSpecular, r.SpecularColors.size() / 4);
        }
        for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
            // Texture coordinates work like the colours, but each layer has its own flag byte,
            // local lists and remembered values.
            const std::uint8_t dup = reader.ReadCompressedU8(C::TexCDup);
            for (std::size_t k = 0; k < 3; ++k) {
                if (!(dup & (1u << k))) {
                    tex[k][l] = readCornerIndex(C::TexCIndexType, C::TextureIndexLocal, C::TextureIndexGlobal,
                                                k < 2 ? splitTex[l] : thirdTex[l], r.TextureCoords.size() / 4);
                } else {
                    tex[k][l] = myLastTexCoord[k][l];
                }
                myLastTexCoord[k][l] = tex[k][l];
            }
            InsertUniqueDescending(splitTex[l], tex[0][l]);
        }
        // Left orientation: split, new, third; right: new, split, third.
        const std::size_t order[3] = {nf.Orientation == 1 ? 0u : 1u, nf.Orientation == 1 ? 1u : 0u, 2u};
        const std::uint32_t positions[3] = {split, newPosition, nf.Third};
        // Taken before the push_back, so it is the index the new face is about to get.
        const std::uint32_t face = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(nf.Shading);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t from = order[k];
            r.CornerPositions.push_back(positions[from]);
            if (normals) {
                // A placeholder that keeps CornerNormals parallel to the other arrays. The normal
                // pass below assigns the real index, since each new face touches the new position
                // and its corners are therefore among the neighbours.
                r.CornerNormals.push_back(0);
            }
            if (myHasDiffuse) {
                r.CornerDiffuse.push_back(diffuse[from]);
            }
            if (myHasSpecular) {
                r.CornerSpecular.push_back(specular[from]);
            }
            // Always writes myMaxLayers entries, padding with theNoIndex, because corners are
            // addressed with that fixed stride.
            for (std::size_t l = 0; l < myMaxLayers; ++l) {
                myCornerTexCoords.push_back(l < s.TextureDimensions.size() ? tex[from][l] : theNoIndex);
            }
        }
        // Done inside the loop so that the next new face can find this one when it gathers the
        // indices at its third position.
        AddFaceToIndex(face);
    }

    // The new position, predicted as the split position.
    const auto p = ReadPosition(reader, split);
    r.Positions.insert(r.Positions.end(), p.begin(), p.end());

    if (!normals) {
        return;
    }
    // Normals of every position around the new one, the largest position index first.
    std::vector<std::uint32_t> neighbors;
    // The set includes the new position itself. It is empty when no face moved and none was added,
    // and then no normals are read.
    for (std::uint32_t f : myElementsAt[newPosition]) {
        for (std::size_t k = 0; k < 3; ++k) {
            neighbors.push_back(r.CornerPositions[3ull * f + k]);
        }
    }
    SortUniqueDescending(neighbors);
    // Every face around each of these positions gets new normals, not just the faces that changed.
    // The old normals stay in the pool without being removed, since removing them would shift the
    // indices of other corners.
    for (std::uint32_t position : neighbors) {
        const std::uint32_t count = reader.ReadCompressedU32(C::NormlCnt);
        const auto& faces = myElementsAt[position];
        reader.CheckCount(count, 0.125, "new normals");
        // Predictions: the face normals around the position, merged down to count.
        std::vector<std::array<float, 3>> predicted;
        std::vector<float> weights;
        for (std::uint32_t f : faces) {
            const std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
            auto at = [&](std::uint32_t i, int k) {
                return i < r.NumberOfPositions() ? r.Positions[3ull * i + k] : (i == newPosition ? p[k] : 0.f);
            };
            const float ax = at(c[1], 0) - at(c[0], 0), ay = at(c[1], 1) - at(c[0], 1), az = at(c[1], 2) - at(c[0], 2);
            const float bx = at(c[2], 0) - at(c[0], 0), by = at(c[2], 1) - at(c[0], 1), bz = at(c[2], 2) - at(c[0], 2);
            // The cross product of two edges, scaled to length 1, so large and small faces count
            // alike in the merging below. A face without area gives a zero vector.
            predicted.push_back(Normalized({ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx}));
            weights.push_back(1);
        }
        // Joins the two most similar normals until as many are left as the stream sends. At least
        // one is kept, and nothing is merged if there are fewer faces than normals.
        while (predicted.size() > count && predicted.size() > 1) {
            std::size_t bi = 0, bj = 1;
            // Lies below every possible dot product of unit vectors, so the first pair is always
            // taken. The strict comparison below keeps the earliest of equal pairs, which fixes
            // the order of the predictions that the stream's differences are matched with.
            float best = -2;
            for (std::size_t a = 0; a < predicted.size(); ++a) {
                for (std::size_t b = a + 1; b < predicted.size(); ++b) {
                    const float dot = predicted[a][0] * predicted[b][0] + predicted[a][1] * predicted[b][1] +
                                      predicted[a][2] * predicted[b][2];
                    if (dot > best) {
                        best = dot;
                        bi = a;
                        bj = b;
                    }
                }
            }
            // A weight counts the face normals already merged into an entry. Joining weight 2 with
            // weight 1 uses t = 1/3, so the result stays nearer to the direction that more faces
            // share.
            predicted[bi] = Slerp(predicted[bi], predicted[bj], weights[bj] / (weights[bi] + weights[bj]));
            weights[bi] += weights[bj];
            // Since bj is always greater than bi, erasing it does not disturb the merged entry.
            // Both vectors must be erased together to stay parallel.
            predicted.erase(predicted.begin() + static_cast<std::ptrdiff_t>(bj));
            weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(bj));
        }
        // Where the normals of this position will begin. With a base of 40 and a local index of 1,
        // a corner gets normal 41.
        const std::size_t base = r.Normals.size() / 3;
        for (std::uint32_t j = 0; j < count; ++j) {
            // If more normals are sent than could be predicted, the extra ones start from zero and
            // come entirely from their differences.
            std::array<float, 3> n = j < predicted.size() ? predicted[j] : std::array<float, 3>{{0, 0, 0}};
            const std::uint8_t sign = reader.ReadCompressedU8(C::DiffNormalSign);
            const std::uint32_t x = reader.ReadCompressedU32(C::DiffNormalX);
            const std::uint32_t y = reader.ReadCompressedU32(C::DiffNormalY);
            const std::uint32_t z = reader.ReadCompressedU32(C::DiffNormalZ);
            n[0] = InverseQuant(n[0], sign & 1, x, myNormalIQ);
            n[1] = InverseQuant(n[1], sign & 2, y, myNormalIQ);
            n[2] = InverseQuant(n[2], sign & 4, z, myNormalIQ);
            n = Normalized(n);
            r.Normals.insert(r.Normals.end(), n.begin(), n.end());
        }
        // One index per face, read in the order of the list, largest face first. A count of 0
        // always fails here, because each of these positions has at least one face and no index
        // can be below 0.
        for (std::uint32_t f : faces) {
            const std::uint32_t local = reader.ReadCompressedU32(C::NormlIdx);
            if (local >= count) {
                reader.Fail("expected a normal index below " + std::to_string(count) + ", found " +
                            std::to_string(local));
            }
            r.CornerNormals[3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, position)] =
                static_cast<std::uint32_t>(base + local);
        }
    }
}

// Shared start of line and point updates. It reads the split position, appends the new position
// and its empty element list, and returns the elements that used the split position. Unlike in a
// mesh update, the position comes first, and no existing element is moved to it.
std::vector<std::uint32_t> U3DRM_ResourceDecoder::ReadSplitAndPosition(U3DRM_BitStreamReader& reader,
                                                                         std::uint32_t resolution,
                                                                         std::uint32_t& split)
{
    U3DSchema_ModelResource& r = *myResource;
    // At resolution 0 line and point sets use the one-value static context (mesh updates
    // use the dynamic cZero instead).
    split = reader.ReadCompressedU32(resolution == 0 ? C::Static(1) : C::Static(resolution));
    if (resolution > 0 && split >= resolution) {
        reader.Fail("expected a split position below " + std::to_string(resolution) + ", found " +
                    std::to_string(split));
    }
    // Copied before emplace_back, which may move the lists, and before the caller adds elements.
    // At resolution 0 there is no earlier position, so the result is empty and all predictions
    // start without neighbours.
    std::vector<std::uint32_t> atSplit =
        split < myElementsAt.size() && resolution > 0 ? myElementsAt[split] : std::vector<std::uint32_t>();
    // At resolution 0 the argument is 0 and no position is stored yet, so ReadPosition predicts
    // from the origin.
    const auto p = ReadPosition(reader, resolution > 0 ? split : resolution);
    r.Positions.insert(r.Positions.end(), p.begin(), p.end());
    myElementsAt.emplace_back();
    return atSplit;
}

// Combines the attributes of the given corners into one prediction for a new position. Normals are
// summed and then scaled to length 1, so they need no division; colours are divided by the number
// of corners, including those without a colour.
U3DRM_ResourceDecoder::SplitPrediction
U3DRM_ResourceDecoder::PredictAtCorners(const std::vector<std::size_t>& corners) const
{
    const U3DSchema_ModelResource& r = *myResource;
    SplitPrediction prediction;
    for (std::size_t corner : corners) {
        // A line or point whose local normal index was out of range holds theNoIndex, which this
        // comparison filters out as well.
        if (!r.CornerNormals.empty() && r.CornerNormals[corner] < r.Normals.size() / 3) {
            for (int k = 0; k < 3; ++k) {
                prediction.normal[k] += r.Normals[3ull * r.CornerNormals[corner] + k];
            }
        }
        if (!r.CornerDiffuse.empty() && r.CornerDiffuse[corner] != theNoIndex) {
            for (int k = 0; k < 4; ++k) {
                prediction.diffuse[k] += r.DiffuseColors[4ull * r.CornerDiffuse[corner] + k] / corners.size();
            }
        }
        if (!r.CornerSpecular.empty() && r.CornerSpecular[corner] != theNoIndex) {
            for (int k = 0; k < 4; ++k) {
                prediction.specular[k] += r.SpecularColors[4ull * r.CornerSpecular[corner] + k] / corners.size();
            }
        }
    }
    prediction.normal = Normalized(prediction.normal);
    return prediction;
}

// Appends the new normals to the pool and returns how many there are, so the caller must note the
// pool size beforehand to know where they begin. All of them start from the same prediction, while
// a mesh update derives a separate one for each.
std::uint32_t U3DRM_ResourceDecoder::ReadNewNormals(U3DRM_BitStreamReader& reader,
                                                    const std::array<float, 3>& predicted)
{
    U3DSchema_ModelResource& r = *myResource;
    const std::uint32_t normalCount = reader.ReadCompressedU32(C::NormlCnt);
    reader.CheckCount(normalCount, 0.125, "new normals");
    for (std::uint32_t j = 0; j < normalCount; ++j) {
        const std::uint8_t sign = reader.ReadCompressedU8(C::DiffNormalSign);
        std::array<float, 3> n = predicted;
        n[0] = InverseQuant(n[0], sign & 1, reader.ReadCompressedU32(C::DiffNormalX), myNormalIQ);
        n[1] = InverseQuant(n[1], sign & 2, reader.ReadCompressedU32(C::DiffNormalY), myNormalIQ);
        n[2] = InverseQuant(n[2], sign & 4, reader.ReadCompressedU32(C::DiffNormalZ), myNormalIQ);
        r.Normals.insert(r.Normals.end(), n.begin(), n.end());
    }
    CheckTotals(reader);
    return normalCount;
}

// Adds one position and the lines that join it to older positions. Normals come before the lines
// because the line ends refer to them by local index.
void U3DRM_ResourceDecoder::ReadLineUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    std::uint32_t split = 0;
    const std::vector<std::uint32_t> splitLines = ReadSplitAndPosition(reader, resolution, split);

    // Normals and colours are predicted as the averages of the line ends at the split position.
    std::vector<std::size_t> corners;
    corners.reserve(splitLines.size());
    for (std::uint32_t line : splitLines) {
        // Corner 2 * line is the first end and the next one the second. The two ends of a line
        // always differ, as a new line runs from an older position to the new one, so one test
        // settles which end is at the split position.
        corners.push_back(2ull * line + (r.CornerPositions[2ull * line + 1] == split ? 1 : 0));
    }
    const SplitPrediction prediction = PredictAtCorners(corners);
    // Must be taken before ReadNewNormals appends, as local normal indices count from here.
    const std::size_t normalBase = r.Normals.size() / 3;
    const std::uint32_t normalCount = ReadNewNormals(reader, prediction.normal);
    const std::uint32_t lineCount = reader.ReadCompressedU32(C::ElementCount);
    reader.CheckCount(lineCount, 0.125, "new lines");
    if (r.NumberOfElements() + lineCount > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " lines in '" + r.Name +
                    "', found more");
    }
    for (std::uint32_t j = 0; j < lineCount; ++j) {
        // The shading id shares its histogram with the element count.
        const std::uint32_t shading = reader.ReadCompressedU32(C::ElementCount);
        if (shading >= r.Shadings.size()) {
            reader.Fail("expected a shading id below " + std::to_string(r.Shadings.size()) + ", found " +
                        std::to_string(shading));
        }
        // The stream names only the older end; the other is the new position itself. At resolution
        // 0 there is no older position, so any line sent there fails the test below.
        const std::uint32_t first = reader.ReadCompressedU32(C::Static(resolution));
        if (first >= resolution) {
            reader.Fail("expected a line end below " + std::to_string(resolution) + ", found " +
                        std::to_string(first));
        }
        const std::uint32_t line = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(shading);
        const std::uint32_t ends[2] = {first, resolution};
        // Each end: its normal among the new normals, then its colours and texture coordinates.
        for (std::size_t e = 0; e < 2; ++e) {
            // The normal index is read for each end before its colours, and the order cannot be
            // changed. An index outside the new normals means no normal here and is stored as
            // theNoIndex, whereas a mesh update fails.
            const std::uint32_t local = reader.ReadCompressedU32(C::NormlIdx);
            r.CornerPositions.push_back(ends[e]);
            r.CornerNormals.push_back(local < normalCount ? static_cast<std::uint32_t>(normalBase + local) : theNoIndex);
            ReadEndAttributes(reader, shading, prediction.diffuse, prediction.specular);
        }
        // A new line has the largest index so far, so putting it in front keeps the lists sorted
        // largest first, as the order of later predictions expects.
        myElementsAt[first].insert(myElementsAt[first].begin(), line);
        myElementsAt[resolution].insert(myElementsAt[resolution].begin(), line);
        CheckTotals(reader);
    }
}

// Works like ReadLineUpdate with a single end per element: all new points sit at the new position,
// so no position index is read for them. They differ in shading, normal and colours.
void U3DRM_ResourceDecoder::ReadPointUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    std::uint32_t split = 0;
    const std::vector<std::uint32_t> splitPoints = ReadSplitAndPosition(reader, resolution, split);
    const SplitPrediction prediction =
        PredictAtCorners(std::vector<std::size_t>(splitPoints.begin(), splitPoints.end()));
    const std::size_t normalBase = r.Normals.size() / 3;
    const std::uint32_t normalCount = ReadNewNormals(reader, prediction.normal);
    const std::uint32_t pointCount = reader.ReadCompressedU32(C::ElementCount);
    reader.CheckCount(pointCount, 0.125, "new points");
    if (r.NumberOfElements() + pointCount > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " points in '" + r.Name +
                    "', found more");
    }
    for (std::uint32_t j = 0; j < pointCount; ++j) {
        // Shading ids are read in the ElementCount context, as in line updates, and not through
        // ReadShading, which would use a different one and put the decoding out of step.
        const std::uint32_t shading = reader.ReadCompressedU32(C::ElementCount);
        if (shading >= r.Shadings.size()) {
            reader.Fail("expected a shading id below " + std::to_string(r.Shadings.size()) + ", found " +
                        std::to_string(shading));
        }
        const std::uint32_t point = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(shading);
        r.CornerPositions.push_back(resolution);
        const std::uint32_t local = reader.ReadCompressedU32(C::NormlIdx);
        r.CornerNormals.push_back(local < normalCount ? static_cast<std::uint32_t>(normalBase + local) : theNoIndex);
        ReadEndAttributes(reader, shading, prediction.diffuse, prediction.specular);
        // Several points can share the new position. Inserting in front keeps the newest, and so
        // the largest, index first.
        myElementsAt[resolution].insert(myElementsAt[resolution].begin(), point);
        CheckTotals(reader);
    }
}

void U3DRM_ResourceDecoder::ReadEndAttributes(U3DRM_BitStreamReader& reader, std::uint32_t shading,
                                              const std::array<float, 4>& diffusePrediction,
                                              const std::array<float, 4>& specularPrediction)
{
    // Colours and texture coordinates of one point or line end: a duplicate flag (0x2 =
    // the most recently added value again) or a new value, predicted by the average at
    // the split position. Colour signs share the histogram of the normal signs.
    U3DSchema_ModelResource& r = *myResource;
    const U3DSchema_ShadingDescription& s = r.Shadings[shading];
    auto readValue = [&](std::vector<float>& pool, const std::array<float, 4>& prediction, std::uint32_t dupContext,
                         std::uint32_t signContext, const std::uint32_t (&valueContexts)[4], float iq) {
        if (reader.ReadCompressedU8(dupContext) & 0x2) {
            if (pool.empty()) {
                reader.Fail("a repeated value before any value");
            }
            // A value takes four floats, so a pool of 12 floats holds three values and the last
            // has index 2. After the loop below, the same expression gives the index of the value
            // just added.
            return static_cast<std::uint32_t>(pool.size() / 4 - 1);
        }
        const std::uint8_t sign = reader.ReadCompressedU8(signContext);
        for (int k = 0; k < 4; ++k) {
            pool.push_back(InverseQuant(prediction[k], (sign >> k) & 1, reader.ReadCompressedU32(valueContexts[k]), iq));
        }
        return static_cast<std::uint32_t>(pool.size() / 4 - 1);
    };
    static const std::uint32_t theColorContexts[4] = {C::ColorDiffR, C::ColorDiffG, C::ColorDiffB, C::ColorDiffA};
    static const std::uint32_t theTexContexts[4] = {C::TexCDiffU, C::TexCDiffV, C::TexCDiffS, C::TexCDiffT};
    const std::array<float, 4> zero{{0, 0, 0, 0}};
    // The corner array exists for the whole resource as soon as one shading uses the colour, so
    // each corner has to add an entry, if need be theNoIndex, to stay in step with
    // CornerPositions.
    if (myHasDiffuse) {
        r.CornerDiffuse.push_back(s.HasDiffuse() ? readValue(r.DiffuseColors, diffusePrediction, C::ColorDup,
                                                             C::DiffNormalSign, theColorContexts, myDiffuseIQ)
                                                 : theNoIndex);
    }
    if (myHasSpecular) {
        r.CornerSpecular.push_back(s.HasSpecular() ? readValue(r.SpecularColors, specularPrediction, C::ColorDup,
                                                               C::DiffNormalSign, theColorContexts, mySpecularIQ)
                                                   : theNoIndex);
    }
    // Texture coordinates are predicted from zero, not from the split position, so the differences
    // carry the whole value. Each layer has to be read in turn, because the data of the next
    // element follow directly.
    for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
        readValue(r.TextureCoords, zero, C::TexCDup, C::TexCoordSign, theTexContexts, myTexCoordIQ);
    }
}

} // namespace internal
} // namespace morva
