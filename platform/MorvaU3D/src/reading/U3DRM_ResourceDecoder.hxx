// Decodes the geometry blocks of U3D model resources: CLOD meshes (declaration, base mesh,
// progressive resolution updates), line sets and point sets.
#ifndef MorvaU3D_U3DRM_ResourceDecoder_HeaderFile
#define MorvaU3D_U3DRM_ResourceDecoder_HeaderFile

#include "U3DRM_DecoderSupport.hxx"
#include "U3DRM_ElementLists.hxx"

#include <MorvaU3D/U3DBase_Model.hxx>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace morva {
namespace internal {

class U3DRM_BitStreamReader;

// One resource being decoded: the resource itself and what the decoder keeps between its
// blocks (quantisation factors, the faces or lines at each position, the last indices used).
class U3DRM_ResourceDecoder
{
public:
    // Reads a declaration block (after its name) and makes the resource it declares.
    static std::unique_ptr<U3DRM_ResourceDecoder> ReadDeclaration(U3DSchema_ResourceKind kind, const std::string& name,
                                                                  U3DRM_BitStreamReader& reader);

    // Reads a base mesh continuation (after its name).
    void ReadBaseMesh(U3DRM_BitStreamReader& reader);
    // Reads a progressive mesh, line set or point set continuation (after its name).
    void ReadProgressive(U3DRM_BitStreamReader& reader);

    const std::shared_ptr<U3DSchema_ModelResource>& Resource() const noexcept { return myResource; }

private:
    U3DRM_ResourceDecoder() = default;

    std::size_t LayerCount(std::uint32_t shading) const noexcept;
    // Whether corners carry colour or texture indices (some shading uses them).
    bool HasCornerAttributes() const noexcept { return myHasDiffuse || myHasSpecular || myMaxLayers > 0; }
    std::uint32_t ReadShading(U3DRM_BitStreamReader& reader);
    void AddFaceToIndex(std::uint32_t face);
    void BuildFaceIndex();
    // Sets memory aside for what up to updates resolution updates of a mesh add.
    void ReserveForUpdates(const U3DRM_BitStreamReader& reader, std::size_t updates);
    // Sets memory aside for the shading and corner arrays of that many more faces; arrays
    // that progressive updates read at random places grow as large arrays do.
    void ReserveForFaces(std::size_t faces, bool readAtRandom);
    // One resolution update of a mesh adds a position split off an existing one: the
    // update's steps, in the order of the data, over the state of MeshUpdate.
    void ReadResolutionUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution);
    // The faces at the split position and their corners are read from memory only after
    // the values that do not need them: their loads are under way while those decode.
    void ReadSplit(U3DRM_BitStreamReader& reader, std::uint32_t resolution);
    void ReadNewValues(U3DRM_BitStreamReader& reader);
    std::uint32_t ReadNewFaceCount(U3DRM_BitStreamReader& reader);
    void TakeSplitFaces();
    void PredictFromSplit();
    // Reads every new face's values, then finds the candidate third positions and looks up
    // the local ones.
    void ReadNewFaces(U3DRM_BitStreamReader& reader, std::uint32_t resolution, std::uint32_t count);
    void FindCandidates();
    void ReadStayOrMove(U3DRM_BitStreamReader& reader);
    // A position's place among the candidate third positions (see MeshUpdate::Candidates).
    std::size_t CandidatePlace(std::uint32_t position) const noexcept;
    void MoveFaces(U3DRM_BitStreamReader& reader);
    // The colour and texture index changes of a moving face's split corner.
    void ReadMovedCornerChanges(U3DRM_BitStreamReader& reader, std::uint32_t face, std::size_t corner);
    void AddNewFaces(U3DRM_BitStreamReader& reader);
    void ReadNormalsAround(U3DRM_BitStreamReader& reader, const std::array<float, 3>& newPosition);
    // The colour indices (each once) or texture indices (with repeats) of the faces'
    // corners at position, largest first.
    // Texture indices are those of layer, from the faces that have that layer.
    void IndicesAt(std::uint32_t position, const std::vector<std::uint32_t>& cornerIndex, bool texture,
                   std::size_t layer, std::vector<std::uint32_t>& out) const;
    void ReadLineUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution);
    void ReadPointUpdate(U3DRM_BitStreamReader& reader, std::uint32_t resolution);

    // What a line or point update predicts its new attributes from: the averages of the
    // element ends that meet at the split position.
    struct SplitPrediction
    {
        std::array<float, 3> normal{{0, 0, 0}};
        std::array<float, 4> diffuse{{0, 0, 0, 0}};
        std::array<float, 4> specular{{0, 0, 0, 0}};
    };
    // The split position and the new position of a line or point update; returns the
    // elements that end at the split position.
    std::vector<std::uint32_t> ReadSplitAndPosition(U3DRM_BitStreamReader& reader, std::uint32_t resolution,
                                                    std::uint32_t& split);
    SplitPrediction PredictAtCorners(const std::vector<std::size_t>& corners) const;
    // Reads the new normals of an update, predicted by `normal`; returns how many.
    std::uint32_t ReadNewNormals(U3DRM_BitStreamReader& reader, const std::array<float, 3>& normal);
    void ReadEndAttributes(U3DRM_BitStreamReader& reader, std::uint32_t shading,
                           const std::array<float, 4>& diffusePrediction,
                           const std::array<float, 4>& specularPrediction);
    std::array<float, 3> ReadPosition(U3DRM_BitStreamReader& reader, std::uint32_t split);
    // A position or normal coded as sign bits and three quantised differences from `predicted`.
    static std::array<float, 3> ReadVectorDiff(U3DRM_BitStreamReader& reader, std::array<float, 3> predicted,
                                               std::uint32_t signContext, const std::uint32_t (&contexts)[3],
                                               float iq);
    std::array<float, 4> ReadColorDiff(U3DRM_BitStreamReader& reader, std::uint32_t signContext, float iq);
    std::array<float, 4> ReadTexCoordDiff(U3DRM_BitStreamReader& reader);
    void CheckTotals(U3DRM_BitStreamReader& reader) const;

    // A face that an update adds between the split, the new and a third position.
    struct NewFace
    {
        std::uint32_t Shading;
        std::uint8_t Orientation;
        // Whether Third was read as an index among the candidate third positions, until
        // ReadNewFaces looks it up.
        bool LocalThird;
        std::uint32_t Third;
    };
    // The colour and texture indices of a new face's corners (split, new, third).
    struct NewFaceIndices
    {
        std::array<std::uint32_t, 3> Diffuse{{U3DRM_Support::NoIndex, U3DRM_Support::NoIndex, U3DRM_Support::NoIndex}};
        std::array<std::uint32_t, 3> Specular = Diffuse;
        std::array<std::array<std::uint32_t, U3DRM_Support::MaxLayers>, 3> Tex{};
    };
    void ReadNewFaceIndices(U3DRM_BitStreamReader& reader, const NewFace& face, NewFaceIndices& indices);
    void AppendCornerIndices(const NewFace& face, const std::size_t (&order)[3], const NewFaceIndices& indices);
    // What the steps of one mesh resolution update share; kept between updates so that
    // its lists keep their memory.
    struct MeshUpdate
    {
        std::uint32_t Split = 0;
        std::uint32_t NewPosition = 0;
        // The faces at the split position, largest first: a view of its list, valid until
        // the faces move.
        U3DRM_ElementLists::View SplitFaces{nullptr, 0};
        // The other positions of the faces at the split position, largest first, each once.
        U3DRM_Support::ShortList<std::uint32_t> Candidates;
        // The candidate third positions of new faces: the candidates, then the third
        // positions of new faces as they come; largest first.
        U3DRM_Support::ShortList<std::uint32_t> LocalPositions;
        // Per face at the split position, the places of its corners after and before the
        // split corner (see CandidatePlace); RingKeys finds them: each such corner's
        // position above its index in RingPlaces.
        U3DRM_Support::ShortList<std::uint32_t> RingPlaces;
        U3DRM_Support::ShortList<std::uint64_t> RingKeys;
        // Per place, what the new faces and the faces already decided tell the stay-or-move contexts.
        U3DRM_Support::ShortList<std::uint8_t> PlaceFlags;
        std::uint32_t NewDiffuseCount = 0;
        std::uint32_t NewSpecularCount = 0;
        std::uint32_t NewTexCount = 0;
        // Read as differences; PredictFromSplit adds the predictions.
        std::vector<float> NewDiffuse, NewSpecular, NewTex;
        std::vector<NewFace> NewFaces;
        // The colour indices (each once) and texture indices (with repeats) at the split
        // position before any face moves, largest first: where the new faces' local
        // indices point.
        std::vector<std::uint32_t> SplitDiffuse, SplitSpecular;
        std::array<std::vector<std::uint32_t>, U3DRM_Support::MaxLayers> SplitTex;
        // The faces at the split position that move and those that stay, largest first.
        U3DRM_Support::ShortList<std::uint32_t> MoveFaces, StayFaces;
        std::vector<std::uint32_t> Scratch, Scratch2;
    };

    std::shared_ptr<U3DSchema_ModelResource> myResource;
    MeshUpdate myUpdate;
    bool myHasDiffuse = false;
    bool myHasSpecular = false;
    std::size_t myMaxLayers = 0;
    std::uint32_t myDeclaredNormals = 0;
    std::uint32_t myDeclaredDiffuse = 0;
    std::uint32_t myDeclaredSpecular = 0;
    std::uint32_t myDeclaredTexCoords = 0;
    float myPositionIQ = 1;
    float myNormalIQ = 1;
    float myTexCoordIQ = 1;
    float myDiffuseIQ = 1;
    float mySpecularIQ = 1;
    bool myBaseRead = false;

    // Texture coordinate index per corner and layer (corner * myMaxLayers + layer).
    std::vector<std::uint32_t> myCornerTexCoords;
    // Elements using each position, largest element index first; built when first needed.
    U3DRM_ElementLists myElementsAt;
    bool myIndexBuilt = false;
    // The indices used at the split, new and third corner of the previous new face.
    std::array<std::uint32_t, 3> myLastDiffuse{{0, 0, 0}};
    std::array<std::uint32_t, 3> myLastSpecular{{0, 0, 0}};
    std::array<std::array<std::uint32_t, U3DRM_Support::MaxLayers>, 3> myLastTexCoord{};
};

} // namespace internal
} // namespace morva

#endif
