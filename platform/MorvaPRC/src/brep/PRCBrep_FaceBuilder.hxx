// Builds an Open CASCADE face from a read B-rep face: its surface, bounded by its loops or,
// without loops, by its parameter domain.
#ifndef MorvaPRC_PRCBrep_FaceBuilder_HeaderFile
#define MorvaPRC_PRCBrep_FaceBuilder_HeaderFile

#include "brep/PRCBrep_Entities.hxx"

#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>

#include <string>

namespace morva {
namespace internal {

class PRCBrep_FaceBuilder
{
public:
    // False when the face cannot be built: `kind` names the face's surface kind and `why`
    // what stopped it. `surface` is the face's surface, whose parameters its mesh's nodes have.
    static bool Build(const PRCBrep_Face& face, double tolerance, TopoDS_Face& result,
                      Handle(Geom_Surface)& surface, std::string& kind, std::string& why);
};

} // namespace internal
} // namespace morva

#endif
