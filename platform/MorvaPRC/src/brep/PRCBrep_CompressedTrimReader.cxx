// Boundaries of compressed B-rep faces. Vertices and curves are numbered as they are first
// stored, iso faces' and analytic faces' apart; a stored curve used again by a later face is
// run the other way (the neighbour's side of the shared edge).
#include "brep/PRCBrep_CompressedTrimReader.hxx"

#include <string>

namespace morva {
namespace internal {

namespace {

// Entity codes after a 0 "is a curve" bit that end a trim loop.
constexpr std::uint32_t NewLoop = 0;
constexpr std::uint32_t EndLoop = 1;
// Curve codes after a 1 bit; 3 escapes to 12 + a further 2-bit code.
constexpr std::uint32_t Line = 0;
constexpr std::uint32_t Circle = 1;
constexpr std::uint32_t Hermite = 2;
constexpr std::uint32_t Escape = 3;
constexpr std::uint32_t Ellipse = 12;

// The item `index` names: iso faces' items come first (`isoCount` of them), then analytic faces'.
template <typename Item>
const Item& Stored(const PRCBrep_CompressedBits& bits, const std::vector<Item> (&stored)[2], std::uint32_t index,
                   std::uint32_t isoCount, const char* what)
{
    const bool iso = index < isoCount;
    const std::uint32_t at = iso ? index : index - isoCount;
    if (at >= stored[iso ? 0 : 1].size()) {
        bits.Bits().Fail(std::string("expected a reference to a stored ") + what + ", found " + what + " " +
                         std::to_string(index) + " of " + std::to_string(stored[0].size()) + " iso and " +
                         std::to_string(stored[1].size()) + " analytic ones");
    }
    return stored[iso ? 0 : 1][at];
}

} // namespace

PRCRM_Vector3 PRCBrep_CompressedTrimReader::ReadVertex()
{
    if (myBits.Bits().ReadBoolean()) { // a new vertex
        const PRCRM_Vector3 point = ReadPoint();
        myVertices[myIso ? 0 : 1].push_back(point);
        return point;
    }
    return Stored(myBits, myVertices, myBits.ReadUnsigned(myReferenceBits), myIsoVertices, "vertex");
}

void PRCBrep_CompressedTrimReader::Keep(const std::shared_ptr<PRCBrep_CompressedCurve>& curve)
{
    myCurves[myIso ? 0 : 1].push_back(curve);
}

PRCBrep_CompressedSide PRCBrep_CompressedTrimReader::Reference()
{
    return {Stored(myBits, myCurves, myBits.ReadUnsigned(myReferenceBits), myIsoCurves, "curve"), true};
}

PRCBrep_CompressedSide PRCBrep_CompressedTrimReader::ReadCurveOrReference()
{
    PRCBase_BitReader& bits = myBits.Bits();
    if (!bits.ReadBoolean()) {
        return Reference();
    }
    if (!bits.ReadBit()) {
        bits.Fail("expected a compressed curve, found a face code");
    }
    auto curve = ReadCurve(myBits.ReadUnsigned(2));
    Keep(curve);
    return {curve, false};
}

void PRCBrep_CompressedTrimReader::ReadIsoBoundary(PRCBrep_CompressedIsoBoundary& boundary)
{
    PRCBase_BitReader& bits = myBits.Bits();
    boundary.WithSurface = bits.ReadBoolean();
    boundary.Sides[0] = ReadCurveOrReference();
    boundary.Sides[1] = ReadCurveOrReference();
    for (int s = 2; s < 4; ++s) {
        boundary.Implied[s] = bits.ReadBoolean(); // not stored yet
        if (!boundary.Implied[s]) {
            boundary.Sides[s] = Reference();
        }
    }
    // The corner between the two implied sides: stored when neither side is named, else the
    // named side's end.
    PRCRM_Vector3 corner;
    if (boundary.Implied[2] && boundary.Implied[3]) {
        corner = ReadVertex();
    } else {
        corner = boundary.Implied[2] ? boundary.Sides[3].From() : boundary.Sides[2].To();
    }
    for (int s = 2; s < 4; ++s) {
        if (boundary.Implied[s]) {
            auto side = std::make_shared<PRCBrep_CompressedCurve>();
            side->Type = PRCBrep_CompressedCurve::Kind::Unbuilt;
            side->Start = s == 2 ? boundary.Sides[1].To() : corner;
            side->End = s == 2 ? corner : boundary.Sides[0].From();
            Keep(side);
            boundary.Sides[s] = {side, false};
        }
    }
}

void PRCBrep_CompressedTrimReader::ReadIsoNurbsBoundary(PRCBrep_CompressedIsoBoundary& boundary)
{
    PRCBase_BitReader& bits = myBits.Bits();
    // A new side that is an arc stores its points before the corners that end it.
    struct Arc
    {
        bool Present = false;
        bool ThroughMiddle = false; // else about a centre
        bool Full = false;
        PRCRM_Vector3 Point;  // the middle, or the centre
        PRCRM_Vector3 Normal; // a full circle's
        bool OverHalfTurn = false;
    } arcs[4];
    for (int k = 0; k < 4; ++k) {
        PRCBrep_CompressedSide& side = boundary.Sides[k];
        if (bits.ReadBoolean()) { // a stored curve
            side = Reference();
            continue;
        }
        boundary.PatchEdge[k] = bits.ReadBoolean();
        if (!boundary.PatchEdge[k] && bits.ReadBoolean()) { // an arc, else a line
            Arc& arc = arcs[k];
            arc.Present = true;
            arc.ThroughMiddle = bits.ReadBoolean();
            if (arc.ThroughMiddle) {
                arc.Full = bits.ReadBoolean();
                arc.Point = ReadPoint();
                if (arc.Full) {
                    arc.Normal = ReadPoint();
                }
            } else {
                arc.Point = ReadPoint();
                arc.OverHalfTurn = bits.ReadBoolean();
            }
        }
        auto curve = std::make_shared<PRCBrep_CompressedCurve>();
        curve->Type = PRCBrep_CompressedCurve::Kind::Unbuilt;
        Keep(curve);
        side = {curve, false};
    }
    // Side k runs from corner k - 1 to corner k; a corner between two new sides is stored (in
    // the order 3, 0, 1, 2), else it is the named side's end.
    PRCRM_Vector3 corners[4];
    for (int k : {3, 0, 1, 2}) {
        PRCBrep_CompressedSide& before = boundary.Sides[k];
        PRCBrep_CompressedSide& after = boundary.Sides[(k + 1) % 4];
        if (!before.Reversed && !after.Reversed) {
            corners[k] = ReadVertex();
        } else {
            corners[k] = before.Reversed ? before.To() : after.From();
        }
    }
    for (int k = 0; k < 4; ++k) {
        PRCBrep_CompressedSide& side = boundary.Sides[k];
        if (side.Reversed) {
            continue;
        }
        PRCBrep_CompressedCurve& curve = *side.Curve;
        curve.Start = corners[(k + 3) % 4];
        curve.End = corners[k];
        const Arc& arc = arcs[k];
        if (boundary.PatchEdge[k]) {
            continue; // the patch gives its shape
        }
        bool built = true;
        if (!arc.Present) {
            curve.Type = PRCBrep_CompressedCurve::Kind::Line;
        } else if (arc.ThroughMiddle && !arc.Full) {
            built = PRCBrep_CompressedCurve::ArcThrough(curve.Start, arc.Point, curve.End, curve);
        } else if (arc.ThroughMiddle) {
            built = PRCBrep_CompressedCurve::FullCircle(curve.Start, arc.Point, arc.Normal, curve);
        } else {
            built = PRCBrep_CompressedCurve::ArcAbout(curve.Start, curve.End, arc.Point, arc.OverHalfTurn,
                                                      myCurveTolerance, curve);
        }
        if (!built) {
            curve.Type = PRCBrep_CompressedCurve::Kind::Unbuilt;
        }
    }
}

void PRCBrep_CompressedTrimReader::ReadTrimLoops(std::vector<PRCBrep_CompressedLoop>& loops)
{
    PRCBase_BitReader& bits = myBits.Bits();
    bool more = true;
    while (more) {
        PRCBrep_CompressedLoop loop;
        loop.WithSurface = bits.ReadBoolean();
        for (;;) {
            if (!bits.ReadBoolean()) {
                loop.Sides.push_back(Reference());
                continue;
            }
            if (!bits.ReadBit()) { // a face code ends the loop
                const std::uint32_t code = myBits.ReadUnsigned(4);
                if (code != NewLoop && code != EndLoop) {
                    bits.Fail("expected the end of a trim loop, found face code " + std::to_string(code));
                }
                more = code == NewLoop;
                break;
            }
            auto curve = ReadCurve(myBits.ReadUnsigned(2));
            Keep(curve);
            loop.Sides.push_back({curve, false});
        }
        loops.push_back(std::move(loop));
    }
}

bool PRCBrep_CompressedTrimReader::AllVertexLoops(const std::vector<PRCBrep_CompressedLoop>& loops) const
{
    for (const auto& loop : loops) {
        const auto& sides = loop.Sides;
        if (sides.size() != 1 || sides.front().Reversed ||
            sides.front().Curve->Type != PRCBrep_CompressedCurve::Kind::Line ||
            !((sides.front().Curve->End - sides.front().Curve->Start).Length() < myPointStep)) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<PRCBrep_CompressedCurve> PRCBrep_CompressedTrimReader::ReadCurve(std::uint32_t kind)
{
    auto curve = std::make_shared<PRCBrep_CompressedCurve>();
    switch (kind) {
    case Line:
        curve->Type = PRCBrep_CompressedCurve::Kind::Line;
        curve->Start = ReadVertex();
        curve->End = ReadVertex();
        break;
    case Circle: ReadCircle(*curve); break;
    case Hermite: ReadHermite(*curve); break;
    default: {
        const std::uint32_t escaped = Ellipse + myBits.ReadUnsigned(2);
        myBits.Bits().Fail(std::string("expected a compressed curve the reader can follow, found ") +
                           (escaped == Ellipse ? "an ellipse" : "a composite curve") + " (code " +
                           std::to_string(kind == Escape ? escaped : kind) + ")");
    }
    }
    return curve;
}

// A circle: either three points of the arc (or, for a full circle, a point, the centre and the
// normal), or its ends, its centre and whether it turns more than half a turn.
void PRCBrep_CompressedTrimReader::ReadCircle(PRCBrep_CompressedCurve& curve)
{
    PRCBase_BitReader& bits = myBits.Bits();
    bool built = false;
    if (bits.ReadBoolean()) {
        const bool full = bits.ReadBoolean();
        const PRCRM_Vector3 start = ReadVertex();
        const PRCRM_Vector3 end = ReadVertex();
        if (full) {
            const PRCRM_Vector3 centre = ReadPoint();
            built = PRCBrep_CompressedCurve::FullCircle(start, centre, ReadPoint(), curve);
        } else {
            built = PRCBrep_CompressedCurve::ArcThrough(start, ReadPoint(), end, curve);
        }
        curve.Start = start;
        curve.End = end;
    } else {
        const PRCRM_Vector3 start = ReadVertex();
        const PRCRM_Vector3 end = ReadVertex();
        const PRCRM_Vector3 centre = ReadPoint();
        built = PRCBrep_CompressedCurve::ArcAbout(start, end, centre, bits.ReadBoolean(), myCurveTolerance, curve);
        curve.Start = start;
        curve.End = end;
    }
    if (!built) {
        curve.Type = PRCBrep_CompressedCurve::Kind::Unbuilt;
    }
}

// A Hermite spline: its ends, then interior points and tangents in a form not rebuilt here;
// read through so that the faces after it follow.
void PRCBrep_CompressedTrimReader::ReadHermite(PRCBrep_CompressedCurve& curve)
{
    curve.Type = PRCBrep_CompressedCurve::Kind::Hermite;
    curve.Start = ReadVertex();
    curve.End = ReadVertex();
    // At most 2^15 - 1 points: the count's width is a 4-bit value.
    const std::uint32_t points = myBits.ReadUnsigned(myBits.ReadUnsigned(4));
    const std::uint32_t pointWidth = myBits.ReadUnsigned(6);
    for (std::uint32_t i = 2; i < points; ++i) {
        myBits.ReadPointOfWidth(pointWidth, myPointStep);
    }
    const std::uint32_t tangentWidth = myBits.ReadUnsigned(6);
    for (std::uint32_t i = 0; i < points; ++i) {
        myBits.ReadPointOfWidth(tangentWidth, myPointStep);
    }
}

} // namespace internal
} // namespace morva
