// Small vector and affine-map helpers of the render list.
#include "render/ModelPrs_RenderList.hxx"

#include <cmath>

namespace morva {
namespace internal {

ModelPrs_Vec3 Normalized(const ModelPrs_Vec3& v)
{
    const double length = std::sqrt(Dot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {0.0, 0.0, 0.0};
    }
    return v * (1.0 / length);
}

ModelPrs_Affine ModelPrs_Affine::operator*(const ModelPrs_Affine& other) const
{
    ModelPrs_Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = 0.0;
            for (int k = 0; k < 3; ++k) {
                v += M[i][k] * other.M[k][j];
            }
            r.M[i][j] = v + (j == 3 ? M[i][3] : 0.0);
        }
    }
    return r;
}

ModelPrs_Affine ModelPrs_Affine::NormalMatrix() const
{
    const double(&a)[3][4] = M;
    // Cofactor matrix = det * inverse transpose; the scale does not matter since normals are
    // normalized afterwards, only its sign, which keeps mirrored parts facing the right way.
    ModelPrs_Affine c;
    c.M[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c.M[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c.M[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c.M[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c.M[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c.M[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c.M[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c.M[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c.M[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double det = a[0][0] * c.M[0][0] + a[0][1] * c.M[0][1] + a[0][2] * c.M[0][2];
    c.M[0][3] = c.M[1][3] = c.M[2][3] = 0.0;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        ModelPrs_Affine linear = *this;
        linear.M[0][3] = linear.M[1][3] = linear.M[2][3] = 0.0;
        return linear;
    }
    if (det < 0.0) {
        for (auto& row : c.M) {
            for (int j = 0; j < 3; ++j) {
                row[j] = -row[j];
            }
        }
    }
    return c;
}

} // namespace internal
} // namespace morva
