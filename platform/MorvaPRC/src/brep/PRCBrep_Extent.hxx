// The size of the exact bodies a part's items show, estimated from their data before any face
// is built, so that all bodies of a part are meshed to the same chord height.
#ifndef MorvaPRC_PRCBrep_Extent_HeaderFile
#define MorvaPRC_PRCBrep_Extent_HeaderFile

#include "brep/PRCBrep_Entities.hxx"

#include <vector>

namespace morva {
namespace internal {

class PRCBrep_Extent
{
public:
    // The diagonal of the box around the control points of NURBS faces and the vertices of
    // edges of all bodies the items (and their sets) show; 0 when none of them tells.
    static double OfItems(const PRCSchema_ASM_FileStructure& fs,
                          const std::vector<PRCSchema_RI_RepresentationItem>& items);
};

} // namespace internal
} // namespace morva

#endif
