// Reads a compressed tessellation record (173) into its stored arrays; the mesh is rebuilt
// from them by PRCRM_CompressedMeshBuilder.
#ifndef MorvaPRC_PRCRM_CompressedTessellation_HeaderFile
#define MorvaPRC_PRCRM_CompressedTessellation_HeaderFile

#include <array>
#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader;

// The fields of a compressed tessellation as stored, in reading order.
struct PRCRM_CompressedRecord
{
    bool IsCalculated = false;
    bool HasFaces = false;
    double Tolerance = 0.0;                // quantisation step of the point residuals
    bool HasOrigin = false;                  // files before the origin array have none
    std::array<double, 3> Origin{{0, 0, 0}}; // bounding-box centre (single precision in the file)
    std::vector<std::int64_t> Points;     // 3 integers per new point: prediction residuals
    std::vector<std::int32_t> EdgeStatus; // per triangle: 0x1 right and 0x2 left neighbour follow
    std::vector<std::uint32_t> TriangleFaces; // one face index per triangle, in decoding order
    std::uint32_t NumberOfFaces = 0;
    // One bit per vertex introduction in decoding order: true takes the next entry of
    // PointReferences (an index of an earlier vertex), false the next point of Points.
    std::vector<bool> PointIsReference;
    std::vector<std::uint32_t> PointReferences;
    bool MustRecalculateNormals = false;
    std::vector<bool> NormalIsReversed; // one bit per triangle, with MustRecalculateNormals
    double CreaseAngle = 0.0;
    // Stored normals (without MustRecalculateNormals): flag bits and quantised angle pairs.
    unsigned NormalAngleBits = 0;
    std::vector<bool> NormalBinaryData;
    std::vector<std::int32_t> NormalAngles;
    std::vector<bool> IsFacePlanar;
    bool HasPointColors = false;
    std::vector<std::int32_t> PointColors;
    bool HasMultipleLineAttributes = false;
    std::vector<bool> MultipleLineAttributeOnFace;
    std::vector<std::int32_t> LineAttributes; // biased style indices, per face in order of appearance
    bool HasTexture = false;

    std::size_t NumberOfTriangles() const noexcept { return TriangleFaces.size(); }
    std::size_t NumberOfReferences() const noexcept;
};

class PRCRM_CompressedTessellation
{
public:
    // The type has been read; reads the rest of the record, its schema data excepted.
    static PRCRM_CompressedRecord Read(PRCRM_EntityReader& reader);

private:
    static void ReadNormals(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& record);
    static void ReadColorsAndLines(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& record);
    static void ReadTexture(PRCRM_EntityReader& reader, PRCRM_CompressedRecord& record);
};

} // namespace internal
} // namespace morva

#endif
