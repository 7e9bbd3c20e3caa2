// Points, vectors, directions and axis placements in 3D.
#ifndef MorvaCore_ModelData_Geometry_HeaderFile
#define MorvaCore_ModelData_Geometry_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

namespace morva {

class MORVACORE_EXPORT ModelData_Point
{
public:
    ModelData_Point() noexcept = default;
    ModelData_Point(double x, double y, double z) noexcept : myX(x), myY(y), myZ(z) {}
    double X() const noexcept { return myX; }
    double Y() const noexcept { return myY; }
    double Z() const noexcept { return myZ; }

private:
    double myX = 0.0, myY = 0.0, myZ = 0.0;
};

class MORVACORE_EXPORT ModelData_Vector
{
public:
    ModelData_Vector() noexcept = default;
    ModelData_Vector(double x, double y, double z) noexcept : myX(x), myY(y), myZ(z) {}
    // Gives the vector from the origin to the point. Being explicit, it keeps a position from
    // being passed as a displacement by accident.
    explicit ModelData_Vector(const ModelData_Point& p) noexcept : myX(p.X()), myY(p.Y()), myZ(p.Z()) {}
    double X() const noexcept { return myX; }
    double Y() const noexcept { return myY; }
    double Z() const noexcept { return myZ; }

private:
    double myX = 0.0, myY = 0.0, myZ = 0.0;
};

// A unit vector. Construction normalizes; a zero vector raises BaseError_InvalidArgument.
class MORVACORE_EXPORT ModelData_Direction
{
public:
    // The default is +Z, already of unit length, so nothing has to be normalized and this
    // constructor cannot throw, unlike the one below.
    ModelData_Direction() noexcept : myX(0.0), myY(0.0), myZ(1.0) {}
    // Only the ratio of the components matters: (0, 3, 4) becomes (0, 0.6, 0.8).
    ModelData_Direction(double x, double y, double z);
    double X() const noexcept { return myX; }
    double Y() const noexcept { return myY; }
    double Z() const noexcept { return myZ; }
    // The result is a unit direction too, so it does not carry the sine of the angle. Parallel or
    // opposite directions have a zero cross product, which cannot be normalized.
    ModelData_Direction Crossed(const ModelData_Direction& other) const;
    // Both operands have unit length, so this is the cosine of the angle between them: 1 for the
    // same direction, 0 for perpendicular ones. Rounding can take it slightly past 1 or -1, which
    // matters before calling acos.
    double Dot(const ModelData_Direction& other) const noexcept
    {
        return myX * other.myX + myY * other.myY + myZ * other.myZ;
    }

private:
    double myX, myY, myZ;
};

// A right-handed frame: location, main axis (z) and x direction (made orthogonal to z).
class MORVACORE_EXPORT ModelData_Axis3Placement
{
public:
    // The global frame.
    ModelData_Axis3Placement();
    // X direction chosen perpendicular to the axis.
    ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& axis);
    // xDirection need not be perpendicular to the axis, but must not be parallel to it: with axis
    // (0, 0, 1), an xDirection of (1, 0, 1) leads to (1, 0, 0).
    ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& axis,
                             const ModelData_Direction& xDirection);

    const ModelData_Point& Location() const noexcept { return myLocation; }
    const ModelData_Direction& Axis() const noexcept { return myAxis; }
    const ModelData_Direction& XDirection() const noexcept { return myXDirection; }
    // Computed on each call and returned by value, as only two axes are stored. The operand order
    // keeps the frame right-handed: (0, 0, 1) x (1, 0, 0) is (0, 1, 0), and swapping them would
    // flip the sign.
    ModelData_Direction YDirection() const { return myAxis.Crossed(myXDirection); }

private:
    ModelData_Point myLocation;
    ModelData_Direction myAxis;
    ModelData_Direction myXDirection;
};

} // namespace morva

#endif
