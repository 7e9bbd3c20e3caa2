// What the software renderer draws: meshes and polylines placed in the world with a colour.
#ifndef MorvaView_ModelPrs_RenderList_HeaderFile
#define MorvaView_ModelPrs_RenderList_HeaderFile

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morva {
namespace internal {

struct ModelPrs_Vec3
{
    double X = 0.0, Y = 0.0, Z = 0.0;
};

inline ModelPrs_Vec3 operator+(const ModelPrs_Vec3& a, const ModelPrs_Vec3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline ModelPrs_Vec3 operator-(const ModelPrs_Vec3& a, const ModelPrs_Vec3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline ModelPrs_Vec3 operator*(const ModelPrs_Vec3& a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
inline double Dot(const ModelPrs_Vec3& a, const ModelPrs_Vec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline ModelPrs_Vec3 Cross(const ModelPrs_Vec3& a, const ModelPrs_Vec3& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
ModelPrs_Vec3 Normalized(const ModelPrs_Vec3& v);

// An affine map: row r is M[r][0..2] * p + M[r][3].
struct ModelPrs_Affine
{
    double M[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    ModelPrs_Vec3 Apply(double x, double y, double z) const
    {
        return {M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3], M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3],
                M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3]};
    }
    ModelPrs_Vec3 ApplyLinear(double x, double y, double z) const
    {
        return {M[0][0] * x + M[0][1] * y + M[0][2] * z, M[1][0] * x + M[1][1] * y + M[1][2] * z,
                M[2][0] * x + M[2][1] * y + M[2][2] * z};
    }
    // this * other: other is applied first.
    ModelPrs_Affine operator*(const ModelPrs_Affine& other) const;
    // The matrix that maps normals: the inverse transpose of the linear part (the linear
    // part itself when that is singular). The translation is zero.
    ModelPrs_Affine NormalMatrix() const;
};

struct ModelPrs_RGBA
{
    float R = 0.f, G = 0.f, B = 0.f, A = 1.f;
};

// Indexed triangles. The arrays belong to someone else and are kept alive by KeepAlive.
// Indices must be smaller than NumberOfVertices (the scene checks this when it builds the list).
struct ModelPrs_RenderMesh
{
    const float* Positions = nullptr;   // x, y, z per vertex
    const float* Normals = nullptr;     // x, y, z per vertex, or null: flat shading
    const float* Colors = nullptr;      // r, g, b, a per vertex, or null: the item's colour
    std::size_t NumberOfVertices = 0;
    const std::int32_t* Indices = nullptr; // three per triangle
    std::size_t NumberOfTriangles = 0;
    std::shared_ptr<const void> KeepAlive;
};

// Polylines over indexed vertices: polyline k runs through Indices[Starts[k]] .. Indices[Starts[k+1]-1].
struct ModelPrs_RenderPolylines
{
    const float* Positions = nullptr;
    const float* Colors = nullptr;
    std::size_t NumberOfVertices = 0;
    const std::int32_t* Indices = nullptr;
    std::size_t NumberOfIndices = 0;
    const std::int32_t* Starts = nullptr;
    std::size_t NumberOfStarts = 0; // polylines + 1, or 0
    std::shared_ptr<const void> KeepAlive;
};

struct ModelPrs_RenderItem
{
    std::shared_ptr<const ModelPrs_RenderMesh> Mesh;           // or null
    std::shared_ptr<const ModelPrs_RenderPolylines> Polylines; // or null
    ModelPrs_Affine Transformation;                            // local to world
    ModelPrs_RGBA Color;
};

enum class ModelPrs_RenderStyle { Wireframe, Shaded };

struct ModelPrs_RenderBatch
{
    std::vector<ModelPrs_RenderItem> Items;
    ModelPrs_RenderStyle Style = ModelPrs_RenderStyle::Shaded;
};

// Everything one picture shows.
using ModelPrs_RenderList = std::vector<ModelPrs_RenderBatch>;

// Colours used when the model gives none.
constexpr ModelPrs_RGBA ModelPrs_DefaultSurfaceColor{0.72f, 0.74f, 0.78f, 1.f};
constexpr ModelPrs_RGBA ModelPrs_DefaultLineColor{0.1f, 0.1f, 0.1f, 1.f};

} // namespace internal
} // namespace morva

#endif
