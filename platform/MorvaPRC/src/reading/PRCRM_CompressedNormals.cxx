// Decodes the stored normals of a compressed tessellation while its triangles are rebuilt.
#include "reading/PRCRM_CompressedNormals.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cmath>
#include <string>

namespace morva {
namespace internal {

namespace {

constexpr double HalfPi = 1.57079632679489661923;
// The two series hand over to each other above this angle so that each sums only small arguments.
// For x = 1.2 the cosine becomes the sine of about 0.371, which lies below the limit, so for
// angles from 0 to HalfPi the mutual recursion ends after one step.
constexpr double QuarterPi = 0.78539816339744830962;

// Writers quantise with these truncated series, so decoding with them gives their normals.
double SeriesSine(double x);
double SeriesCosine(double x)
{
    if (x > QuarterPi) {
        return SeriesSine(HalfPi - x);
    }
    const double x2 = x * x;
    return 1.0 - x2 / 2.0 + x2 * x2 / 24.0 - x2 * x2 * x2 / 720.0;
}
double SeriesSine(double x)
{
    if (x > QuarterPi) {
        return SeriesCosine(HalfPi - x);
    }
    const double x2 = x * x;
    return x - x * x2 / 6.0 + x * x2 * x2 / 120.0 - x * x2 * x2 * x2 / 5040.0;
}

// How far the corner between two directions is from a right angle, as writers measure it
// when they choose a normal's frame (both directions normalised once more); a corner of
// nearly 0 or 180 degrees counts as farthest.
double OffRightAngle(PRCRM_Vector3 a, PRCRM_Vector3 b)
{
    a.NormalizeAsWriters();
    b.NormalizeAsWriters();
    const double d = a.Dot(b);
    // Rounding can carry the dot product of two unit vectors past 1, where acos gives NaN and the
    // corner comparisons in Decode would all turn out false.
    if (d > 1.0 - 1e-12 || d < -1.0 + 1e-12) {
        return HalfPi;
    }
    return std::fabs(std::acos(d) - HalfPi);
}

// Bits needed for the index of one of `count` earlier normals, as writers compute it.
unsigned ReferenceBits(std::uint32_t largest)
{
    unsigned bits = 1;
    // 64 bits let the limit double past any 32-bit value; a 32-bit limit could wrap to 0 and loop
    // for ever. The width must match the stream exactly: largest 2 gives 2 bits, but largest 3
    // gives 3.
    std::uint64_t limit = 1;
    while (largest > limit) {
        limit *= 2;
        ++bits;
    }
    return bits;
}

[[noreturn]] void Invalid(const std::string& what)
{
    throw BaseError_InvalidData("PRC compressed tessellation normals: " + what);
}

} // namespace

// Triangle has to be called in decoding order, because the flag and angle cursors only move
// forward and the vertex states depend on what earlier triangles decoded.
PRCRM_CompressedNormals::PRCRM_CompressedNormals(const PRCRM_CompressedRecord& record, std::size_t numberOfVertices)
    : myRecord(record),
      myStates(numberOfVertices, VertexState::New),
      mySingle(numberOfVertices, 0),
      mySeveral(numberOfVertices)
{
    // A width of 0 would make the divisor below zero.
    if (record.NormalAngleBits == 0 || record.NormalAngleBits > 16) {
        Invalid("expected an angle width of 1 to 16 bits, found " + std::to_string(record.NormalAngleBits));
    }
    // The largest value of the stored width maps to a right angle: with 8 bits, 255 gives HalfPi
    // and 0 gives 0.
    myAngleScale = HalfPi / double((1u << record.NormalAngleBits) - 1u);
}

bool PRCRM_CompressedNormals::Bit()
{
    if (myBit >= myRecord.NormalBinaryData.size()) {
        Invalid("expected more than " + std::to_string(myRecord.NormalBinaryData.size()) + " normal flag bits");
    }
    return myRecord.NormalBinaryData[myBit++];
}

std::uint32_t PRCRM_CompressedNormals::Decode(bool reversed, bool xReversed, bool yReversed,
                                              const std::array<PRCRM_Vector3, 3>& p)
{
    if (myAngle + 2 > myRecord.NormalAngles.size()) {
        Invalid("expected more than " + std::to_string(myRecord.NormalAngles.size()) + " normal angles");
    }
    // Both angles cover one quarter turn only; the three reversal flags supply the other octants.
    const double theta = myRecord.NormalAngles[myAngle] * myAngleScale;
    const double phi = myRecord.NormalAngles[myAngle + 1] * myAngleScale;
    myAngle += 2;
    // The frame: X along a side of the corner nearest a right angle, Z the triangle's normal.
    PRCRM_Vector3 a = p[1] - p[0], b = p[2] - p[0], c = p[2] - p[1];
    a.NormalizeAsWriters();
    b.NormalizeAsWriters();
    c.NormalizeAsWriters();
    // The entries measure the corners at p[0], p[1] and p[2] in turn. For corner 2, b and c both
    // run towards p[2], which leaves the angle between them unchanged.
    const double at0 = OffRightAngle(a, b), at1 = OffRightAngle(c, -a), at2 = OffRightAngle(b, c);
    PRCRM_Vector3 x, z;
    // The strict comparisons settle ties: corner 0 must beat both others, and corner 2 is taken
    // when all three are equal. All three cross products point to the same side of the triangle,
    // so the choice changes x but not the direction of z.
    if (at0 < at1 && at0 < at2) {
        x = a;
        z = a.Cross(b);
    } else if (at1 < at2) {
        x = c;
        z = (-c).Cross(a);
    } else {
        x = -b;
        z = b.Cross(c);
    }
    // Collinear points have no usable cross product, so z is then derived from x alone.
    if (!z.NormalizeAsWriters()) {
        z = PRCRM_Vector3::WritersPerpendicular(x);
    }
    // The order matters: reversing z here also turns y, which is computed from it, while the x
    // reversal below comes after y and leaves it alone.
    if (reversed) {
        z = -z;
    }
    PRCRM_Vector3 y = z.Cross(x);
    y.NormalizeAsWriters();
    if (xReversed) {
        x = -x;
    }
    if (yReversed) {
        y = -y;
    }
    const double cosPhi = SeriesCosine(phi);
    // Theta turns from x towards y within the triangle's plane and phi lifts the result towards z,
    // so phi = 0 lies in the plane and phi = HalfPi gives z itself.
    PRCRM_Vector3 n = x * (SeriesCosine(theta) * cosPhi) + y * (SeriesSine(theta) * cosPhi) + z * SeriesSine(phi);
    n.NormalizeAsWriters();
    myNormals.push_back(n);
    return static_cast<std::uint32_t>(myNormals.size() - 1);
}

std::uint32_t PRCRM_CompressedNormals::FirstNormal(std::uint32_t vertex, const std::array<PRCRM_Vector3, 3>& points)
{
    // The flags are read in separate statements because the order in which call arguments are
    // evaluated is not fixed.
    const bool several = Bit();
    const bool reversed = Bit();
    const bool xReversed = Bit();
    const bool yReversed = Bit();
    const std::uint32_t normal = Decode(reversed, xReversed, yReversed, points);
    // This flag settles the vertex for good: a Single vertex reuses its normal without reading
    // bits, a Several vertex reads more at later uses.
    if (several) {
        myStates[vertex] = VertexState::Several;
        mySeveral[vertex].push_back(normal);
    } else {
        myStates[vertex] = VertexState::Single;
        mySingle[vertex] = normal;
    }
    return normal;
}

std::uint32_t PRCRM_CompressedNormals::NextOfSeveral(std::uint32_t vertex, const std::array<PRCRM_Vector3, 3>& points)
{
    // The list holds at least one entry, since only FirstNormal sets the Several state and it
    // stores a normal at once; count - 1 relies on that.
    std::vector<std::uint32_t>& known = mySeveral[vertex];
    if (Bit()) { // an earlier normal of this vertex, counted back from the latest
        const auto count = static_cast<std::uint32_t>(known.size());
        const unsigned bits = ReferenceBits(count - 1);
        std::uint32_t back = 0;
        for (unsigned i = 0; i < bits; ++i) {
            // The lowest bit comes first. With known normals {4, 9, 12} two bits are read; 1 then
            // 0 gives back = 1, hence normal 9.
            back |= std::uint32_t(Bit()) << i;
        }
        // The bits can express more than the list holds; a distance past its start gives the
        // oldest normal.
        return known[back < count ? count - 1 - back : 0];
    }
    const bool reversed = Bit();
    const bool xReversed = Bit();
    const bool yReversed = Bit();
    const std::uint32_t normal = Decode(reversed, xReversed, yReversed, points);
    known.push_back(normal);
    return normal;
}

std::uint32_t PRCRM_CompressedNormals::FaceNormal(std::uint32_t face, std::uint32_t corner,
                                                  const std::array<PRCRM_Vector3, 3>& points)
{
    // Later triangles of a planar face stop here and consume neither flags nor angles.
    const auto known = myFaceNormal.find(face);
    if (known != myFaceNormal.end()) {
        return known->second;
    }
    std::uint32_t normal = 0;
    switch (myStates[corner]) {
    case VertexState::Single: normal = mySingle[corner]; break;
    case VertexState::New: normal = FirstNormal(corner, points); break;
    case VertexState::Several: normal = NextOfSeveral(corner, points); break;
    }
    myFaceNormal[face] = normal;
    return normal;
}

bool PRCRM_CompressedNormals::Triangle(std::size_t triangle, const std::array<std::uint32_t, 3>& corners,
                                       const std::array<PRCRM_Vector3, 3>& points,
                                       std::array<std::uint32_t, 3>& normals)
{
    // All corners are checked before any flag is read, as they index the per-vertex arrays.
    for (std::uint32_t corner : corners) {
        if (corner >= myStates.size()) {
            Invalid("expected a vertex index below " + std::to_string(myStates.size()) + ", found " +
                    std::to_string(corner));
        }
    }
    const std::uint32_t face = myRecord.TriangleFaces[triangle];
    const bool planar = face < myRecord.IsFacePlanar.size() && myRecord.IsFacePlanar[face];
    if (planar) {
        const std::uint32_t normal = FaceNormal(face, corners[0], points);
        normals = {normal, normal, normal};
    } else {
        // Corner order is stream order, since each corner may consume flags and angles.
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = corners[k];
            switch (myStates[v]) {
            case VertexState::New: normals[k] = FirstNormal(v, points); break;
            case VertexState::Single: normals[k] = mySingle[v]; break;
            case VertexState::Several: normals[k] = NextOfSeveral(v, points); break;
            }
        }
    }
    // Reversed when the normal of the first corner (the face's, on a planar face) points
    // against the decoding-order winding.
    const PRCRM_Vector3 middle = PRCRM_Vector3::Middle(points[0], points[1]);
    // This vector is opposite to (p1 - p0) x (p2 - p0): for (0,0,0), (2,0,0), (0,2,0) it is
    // (0,0,-4), so a normal along +z returns true. A zero product returns false.
    const PRCRM_Vector3 winding = (points[2] - middle).Cross(points[1] - points[0]);
    return winding.Dot(myNormals[normals[0]]) < 0.0;
}

} // namespace internal
} // namespace morva
