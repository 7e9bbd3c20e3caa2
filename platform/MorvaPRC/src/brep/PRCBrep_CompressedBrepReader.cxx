// Reads compressed B-rep bodies and rebuilds their NURBS faces' control points.
#include "brep/PRCBrep_CompressedBrepReader.hxx"

#include "brep/PRCBrep_GeometryReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <array>
#include <cmath>
#include <limits>

namespace morva {
namespace internal {

namespace {

// Compressed face kinds (4 bits after a 0 "is a curve" bit).
enum FaceKind : std::uint32_t {
    NewLoop = 0,
    EndLoop = 1,
    IsoPlane = 2,
    IsoCylinder = 3,
    IsoTorus = 4,
    IsoSphere = 5,
    IsoCone = 6,
    IsoNurbs = 7,
    AnaPlane = 8,
    AnaCylinder = 9,
    AnaTorus = 10,
    AnaSphere = 11,
    AnaCone = 12,
    AnaNurbs = 13,
    AnaGenericFace = 14
};

// The grid of a compressed NURBS surface is at most this many points in each direction
// (the counts are 16-bit multiplicity sums; this bounds the work for damaged data).
constexpr std::uint32_t MaxControlPointsPerDirection = 1u << 16;

using Vector = std::array<double, 3>;

Vector Add(const Vector& a, const Vector& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vector Subtract(const Vector& a, const Vector& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vector Scale(const Vector& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vector Cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// False when the vector is too short to give a direction.
bool Normalise(Vector& a)
{
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(length > std::numeric_limits<float>::epsilon())) {
        return false;
    }
    a = Scale(a, 1.0 / length);
    return true;
}

} // namespace

const char* PRCBrep_CompressedBrepReader::FaceKindName(std::uint32_t kind)
{
    static const char* const names[] = {"new loop",      "end loop",       "iso plane",        "iso cylinder",
                                        "iso torus",     "iso sphere",     "iso cone",         "iso NURBS",
                                        "analytic plane", "analytic cylinder", "analytic torus", "analytic sphere",
                                        "analytic cone", "analytic NURBS", "generic face"};
    return kind < sizeof(names) / sizeof(names[0]) ? names[kind] : "unknown compressed face";
}

std::uint32_t PRCBrep_CompressedBrepReader::ReadVariableBits(std::uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    if (count > 32) {
        myReader.Bits().Fail("expected a compressed value of at most 32 bits, found a width of " +
                             std::to_string(count));
    }
    return myReader.Bits().ReadBits(count);
}

// Sign and magnitude: one sign bit (1 = negative), then count - 1 magnitude bits.
std::int64_t PRCBrep_CompressedBrepReader::ReadSignedVariableBits(std::uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    const bool negative = myReader.Bits().ReadBit();
    const std::int64_t magnitude = ReadVariableBits(count - 1);
    return negative ? -magnitude : magnitude;
}

std::uint32_t PRCBrep_CompressedBrepReader::ReadBitCountThenValue()
{
    return ReadVariableBits(ReadVariableBits(5));
}

void PRCBrep_CompressedBrepReader::ReadSingleWireBody()
{
    myReader.Bits().Fail("expected a body the reader can follow, found a compressed wire body");
}

void PRCBrep_CompressedBrepReader::ReadBrepData(PRCBrep_Body& body)
{
    PRCBase_BitReader& bits = myReader.Bits();
    myTolerance = bits.ReadDouble();
    if (!(myTolerance > 0.0) || !std::isfinite(myTolerance)) {
        bits.Fail("expected a positive compressed B-rep tolerance, found " + std::to_string(myTolerance));
    }
    myReferenceBits = ReadBitCountThenValue();
    ReadVariableBits(myReferenceBits); // vertex references
    ReadVariableBits(myReferenceBits); // edge references
    if (bits.ReadBoolean()) {          // a single connex of a single shell
        ReadShell(body);
    } else {
        const std::uint32_t connexes = ReadBitCountThenValue();
        bits.CheckCount(connexes, 1);
        for (std::uint32_t c = 0; c < connexes; ++c) {
            const std::uint32_t shells = ReadBitCountThenValue();
            bits.CheckCount(shells, 1);
            for (std::uint32_t s = 0; s < shells; ++s) {
                ReadShell(body);
            }
        }
    }
    // Then the base data of every face of the body.
    for (std::uint64_t f = 0; f < myFaces; ++f) {
        if (bits.ReadBoolean()) {
            myReader.ReadAttributes();
            myReader.ReadName();
            bits.ReadUnsignedInteger();
        }
    }
}

void PRCBrep_CompressedBrepReader::ReadShell(PRCBrep_Body& body)
{
    PRCBase_BitReader& bits = myReader.Bits();
    const std::uint32_t faces = bits.ReadBoolean() ? 1 : ReadBitCountThenValue();
    bits.CheckCount(faces, 6);
    for (std::uint32_t f = 0; f < faces; ++f) {
        body.Faces.push_back(ReadFace(body));
    }
    myFaces += faces;
    for (std::uint32_t f = 0; f < faces; ++f) {
        bits.ReadBoolean(); // is an iso face: the kind read with the face already says so
    }
}

std::shared_ptr<const PRCBrep_Face> PRCBrep_CompressedBrepReader::ReadFace(PRCBrep_Body& body)
{
    PRCBase_BitReader& bits = myReader.Bits();
    const bool isCurve = bits.ReadBit();
    const std::uint32_t kind = isCurve ? std::numeric_limits<std::uint32_t>::max() : ReadVariableBits(4);
    const auto unread = [&](const std::string& why) {
        body.UnreadKinds.push_back(FaceKindName(kind));
        bits.Fail("expected a compressed face the reader can follow, found " + why);
    };
    if (isCurve) {
        unread("a curve where a face begins");
    }
    if (kind != AnaNurbs && kind != AnaGenericFace) {
        unread(std::string("a face of kind ") + FaceKindName(kind));
    }
    auto face = std::make_shared<PRCBrep_Face>();
    face->Reversed = !bits.ReadBoolean(); // orientation of the surface with the shell
    if (bits.ReadBoolean()) {
        unread(std::string("a trimmed ") + FaceKindName(kind));
    }
    if (kind == AnaNurbs) {
        face->Surface = ReadNurbs();
    } else {
        face->Surface = myGeometry.ReadSurface(0);
    }
    return face;
}

void PRCBrep_CompressedBrepReader::ReadMultiplicities(int degree, std::vector<std::uint32_t>& multiplicities)
{
    const std::uint32_t knots = ReadVariableBits(16);
    myReader.Bits().CheckCount(knots, 1);
    const std::uint32_t width = degree > 0 ? static_cast<std::uint32_t>(std::ceil(std::log2(double(degree) + 2.0))) : 2;
    for (std::uint32_t k = 0; k < knots; ++k) {
        if (myReader.Bits().ReadBoolean()) { // the same as the previous multiplicity
            multiplicities.push_back(multiplicities.empty() ? 1 : multiplicities.back());
        } else {
            multiplicities.push_back(ReadVariableBits(width));
        }
    }
}

// Knot values: uniform vectors are implied (evenly spaced over [0, 1]); stored ones are not
// followed, as nothing establishes their layout.
void PRCBrep_CompressedBrepReader::ReadKnots(const std::vector<std::uint32_t>& multiplicities,
                                             std::vector<double>& knots, const char* direction)
{
    if (!myReader.Bits().ReadBoolean()) {
        myReader.Bits().Fail(std::string("expected a uniform knot vector in ") + direction +
                             " of a compressed NURBS face, found a stored one");
    }
    const std::size_t distinct = multiplicities.size();
    for (std::size_t k = 0; k < distinct; ++k) {
        const double value = distinct > 1 ? double(k) / double(distinct - 1) : 0.0;
        knots.insert(knots.end(), multiplicities[k], value);
    }
}

std::shared_ptr<const PRCBrep_Surface> PRCBrep_CompressedBrepReader::ReadNurbs()
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto surface = std::make_shared<PRCBrep_Surface>();
    surface->Type = PRCBrep_Type::SURF_NURBS;
    surface->DegreeU = static_cast<int>(ReadVariableBits(5));
    surface->DegreeV = static_cast<int>(ReadVariableBits(5));
    std::vector<std::uint32_t> multiplicitiesU;
    std::vector<std::uint32_t> multiplicitiesV;
    ReadMultiplicities(surface->DegreeU, multiplicitiesU);
    ReadMultiplicities(surface->DegreeV, multiplicitiesV);
    bits.ReadBoolean(); // closed in u
    bits.ReadBoolean(); // closed in v
    std::uint64_t sumU = 0;
    std::uint64_t sumV = 0;
    for (auto m : multiplicitiesU) {
        sumU += m;
    }
    for (auto m : multiplicitiesV) {
        sumV += m;
    }
    if (sumU < std::uint64_t(surface->DegreeU) + 2 || sumV < std::uint64_t(surface->DegreeV) + 2 ||
        sumU - surface->DegreeU - 1 > MaxControlPointsPerDirection ||
        sumV - surface->DegreeV - 1 > MaxControlPointsPerDirection) {
        bits.Fail("expected knot multiplicities that give a control-point grid, found sums " + std::to_string(sumU) +
                  " and " + std::to_string(sumV) + " for degrees " + std::to_string(surface->DegreeU) + " and " +
                  std::to_string(surface->DegreeV));
    }
    const std::uint32_t nu = static_cast<std::uint32_t>(sumU - surface->DegreeU - 1);
    const std::uint32_t nv = static_cast<std::uint32_t>(sumV - surface->DegreeV - 1);
    // Every interior point takes at least its 2-bit kind.
    bits.CheckCount(std::uint64_t(nu) * nv, 2);
    surface->CountU = nu;
    surface->CountV = nv;

    const std::uint32_t edgeBits = ReadVariableBits(20) + 1;
    const std::uint32_t interiorBits = ReadVariableBits(20) + 1;
    const double step = myTolerance / 5.0;
    std::vector<Vector> points(std::size_t(nu) * nv);
    const auto at = [&](std::uint32_t i, std::uint32_t j) -> Vector& { return points[std::size_t(i) * nv + j]; };
    const auto delta = [&](std::uint32_t width) {
        Vector d;
        for (double& c : d) {
            c = double(ReadSignedVariableBits(width)) * step;
        }
        return d;
    };
    at(0, 0) = {bits.ReadDouble(), bits.ReadDouble(), bits.ReadDouble()};
    // The first row and the first column as differences from their predecessors.
    for (std::uint32_t j = 1; j < nv; ++j) {
        at(0, j) = Add(at(0, j - 1), delta(edgeBits));
    }
    for (std::uint32_t i = 1; i < nu; ++i) {
        at(i, 0) = Add(at(i - 1, 0), delta(edgeBits));
    }
    // Interior points: predicted by completing the parallelogram of three known neighbours,
    // corrected along the normal, in the local frame, or in world axes.
    for (std::uint32_t i = 1; i < nu; ++i) {
        for (std::uint32_t j = 1; j < nv; ++j) {
            const Vector& corner = at(i - 1, j - 1);
            const Vector u = Subtract(at(i, j - 1), corner);
            const Vector v = Subtract(at(i - 1, j), corner);
            Vector p = Add(Add(corner, u), v);
            const std::uint32_t correction = ReadVariableBits(2);
            if (correction == 1) {
                Vector normal = Cross(u, v);
                const double z = double(ReadSignedVariableBits(interiorBits)) * step;
                if (Normalise(normal)) {
                    p = Add(p, Scale(normal, z));
                }
            } else if (correction == 2) {
                Vector unitU = u;
                Vector normal = Cross(u, v);
                const double x = double(ReadSignedVariableBits(interiorBits)) * step;
                const double y = double(ReadSignedVariableBits(interiorBits)) * step;
                if (Normalise(unitU) && Normalise(normal)) {
                    p = Add(p, Add(Scale(unitU, x), Scale(Cross(normal, unitU), y)));
                }
            } else if (correction == 3) {
                p = Add(p, delta(interiorBits));
            }
            at(i, j) = p;
        }
    }
    ReadKnots(multiplicitiesU, surface->KnotsU, "u");
    ReadKnots(multiplicitiesV, surface->KnotsV, "v");
    surface->IsRational = bits.ReadBoolean();
    std::vector<double> weights;
    if (surface->IsRational) {
        const std::uint32_t weightBits = ReadVariableBits(6);
        if (weightBits > 30) {
            for (std::size_t k = 0; k < points.size(); ++k) {
                weights.push_back(bits.ReadDouble());
            }
        } else {
            const double weightStep = bits.ReadDouble();
            for (std::size_t k = 0; k < points.size(); ++k) {
                weights.push_back(double(ReadSignedVariableBits(weightBits + 1)) * weightStep);
            }
        }
    }
    surface->Points.reserve(points.size() * (surface->IsRational ? 4 : 3));
    for (std::size_t k = 0; k < points.size(); ++k) {
        surface->Points.insert(surface->Points.end(), points[k].begin(), points[k].end());
        if (surface->IsRational) {
            surface->Points.push_back(weights[k]);
        }
    }
    return surface;
}

} // namespace internal
} // namespace morva
