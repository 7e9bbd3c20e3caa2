// Arcs from the data compressed B-rep stores (three points, or centre and ends) and their edges.
#include "brep/PRCBrep_CompressedCurve.hxx"

#include <cmath>

namespace morva {
namespace internal {

namespace {

// Below this (relative to the radius squared) two radii are taken as parallel.
constexpr double ParallelRadii = 1e-12;

} // namespace

// Writes the twelve matrix entries and nothing else; callers set HasTransformation themselves. The
// axes are taken as given, so they must already be unit length and mutually perpendicular.
void PRCBrep_CompressedCurve::Place(PRCSchema_Transformation& t, const PRCRM_Vector3& x, const PRCRM_Vector3& y,
                                    const PRCRM_Vector3& z, const PRCRM_Vector3& origin)
{
    // Rows of a 3 x 4 matrix whose columns are the axes and the origin.
    const PRCRM_Vector3 columns[4] = {x, y, z, origin};
    for (int c = 0; c < 4; ++c) {
        // Storage is row by row, four entries to a row, so the origin (c = 3) lands in entries 3,
        // 7 and 11.
        t.Matrix[0 * 4 + c] = columns[c].X;
        t.Matrix[1 * 4 + c] = columns[c].Y;
        t.Matrix[2 * 4 + c] = columns[c].Z;
    }
}

double PRCBrep_CompressedCurve::AngleAbout(const PRCRM_Vector3& from, const PRCRM_Vector3& to,
                                           const PRCRM_Vector3& normal)
{
    // Both arguments carry the factor |from| * |to|, which cancels in the quotient, so the vectors
    // need not be unit length.
    double angle = std::atan2(from.Cross(to).Dot(normal), from.Dot(to));
    if (angle < 0.0) {
        angle += 2.0 * M_PI;
    }
    return angle;
}

bool PRCBrep_CompressedCurve::ArcThrough(const PRCRM_Vector3& start, const PRCRM_Vector3& middle,
                                         const PRCRM_Vector3& end, PRCBrep_CompressedCurve& arc)
{
    const PRCRM_Vector3 a = start - middle;
    const PRCRM_Vector3 b = end - middle;
    const PRCRM_Vector3 n = a.Cross(b);
    const double nn = n.Dot(n);
    // Compares the squared sine of the angle between the chords, so the test does not depend on
    // the model's scale. Written as a negated "greater" so that NaN and coincident points (0 > 0)
    // are rejected too, before `arc` is touched.
    if (!(nn > ParallelRadii * a.Dot(a) * b.Dot(b))) {
        return false;
    }
    arc.Type = Kind::Arc;
    arc.Start = start;
    arc.End = end;
    // The circumcentre of the three points.
    arc.Centre = middle + (n.Cross(a) * b.Dot(b) + b.Cross(n) * a.Dot(a)) * (1.0 / (2.0 * nn));
    // Turning from start through middle to end: the chords turn about the normal.
    arc.Normal = (middle - start).Cross(end - middle);
    arc.Normal.Normalize();
    // For (1, 0, 0), (0, 1, 0), (-1, 0, 0) the centre is the origin, the normal +Z and the sweep
    // pi.
    arc.Sweep = AngleAbout(start - arc.Centre, end - arc.Centre, arc.Normal);
    if (arc.Sweep == 0.0) {
        arc.Sweep = 2.0 * M_PI;
    }
    return true;
}

bool PRCBrep_CompressedCurve::ArcAbout(const PRCRM_Vector3& start, const PRCRM_Vector3& end,
                                       const PRCRM_Vector3& centre, bool overHalfTurn, double tolerance,
                                       PRCBrep_CompressedCurve& arc)
{
    const PRCRM_Vector3 a = start - centre;
    const PRCRM_Vector3 b = end - centre;
    PRCRM_Vector3 n = a.Cross(b);
    // Opposite or coincident ends leave the cross product without a direction, so no plane can be
    // chosen; a closed circle has to come through FullCircle, which is given its normal.
    if (std::abs(a.Length() - b.Length()) > tolerance || !(n.Dot(n) > ParallelRadii * a.Dot(a) * b.Dot(b)) ||
        !n.Normalize()) {
        return false;
    }
    arc.Type = Kind::Arc;
    arc.Start = start;
    arc.End = end;
    arc.Centre = centre;
    // Flipping the normal selects the complementary arc: from (1, 0, 0) to (0, 1, 0) about the
    // origin the sweep is pi/2 about +Z, but 3 pi/2 about -Z.
    arc.Normal = overHalfTurn ? -n : n;
    arc.Sweep = AngleAbout(a, b, arc.Normal);
    return true;
}

bool PRCBrep_CompressedCurve::FullCircle(const PRCRM_Vector3& start, const PRCRM_Vector3& centre,
                                         const PRCRM_Vector3& normal, PRCBrep_CompressedCurve& arc)
{
    arc.Type = Kind::Arc;
    arc.Start = start;
    arc.Centre = centre;
    arc.Normal = normal;
    arc.Sweep = 2.0 * M_PI;
    // Checked after the fields are filled in, so on false `arc` has already been changed.
    return arc.Normal.Normalize() && arc.Radius() > 0.0;
}

PRCRM_Vector3 PRCBrep_CompressedCurve::PointAt(double angle) const
{
    // Start turned about the normal by `angle` (Rodrigues' rotation; the radius is
    // perpendicular to the normal).
    const PRCRM_Vector3 r = Start - Centre;
    return Centre + r * std::cos(angle) + Normal.Cross(r) * std::sin(angle);
}

std::shared_ptr<const PRCBrep_Edge> PRCBrep_CompressedCurve::ToEdge() const
{
    auto curve = std::make_shared<PRCBrep_Curve>();
    if (Type == Kind::Line) {
        curve->Type = PRCBrep_Type::CRV_PolyLine;
        curve->Points = {Start.X, Start.Y, Start.Z, End.X, End.Y, End.Z};
    } else if (Type == Kind::Arc) {
        const double radius = Radius();
        PRCRM_Vector3 x = Start - Centre;
        if (!(radius > 0.0) || !x.Normalize()) {
            return nullptr;
        }
        curve->Type = PRCBrep_Type::CRV_Circle;
        curve->Values = {radius};
        curve->HasTransformation = true;
        // The x axis points at Start, so the angle 0 falls on Start and the range below can run
        // from 0 to Sweep.
        Place(curve->Transformation, x, Normal.Cross(x), Normal, Centre);
        curve->Parameterization.Min = 0.0;
        curve->Parameterization.Max = Sweep;
    } else if (Type == Kind::Spline) {
        curve->Type = PRCBrep_Type::CRV_NURBS;
        curve->Degree = Degree;
        curve->Points = Poles;
        curve->Knots = Knots;
    } else {
        // Hermite and Unbuilt curves end here; ToLoops turns the null into the face's
        // UnbuiltReason.
        return nullptr;
    }
    auto edge = std::make_shared<PRCBrep_Edge>();
    edge->Curve = curve;
    // The edge keeps the curve's own direction; a side that runs it backwards is expressed by its
    // co-edge's Orientation.
    edge->HasStart = edge->HasEnd = true;
    edge->Start = {Start.X, Start.Y, Start.Z};
    edge->End = {End.X, End.Y, End.Z};
    return edge;
}

} // namespace internal
} // namespace morva
