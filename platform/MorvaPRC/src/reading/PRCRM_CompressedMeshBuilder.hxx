// Rebuilds the triangles of a compressed tessellation record from its traversal.
#ifndef MorvaPRC_PRCRM_CompressedMeshBuilder_HeaderFile
#define MorvaPRC_PRCRM_CompressedMeshBuilder_HeaderFile

#include "reading/PRCRM_CompressedTessellation.hxx"

#include <MorvaPRC/PRCSchema_Entities.hxx>

namespace morva {
namespace internal {

// The mesh is stored as a depth-first walk over its triangles. Each connected component
// starts with a triangle of three vertices; every later triangle grows on an edge of an
// earlier one and adds one vertex: a reference to an earlier vertex, or a new point stored
// as a residual in a frame built on that edge. Edge flags say which edges of a triangle
// lead on; normal flags (or the stored normals) say which edge is left and which is right.
class PRCRM_CompressedMeshBuilder
{
public:
    // Fills Positions, Triangles, TriangleFaces, Faces (one per style) and, when the record
    // stores normals, Normals. Raises BaseError_InvalidData when the arrays do not fit.
    static void Build(const PRCRM_CompressedRecord& record, PRCSchema_TESS_Tessellation& tessellation);
};

} // namespace internal
} // namespace morva

#endif
