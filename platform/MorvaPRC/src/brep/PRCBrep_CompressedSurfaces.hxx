// Turns compressed faces into B-rep faces: the analytic surface follows from the few values
// the face stores and from its boundary, the boundary becomes the face's loops.
#ifndef MorvaPRC_PRCBrep_CompressedSurfaces_HeaderFile
#define MorvaPRC_PRCBrep_CompressedSurfaces_HeaderFile

#include "brep/PRCBrep_CompressedTrimReader.hxx"

#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCBrep_CompressedSurfaces
{
public:
    // `tolerance`: how far boundary points may lie from the surface their face's data give
    // (they are quantised); a face whose boundary does not fit is left unbuilt.
    explicit PRCBrep_CompressedSurfaces(double tolerance) : myTolerance(tolerance) {}

    // Iso faces: the surface is implied by the sides. Each fills in the implied sides of
    // `boundary` (the parallel of the opposite side), then the face; a face whose sides do not
    // make its surface is left unbuilt with the reason.
    void IsoPlane(const PRCRM_Vector3& normal, PRCBrep_CompressedIsoBoundary& boundary, PRCBrep_Face& face) const;
    void IsoCylinder(PRCBrep_CompressedIsoBoundary& boundary, PRCBrep_Face& face) const;
    void IsoTorus(bool firstSideIsMajor, PRCBrep_CompressedIsoBoundary& boundary, PRCBrep_Face& face) const;
    // A whole NURBS patch: its corners must be the face's; its new sides that are its own
    // edges become the patch's boundary B-splines.
    void IsoNurbs(const std::shared_ptr<const PRCBrep_Surface>& patch, PRCBrep_CompressedIsoBoundary& boundary,
                  PRCBrep_Face& face) const;

    // Analytic faces: the surface's position is stored, its size follows from the loops.
    using Loops = std::vector<PRCBrep_CompressedLoop>;
    void AnaPlane(const PRCRM_Vector3& normal, const Loops& loops, PRCBrep_Face& face) const;
    void AnaCylinder(const PRCRM_Vector3& axisPoint, PRCRM_Vector3 direction, const Loops& loops,
                     PRCBrep_Face& face) const;
    void AnaCone(const PRCRM_Vector3& axisPoint, const PRCRM_Vector3& apex, const Loops& loops,
                 PRCBrep_Face& face) const;
    void AnaSphere(const PRCRM_Vector3& centre, const Loops& loops, PRCBrep_Face& face) const;
    void AnaTorus(const PRCRM_Vector3& centre, const PRCRM_Vector3& majorAxis, const PRCRM_Vector3& minorAxis,
                  const Loops& loops, PRCBrep_Face& face) const;
    // A face whose surface was read whole (NURBS, a generic surface), bounded by `loops`.
    static void Trimmed(const Loops& loops, PRCBrep_Face& face);

    // The unit normal (x, y, z) of a plane stored as x, y and the sign of z.
    static PRCRM_Vector3 PlaneNormal(double x, double y, bool positiveZ);

private:
    double myTolerance;
};

} // namespace internal
} // namespace morva

#endif
