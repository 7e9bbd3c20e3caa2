// Estimates the size of the exact bodies of a part.
#include "brep/PRCBrep_Extent.hxx"

#include <algorithm>
#include <array>
#include <cmath>

namespace morva {
namespace internal {

namespace {

// Estimates a size by growing one axis-aligned box around points of the bodies and measuring its
// diagonal. OfItems starts an empty box and passes it by reference down through AddItems, which
// recurses into nested items and looks up their bodies, to AddBody, which feeds in NURBS control
// points and edge ends. Since the bodies share this box, the order of visits does not matter.
struct Bounds
{
    // The box starts inside out, so the first finite value on an axis becomes both its minimum and
    // its maximum.
    std::array<double, 3> Min{{HUGE_VAL, HUGE_VAL, HUGE_VAL}};
    std::array<double, 3> Max{{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};

    void Add(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            // Coordinates are tested one by one: a NaN in x is dropped while y and z of the same
            // point still count.
            if (std::isfinite(p[a])) {
                Min[a] = std::min(Min[a], p[a]);
                Max[a] = std::max(Max[a], p[a]);
            }
        }
    }
    double Diagonal() const
    {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a) {
            // An axis without a finite value is still inside out, and subtracting its infinities
            // would make the sum infinite.
            if (!(Max[a] >= Min[a])) {
                return 0.0;
            }
            sum += (Max[a] - Min[a]) * (Max[a] - Min[a]);
        }
        return std::sqrt(sum);
    }
};

void AddBody(const PRCBrep_Body& body, Bounds& bounds)
{
    for (const auto& face : body.Faces) {
        if (face->Surface && face->Surface->Type == PRCBrep_Type::SURF_NURBS) {
            const auto& s = *face->Surface;
            const std::size_t stride = s.IsRational ? 4 : 3;
            // The bound skips an incomplete last point: 10 values at stride 3 give the points at
            // 0, 3 and 6.
            for (std::size_t i = 0; i + stride <= s.Points.size(); i += stride) {
                // Rational points are stored multiplied by their weight.
                const double w = s.IsRational && s.Points[i + 3] != 0.0 ? s.Points[i + 3] : 1.0;
                bounds.Add(s.Points[i] / w, s.Points[i + 1] / w, s.Points[i + 2] / w);
            }
        }
        for (const auto& loop : face->Loops) {
            for (const auto& coEdge : loop->CoEdges) {
                if (const auto& edge = coEdge->Edge) {
                    if (edge->HasStart) {
                        bounds.Add(edge->Start[0], edge->Start[1], edge->Start[2]);
                    }
                    if (edge->HasEnd) {
                        bounds.Add(edge->End[0], edge->End[1], edge->End[2]);
                    }
                }
            }
        }
    }
}

void AddItems(const PRCBrep_ExactGeometry& geometry, const std::vector<PRCSchema_RI_RepresentationItem>& items,
              Bounds& bounds, int depth)
{
    if (depth > PRCBrep_MaxGeometryNesting) {
        return;
    }
    for (const auto& item : items) {
        if (item.HasExactGeometry) {
            // Stored indices are one too high, so 1 means the first. An item whose body is not
            // found adds nothing itself, but its nested items are still visited.
            if (const PRCBrep_Body* body =
                    geometry.Body(item.BiasedTopologicalContextIndex - 1, item.BiasedBodyIndex - 1)) {
                AddBody(*body, bounds);
            }
        }
        AddItems(geometry, item.Items, bounds, depth + 1);
    }
}

} // namespace

double PRCBrep_Extent::OfItems(const PRCSchema_ASM_FileStructure& fs,
                               const std::vector<PRCSchema_RI_RepresentationItem>& items)
{
    if (!fs.ExactGeometry) {
        return 0.0;
    }
    Bounds bounds;
    AddItems(*fs.ExactGeometry, items, bounds, 0);
    return bounds.Diagonal();
}

} // namespace internal
} // namespace morva
