// Reads the boundaries of compressed B-rep faces: vertices, trim curves, the four sides of
// iso faces and the trim loops of analytic faces, resolving references to earlier ones.
#ifndef MorvaPRC_PRCBrep_CompressedTrimReader_HeaderFile
#define MorvaPRC_PRCBrep_CompressedTrimReader_HeaderFile

#include "brep/PRCBrep_CompressedBits.hxx"
#include "brep/PRCBrep_CompressedCurve.hxx"

#include <cstdint>
#include <memory>
#include <vector>

namespace morva {
namespace internal {

// A curve as a face's loop runs it.
struct PRCBrep_CompressedSide
{
    std::shared_ptr<PRCBrep_CompressedCurve> Curve;
    bool Reversed = false;

    const PRCRM_Vector3& From() const { return Reversed ? Curve->End : Curve->Start; }
    const PRCRM_Vector3& To() const { return Reversed ? Curve->Start : Curve->End; }
};

// A loop, and whether it runs counterclockwise about its surface's normal (else clockwise).
struct PRCBrep_CompressedLoop
{
    std::vector<PRCBrep_CompressedSide> Sides;
    bool WithSurface = true;
};

// The four sides of an iso face in loop order. Sides 2 and 3 lie opposite sides 0 and 1;
// when the file does not name them they are new curves whose ends are known and whose shape
// follows from the surface (Type stays Unbuilt until the surface fills it in).
struct PRCBrep_CompressedIsoBoundary
{
    PRCBrep_CompressedSide Sides[4];
    bool Implied[4] = {false, false, false, false};
    bool WithSurface = true; // as PRCBrep_CompressedLoop::WithSurface
    // Iso NURBS patches: the new sides that are the patch's own edges (their shape follows from
    // the patch).
    bool PatchEdge[4] = {false, false, false, false};
};

class PRCBrep_CompressedTrimReader
{
public:
    // `isoVertices` and `isoCurves`: how many vertices and curves iso faces add; references at
    // or beyond them name the ones analytic faces add.
    // `curveTolerance`: how far a circle's stored ends may be from one radius.
    PRCBrep_CompressedTrimReader(const PRCBrep_CompressedBits& bits, double pointStep, double curveTolerance,
                                 std::uint32_t referenceBits, std::uint32_t isoVertices, std::uint32_t isoCurves)
        : myBits(bits), myPointStep(pointStep), myCurveTolerance(curveTolerance), myReferenceBits(referenceBits),
          myIsoVertices(isoVertices), myIsoCurves(isoCurves)
    {
    }

    // New vertices and curves join the iso or the analytic ones, by the face being read.
    void StartFace(bool iso) noexcept { myIso = iso; }

    PRCRM_Vector3 ReadPoint() const { return myBits.ReadPoint(myPointStep); }
    void ReadIsoBoundary(PRCBrep_CompressedIsoBoundary& boundary);
    // The four sides of an iso NURBS patch: each a reference, or a new side: the patch's own
    // edge (shaped by the patch later), an arc or a line; their ends come from the corners.
    void ReadIsoNurbsBoundary(PRCBrep_CompressedIsoBoundary& boundary);
    // Loops up to the end mark.
    void ReadTrimLoops(std::vector<PRCBrep_CompressedLoop>& loops);
    // Whether every loop is a single vertex (a line whose ends meet within a point step).
    bool AllVertexLoops(const std::vector<PRCBrep_CompressedLoop>& loops) const;

private:
    PRCRM_Vector3 ReadVertex();
    PRCBrep_CompressedSide ReadCurveOrReference();
    PRCBrep_CompressedSide Reference();
    std::shared_ptr<PRCBrep_CompressedCurve> ReadCurve(std::uint32_t kind);
    void ReadCircle(PRCBrep_CompressedCurve& curve);
    void ReadHermite(PRCBrep_CompressedCurve& curve);
    void Keep(const std::shared_ptr<PRCBrep_CompressedCurve>& curve);

    const PRCBrep_CompressedBits& myBits;
    double myPointStep;
    double myCurveTolerance;
    std::uint32_t myReferenceBits;
    std::uint32_t myIsoVertices;
    std::uint32_t myIsoCurves;
    bool myIso = false;
    std::vector<PRCRM_Vector3> myVertices[2]; // iso, analytic
    std::vector<std::shared_ptr<PRCBrep_CompressedCurve>> myCurves[2];
};

} // namespace internal
} // namespace morva

#endif
