// A small 3D vector of doubles for rebuilding compressed meshes and compressed B-rep faces.
#ifndef MorvaPRC_PRCRM_Vector3_HeaderFile
#define MorvaPRC_PRCRM_Vector3_HeaderFile

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    // The exact length (compressed meshes are rebuilt with WriterLength instead).
    double Length() const noexcept { return std::sqrt(Dot(*this)); }

    // The length as writers of compressed meshes compute it when they normalise: the square
    // rounded to single precision, its root found by Newton's iteration from the square with
    // its exponent halved. Every later point is predicted in frames normalised this way, so a
    // last-bit difference from std::sqrt grows into a visibly wrong mesh. Returns -1 when the
    // iteration does not settle, which then counts as too short to normalise, as for writers.
    double WriterLength() const noexcept
    {
        const double exact = Dot(*this);
        if (!(exact <= double(FLT_MAX))) {
            return -1.0; // beyond single precision (or not a number): no direction either
        }
        const float squared = static_cast<float>(exact);
        if (!(squared > 0.0f)) {
            return 0.0;
        }
        std::uint32_t bits = 0;
        std::memcpy(&bits, &squared, sizeof bits);
        const std::uint32_t exponent = (bits >> 23) & 0xFFu;
        if (exponent > 127u) {
            bits = (bits & ~(0xFFu << 23)) | (((exponent - 127u) / 2u + 127u) << 23);
        }
        float seed = 0.0f;
        std::memcpy(&seed, &bits, sizeof seed);
        const double target = squared;
        double root = seed;
        for (int step = 0; step < 100; ++step) {
            const double next = (root + target / root) / 2.0;
            if (next == root) {
                return next;
            }
            root = next;
        }
        return -1.0;
    }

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

    // Scales to unit length by the writers' length; false (and unchanged) when shorter than
    // the single-precision epsilon, where writers switch to a fixed basis. Compressed meshes
    // must be rebuilt with this one, every other geometry with Normalize().
    bool NormalizeAsWriters() noexcept
    {
        const double length = WriterLength();
        if (!(length >= double(FLT_EPSILON))) {
            return false;
        }
        X /= length;
        Y /= length;
        Z /= length;
        return true;
    }
    static PRCRM_Vector3 Middle(const PRCRM_Vector3& a, const PRCRM_Vector3& b) noexcept { return (a + b) * 0.5; }

    // The unit vector writers pair with direction `x` when a frame has no plane of its own:
    // x (normalised once more) crossed with the Y axis, or with the X axis when x lies along Y.
    static PRCRM_Vector3 WritersPerpendicular(PRCRM_Vector3 x) noexcept
    {
        x.NormalizeAsWriters();
        PRCRM_Vector3 p = x.Cross(PRCRM_Vector3{0, 1, 0});
        if (!p.NormalizeAsWriters()) {
            p = x.Cross(PRCRM_Vector3{1, 0, 0});
            p.NormalizeAsWriters();
        }
        return p;
    }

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
