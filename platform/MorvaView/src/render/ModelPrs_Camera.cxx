// The camera of the software renderer: view-cube positions and fitting to a scene.
#include "render/ModelPrs_Camera.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morva {
namespace internal {

namespace {

// From the scene's centre toward the camera, for each view-cube position, in the order of
// ModelPrs_CameraPositionType (front is -Y, right is +X, top is +Z).
const double THE_EYE_DIRECTIONS[26][3] = {
    {0, -1, 0},  {0, 1, 0},   {0, 0, 1},   {0, 0, -1},  {-1, 0, 0}, {1, 0, 0},           // faces
    {0, -1, 1},  {0, -1, -1}, {-1, -1, 0}, {1, -1, 0},  {0, 1, 1},  {0, 1, -1},          // edges
    {-1, 1, 0},  {1, 1, 0},   {-1, 0, 1},  {-1, 0, -1}, {1, 0, 1},  {1, 0, -1},          //
    {-1, -1, 1}, {1, -1, 1},  {-1, -1, -1}, {1, -1, -1}, {-1, 1, 1}, {1, 1, 1},          // corners
    {-1, 1, -1}, {1, 1, -1}};

template <typename Visit>
void ForEachPoint(const ModelPrs_RenderList& list, Visit&& visit)
{
    for (const ModelPrs_RenderBatch& batch : list) {
        for (const ModelPrs_RenderItem& item : batch.Items) {
            const float* p = nullptr;
            std::size_t n = 0;
            if (item.Mesh) {
                p = item.Mesh->Positions;
                n = item.Mesh->NumberOfVertices;
            } else if (item.Polylines) {
                p = item.Polylines->Positions;
                n = item.Polylines->NumberOfVertices;
            }
            for (std::size_t i = 0; i < n; ++i, p += 3) {
                const ModelPrs_Vec3 w = item.Transformation.Apply(p[0], p[1], p[2]);
                if (std::isfinite(w.X) && std::isfinite(w.Y) && std::isfinite(w.Z)) {
                    visit(w);
                }
            }
        }
    }
}

} // namespace

void ModelPrs_Camera::SetPosition(int positionType)
{
    if (positionType < 0 || positionType >= 26) {
        positionType = 19;
    }
    const double* d = THE_EYE_DIRECTIONS[positionType];
    Back = Normalized({d[0], d[1], d[2]});
    const bool vertical = d[0] == 0 && d[1] == 0;
    const ModelPrs_Vec3 worldUp = vertical ? ModelPrs_Vec3{0, 1, 0} : ModelPrs_Vec3{0, 0, 1};
    Right = Normalized(Cross(worldUp, Back));
    Up = Cross(Back, Right);
    Eye = Back * 10.0;
}

ModelPrs_Affine ModelPrs_Camera::ViewMatrix() const
{
    ModelPrs_Affine v;
    const ModelPrs_Vec3* axes[3] = {&Right, &Up, &Back};
    for (int r = 0; r < 3; ++r) {
        v.M[r][0] = axes[r]->X;
        v.M[r][1] = axes[r]->Y;
        v.M[r][2] = axes[r]->Z;
        v.M[r][3] = -Dot(*axes[r], Eye);
    }
    return v;
}

void ModelPrs_Camera::FitAll(const ModelPrs_RenderList& list, double aspect)
{
    if (!(aspect > 0.0) || !std::isfinite(aspect)) {
        aspect = 1.0;
    }
    // Extents of the scene along the camera's axes.
    const double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf};
    double hi[3] = {-inf, -inf, -inf};
    bool any = false;
    ForEachPoint(list, [&](const ModelPrs_Vec3& w) {
        const double c[3] = {Dot(w, Right), Dot(w, Up), Dot(w, Back)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
        any = true;
    });
    if (!any) {
        return;
    }
    const double size = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                  (hi[2] - lo[2]) * (hi[2] - lo[2]));
    // A single point (or a scene that collapses to one) still gets a window of unit size.
    SceneSize = size > 0.0 && std::isfinite(size) ? size : 1.0;
    const double cx = 0.5 * (lo[0] + hi[0]);
    const double cy = 0.5 * (lo[1] + hi[1]);
    const double cz = 0.5 * (lo[2] + hi[2]);
    const ModelPrs_Vec3 centre = Right * cx + Up * cy + Back * cz;
    const double fill = 1.0 - 2.0 * ModelPrs_FitMargin;

    if (!Perspective) {
        double halfW = 0.5 * (hi[0] - lo[0]);
        double halfH = 0.5 * (hi[1] - lo[1]);
        HalfHeight = std::max(halfH, halfW / aspect) / fill;
        if (!(HalfHeight > 0.0) || !std::isfinite(HalfHeight)) {
            HalfHeight = 0.5 * SceneSize;
        }
        Eye = centre + Back * (0.5 * (hi[2] - lo[2]) + SceneSize);
        return;
    }

    // Perspective: the smallest distance along the view axis from which every point lies
    // inside the field of view (with the margin), for the view axis through the centre.
    const double tanY = TanHalfFovY * fill;
    const double tanX = TanHalfFovY * aspect * fill;
    double distance = 0.0;
    ForEachPoint(list, [&](const ModelPrs_Vec3& w) {
        const double x = Dot(w, Right) - cx;
        const double y = Dot(w, Up) - cy;
        const double z = Dot(w, Back) - cz;
        distance = std::max(distance, z + std::max(std::fabs(x) / tanX, std::fabs(y) / tanY));
    });
    distance += 0.01 * SceneSize;
    Eye = centre + Back * distance;
    const double closest = distance - 0.5 * (hi[2] - lo[2]);
    Near = std::max(0.5 * closest, 1e-6 * SceneSize);
}

} // namespace internal
} // namespace morva
