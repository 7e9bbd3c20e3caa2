// Reads compressed B-rep bodies and rebuilds their NURBS faces' control points.
#include "brep/PRCBrep_CompressedBrepReader.hxx"

#include "brep/PRCBrep_CompressedSurfaces.hxx"
#include "brep/PRCBrep_GeometryReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cfloat>
#include <cmath>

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

// Vertices and analytic data are quantised in steps of the body's tolerance / 100; their
// boundaries may lie as far off the surface their data give as the tolerance the writer
// states for the body.
constexpr double PointStepPerTolerance = 0.01;
constexpr double OnSurfacePerTolerance = 1.0;

constexpr const char* StoredKnots = "a NURBS surface with stored knots, which are not rebuilt";
// The kind named for a face code beyond the known kinds, or a curve where a face begins.
constexpr const char* UnknownFaceKind = "unknown compressed face";

// False when the vector is too short to give a direction.
bool Normalise(PRCRM_Vector3& a)
{
    const double length = a.Length();
    if (!(length > double(FLT_EPSILON))) {
        return false;
    }
    a = a * (1.0 / length);
    return true;
}

} // namespace

PRCBrep_CompressedBrepReader::PRCBrep_CompressedBrepReader(PRCRM_EntityReader& reader,
                                                           PRCBrep_GeometryReader& geometry)
    : myReader(reader), myGeometry(geometry), myBits(reader.Bits())
{
}

PRCBrep_CompressedBrepReader::~PRCBrep_CompressedBrepReader() = default;

const char* PRCBrep_CompressedBrepReader::FaceKindName(std::uint32_t kind)
{
    static const char* const names[] = {"new loop",      "end loop",       "iso plane",        "iso cylinder",
                                        "iso torus",     "iso sphere",     "iso cone",         "iso NURBS",
                                        "analytic plane", "analytic cylinder", "analytic torus", "analytic sphere",
                                        "analytic cone", "analytic NURBS", "generic face"};
    return kind < sizeof(names) / sizeof(names[0]) ? names[kind] : UnknownFaceKind;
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
    const std::uint32_t referenceBits = myBits.ReadWidthThenUnsigned();
    const std::uint32_t isoVertices = myBits.ReadUnsigned(referenceBits);
    const std::uint32_t isoCurves = myBits.ReadUnsigned(referenceBits);
    const double onSurface = myTolerance * OnSurfacePerTolerance;
    myTrims.emplace(myBits, myTolerance * PointStepPerTolerance, onSurface, referenceBits, isoVertices, isoCurves);
    mySurfaces.emplace(onSurface);
    if (bits.ReadBoolean()) { // a single connex of a single shell
        ReadShell(body);
    } else {
        const std::uint32_t connexes = myBits.ReadWidthThenUnsigned();
        bits.CheckCount(connexes, 1);
        for (std::uint32_t c = 0; c < connexes; ++c) {
            const std::uint32_t shells = myBits.ReadWidthThenUnsigned();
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
    const std::uint32_t faces = bits.ReadBoolean() ? 1 : myBits.ReadWidthThenUnsigned();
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
    if (bits.ReadBit()) {
        body.UnreadKinds.push_back(UnknownFaceKind);
        bits.Fail("expected a compressed face, found a curve where a face begins");
    }
    const std::uint32_t kind = myBits.ReadUnsigned(4);
    auto face = std::make_shared<PRCBrep_Face>();
    try {
        ReadFaceOfKind(kind, *face);
    } catch (const Base_Exception&) {
        body.UnreadKinds.push_back(FaceKindName(kind));
        throw;
    }
    if (!face->UnbuiltReason.empty()) {
        face->UnbuiltKind = FaceKindName(kind);
    }
    return face;
}

void PRCBrep_CompressedBrepReader::ReadFaceOfKind(std::uint32_t kind, PRCBrep_Face& face)
{
    switch (kind) {
    case IsoPlane:
    case IsoCylinder:
    case IsoTorus: ReadIsoFace(kind, face); break;
    case IsoNurbs: ReadIsoNurbsFace(face); break;
    case AnaPlane:
    case AnaCylinder:
    case AnaTorus:
    case AnaSphere:
    case AnaCone:
    case AnaNurbs:
    case AnaGenericFace: ReadAnalyticFace(kind, face); break;
    default:
        myReader.Bits().Fail(std::string("expected a compressed face the reader can follow, found a face of kind ") +
                             FaceKindName(kind));
    }
}

PRCRM_Vector3 PRCBrep_CompressedBrepReader::ReadPlaneNormal()
{
    PRCBase_BitReader& bits = myReader.Bits();
    const double x = bits.ReadDouble();
    const double y = bits.ReadDouble();
    return PRCBrep_CompressedSurfaces::PlaneNormal(x, y, bits.ReadBoolean());
}

void PRCBrep_CompressedBrepReader::ReadIsoFace(std::uint32_t kind, PRCBrep_Face& face)
{
    PRCBase_BitReader& bits = myReader.Bits();
    PRCRM_Vector3 normal;
    bool firstSideIsMajor = false;
    if (kind == IsoPlane) {
        normal = ReadPlaneNormal();
    } else if (kind == IsoTorus) {
        firstSideIsMajor = bits.ReadBoolean();
    }
    face.Reversed = !bits.ReadBoolean(); // orientation of the surface with the shell
    myTrims->StartFace(true);
    PRCBrep_CompressedIsoBoundary boundary;
    myTrims->ReadIsoBoundary(boundary);
    if (kind == IsoPlane) {
        mySurfaces->IsoPlane(normal, boundary, face);
    } else if (kind == IsoCylinder) {
        mySurfaces->IsoCylinder(boundary, face);
    } else {
        mySurfaces->IsoTorus(firstSideIsMajor, boundary, face);
    }
}

// A NURBS patch bounded by four sides: a whole patch whose corners are the face's is built,
// its new sides becoming the patch's edges; patches with stored knots are read through only.
void PRCBrep_CompressedBrepReader::ReadIsoNurbsFace(PRCBrep_Face& face)
{
    PRCBase_BitReader& bits = myReader.Bits();
    face.Reversed = !bits.ReadBoolean(); // orientation of the surface with the shell
    bits.ReadBoolean();                  // orientation of the loop with the surface
    for (int k = 0; k < 3; ++k) {
        bits.ReadBoolean(); // senses of the sides
    }
    bool knotsRebuilt = true;
    const auto patch = ReadNurbs(knotsRebuilt);
    myTrims->StartFace(true);
    PRCBrep_CompressedIsoBoundary boundary;
    myTrims->ReadIsoNurbsBoundary(boundary);
    if (!knotsRebuilt) {
        face.UnbuiltReason = StoredKnots;
        return;
    }
    mySurfaces->IsoNurbs(patch, boundary, face);
}

void PRCBrep_CompressedBrepReader::ReadAnalyticFace(std::uint32_t kind, PRCBrep_Face& face)
{
    PRCBase_BitReader& bits = myReader.Bits();
    PRCRM_Vector3 normal;
    if (kind == AnaPlane) {
        normal = ReadPlaneNormal();
    }
    face.Reversed = !bits.ReadBoolean(); // orientation of the surface with the shell
    myTrims->StartFace(false);
    PRCBrep_CompressedSurfaces::Loops loops;
    if (bits.ReadBoolean()) { // trimmed
        myTrims->ReadTrimLoops(loops);
        // A torus bounded only by single vertices stores one of its points to tell which
        // side of them the face is; the torus' own data suffice here.
        if (kind == AnaTorus && myTrims->AllVertexLoops(loops)) {
            myTrims->ReadPoint();
        }
    }
    const PRCBrep_CompressedSurfaces& surfaces = *mySurfaces;
    switch (kind) {
    case AnaPlane: surfaces.AnaPlane(normal, loops, face); break;
    case AnaCylinder: {
        const PRCRM_Vector3 point = myTrims->ReadPoint();
        surfaces.AnaCylinder(point, myTrims->ReadPoint(), loops, face);
        break;
    }
    case AnaTorus: {
        const PRCRM_Vector3 centre = myTrims->ReadPoint();
        const PRCRM_Vector3 majorAxis = myTrims->ReadPoint();
        double minorAxis[3];
        myReader.ReadVector(minorAxis, 3);
        surfaces.AnaTorus(centre, majorAxis, {minorAxis[0], minorAxis[1], minorAxis[2]}, loops, face);
        break;
    }
    case AnaSphere: surfaces.AnaSphere(myTrims->ReadPoint(), loops, face); break;
    case AnaCone: {
        const PRCRM_Vector3 axisPoint = myTrims->ReadPoint();
        surfaces.AnaCone(axisPoint, myTrims->ReadPoint(), loops, face);
        break;
    }
    default: // a NURBS or any surface, whole
        bool knotsRebuilt = true;
        face.Surface = kind == AnaNurbs ? ReadNurbs(knotsRebuilt) : myGeometry.ReadSurface(0);
        if (!knotsRebuilt) {
            face.Surface = nullptr;
            face.UnbuiltReason = StoredKnots;
        } else if (!loops.empty()) {
            PRCBrep_CompressedSurfaces::Trimmed(loops, face);
        }
        break;
    }
}

void PRCBrep_CompressedBrepReader::ReadMultiplicities(int degree, std::vector<std::uint32_t>& multiplicities)
{
    const std::uint32_t knots = myBits.ReadUnsigned(16);
    myReader.Bits().CheckCount(knots, 1);
    const std::uint32_t width = degree > 0 ? static_cast<std::uint32_t>(std::ceil(std::log2(double(degree) + 2.0))) : 2;
    for (std::uint32_t k = 0; k < knots; ++k) {
        if (myReader.Bits().ReadBoolean()) { // the same as the previous multiplicity
            multiplicities.push_back(multiplicities.empty() ? 1 : multiplicities.back());
        } else {
            multiplicities.push_back(myBits.ReadUnsigned(width));
        }
    }
}

// Knot values: uniform vectors are implied (evenly spaced over [0, 1]). Stored ones (all but
// the two end knots, or two for a pseudo-uniform vector, each of a stored width) are read
// through but not rebuilt: what the values mean is not established. False for those.
bool PRCBrep_CompressedBrepReader::ReadKnots(const std::vector<std::uint32_t>& multiplicities,
                                             std::vector<double>& knots)
{
    PRCBase_BitReader& bits = myReader.Bits();
    const std::size_t distinct = multiplicities.size();
    if (!bits.ReadBoolean()) {
        const bool unknownForm = bits.ReadBoolean();
        const bool pseudoUniform = !unknownForm && bits.ReadBoolean();
        const std::uint32_t width = myBits.ReadUnsigned(6);
        if (!pseudoUniform && distinct < 2) {
            bits.Fail("expected at least the two end knots of a stored knot vector, found " +
                      std::to_string(distinct));
        }
        const std::size_t stored = pseudoUniform ? 2 : distinct - 2;
        for (std::size_t k = 0; k < stored; ++k) {
            if (width > 30) {
                bits.ReadDouble();
            } else {
                myBits.ReadSigned(width + 1);
            }
        }
        return false;
    }
    for (std::size_t k = 0; k < distinct; ++k) {
        const double value = distinct > 1 ? double(k) / double(distinct - 1) : 0.0;
        knots.insert(knots.end(), multiplicities[k], value);
    }
    return true;
}

std::shared_ptr<const PRCBrep_Surface> PRCBrep_CompressedBrepReader::ReadNurbs(bool& knotsRebuilt)
{
    PRCBase_BitReader& bits = myReader.Bits();
    auto surface = std::make_shared<PRCBrep_Surface>();
    surface->Type = PRCBrep_Type::SURF_NURBS;
    surface->DegreeU = static_cast<int>(myBits.ReadUnsigned(5));
    surface->DegreeV = static_cast<int>(myBits.ReadUnsigned(5));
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

    const std::uint32_t edgeBits = myBits.ReadUnsigned(20) + 1;
    const std::uint32_t interiorBits = myBits.ReadUnsigned(20) + 1;
    const double step = myTolerance / 5.0;
    std::vector<PRCRM_Vector3> points(std::size_t(nu) * nv);
    const auto at = [&](std::uint32_t i, std::uint32_t j) -> PRCRM_Vector3& {
        return points[std::size_t(i) * nv + j];
    };
    const auto delta = [&](std::uint32_t width) {
        PRCRM_Vector3 d;
        d.X = double(myBits.ReadSigned(width)) * step;
        d.Y = double(myBits.ReadSigned(width)) * step;
        d.Z = double(myBits.ReadSigned(width)) * step;
        return d;
    };
    at(0, 0).X = bits.ReadDouble();
    at(0, 0).Y = bits.ReadDouble();
    at(0, 0).Z = bits.ReadDouble();
    // The first row and the first column as differences from their predecessors.
    for (std::uint32_t j = 1; j < nv; ++j) {
        at(0, j) = at(0, j - 1) + delta(edgeBits);
    }
    for (std::uint32_t i = 1; i < nu; ++i) {
        at(i, 0) = at(i - 1, 0) + delta(edgeBits);
    }
    // Interior points: predicted by completing the parallelogram of three known neighbours,
    // corrected along the normal, in the local frame, or in world axes.
    for (std::uint32_t i = 1; i < nu; ++i) {
        for (std::uint32_t j = 1; j < nv; ++j) {
            const PRCRM_Vector3& corner = at(i - 1, j - 1);
            const PRCRM_Vector3 u = at(i, j - 1) - corner;
            const PRCRM_Vector3 v = at(i - 1, j) - corner;
            PRCRM_Vector3 p = corner + u + v;
            const std::uint32_t correction = myBits.ReadUnsigned(2);
            if (correction == 1) {
                PRCRM_Vector3 normal = u.Cross(v);
                const double z = double(myBits.ReadSigned(interiorBits)) * step;
                if (Normalise(normal)) {
                    p = p + normal * z;
                }
            } else if (correction == 2) {
                PRCRM_Vector3 unitU = u;
                PRCRM_Vector3 normal = u.Cross(v);
                const double x = double(myBits.ReadSigned(interiorBits)) * step;
                const double y = double(myBits.ReadSigned(interiorBits)) * step;
                if (Normalise(unitU) && Normalise(normal)) {
                    p = p + (unitU * x + normal.Cross(unitU) * y);
                }
            } else if (correction == 3) {
                p = p + delta(interiorBits);
            }
            at(i, j) = p;
        }
    }
    // Both are read, whatever the first gives.
    const bool uniformU = ReadKnots(multiplicitiesU, surface->KnotsU);
    const bool uniformV = ReadKnots(multiplicitiesV, surface->KnotsV);
    knotsRebuilt = uniformU && uniformV;
    surface->IsRational = bits.ReadBoolean();
    std::vector<double> weights;
    if (surface->IsRational) {
        const std::uint32_t weightBits = myBits.ReadUnsigned(6);
        if (weightBits > 30) {
            for (std::size_t k = 0; k < points.size(); ++k) {
                weights.push_back(bits.ReadDouble());
            }
        } else {
            const double weightStep = bits.ReadDouble();
            for (std::size_t k = 0; k < points.size(); ++k) {
                weights.push_back(double(myBits.ReadSigned(weightBits + 1)) * weightStep);
            }
        }
    }
    surface->Points.reserve(points.size() * (surface->IsRational ? 4 : 3));
    for (std::size_t k = 0; k < points.size(); ++k) {
        surface->Points.insert(surface->Points.end(), {points[k].X, points[k].Y, points[k].Z});
        if (surface->IsRational) {
            surface->Points.push_back(weights[k]);
        }
    }
    return surface;
}

} // namespace internal
} // namespace morva
