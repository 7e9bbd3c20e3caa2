// Expands stored TESS_3D and wire tessellations into plain vertex, normal, triangle and polyline arrays.
#ifndef MorvaPRC_PRCRM_TessellationExpander_HeaderFile
#define MorvaPRC_PRCRM_TessellationExpander_HeaderFile

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_TessellationExpander
{
public:
    // Points described by a face's triangulated sizes (the count of its vertex colours).
    static std::uint64_t NumberOfFacePoints(const PRCSchema_TESS_Face& face);
    // Points listed by a wire index array, and the number of wires when asked.
    static std::uint64_t NumberOfWirePoints(const std::vector<std::uint32_t>& wireIndices,
                                            std::uint64_t* numberOfWires = nullptr);

    // Fills Positions, Normals, Triangles and (when faces store them) VertexColors from the
    // stored arrays and faces. A corner with its own normal or colour becomes its own vertex
    // (deduplicated by vertex, normal and colour). Raises BaseError_InvalidData for indices
    // outside the arrays.
    static void ExpandTess3D(PRCSchema_TESS_Tessellation& tessellation);
    // Fills Positions, Polylines and VertexColors of a wire tessellation; a wire without
    // indices is one polyline through its points in order.
    static void ExpandWire(PRCSchema_TESS_Tessellation& tessellation);
};

} // namespace internal
} // namespace morva

#endif
