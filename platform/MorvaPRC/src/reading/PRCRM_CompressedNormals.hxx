// Decodes the stored normals of a compressed tessellation while its triangles are rebuilt.
#ifndef MorvaPRC_PRCRM_CompressedNormals_HeaderFile
#define MorvaPRC_PRCRM_CompressedNormals_HeaderFile

#include "reading/PRCRM_CompressedTessellation.hxx"
#include "reading/PRCRM_Vector3.hxx"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace morva {
namespace internal {

// Normals are stored as angle pairs in a frame of the triangle that first needs them, with
// flag bits that say, per vertex, whether it has several normals and which frame axes are
// reversed. A planar face stores one normal, at the first corner of its first triangle.
class PRCRM_CompressedNormals
{
public:
    PRCRM_CompressedNormals(const PRCRM_CompressedRecord& record, std::size_t numberOfVertices);

    // Gives the normal index of each corner of a triangle (corners and points in decoding
    // order) and returns whether the triangle's winding is the reverse of its normal.
    bool Triangle(std::size_t triangle, const std::array<std::uint32_t, 3>& corners,
                  const std::array<PRCRM_Vector3, 3>& points, std::array<std::uint32_t, 3>& normals);

    const std::vector<PRCRM_Vector3>& Normals() const noexcept { return myNormals; }

private:
    enum class VertexState : std::uint8_t { New, Single, Several };

    // The normal of a vertex met for the first time: its flag bits, then its angles.
    std::uint32_t FirstNormal(std::uint32_t vertex, const std::array<PRCRM_Vector3, 3>& points);
    // The normal of a vertex with several normals: an earlier one, or a new one.
    std::uint32_t NextOfSeveral(std::uint32_t vertex, const std::array<PRCRM_Vector3, 3>& points);
    std::uint32_t Decode(bool reversed, bool xReversed, bool yReversed, const std::array<PRCRM_Vector3, 3>& points);
    std::uint32_t FaceNormal(std::uint32_t face, std::uint32_t firstCorner, const std::array<PRCRM_Vector3, 3>& points);
    bool Bit();

    const PRCRM_CompressedRecord& myRecord;
    double myAngleScale = 0.0;
    std::size_t myBit = 0;
    std::size_t myAngle = 0;
    std::vector<PRCRM_Vector3> myNormals;
    std::vector<VertexState> myStates;
    std::vector<std::uint32_t> mySingle;
    std::vector<std::vector<std::uint32_t>> mySeveral;
    std::unordered_map<std::uint32_t, std::uint32_t> myFaceNormal; // planar faces whose normal is known
};

} // namespace internal
} // namespace morva

#endif
