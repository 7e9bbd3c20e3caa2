// Surfaces of compressed faces from their stored values and boundaries.
//
// Iso faces are bounded by four iso-parameter curves of their surface: two stored, the two
// opposite ones implied. An implied side is the parallel of its opposite side through the
// face's other corners: a line stays a line; an arc about the surface's axis (a plane's or
// cylinder's arc, a torus' major circle) becomes the arc about the same axis at the implied
// side's height; a torus' minor circle becomes the minor circle through the implied side's
// ends. An implied arc turns as far as its opposite side.
#include "brep/PRCBrep_CompressedSurfaces.hxx"

#include <algorithm>
#include <array>
#include <cmath>

namespace morva {
namespace internal {

namespace {

using Kind = PRCBrep_CompressedCurve::Kind;
// Implied arcs turn about as far as their opposite side: their ends need not lie on the same
// radii (a plane's side parallel to a chord), but an arc turning the other way round (about
// 2 pi minus the opposite's angle) is wrong.
constexpr double SweepTolerance = M_PI / 4;

void Place(PRCBrep_Surface& surface, PRCRM_Vector3 x, PRCRM_Vector3 z, const PRCRM_Vector3& origin)
{
    z.Normalize();
    x = x - z * x.Dot(z);
    if (!x.Normalize()) {
        x = PRCRM_Vector3::AnyPerpendicular(z);
    }
    surface.HasTransformation = true;
    PRCBrep_CompressedCurve::Place(surface.Transformation, x, z.Cross(x), z, origin);
}

std::shared_ptr<PRCBrep_Surface> Analytic(std::uint32_t type, std::vector<double> values)
{
    auto surface = std::make_shared<PRCBrep_Surface>();
    surface->Type = type;
    surface->Values = std::move(values);
    return surface;
}

// The distance of `p` from the line through `origin` along the unit `axis`, and its height.
double Radial(const PRCRM_Vector3& p, const PRCRM_Vector3& origin, const PRCRM_Vector3& axis, double* height = nullptr)
{
    const PRCRM_Vector3 q = p - origin;
    const double h = q.Dot(axis);
    if (height) {
        *height = h;
    }
    return (q - axis * h).Length();
}

// Points a side must share with its surface: its ends, and an arc's middle (an arc that is
// not on the surface would bound no face).
void SidePoints(const PRCBrep_CompressedSide& side, std::vector<PRCRM_Vector3>& points)
{
    points.push_back(side.From());
    points.push_back(side.To());
    if (side.Curve->Type == Kind::Arc) {
        points.push_back(side.Curve->Middle());
    }
}

// The stored sides' points (the implied ones are built on the surface).
std::vector<PRCRM_Vector3> Corners(const PRCBrep_CompressedIsoBoundary& boundary)
{
    std::vector<PRCRM_Vector3> points;
    for (int s = 0; s < 4; ++s) {
        if (boundary.Implied[s]) {
            points.push_back(boundary.Sides[s].From());
        } else {
            SidePoints(boundary.Sides[s], points);
        }
    }
    return points;
}

std::vector<PRCRM_Vector3> Vertices(const PRCBrep_CompressedSurfaces::Loops& loops)
{
    std::vector<PRCRM_Vector3> points;
    for (const auto& loop : loops) {
        for (const auto& side : loop.Sides) {
            SidePoints(side, points);
        }
    }
    return points;
}

// How an implied side follows from its opposite arc: as the arc about the surface's axis
// through its ends, or as a torus' minor circle through them.
struct ArcRule
{
    bool Minor = false;
    PRCRM_Vector3 Centre; // on the axis
    PRCRM_Vector3 Axis;   // unit
    double Major = 0.0;   // minor circles: the torus' major radius
};

// The normal about which a side turns as its loop runs it.
PRCRM_Vector3 TurningNormal(const PRCBrep_CompressedSide& side)
{
    return side.Reversed ? -side.Curve->Normal : side.Curve->Normal;
}

// The arc about the rule's axis through the implied side's ends, at first turning against
// `opposite` (FinishArc settles the sense);
// false when its ends are not at one height and one distance from the axis.
bool ArcAboutAxis(const PRCBrep_CompressedSide& opposite, const ArcRule& rule, PRCBrep_CompressedCurve& implied,
                  double tolerance)
{
    const PRCRM_Vector3 n = TurningNormal(opposite).Dot(rule.Axis) < 0.0 ? -rule.Axis : rule.Axis;
    double h0 = 0.0;
    double h1 = 0.0;
    const double r0 = Radial(implied.Start, rule.Centre, n, &h0);
    const double r1 = Radial(implied.End, rule.Centre, n, &h1);
    if (std::abs(h0 - h1) > tolerance || std::abs(r0 - r1) > tolerance || !(r0 > tolerance)) {
        return false;
    }
    implied.Centre = rule.Centre + n * h0;
    implied.Normal = -n;
    return true;
}

// The minor circle of the torus through the implied side's ends, at first turning against
// `opposite`.
bool MinorCircle(const PRCBrep_CompressedSide& opposite, const ArcRule& rule, PRCBrep_CompressedCurve& implied,
                 double tolerance)
{
    const auto radial = [&](const PRCRM_Vector3& p) {
        PRCRM_Vector3 q = p - rule.Centre;
        q = q - rule.Axis * q.Dot(rule.Axis);
        q.Normalize();
        return q;
    };
    const double sense = TurningNormal(opposite).Dot(rule.Axis.Cross(radial(opposite.Curve->Centre))) < 0.0 ? -1.0 : 1.0;
    const PRCRM_Vector3 r = radial(implied.Start);
    implied.Centre = rule.Centre + r * rule.Major;
    implied.Normal = rule.Axis.Cross(r) * -sense;
    // Its end must lie in the plane of the circle, at the same distance from its centre.
    return std::abs((implied.End - implied.Centre).Dot(implied.Normal)) <= tolerance &&
           std::abs((implied.End - implied.Centre).Length() - implied.Radius()) <= tolerance;
}

// Completes an implied arc and checks that it turns about as far as its opposite side. It
// turns against the opposite side where that side was moved (a cylinder's, a torus' arcs);
// where it was turned through half a turn (the far end of a strip across a disk) it turns
// the same way.
bool FinishArc(const PRCBrep_CompressedCurve& opposite, PRCBrep_CompressedCurve& implied)
{
    implied.Type = Kind::Arc;
    for (int sense = 0; sense < 2; ++sense) {
        implied.Sweep = PRCBrep_CompressedCurve::AngleAbout(implied.Start - implied.Centre,
                                                            implied.End - implied.Centre, implied.Normal);
        if (std::abs(implied.Sweep - opposite.Sweep) <= SweepTolerance) {
            return true;
        }
        implied.Normal = -implied.Normal;
    }
    return false;
}

// Fills in the implied sides from their opposite ones (`rules` by opposite side); false when
// one does not fit.
bool ImplySides(PRCBrep_CompressedIsoBoundary& boundary, const ArcRule rules[2], double tolerance)
{
    for (int s = 2; s < 4; ++s) {
        if (!boundary.Implied[s]) {
            continue;
        }
        const PRCBrep_CompressedSide& opposite = boundary.Sides[s - 2];
        PRCBrep_CompressedCurve& implied = *boundary.Sides[s].Curve;
        if (opposite.Curve->Type == Kind::Line) {
            implied.Type = Kind::Line;
            continue;
        }
        const ArcRule& rule = rules[s - 2];
        const bool fits = opposite.Curve->Type == Kind::Arc &&
                          (rule.Minor ? MinorCircle(opposite, rule, implied, tolerance)
                                      : ArcAboutAxis(opposite, rule, implied, tolerance));
        if (!fits || !FinishArc(*opposite.Curve, implied)) {
            implied.Type = Kind::Unbuilt;
            return false;
        }
    }
    return true;
}

// The diagonal of the box around a loop's sides (arcs by their quarter points).
double Span(const PRCBrep_CompressedLoop& loop)
{
    PRCRM_Vector3 low{1e300, 1e300, 1e300};
    PRCRM_Vector3 high{-1e300, -1e300, -1e300};
    const auto add = [&](const PRCRM_Vector3& p) {
        low = {std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z)};
        high = {std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z)};
    };
    for (const auto& side : loop.Sides) {
        const PRCBrep_CompressedCurve& c = *side.Curve;
        add(c.Start);
        add(c.End);
        if (c.Type == Kind::Arc) {
            for (int quarter = 1; quarter < 4; ++quarter) {
                add(c.PointAt(c.Sweep * quarter / 4.0));
            }
        }
    }
    return (high - low).Length();
}

// Built loops run counterclockwise about the surface's normal: a stored loop that runs the
// other way is run backwards. The face builder takes the first loop as the outer one, so the
// widest loop goes first (the stored order does not say).
bool ToLoops(const PRCBrep_CompressedSurfaces::Loops& stored, PRCBrep_Face& face)
{
    PRCBrep_CompressedSurfaces::Loops loops = stored;
    const auto widest = std::max_element(loops.begin(), loops.end(), [](const auto& a, const auto& b) {
        return Span(a) < Span(b);
    });
    if (widest != loops.end()) {
        std::rotate(loops.begin(), widest, widest + 1);
    }
    for (const auto& loop : loops) {
        auto built = std::make_shared<PRCBrep_Loop>();
        std::vector<PRCBrep_CompressedSide> sides = loop.Sides;
        if (!loop.WithSurface) {
            std::reverse(sides.begin(), sides.end());
            for (auto& side : sides) {
                side.Reversed = !side.Reversed;
            }
        }
        for (const auto& side : sides) {
            auto coEdge = std::make_shared<PRCBrep_CoEdge>();
            coEdge->Edge = side.Curve->ToEdge();
            if (!coEdge->Edge) {
                face.UnbuiltReason = side.Curve->Type == Kind::Hermite
                                         ? "a boundary curve the reader does not rebuild (a Hermite spline)"
                                         : "a boundary circle whose data give no arc, or a side of an unbuilt "
                                           "iso face";
                face.Loops.clear();
                return false;
            }
            coEdge->Orientation = side.Reversed ? -1 : 1;
            built->CoEdges.push_back(coEdge);
        }
        face.Loops.push_back(built);
    }
    face.IsTrimmed = true;
    return true;
}

void Finish(std::shared_ptr<PRCBrep_Surface> surface, const PRCBrep_CompressedSurfaces::Loops& loops,
            PRCBrep_Face& face)
{
    if (ToLoops(loops, face)) {
        face.Surface = std::move(surface);
    }
}

void Finish(std::shared_ptr<PRCBrep_Surface> surface, const PRCBrep_CompressedIsoBoundary& boundary,
            PRCBrep_Face& face)
{
    PRCBrep_CompressedLoop loop;
    loop.Sides.assign(std::begin(boundary.Sides), std::end(boundary.Sides));
    loop.WithSurface = boundary.WithSurface;
    Finish(std::move(surface), PRCBrep_CompressedSurfaces::Loops{loop}, face);
}

constexpr const char* OffSurface = "its boundary does not lie on the surface its data give";
constexpr const char* ImpliedMisfit = "its implied sides do not fit its stored ones";
constexpr const char* NoLoops = "an analytic face without loops (nothing bounds it)";

// Whether every point's deviation from a surface stays within `tolerance`.
template <typename Deviation>
bool AllWithin(const std::vector<PRCRM_Vector3>& points, double tolerance, Deviation deviation)
{
    return std::all_of(points.begin(), points.end(),
                       [&](const PRCRM_Vector3& p) { return std::abs(deviation(p)) <= tolerance; });
}

// A point's distance from the plane through `origin` with the unit `normal`, signed.
auto PlaneDeviation(const PRCRM_Vector3& origin, const PRCRM_Vector3& normal)
{
    return [=](const PRCRM_Vector3& p) { return (p - origin).Dot(normal); };
}

// The plane through `origin` with the unit `normal`.
std::shared_ptr<PRCBrep_Surface> PlaneThrough(const PRCRM_Vector3& origin, const PRCRM_Vector3& normal)
{
    auto plane = Analytic(PRCBrep_Type::SURF_Plane, {});
    Place(*plane, PRCRM_Vector3::AnyPerpendicular(normal), normal, origin);
    return plane;
}

// A point's distance from a torus' surface, signed.
auto TorusDeviation(const PRCRM_Vector3& centre, const PRCRM_Vector3& axis, double major, double minor)
{
    return [=](const PRCRM_Vector3& p) {
        double h = 0.0;
        const double rho = Radial(p, centre, axis, &h);
        return std::hypot(rho - major, h) - minor;
    };
}

template <typename Value>
double Mean(const std::vector<PRCRM_Vector3>& points, Value value)
{
    double sum = 0.0;
    for (const auto& p : points) {
        sum += value(p);
    }
    return points.empty() ? 0.0 : sum / double(points.size());
}

} // namespace

PRCRM_Vector3 PRCBrep_CompressedSurfaces::PlaneNormal(double x, double y, bool positiveZ)
{
    const double zz = 1.0 - x * x - y * y;
    const double z = zz > 0.0 ? std::sqrt(zz) : 0.0;
    PRCRM_Vector3 n{x, y, positiveZ ? z : -z};
    n.Normalize();
    return n;
}

void PRCBrep_CompressedSurfaces::IsoPlane(const PRCRM_Vector3& normal, PRCBrep_CompressedIsoBoundary& boundary,
                                          PRCBrep_Face& face) const
{
    const PRCRM_Vector3 origin = boundary.Sides[0].From();
    if (!AllWithin(Corners(boundary), myTolerance, PlaneDeviation(origin, normal))) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    // Arcs in the plane turn about its normal.
    ArcRule rules[2];
    for (int s = 0; s < 2; ++s) {
        rules[s].Centre = boundary.Sides[s].Curve->Centre;
        rules[s].Axis = normal;
    }
    if (!ImplySides(boundary, rules, myTolerance)) {
        face.UnbuiltReason = ImpliedMisfit;
        return;
    }
    Finish(PlaneThrough(origin, normal), boundary, face);
}

void PRCBrep_CompressedSurfaces::IsoCylinder(PRCBrep_CompressedIsoBoundary& boundary, PRCBrep_Face& face) const
{
    // One stored side is a circle arc about the axis, the other a line along it; the line
    // gives the axis' direction more closely than a short arc does.
    const int arcSide = boundary.Sides[0].Curve->Type == Kind::Arc ? 0 : 1;
    const PRCBrep_CompressedCurve& arc = *boundary.Sides[arcSide].Curve;
    const PRCBrep_CompressedCurve& line = *boundary.Sides[1 - arcSide].Curve;
    ArcRule rule;
    rule.Centre = arc.Centre;
    rule.Axis = line.End - line.Start;
    if (arc.Type != Kind::Arc || line.Type != Kind::Line || !rule.Axis.Normalize()) {
        face.UnbuiltReason = "its stored sides are not an arc and a line";
        return;
    }
    const double radius = Radial(arc.Start, rule.Centre, rule.Axis);
    if (!AllWithin(Corners(boundary), myTolerance,
                   [&](const PRCRM_Vector3& p) { return Radial(p, rule.Centre, rule.Axis) - radius; })) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    const ArcRule rules[2] = {rule, rule};
    if (!ImplySides(boundary, rules, myTolerance)) {
        face.UnbuiltReason = ImpliedMisfit;
        return;
    }
    auto cylinder = Analytic(PRCBrep_Type::SURF_Cylinder, {radius});
    Place(*cylinder, arc.Start - arc.Centre, rule.Axis, arc.Centre);
    Finish(cylinder, boundary, face);
}

void PRCBrep_CompressedSurfaces::IsoTorus(bool firstSideIsMajor, PRCBrep_CompressedIsoBoundary& boundary,
                                          PRCBrep_Face& face) const
{
    const int majorSide = firstSideIsMajor ? 0 : 1;
    const PRCBrep_CompressedCurve& major = *boundary.Sides[majorSide].Curve;
    const PRCBrep_CompressedCurve& minor = *boundary.Sides[1 - majorSide].Curve;
    if (major.Type != Kind::Arc || minor.Type != Kind::Arc) {
        face.UnbuiltReason = "its stored sides are not two circle arcs";
        return;
    }
    // The axis is the major circle's; the centre is where the minor circle's centre meets the
    // axis' perpendicular.
    const PRCRM_Vector3& axis = major.Normal;
    double height = 0.0;
    const double majorRadius = Radial(minor.Centre, major.Centre, axis, &height);
    const PRCRM_Vector3 centre = major.Centre + axis * height;
    const double minorRadius = minor.Radius();
    if (!(majorRadius > myTolerance) || !(minorRadius > myTolerance)) {
        face.UnbuiltReason = "its stored sides do not give a torus";
        return;
    }
    if (!AllWithin(Corners(boundary), myTolerance, TorusDeviation(centre, axis, majorRadius, minorRadius))) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    ArcRule rules[2];
    rules[majorSide] = {false, centre, axis, 0.0};
    rules[1 - majorSide] = {true, centre, axis, majorRadius};
    if (!ImplySides(boundary, rules, myTolerance)) {
        face.UnbuiltReason = ImpliedMisfit;
        return;
    }
    auto torus = Analytic(PRCBrep_Type::SURF_Torus, {majorRadius, minorRadius});
    Place(*torus, minor.Centre - centre, axis, centre);
    Finish(torus, boundary, face);
}

namespace {

// The patch's corner control points in the order its edges run round it: (0, 0), (last, 0),
// (last, last), (0, last) in (u, v) indices.
std::array<std::array<std::uint32_t, 2>, 4> PatchCorners(const PRCBrep_Surface& patch)
{
    const std::uint32_t u = patch.CountU - 1;
    const std::uint32_t v = patch.CountV - 1;
    return {{{0, 0}, {u, 0}, {u, v}, {0, v}}};
}

PRCRM_Vector3 Pole(const PRCBrep_Surface& patch, std::uint32_t i, std::uint32_t j)
{
    const double* p = &patch.Points[(std::size_t(i) * patch.CountV + j) * 3];
    return {p[0], p[1], p[2]};
}

// The B-spline of the patch's edge from corner `from` to the next corner `to` (indices into
// PatchCorners): its boundary row of poles and the knots along it.
void PatchEdge(const PRCBrep_Surface& patch, int from, int to, PRCBrep_CompressedCurve& edge)
{
    const auto corners = PatchCorners(patch);
    const auto& a = corners[from];
    const auto& b = corners[to];
    const bool alongU = a[1] == b[1];
    const std::uint32_t count = alongU ? patch.CountU : patch.CountV;
    edge.Type = Kind::Spline;
    edge.Degree = alongU ? patch.DegreeU : patch.DegreeV;
    edge.Knots = alongU ? patch.KnotsU : patch.KnotsV;
    edge.Poles.clear();
    const bool backwards = alongU ? a[0] > b[0] : a[1] > b[1];
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t at = backwards ? count - 1 - k : k;
        const PRCRM_Vector3 p = alongU ? Pole(patch, at, a[1]) : Pole(patch, a[0], at);
        edge.Poles.insert(edge.Poles.end(), {p.X, p.Y, p.Z});
    }
    if (backwards) {
        // Reversed knots, mirrored into the same interval.
        const double first = edge.Knots.front();
        const double last = edge.Knots.back();
        std::reverse(edge.Knots.begin(), edge.Knots.end());
        for (double& knot : edge.Knots) {
            knot = first + last - knot;
        }
    }
}

} // namespace

void PRCBrep_CompressedSurfaces::IsoNurbs(const std::shared_ptr<const PRCBrep_Surface>& patch,
                                          PRCBrep_CompressedIsoBoundary& boundary, PRCBrep_Face& face) const
{
    if (!patch || patch->IsRational || patch->CountU < 2 || patch->CountV < 2 ||
        patch->KnotsU.size() != patch->CountU + patch->DegreeU + 1 ||
        patch->KnotsV.size() != patch->CountV + patch->DegreeV + 1 ||
        patch->Points.size() != std::size_t(patch->CountU) * patch->CountV * 3) {
        face.UnbuiltReason = "an iso NURBS patch of a kind not rebuilt (rational or without a grid)";
        return;
    }
    // Which patch corner each face corner is (corner k ends side k), going round either way.
    const auto corners = PatchCorners(*patch);
    int shift = -1;
    int step = 0;
    for (int d : {1, 3}) {
        for (int s = 0; s < 4 && shift < 0; ++s) {
            bool all = true;
            for (int k = 0; k < 4 && all; ++k) {
                const auto& c = corners[(s + d * k) % 4];
                all = (boundary.Sides[k].To() - Pole(*patch, c[0], c[1])).Length() <= myTolerance;
            }
            if (all) {
                shift = s;
                step = d;
            }
        }
    }
    if (shift < 0) {
        face.UnbuiltReason = "an iso NURBS patch whose corners are not its face's";
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (boundary.PatchEdge[k] && !boundary.Sides[k].Reversed) {
            PatchEdge(*patch, (shift + step * (k + 3)) % 4, (shift + step * k) % 4, *boundary.Sides[k].Curve);
        }
    }
    // The face is the whole patch.
    face.Surface = patch;
}

void PRCBrep_CompressedSurfaces::AnaPlane(const PRCRM_Vector3& normal, const Loops& loops, PRCBrep_Face& face) const
{
    const auto points = Vertices(loops);
    if (points.empty()) {
        face.UnbuiltReason = NoLoops;
        return;
    }
    const PRCRM_Vector3 origin = points.front();
    if (!AllWithin(points, myTolerance, PlaneDeviation(origin, normal))) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    Finish(PlaneThrough(origin, normal), loops, face);
}

void PRCBrep_CompressedSurfaces::AnaCylinder(const PRCRM_Vector3& axisPoint, PRCRM_Vector3 direction,
                                             const Loops& loops, PRCBrep_Face& face) const
{
    const auto points = Vertices(loops);
    if (points.empty() || !direction.Normalize()) {
        face.UnbuiltReason = "an analytic face without loops or axis";
        return;
    }
    // The radius is the loops' distance from the axis.
    const auto distance = [&](const PRCRM_Vector3& p) { return Radial(p, axisPoint, direction); };
    const double radius = Mean(points, distance);
    if (!AllWithin(points, myTolerance, [&](const PRCRM_Vector3& p) { return distance(p) - radius; })) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    auto cylinder = Analytic(PRCBrep_Type::SURF_Cylinder, {radius});
    Place(*cylinder, PRCRM_Vector3::AnyPerpendicular(direction), direction, axisPoint);
    Finish(cylinder, loops, face);
}

void PRCBrep_CompressedSurfaces::AnaCone(const PRCRM_Vector3& axisPoint, const PRCRM_Vector3& apex,
                                         const Loops& loops, PRCBrep_Face& face) const
{
    // The axis runs from the apex through the axis point; the half-angle is the loops'.
    PRCRM_Vector3 axis = axisPoint - apex;
    const double length = axis.Length();
    const auto points = Vertices(loops);
    if (points.empty() || !axis.Normalize()) {
        face.UnbuiltReason = "an analytic face without loops or axis";
        return;
    }
    double angle = 0.0;
    std::size_t counted = 0;
    for (const auto& p : points) {
        double h = 0.0;
        const double rho = Radial(p, apex, axis, &h);
        if ((p - apex).Length() > myTolerance) {
            angle += std::atan2(rho, h);
            ++counted;
        }
    }
    angle = counted > 0 ? angle / double(counted) : 0.0;
    if (!(angle > 1e-9) || !(angle < M_PI / 2 - 1e-9)) {
        face.UnbuiltReason = "its loops do not give a cone";
        return;
    }
    if (!AllWithin(points, myTolerance, [&](const PRCRM_Vector3& p) {
            double h = 0.0;
            const double rho = Radial(p, apex, axis, &h);
            return rho * std::cos(angle) - h * std::sin(angle);
        })) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    auto cone = Analytic(PRCBrep_Type::SURF_Cone, {length * std::tan(angle), angle});
    Place(*cone, PRCRM_Vector3::AnyPerpendicular(axis), axis, axisPoint);
    Finish(cone, loops, face);
}

void PRCBrep_CompressedSurfaces::AnaSphere(const PRCRM_Vector3& centre, const Loops& loops, PRCBrep_Face& face) const
{
    const auto points = Vertices(loops);
    if (points.empty()) {
        face.UnbuiltReason = NoLoops;
        return;
    }
    const auto distance = [&](const PRCRM_Vector3& p) { return (p - centre).Length(); };
    const double radius = Mean(points, distance);
    if (!AllWithin(points, myTolerance, [&](const PRCRM_Vector3& p) { return distance(p) - radius; })) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    auto sphere = Analytic(PRCBrep_Type::SURF_Sphere, {radius});
    Place(*sphere, {1, 0, 0}, {0, 0, 1}, centre);
    Finish(sphere, loops, face);
}

void PRCBrep_CompressedSurfaces::AnaTorus(const PRCRM_Vector3& centre, const PRCRM_Vector3& majorAxis,
                                          const PRCRM_Vector3& minorAxis, const Loops& loops,
                                          PRCBrep_Face& face) const
{
    // The two axes' lengths are the radii; the torus turns about their cross product.
    PRCRM_Vector3 axis = majorAxis.Cross(minorAxis);
    const double majorRadius = majorAxis.Length();
    const double minorRadius = minorAxis.Length();
    const auto points = Vertices(loops);
    if (points.empty() || !axis.Normalize() || !(majorRadius > 0.0) || !(minorRadius > 0.0)) {
        face.UnbuiltReason = "an analytic face without loops or radii";
        return;
    }
    if (!AllWithin(points, myTolerance, TorusDeviation(centre, axis, majorRadius, minorRadius))) {
        face.UnbuiltReason = OffSurface;
        return;
    }
    auto torus = Analytic(PRCBrep_Type::SURF_Torus, {majorRadius, minorRadius});
    Place(*torus, majorAxis, axis, centre);
    Finish(torus, loops, face);
}

void PRCBrep_CompressedSurfaces::Trimmed(const Loops& loops, PRCBrep_Face& face)
{
    ToLoops(loops, face);
}

} // namespace internal
} // namespace morva
