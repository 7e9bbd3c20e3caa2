// Reads the curves and surfaces of the geometry section (lines, conics, NURBS, composite,
// on-surface and transformed curves; analytic, NURBS, swept and derived surfaces).
#ifndef MorvaPRC_PRCBrep_GeometryReader_HeaderFile
#define MorvaPRC_PRCBrep_GeometryReader_HeaderFile

#include "brep/PRCBrep_Entities.hxx"

#include <memory>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader;

class PRCBrep_GeometryReader
{
public:
    explicit PRCBrep_GeometryReader(PRCRM_EntityReader& reader) : myReader(reader) {}

    // A curve or surface stored in place or named by a reference to one read before; null for
    // an empty entry or a reference to nothing. Kinds the reader does not know end the section
    // (BaseError_InvalidData), as nothing tells their length.
    std::shared_ptr<const PRCBrep_Curve> ReadPtrCurve(int depth = 0);
    std::shared_ptr<const PRCBrep_Surface> ReadPtrSurface(int depth = 0);

    // A curve or surface with its leading type.
    std::shared_ptr<const PRCBrep_Curve> ReadCurve(int depth);
    std::shared_ptr<const PRCBrep_Surface> ReadSurface(int depth);

    // Each topological context numbers its geometry afresh.
    void StartContext();

private:
    void ReadContentCurve(PRCBrep_Curve& curve);
    void ReadContentSurface(PRCBrep_Surface& surface);
    void ReadTransformation2D(PRCSchema_Transformation& transformation);
    void ReadUVParameterization(PRCBrep_UVParameterization& parameterization);
    // The domain and the coefficients of a UV parameterization (a plane has no swap bit).
    void ReadDomainAndCoefficients(PRCBrep_UVParameterization& parameterization);
    void ReadNurbsCurve(PRCBrep_Curve& curve);
    void ReadIntersection(PRCBrep_Curve& curve, int depth);
    void ReadBlendBoundary(PRCBrep_Curve& curve, int depth);
    void ReadNurbsSurface(PRCBrep_Surface& surface);
    void ReadFunction3D(PRCSchema_Transformation& function, int depth);
    void ReadPoints(std::vector<double>& points, std::uint32_t count, int dimension);
    void CheckDepth(int depth) const;

    PRCRM_EntityReader& myReader;
    std::vector<std::shared_ptr<const PRCBrep_Curve>> myCurves;
    std::vector<std::shared_ptr<const PRCBrep_Surface>> mySurfaces;
};

} // namespace internal
} // namespace morva

#endif
