// Builds Open CASCADE curves and surfaces from the read PRC geometry.
#include "brep/PRCBrep_GeomConverter.hxx"

#include <Geom2dConvert.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomFill.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>

namespace morva {
namespace internal {

namespace T = PRCBrep_Type;

namespace {

// Parameters beyond this are taken as unbounded (infinite planes, lines).
constexpr double Unbounded = 1e12;

// Compares entry by entry with a default-constructed transformation, within an absolute 1e-12.
// Callers use it to skip moving poles or surfaces when nothing would change.
bool IsIdentity(const PRCSchema_Transformation& t)
{
    const PRCSchema_Transformation identity;
    for (std::size_t i = 0; i < 16; ++i) {
        if (std::abs(t.Matrix[i] - identity.Matrix[i]) > 1e-12) {
            return false;
        }
    }
    return true;
}

// The placement as a rigid motion with uniform scale; false when it is not one.
bool ToTrsf(const PRCSchema_Transformation& t, gp_Trsf& trsf)
{
    const auto& m = t.Matrix;
    try {
        // The matrix is stored row by row, so entries 3, 7 and 11 are the translation. Entries 12
        // to 15 are not read.
        trsf.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
    } catch (const Standard_Failure&) {
        return false;
    }
    return true;
}

// Unlike gp_Trsf, a gp_GTrsf can hold unequal scales and shear. That suits single points such as
// poles, while whole surfaces go through ToTrsf.
gp_GTrsf ToGTrsf(const PRCSchema_Transformation& t)
{
    const auto& m = t.Matrix;
    gp_GTrsf g;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Open CASCADE counts rows and columns from 1: m[7], the y translation, goes to row 2,
            // column 4.
            g.SetValue(row + 1, column + 1, m[row * 4 + column]);
        }
    }
    return g;
}

// A full knot vector as distinct values and multiplicities.
void CompressKnots(const std::vector<double>& full, std::vector<double>& knots, std::vector<int>& multiplicities)
{
    for (double k : full) {
        // The tolerance grows with the knot, to 1e-9 at a knot of 1000. Values are compared with
        // the first one of their run, so a run cannot creep away from it. The knots 0, 0, 0, 1, 2,
        // 2, 2 become 0, 1, 2 with multiplicities 3, 1, 3.
        if (!knots.empty() && std::abs(k - knots.back()) <= 1e-12 * std::max(1.0, std::abs(k))) {
            ++multiplicities.back();
        } else {
            knots.push_back(k);
            multiplicities.push_back(1);
        }
    }
}

// Writers store either the full knot vector (points + degree + 1 values) or one without the
// two outermost knots; both are brought to the full form.
bool MatchKnots(std::vector<int>& multiplicities, int points, int degree)
{
    int sum = 0;
    for (int m : multiplicities) {
        sum += m;
    }
    // Four points of degree 3 need 8 knots. Six values 0, 0, 0, 1, 1, 1 arrive as multiplicities 3
    // and 3, whose sum 6 equals 4 + 3 - 1, and leave as 4 and 4. Any other sum stays as it is and
    // is judged below.
    if (sum == points + degree - 1 && !multiplicities.empty()) {
        ++multiplicities.front();
        ++multiplicities.back();
        sum += 2;
    }
    // Two distinct knots are the least that span an interval. With a single one, front and back
    // are the same entry and both additions above would land on it.
    return sum == points + degree + 1 && multiplicities.size() >= 2;
}

// Copies into an Open CASCADE array, which is indexed from 1 here. The callers pass knots and
// multiplicities after MatchKnots has accepted them, so there are at least two values.
template <typename Array, typename Value>
Array ToArray(const std::vector<Value>& values)
{
    Array array(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array.SetValue(static_cast<int>(i) + 1, values[i]);
    }
    return array;
}

// A curve's natural parameter interval: CoeffA * t + CoeffB over its trim interval.
bool NaturalInterval(const PRCBrep_Curve& curve, double& first, double& last)
{
    const auto& p = curve.Parameterization;
    first = p.CoeffA * p.Min + p.CoeffB;
    last = p.CoeffA * p.Max + p.CoeffB;
    // A negative CoeffA turns the interval round: with CoeffA -1, CoeffB 0 and the trim 0 to 2 the
    // ends come out as 0 and -2. They are swapped because the code that trims with them needs
    // first below last.
    if (first > last) {
        std::swap(first, last);
    }
    // NaN, infinite, huge and zero-length intervals are all refused here, so the trimmed curves
    // built from the result have finite, positive length in their parameter.
    return std::isfinite(first) && std::isfinite(last) && std::abs(first) < Unbounded &&
           std::abs(last) < Unbounded && last > first;
}

// Degree-1 B-spline through points (a polyline) with parameters 0, 1, 2, ...
template <typename Curve, typename Points, typename Point>
Handle(Curve) Polyline(const std::vector<Point>& points)
{
    // At least two points are needed; the callers check the count or pass exactly two.
    const int n = static_cast<int>(points.size());
    Points poles(1, n);
    TColStd_Array1OfReal knots(1, n);
    TColStd_Array1OfInteger multiplicities(1, n);
    for (int i = 0; i < n; ++i) {
        poles.SetValue(i + 1, points[i]);
        knots.SetValue(i + 1, double(i));
        // The end knots count degree + 1 = 2 times, so that the curve starts and ends on its outer
        // points. Three points give knots 0, 1, 2 with multiplicities 2, 1, 2, whose sum 5 is
        // points + degree + 1.
        multiplicities.SetValue(i + 1, (i == 0 || i == n - 1) ? 2 : 1);
    }
    return new Curve(poles, knots, multiplicities, 1);
}

// What the curve builders need of the plane (2D curves in a face's parameters) and of
// space (3D curves), so that one builder serves both.
template <int Dimension>
struct CurveSpace;

// The plane's version, used for curves in a face's parameters. Basis curves are made at the origin
// in standard position, and the curve's own transformation places them later, once they are
// B-splines.
template <>
struct CurveSpace<2>
{
    using Point = gp_Pnt2d;
    using Poles = TColgp_Array1OfPnt2d;
    using BSpline = Geom2d_BSplineCurve;
    using Basis = Handle(Geom2d_Curve);

    // The direction has unit length, so parameter t is the point (t, 0) and a trim interval is
    // directly a length along the line.
    static Basis Line() { return new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)); }
    static Basis Circle(double r) { return new Geom2d_Circle(gp_Ax22d(), r); }
    // The major axis along y when `swapped`.
    static Basis Ellipse(double major, double minor, bool swapped)
    {
        // With x direction (0, 1) and y direction (-1, 0) the ellipse still runs
        // counter-clockwise, but its parameter 0 now lies on the y axis. Conic shifts the interval
        // to match.
        return swapped ? new Geom2d_Ellipse(gp_Ax22d(gp_Pnt2d(0, 0), gp_Dir2d(0, 1), gp_Dir2d(-1, 0)), major, minor)
                       : new Geom2d_Ellipse(gp_Ax22d(), major, minor);
    }
    static Handle(BSpline) Trimmed(const Basis& basis, double first, double last)
    {
        // Turning lines and conics into B-splines lets the later steps (placing, mapping,
        // reversing, joining) work on poles alone, whatever the curve was.
        return Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(basis, first, last));
    }
    static Point At(const double* p, double w) { return Point(p[0] / w, p[1] / w); }
    // The affine map of a transformation's x and y rows.
    static Point Transformed(const Point& p, const PRCSchema_Transformation& t)
    {
        // Entries 2 and 6 would multiply z, which is 0 in the plane, so they are left out; 3 and 7
        // are the shift.
        const auto& m = t.Matrix;
        return Point(m[0] * p.X() + m[1] * p.Y() + m[3], m[4] * p.X() + m[5] * p.Y() + m[7]);
    }
};

// The same interface in space. Circles and ellipses lie in the xy plane around the z axis, so a 2D
// and a 3D conic with the same values have the same x and y at the same parameter.
template <>
struct CurveSpace<3>
{
    using Point = gp_Pnt;
    using Poles = TColgp_Array1OfPnt;
    using BSpline = Geom_BSplineCurve;
    using Basis = Handle(Geom_Curve);

    static Basis Line() { return new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)); }
    static Basis Circle(double r) { return new Geom_Circle(gp_Ax2(), r); }
    static Basis Ellipse(double major, double minor, bool swapped)
    {
        // Normal z and x direction (0, 1, 0) give the y direction (-1, 0, 0), the same turned
        // frame as in the plane.
        return swapped ? new Geom_Ellipse(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0)), major, minor)
                       : new Geom_Ellipse(gp_Ax2(), major, minor);
    }
    static Handle(BSpline) Trimmed(const Basis& basis, double first, double last)
    {
        return GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(basis, first, last));
    }
    static Point At(const double* p, double w) { return Point(p[0] / w, p[1] / w, p[2] / w); }
    static Point Transformed(const Point& p, const PRCSchema_Transformation& t)
    {
        gp_XYZ xyz = p.XYZ();
        ToGTrsf(t).Transforms(xyz);
        return Point(xyz);
    }
};

// One PRC curve can give several B-splines when it is composite. Their order in the vector is the
// order of travel along the curve.
template <int D>
using Pieces = std::vector<Handle(typename CurveSpace<D>::BSpline)>;

// Moving the poles moves the whole B-spline, because an affine map of the poles is the same map of
// its points; knots and weights stay. Pieces before `from` belong to other curves and are left
// alone.
template <int D>
void TransformPoles(const PRCSchema_Transformation& t, Pieces<D>& pieces, std::size_t from)
{
    if (IsIdentity(t)) {
        return;
    }
    for (std::size_t i = from; i < pieces.size(); ++i) {
        for (int k = 1; k <= pieces[i]->NbPoles(); ++k) {
            pieces[i]->SetPole(k, CurveSpace<D>::Transformed(pieces[i]->Pole(k), t));
        }
    }
}

// Runs pieces [from, end) the other way.
template <int D>
void ReversePieces(Pieces<D>& pieces, std::size_t from)
{
    // Both steps are needed. Pieces A to B and B to C first become B to A and C to B; changing
    // their order then gives C to B, B to A, a connected path again.
    for (std::size_t k = from; k < pieces.size(); ++k) {
        pieces[k]->Reverse();
    }
    std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(from), pieces.end());
}

template <int D>
bool Conic(const PRCBrep_Curve& curve, Pieces<D>& pieces, std::string& why)
{
    double first = 0.0;
    double last = 0.0;
    // The interval is checked before the kind, so even a circle of radius 0 needs a valid one.
    if (!NaturalInterval(curve, first, last)) {
        why = "a curve with an unbounded or empty interval";
        return false;
    }
    typename CurveSpace<D>::Basis basis;
    const auto& v = curve.Values;
    if (curve.Type == T::CRV_Line) {
        basis = CurveSpace<D>::Line();
    } else if (curve.Type == T::CRV_Circle && v.size() == 1 && v[0] > 0) {
        basis = CurveSpace<D>::Circle(v[0]);
    } else if (curve.Type == T::CRV_Circle && v.size() == 1 && v[0] == 0.0) {
        // A circle of radius 0 (the apex side of a ruled disk or cone) is its centre.
        const double centre[3] = {0.0, 0.0, 0.0};
        // Two poles at the same place give a B-spline of length 0 with the parameters 0 to 1. It
        // can still serve as one side of a ruled surface.
        std::vector<typename CurveSpace<D>::Point> points(2, CurveSpace<D>::At(centre, 1.0));
        pieces.push_back(Polyline<typename CurveSpace<D>::BSpline, typename CurveSpace<D>::Poles>(points));
        return true;
    } else if (curve.Type == T::CRV_Ellipse && v.size() == 2 && v[0] > 0 && v[1] > 0) {
        // With the longer radius along y, the same points come a quarter turn later.
        const bool swapped = v[0] < v[1];
        basis = CurveSpace<D>::Ellipse(std::max(v[0], v[1]), std::min(v[0], v[1]), swapped);
        if (swapped) {
            // With radii 2 along x and 5 along y, the point (0, 5) lies at angle pi/2. The swapped
            // ellipse has it at parameter 0, so both ends move back by pi/2.
            first -= M_PI / 2;
            last -= M_PI / 2;
        }
    } else {
        why = "a conic with invalid radii";
        return false;
    }
    pieces.push_back(CurveSpace<D>::Trimmed(basis, first, last));
    return true;
}

template <int D>
bool Nurbs(const PRCBrep_Curve& curve, Pieces<D>& pieces, std::string& why)
{
    const int dimension = curve.Dimension;
    // `dimension` is the number of values stored per point. Fewer than D could not fill a point,
    // so n becomes 0 and the curve is refused below; this also avoids dividing by zero.
    const int n = dimension >= D ? static_cast<int>(curve.Points.size() / dimension) : 0;
    std::vector<double> knots;
    std::vector<int> multiplicities;
    CompressKnots(curve.Knots, knots, multiplicities);
    if (n < 2 || curve.Degree < 1 || !MatchKnots(multiplicities, n, curve.Degree)) {
        why = "a NURBS curve whose knots and points do not match";
        return false;
    }
    typename CurveSpace<D>::Poles poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        const double* p = &curve.Points[std::size_t(i) * dimension];
        // Rational points are stored multiplied by their weight.
        const double w = curve.IsRational ? p[dimension - 1] : 1.0;
        // Written as a negation so that a NaN weight is refused along with zero.
        if (!(std::abs(w) > 1e-300)) {
            why = "a NURBS curve with a zero weight";
            return false;
        }
        // A stored point 2, 4, 6 with weight 2 is the pole (1, 2, 3), still of weight 2.
        poles.SetValue(i + 1, CurveSpace<D>::At(p, w));
        weights.SetValue(i + 1, w);
    }
    const auto k = ToArray<TColStd_Array1OfReal>(knots);
    const auto m = ToArray<TColStd_Array1OfInteger>(multiplicities);
    using BSpline = typename CurveSpace<D>::BSpline;
    pieces.push_back(curve.IsRational ? new BSpline(poles, weights, k, m, curve.Degree)
                                      : new BSpline(poles, k, m, curve.Degree));
    return true;
}

// A curve in its own parameters as B-spline pieces, placed by its transformation.
template <int D>
bool CurvePieces(const PRCBrep_Curve& curve, Pieces<D>& pieces, std::string& why, int depth)
{
    if (depth > PRCBrep_MaxGeometryNesting) {
        why = "curves nested too deep";
        return false;
    }
    // The code below reads D coordinates per point, so a curve of the other dimension is refused
    // first. Parts of composite and transformed curves pass the same test as they recurse.
    if ((curve.Is3D ? 3 : 2) != D) {
        why = std::string("a ") + (curve.Is3D ? "3D" : "2D") + " " + PRCBrep_GeomConverter::KindName(curve.Type) +
              " where a " + std::to_string(D) + "D curve belongs";
        return false;
    }
    // Marks where this call's own pieces begin. Transformations below start here, so that they do
    // not move pieces an enclosing composite has already collected.
    const std::size_t from = pieces.size();
    switch (curve.Type) {
    case T::CRV_Line:
    case T::CRV_Circle:
    case T::CRV_Ellipse:
        if (!Conic<D>(curve, pieces, why)) {
            return false;
        }
        break;
    case T::CRV_NURBS:
        if (!Nurbs<D>(curve, pieces, why)) {
            return false;
        }
        break;
    case T::CRV_PolyLine:
    case T::CRV_Intersection:     // a polyline through its crossing points
    case T::CRV_Blend02Boundary: { // likewise
        std::vector<typename CurveSpace<D>::Point> points;
        // Leftover values that do not fill a point are ignored: 8 values in space give two points.
        for (std::size_t i = 0; i + D <= curve.Points.size(); i += D) {
            points.push_back(CurveSpace<D>::At(&curve.Points[i], 1.0));
        }
        if (points.size() < 2) {
            why = "a polyline of fewer than two points";
            return false;
        }
        pieces.push_back(Polyline<typename CurveSpace<D>::BSpline, typename CurveSpace<D>::Poles>(points));
        break;
    }
    case T::CRV_Composite:
        for (std::size_t i = 0; i < curve.Curves.size(); ++i) {
            if (!curve.Curves[i]) {
                why = "a composite curve with a missing part";
                return false;
            }
            // Marks the start of this part alone, so that its sense turns it round without
            // touching the parts before it.
            const std::size_t start = pieces.size();
            if (!CurvePieces<D>(*curve.Curves[i], pieces, why, depth + 1)) {
                return false;
            }
            // A part without a stored sense runs forward. Its own transformation has already been
            // applied by the recursive call, and the composite's follows after the loop.
            if (i < curve.Senses.size() && !curve.Senses[i]) {
                ReversePieces<D>(pieces, start);
            }
        }
        break;
    case T::CRV_Transform:
        if (D != 3 || curve.Curves.empty() || !curve.Curves[0]) {
            why = "a transformed curve without its base";
            return false;
        }
        if (!CurvePieces<D>(*curve.Curves[0], pieces, why, depth + 1)) {
            return false;
        }
        // The function acts on the base after the base's own placement. This curve's
        // transformation, where there is one, comes last, below; swapping the two would give
        // another place unless they commute.
        TransformPoles<D>(curve.Function, pieces, from);
        break;
    default: why = "a " + PRCBrep_GeomConverter::KindName(curve.Type) + ", which the mesher does not build"; return false;
    }
    // Applied after the switch so that it covers the pieces of all kinds, including the parts of
    // composites.
    if (curve.HasTransformation) {
        TransformPoles<D>(curve.Transformation, pieces, from);
    }
    return true;
}

// The affine map of PRC (u, v) to a surface's natural parameters: swap, then scale and shift.
gp_GTrsf2d NaturalParameters(const PRCBrep_UVParameterization& p)
{
    gp_GTrsf2d map;
    // With UCoeffA 2, UCoeffB 1, VCoeffA 3 and VCoeffB 0, the swapped map takes (5, 4) to (2 * 4 +
    // 1, 3 * 5) = (9, 15). The coefficients belong to the natural parameter they produce, not to
    // the one they read.
    if (p.SwapUV) {
        map.SetValue(1, 1, 0.0);
        map.SetValue(1, 2, p.UCoeffA);
        map.SetValue(2, 1, p.VCoeffA);
        map.SetValue(2, 2, 0.0);
    } else {
        map.SetValue(1, 1, p.UCoeffA);
        map.SetValue(1, 2, 0.0);
        map.SetValue(2, 1, 0.0);
        map.SetValue(2, 2, p.VCoeffA);
    }
    // The third column of a gp_GTrsf2d is the shift, added after the swap and the scale.
    map.SetValue(1, 3, p.UCoeffB);
    map.SetValue(2, 3, p.VCoeffB);
    return map;
}

Handle(Geom_Surface) NurbsSurface(const PRCBrep_Surface& s, std::string& why)
{
    const int nu = static_cast<int>(s.CountU);
    const int nv = static_cast<int>(s.CountV);
    const int stride = s.IsRational ? 4 : 3;
    std::vector<double> knotsU;
    std::vector<double> knotsV;
    std::vector<int> multU;
    std::vector<int> multV;
    CompressKnots(s.KnotsU, knotsU, multU);
    CompressKnots(s.KnotsV, knotsV, multV);
    // The counts are checked against the number of stored values before poles are read, so the
    // index computed in the loop stays inside Points. MatchKnots may also raise the end
    // multiplicities, which the arrays below rely on.
    if (nu < 2 || nv < 2 || s.DegreeU < 1 || s.DegreeV < 1 ||
        s.Points.size() != std::size_t(nu) * std::size_t(nv) * std::size_t(stride) ||
        !MatchKnots(multU, nu, s.DegreeU) || !MatchKnots(multV, nv, s.DegreeV)) {
        why = "a NURBS surface whose knots and points do not match";
        return nullptr;
    }
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            // Points run along v first. With nv = 4 and stride 3, the pole at i = 1, j = 2 starts
            // at value (1 * 4 + 2) * 3 = 18.
            const double* p = &s.Points[(std::size_t(i) * nv + j) * stride];
            // Rational points are stored multiplied by their weight.
            const double w = s.IsRational ? p[3] : 1.0;
            if (!(std::abs(w) > 1e-300)) {
                why = "a NURBS surface with a zero weight";
                return nullptr;
            }
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0] / w, p[1] / w, p[2] / w));
            weights.SetValue(i + 1, j + 1, w);
        }
    }
    const auto ku = ToArray<TColStd_Array1OfReal>(knotsU);
    const auto kv = ToArray<TColStd_Array1OfReal>(knotsV);
    const auto mu = ToArray<TColStd_Array1OfInteger>(multU);
    const auto mv = ToArray<TColStd_Array1OfInteger>(multV);
    // Without weights the plain constructor is used, and the array filled with ones is dropped.
    if (s.IsRational) {
        return new Geom_BSplineSurface(poles, weights, ku, kv, mu, mv, s.DegreeU, s.DegreeV);
    }
    return new Geom_BSplineSurface(poles, ku, kv, mu, mv, s.DegreeU, s.DegreeV);
}

// One 3D B-spline for a swept surface's base curve, in the curve's PRC parameter.
Handle(Geom_Curve) BaseCurve(const PRCBrep_Surface& s, std::size_t index, std::string& why)
{
    if (index >= s.Curves.size() || !s.Curves[index]) {
        why = "a swept surface without its curve";
        return nullptr;
    }
    Pieces<3> pieces;
    // Depth starts at 1 because the curve already hangs below a surface.
    if (!CurvePieces<3>(*s.Curves[index], pieces, why, 1)) {
        return nullptr;
    }
    // A swept surface in Open CASCADE takes one base curve. A composite passes too if it comes
    // down to a single piece.
    if (pieces.size() != 1) {
        why = "a swept surface along a composite curve";
        return nullptr;
    }
    return pieces.front();
}

} // namespace

// The names go into messages, so kinds that are not built have one as well. An unlisted type is
// given by its number.
std::string PRCBrep_GeomConverter::KindName(std::uint32_t type)
{
    switch (type) {
    case T::CRV_Blend02Boundary: return "blend boundary curve";
    case T::CRV_NURBS: return "NURBS curve";
    case T::CRV_Circle: return "circle";
    case T::CRV_Composite: return "composite curve";
    case T::CRV_OnSurf: return "curve on surface";
    case T::CRV_Ellipse: return "ellipse";
    case T::CRV_Equation: return "equation curve";
    case T::CRV_Helix: return "helix";
    case T::CRV_Hyperbola: return "hyperbola";
    case T::CRV_Intersection: return "intersection curve";
    case T::CRV_Line: return "line";
    case T::CRV_Offset: return "offset curve";
    case T::CRV_Parabola: return "parabola";
    case T::CRV_PolyLine: return "polyline";
    case T::CRV_Transform: return "transformed curve";
    case T::SURF_Blend01:
    case T::SURF_Blend02:
    case T::SURF_Blend03:
    case T::SURF_Blend04: return "blend surface";
    case T::SURF_NURBS: return "NURBS surface";
    case T::SURF_Cone: return "cone";
    case T::SURF_Cylinder: return "cylinder";
    case T::SURF_Cylindrical: return "cylindrical surface";
    case T::SURF_Offset: return "offset surface";
    case T::SURF_Pipe: return "pipe surface";
    case T::SURF_Plane: return "plane";
    case T::SURF_Ruled: return "ruled surface";
    case T::SURF_Sphere: return "sphere";
    case T::SURF_Revolution: return "surface of revolution";
    case T::SURF_Extrusion: return "extrusion surface";
    case T::SURF_FromCurves: return "surface from curves";
    case T::SURF_Torus: return "torus";
    case T::SURF_Transform: return "transformed surface";
    default: return "entity of type " + std::to_string(type);
    }
}

Handle(Geom_Surface) PRCBrep_GeomConverter::Surface(const PRCBrep_Surface& s, gp_GTrsf2d& uvMap, std::string& why,
                                                    int depth)
{
    // Offset and transformed surfaces recurse into their base; the limit ends chains that are too
    // long or lead back to themselves.
    if (depth > PRCBrep_MaxGeometryNesting) {
        why = "surfaces nested too deep";
        return nullptr;
    }
    // Starts from the surface's own parameterization; the cases below extend it or replace it. It
    // must stay in step with `result`, because UVCurve and Domain use it to place PRC parameters
    // on the built surface.
    uvMap = NaturalParameters(s.Parameterization);
    Handle(Geom_Surface) result;
    const auto& v = s.Values;
    switch (s.Type) {
    // The elementary surfaces are built at the origin in standard axes, and the common code after
    // the switch moves them to their place.
    case T::SURF_Plane: result = new Geom_Plane(gp_Ax3()); break;
    case T::SURF_Cylinder:
        // Unusable values leave `result` null instead of returning, and the test after the switch
        // turns that into a failure with a reason.
        if (v.size() == 1 && v[0] > 0) {
            result = new Geom_CylindricalSurface(gp_Ax3(), v[0]);
        }
        break;
    case T::SURF_Sphere:
        if (v.size() == 1 && v[0] > 0) {
            result = new Geom_SphericalSurface(gp_Ax3(), v[0]);
        }
        break;
    case T::SURF_Cone:
        // The values are the radius and the half angle. At 0 the cone would be a cylinder and at
        // pi/2 a plane, neither of which Geom_ConicalSurface accepts.
        if (v.size() == 2 && std::abs(v[1]) > 1e-12 && std::abs(v[1]) < M_PI / 2) {
            if (v[0] >= 0) {
                result = new Geom_ConicalSurface(gp_Ax3(), v[1], v[0]);
            } else {
                // A negative radius is the cone of radius -r and angle -a turned by half a turn.
                result = new Geom_ConicalSurface(gp_Ax3(), -v[1], -v[0]);
                gp_GTrsf2d turn;
                turn.SetValue(1, 3, M_PI);
                // PreMultiply lets the turn act after the map so far, on natural parameters. For
                // radius -2 and angle 0.5, the cone of radius 2 and angle -0.5 has the point of
                // natural angle u at u + pi.
                uvMap.PreMultiply(turn);
            }
        }
        break;
    case T::SURF_Torus:
        if (v.size() == 2 && v[0] > 0 && v[1] > 0) {
            result = new Geom_ToroidalSurface(gp_Ax3(), v[0], v[1]);
        }
        break;
    case T::SURF_NURBS:
        result = NurbsSurface(s, why);
        uvMap = gp_GTrsf2d(); // a NURBS surface is parameterised by its knots
        break;
    case T::SURF_Extrusion:
        if (v.size() == 3) {
            const gp_Vec sweep(v[0], v[1], v[2]);
            // Checked first because gp_Dir raises an error for a vector of almost no length.
            if (sweep.Magnitude() > 1e-12) {
                if (auto curve = BaseCurve(s, 0, why)) {
                    result = new Geom_SurfaceOfLinearExtrusion(curve, gp_Dir(sweep));
                    // Along the sweep the surface runs in units of the sweep vector.
                    gp_GTrsf2d scale;
                    scale.SetValue(2, 2, sweep.Magnitude());
                    // A sweep vector (0, 0, 5) gives the unit direction z, so natural v = 1 must
                    // become 5 to reach its end.
                    uvMap.PreMultiply(scale);
                }
            }
        }
        break;
    case T::SURF_Revolution:
        // The first three values are a point on the axis and the next three its direction; the
        // other three are not needed to build the surface.
        if (v.size() == 9) {
            const gp_Vec x(v[3], v[4], v[5]);
            if (x.Magnitude() > 1e-12) {
                if (auto curve = BaseCurve(s, 0, why)) {
                    // The surface turns about its x axis through the origin; PRC (u, v) are
                    // (angle, curve parameter) while the built surface has them the same way.
                    result = new Geom_SurfaceOfRevolution(curve, gp_Ax1(gp_Pnt(v[0], v[1], v[2]), gp_Dir(x)));
                }
            }
        }
        break;
    case T::SURF_Ruled: {
        auto first = BaseCurve(s, 0, why);
        // The second curve is tried after the first succeeded, so `why` keeps the reason of the
        // first failure.
        auto second = first ? BaseCurve(s, 1, why) : nullptr;
        if (first && second) {
            // GeomFill joins the two curves by straight lines, with v running from 0 on the first
            // to 1 on the second.
            result = GeomFill::Surface(first, second);
        }
        break;
    }
    case T::SURF_Offset:
        if (s.Base && v.size() == 1) {
            gp_GTrsf2d baseMap;
            if (auto base = Surface(*s.Base, baseMap, why, depth + 1)) {
                result = new Geom_OffsetSurface(base, v[0]);
                // An offset surface has the parameters of its base, so the base's map takes the
                // place of the one made from this surface's parameterization.
                uvMap = baseMap;
            }
        }
        break;
    case T::SURF_Transform:
        if (s.Base) {
            gp_GTrsf2d baseMap;
            gp_Trsf function;
            if (auto base = Surface(*s.Base, baseMap, why, depth + 1)) {
                if (ToTrsf(s.Function, function)) {
                    // Transformed gives a moved copy typed as plain geometry, hence the cast. The
                    // function is applied here and this surface's placement after the switch, so
                    // that order is fixed.
                    result = Handle(Geom_Surface)::DownCast(base->Transformed(function));
                    uvMap = baseMap;
                } else {
                    why = "a transformed surface whose function is not a rigid motion";
                }
            }
        }
        break;
    default: why = "not a kind the mesher builds"; break;
    }
    // Cases that built nothing meet here. A more exact reason set on the way is kept; the general
    // one is used when `why` is still empty, so text passed in by the caller would hide it.
    if (result.IsNull()) {
        if (why.empty()) {
            why = "invalid dimensions";
        }
        return nullptr;
    }
    // An identity placement is skipped, which saves a copy of the surface and leaves the map as it
    // is.
    if (s.HasTransformation && !IsIdentity(s.Transformation)) {
        gp_Trsf placement;
        if (!ToTrsf(s.Transformation, placement)) {
            why = KindName(s.Type) + " placed by a transformation that is not a rigid motion";
            return nullptr;
        }
        // Scaling changes the natural parameters of some surfaces (a plane's lengths).
        uvMap.PreMultiply(result->ParametricTransformation(placement));
        // The map was adjusted first, while `result` was still the unplaced surface. For a plane
        // scaled by 2, a point at natural u = 3 is found at u = 6 afterwards.
        result = Handle(Geom_Surface)::DownCast(result->Transformed(placement));
    }
    return result;
}

bool PRCBrep_GeomConverter::UVCurve(const PRCBrep_Curve& curve, const gp_GTrsf2d& uvMap, bool reversed,
                                    std::vector<Handle(Geom2d_BSplineCurve)>& pieces, std::string& why)
{
    // Pieces are collected apart and handed over at the end, because CurvePieces can fail after
    // adding some. The caller's list then stays unchanged.
    Pieces<2> own;
    if (!CurvePieces<2>(curve, own, why, 0)) {
        return false;
    }
    for (auto& piece : own) {
        // The map is affine, so applying it to the poles maps the whole curve. It has to be the
        // map Surface returned for the same face, or the curve would land elsewhere on the
        // surface.
        for (int k = 1; k <= piece->NbPoles(); ++k) {
            gp_XY p = piece->Pole(k).XY();
            uvMap.Transforms(p);
            piece->SetPole(k, gp_Pnt2d(p));
        }
    }
    if (reversed) {
        ReversePieces<2>(own, 0);
    }
    pieces.insert(pieces.end(), own.begin(), own.end());
    return true;
}

bool PRCBrep_GeomConverter::Curve3D(const PRCBrep_Curve& curve, bool trimmed, double first, double last,
                                    bool reversed, std::vector<Handle(Geom_BSplineCurve)>& pieces, std::string& why)
{
    Pieces<3> own;
    if (!CurvePieces<3>(curve, own, why, 0)) {
        return false;
    }
    if (trimmed && own.size() == 1) {
        // The edge's interval is in the curve's PRC parameter; take it to the natural one.
        const auto& p = curve.Parameterization;
        // With CoeffA 2 and CoeffB 1, the edge interval 0 to 3 becomes 1 to 7. A NURBS curve is
        // parameterised by its knots, so its interval is used as it stands.
        double s0 = curve.Type == T::CRV_NURBS ? first : p.CoeffA * first + p.CoeffB;
        double s1 = curve.Type == T::CRV_NURBS ? last : p.CoeffA * last + p.CoeffB;
        if (s0 > s1) {
            std::swap(s0, s1);
        }
        auto& piece = own.front();
        // Rounding can put an end slightly outside the curve, so both ends are held to the piece's
        // range before the split.
        s0 = std::max(s0, piece->FirstParameter());
        s1 = std::min(s1, piece->LastParameter());
        // The split is made when it would cut something off and leave some length; otherwise the
        // piece stays whole.
        if (s1 - s0 > 1e-12 && (s0 > piece->FirstParameter() || s1 < piece->LastParameter())) {
            piece = GeomConvert::SplitBSplineCurve(piece, s0, s1, 1e-12);
        }
    }
    // Reversing comes after trimming because the interval counts along the stored direction. On a
    // curve from 0 to 10, the part 0 to 3 would lie at 7 to 10 once reversed.
    if (reversed) {
        ReversePieces<3>(own, 0);
    }
    pieces.insert(pieces.end(), own.begin(), own.end());
    return true;
}

bool PRCBrep_GeomConverter::Domain(const Handle(Geom_Surface)& surface, const gp_GTrsf2d& uvMap, double uMin,
                                   double vMin, double uMax, double vMax, double& u0, double& v0, double& u1,
                                   double& v1)
{
    // Two opposite corners are enough: the map scales, shifts and perhaps swaps, so a rectangle
    // stays a rectangle along the axes. A negative scale exchanges the corners, which the minima
    // and maxima below put right.
    gp_XY a(uMin, vMin);
    gp_XY b(uMax, vMax);
    uvMap.Transforms(a);
    uvMap.Transforms(b);
    u0 = std::min(a.X(), b.X());
    u1 = std::max(a.X(), b.X());
    v0 = std::min(a.Y(), b.Y());
    v1 = std::max(a.Y(), b.Y());
    double su0 = 0.0;
    double su1 = 0.0;
    double sv0 = 0.0;
    double sv1 = 0.0;
    // The result is cut to what the surface itself covers. Asked for -1e100 to 1e100, a sphere
    // gives 0 to 2 pi by -pi/2 to pi/2, while a plane keeps the huge limits and is refused below.
    surface->Bounds(su0, su1, sv0, sv1);
    u0 = std::max(u0, su0);
    u1 = std::min(u1, su1);
    v0 = std::max(v0, sv0);
    v1 = std::min(v1, sv1);
    // The four outputs are written even when this is false, so they count as a domain after a true
    // result.
    return u1 > u0 && v1 > v0 && std::abs(u0) < Unbounded && std::abs(u1) < Unbounded && std::abs(v0) < Unbounded &&
           std::abs(v1) < Unbounded;
}

} // namespace internal
} // namespace morva
