// Model-data handles: identity, names, kind tests, appearances and geometry objects.
#include "ModelData_Impl.hxx"

#include <MorvaCore/ModelData_Surface.hxx>

#include <cmath>

namespace morva {

using namespace internal;

// Model-data handles are thin objects over a shared implementation, and the code here gives them
// identity by kind, names, and the geometry values that place things in space. Copies of a handle
// see the same object, so a change through one shows through the others. Access to a null handle
// raises an error, while narrowing to the wrong kind quietly gives a null handle. Directions are
// normalized when built, and placements and transformations rely on that.
ModelData_ObjectKind ModelData_BaseObject::Kind() const noexcept
{
    return myImpl ? myImpl->myKind : ModelData_ObjectKind::None;
}

Base_UTF16String ModelData_BaseObject::Name() const { return myImpl ? myImpl->myName : Base_UTF16String(); }

// The name is stored in the shared implementation, so each handle to the same object sees the
// change; a null handle throws.
void ModelData_BaseObject::SetName(const Base_UTF16String& name) { CheckedImpl("SetName").myName = name; }

// Narrows a general handle to one kind. A mismatch does not throw but leaves this handle null, so
// the caller has to test for it.
ModelData_BaseObject::ModelData_BaseObject(const ModelData_BaseObject& other, ModelData_ObjectKind kind) noexcept
{
    if (other.Kind() == kind) {
        myImpl = other.myImpl;
    }
}

ModelData_BaseObjectImpl& ModelData_BaseObject::CheckedImpl(const char* operation) const
{
    if (!myImpl) {
        throw BaseError_InvalidArgument(std::string(operation) + ": the handle is null");
    }
    return *myImpl;
}

// Appearance

ModelData_Appearance::ModelData_Appearance(const ModelData_Color& color)
    : ModelData_BaseObject(MakeImpl<ModelData_AppearanceImpl>())
{
    // The static_cast is valid because the line above has just made an object of exactly this
    // class.
    static_cast<ModelData_AppearanceImpl&>(*myImpl).myColor = color;
}

ModelData_Color ModelData_Appearance::Color() const
{
    return ImplOf<ModelData_AppearanceImpl>(*this, "ModelData_Appearance::Color").myColor;
}

// Geometry

ModelData_Direction::ModelData_Direction(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also catches NaN, for which every ordering test is false. Infinity is
    // refused too, including one that arises from squaring a component such as 1e200.
    if (!(length > 1e-300) || !std::isfinite(length)) {
        throw BaseError_InvalidArgument("ModelData_Direction: expected a non-zero finite vector, found (" +
                                        std::to_string(x) + ", " + std::to_string(y) + ", " +
                                        std::to_string(z) + ")");
    }
    // From here on the direction has unit length: (3, 0, 4) has length 5 and is stored as (0.6, 0,
    // 0.8).
    myX = x / length;
    myY = y / length;
    myZ = z / length;
}

ModelData_Direction ModelData_Direction::Crossed(const ModelData_Direction& o) const
{
    // The constructor normalizes the product, so the result is a unit vector even if the two are
    // not perpendicular. Parallel directions give a zero product, which that constructor refuses
    // with an exception.
    return ModelData_Direction(myY * o.myZ - myZ * o.myY, myZ * o.myX - myX * o.myZ, myX * o.myY - myY * o.myX);
}

ModelData_Axis3Placement::ModelData_Axis3Placement()
    : myAxis(0.0, 0.0, 1.0), myXDirection(1.0, 0.0, 0.0)
{}

namespace {
ModelData_Direction Perpendicular(const ModelData_Direction& axis)
{
    // The global axis least aligned with `axis`, made orthogonal to it.
    const double ax = std::fabs(axis.X()), ay = std::fabs(axis.Y()), az = std::fabs(axis.Z());
    // Choosing the smallest component keeps helper away from the axis, so the cross products
    // cannot vanish. Ties prefer X, then Y: the axis (0, 0, 1) takes helper (1, 0, 0), the first
    // product is (0, 1, 0) and the second gives (1, 0, 0).
    ModelData_Direction helper = (ax <= ay && ax <= az) ? ModelData_Direction(1, 0, 0)
                                 : (ay <= az)           ? ModelData_Direction(0, 1, 0)
                                                        : ModelData_Direction(0, 0, 1);
    return axis.Crossed(helper).Crossed(axis); // helper minus its part along the axis
}
} // namespace

ModelData_Axis3Placement::ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& axis)
    : myLocation(location), myAxis(axis), myXDirection(Perpendicular(axis))
{}

// The given X direction need not be perpendicular to the axis; only its perpendicular part is
// kept. With axis (0, 0, 1), a direction along (1, 0, 1) becomes (1, 0, 0). One parallel to the
// axis throws.
ModelData_Axis3Placement::ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& axis,
                                                   const ModelData_Direction& xDirection)
    : myLocation(location), myAxis(axis), myXDirection(axis.Crossed(xDirection).Crossed(axis))
{}

ModelData_Axis3Placement ModelData_ElementarySurface::Position() const
{
    // The position is read from the plane implementation, so a handle to an object of another
    // class throws here.
    return ImplOf<ModelData_PlaneImpl>(*this, "ModelData_ElementarySurface::Position").myPosition;
}

ModelData_Plane::ModelData_Plane(const ModelData_Point& location, const ModelData_Direction& normal)
    : ModelData_Plane(ModelData_Axis3Placement(location, normal))
{}

ModelData_Plane::ModelData_Plane(const ModelData_Axis3Placement& position)
{
    myImpl = MakeImpl<ModelData_PlaneImpl>();
    static_cast<ModelData_PlaneImpl&>(*myImpl).myPosition = position;
}

// Transformation

ModelData_Transformation::ModelData_Transformation() noexcept
    : myM{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}
{}

// The matrix has three rows and four columns: the left 3x3 block is the linear part, the last
// column the translation. A fourth row of 0, 0, 0, 1 is implied and not stored.
ModelData_Transformation::ModelData_Transformation(const ModelData_Vector& t) noexcept
    : myM{{1, 0, 0, t.X()}, {0, 1, 0, t.Y()}, {0, 0, 1, t.Z()}}
{}

// Builds the map from the placement's local coordinates to the surrounding ones: the local origin
// goes to the location, and local (1, 0, 0) to the location plus the X direction.
ModelData_Transformation::ModelData_Transformation(const ModelData_Axis3Placement& p) noexcept
{
    const ModelData_Direction& x = p.XDirection();
    const ModelData_Direction y = p.YDirection();
    const ModelData_Direction& z = p.Axis();
    const double cols[3][3] = {{x.X(), x.Y(), x.Z()}, {y.X(), y.Y(), y.Z()}, {z.X(), z.Y(), z.Z()}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // cols holds one axis per row, so the indices are swapped to make the axes the columns
            // of the matrix.
            myM[r][c] = cols[c][r];
        }
    }
    myM[0][3] = p.Location().X();
    myM[1][3] = p.Location().Y();
    myM[2][3] = p.Location().Z();
}

// Rotation about an axis through the origin, with the angle in radians. The formula needs a unit
// axis, which ModelData_Direction ensures. A quarter turn about Z has c = 0 and s = 1 and takes
// (1, 0, 0) to (0, 1, 0), up to rounding.
ModelData_Transformation ModelData_Transformation::Rotation(const ModelData_Direction& a, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double x = a.X(), y = a.Y(), z = a.Z();
    ModelData_Transformation r;
    r.myM[0][0] = t * x * x + c;
    r.myM[0][1] = t * x * y - s * z;
    r.myM[0][2] = t * x * z + s * y;
    r.myM[1][0] = t * x * y + s * z;
    r.myM[1][1] = t * y * y + c;
    r.myM[1][2] = t * y * z - s * x;
    r.myM[2][0] = t * x * z - s * y;
    r.myM[2][1] = t * y * z + s * x;
    r.myM[2][2] = t * z * z + c;
    return r;
}

ModelData_Transformation ModelData_Transformation::Scaling(double f)
{
    ModelData_Transformation r;
    r.myM[0][0] = r.myM[1][1] = r.myM[2][2] = f;
    return r;
}

// Replaces the translation rather than adding to it; the linear part stays as it was.
void ModelData_Transformation::SetTranslation(const ModelData_Vector& t) noexcept
{
    myM[0][3] = t.X();
    myM[1][3] = t.Y();
    myM[2][3] = t.Z();
}

bool ModelData_Transformation::IsIdentity() const noexcept
{
    // The comparison is exact, so a rotation by a full turn may fail it through rounding.
    return *this == ModelData_Transformation();
}

// The product applies o first and then this one. Moving by (1, 0, 0) times scaling by 2 takes (1,
// 0, 0) to (3, 0, 0); the other order gives (4, 0, 0).
ModelData_Transformation ModelData_Transformation::operator*(const ModelData_Transformation& o) const noexcept
{
    ModelData_Transformation r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The implied fourth row adds this matrix's own translation to the last column only.
            double v = (j == 3) ? myM[i][3] : 0.0;
            for (int k = 0; k < 3; ++k) {
                v += myM[i][k] * o.myM[k][j];
            }
            r.myM[i][j] = v;
        }
    }
    return r;
}

ModelData_Point ModelData_Transformation::Apply(const ModelData_Point& p) const noexcept
{
    return ModelData_Point(myM[0][0] * p.X() + myM[0][1] * p.Y() + myM[0][2] * p.Z() + myM[0][3],
                           myM[1][0] * p.X() + myM[1][1] * p.Y() + myM[1][2] * p.Z() + myM[1][3],
                           myM[2][0] * p.X() + myM[2][1] * p.Y() + myM[2][2] * p.Z() + myM[2][3]);
}

// Leaves out the translation, since a vector is a difference of points and does not move with
// them.
ModelData_Vector ModelData_Transformation::ApplyLinear(const ModelData_Vector& v) const noexcept
{
    return ModelData_Vector(myM[0][0] * v.X() + myM[0][1] * v.Y() + myM[0][2] * v.Z(),
                            myM[1][0] * v.X() + myM[1][1] * v.Y() + myM[1][2] * v.Z(),
                            myM[2][0] * v.X() + myM[2][1] * v.Y() + myM[2][2] * v.Z());
}

// Compares without a tolerance; a NaN entry makes a transformation unequal even to itself.
bool ModelData_Transformation::operator==(const ModelData_Transformation& o) const noexcept
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (myM[i][j] != o.myM[i][j]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace morva
