// Turns read curves and surfaces into Open CASCADE geometry in their own parameters.
#ifndef MorvaPRC_PRCBrep_GeomConverter_HeaderFile
#define MorvaPRC_PRCBrep_GeomConverter_HeaderFile

#include "brep/PRCBrep_Entities.hxx"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Surface.hxx>
#include <gp_GTrsf2d.hxx>

#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCBrep_GeomConverter
{
public:
    // The surface placed by its transformation, and `uvMap`, which takes the PRC (u, v) of
    // the surface's faces and curves to the built surface's parameters. Null with `why` set
    // when the surface kind or its data cannot be built.
    static Handle(Geom_Surface) Surface(const PRCBrep_Surface& surface, gp_GTrsf2d& uvMap, std::string& why,
                                        int depth = 0);

    // A 2D curve of a face's parameter space as B-spline pieces (a composite curve gives one
    // per sub-curve), taken by `uvMap` into the built surface's parameters. `reversed` runs
    // them the other way. False with `why` set when the curve cannot be built.
    static bool UVCurve(const PRCBrep_Curve& curve, const gp_GTrsf2d& uvMap, bool reversed,
                        std::vector<Handle(Geom2d_BSplineCurve)>& pieces, std::string& why);

    // A 3D curve as B-spline pieces, trimmed to [first, last] of its PRC parameter when
    // `trimmed`.
    static bool Curve3D(const PRCBrep_Curve& curve, bool trimmed, double first, double last, bool reversed,
                        std::vector<Handle(Geom_BSplineCurve)>& pieces, std::string& why);

    // A PRC parameter box mapped by `uvMap` and clipped to the built surface's bounds; false
    // when the result is empty or unbounded.
    static bool Domain(const Handle(Geom_Surface)& surface, const gp_GTrsf2d& uvMap, double uMin, double vMin,
                       double uMax, double vMax, double& u0, double& v0, double& u1, double& v1);

    // A readable name of a surface or curve type, for messages.
    static std::string KindName(std::uint32_t type);
};

} // namespace internal
} // namespace morva

#endif
