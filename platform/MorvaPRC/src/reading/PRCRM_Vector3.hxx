// A small 3D vector of doubles for rebuilding compressed meshes.
#ifndef MorvaPRC_PRCRM_Vector3_HeaderFile
#define MorvaPRC_PRCRM_Vector3_HeaderFile

#include <cmath>

namespace morva {
namespace internal {

struct PRCRM_Vector3
{
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;

    PRCRM_Vector3 operator+(const PRCRM_Vector3& o) const noexcept { return {X + o.X, Y + o.Y, Z + o.Z}; }
    PRCRM_Vector3 operator-(const PRCRM_Vector3& o) const noexcept { return {X - o.X, Y - o.Y, Z - o.Z}; }
    PRCRM_Vector3 operator-() const noexcept { return {-X, -Y, -Z}; }
    PRCRM_Vector3 operator*(double s) const noexcept { return {X * s, Y * s, Z * s}; }
    double Dot(const PRCRM_Vector3& o) const noexcept { return X * o.X + Y * o.Y + Z * o.Z; }
    PRCRM_Vector3 Cross(const PRCRM_Vector3& o) const noexcept
    {
        return {Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X};
    }
    double Length() const noexcept { return std::sqrt(Dot(*this)); }
    // Scales to unit length; false (and unchanged) when too short to have a direction.
    bool Normalize() noexcept
    {
        const double length = Length();
        if (!(length > 1e-300)) {
            return false;
        }
        X /= length;
        Y /= length;
        Z /= length;
        return true;
    }
    static PRCRM_Vector3 Middle(const PRCRM_Vector3& a, const PRCRM_Vector3& b) noexcept { return (a + b) * 0.5; }
    // Some unit vector perpendicular to the unit vector `x`.
    static PRCRM_Vector3 AnyPerpendicular(const PRCRM_Vector3& x) noexcept
    {
        const PRCRM_Vector3 axis = std::abs(x.X) < 0.9 ? PRCRM_Vector3{1, 0, 0} : PRCRM_Vector3{0, 1, 0};
        PRCRM_Vector3 p = x.Cross(axis);
        p.Normalize();
        return p;
    }
};

} // namespace internal
} // namespace morva

#endif
