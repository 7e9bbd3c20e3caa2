// The exact geometry of a file structure as read: curves, surfaces and the B-rep topology
// (contexts, bodies, shells, faces, loops, co-edges, edges) that the mesher turns into shapes.
#ifndef MorvaPRC_PRCBrep_Entities_HeaderFile
#define MorvaPRC_PRCBrep_Entities_HeaderFile

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace morva {
namespace internal {

// Type identifiers of curves, surfaces and topology.
namespace PRCBrep_Type {
enum : std::uint32_t {
    CRV_Blend02Boundary = 12,
    CRV_NURBS = 13,
    CRV_Circle = 14,
    CRV_Composite = 15,
    CRV_OnSurf = 16,
    CRV_Ellipse = 17,
    CRV_Equation = 18,
    CRV_Helix = 19,
    CRV_Hyperbola = 20,
    CRV_Intersection = 21,
    CRV_Line = 22,
    CRV_Offset = 23,
    CRV_Parabola = 24,
    CRV_PolyLine = 25,
    CRV_Transform = 26,
    SURF_Blend01 = 77,
    SURF_Blend02 = 78,
    SURF_Blend03 = 79,
    SURF_NURBS = 80,
    SURF_Cone = 81,
    SURF_Cylinder = 82,
    SURF_Cylindrical = 83,
    SURF_Offset = 84,
    SURF_Pipe = 85,
    SURF_Plane = 86,
    SURF_Ruled = 87,
    SURF_Sphere = 88,
    SURF_Revolution = 89,
    SURF_Extrusion = 90,
    SURF_FromCurves = 91,
    SURF_Torus = 92,
    SURF_Transform = 93,
    SURF_Blend04 = 94,
    TOPO_Context = 141,
    TOPO_MultipleVertex = 143,
    TOPO_UniqueVertex = 144,
    TOPO_WireEdge = 145,
    TOPO_Edge = 146,
    TOPO_CoEdge = 147,
    TOPO_Loop = 148,
    TOPO_Face = 149,
    TOPO_Shell = 150,
    TOPO_Connex = 151,
    TOPO_SingleWireBody = 153,
    TOPO_BrepData = 154,
    TOPO_SingleWireBodyCompress = 155,
    TOPO_BrepDataCompress = 156,
    MATH_FCT_3D_Linear = 911,
    MATH_FCT_3D_NonLinear = 912
};
}

// Curves and surfaces built on other curves and surfaces (offsets, transforms, composites)
// nest at most this deep; reading, sizing and converting all stop there on damaged data.
constexpr int PRCBrep_MaxGeometryNesting = 64;

// A curve's parameter t runs over Trim; the curve's own parameter is CoeffA * t + CoeffB.
struct PRCBrep_Parameterization
{
    double Min = 0.0;
    double Max = 0.0;
    double CoeffA = 1.0;
    double CoeffB = 0.0;
};

// A surface's (u, v) run over the domain; its own parameters are CoeffA * u + CoeffB
// (after swapping u and v when SwapUV).
struct PRCBrep_UVParameterization
{
    bool SwapUV = false;
    double UMin = 0.0;
    double VMin = 0.0;
    double UMax = 0.0;
    double VMax = 0.0;
    double UCoeffA = 1.0;
    double VCoeffA = 1.0;
    double UCoeffB = 0.0;
    double VCoeffB = 0.0;
};

struct PRCBrep_Surface;

// One curve. Which fields are used depends on Type:
// line: none; circle: Values = {radius}; ellipse: {rx, ry}; hyperbola/parabola: their values;
// NURBS: Degree, IsRational, Points (Dimension values per point, the weight last when
// rational), Knots; polyline: Points; composite: Curves with Senses, IsClosed;
// on-surface: Curves = {uv curve}, Surface; transform: Curves = {base}, Function;
// offset: Curves = {base}, Values = {normal x, y, z, offset}; intersection and blend
// boundary: Points = start limit, crossing points, end limit.
struct PRCBrep_Curve
{
    std::uint32_t Type = 0;
    bool Is3D = true;
    bool HasTransformation = false;
    PRCSchema_Transformation Transformation; // a 2D transformation fills the x and y rows
    PRCBrep_Parameterization Parameterization;
    std::vector<double> Values;
    int Degree = 0;
    bool IsRational = false;
    int Dimension = 3;
    std::vector<double> Points;
    std::vector<double> Knots;
    std::vector<std::shared_ptr<const PRCBrep_Curve>> Curves;
    std::vector<bool> Senses;
    bool IsClosed = false;
    std::shared_ptr<const PRCBrep_Surface> Surface;
    PRCSchema_Transformation Function;
};

// One surface. Values by Type: plane: none; cylinder/sphere: {radius}; cone: {radius,
// semi-angle}; torus: {major, minor}; extrusion: {sweep x, y, z}; revolution: {origin,
// x axis, y axis} (9 values); offset: {distance}; NURBS: DegreeU/V, CountU/V, IsRational,
// Points (3 or 4 values each, v fastest), KnotsU/V. Curves: the base curve(s) of
// extrusion, revolution, ruled and pipe surfaces; Base: of offset and transform surfaces.
struct PRCBrep_Surface
{
    std::uint32_t Type = 0;
    bool HasTransformation = false;
    PRCSchema_Transformation Transformation;
    PRCBrep_UVParameterization Parameterization;
    std::vector<double> Values;
    int DegreeU = 0;
    int DegreeV = 0;
    std::uint32_t CountU = 0;
    std::uint32_t CountV = 0;
    bool IsRational = false;
    std::vector<double> Points;
    std::vector<double> KnotsU;
    std::vector<double> KnotsV;
    std::vector<std::shared_ptr<const PRCBrep_Curve>> Curves;
    std::shared_ptr<const PRCBrep_Surface> Base;
    PRCSchema_Transformation Function;
};

struct PRCBrep_Edge
{
    std::shared_ptr<const PRCBrep_Curve> Curve;
    bool IsTrimmed = false;
    double TrimMin = 0.0;
    double TrimMax = 0.0;
    bool HasStart = false;
    bool HasEnd = false;
    std::array<double, 3> Start{{0, 0, 0}};
    std::array<double, 3> End{{0, 0, 0}};
};

struct PRCBrep_CoEdge
{
    std::shared_ptr<const PRCBrep_Edge> Edge;
    std::shared_ptr<const PRCBrep_Curve> UVCurve;
    std::int8_t Orientation = 1;   // +1: along the edge, -1: against it
    std::int8_t UVOrientation = 1; // +1: along the uv curve
};

struct PRCBrep_Loop
{
    std::int8_t Orientation = 1;
    std::vector<std::shared_ptr<const PRCBrep_CoEdge>> CoEdges;
};

struct PRCBrep_Face
{
    std::shared_ptr<const PRCBrep_Surface> Surface; // null when it names nothing that was read
    bool IsTrimmed = false;
    double UMin = 0.0;
    double VMin = 0.0;
    double UMax = 0.0;
    double VMax = 0.0;
    double Tolerance = 0.0;
    std::int32_t OuterLoop = 0;
    std::vector<std::shared_ptr<const PRCBrep_Loop>> Loops;
    bool Reversed = false; // the shell uses the face against its surface's normal
    // A face that was read but cannot be built (its data do not give a whole shape): its
    // kind and why, for the mesher's warning.
    std::string UnbuiltKind;
    std::string UnbuiltReason;
};

struct PRCBrep_Body
{
    std::uint32_t Type = 0;
    // The faces of all shells of all connexes, in order.
    std::vector<std::shared_ptr<const PRCBrep_Face>> Faces;
    // Faces that could not be read to the end (a compressed kind the reader does not know).
    std::vector<std::string> UnreadKinds;
};

struct PRCBrep_Context
{
    double Granularity = 0.0;
    double Tolerance = 0.0;
    bool HasScale = false;
    double Scale = 1.0;
    std::vector<std::shared_ptr<const PRCBrep_Body>> Bodies;
};

// Everything the geometry section holds, by topological context.
struct PRCBrep_ExactGeometry
{
    std::vector<PRCBrep_Context> Contexts;
    // Meshes made so far, by (context, body): a part used many times is meshed once. The lock
    // lets conversions of the same parsed model run at the same time.
    mutable std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<const PRCSchema_TESS_Tessellation>>
        Meshes;
    mutable std::mutex MeshesLock;

    // Null when the representation item's indices name nothing that was read.
    const PRCBrep_Body* Body(std::uint32_t contextIndex, std::uint32_t bodyIndex) const noexcept
    {
        if (contextIndex >= Contexts.size() || bodyIndex >= Contexts[contextIndex].Bodies.size()) {
            return nullptr;
        }
        return Contexts[contextIndex].Bodies[bodyIndex].get();
    }
};

} // namespace internal
} // namespace morva

#endif
