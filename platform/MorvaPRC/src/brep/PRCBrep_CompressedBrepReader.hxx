// Reads compressed B-rep bodies: shells of compressed faces, each an analytic surface bounded
// by iso-parameter curves or by trim loops, or a NURBS surface stored as quantised
// control-point differences.
#ifndef MorvaPRC_PRCBrep_CompressedBrepReader_HeaderFile
#define MorvaPRC_PRCBrep_CompressedBrepReader_HeaderFile

#include "brep/PRCBrep_CompressedBits.hxx"
#include "brep/PRCBrep_CompressedSurfaces.hxx"
#include "brep/PRCBrep_CompressedTrimReader.hxx"
#include "brep/PRCBrep_Entities.hxx"

#include <cstdint>
#include <memory>
#include <optional>

namespace morva {
namespace internal {

class PRCBrep_GeometryReader;
class PRCRM_EntityReader;

class PRCBrep_CompressedBrepReader
{
public:
    PRCBrep_CompressedBrepReader(PRCRM_EntityReader& reader, PRCBrep_GeometryReader& geometry);
    ~PRCBrep_CompressedBrepReader();

    // The fields after the body's content. Faces read before a face kind the reader cannot
    // follow stay in `body`, the kind goes to its UnreadKinds, and BaseError_InvalidData is
    // raised: nothing tells where the next face begins. Faces read but not buildable are kept
    // with the reason (see PRCBrep_Face::UnbuiltReason).
    void ReadBrepData(PRCBrep_Body& body);
    // A compressed wire body cannot be followed: it raises BaseError_InvalidData.
    void ReadSingleWireBody();

    // Names of the compressed face kinds, for messages.
    static const char* FaceKindName(std::uint32_t kind);

private:
    void ReadShell(PRCBrep_Body& body);
    std::shared_ptr<const PRCBrep_Face> ReadFace(PRCBrep_Body& body);
    void ReadFaceOfKind(std::uint32_t kind, PRCBrep_Face& face);
    // A plane's unit normal: its x and y, then the sign of its z.
    PRCRM_Vector3 ReadPlaneNormal();
    void ReadIsoFace(std::uint32_t kind, PRCBrep_Face& face);
    void ReadIsoNurbsFace(PRCBrep_Face& face);
    void ReadAnalyticFace(std::uint32_t kind, PRCBrep_Face& face);
    // `knotsRebuilt` turns false when a knot vector is stored rather than uniform.
    std::shared_ptr<const PRCBrep_Surface> ReadNurbs(bool& knotsRebuilt);
    void ReadMultiplicities(int degree, std::vector<std::uint32_t>& multiplicities);
    bool ReadKnots(const std::vector<std::uint32_t>& multiplicities, std::vector<double>& knots);

    PRCRM_EntityReader& myReader;
    PRCBrep_GeometryReader& myGeometry;
    PRCBrep_CompressedBits myBits;
    // Both follow from the body's tolerance.
    std::optional<PRCBrep_CompressedTrimReader> myTrims;
    std::optional<PRCBrep_CompressedSurfaces> mySurfaces;
    double myTolerance = 0.0;
    std::uint64_t myFaces = 0;
};

} // namespace internal
} // namespace morva

#endif
