// Software rendering of a render list: projection, clipping, lighting, z-buffered
// rasterization of triangles and line quads in bands of supersampled rows, and downsampling.
#include "render/ModelPrs_Rasterizer.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morva {
namespace internal {

namespace {

// Screen positions are fixed-point numbers with 8 fraction bits, in sample units.
constexpr int SUB_BITS = 8;
// One sample is 256 units, so sample i has its centre at i * 256 + 128; position 2.5 is stored as
// 640.
constexpr std::int64_t SUB_ONE = 1 << SUB_BITS;
constexpr std::int64_t SUB_HALF = SUB_ONE / 2;
// Vertices farther out than this (in samples) are clipped before they are turned into
// fixed point, which keeps every edge product well inside 64 bits.
constexpr double GUARD = static_cast<double>(1 << 20);
// Samples of one band (colour and depth: 8 bytes each).
constexpr std::size_t BAND_SAMPLES = std::size_t(1) << 22;
// The flag that marks a triangle of one colour; the low 24 bits hold that colour.
constexpr std::uint32_t FLAT_BIT = 1u << 24;

// A projected corner, ready for BandRasterizer::Draw. Colours are not clamped here, since
// highlights may push them above 1; Pack clamps them when a sample is written.
struct ScreenVertex
{
    std::int32_t X, Y; // fixed point, samples
    float Depth;       // smaller is closer
    float R, G, B;
};

struct ScreenTriangle
{
    // Indices into SceneBuilder::Vertices rather than pointers, because that array moves while it
    // grows.
    std::uint32_t V[3];
    std::uint32_t Flat; // FLAT_BIT | colour, or 0 for colours interpolated from the vertices
};

// A polygon corner during clipping: in camera space before projection, in screen space after
// (X, Y in samples, Z the depth).
struct ClipVertex
{
    double X, Y, Z;
    float R, G, B;
};

// t = 0 gives a and t = 1 gives b. It works in both spaces, because the screen depth from Project
// also varies linearly across the screen.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t)
{
    const float tf = static_cast<float>(t);
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t,
            a.R + (b.R - a.R) * tf, a.G + (b.G - a.G) * tf, a.B + (b.B - a.B) * tf};
}

// Keeps the part of a convex polygon where dist(v) >= 0. Returns the new corner count.
template <typename Dist>
int ClipPolygon(const ClipVertex* in, int n, ClipVertex* out, Dist&& dist)
{
    // Walks the edges a to b. A corner on the border counts as inside. A convex polygon gains at
    // most one corner per cut, so out needs room for n + 1.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % n];
        const double da = dist(a);
        const double db = dist(b);
        if (da >= 0) {
            out[m++] = a;
        }
        // The edge crosses the border. One distance is negative and the other is not, so da - db
        // cannot be zero. With da = 3 and db = -1 the new corner lies at t = 3/4.
        if ((da >= 0) != (db >= 0)) {
            out[m++] = Lerp(a, b, da / (da - db));
        }
    }
    return m;
}

// Red goes into the lowest byte and the top byte stays zero, which leaves bit 24 free for
// FLAT_BIT. Adding 0.5 rounds to the nearest step: 0.5 becomes 128.
std::uint32_t Pack(float r, float g, float b)
{
    auto channel = [](float v) -> std::uint32_t {
        v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
        return static_cast<std::uint32_t>(v * 255.f + 0.5f);
    };
    return channel(r) | (channel(g) << 8) | (channel(b) << 16);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division rounds toward zero, which would put small negative positions into row or column
    // 0. For -300 / 256 the quotient is -1 with a remainder, so the result is -2.
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Projection, lighting and clipping into one list of screen triangles.
class SceneBuilder
{
public:
    // The camera is kept by reference and must outlive the builder. Sizes are in samples, that is,
    // pixels times the supersampling factor.
    SceneBuilder(const ModelPrs_Camera& camera, double samplesX, double samplesY, int supersampling)
        : myCamera(camera), myW(samplesX), myH(samplesY)
    {
        myView = camera.ViewMatrix();
        // Samples per camera unit, or per unit of x / w in perspective. Height alone sets the
        // scale for both axes, so shapes are not stretched: HalfHeight 1 and 600 sample rows give
        // 300 samples per unit.
        if (camera.Perspective) {
            myScale = myH / (2.0 * camera.TanHalfFovY);
        } else {
            myScale = myH / (2.0 * camera.HalfHeight);
        }
        // The light is given in camera space, so it turns with the camera. The half vector takes
        // the viewer direction as +Z for every point, in perspective too.
        myLight = Normalized({-0.3, 0.4, 1.0});
        myHalf = Normalized(myLight + ModelPrs_Vec3{0, 0, 1});
        myLineHalfWidth = 0.75 * supersampling;
        myLineOffset = 0.003 * camera.SceneSize;
    }

    // Filled by AddItem and read by Render once all items are in. The order of Triangles is the
    // drawing order, which decides between samples of equal depth.
    std::vector<ScreenVertex> Vertices;
    std::vector<ScreenTriangle> Triangles;

    void AddItem(const ModelPrs_RenderItem& item, ModelPrs_RenderStyle style)
    {
        // The item's own transformation applies first, then the view. The style affects only the
        // mesh; polylines are drawn as lines in each style.
        const ModelPrs_Affine modelView = myView * item.Transformation;
        if (item.Mesh) {
            AddMesh(*item.Mesh, modelView, item.Color, style);
        }
        if (item.Polylines) {
            AddPolylines(*item.Polylines, modelView, item.Color);
        }
    }

private:
    // The camera looks along -Z, so visible points have negative z. The orthographic case has no
    // near plane, and points behind Eye are drawn as well.
    bool InFront(double z) const { return !myCamera.Perspective || z < -myCamera.Near; }

    // Camera space to screen space (samples, depth).
    void Project(double x, double y, double z, double& sx, double& sy, double& depth) const
    {
        // Needs z < 0, which InFront or the near cut ensures. Depth 1 / z is linear across the
        // screen, so Draw can step it as a plane, and it keeps the order: distance 1 gives -1,
        // distance 10 gives -0.1.
        if (myCamera.Perspective) {
            const double w = -z;
            sx = 0.5 * myW + myScale * x / w;
            // Camera y points up while image rows count downward, hence the minus sign.
            sy = 0.5 * myH - myScale * y / w;
            depth = 1.0 / z;
        } else {
            sx = 0.5 * myW + myScale * x;
            sy = 0.5 * myH - myScale * y;
            depth = -z;
        }
    }

    // Expects n in camera space and of unit length. The absolute values light both sides of a
    // surface alike, so the winding of a triangle does not matter.
    void Shade(const ModelPrs_RGBA& base, const ModelPrs_Vec3& n, float& r, float& g, float& b) const
    {
        double diffuse = 1.0;
        double highlight = 0.0;
        // A zero normal, as from a triangle without area, gets full diffuse light and no highlight
        // instead of turning dark.
        if (Dot(n, n) > 0.0) {
            diffuse = std::fabs(Dot(n, myLight));
            double h = std::fabs(Dot(n, myHalf));
            for (int i = 0; i < 5; ++i) {
                h *= h; // h^32
            }
            highlight = h;
        }
        // The factor runs from 0.3, facing across the light, to 1.0, facing it. The highlight adds
        // up to 0.15 to each channel, so results may exceed 1.
        const float k = static_cast<float>(0.3 + 0.7 * diffuse);
        const float s = static_cast<float>(0.15 * highlight);
        r = base.R * k + s;
        g = base.G * k + s;
        b = base.B * k + s;
    }

    std::uint32_t AddScreenVertex(double sx, double sy, double depth, float r, float g, float b)
    {
        // The caller must have clipped the position first, so that the product fits 32 bits. The
        // append may move the array and invalidate references into it.
        Vertices.push_back({static_cast<std::int32_t>(std::lrint(sx * SUB_ONE)),
                            static_cast<std::int32_t>(std::lrint(sy * SUB_ONE)), static_cast<float>(depth), r, g, b});
        return static_cast<std::uint32_t>(Vertices.size() - 1);
    }

    // A polygon in camera space: cut at the near plane, projected, cut at the image border,
    // and split into triangles with their own vertices.
    void AddPolygon(const ClipVertex* corners, int n)
    {
        // Sixteen slots are ample: a triangle has 3 corners and each of the five cuts adds at most
        // one, giving 8.
        ClipVertex a[16];
        ClipVertex b[16];
        std::copy(corners, corners + n, a);
        // This cut must come before Project, which divides by -z; corners at or behind the eye
        // would give infinite or mirrored positions.
        if (myCamera.Perspective) {
            const double nearZ = -myCamera.Near;
            n = ClipPolygon(a, n, b, [nearZ](const ClipVertex& v) { return nearZ - v.Z; });
            std::copy(b, b + n, a);
        }
        for (int i = 0; i < n; ++i) {
            double sx, sy, depth;
            Project(a[i].X, a[i].Y, a[i].Z, sx, sy, depth);
            a[i].X = sx;
            a[i].Y = sy;
            a[i].Z = depth;
        }
        const double w = myW;
        const double h = myH;
        // The borders lie one sample outside the image, so edges made by cutting stay beyond the
        // visible sample centres. The four cuts alternate between the two buffers and end in a.
        n = ClipPolygon(a, n, b, [](const ClipVertex& v) { return v.X + 1.0; });
        n = ClipPolygon(b, n, a, [w](const ClipVertex& v) { return w + 1.0 - v.X; });
        n = ClipPolygon(a, n, b, [](const ClipVertex& v) { return v.Y + 1.0; });
        n = ClipPolygon(b, n, a, [h](const ClipVertex& v) { return h + 1.0 - v.Y; });
        // Nothing is left, or just a point or an edge. The loops above also cope with n = 0.
        if (n < 3) {
            return;
        }
        // A fan around corner 0, valid because the polygon is convex: corners 0 to 3 give (0, 1,
        // 2) and (0, 2, 3). Flat stays 0, so even a triangle of one colour is interpolated here,
        // from equal corner colours.
        const std::uint32_t first = AddScreenVertex(a[0].X, a[0].Y, a[0].Z, a[0].R, a[0].G, a[0].B);
        std::uint32_t previous = AddScreenVertex(a[1].X, a[1].Y, a[1].Z, a[1].R, a[1].G, a[1].B);
        for (int i = 2; i < n; ++i) {
            const std::uint32_t current = AddScreenVertex(a[i].X, a[i].Y, a[i].Z, a[i].R, a[i].G, a[i].B);
            Triangles.push_back({{first, previous, current}, 0});
            previous = current;
        }
    }

    // A line of camera-space end points as a screen-space quad of the line width.
    void AddSegment(ClipVertex a, ClipVertex b)
    {
        // Moves the line toward the viewer so that it wins the depth test against the surface it
        // lies on. The near test below uses the shifted z.
        a.Z += myLineOffset;
        b.Z += myLineOffset;
        if (myCamera.Perspective) {
            const double nearZ = -myCamera.Near;
            const bool ia = a.Z <= nearZ;
            const bool ib = b.Z <= nearZ;
            if (!ia && !ib) {
                return;
            }
            // Moves the end that is too close onto the near plane. With nearZ = -1, a.Z = 1 and
            // b.Z = -3, t is 2 / 4 and the new z is -1. The ends lie on different sides, so the
            // divisor is not zero.
            if (!ia) {
                a = Lerp(a, b, (a.Z - nearZ) / (a.Z - b.Z));
            } else if (!ib) {
                b = Lerp(b, a, (b.Z - nearZ) / (b.Z - a.Z));
            }
        }
        double ax, ay, ad, bx, by, bd;
        Project(a.X, a.Y, a.Z, ax, ay, ad);
        Project(b.X, b.Y, b.Z, bx, by, bd);
        // Cut the segment to the image (with room for the line width), Liang-Barsky.
        const double pad = myLineHalfWidth + 2.0;
        // The visible part is t0 to t1. Each border gives q / p: a negative p means the line
        // enters there and raises t0, a positive p means it leaves and lowers t1.
        double t0 = 0.0, t1 = 1.0;
        const double dx = bx - ax, dy = by - ay;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {ax + pad, myW + pad - ax, ay + pad, myH + pad - ay};
        for (int k = 0; k < 4; ++k) {
            // The segment runs parallel to this border: it is either wholly outside, or the border
            // does not limit it.
            if (p[k] == 0.0) {
                if (q[k] < 0.0) {
                    return;
                }
            } else {
                // With supersampling 4, pad is 5. For ax = -100 and bx = 100 the left border gives
                // t = -95 / -200 = 0.475, which is x = -5.
                const double t = q[k] / p[k];
                if (p[k] < 0.0) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
            }
        }
        // t0 > t1 means that the segment passes the image without touching it.
        if (t0 > t1 || !std::isfinite(t0) || !std::isfinite(t1)) {
            return;
        }
        // Position and depth are interpolated on the screen, where both are linear. c0 and c1
        // below supply only the colours at the same parameters.
        ClipVertex s0{ax + dx * t0, ay + dy * t0, ad + (bd - ad) * t0, 0, 0, 0};
        ClipVertex s1{ax + dx * t1, ay + dy * t1, ad + (bd - ad) * t1, 0, 0, 0};
        const ClipVertex c0 = Lerp(a, b, t0);
        const ClipVertex c1 = Lerp(a, b, t1);
        double ux = s1.X - s0.X, uy = s1.Y - s0.Y;
        const double length = std::sqrt(ux * ux + uy * uy);
        // A segment seen end-on projects to a point and has no direction. A fixed one turns it
        // into a square dot of the line width and avoids dividing by zero.
        if (length > 1e-9) {
            ux /= length;
            uy /= length;
        } else {
            ux = 1.0;
            uy = 0.0;
        }
        const double hw = myLineHalfWidth;
        const double ex = ux * hw, ey = uy * hw; // along the line (square caps)
        const double nx = -uy * hw, ny = ux * hw; // across the line
        // The corners run around the quad, so v0 and v2 are opposite and form the shared diagonal.
        // Both corners of an end take that end's depth, which keeps the line facing the viewer
        // across its width.
        const std::uint32_t v0 = AddScreenVertex(s0.X - ex + nx, s0.Y - ey + ny, s0.Z, c0.R, c0.G, c0.B);
        const std::uint32_t v1 = AddScreenVertex(s0.X - ex - nx, s0.Y - ey - ny, s0.Z, c0.R, c0.G, c0.B);
        const std::uint32_t v2 = AddScreenVertex(s1.X + ex - nx, s1.Y + ey - ny, s1.Z, c1.R, c1.G, c1.B);
        const std::uint32_t v3 = AddScreenVertex(s1.X + ex + nx, s1.Y + ey + ny, s1.Z, c1.R, c1.G, c1.B);
        Triangles.push_back({{v0, v1, v2}, 0});
        Triangles.push_back({{v0, v2, v3}, 0});
    }

    // The values are bits, so combining the states of three corners with OR tells whether any of
    // them is invalid or needs clipping.
    enum VertexState : std::uint8_t { Ready = 0, Invalid = 1, NeedsClip = 2 };

    // Transforms each vertex once into a shared block of screen vertices, then goes through the
    // triangles. Those that can use the block refer to it; the others start again from the
    // camera-space positions in view.
    void AddMesh(const ModelPrs_RenderMesh& mesh, const ModelPrs_Affine& modelView, const ModelPrs_RGBA& color,
                 ModelPrs_RenderStyle style)
    {
        const std::size_t n = mesh.NumberOfVertices;
        // Without normals, or in another style, vertices keep their unlit colour, and filled
        // triangles are lit per face further down.
        const bool smooth = mesh.Normals != nullptr && style == ModelPrs_RenderStyle::Shaded;
        const ModelPrs_Affine normalMatrix = modelView.NormalMatrix();
        std::vector<ModelPrs_Vec3> view(n);
        std::vector<std::uint8_t> state(n);
        // Mesh vertex i becomes screen vertex base + i. The block keeps a slot for vertices that
        // cannot be projected too, so the mapping needs no table.
        const std::uint32_t base = static_cast<std::uint32_t>(Vertices.size());
        Vertices.resize(Vertices.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            const float* p = mesh.Positions + 3 * i;
            const ModelPrs_Vec3 v = modelView.Apply(p[0], p[1], p[2]);
            view[i] = v;
            ModelPrs_RGBA c = color;
            // Vertex colours replace the item's colour. The fourth component is carried along but
            // has no effect on the shading.
            if (mesh.Colors) {
                const float* q = mesh.Colors + 4 * i;
                c = {q[0], q[1], q[2], q[3]};
            }
            ScreenVertex& sv = Vertices[base + i];
            if (smooth) {
                const float* m = mesh.Normals + 3 * i;
                Shade(c, Normalized(normalMatrix.ApplyLinear(m[0], m[1], m[2])), sv.R, sv.G, sv.B);
            } else {
                sv.R = c.R;
                sv.G = c.G;
                sv.B = c.B;
            }
            if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z)) {
                state[i] = Invalid;
                continue;
            }
            // The slot's position stays unset from here on. Triangles using this vertex must not
            // refer to the slot's position, only to view[i] and the slot's colour.
            if (!InFront(v.Z)) {
                state[i] = NeedsClip;
                continue;
            }
            double sx, sy, depth;
            Project(v.X, v.Y, v.Z, sx, sy, depth);
            // Written as a negated "less than" so that a NaN also takes the clipping path. Below
            // GUARD the fixed-point value stays under 2^28, which fits 32 bits.
            if (!(std::fabs(sx) < GUARD && std::fabs(sy) < GUARD)) {
                state[i] = NeedsClip;
                continue;
            }
            sv.X = static_cast<std::int32_t>(std::lrint(sx * SUB_ONE));
            sv.Y = static_cast<std::int32_t>(std::lrint(sy * SUB_ONE));
            sv.Depth = static_cast<float>(depth);
            state[i] = Ready;
        }

        // Indices count from zero within this mesh and must be below NumberOfVertices, since they
        // address state and view directly.
        const std::int32_t* index = mesh.Indices;
        for (std::size_t t = 0; t < mesh.NumberOfTriangles; ++t, index += 3) {
            const std::uint32_t i0 = static_cast<std::uint32_t>(index[0]);
            const std::uint32_t i1 = static_cast<std::uint32_t>(index[1]);
            const std::uint32_t i2 = static_cast<std::uint32_t>(index[2]);
            const std::uint8_t s = state[i0] | state[i1] | state[i2];
            // One corner that is not finite drops the whole triangle, because no edge to it can be
            // placed.
            if (s & Invalid) {
                continue;
            }
            // Copies: adding clipped pieces below may move the vertex array.
            const ScreenVertex sv[3] = {Vertices[base + i0], Vertices[base + i1], Vertices[base + i2]};
            // Edges are built from camera-space corners, so they work for corners in any remaining
            // state; AddSegment does its own clipping. An edge shared by two triangles is drawn
            // twice.
            if (style == ModelPrs_RenderStyle::Wireframe) {
                const std::uint32_t ids[3] = {i0, i1, i2};
                for (int e = 0; e < 3; ++e) {
                    const int f = (e + 1) % 3;
                    const ModelPrs_Vec3& a = view[ids[e]];
                    const ModelPrs_Vec3& b = view[ids[f]];
                    AddSegment({a.X, a.Y, a.Z, sv[e].R, sv[e].G, sv[e].B},
                               {b.X, b.Y, b.Z, sv[f].R, sv[f].G, sv[f].B});
                }
                continue;
            }
            std::uint32_t flat = 0;
            float fr[3], fg[3], fb[3];
            for (int k = 0; k < 3; ++k) {
                fr[k] = sv[k].R;
                fg[k] = sv[k].G;
                fb[k] = sv[k].B;
            }
            if (!smooth) {
                // The face normal comes from camera-space positions, the space in which the light
                // is defined. Its sign depends on the winding, which Shade ignores.
                const ModelPrs_Vec3 normal = Normalized(Cross(view[i1] - view[i0], view[i2] - view[i0]));
                if (mesh.Colors) {
                    for (int k = 0; k < 3; ++k) {
                        // The base colour is a temporary copy, so writing the result back into the
                        // same elements does not disturb the input.
                        Shade({fr[k], fg[k], fb[k], 1.f}, normal, fr[k], fg[k], fb[k]);
                    }
                } else {
                    float r, g, b;
                    Shade(color, normal, r, g, b);
                    // FLAT_BIT makes the value nonzero even for black, so the test of flat below
                    // cannot mistake a black face for an interpolated one.
                    flat = FLAT_BIT | Pack(r, g, b);
                    for (int k = 0; k < 3; ++k) {
                        fr[k] = r;
                        fg[k] = g;
                        fb[k] = b;
                    }
                }
            }
            // The fast way: all corners are projected and the shared vertices carry the right
            // colours, or flat replaces them. No vertices are added.
            if (s == Ready && (smooth || flat != 0)) {
                Triangles.push_back({{base + i0, base + i1, base + i2}, flat});
                continue;
            }
            // Flat triangles with vertex colours, and triangles that need clipping, get
            // vertices of their own.
            const std::uint32_t ids[3] = {i0, i1, i2};
            ClipVertex corners[3];
            for (int k = 0; k < 3; ++k) {
                const ModelPrs_Vec3& v = view[ids[k]];
                corners[k] = {v.X, v.Y, v.Z, fr[k], fg[k], fb[k]};
            }
            AddPolygon(corners, 3);
        }
    }

    // Starts holds offsets into Indices and one closing entry: {0, 3, 5} describes two lines, of
    // entries 0 to 2 and 3 to 4, with three segments in total. Line colours are used unlit.
    void AddPolylines(const ModelPrs_RenderPolylines& lines, const ModelPrs_Affine& modelView,
                      const ModelPrs_RGBA& color)
    {
        if (lines.NumberOfStarts < 2) {
            return;
        }
        auto corner = [&](std::int32_t index) -> ClipVertex {
            const float* p = lines.Positions + 3 * static_cast<std::size_t>(index);
            const ModelPrs_Vec3 v = modelView.Apply(p[0], p[1], p[2]);
            ClipVertex c{v.X, v.Y, v.Z, color.R, color.G, color.B};
            if (lines.Colors) {
                const float* q = lines.Colors + 4 * static_cast<std::size_t>(index);
                c.R = q[0];
                c.G = q[1];
                c.B = q[2];
            }
            return c;
        };
        for (std::size_t k = 0; k + 1 < lines.NumberOfStarts; ++k) {
            const std::int32_t from = lines.Starts[k];
            const std::int32_t to = lines.Starts[k + 1];
            // A line needs two points; shorter ones draw nothing.
            if (to - from < 2) {
                continue;
            }
            ClipVertex previous = corner(lines.Indices[from]);
            for (std::int32_t j = from + 1; j < to; ++j) {
                const ClipVertex current = corner(lines.Indices[j]);
                // A corner that is not finite removes the segments on both sides of it, while the
                // rest of the line is still drawn.
                const bool finite = std::isfinite(previous.X) && std::isfinite(previous.Y) &&
                                    std::isfinite(previous.Z) && std::isfinite(current.X) &&
                                    std::isfinite(current.Y) && std::isfinite(current.Z);
                if (finite) {
                    AddSegment(previous, current);
                }
                previous = current;
            }
        }
    }

    const ModelPrs_Camera& myCamera;
    double myW, myH;
    ModelPrs_Affine myView;
    double myScale = 1.0;
    ModelPrs_Vec3 myLight, myHalf;
    double myLineHalfWidth = 1.0;
    double myLineOffset = 0.0;
};

// Z-buffered filling of one band of sample rows.
class BandRasterizer
{
public:
    // rows is the height of the tallest band. The buffers are allocated once and reused, and a
    // shorter band uses only their leading part.
    BandRasterizer(std::int32_t width, std::int32_t rows)
        : myWidth(width), myColor(std::size_t(width) * rows), myDepth(std::size_t(width) * rows)
    {
    }

    // Must run before the Draw calls of each band: it sets the rows that Draw may touch and that
    // Resolve averages. Infinite depth lets the first finite surface pass.
    void Clear(std::int32_t firstRow, std::int32_t rows, std::uint32_t background)
    {
        myFirstRow = firstRow;
        myRows = rows;
        const std::size_t n = std::size_t(myWidth) * rows;
        std::fill(myColor.begin(), myColor.begin() + n, background);
        std::fill(myDepth.begin(), myDepth.begin() + n, std::numeric_limits<float>::infinity());
    }

    void Draw(const ScreenTriangle& tri, const std::vector<ScreenVertex>& vertices)
    {
        const ScreenVertex* a = &vertices[tri.V[0]];
        const ScreenVertex* b = &vertices[tri.V[1]];
        const ScreenVertex* c = &vertices[tri.V[2]];
        // Twice the signed area in fixed-point units. Zero means the corners lie on one line, and
        // dividing by it later would fail.
        std::int64_t area = std::int64_t(b->X - a->X) * (c->Y - a->Y) - std::int64_t(b->Y - a->Y) * (c->X - a->X);
        if (area == 0) {
            return;
        }
        // Swapping two corners turns the triangle round, so both windings are drawn and inside
        // means that no edge value is negative.
        if (area < 0) {
            std::swap(b, c);
            area = -area;
        }
        // The smallest centre is rounded up and the largest down. For a range of 300 to 900, (300
        // + 127) / 256 gives 1 and (900 - 128) / 256 gives 3; their centres 384 and 896 lie inside
        // the range.
        const std::int64_t minXf = std::min({a->X, b->X, c->X});
        const std::int64_t maxXf = std::max({a->X, b->X, c->X});
        const std::int64_t minYf = std::min({a->Y, b->Y, c->Y});
        const std::int64_t maxYf = std::max({a->Y, b->Y, c->Y});
        // Samples whose centre (i + 0.5) lies in [min, max].
        const std::int64_t x0 = std::max<std::int64_t>(0, FloorDiv(minXf - SUB_HALF + SUB_ONE - 1, SUB_ONE));
        const std::int64_t x1 = std::min<std::int64_t>(myWidth - 1, FloorDiv(maxXf - SUB_HALF, SUB_ONE));
        // Limiting the rows to the current band lets the same triangle be drawn once per band it
        // touches, each time filling only its own share.
        const std::int64_t y0 = std::max<std::int64_t>(myFirstRow, FloorDiv(minYf - SUB_HALF + SUB_ONE - 1, SUB_ONE));
        const std::int64_t y1 = std::min<std::int64_t>(myFirstRow + myRows - 1, FloorDiv(maxYf - SUB_HALF, SUB_ONE));
        if (x0 > x1 || y0 > y1) {
            return;
        }

        // Edge functions E(p) = (to - from) x (p - from); all three are >= 0 inside.
        struct Edge
        {
            std::int64_t Value, StepX, StepY;
        };
        // Centre of the first sample, where all edge values and attribute planes start.
        const std::int64_t px = x0 * SUB_ONE + SUB_HALF;
        const std::int64_t py = y0 * SUB_ONE + SUB_HALF;
        auto edge = [&](const ScreenVertex* from, const ScreenVertex* to) -> Edge {
            const std::int64_t dx = to->X - from->X;
            const std::int64_t dy = to->Y - from->Y;
            return {dx * (py - from->Y) - dy * (px - from->X), -dy * SUB_ONE, dx * SUB_ONE};
        };
        // Each corner's weight comes from the edge opposite to it. The three values add up to area
        // at every point, so multiplying by inv makes weights that add up to 1.
        const Edge eA = edge(b, c); // weight of a
        const Edge eB = edge(c, a); // weight of b
        const Edge eC = edge(a, b); // weight of c

        // An attribute as a plane over the samples: value at (x0, y0) and steps.
        const double inv = 1.0 / static_cast<double>(area);
        auto plane = [&](float va, float vb, float vc, float& origin, float& stepX, float& stepY) {
            origin = static_cast<float>((va * double(eA.Value) + vb * double(eB.Value) + vc * double(eC.Value)) * inv);
            stepX = static_cast<float>((va * double(eA.StepX) + vb * double(eB.StepX) + vc * double(eC.StepX)) * inv);
            stepY = static_cast<float>((va * double(eA.StepY) + vb * double(eB.StepY) + vc * double(eC.StepY)) * inv);
        };
        float z0, zx, zy;
        plane(a->Depth, b->Depth, c->Depth, z0, zx, zy);
        const bool flat = (tri.Flat & FLAT_BIT) != 0;
        const std::uint32_t flatColor = tri.Flat & 0xFFFFFFu;
        float r0 = 0, rx = 0, ry = 0, g0 = 0, gx = 0, gy = 0, b0 = 0, bx = 0, by = 0;
        // A flat triangle needs only the depth plane, which saves the colour arithmetic.
        if (!flat) {
            plane(a->R, b->R, c->R, r0, rx, ry);
            plane(a->G, b->G, c->G, g0, gx, gy);
            plane(a->B, b->B, c->B, b0, bx, by);
        }

        // The edge values advance in whole numbers, so they stay exact across the triangle. Depth
        // is stepped in float along a row and starts afresh from z0 in each one.
        std::int64_t rowA = eA.Value, rowB = eB.Value, rowC = eC.Value;
        for (std::int64_t y = y0; y <= y1; ++y) {
            const float dyf = static_cast<float>(y - y0);
            std::int64_t wA = rowA, wB = rowB, wC = rowC;
            float* depth = &myDepth[std::size_t(y - myFirstRow) * myWidth];
            std::uint32_t* color = &myColor[std::size_t(y - myFirstRow) * myWidth];
            float z = z0 + zy * dyf;
            for (std::int64_t x = x0; x <= x1; ++x) {
                // The OR is negative as soon as one value is, so one comparison tests all three
                // edges. Samples exactly on an edge count as inside, so neighbours leave no gap.
                // At equal depth the triangle drawn first stays.
                if ((wA | wB | wC) >= 0 && z < depth[x]) {
                    depth[x] = z;
                    if (flat) {
                        color[x] = flatColor;
                    } else {
                        const float dxf = static_cast<float>(x - x0);
                        color[x] = Pack(r0 + rx * dxf + ry * dyf, g0 + gx * dxf + gy * dyf, b0 + bx * dxf + by * dyf);
                    }
                }
                wA += eA.StepX;
                wB += eB.StepX;
                wC += eC.StepX;
                z += zx;
            }
            rowA += eA.StepY;
            rowB += eB.StepY;
            rowC += eC.StepY;
        }
    }

    // Averages each s x s block of the band into one pixel of the image.
    void Resolve(int s, ModelPrs_Image& image, std::uint32_t firstImageRow) const
    {
        // Exact, because Render makes each band a whole number of pixel rows, that is, a multiple
        // of s.
        const std::uint32_t rows = static_cast<std::uint32_t>(myRows / s);
        const std::uint32_t n = static_cast<std::uint32_t>(s * s);
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint8_t* out = &image.Pixels[(std::size_t(firstImageRow + r) * image.Width) * 3];
            for (std::uint32_t c = 0; c < image.Width; ++c) {
                std::uint32_t sum[3] = {0, 0, 0};
                for (int j = 0; j < s; ++j) {
                    const std::uint32_t* row = &myColor[(std::size_t(r) * s + j) * myWidth + std::size_t(c) * s];
                    for (int i = 0; i < s; ++i) {
                        const std::uint32_t v = row[i];
                        sum[0] += v & 0xFF;
                        sum[1] += (v >> 8) & 0xFF;
                        sum[2] += (v >> 16) & 0xFF;
                    }
                }
                // Adding n / 2 rounds to nearest: for s = 2 a sum of 510 gives (510 + 2) / 4 =
                // 128.
                out[3 * c] = static_cast<std::uint8_t>((sum[0] + n / 2) / n);
                out[3 * c + 1] = static_cast<std::uint8_t>((sum[1] + n / 2) / n);
                out[3 * c + 2] = static_cast<std::uint8_t>((sum[2] + n / 2) / n);
            }
        }
    }

private:
    std::int32_t myWidth;
    // Sample row of the whole image that is stored in row 0 of the buffers.
    std::int32_t myFirstRow = 0;
    std::int32_t myRows = 0;
    std::vector<std::uint32_t> myColor;
    std::vector<float> myDepth;
};

} // namespace

// Keeps the factor between 1 and 8: 0 or a negative value gives 1, and 12 gives 8.
ModelPrs_Rasterizer::ModelPrs_Rasterizer(int supersampling)
    : mySupersampling(std::max(1, std::min(supersampling, 8)))
{
}

// First turns the whole list into screen triangles, then sorts them into bands and fills one band
// after the other, so the depth and colour buffers never need to hold the full supersampled image.
ModelPrs_Image ModelPrs_Rasterizer::Render(const ModelPrs_RenderList& list, const ModelPrs_Camera& camera,
                                           std::uint32_t width, std::uint32_t height,
                                           const ModelPrs_RGBA& background) const
{
    ModelPrs_Image image;
    // A size outside the range yields the image as constructed, without pixels being allocated,
    // rather than an exception.
    if (width == 0 || height == 0 || width > MaxSize || height > MaxSize) {
        return image;
    }
    image.Width = width;
    image.Height = height;
    image.Pixels.resize(std::size_t(width) * height * 3);

    const int s = mySupersampling;
    const std::int32_t samplesX = static_cast<std::int32_t>(width) * s;
    const std::int32_t samplesY = static_cast<std::int32_t>(height) * s;
    SceneBuilder builder(camera, samplesX, samplesY, s);
    for (const ModelPrs_RenderBatch& batch : list) {
        for (const ModelPrs_RenderItem& item : batch.Items) {
            builder.AddItem(item, batch.Style);
        }
    }

    // Band height: a whole number of pixel rows.
    std::int32_t bandRows = static_cast<std::int32_t>(BAND_SAMPLES / std::size_t(samplesX)) / s * s;
    // At least one pixel row, at most the image. For 1920 x 1080 with s = 2, a row has 3840
    // samples, so a band gets 1092 rows and the image two bands, of 1092 and 1068 rows.
    bandRows = std::max(s, std::min(bandRows, samplesY));
    const std::int32_t bands = (samplesY + bandRows - 1) / bandRows;

    // Sort the triangles into the bands they touch (counting sort keeps drawing order).
    const std::vector<ScreenVertex>& vertices = builder.Vertices;
    const std::vector<ScreenTriangle>& triangles = builder.Triangles;
    std::vector<std::uint32_t> bandStart(std::size_t(bands) + 1, 0);
    // Tests whole rows, not sample centres, so it may name a band where Draw finds nothing to
    // fill. A triangle above or below the image gets first > last, which makes the loops skip it.
    auto bandRange = [&](const ScreenTriangle& t, std::int32_t& first, std::int32_t& last) {
        const std::int64_t lo = std::min({vertices[t.V[0]].Y, vertices[t.V[1]].Y, vertices[t.V[2]].Y});
        const std::int64_t hi = std::max({vertices[t.V[0]].Y, vertices[t.V[1]].Y, vertices[t.V[2]].Y});
        const std::int64_t rowLo = std::max<std::int64_t>(0, FloorDiv(lo, SUB_ONE));
        const std::int64_t rowHi = std::min<std::int64_t>(samplesY - 1, FloorDiv(hi, SUB_ONE));
        if (rowLo > rowHi) {
            first = 1;
            last = 0;
            return;
        }
        first = static_cast<std::int32_t>(rowLo / bandRows);
        last = static_cast<std::int32_t>(rowHi / bandRows);
    };
    // Counts are stored one place further on, so that the running sum turns them into start
    // positions: counts 2, 0, 3 become {0, 2, 2, 5}.
    for (const ScreenTriangle& t : triangles) {
        std::int32_t first, last;
        bandRange(t, first, last);
        for (std::int32_t band = first; band <= last; ++band) {
            ++bandStart[std::size_t(band) + 1];
        }
    }
    for (std::size_t i = 1; i < bandStart.size(); ++i) {
        bandStart[i] += bandStart[i - 1];
    }
    // A triangle that touches several bands has an entry in each, so this can be longer than the
    // triangle list.
    std::vector<std::uint32_t> binned(bandStart.back());
    // A copy that advances while filling; bandStart itself must stay intact for the drawing loop.
    std::vector<std::uint32_t> cursor(bandStart.begin(), bandStart.end() - 1);
    // Rising i keeps the drawing order within each band, on which the result at equal depth
    // depends. The ranges must match those of the counting pass, or entries would spill into the
    // next band.
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
        std::int32_t first, last;
        bandRange(triangles[i], first, last);
        for (std::int32_t band = first; band <= last; ++band) {
            binned[cursor[std::size_t(band)]++] = i;
        }
    }

    const std::uint32_t clear = Pack(background.R, background.G, background.B);
    BandRasterizer raster(samplesX, bandRows);
    for (std::int32_t band = 0; band < bands; ++band) {
        const std::int32_t firstRow = band * bandRows;
        // The last band may be shorter. Both terms are multiples of s, so the rest is one too.
        const std::int32_t rows = std::min(bandRows, samplesY - firstRow);
        raster.Clear(firstRow, rows, clear);
        for (std::uint32_t k = bandStart[std::size_t(band)]; k < bandStart[std::size_t(band) + 1]; ++k) {
            raster.Draw(triangles[binned[k]], vertices);
        }
        // Must come before the next Clear, which overwrites the samples. firstRow is a multiple of
        // s, so the division gives the exact image row.
        raster.Resolve(s, image, static_cast<std::uint32_t>(firstRow / s));
    }
    return image;
}

} // namespace internal
} // namespace morva
