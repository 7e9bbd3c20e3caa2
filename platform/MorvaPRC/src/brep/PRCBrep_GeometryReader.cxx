// Reads the curves and surfaces of the geometry section.
#include "brep/PRCBrep_GeometryReader.hxx"

#include "reading/PRCRM_EntityReader.hxx"

namespace morva {
namespace internal {

namespace T = PRCBrep_Type;

namespace {
// A double takes at least two bits, so a count of values cannot exceed half the bits left.
constexpr unsigned MinimumBitsPerDouble = 2;
} // namespace

// Empties both numbering lists, so the next curve and the next surface read each take number 1
// again. It belongs before the first read of a context, because a reference is only an index into
// these lists. Clearing drops just the reader's own share: entities already handed out live on
// through their shared pointers.
void PRCBrep_GeometryReader::StartContext()
{
    myCurves.clear();
    mySurfaces.clear();
}

// Bounds the recursion between curves, surfaces and functions, so that deeply nested input does
// not run the stack out. A depth equal to the limit is still accepted; the first one above it is
// reported.
void PRCBrep_GeometryReader::CheckDepth(int depth) const
{
    if (depth > PRCBrep_MaxGeometryNesting) {
        myReader.Bits().Fail("expected curves and surfaces nested at most " + std::to_string(PRCBrep_MaxGeometryNesting) +
                             " deep, found deeper");
    }
}

// Takes either a reference to a numbered curve or a whole curve written in place, as the leading
// bit says. A reference outside the list gives null instead of a failure: with three curves read,
// 3 gives the last one, while 0 and 4 give null. Callers that keep the result therefore have to
// expect null.
std::shared_ptr<const PRCBrep_Curve> PRCBrep_GeometryReader::ReadPtrCurve(int depth)
{
    PRCBase_BitReader& bits = myReader.Bits();
    if (bits.ReadBoolean()) { // a reference to a curve read before, counted from 1
        const std::uint32_t identifier = bits.ReadUnsignedInteger();
        return identifier >= 1 && identifier <= myCurves.size() ? myCurves[identifier - 1] : nullptr;
    }
    // Only a curve written in place goes one level deeper; a reference reads no further entity and
    // so needs no depth check.
    return ReadCurve(depth + 1);
}

// Works like ReadPtrCurve but counts in the separate list of surfaces, so curve 2 and surface 2
// are unrelated.
std::shared_ptr<const PRCBrep_Surface> PRCBrep_GeometryReader::ReadPtrSurface(int depth)
{
    PRCBase_BitReader& bits = myReader.Bits();
    if (bits.ReadBoolean()) {
        const std::uint32_t identifier = bits.ReadUnsignedInteger();
        return identifier >= 1 && identifier <= mySurfaces.size() ? mySurfaces[identifier - 1] : nullptr;
    }
    return ReadSurface(depth + 1);
}

// Reads the head that the curve kinds other than NURBS share, and must run before a kind's own
// values are read. It also sets Is3D, on which the size of the points that follow may depend.
void PRCBrep_GeometryReader::ReadContentCurve(PRCBrep_Curve& curve)
{
    PRCBase_BitReader& bits = myReader.Bits();
    if (bits.ReadBoolean()) { // base geometry: attributes, name, identifier
        myReader.ReadAttributes();
        myReader.ReadName();
        bits.ReadUnsignedInteger();
    }
    bits.ReadUnsignedInteger(); // extend type
    // The dimension has to be known before the transformation, since 2D and 3D transformations are
    // stored in different forms.
    curve.Is3D = bits.ReadBoolean();
    if (bits.ReadBoolean()) {
        curve.HasTransformation = true;
        if (curve.Is3D) {
            myReader.ReadTransformation3D(curve.Transformation);
        } else {
            ReadTransformation2D(curve.Transformation);
        }
    }
    curve.Parameterization.Min = bits.ReadDouble();
    curve.Parameterization.Max = bits.ReadDouble();
    curve.Parameterization.CoeffA = bits.ReadDouble();
    curve.Parameterization.CoeffB = bits.ReadDouble();
}

// Moves the reader past the head common to the surface kinds and stores nothing from it. The
// transformation is left to ReadSurface, because its presence is coded differently for different
// kinds.
void PRCBrep_GeometryReader::ReadContentSurface(PRCBrep_Surface& surface)
{
    PRCBase_BitReader& bits = myReader.Bits();
    if (bits.ReadBoolean()) {
        myReader.ReadAttributes();
        myReader.ReadName();
        bits.ReadUnsignedInteger();
    }
    bits.ReadUnsignedInteger(); // extend type
    (void)surface;
}

// Builds the 2D map in the upper left of a matrix with four values to a row, the translation going
// to the fourth column. The parts follow one another in the stream in the order of the tests
// below, which is not the order of the flag bits. A part whose flag is clear keeps its neutral
// value, and matrix entries outside the first two rows and these columns are not touched.
void PRCBrep_GeometryReader::ReadTransformation2D(PRCSchema_Transformation& transformation)
{
    enum : unsigned { Translate = 0x01, Rotate = 0x02, Scale = 0x08, NonUniformScale = 0x10, NonOrtho = 0x20,
                      Homogeneous = 0x40 };
    const unsigned behaviour = myReader.Bits().ReadUnsignedCharacter();
    double translation[2] = {0, 0};
    double axes[2][2] = {{1, 0}, {0, 1}};
    double scale[2] = {1, 1};
    if (behaviour & Translate) {
        myReader.ReadVector(translation, 2);
    }
    // NonOrtho wins when both flags are set, as it brings both axes. A plain rotation stores only
    // the first axis, and the second is that axis turned a quarter turn counterclockwise: (0.6,
    // 0.8) gives (-0.8, 0.6).
    if (behaviour & NonOrtho) {
        myReader.ReadVector(axes[0], 2);
        myReader.ReadVector(axes[1], 2);
    } else if (behaviour & Rotate) {
        myReader.ReadVector(axes[0], 2);
        axes[1][0] = -axes[0][1];
        axes[1][1] = axes[0][0];
    }
    if (behaviour & NonUniformScale) {
        myReader.ReadVector(scale, 2);
    }
    if (behaviour & Scale) {
        // The uniform factor multiplies whatever the non-uniform scale left, so (2, 3) with a
        // factor of 2 becomes (4, 6).
        const double s = myReader.Bits().ReadDouble();
        scale[0] *= s;
        scale[1] *= s;
    }
    if (behaviour & Homogeneous) {
        double ignored[3];
        myReader.ReadVector(ignored, 3); // projective 2D maps do not occur in trimming curves
    }
    auto& m = transformation.Matrix;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // The axes are the columns of the matrix, each stretched by its own scale, so a point
            // is scaled first, then rotated, then moved. With first axis (0, 1) and scale (2, 3)
            // the rows are (0, -3) and (2, 0), which takes (1, 0) to (0, 2).
            m[row * 4 + column] = axes[column][row] * scale[column];
        }
        m[row * 4 + 3] = translation[row];
    }
}

// The swap bit comes before the domain. Planes carry no such bit, which is why they call
// ReadDomainAndCoefficients directly and leave SwapUV as it was.
void PRCBrep_GeometryReader::ReadUVParameterization(PRCBrep_UVParameterization& p)
{
    p.SwapUV = myReader.Bits().ReadBoolean();
    ReadDomainAndCoefficients(p);
}

// The values come in (u, v) pairs: the lower corner, the upper corner, the A coefficients, then
// the B coefficients. Reading both u bounds first would mix up the domain.
void PRCBrep_GeometryReader::ReadDomainAndCoefficients(PRCBrep_UVParameterization& p)
{
    PRCBase_BitReader& bits = myReader.Bits();
    p.UMin = bits.ReadDouble();
    p.VMin = bits.ReadDouble();
    p.UMax = bits.ReadDouble();
    p.VMax = bits.ReadDouble();
    p.UCoeffA = bits.ReadDouble();
    p.VCoeffA = bits.ReadDouble();
    p.UCoeffB = bits.ReadDouble();
    p.VCoeffB = bits.ReadDouble();
}

// Appends count * dimension doubles as one flat list, without clearing what the list already
// holds. Knots are read this way too, with dimension 1.
void PRCBrep_GeometryReader::ReadPoints(std::vector<double>& points, std::uint32_t count, int dimension)
{
    // The product is formed in 64 bits, since a 32-bit count times 4 may not fit in 32. It is
    // checked against the bits left before memory is reserved, so a wrong count does not lead to a
    // huge allocation.
    const std::uint64_t values = std::uint64_t(count) * std::uint64_t(dimension);
    myReader.Bits().CheckCount(values, MinimumBitsPerDouble);
    points.reserve(points.size() + values);
    for (std::uint64_t i = 0; i < values; ++i) {
        points.push_back(myReader.Bits().ReadDouble());
    }
}

// Relies on Is3D being set by the caller, as it decides how many values a point has.
void PRCBrep_GeometryReader::ReadNurbsCurve(PRCBrep_Curve& curve)
{
    PRCBase_BitReader& bits = myReader.Bits();
    curve.IsRational = bits.ReadBoolean();
    curve.Degree = static_cast<int>(bits.ReadUnsignedInteger());
    // The stream gives the last index, not the count: a last point of 3 means four points. The
    // largest 32-bit value is refused because adding one would wrap it to zero.
    const std::uint32_t lastPoint = bits.ReadUnsignedInteger();
    const std::uint32_t lastKnot = bits.ReadUnsignedInteger();
    if (lastPoint == UINT32_MAX || lastKnot == UINT32_MAX) {
        bits.Fail("expected a NURBS curve's point and knot counts, found " + std::to_string(lastPoint) + " and " +
                  std::to_string(lastKnot));
    }
    // A rational curve has one more value per point, its weight, so a rational 2D curve and a
    // plain 3D curve both have dimension 3. IsRational is needed as well to tell them apart.
    curve.Dimension = (curve.Is3D ? 3 : 2) + (curve.IsRational ? 1 : 0);
    ReadPoints(curve.Points, lastPoint + 1, curve.Dimension);
    ReadPoints(curve.Knots, lastKnot + 1, 1);
    bits.ReadUnsignedInteger(); // knot type
    bits.ReadUnsignedInteger(); // curve form
}

void PRCBrep_GeometryReader::ReadNurbsSurface(PRCBrep_Surface& surface)
{
    PRCBase_BitReader& bits = myReader.Bits();
    surface.IsRational = bits.ReadBoolean();
    surface.DegreeU = static_cast<int>(bits.ReadUnsignedInteger());
    surface.DegreeV = static_cast<int>(bits.ReadUnsignedInteger());
    // These last indices are held in 64 bits so that adding one to the largest 32-bit value does
    // not wrap.
    const std::uint64_t lastU = bits.ReadUnsignedInteger();
    const std::uint64_t lastV = bits.ReadUnsignedInteger();
    const std::uint64_t lastKnotU = bits.ReadUnsignedInteger();
    const std::uint64_t lastKnotV = bits.ReadUnsignedInteger();
    const std::uint64_t points = (lastU + 1) * (lastV + 1);
    bits.CheckCount(points, MinimumBitsPerDouble * 3);
    surface.CountU = static_cast<std::uint32_t>(lastU + 1);
    surface.CountV = static_cast<std::uint32_t>(lastV + 1);
    ReadPoints(surface.Points, static_cast<std::uint32_t>(points), surface.IsRational ? 4 : 3);
    // The knot count is checked while still in 64 bits. A last index of 4294967295 means
    // 4294967296 knots, which the cast below would turn into zero.
    bits.CheckCount(lastKnotU + 1, MinimumBitsPerDouble);
    ReadPoints(surface.KnotsU, static_cast<std::uint32_t>(lastKnotU + 1), 1);
    bits.CheckCount(lastKnotV + 1, MinimumBitsPerDouble);
    ReadPoints(surface.KnotsV, static_cast<std::uint32_t>(lastKnotV + 1), 1);
    bits.ReadUnsignedInteger(); // knot type
    bits.ReadUnsignedInteger(); // surface form
}

// A 3D linear function (a 3x3 matrix and a vector) as a transformation; non-linear ones
// are read through and stand as the identity.
void PRCBrep_GeometryReader::ReadFunction3D(PRCSchema_Transformation& function, int depth)
{
    // This function does not raise the depth by itself as the ReadPtr methods do, so its callers
    // pass depth + 1.
    CheckDepth(depth);
    const std::uint32_t type = myReader.ReadType();
    if (type == T::MATH_FCT_3D_Linear) {
        double matrix[9];
        double vector[3];
        myReader.ReadVector(matrix, 9);
        myReader.ReadVector(vector, 3);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Nine values with three to a row spread into rows of four, the vector filling the
                // fourth column. For row 1, column 2, matrix[5] goes to Matrix[6], and vector[1]
                // goes to Matrix[7].
                function.Matrix[row * 4 + column] = matrix[row * 3 + column];
            }
            function.Matrix[row * 4 + 3] = vector[row];
        }
    } else if (type == T::MATH_FCT_3D_NonLinear) {
        // The two inner functions go into a scratch transformation that nobody reads, so
        // `function` keeps the value the caller gave it. They still have to be parsed in full to
        // reach the values behind them.
        PRCSchema_Transformation ignored;
        ReadFunction3D(ignored, depth + 1);
        ReadFunction3D(ignored, depth + 1);
        myReader.Bits().ReadDouble();
        myReader.Bits().ReadDouble();
        myReader.Bits().ReadInteger();
        myReader.Bits().ReadInteger();
        myReader.Bits().ReadInteger();
    } else {
        myReader.UnknownType(type, "a 3D function (911 or 912)");
    }
}

// An intersection of two surfaces: kept as its points (start limit, crossings, end limit),
// a polyline through which stands for the curve.
void PRCBrep_GeometryReader::ReadIntersection(PRCBrep_Curve& curve, int depth)
{
    PRCBase_BitReader& bits = myReader.Bits();
    ReadContentCurve(curve);
    // The surfaces are not kept, yet they must be read: one written in place takes a number in
    // mySurfaces, and later references count on it.
    ReadPtrSurface(depth);
    ReadPtrSurface(depth);
    bits.ReadBoolean(); // senses of the two surfaces and of the crossing
    bits.ReadBoolean();
    bits.ReadBoolean();
    // A crossing is a position, two uv points, a tangent, two doubles and a character.
    const std::uint32_t crossings = bits.ReadCount(14 * MinimumBitsPerDouble + 8);
    std::vector<double> points;
    double start[3];
    double end[3];
    for (std::uint32_t i = 0; i < crossings; ++i) {
        double values[12];
        // Of a crossing's twelve values only the first three, its position, join the polyline; the
        // others just move the reader on.
        myReader.ReadVector(values, 12);
        points.insert(points.end(), values, values + 3);
        bits.ReadCharacter();
    }
    myReader.ReadVector(start, 3);
    bits.ReadUnsignedInteger(); // start limit type
    myReader.ReadVector(end, 3);
    bits.ReadUnsignedInteger(); // end limit type
    bits.ReadDouble();          // chord error
    bits.ReadDouble();          // angle error
    bits.ReadBoolean();         // parameterization respected
    // The start limit is stored after the crossings, so these waited in `points` until it could be
    // put in front. Two crossings give 3 + 6 + 3 = 12 values, and none gives a single segment from
    // start to end. The points are 3D here whatever Is3D says.
    curve.Dimension = 3;
    curve.Points.assign(start, start + 3);
    curve.Points.insert(curve.Points.end(), points.begin(), points.end());
    curve.Points.insert(curve.Points.end(), end, end + 3);
}

// The boundary of a blend: kept like an intersection, as a polyline through its points.
void PRCBrep_GeometryReader::ReadBlendBoundary(PRCBrep_Curve& curve, int depth)
{
    PRCBase_BitReader& bits = myReader.Bits();
    ReadContentCurve(curve);
    // Both surfaces of this curve, here and after the angle error, are read for their numbers and
    // their place in the stream, and then dropped.
    ReadPtrSurface(depth);
    bits.ReadInteger(); // bound
    const std::uint32_t crossings = bits.ReadCount(3 * MinimumBitsPerDouble);
    std::vector<double> points;
    ReadPoints(points, crossings, 3);
    bits.ReadDouble(); // chord error
    bits.ReadDouble(); // angle error
    ReadPtrSurface(depth);
    bits.ReadBoolean();
    bits.ReadBoolean();
    bits.ReadBoolean();
    bits.ReadDouble(); // base parameter
    bits.ReadDouble(); // base scale
    double start[3];
    double end[3];
    myReader.ReadVector(start, 3);
    bits.ReadUnsignedInteger();
    myReader.ReadVector(end, 3);
    bits.ReadUnsignedInteger();
    curve.Dimension = 3;
    curve.Points.assign(start, start + 3);
    curve.Points.insert(curve.Points.end(), points.begin(), points.end());
    curve.Points.insert(curve.Points.end(), end, end + 3);
}

// Reads the type, numbers the curve and fills in the fields of its kind. A ROOT type stands for no
// curve: it gives null and takes no number, so later references are not shifted. The list and the
// caller share the same object.
std::shared_ptr<const PRCBrep_Curve> PRCBrep_GeometryReader::ReadCurve(int depth)
{
    CheckDepth(depth);
    PRCBase_BitReader& bits = myReader.Bits();
    auto curve = std::make_shared<PRCBrep_Curve>();
    curve->Type = myReader.ReadType();
    if (curve->Type == PRCSchema_Type::ROOT) {
        return nullptr;
    }
    // The curve takes its number when it begins, before the curves it is made of.
    myCurves.push_back(curve);
    switch (curve->Type) {
    case T::CRV_NURBS:
        // A NURBS curve has no transformation or parameterization of its own.
        if (bits.ReadBoolean()) {
            myReader.ReadAttributes();
            myReader.ReadName();
            bits.ReadUnsignedInteger();
        }
        bits.ReadUnsignedInteger(); // extend type
        curve->Is3D = bits.ReadBoolean();
        ReadNurbsCurve(*curve);
        break;
    case T::CRV_Line: ReadContentCurve(*curve); break;
    case T::CRV_Circle:
        ReadContentCurve(*curve);
        curve->Values = {bits.ReadDouble()};
        break;
    case T::CRV_Ellipse:
        ReadContentCurve(*curve);
        // Values in a braced list are evaluated from left to right, so the first double read is
        // Values[0]. The same two reads as arguments of an ordinary call would have no fixed
        // order.
        curve->Values = {bits.ReadDouble(), bits.ReadDouble()};
        break;
    case T::CRV_Hyperbola:
        ReadContentCurve(*curve);
        curve->Values = {bits.ReadDouble(), bits.ReadDouble()};
        bits.ReadCharacter(); // parameterization type
        break;
    case T::CRV_Parabola:
        ReadContentCurve(*curve);
        curve->Values = {bits.ReadDouble()};
        bits.ReadCharacter();
        break;
    case T::CRV_PolyLine: {
        ReadContentCurve(*curve);
        const std::uint32_t count = bits.ReadUnsignedInteger();
        curve->Dimension = curve->Is3D ? 3 : 2;
        ReadPoints(curve->Points, count, curve->Dimension);
        break;
    }
    case T::CRV_Composite: {
        ReadContentCurve(*curve);
        // An entry takes at least two bits, the reference bit of its curve and its sense, which
        // bounds the count.
        const std::uint32_t count = bits.ReadCount(2);
        for (std::uint32_t i = 0; i < count; ++i) {
            // A null curve is stored too, so that Curves and Senses keep the same length and index
            // i means the same sub-curve in both.
            curve->Curves.push_back(ReadPtrCurve(depth));
            curve->Senses.push_back(bits.ReadBoolean());
        }
        curve->IsClosed = bits.ReadBoolean();
        break;
    }
    case T::CRV_OnSurf:
        ReadContentCurve(*curve);
        bits.ReadDouble(); // tolerance
        curve->Curves.push_back(ReadPtrCurve(depth));
        curve->Surface = ReadPtrSurface(depth);
        for (int i = 0; i < 4; ++i) {
            bits.ReadDouble(); // uv domain
        }
        break;
    case T::CRV_Transform:
        ReadContentCurve(*curve);
        curve->Curves.push_back(ReadPtrCurve(depth));
        ReadFunction3D(curve->Function, depth + 1);
        break;
    case T::CRV_Offset: {
        ReadContentCurve(*curve);
        curve->Curves.push_back(ReadPtrCurve(depth));
        double normal[3];
        myReader.ReadVector(normal, 3);
        // The normal fills the first three values and the double that follows it in the stream
        // becomes Values[3].
        curve->Values = {normal[0], normal[1], normal[2], bits.ReadDouble()};
        break;
    }
    case T::CRV_Intersection: ReadIntersection(*curve, depth); break;
    case T::CRV_Blend02Boundary: ReadBlendBoundary(*curve, depth); break;
    default: myReader.UnknownType(curve->Type, "a curve the reader knows (line, conic, NURBS, composite, ...)");
    }
    return curve;
}

// Reads the type, numbers the surface, then follows one of three layouts: NURBS, plane, or the
// general one with an optional transformation, a parameterization and the values of the kind. ROOT
// gives null and takes no number.
std::shared_ptr<const PRCBrep_Surface> PRCBrep_GeometryReader::ReadSurface(int depth)
{
    CheckDepth(depth);
    PRCBase_BitReader& bits = myReader.Bits();
    auto surface = std::make_shared<PRCBrep_Surface>();
    surface->Type = myReader.ReadType();
    if (surface->Type == PRCSchema_Type::ROOT) {
        return nullptr;
    }
    // Numbering comes before the content, so an offset surface that is the first one read is
    // number 1 and a base written inside it is number 2. Adding it at the end would swap the two
    // and misdirect references.
    mySurfaces.push_back(surface);
    ReadContentSurface(*surface);
    // A NURBS surface has neither transformation nor parameterization in the stream, so it returns
    // before those reads.
    if (surface->Type == T::SURF_NURBS) {
        ReadNurbsSurface(*surface);
        return surface;
    }
    if (surface->Type == T::SURF_Plane) {
        // A plane always has its transformation (no bit), then a plain domain and coefficients.
        surface->HasTransformation = true;
        myReader.ReadTransformation3D(surface->Transformation);
        ReadDomainAndCoefficients(surface->Parameterization);
        return surface;
    }
    if (bits.ReadBoolean()) {
        surface->HasTransformation = true;
        myReader.ReadTransformation3D(surface->Transformation);
    }
    // Every kind that gets this far has its swap bit, domain and coefficients ahead of its own
    // values.
    ReadUVParameterization(surface->Parameterization);
    switch (surface->Type) {
    case T::SURF_Cylinder:
    case T::SURF_Sphere: surface->Values = {bits.ReadDouble()}; break;
    case T::SURF_Cone:
    case T::SURF_Torus: surface->Values = {bits.ReadDouble(), bits.ReadDouble()}; break;
    case T::SURF_Extrusion: {
        double sweep[3];
        myReader.ReadVector(sweep, 3);
        surface->Values.assign(sweep, sweep + 3);
        surface->Curves.push_back(ReadPtrCurve(depth));
        break;
    }
    case T::SURF_Revolution: {
        bits.ReadDouble(); // tolerance
        double frame[9];
        myReader.ReadVector(frame, 9);
        surface->Values.assign(frame, frame + 9);
        surface->Curves.push_back(ReadPtrCurve(depth));
        break;
    }
    case T::SURF_Ruled:
        surface->Curves.push_back(ReadPtrCurve(depth));
        surface->Curves.push_back(ReadPtrCurve(depth));
        break;
    case T::SURF_Offset:
        // The base comes before the offset value in the stream. It is null when its reference
        // cannot be resolved, so Base needs a test before use.
        surface->Base = ReadPtrSurface(depth);
        surface->Values = {bits.ReadDouble()};
        break;
    case T::SURF_Transform:
        surface->Base = ReadPtrSurface(depth);
        ReadFunction3D(surface->Function, depth + 1);
        break;
    case T::SURF_Cylindrical:
        surface->Base = ReadPtrSurface(depth);
        bits.ReadDouble(); // tolerance
        break;
    case T::SURF_Pipe:
        surface->Curves.push_back(ReadPtrCurve(depth));
        surface->Curves.push_back(ReadPtrCurve(depth));
        surface->Values = {bits.ReadDouble()};
        break;
    case T::SURF_FromCurves: {
        double origin[3];
        myReader.ReadVector(origin, 3);
        surface->Values.assign(origin, origin + 3);
        surface->Curves.push_back(ReadPtrCurve(depth));
        surface->Curves.push_back(ReadPtrCurve(depth));
        break;
    }
    case T::SURF_Blend01:
        for (int i = 0; i < 3; ++i) {
            surface->Curves.push_back(ReadPtrCurve(depth));
        }
        break;
    case T::SURF_Blend02: // read through: its faces cannot be built
        for (int i = 0; i < 2; ++i) {
            // Nothing read here is stored in the surface, but curves and surfaces written in place
            // still enter the numbering lists, where later references can find them.
            ReadPtrSurface(depth); // bounding surface and curve
            ReadPtrCurve(depth);
        }
        ReadPtrCurve(depth); // centre curve
        bits.ReadBoolean();  // senses of the centre curve and the two bounding surfaces
        bits.ReadBoolean();
        bits.ReadBoolean();
        bits.ReadDouble(); // radii
        bits.ReadDouble();
        ReadPtrSurface(depth); // cliff surfaces
        ReadPtrSurface(depth);
        bits.ReadCharacter(); // parameterization type
        break;
    default: myReader.UnknownType(surface->Type, "a surface the reader knows (plane, cylinder, NURBS, ...)");
    }
    return surface;
}

} // namespace internal
} // namespace morva
