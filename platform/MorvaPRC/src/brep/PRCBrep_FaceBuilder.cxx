// Builds Open CASCADE faces from read B-rep faces.
#include "brep/PRCBrep_FaceBuilder.hxx"

#include "brep/PRCBrep_GeomConverter.hxx"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepLib.hxx>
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

// The edges of one co-edge: its curve in the face's parameters where it has one, else its
// edge's 3D curve.
bool CoEdgeEdges(const PRCBrep_CoEdge& coEdge, const Handle(Geom_Surface)& surface, const gp_GTrsf2d& uvMap,
                 Handle(ShapeExtend_WireData)& wire, std::string& why)
{
    const bool reversed = coEdge.Orientation < 0;
    if (coEdge.UVCurve) {
        std::vector<Handle(Geom2d_BSplineCurve)> pieces;
        if (PRCBrep_GeomConverter::UVCurve(*coEdge.UVCurve, uvMap, coEdge.UVOrientation < 0, pieces, why)) {
            for (const auto& piece : pieces) {
                BRepBuilderAPI_MakeEdge edge(piece, surface);
                if (!edge.IsDone()) {
                    why = "an edge that cannot be built on its surface";
                    return false;
                }
                wire->Add(edge.Edge());
            }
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

bool LoopWire(const PRCBrep_Loop& loop, const Handle(Geom_Surface)& surface, const gp_GTrsf2d& uvMap,
              const TopoDS_Face& bare, double tolerance, TopoDS_Wire& result, std::string& why)
{
    Handle(ShapeExtend_WireData) data = new ShapeExtend_WireData;
    for (const auto& coEdge : loop.CoEdges) {
        if (!CoEdgeEdges(*coEdge, surface, uvMap, data, why)) {
            return false;
        }
    }
    if (data->NbEdges() == 0) {
        why = "an empty loop";
        return false;
    }
    // Edges built one by one meet only within the tolerance: the fix joins them, orders them
    // and adds the curves each edge lacks (3D or on the surface).
    ShapeFix_Wire fix(data->Wire(), bare, tolerance);
    fix.Perform();
    BRepLib::BuildCurves3d(fix.Wire());
    result = fix.Wire();
    if (result.IsNull()) {
        why = "a loop that does not close";
        return false;
    }
    return true;
}

} // namespace

bool PRCBrep_FaceBuilder::Build(const PRCBrep_Face& face, double tolerance, TopoDS_Face& result,
                                Handle(Geom_Surface)& surface, std::string& kind, std::string& why)
{
    if (!face.Surface) {
        kind = face.UnbuiltKind.empty() ? "face without a surface" : face.UnbuiltKind;
        why = "no surface";
        return false;
    }
    kind = PRCBrep_GeomConverter::KindName(face.Surface->Type);
    try {
        gp_GTrsf2d uvMap;
        surface = PRCBrep_GeomConverter::Surface(*face.Surface, uvMap, why);
        if (surface.IsNull()) {
            return false;
        }
        if (face.Loops.empty()) {
            // Untrimmed: the face's domain, else the surface's own, else the whole surface.
            const auto& p = face.Surface->Parameterization;
            double u0 = 0.0;
            double v0 = 0.0;
            double u1 = 0.0;
            double v1 = 0.0;
            bool bounded = false;
            if (face.IsTrimmed && face.UMax > face.UMin && face.VMax > face.VMin) {
                bounded = PRCBrep_GeomConverter::Domain(surface, uvMap, face.UMin, face.VMin, face.UMax, face.VMax,
                                                        u0, v0, u1, v1);
            } else if (p.UMax > p.UMin && p.VMax > p.VMin) {
                bounded = PRCBrep_GeomConverter::Domain(surface, uvMap, p.UMin, p.VMin, p.UMax, p.VMax, u0, v0, u1,
                                                        v1);
            } else {
                bounded = PRCBrep_GeomConverter::Domain(surface, gp_GTrsf2d(), -1e100, -1e100, 1e100, 1e100, u0, v0,
                                                        u1, v1);
            }
            if (!bounded) {
                why = "an untrimmed face without bounds";
                return false;
            }
            BRepBuilderAPI_MakeFace make(surface, u0, u1, v0, v1, tolerance);
            if (!make.IsDone()) {
                why = "a face that cannot be built on its domain";
                return false;
            }
            result = make.Face();
        } else {
            const TopoDS_Face bare = BRepBuilderAPI_MakeFace(surface, tolerance).Face();
            std::vector<TopoDS_Wire> wires;
            for (const auto& loop : face.Loops) {
                TopoDS_Wire wire;
                if (!LoopWire(*loop, surface, uvMap, bare, tolerance, wire, why)) {
                    why = "a broken loop (" + why + ")";
                    return false;
                }
                wires.push_back(wire);
            }
            BRepBuilderAPI_MakeFace make(surface, wires.front(), true);
            for (std::size_t i = 1; i < wires.size(); ++i) {
                make.Add(wires[i]);
            }
            if (!make.IsDone()) {
                why = "a face that its loops cannot bound";
                return false;
            }
            // Which loop is outer, and the seams of closed surfaces, come from the fix.
            ShapeFix_Face fix(make.Face());
            fix.SetPrecision(tolerance);
            fix.Perform();
            result = fix.Face();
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
