// The resolution updates of progressive meshes: each splits a new position off an existing
// one (the split position), adds the faces between them and moves some of the faces at the
// split position over to the new one.
#include "U3DRM_BitStreamReader.hxx"
#include "U3DRM_DecoderSupport.hxx"
#include "U3DRM_ResourceDecoder.hxx"

namespace morva {
namespace internal {

namespace C = U3DRM_Context;
using namespace U3DRM_Support;

namespace {

// The contexts of one attribute's index changes on a moved face.
struct ChangeContexts
{
    std::uint32_t Keep, Type, New, Local, Global;
};
const ChangeContexts theDiffuseChange{C::DiffuseKeepChange, C::DiffuseChangeType, C::DiffuseChangeIndexNew,
                                      C::DiffuseChangeIndexLocal, C::DiffuseChangeIndexGlobal};
const ChangeContexts theSpecularChange{C::SpecularKeepChange, C::SpecularChangeType, C::SpecularChangeIndexNew,
                                       C::SpecularChangeIndexLocal, C::SpecularChangeIndexGlobal};
const ChangeContexts theTexChange{C::TCKeepChange, C::TCChangeType, C::TCChangeIndexNew, C::TCChangeIndexLocal,
                                  C::TCChangeIndexGlobal};

// A moved corner keeps its index or takes a new value of this update, one of the indices
// at the split position (local) or any index of the pool (global).
void ReadChange(U3DRM_BitStreamReader& reader, const ChangeContexts& contexts, std::uint32_t& index,
                std::size_t poolSize, std::size_t newCount, const std::vector<std::uint32_t>& local)
{
    if (reader.ReadCompressedU8(contexts.Keep) != 1) {
        return;
    }
    const std::uint8_t type = reader.ReadCompressedU8(contexts.Type);
    if (type == 1) {
        const std::uint32_t v = reader.ReadCompressedU32(contexts.New);
        if (v >= newCount) {
            reader.Fail("expected a new colour index below " + std::to_string(newCount) + ", found " +
                        std::to_string(v));
        }
        index = static_cast<std::uint32_t>(poolSize + v);
    } else if (type == 2) {
        const std::uint32_t v = reader.ReadCompressedU32(contexts.Local);
        if (v >= local.size()) {
            reader.Fail("expected a local colour index below " + std::to_string(local.size()) + ", found " +
                        std::to_string(v));
        }
        index = local[v];
    } else {
        const std::uint32_t v = reader.ReadCompressedU32(contexts.Global);
        if (v >= poolSize + newCount) {
            reader.Fail("expected a colour index below " + std::to_string(poolSize + newCount) + ", found " +
                        std::to_string(v));
        }
        index = v;
    }
}

// One corner index of a new face: local (among those at its position) or global.
std::uint32_t ReadCornerIndex(U3DRM_BitStreamReader& reader, std::uint32_t typeContext, std::uint32_t localContext,
                              std::uint32_t globalContext, const std::vector<std::uint32_t>& local,
                              std::size_t poolSize)
{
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
}

// The indices of one attribute at the three corners of a new face (split, new, third): a
// duplicate flag per corner repeats the index of the previous new face's corner.
void ReadFaceIndices(U3DRM_BitStreamReader& reader, std::uint32_t dupContext, std::uint32_t typeContext,
                     std::uint32_t localContext, std::uint32_t globalContext, std::vector<std::uint32_t>& splitList,
                     const std::vector<std::uint32_t>& thirdList, std::size_t poolSize,
                     std::array<std::uint32_t, 3>& out, std::array<std::uint32_t, 3>& last)
{
    const std::uint8_t dup = reader.ReadCompressedU8(dupContext);
    for (std::size_t k = 0; k < 3; ++k) {
        if (!(dup & (1u << k))) {
            out[k] = ReadCornerIndex(reader, typeContext, localContext, globalContext, k < 2 ? splitList : thirdList,
                                     poolSize);
        } else {
            out[k] = last[k];
        }
        last[k] = out[k];
    }
    InsertUniqueDescending(splitList, out[0]);
}

// The corner after each corner of a face.
constexpr std::size_t theNextCorner[3] = {1, 2, 0};

// What an update knows about each candidate third position (and the split position).
namespace Flag {
constexpr std::uint8_t Right = 1;  // the third position of a new face of right orientation
constexpr std::uint8_t Left = 2;   // the third position of a new face of left orientation
constexpr std::uint8_t Moved = 4;  // a corner of a face that moved to the new position
constexpr std::uint8_t Stayed = 8; // a corner of a face that stayed
} // namespace Flag

// The stay-or-move context of a face at the split position, by the right, left, moved and
// stayed flags of the corner after the split corner (low four bits of the key) and of the
// one before it (high four bits). The new faces predict first: a new face of right
// orientation whose third position is the next corner, or one of left orientation whose
// third position is the previous corner, speaks for one context, the opposite cases for
// another; then whether a face already decided moved, or else stayed, shares a corner.
struct StayMoveContexts
{
    std::uint8_t Of[256] = {};
    constexpr StayMoveContexts() noexcept
    {
        for (unsigned key = 0; key < 256; ++key) {
            const bool nextRight = key & 1, nextLeft = key & 2, nextMoved = key & 4, nextStayed = key & 8;
            const bool previousRight = key & 16, previousLeft = key & 32, previousMoved = key & 64,
                       previousStayed = key & 128;
            const bool one = nextRight || (!previousRight && !nextLeft && previousLeft);
            const bool two = !nextRight && (previousRight || nextLeft);
            Of[key] = one ? 1 : two ? 2 : (nextMoved || previousMoved) ? 3 : (nextStayed || previousStayed) ? 4 : 0;
        }
    }
    static constexpr std::uint32_t Key(std::uint32_t nextFlags, std::uint32_t previousFlags) noexcept
    {
        return nextFlags | (previousFlags << 4);
    }
};
constexpr StayMoveContexts theStayMoveContexts{};

// The place of a corner at the split position until the number of candidates is known.
constexpr std::uint32_t theSplitPlace = NoIndex;

// Sorts count keys (a position above the index of the corner it comes from) largest first,
// writes each of their positions once to candidates and each corner's place among them to
// places; returns the number of candidates.
std::size_t SortCandidates(std::uint64_t* keys, std::size_t count, std::uint32_t* candidates, std::uint32_t* places)
{
    SortDescending(keys, count);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = static_cast<std::uint32_t>(keys[i] >> 32);
        const bool fresh = kept == 0 || p != candidates[kept - 1];
        candidates[kept] = p;
        kept += fresh;
        places[static_cast<std::uint32_t>(keys[i])] = static_cast<std::uint32_t>(kept - 1);
    }
    return kept;
}

// Adds the prediction to each value (four numbers) read as a difference from it.
void AddPrediction(const std::array<float, 4>& prediction, std::vector<float>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] += prediction[i % 4];
    }
}

} // namespace

void U3DRM_ResourceDecoder::ReadResolutionUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    U3DSchema_ModelResource& r = *myResource;
    // The faces at the split position lie anywhere in memory: their list, then their
    // corners, load while the values that do not depend on them decode.
    ReadSplit(reader, resolution);
    ReadNewValues(reader);
    const std::uint32_t faceCount = ReadNewFaceCount(reader);
    TakeSplitFaces();
    PredictFromSplit();
    ReadNewFaces(reader, resolution, faceCount);
    ReadStayOrMove(reader);
    MoveFaces(reader);
    AddNewFaces(reader);
    // The new position, predicted as the split position, then the normals around it.
    const auto p = ReadPosition(reader, myUpdate.Split);
    r.Positions.insert(r.Positions.end(), p.begin(), p.end());
    if ((r.Attributes & 0x1) == 0) {
        ReadNormalsAround(reader, p);
    }
}

void U3DRM_ResourceDecoder::ReadSplit(U3DRM_BitStreamReader& reader, std::uint32_t resolution)
{
    MeshUpdate& u = myUpdate;
    u.Split = reader.ReadCompressedU32(C::Static(resolution));
    if (resolution > 0 && u.Split >= resolution) {
        reader.Fail("expected a split position below " + std::to_string(resolution) + ", found " +
                    std::to_string(u.Split));
    }
    u.NewPosition = resolution;
    // The split position's coordinates predict the new position at the end of the update.
    if (u.Split < myResource->NumberOfPositions()) {
        __builtin_prefetch(myResource->Positions.data() + 3ull * u.Split);
    }
    // The new position's empty list first: adding a position may move every list, and the
    // view of the split position's list taken next must stay valid until the faces move.
    myElementsAt.AddPosition();
    myElementsAt.Prefetch(u.Split);
}

void U3DRM_ResourceDecoder::TakeSplitFaces()
{
    const U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    u.SplitFaces = {};
    if (u.Split < myElementsAt.Size()) {
        u.SplitFaces = myElementsAt.At(u.Split);
    }
    // Their corners are read once the new faces' values are.
    for (std::uint32_t f : u.SplitFaces) {
        __builtin_prefetch(r.CornerPositions.data() + 3ull * f);
    }
}

std::uint32_t U3DRM_ResourceDecoder::ReadNewFaceCount(U3DRM_BitStreamReader& reader)
{
    const U3DSchema_ModelResource& r = *myResource;
    const std::uint32_t count = reader.ReadCompressedU32(C::FaceCnt);
    reader.CheckCount(count, 0.125, "new faces");
    if (r.NumberOfElements() + count > r.DeclaredElementCount) {
        reader.Fail("expected at most " + std::to_string(r.DeclaredElementCount) + " faces in '" + r.Name +
                    "', found more");
    }
    return count;
}

void U3DRM_ResourceDecoder::FindCandidates()
{
    // The other positions of the faces at the split are the candidate third positions,
    // each once. The stay-or-move contexts work on the places of the faces' corners in
    // that list: sorting each position with the corner it comes from yields both.
    const U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    const std::uint32_t split = u.Split;
    const std::uint32_t* corners = r.CornerPositions.data();
    const std::size_t ringSize = 2 * u.SplitFaces.size();
    u.RingPlaces.resize(ringSize);
    u.RingKeys.resize(ringSize);
    u.Candidates.resize(ringSize);
    std::uint32_t* places = u.RingPlaces.data();
    std::uint64_t* keys = u.RingKeys.data();
    std::uint32_t* candidates = u.Candidates.data();
    // The corners after the split corner fill the keys from the front, those before it from the back.
    std::uint64_t* previousKeys = keys + ringSize;
    std::size_t nextCount = 0;
    std::size_t previousCount = 0;
    std::uint32_t slot = 0;
    for (std::uint32_t f : u.SplitFaces) {
        const std::uint32_t* c = corners + 3ull * f;
        const std::size_t at = CornerOf(c, split);
        const std::uint32_t next = c[theNextCorner[at]];
        const std::uint32_t previous = c[theNextCorner[theNextCorner[at]]];
        // A degenerate face repeats the split position, which is no candidate.
        keys[nextCount] = (std::uint64_t{next} << 32) | slot;
        nextCount += next != split;
        places[slot++] = theSplitPlace;
        previousKeys[-1 - static_cast<std::ptrdiff_t>(previousCount)] = (std::uint64_t{previous} << 32) | slot;
        previousCount += previous != split;
        places[slot++] = theSplitPlace;
    }
    // Around a position inside a surface the corners before the split corner are the
    // corners after it in other faces: those alone give the candidates, a shorter sort.
    std::size_t kept = SortCandidates(keys, nextCount, candidates, places);
    bool inside = true;
    for (const std::uint64_t* k = previousKeys - previousCount; k != previousKeys; ++k) {
        const std::uint32_t p = static_cast<std::uint32_t>(*k >> 32);
        const std::size_t place = PlaceDescending(candidates, kept, p);
        inside &= place < kept && candidates[place] == p;
        places[static_cast<std::uint32_t>(*k)] = static_cast<std::uint32_t>(place);
    }
    if (!inside) {
        std::copy(previousKeys - previousCount, previousKeys, keys + nextCount);
        kept = SortCandidates(keys, nextCount + previousCount, candidates, places);
    }
    u.Candidates.resize(kept);
    for (std::size_t i = 0; i < ringSize; ++i) {
        places[i] = places[i] == theSplitPlace ? static_cast<std::uint32_t>(kept) : places[i];
    }
    u.LocalPositions.resize(kept);
    std::copy(candidates, candidates + kept, u.LocalPositions.begin());
    // Each place starts without flags.
    u.PlaceFlags.resize(kept + 2);
    std::fill(u.PlaceFlags.begin(), u.PlaceFlags.end(), std::uint8_t{0});
}

void U3DRM_ResourceDecoder::PredictFromSplit()
{
    const U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    // New colours and texture coordinates are predicted by the average of the distinct
    // values at the split position. The new faces' local indices point into the indices at
    // the split position: each colour index once, texture indices with repeats.
    if (!HasCornerAttributes()) {
        // Values of a resource without colours or texture coordinates are predicted as zero.
        const std::array<float, 4> zero{{0, 0, 0, 0}};
        AddPrediction(zero, u.NewDiffuse);
        AddPrediction(zero, u.NewSpecular);
        AddPrediction(zero, u.NewTex);
        return;
    }
    u.SplitDiffuse.clear();
    u.SplitSpecular.clear();
    for (auto& list : u.SplitTex) {
        list.clear();
    }
    std::vector<std::uint32_t>& diffuse = u.Scratch;
    std::vector<std::uint32_t>& specular = u.Scratch2;
    diffuse.clear();
    specular.clear();
    for (std::uint32_t f : u.SplitFaces) {
        const std::size_t corner = 3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, u.Split);
        const U3DSchema_ShadingDescription& s = r.Shadings[r.ElementShading[f]];
        if (myHasDiffuse) {
            u.SplitDiffuse.push_back(r.CornerDiffuse[corner]);
            if (s.HasDiffuse()) {
                diffuse.push_back(r.CornerDiffuse[corner]);
            }
        }
        if (myHasSpecular) {
            u.SplitSpecular.push_back(r.CornerSpecular[corner]);
            if (s.HasSpecular()) {
                specular.push_back(r.CornerSpecular[corner]);
            }
        }
        for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
            u.SplitTex[l].push_back(myCornerTexCoords[corner * myMaxLayers + l]);
        }
    }
    AddPrediction(AverageOfDistinct(r.DiffuseColors, diffuse), u.NewDiffuse);
    AddPrediction(AverageOfDistinct(r.SpecularColors, specular), u.NewSpecular);
    std::array<float, 4> texPrediction{{0, 0, 0, 0}};
    if (myMaxLayers > 0) {
        std::vector<std::uint32_t> firstLayer(u.SplitTex[0]);
        texPrediction = AverageOfDistinct(r.TextureCoords, firstLayer);
    }
    AddPrediction(texPrediction, u.NewTex);
    SortUniqueDescending(u.SplitDiffuse);
    SortUniqueDescending(u.SplitSpecular);
    for (auto& list : u.SplitTex) {
        SortDescending(list);
    }
}

void U3DRM_ResourceDecoder::ReadNewValues(U3DRM_BitStreamReader& reader)
{
    // New colours and texture coordinates, added to the pools after the move faces.
    MeshUpdate& u = myUpdate;
    auto readValues = [&](std::uint32_t countContext, std::uint32_t signContext, float iq, bool color,
                          std::vector<float>& out, const char* what) {
        const std::uint32_t count = reader.ReadCompressedU16(countContext);
        reader.CheckCount(count, 0.125, what);
        out.clear();
        for (std::uint32_t j = 0; j < count; ++j) {
            std::array<float, 4> d = color ? ReadColorDiff(reader, signContext, iq) : ReadTexCoordDiff(reader);
            if (color) {
                ProgressiveToPoolOrder(d);
            }
            out.insert(out.end(), d.begin(), d.end());
        }
        return count;
    };
    u.NewDiffuseCount =
        readValues(C::DiffuseCount, C::DiffuseColorSign, myDiffuseIQ, true, u.NewDiffuse, "new diffuse colours");
    u.NewSpecularCount = readValues(C::SpecularCount, C::SpecularColorSign, mySpecularIQ, true, u.NewSpecular,
                                    "new specular colours");
    u.NewTexCount =
        readValues(C::TexCoordCount, C::TexCoordSign, myTexCoordIQ, false, u.NewTex, "new texture coordinates");
}

void U3DRM_ResourceDecoder::ReadNewFaces(U3DRM_BitStreamReader& reader, std::uint32_t resolution,
                                         std::uint32_t count)
{
    // Each new face joins the split position, the new position and a third position. A
    // local third position is an index among candidates that come from the corners of the
    // faces at the split position: every new face's values are read while those corners
    // load, and the local indices are looked up afterwards.
    MeshUpdate& u = myUpdate;
    u.NewFaces.resize(count);
    for (auto& nf : u.NewFaces) {
        nf.Shading = ReadShading(reader);
        nf.Orientation = reader.ReadCompressedU8(C::FaceOrnt);
        nf.LocalThird = reader.ReadCompressedU8(C::ThrdPosType) == 1;
        nf.Third = reader.ReadCompressedU32(nf.LocalThird ? C::Local3rdPos : C::Static(resolution));
        if (!nf.LocalThird && nf.Third >= resolution) {
            reader.Fail("expected a third position below " + std::to_string(resolution) + ", found " +
                        std::to_string(nf.Third));
        }
    }
    FindCandidates();
    for (auto& nf : u.NewFaces) {
        if (nf.LocalThird) {
            if (nf.Third >= u.LocalPositions.size()) {
                reader.Fail("expected a local third position below " + std::to_string(u.LocalPositions.size()) +
                            ", found " + std::to_string(nf.Third));
            }
            nf.Third = u.LocalPositions[nf.Third];
        }
        // The third position predicts the stay-or-move contexts and is a candidate from now on.
        const std::size_t place = CandidatePlace(nf.Third);
        u.PlaceFlags[place] |= nf.Orientation == 1 ? Flag::Left : Flag::Right;
        if (place >= u.Candidates.size()) {
            InsertUniqueDescending(u.LocalPositions, nf.Third);
        }
        // The face joins the list of its third position once the faces have moved.
        myElementsAt.Prefetch(nf.Third);
    }
}

std::size_t U3DRM_ResourceDecoder::CandidatePlace(std::uint32_t position) const noexcept
{
    // After the candidates' places, one for the split position and one for any other.
    const MeshUpdate& u = myUpdate;
    const std::size_t count = u.Candidates.size();
    if (position == u.Split) {
        return count;
    }
    const std::size_t place = PlaceDescending(u.Candidates.data(), count, position);
    return place < count && u.Candidates[place] == position ? place : count + 1;
}

void U3DRM_ResourceDecoder::ReadStayOrMove(U3DRM_BitStreamReader& reader)
{
    // Stay or move for every face at the split position, largest face index first. The
    // context comes from the flags of the face's corners after and before the split corner,
    // which the new faces and the faces already decided have set.
    MeshUpdate& u = myUpdate;
    u.MoveFaces.resize(u.SplitFaces.size());
    u.StayFaces.resize(u.SplitFaces.size());
    // What the loop uses lives in registers across the calls to the reader.
    std::uint8_t* flags = u.PlaceFlags.data();
    const std::size_t splitPlace = u.Candidates.size(); // see CandidatePlace
    const std::uint32_t* places = u.RingPlaces.data();
    std::uint32_t* moveFaces = u.MoveFaces.data();
    std::uint32_t* stayFaces = u.StayFaces.data();
    std::size_t moveCount = 0;
    std::size_t stayCount = 0;
    for (std::uint32_t f : u.SplitFaces) {
        const std::uint32_t around[2] = {places[0], places[1]};
        places += 2;
        const std::uint32_t key = StayMoveContexts::Key(flags[around[0]], flags[around[1]]);
        const bool move = reader.ReadCompressedU8(C::StayMove0 + theStayMoveContexts.Of[key]) == 1;
        moveFaces[moveCount] = f;
        moveCount += move;
        stayFaces[stayCount] = f;
        stayCount += !move;
        // The split position itself is never a shared corner.
        const std::uint8_t flag = move ? Flag::Moved : Flag::Stayed;
        flags[around[0]] |= around[0] != splitPlace ? flag : 0;
        flags[around[1]] |= around[1] != splitPlace ? flag : 0;
    }
    u.MoveFaces.resize(moveCount);
    u.StayFaces.resize(stayCount);
}

void U3DRM_ResourceDecoder::IndicesAt(std::uint32_t position, const std::vector<std::uint32_t>& cornerIndex,
                                      bool texture, std::size_t layer, std::vector<std::uint32_t>& out) const
{
    const U3DSchema_ModelResource& r = *myResource;
    out.clear();
    for (std::uint32_t f : myElementsAt.At(position)) {
        if (texture && LayerCount(r.ElementShading[f]) <= layer) {
            continue;
        }
        const std::size_t corner = 3ull * f + CornerOf(r.CornerPositions.data() + 3ull * f, position);
        out.push_back(cornerIndex[texture ? corner * myMaxLayers + layer : corner]);
    }
    // Colour lists hold each index once; texture lists keep repeats: files of other
    // encoders decode only so.
    if (texture) {
        SortDescending(out);
    } else {
        SortUniqueDescending(out);
    }
}

void U3DRM_ResourceDecoder::MoveFaces(U3DRM_BitStreamReader& reader)
{
    // A moving face's split corner goes to the new position, with its index changes; then
    // the new values join the pools.
    U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    if (HasCornerAttributes()) {
        // The local indices of a face's changes point among the indices of the faces still
        // at the split position: each face leaves it before the next one reads.
        for (std::uint32_t f : u.MoveFaces) {
            std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
            const std::size_t k = CornerOf(c, u.Split);
            ReadMovedCornerChanges(reader, f, 3ull * f + k);
            c[k] = u.NewPosition;
            myElementsAt.Remove(u.Split, f);
        }
    } else {
        for (std::uint32_t f : u.MoveFaces) {
            std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
            c[CornerOf(c, u.Split)] = u.NewPosition;
        }
        if (!u.MoveFaces.empty()) {
            myElementsAt.Replace(u.Split, u.StayFaces.data(), u.StayFaces.size());
        }
    }
    // The new position has no faces yet.
    if (!u.MoveFaces.empty()) {
        myElementsAt.Replace(u.NewPosition, u.MoveFaces.data(), u.MoveFaces.size());
    }
    r.DiffuseColors.insert(r.DiffuseColors.end(), u.NewDiffuse.begin(), u.NewDiffuse.end());
    r.SpecularColors.insert(r.SpecularColors.end(), u.NewSpecular.begin(), u.NewSpecular.end());
    r.TextureCoords.insert(r.TextureCoords.end(), u.NewTex.begin(), u.NewTex.end());
}

void U3DRM_ResourceDecoder::ReadMovedCornerChanges(U3DRM_BitStreamReader& reader, std::uint32_t face,
                                                   std::size_t corner)
{
    U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    std::vector<std::uint32_t>& local = u.Scratch;
    const U3DSchema_ShadingDescription& s = r.Shadings[r.ElementShading[face]];
    if (s.HasDiffuse()) {
        IndicesAt(u.Split, r.CornerDiffuse, false, 0, local);
        ReadChange(reader, theDiffuseChange, r.CornerDiffuse[corner], r.DiffuseColors.size() / 4, u.NewDiffuseCount,
                   local);
    }
    if (s.HasSpecular()) {
        IndicesAt(u.Split, r.CornerSpecular, false, 0, local);
        ReadChange(reader, theSpecularChange, r.CornerSpecular[corner], r.SpecularColors.size() / 4,
                   u.NewSpecularCount, local);
    }
    for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
        IndicesAt(u.Split, myCornerTexCoords, true, l, local);
        ReadChange(reader, theTexChange, myCornerTexCoords[corner * myMaxLayers + l], r.TextureCoords.size() / 4,
                   u.NewTexCount, local);
    }
}

void U3DRM_ResourceDecoder::AddNewFaces(U3DRM_BitStreamReader& reader)
{
    // The rest of each new face, its colour and texture coordinate indices, then the face.
    U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    const bool normals = (r.Attributes & 0x1) == 0;
    for (const auto& nf : u.NewFaces) {
        // Left orientation: split, new, third; right: new, split, third.
        const bool left = nf.Orientation == 1;
        const std::size_t order[3] = {left ? 0u : 1u, left ? 1u : 0u, 2u};
        // A face joins the arrays only once all of it has been read.
        if (HasCornerAttributes()) {
            NewFaceIndices indices;
            ReadNewFaceIndices(reader, nf, indices);
            AppendCornerIndices(nf, order, indices);
        }
        const std::uint32_t face = static_cast<std::uint32_t>(r.ElementShading.size());
        r.ElementShading.push_back(nf.Shading);
        const std::uint32_t positions[3] = {u.Split, u.NewPosition, nf.Third};
        for (std::size_t from : order) {
            r.CornerPositions.push_back(positions[from]);
        }
        if (normals) {
            r.CornerNormals.insert(r.CornerNormals.end(), 3, 0u);
        }
        AddFaceToIndex(face);
    }
}

void U3DRM_ResourceDecoder::ReadNewFaceIndices(U3DRM_BitStreamReader& reader, const NewFace& nf,
                                               NewFaceIndices& indices)
{
    U3DSchema_ModelResource& r = *myResource;
    MeshUpdate& u = myUpdate;
    const U3DSchema_ShadingDescription& s = r.Shadings[nf.Shading];
    std::vector<std::uint32_t>& third = u.Scratch;
    if (s.HasDiffuse()) {
        IndicesAt(nf.Third, r.CornerDiffuse, false, 0, third);
        ReadFaceIndices(reader, C::ColorDup, C::ColorIndexType, C::ColorIndexLocal, C::ColorIndexGlobal,
                        u.SplitDiffuse, third, r.DiffuseColors.size() / 4, indices.Diffuse, myLastDiffuse);
    }
    if (s.HasSpecular()) {
        IndicesAt(nf.Third, r.CornerSpecular, false, 0, third);
        ReadFaceIndices(reader, C::ColorDup, C::ColorIndexType, C::ColorIndexLocal, C::ColorIndexGlobal,
                        u.SplitSpecular, third, r.SpecularColors.size() / 4, indices.Specular, myLastSpecular);
    }
    for (std::size_t l = 0; l < s.TextureDimensions.size(); ++l) {
        IndicesAt(nf.Third, myCornerTexCoords, true, l, third);
        std::array<std::uint32_t, 3> layer{{NoIndex, NoIndex, NoIndex}};
        std::array<std::uint32_t, 3> last{{myLastTexCoord[0][l], myLastTexCoord[1][l], myLastTexCoord[2][l]}};
        ReadFaceIndices(reader, C::TexCDup, C::TexCIndexType, C::TextureIndexLocal, C::TextureIndexGlobal,
                        u.SplitTex[l], third, r.TextureCoords.size() / 4, layer, last);
        for (std::size_t k = 0; k < 3; ++k) {
            indices.Tex[k][l] = layer[k];
            myLastTexCoord[k][l] = last[k];
        }
    }
}

void U3DRM_ResourceDecoder::AppendCornerIndices(const NewFace& nf, const std::size_t (&order)[3],
                                                const NewFaceIndices& indices)
{
    U3DSchema_ModelResource& r = *myResource;
    const std::size_t layers = r.Shadings[nf.Shading].TextureDimensions.size();
    for (std::size_t from : order) {
        if (myHasDiffuse) {
            r.CornerDiffuse.push_back(indices.Diffuse[from]);
        }
        if (myHasSpecular) {
            r.CornerSpecular.push_back(indices.Specular[from]);
        }
        for (std::size_t l = 0; l < myMaxLayers; ++l) {
            myCornerTexCoords.push_back(l < layers ? indices.Tex[from][l] : NoIndex);
        }
    }
}

void U3DRM_ResourceDecoder::AddFaceToIndex(std::uint32_t face)
{
    const std::uint32_t* c = myResource->CornerPositions.data() + 3ull * face;
    for (std::size_t k = 0; k < 3; ++k) {
        myElementsAt.AppendLargest(c[k], face);
    }
}

void U3DRM_ResourceDecoder::ReadNormalsAround(U3DRM_BitStreamReader& reader, const std::array<float, 3>& p)
{
    // Normals of every position around the new one, the largest position index first: per
    // position a count, the new normals predicted by the face normals around it (merged
    // down to the count), then each face's choice among them.
    U3DSchema_ModelResource& r = *myResource;
    const std::uint32_t newPosition = myUpdate.NewPosition;
    std::vector<std::uint32_t>& neighbors = myUpdate.Scratch;
    neighbors.clear();
    for (std::uint32_t f : myElementsAt.At(newPosition)) {
        for (std::size_t k = 0; k < 3; ++k) {
            neighbors.push_back(r.CornerPositions[3ull * f + k]);
        }
    }
    SortUniqueDescending(neighbors);
    std::vector<std::array<float, 3>> predicted;
    std::vector<float> weights;
    for (std::uint32_t position : neighbors) {
        const std::uint32_t count = reader.ReadCompressedU32(C::NormlCnt);
        const auto faces = myElementsAt.At(position);
        reader.CheckCount(count, 0.125, "new normals");
        predicted.clear();
        weights.clear();
        for (std::uint32_t f : faces) {
            const std::uint32_t* c = r.CornerPositions.data() + 3ull * f;
            auto at = [&](std::uint32_t i, int k) {
                return i < r.NumberOfPositions() ? r.Positions[3ull * i + k] : (i == newPosition ? p[k] : 0.f);
            };
            const float ax = at(c[1], 0) - at(c[0], 0), ay = at(c[1], 1) - at(c[0], 1), az = at(c[1], 2) - at(c[0], 2);
            const float bx = at(c[2], 0) - at(c[0], 0), by = at(c[2], 1) - at(c[0], 1), bz = at(c[2], 2) - at(c[0], 2);
            predicted.push_back(Normalized({ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx}));
            weights.push_back(1);
        }
        while (predicted.size() > count && predicted.size() > 1) {
            std::size_t bi = 0, bj = 1;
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
            predicted[bi] = Slerp(predicted[bi], predicted[bj], weights[bj] / (weights[bi] + weights[bj]));
            weights[bi] += weights[bj];
            predicted.erase(predicted.begin() + static_cast<std::ptrdiff_t>(bj));
            weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(bj));
        }
        const std::size_t base = r.Normals.size() / 3;
        static const std::uint32_t theNormalContexts[3] = {C::DiffNormalX, C::DiffNormalY, C::DiffNormalZ};
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::array<float, 3> start = j < predicted.size() ? predicted[j] : std::array<float, 3>{{0, 0, 0}};
            const std::array<float, 3> n =
                Normalized(ReadVectorDiff(reader, start, C::DiffNormalSign, theNormalContexts, myNormalIQ));
            r.Normals.insert(r.Normals.end(), n.begin(), n.end());
        }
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

} // namespace internal
} // namespace morva
