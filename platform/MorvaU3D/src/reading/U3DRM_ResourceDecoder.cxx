// Decodes the geometry blocks of U3D model resources: CLOD meshes (declaration, base mesh,
// progressive resolution updates), line sets and point sets.
#include "U3DRM_ResourceDecoder.hxx"

#include "U3DRM_BitStreamReader.hxx"
#include "U3DRM_DecoderSupport.hxx"
#include "U3DRM_LargeArrays.hxx"

#include <algorithm>

namespace morva {
namespace internal {

namespace C = U3DRM_Context;

using namespace U3DRM_Support;


// Creates the decoder and its resource. The caller has already read the name from this reader; the
// remaining fields are read here in file order, and those not needed are read just to step over
// them.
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
    // The word is still read, to stay in step with the data. Clearing it keeps its bits from being
    // taken for mesh attributes, such as 0x1, which stands for a mesh without normals.
    if (kind != U3DSchema_ResourceKind::Mesh) {
        r.Attributes = 0; // reserved field of line and point sets
    }
    // The declared counts of elements and positions serve as upper limits for what is decoded
    // later. No memory is set aside for them here.
    r.DeclaredElementCount = reader.ReadU32();
    r.DeclaredPositionCount = reader.ReadU32();
    d->myDeclaredNormals = reader.ReadU32();
    d->myDeclaredDiffuse = reader.ReadU32();
    d->myDeclaredSpecular = reader.ReadU32();
    d->myDeclaredTexCoords = reader.ReadU32();
    const std::uint32_t shadingCount = reader.ReadU32();
    // A shading description without texture layers still takes three 32-bit words: its attributes,
    // its layer count and its original id. That gives the 96 bits.
    reader.CheckCount(shadingCount, 96, "shading descriptions");
    r.Shadings.resize(shadingCount);
    for (auto& s : r.Shadings) {
        s.Attributes = reader.ReadU32();
        const std::uint32_t layers = reader.ReadU32();
        // Checked before the resize below, so a wild layer count cannot ask for a huge array.
        if (layers > MaxLayers) {
            reader.Fail("expected at most 8 texture layers per shading, found " + std::to_string(layers));
        }
        s.TextureDimensions.resize(layers);
        for (auto& dim : s.TextureDimensions) {
            dim = reader.ReadU32();
        }
        reader.ReadU32(); // original shading id
        // The two colour flags and the layer maximum cover the shadings together. As soon as one
        // shading has a diffuse colour, each corner gets a diffuse entry, and corners of the other
        // shadings hold NoIndex.
        d->myHasDiffuse = d->myHasDiffuse || s.HasDiffuse();
        d->myHasSpecular = d->myHasSpecular || s.HasSpecular();
        d->myMaxLayers = std::max<std::size_t>(d->myMaxLayers, layers);
    }
    // Only meshes carry a range of resolutions: the base mesh supplies the minimum, and updates
    // may go up to the final maximum. With 100 declared positions, 8 and 100 are accepted, 8 and
    // 101 are not.
    if (kind == U3DSchema_ResourceKind::Mesh) {
        r.MinimumResolution = reader.ReadU32();
        r.FinalMaximumResolution = reader.ReadU32();
        if (r.MinimumResolution > r.FinalMaximumResolution || r.FinalMaximumResolution > r.DeclaredPositionCount) {
            reader.Fail("expected minimum resolution <= final maximum resolution <= position count (" +
                        std::to_string(r.DeclaredPositionCount) + "), found " +
                        std::to_string(r.MinimumResolution) + " and " + std::to_string(r.FinalMaximumResolution));
        }
    } else {
        // Line and point sets have no base mesh and grow from nothing, one position per update.
        // The minimum of 0 also makes myBaseRead true below, so that their updates are accepted at
        // once.
        r.MinimumResolution = 0;
        r.FinalMaximumResolution = r.DeclaredPositionCount;
    }
    reader.ReadU32(); // position quality factor
    reader.ReadU32(); // normal quality factor
    reader.ReadU32(); // texture coordinate quality factor
    // These factors scale the decoded whole-number differences back to real values; they go to
    // InverseQuant with each difference.
    d->myPositionIQ = reader.ReadF32();
    d->myNormalIQ = reader.ReadF32();
    d->myTexCoordIQ = reader.ReadF32();
    d->myDiffuseIQ = reader.ReadF32();
    d->mySpecularIQ = reader.ReadF32();
    // Resource parameters and the skeleton follow; neither is needed for the geometry.
    d->myBaseRead = r.MinimumResolution == 0;
    return d;
}

// The id is not checked here and must be below the number of shadings, as ReadShading ensures for
// the ids it returns.
std::size_t U3DRM_ResourceDecoder::LayerCount(std::uint32_t shading) const noexcept
{
    return myResource->Shadings[shading].TextureDimensions.size();
}

// The id comes from the file, so it is checked before it can index the shadings. Callers may use
// the result without a further test.
std::uint32_t U3DRM_ResourceDecoder::ReadShading(U3DRM_BitStreamReader& reader)
{
    const std::uint32_t shading = reader.ReadCompressedU32(C::Shading);
    if (shading >= myResource->Shadings.size()) {
        reader.Fail("expected a shading id below " + std::to_string(myResource->Shadings.size()) + ", found " +
                    std::to_string(shading));
    }
    return shading;
}

// Called after each step that adds data, so that a block that decodes to far too much is stopped
// early and not after the arrays have grown.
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

// Reads the counts, then the pools of values as plain floats, then the faces as compressed indices
// into these pools. The pools must be complete first, because their sizes set the range of the
// indices.
void U3DRM_ResourceDecoder::ReadBaseMesh(U3DRM_BitStreamReader& reader)
{
    U3DSchema_ModelResource& r = *myResource;
    if (r.Kind != U3DSchema_ResourceKind::Mesh) {
        reader.Fail("a base mesh for '" + r.Name + "', which is not a mesh");
    }
    // The flag is set at the end of this method, or by the declaration if the minimum resolution
    // is 0. It stops base faces from being appended to a mesh that has already begun.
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
    // Updates number the positions onwards from the base mesh, so its positions must be exactly
    // those below the minimum resolution.
    if (positionCount != r.MinimumResolution) {
        reader.Fail("expected " + std::to_string(r.MinimumResolution) + " base positions (the minimum resolution), found " +
                    std::to_string(positionCount));
    }
    // Worked out in 64 bits, since three times a large 32-bit count would wrap. For example, 8
    // positions, 8 normals and 4 texture coordinates give 24 + 24 + 16 = 64 floats, or 2048 bits.
    const std::uint64_t floats = 3ull * positionCount + 3ull * normalCount + 4ull * diffuseCount +
                                 4ull * specularCount + 4ull * texCount;
    // One check of the sum covers the five pools before the first of them is resized.
    reader.CheckCount(floats, 32, "base mesh values");
    // Each face takes at least its shading id, a compressed value.
    reader.CheckCount(faceCount, U3DRM_BitStreamReader::DensestBitsPerValue, "base faces");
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
    // A texture coordinate takes four floats in the pool whatever the dimension of its layer, as
    // the colours do.
    readFloats(r.TextureCoords, 4ull * texCount);
    CheckTotals(reader);
    // CheckTotals above could judge only the positions, as no face is stored yet. The announced
    // number of faces is therefore compared with the declaration here.
    if (faceCount > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " faces, found " +
                    std::to_string(faceCount));
    }

    // The arrays grow as faces decode. The memory set aside up front assumes at least one
    // bit of data per face, which real files always spend; data coded more densely than
    // that still decodes, growing the arrays.
    const bool normals = (r.Attributes & 0x1) == 0;
    // If a million faces are announced but 8000 bits remain, room for 8000 is reserved. The second
    // argument is false because the faces are written one after the other.
    ReserveForFaces(std::min<std::size_t>(faceCount, reader.RemainingBits()), false);
    // Each static context takes its range from the size of one pool, so an index is coded with
    // just as many possible values as there are entries.
    const std::uint32_t positionContext = C::Static(positionCount);
    const std::uint32_t normalContext = C::Static(normalCount);
    const std::uint32_t diffuseContext = C::Static(diffuseCount);
    const std::uint32_t specularContext = C::Static(specularCount);
    const std::uint32_t texContext = C::Static(texCount);
    // Reads one index and checks it against its pool. An empty pool makes the read fail for any
    // value, so a face cannot refer to a pool that has no entries.
    auto readIndex = [&](std::uint32_t context, std::uint32_t count, const char* what) {
        const std::uint32_t v = reader.ReadCompressedU32(context);
        if (v >= count) {
            reader.Fail(std::string("expected a ") + what + " index below " + std::to_string(count) + ", found " +
                        std::to_string(v));
        }
        return v;
    };
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        // The shading comes first in the data because it decides which of the indices below are
        // present for this face.
        const std::uint32_t shading = ReadShading(reader);
        r.ElementShading.push_back(shading);
        const U3DSchema_ShadingDescription& s = r.Shadings[shading];
        for (std::size_t k = 0; k < 3; ++k) {
            r.CornerPositions.push_back(readIndex(positionContext, positionCount, "position"));
            // Normals are either there for each corner of the mesh or for none, by bit 0x1 of the
            // attributes. Their array then stays empty, which PredictAtCorners tests for.
            if (normals) {
                r.CornerNormals.push_back(readIndex(normalContext, normalCount, "normal"));
            }
            // A corner whose shading has no colour gets NoIndex and nothing is read for it. The
            // entry keeps the arrays parallel: corner 1 of face 2 is entry 3 * 2 + 1 = 7 in each
            // of them.
            if (myHasDiffuse) {
                r.CornerDiffuse.push_back(s.HasDiffuse() ? readIndex(diffuseContext, diffuseCount, "diffuse colour")
                                                         : NoIndex);
            }
            if (myHasSpecular) {
                r.CornerSpecular.push_back(
                    s.HasSpecular() ? readIndex(specularContext, specularCount, "specular colour") : NoIndex);
            }
            // Each corner takes myMaxLayers entries. With a maximum of 2, a corner of a shading
            // with one layer stores one index and one NoIndex, so entries can be found by
            // multiplication.
            for (std::size_t l = 0; l < myMaxLayers; ++l) {
                myCornerTexCoords.push_back(l < s.TextureDimensions.size()
                                                ? readIndex(texContext, texCount, "texture coordinate")
                                                : NoIndex);
            }
        }
    }
    myBaseRead = true;
    // An index built earlier does not know these faces. Dropping it makes BuildFaceIndex start
    // again at the next block of updates.
    if (myIndexBuilt) {
        myIndexBuilt = false;
        myElementsAt.Clear();
    }
}

// Lists for each position the elements that have a corner there. It is built in full once; after
// that the updates add their own elements, so later blocks find it ready and return at once.
void U3DRM_ResourceDecoder::BuildFaceIndex()
{
    if (myIndexBuilt) {
        return;
    }
    const U3DSchema_ModelResource& r = *myResource;
    myElementsAt.Assign(r.NumberOfPositions());
    const std::size_t per = r.CornersPerElement();
    // Elements are visited by rising number, so the one being added is the largest in its list so
    // far, as AppendLargest requires by its name.
    for (std::size_t e = 0; e < r.NumberOfElements(); ++e) {
        for (std::size_t k = 0; k < per; ++k) {
            myElementsAt.AppendLargest(r.CornerPositions[e * per + k], static_cast<std::uint32_t>(e));
        }
    }
    myIndexBuilt = true;
}

// Sets memory aside once per block, so that the updates need not move the arrays again and again.
// It changes no sizes, and the decoded result does not depend on it.
void U3DRM_ResourceDecoder::ReserveForUpdates(const U3DRM_BitStreamReader& reader, std::size_t updates)
{
    U3DSchema_ModelResource& r = *myResource;
    // As for a base mesh, the memory set aside assumes at least one bit of data per new
    // position and per new face; data coded more densely still decodes, growing the arrays.
    const std::size_t bits = reader.RemainingBits();
    // Each update adds one position, so the number of updates is also the number of new positions.
    const std::size_t positions = std::min(updates, bits);
    // How many faces the declaration still allows. The comparison guards the unsigned subtraction,
    // which would wrap to a huge number if nothing were left.
    const std::size_t declaredMore =
        r.DeclaredElementCount > r.NumberOfElements() ? r.DeclaredElementCount - r.NumberOfElements() : 0;
    U3DRM_LargeArrays::ReserveMore(r.Positions, 3 * positions);
    myElementsAt.ReserveMore(positions);
    // Passes true because updates go back to faces at scattered places, while a base mesh just
    // appends.
    ReserveForFaces(std::min(declaredMore, bits), true);
}

// Reserves in step with what ReadBaseMesh stores: arrays that the attributes or shadings leave
// empty get no memory. It counts three corners per element and so suits meshes only.
void U3DRM_ResourceDecoder::ReserveForFaces(std::size_t faces, bool readAtRandom)
{
    U3DSchema_ModelResource& r = *myResource;
    // In both branches extra means entries on top of the present ones; vector::reserve takes a
    // total, hence the sum.
    const auto reserveMore = [readAtRandom](std::vector<std::uint32_t>& v, std::size_t extra) {
        if (readAtRandom) {
            U3DRM_LargeArrays::ReserveMore(v, extra);
        } else {
            v.reserve(v.size() + extra);
        }
    };
    reserveMore(r.ElementShading, faces);
    reserveMore(r.CornerPositions, 3 * faces);
    if ((r.Attributes & 0x1) == 0) {
        reserveMore(r.CornerNormals, 3 * faces);
    }
    if (myHasDiffuse) {
        reserveMore(r.CornerDiffuse, 3 * faces);
    }
    if (myHasSpecular) {
        reserveMore(r.CornerSpecular, 3 * faces);
    }
    // Three corners per face with myMaxLayers entries each: 10 faces with 2 layers need 60.
    // Without texture layers the product is 0 and nothing is added.
    reserveMore(myCornerTexCoords, 3 * faces * myMaxLayers);
}

// Applies the updates from start up to but not including end. Update i adds the position with
// number i, so a resource may be spread over several blocks, provided they come in order.
void U3DRM_ResourceDecoder::ReadProgressive(U3DRM_BitStreamReader& reader)
{
    U3DSchema_ModelResource& r = *myResource;
    // Line and point sets pass this test from the start, because their declaration has set the
    // flag.
    if (!myBaseRead) {
        reader.Fail("resolution updates for '" + r.Name + "' before its base mesh");
    }
    reader.ReadU32(); // chain index
    const std::uint32_t start = reader.ReadU32();
    const std::uint32_t end = reader.ReadU32();
    // The start must equal the number of positions decoded so far: after 100 positions the next
    // block starts at 100. This rules out gaps, repeats and blocks in the wrong order. A block
    // with start equal to end is accepted and adds nothing.
    if (start != r.NumberOfPositions() || end < start || end > r.FinalMaximumResolution) {
        reader.Fail("expected resolution updates from " + std::to_string(r.NumberOfPositions()) + " up to at most " +
                    std::to_string(r.FinalMaximumResolution) + " for '" + r.Name + "', found " +
                    std::to_string(start) + " to " + std::to_string(end));
    }
    // Compressed values can take less than one bit each, so the limit is an eighth of a bit per
    // update; 80 remaining bits then allow up to 640 updates.
    reader.CheckCount(end - start, 0.125, "resolution updates");
    // Must come before the loop, since the updates look up the elements at their split position in
    // this index and extend it.
    BuildFaceIndex();
    // Left out for line and point sets, since the reservation counts three corners per element.
    // Their arrays grow as they are filled.
    if (r.Kind == U3DSchema_ResourceKind::Mesh) {
        ReserveForUpdates(reader, end - start);
    }
    // i is both the number of positions before the update and the number of the position it adds.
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
        // Checked after each update, so that data beyond the declared counts are noticed at the
        // first update that exceeds them.
        CheckTotals(reader);
    }
}

// Predicts the new position from that of the split position and reads the difference. If there is
// no such position, as for the first one of a resource, the prediction is the origin.
std::array<float, 3> U3DRM_ResourceDecoder::ReadPosition(U3DRM_BitStreamReader& reader, std::uint32_t split)
{
    const U3DSchema_ModelResource& r = *myResource;
    std::array<float, 3> p{{0, 0, 0}};
    if (split < r.NumberOfPositions()) {
        p = {r.Positions[3ull * split], r.Positions[3ull * split + 1], r.Positions[3ull * split + 2]};
    }
    static const std::uint32_t theContexts[3] = {C::PosDiffX, C::PosDiffY, C::PosDiffZ};
    return ReadVectorDiff(reader, p, C::PosDiffSign, theContexts, myPositionIQ);
}

// One sign byte comes first and then three magnitudes. Bit k of the byte belongs to component k: a
// value of 5 sets the sign bit for components 0 and 2 and clears it for 1.
std::array<float, 3> U3DRM_ResourceDecoder::ReadVectorDiff(U3DRM_BitStreamReader& reader, std::array<float, 3> predicted,
                                                           std::uint32_t signContext,
                                                           const std::uint32_t (&contexts)[3], float iq)
{
    const std::uint8_t sign = reader.ReadCompressedU8(signContext);
    for (int k = 0; k < 3; ++k) {
        // The prediction came in by value, so it can be overwritten here while the caller uses its
        // own again for the next vector. Just one argument reads from the data, so the order in
        // which arguments are evaluated does not matter.
        predicted[k] = InverseQuant(predicted[k], (sign >> k) & 1, reader.ReadCompressedU32(contexts[k]), iq);
    }
    return predicted;
}

// Works like ReadVectorDiff with four components, but starts from 0 and so returns the bare
// difference. The caller has to add its prediction; the components are in the order of the data:
// red, green, blue, alpha.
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

// The counterpart for texture coordinates, with their own sign context and factor. The result is
// again a difference without a prediction.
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

// The common start of line and point updates: reads the split position, adds the new position to
// the pool and to the index, and returns the elements that were at the split position.
std::vector<std::uint32_t> U3DRM_ResourceDecoder::ReadSplitAndPosition(U3DRM_BitStreamReader& reader,
                                                                         std::uint32_t resolution,
                                                                         std::uint32_t& split)
{
    U3DSchema_ModelResource& r = *myResource;
    // At resolution 0 line and point sets use the one-value static context (mesh updates
    // use the dynamic cZero instead).
    split = reader.ReadCompressedU32(resolution == 0 ? C::Static(1) : C::Static(resolution));
    // At resolution 0 there is no earlier position to split, so the value is read just to stay in
    // step and is not checked.
    if (resolution > 0 && split >= resolution) {
        reader.Fail("expected a split position below " + std::to_string(resolution) + ", found " +
                    std::to_string(split));
    }
    // A copy, so the caller keeps the elements as they were before the update, while its new
    // elements are being added to the index.
    std::vector<std::uint32_t> atSplit;
    if (split < myElementsAt.Size() && resolution > 0) {
        const auto elements = myElementsAt.At(split);
        atSplit.assign(elements.begin(), elements.end());
    }
    // Has to run before the insert below: ReadPosition compares the split with the number of
    // positions present, and at resolution 0 it must still find the pool empty.
    const auto p = ReadPosition(reader, resolution > 0 ? split : resolution);
    r.Positions.insert(r.Positions.end(), p.begin(), p.end());
    // Keeps one list per position in the index. The callers append elements to the list of the new
    // position right afterwards, so it must exist by then.
    myElementsAt.AddPosition();
    return atSplit;
}

// Takes indices into the corner arrays, not element numbers; the callers convert them. The result
// is the starting point for the normals and colours of the new elements.
U3DRM_ResourceDecoder::SplitPrediction
U3DRM_ResourceDecoder::PredictAtCorners(const std::vector<std::size_t>& corners) const
{
    // Normals: the normalised sum of those at the corners; colours: the average of the
    // distinct colours there.
    const U3DSchema_ModelResource& r = *myResource;
    SplitPrediction prediction;
    std::vector<std::uint32_t> diffuse, specular;
    for (std::size_t corner : corners) {
        // A corner without a normal holds NoIndex. The comparison with the pool keeps an index
        // that lies outside it from being used for reading.
        if (!r.CornerNormals.empty() && r.CornerNormals[corner] < r.Normals.size() / 3) {
            for (int k = 0; k < 3; ++k) {
                prediction.normal[k] += r.Normals[3ull * r.CornerNormals[corner] + k];
            }
        }
        // The indices are collected with their repeats, and AverageOfDistinct receives the whole
        // list. A colour shared by several corners thus counts once, while the normals above are
        // summed once per corner.
        if (!r.CornerDiffuse.empty()) {
            diffuse.push_back(r.CornerDiffuse[corner]);
        }
        if (!r.CornerSpecular.empty()) {
            specular.push_back(r.CornerSpecular[corner]);
        }
    }
    prediction.normal = Normalized(prediction.normal);
    prediction.diffuse = AverageOfDistinct(r.DiffuseColors, diffuse);
    prediction.specular = AverageOfDistinct(r.SpecularColors, specular);
    return prediction;
}

// Appends the normals of one update to the pool, each predicted from the same vector and not from
// the one before. Returns how many there are, which callers need to check the local numbers that
// follow.
std::uint32_t U3DRM_ResourceDecoder::ReadNewNormals(U3DRM_BitStreamReader& reader,
                                                    const std::array<float, 3>& predicted)
{
    U3DSchema_ModelResource& r = *myResource;
    const std::uint32_t normalCount = reader.ReadCompressedU32(C::NormlCnt);
    reader.CheckCount(normalCount, 0.125, "new normals");
    static const std::uint32_t theNormalContexts[3] = {C::DiffNormalX, C::DiffNormalY, C::DiffNormalZ};
    for (std::uint32_t j = 0; j < normalCount; ++j) {
        const std::array<float, 3> n =
            ReadVectorDiff(reader, predicted, C::DiffNormalSign, theNormalContexts, myNormalIQ);
        r.Normals.insert(r.Normals.end(), n.begin(), n.end());
    }
    CheckTotals(reader);
    return normalCount;
}

// Adds one position and the lines that join it to earlier ones. The order of the reads is fixed by
// the data: split and position, new normals, number of lines, then each line.
void U3DRM_ResourceDecoder::ReadLineUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    std::uint32_t split = 0;
    const std::vector<std::uint32_t> splitLines = ReadSplitAndPosition(reader, resolution, split);

    // Normals and colours are predicted as the averages of the line ends at the split position.
    std::vector<std::size_t> corners;
    corners.reserve(splitLines.size());
    for (std::uint32_t line : splitLines) {
        corners.push_back(2ull * line + (r.CornerPositions[2ull * line + 1] == split ? 1 : 0));
    }
    const SplitPrediction prediction = PredictAtCorners(corners);
    // Noted before ReadNewNormals extends the pool. The lines name their normals by number within
    // this update: with 10 normals before it, local number 2 means entry 12.
    const std::size_t normalBase = r.Normals.size() / 3;
    const std::uint32_t normalCount = ReadNewNormals(reader, prediction.normal);
    const std::uint32_t lineCount = reader.ReadCompressedU32(C::ElementCount);
    reader.CheckCount(lineCount, 0.125, "new lines");
    // Compares the announced number before the first line is decoded, so that too large a count
    // fails without adding any lines.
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
        // The other end must be an older position. At resolution 0 there is none, so a line in the
        // first update is refused whatever the value.
        const std::uint32_t first = reader.ReadCompressedU32(C::Static(resolution));
        if (first >= resolution) {
            reader.Fail("expected a line end below " + std::to_string(resolution) + ", found " +
                        std::to_string(first));
        }
        // The number the line will have, taken before the push_back that makes the array longer.
        const std::uint32_t line = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(shading);
        const std::uint32_t ends[2] = {first, resolution};
        // Each end: its normal among the new normals, then its colours and texture coordinates.
        for (std::size_t e = 0; e < 2; ++e) {
            // A number outside the new normals is not an error: the end gets NoIndex, and later
            // predictions leave it out.
            const std::uint32_t local = reader.ReadCompressedU32(C::NormlIdx);
            r.CornerPositions.push_back(ends[e]);
            r.CornerNormals.push_back(local < normalCount ? static_cast<std::uint32_t>(normalBase + local) : NoIndex);
            ReadEndAttributes(reader, shading, prediction.diffuse, prediction.specular);
        }
        // Entered under both ends, so that a later split at either position finds the line. The
        // new line has the highest number so far, which keeps the lists in rising order.
        myElementsAt.AppendLargest(first, line);
        myElementsAt.AppendLargest(resolution, line);
        CheckTotals(reader);
    }
}

// Follows the same steps as ReadLineUpdate, but a point has one corner and no other end to read.
void U3DRM_ResourceDecoder::ReadPointUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    std::uint32_t split = 0;
    const std::vector<std::uint32_t> splitPoints = ReadSplitAndPosition(reader, resolution, split);
    // With one corner per point, the number of a point is also the index of its corner, so the
    // list can be passed on without conversion.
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
        const std::uint32_t shading = reader.ReadCompressedU32(C::ElementCount);
        if (shading >= r.Shadings.size()) {
            reader.Fail("expected a shading id below " + std::to_string(r.Shadings.size()) + ", found " +
                        std::to_string(shading));
        }
        const std::uint32_t point = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(shading);
        // The points of an update lie at the position it has just added; they may differ in
        // shading, normal and colours.
        r.CornerPositions.push_back(resolution);
        const std::uint32_t local = reader.ReadCompressedU32(C::NormlIdx);
        // As for line ends, the local number is shifted by the pool size noted before the update,
        // and one that is out of range becomes NoIndex.
        r.CornerNormals.push_back(local < normalCount ? static_cast<std::uint32_t>(normalBase + local) : NoIndex);
        ReadEndAttributes(reader, shading, prediction.diffuse, prediction.specular);
        myElementsAt.AppendLargest(resolution, point);
        CheckTotals(reader);
    }
}

// Called once per corner, right after its position and normal are stored, and adds one entry to
// each colour array in use, so these stay parallel to CornerPositions. The caller must have
// checked the shading id.
void U3DRM_ResourceDecoder::ReadEndAttributes(U3DRM_BitStreamReader& reader, std::uint32_t shading,
                                              const std::array<float, 4>& diffusePrediction,
                                              const std::array<float, 4>& specularPrediction)
{
    // Colours and texture coordinates of one point or line end: a duplicate flag (0x2 =
    // the most recently added value again) or a new value, predicted by the average at
    // the split position. Colour signs share the histogram of the normal signs.
    U3DSchema_ModelResource& r = *myResource;
    const U3DSchema_ShadingDescription& s = r.Shadings[shading];
    // Returns the pool index of the value, be it repeated or new. A new value is always appended,
    // which is what makes the last entry the most recently added one.
    auto readValue = [&](std::vector<float>& pool, const std::array<float, 4>& prediction, std::uint32_t dupContext,
                         std::uint32_t signContext, const std::uint32_t (&valueContexts)[4], float iq,
                         bool color) {
        // The repeat refers to the end of the pool, which another corner or an earlier update may
        // have written. Only bit 0x2 of the flag is looked at.
        if (reader.ReadCompressedU8(dupContext) & 0x2) {
            if (pool.empty()) {
                reader.Fail("a repeated value before any value");
            }
            // Four floats make one entry, so with 12 floats in the pool the last entry is 12 / 4 -
            // 1 = 2.
            return static_cast<std::uint32_t>(pool.size() / 4 - 1);
        }
        const std::uint8_t sign = reader.ReadCompressedU8(signContext);
        std::array<float, 4> d;
        for (int k = 0; k < 4; ++k) {
            d[k] = InverseQuant(0, (sign >> k) & 1, reader.ReadCompressedU32(valueContexts[k]), iq);
        }
        // The prediction was averaged from the pool and so is in pool order. The difference has to
        // be put into that order before the two are added; texture coordinates need no change.
        if (color) {
            ProgressiveToPoolOrder(d);
        }
        for (int k = 0; k < 4; ++k) {
            pool.push_back(prediction[k] + d[k]);
        }
        return static_cast<std::uint32_t>(pool.size() / 4 - 1);
    };
    static const std::uint32_t theColorContexts[4] = {C::ColorDiffR, C::ColorDiffG, C::ColorDiffB, C::ColorDiffA};
    static const std::uint32_t theTexContexts[4] = {C::TexCDiffU, C::TexCDiffV, C::TexCDiffS, C::TexCDiffT};
    const std::array<float, 4> zero{{0, 0, 0, 0}};
    // The flag speaks for the whole resource, HasDiffuse for this shading. If only the former
    // holds, NoIndex is stored and no bits are read.
    if (myHasDiffuse) {
        r.CornerDiffuse.push_back(s.HasDiffuse() ? readValue(r.DiffuseColors, diffusePrediction, C::ColorDup,
                                                             C::DiffNormalSign, theColorContexts, myDiffuseIQ, true)
                                                 : NoIndex);
    }
    if (myHasSpecular) {
        r.CornerSpecular.push_back(s.HasSpecular() ? readValue(r.SpecularColors, specularPrediction, C::ColorDup,
                                                               C::DiffNormalSign, theColorContexts, mySpecularIQ, true)
                                                   : NoIndex);
    }
    // Covers the layers of this shading, with a prediction of 0. The values must be decoded even
    // though the returned index is not kept, because the next corner's data follow directly and a
    // later repeat flag needs an entry in the pool.
    for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
        readValue(r.TextureCoords, zero, C::TexCDup, C::TexCoordSign, theTexContexts, myTexCoordIQ, false);
    }
}

} // namespace internal
} // namespace morva
