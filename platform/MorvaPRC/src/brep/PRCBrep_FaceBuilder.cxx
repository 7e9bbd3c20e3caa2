// Builds Open CASCADE faces from read B-rep faces.
#include "brep/PRCBrep_FaceBuilder.hxx"

#include "brep/PRCBrep_GeomConverter.hxx"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <GProp_GProps.hxx>
#include <ShapeExtend_WireData.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

namespace morva {
namespace internal {

namespace {

// The surface of a face and the map of its PRC (u, v) into the surface's parameters.
struct FaceSurface
{
    Handle(Geom_Surface) Surface;
    gp_GTrsf2d UVMap;
    double Tolerance = 1e-6;
};

// The edges of one co-edge: its curve in the face's parameters where it has one, else its
// edge's 3D curve. `flip` runs the 3D curves against their stored sense.
bool CoEdgeEdges(const PRCBrep_CoEdge& coEdge, const FaceSurface& on, bool flip, Handle(ShapeExtend_WireData)& wire,
                 bool& usedUV, std::string& why)
{
    if (coEdge.UVCurve) {
        std::vector<Handle(Geom2d_BSplineCurve)> pieces;
        if (PRCBrep_GeomConverter::UVCurve(*coEdge.UVCurve, on.UVMap, coEdge.UVOrientation < 0, pieces, why)) {
            for (const auto& piece : pieces) {
                BRepBuilderAPI_MakeEdge edge(piece, on.Surface);
                if (!edge.IsDone()) {
                    why = "an edge that cannot be built on its surface";
                    return false;
                }
                wire->Add(edge.Edge());
            }
            usedUV = true;
            return true;
        }
    }
    if (!coEdge.Edge || !coEdge.Edge->Curve) {
        if (why.empty()) {
            why = "a co-edge without a curve";
        }
        return false;
    }
    const PRCBrep_Edge& e = *coEdge.Edge;
    const bool reversed = (coEdge.Orientation < 0) != flip;
    std::vector<Handle(Geom_BSplineCurve)> pieces;
    why.clear();
    if (!PRCBrep_GeomConverter::Curve3D(*e.Curve, e.IsTrimmed, e.TrimMin, e.TrimMax, reversed, pieces, why)) {
        return false;
    }
    for (const auto& piece : pieces) {
        BRepBuilderAPI_MakeEdge edge(piece);
        if (!edge.IsDone()) {
            why = "an edge that cannot be built from its curve";
            return false;
        }
        wire->Add(edge.Edge());
    }
    return true;
}

bool LoopWire(const PRCBrep_Loop& loop, const FaceSurface& on, const TopoDS_Face& bare, bool flip,
              TopoDS_Wire& result, bool& usedUV, std::string& why)
{
    Handle(ShapeExtend_WireData) data = new ShapeExtend_WireData;
    for (const auto& coEdge : loop.CoEdges) {
        if (!CoEdgeEdges(*coEdge, on, flip, data, usedUV, why)) {
            return false;
        }
    }
    if (data->NbEdges() == 0) {
        why = "an empty loop";
        return false;
    }
    // Edges built one by one meet only within the tolerance: the fix joins them, orders them
    // and adds the curves each edge lacks (3D or on the surface).
    ShapeFix_Wire fix(data->Wire(), bare, on.Tolerance);
    fix.Perform();
    BRepLib::BuildCurves3d(fix.Wire());
    result = fix.Wire();
    if (result.IsNull()) {
        why = "a loop that does not close";
        return false;
    }
    return true;
}

// A face bounded by its loops.
bool TrimmedFace(const PRCBrep_Face& face, const FaceSurface& on, bool flip, TopoDS_Face& result, bool& usedUV,
                 std::string& why)
{
    const TopoDS_Face bare = BRepBuilderAPI_MakeFace(on.Surface, on.Tolerance).Face();
    std::vector<TopoDS_Wire> wires;
    for (const auto& loop : face.Loops) {
        TopoDS_Wire wire;
        if (!LoopWire(*loop, on, bare, flip, wire, usedUV, why)) {
            why = "a broken loop (" + why + ")";
            return false;
        }
        wires.push_back(wire);
    }
    BRepBuilderAPI_MakeFace make(on.Surface, wires.front(), true);
    for (std::size_t i = 1; i < wires.size(); ++i) {
        make.Add(wires[i]);
    }
    if (!make.IsDone()) {
        why = "a face that its loops cannot bound";
        return false;
    }
    // Which loop is outer, and the seams of closed surfaces, come from the fix.
    ShapeFix_Face fix(make.Face());
    fix.SetPrecision(on.Tolerance);
    fix.Perform();
    result = fix.Face();
    return true;
}

// A face without loops: its domain, else its surface's, else the whole surface.
bool UntrimmedFace(const PRCBrep_Face& face, const FaceSurface& on, TopoDS_Face& result, std::string& why)
{
    const auto& p = face.Surface->Parameterization;
    double u0 = 0.0;
    double v0 = 0.0;
    double u1 = 0.0;
    double v1 = 0.0;
    bool bounded = false;
    if (face.IsTrimmed && face.UMax > face.UMin && face.VMax > face.VMin) {
        bounded = PRCBrep_GeomConverter::Domain(on.Surface, on.UVMap, face.UMin, face.VMin, face.UMax, face.VMax, u0,
                                                v0, u1, v1);
    } else if (p.UMax > p.UMin && p.VMax > p.VMin) {
        bounded = PRCBrep_GeomConverter::Domain(on.Surface, on.UVMap, p.UMin, p.VMin, p.UMax, p.VMax, u0, v0, u1, v1);
    } else {
        bounded = PRCBrep_GeomConverter::Domain(on.Surface, gp_GTrsf2d(), -1e100, -1e100, 1e100, 1e100, u0, v0, u1,
                                                v1);
    }
    if (!bounded) {
        why = "an untrimmed face without bounds";
        return false;
    }
    BRepBuilderAPI_MakeFace make(on.Surface, u0, u1, v0, v1, on.Tolerance);
    if (!make.IsDone()) {
        why = "a face that cannot be built on its domain";
        return false;
    }
    result = make.Face();
    return true;
}

double Area(const TopoDS_Face& face)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    return properties.Mass();
}

} // namespace

bool PRCBrep_FaceBuilder::Build(const PRCBrep_Face& face, double tolerance, TopoDS_Face& result,
                                Handle(Geom_Surface)& surface, std::string& kind, std::string& why)
{
    if (!face.UnbuiltReason.empty()) {
        kind = face.UnbuiltKind;
        why = face.UnbuiltReason;
        return false;
    }
    if (!face.Surface) {
        kind = "unknown";
        why = "its surface names nothing that was read";
        return false;
    }
    kind = PRCBrep_GeomConverter::KindName(face.Surface->Type);
    try {
        FaceSurface on;
        on.Tolerance = tolerance;
        on.Surface = PRCBrep_GeomConverter::Surface(*face.Surface, on.UVMap, why);
        if (on.Surface.IsNull()) {
            return false;
        }
        surface = on.Surface;
        if (face.Loops.empty()) {
            if (!UntrimmedFace(face, on, result, why)) {
                return false;
            }
        } else {
            bool usedUV = false;
            if (!TrimmedFace(face, on, false, result, usedUV, why)) {
                return false;
            }
            // On a surface closed both ways (torus, sphere), loops of 3D edges bound two regions
            // and the edges' senses do not always tell which: take the smaller one, as faces
            // bounded so are fillets and bands.
            if (!usedUV && face.Loops.size() >= 2 && on.Surface->IsUClosed() && on.Surface->IsVClosed()) {
                TopoDS_Face other;
                std::string otherWhy;
                if (TrimmedFace(face, on, true, other, usedUV, otherWhy) && Area(other) < Area(result)) {
                    result = other;
                }
            }
        }
    } catch (const Standard_Failure& failure) {
        why = std::string("a geometry error (") + failure.GetMessageString() + ")";
        return false;
    }
    if (face.Reversed) {
        result.Reverse();
    }
    return true;
}

} // namespace internal
} // namespace morva
