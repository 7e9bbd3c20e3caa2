// The boundary curves of compressed B-rep faces: lines and circle arcs between two vertices,
// as read or as implied by the opposite side of an iso face, and their conversion to edges.
#ifndef MorvaPRC_PRCBrep_CompressedCurve_HeaderFile
#define MorvaPRC_PRCBrep_CompressedCurve_HeaderFile

#include "brep/PRCBrep_Entities.hxx"
#include "reading/PRCRM_Vector3.hxx"

#include <memory>
#include <vector>

namespace morva {
namespace internal {

struct PRCBrep_CompressedCurve
{
    enum class Kind {
        Line,
        Arc,
        // An edge of an iso NURBS patch: the B-spline of the patch's boundary row of points.
        Spline,
        // Curves whose shape is not rebuilt, only their ends: faces around them still read, but
        // a face bounded by one is not built. A Hermite spline (its inner points and tangents
        // are not followed), or a circle whose data give no arc (its ends not on one radius
        // about its centre, an implied side that does not fit).
        Hermite,
        Unbuilt
    };

    Kind Type = Kind::Line;
    PRCRM_Vector3 Start;
    PRCRM_Vector3 End;
    // Arcs: the centre, the unit normal about which the arc turns from Start to End, and the
    // angle it turns (2 pi for a full circle).
    PRCRM_Vector3 Centre;
    PRCRM_Vector3 Normal;
    double Sweep = 0.0;
    // Splines: degree, poles (x, y, z each) and the full knot vector.
    int Degree = 0;
    std::vector<double> Poles;
    std::vector<double> Knots;

    double Radius() const noexcept { return (Start - Centre).Length(); }

    // False when the points do not make an arc (coincident or aligned).
    static bool ArcThrough(const PRCRM_Vector3& start, const PRCRM_Vector3& middle, const PRCRM_Vector3& end,
                           PRCBrep_CompressedCurve& arc);
    // The arc about `centre` from `start` to `end`; `overHalfTurn` picks the longer one. False
    // when the ends are opposite, on the centre or further than `tolerance` from one circle.
    static bool ArcAbout(const PRCRM_Vector3& start, const PRCRM_Vector3& end, const PRCRM_Vector3& centre,
                         bool overHalfTurn, double tolerance, PRCBrep_CompressedCurve& arc);
    // The full circle about `centre` through `start`, turning about `normal` (normalised
    // here). False when the normal has no direction or the start lies on the centre.
    static bool FullCircle(const PRCRM_Vector3& start, const PRCRM_Vector3& centre, const PRCRM_Vector3& normal,
                           PRCBrep_CompressedCurve& arc);
    // The point of an arc `angle` along from its start.
    PRCRM_Vector3 PointAt(double angle) const;
    // The point halfway along an arc.
    PRCRM_Vector3 Middle() const { return PointAt(Sweep / 2.0); }
    // The angle from `from` to `to` (both perpendicular to the unit `normal`), turning about
    // `normal`, in [0, 2 pi).
    static double AngleAbout(const PRCRM_Vector3& from, const PRCRM_Vector3& to, const PRCRM_Vector3& normal);

    // Sets `t` to the placement whose axes are the unit vectors x, y, z at `origin`.
    static void Place(PRCSchema_Transformation& t, const PRCRM_Vector3& x, const PRCRM_Vector3& y,
                      const PRCRM_Vector3& z, const PRCRM_Vector3& origin);

    // The curve as an edge of the exact B-rep: lines become two-point polylines, arcs placed
    // circles trimmed to their sweep. Null for an unbuilt curve.
    std::shared_ptr<const PRCBrep_Edge> ToEdge() const;
};

} // namespace internal
} // namespace morva

#endif
