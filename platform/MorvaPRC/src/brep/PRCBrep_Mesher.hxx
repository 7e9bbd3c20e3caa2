// Meshes a read B-rep body into triangles, as a tessellation the conversion places and
// colours like any other.
#ifndef MorvaPRC_PRCBrep_Mesher_HeaderFile
#define MorvaPRC_PRCBrep_Mesher_HeaderFile

#include "brep/PRCBrep_Entities.hxx"

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <chrono>
#include <memory>
#include <string>

namespace morva {
namespace internal {

class PRCBrep_Mesher
{
public:
    struct Settings
    {
        double RelativeDeflection = 0.001; // chord height over the size (part, else body)
        double AngleRadians = 0.35;        // largest angle between neighbouring normals
        double Tolerance = 1e-6;           // model-space tolerance of the B-rep
        double Size = 0.0;                 // the part's size; 0: the body's own
        // Damaged surfaces can send the mesher's Delaunay step into an endless search; a face
        // not meshed in this time is left out with a warning. Real faces take milliseconds.
        std::chrono::milliseconds FaceBudget{10000};
    };

    // The mesh settings from a file structure's chord ratio and angle (degrees) and its
    // context's tolerance, each kept within bounds that give a smooth mesh of a sane size.
    static Settings FromFileStructure(const PRCSchema_ASM_FileStructure& fs, const PRCBrep_Context* context);

    // The triangles of all faces of the body that can be built (Positions, Normals, Triangles),
    // to a chord height of RelativeDeflection times Size (or the body's size when Size is 0).
    // A face that cannot be built or meshed is left out with a warning through the logger that
    // names `partName` and the face's kind.
    static PRCSchema_TESS_Tessellation Mesh(const PRCBrep_Body& body, const Settings& settings,
                                            const std::string& partName);

    // The mesh of a representation item's exact body, made once per body of the file structure
    // (parts used many times share it); null when the item has no exact body or no face of it
    // gives triangles. `partSize` (0 when unknown) sets the chord height of all the part's
    // bodies alike.
    static std::shared_ptr<const PRCSchema_TESS_Tessellation> MeshItem(const PRCSchema_ASM_FileStructure& fs,
                                                                        const PRCSchema_RI_RepresentationItem& item,
                                                                        const std::string& partName,
                                                                        double partSize);
};

} // namespace internal
} // namespace morva

#endif
