// Meshes generated in code for the sample model.
#include "SampleModel.hxx"

#include <MorvaCore/ModelData_PMI.hxx>

#include <cmath>
#include <vector>

using namespace morva;

namespace sample {
namespace {

// Builds the sample assembly from computed meshes and counts a model's triangles. A MeshBuilder
// gathers vertices and triangles through Box and Prism, and Part then moves the arrays into a new
// part, so there is one builder per part and Part is the last call on it. MakeShaftSupport places
// the parts by transformations, adds the labels and wraps the assembly in a model. CountTriangles
// visits the parts of a finished model.
constexpr double thePi = 3.14159265358979323846;

// Accumulates vertices and triangles of one mesh.
struct MeshBuilder
{
    // Vertex i occupies elements 3i to 3i + 2 of both positions and normals, so the two arrays
    // must grow together.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::int32_t> indices;

    std::int32_t Vertex(double x, double y, double z, double nx, double ny, double nz)
    {
        positions.insert(positions.end(), {float(x), float(y), float(z)});
        normals.insert(normals.end(), {float(nx), float(ny), float(nz)});
        return std::int32_t(positions.size() / 3 - 1);
    }
    void Triangle(std::int32_t a, std::int32_t b, std::int32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // The corners must run round the face in order; the split from a to c gives both triangles the
    // same winding.
    void Quad(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // An axis-aligned box, flat-shaded (own vertices per face).
    void Box(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const double p[2][3] = {{x0, y0, z0}, {x1, y1, z1}};
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                // u and v follow axis cyclically, which makes u, v, axis right-handed: for y (1)
                // they are z (2) and x (0). The corner order is therefore counterclockwise seen
                // from the positive side.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                double n[3] = {0, 0, 0};
                n[axis] = side ? 1 : -1;
                std::int32_t corner[4];
                const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k) {
                    double q[3];
                    q[axis] = p[side][axis];
                    q[u] = p[order[k][0]][u];
                    q[v] = p[order[k][1]][v];
                    corner[k] = Vertex(q[0], q[1], q[2], n[0], n[1], n[2]);
                }
                if (side) {
                    Quad(corner[0], corner[1], corner[2], corner[3]);
                } else {
                    // The negative face is seen from the other side, so its corners run backwards
                    // to keep the front outwards. This relies on x0 < x1, and likewise for y and
                    // z.
                    Quad(corner[0], corner[3], corner[2], corner[1]);
                }
            }
        }
    }

    // A prism along z from z0 to z1 with `segments` sides of radius r around (cx, cy);
    // smooth sides for a cylinder, flat sides for a hexagon.
    void Prism(double cx, double cy, double r, double z0, double z1, int segments, bool smooth)
    {
        std::vector<std::int32_t> bottom, top;
        for (int i = 0; i < segments; ++i) {
            const double a0 = 2 * thePi * i / segments, a1 = 2 * thePi * (i + 1) / segments;
            const double am = 0.5 * (a0 + a1);
            // Smooth sides take the normal at each corner's own angle, so neighbouring sides agree
            // there. Flat sides take the middle angle for both edges: the first side of a hexagon
            // runs from 0 to 60 degrees and its normal points to 30.
            const double n0x = smooth ? std::cos(a0) : std::cos(am), n0y = smooth ? std::sin(a0) : std::sin(am);
            const double n1x = smooth ? std::cos(a1) : std::cos(am), n1y = smooth ? std::sin(a1) : std::sin(am);
            const auto b0 = Vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), z0, n0x, n0y, 0);
            const auto b1 = Vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), z0, n1x, n1y, 0);
            const auto t1 = Vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), z1, n1x, n1y, 0);
            const auto t0 = Vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), z1, n0x, n0y, 0);
            Quad(b0, b1, t1, t0);
        }
        // The caps need vertices of their own, because their normals point along z and those of
        // the sides do not.
        const auto cb = Vertex(cx, cy, z0, 0, 0, -1);
        const auto ct = Vertex(cx, cy, z1, 0, 0, 1);
        for (int i = 0; i < segments; ++i) {
            const double a0 = 2 * thePi * i / segments, a1 = 2 * thePi * (i + 1) / segments;
            const auto b0 = Vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), z0, 0, 0, -1);
            const auto b1 = Vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), z0, 0, 0, -1);
            // The bottom fan runs the other way round from the top one, so that it faces down.
            Triangle(cb, b1, b0);
            const auto t0 = Vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), z1, 0, 0, 1);
            const auto t1 = Vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), z1, 0, 0, 1);
            Triangle(ct, t0, t1);
        }
    }

    ModelData_Part Part(const char* name, const ModelData_Color& color)
    {
        ModelData_Part part(name);
        part.AddRepresentation(ModelData_PolyRepresentation(
            ModelData_IndexedTriangleSet(std::move(positions), std::move(indices), std::move(normals))));
        part.SetAppearance(ModelData_Appearance(color));
        return part;
    }
};

// A billboard text on a plane through `anchor`.
ModelData_PMIData BillboardText(const char* utf8, const ModelData_Point& anchor)
{
    ModelData_PMIGraphicalElement graphics;
    graphics.SetPlane(ModelData_PMIPlane(ModelData_Plane(anchor, ModelData_Direction(0, 0, 1)), true));
    graphics.AddComponent(ModelData_PMITextComponent(utf8, 0.004f, ModelData_Color(0.8f, 0.1f, 0.1f)));
    ModelData_PMIData data(utf8);
    data.SetGraphicalElement(graphics);
    return data;
}

} // namespace

ModelData_Model MakeShaftSupport()
{
    // Bracket: a base plate and an upright web, 80 x 60 mm.
    MeshBuilder bracket;
    bracket.Box(0, 0, 0, 80, 60, 8);
    bracket.Box(0, 20, 8, 80, 40, 70);
    ModelData_Part bracketPart = bracket.Part("Bracket", ModelData_Color(0.30f, 0.45f, 0.70f));

    // Shaft: a smooth cylinder of diameter 12 through the web, along x.
    MeshBuilder shaft;
    shaft.Prism(0, 0, 6, -30, 110, 96, true);
    ModelData_Part shaftPart = shaft.Part("Shaft", ModelData_Color(0.75f, 0.75f, 0.72f));

    // Bolt: a hexagon head and a round shank, along z.
    MeshBuilder bolt;
    // Head and shank meet at z = 0. Placed at z = 8, the head rests on the plate and the shank
    // reaches down to -8, through the plate.
    bolt.Prism(0, 0, 7, 0, 5, 6, false);
    bolt.Prism(0, 0, 4, -16, 0, 48, true);
    ModelData_Part boltPart = bolt.Part("Bolt M8", ModelData_Color(0.85f, 0.65f, 0.15f));

    ModelData_Assembly assembly("Shaft support");
    assembly.AddInstance(bracketPart, "Bracket");
    // The shaft's own z runs along the assembly's x, at the height of the web's bore.
    ModelData_Transformation shaftPlacement =
        ModelData_Transformation(ModelData_Vector(0, 30, 50)) *
        ModelData_Transformation::Rotation(ModelData_Direction(0, 1, 0), thePi / 2);
    // The quarter turn about y takes z to x, so the shaft spans -30 to 110 in x and stands 30 out
    // of the web at both ends.
    assembly.AddInstance(shaftPart, shaftPlacement, "Shaft");
    // The heads have a corner radius of 7, so at y = 10 and 50 they reach at most 17 and 43 and
    // clear the web between 20 and 40.
    const double boltPositions[4][2] = {{10, 10}, {70, 10}, {10, 50}, {70, 50}};
    int k = 1;
    for (const auto& p : boltPositions) {
        assembly.AddInstance(boltPart, ModelData_Transformation(ModelData_Vector(p[0], p[1], 8)),
                             ("Bolt " + std::to_string(k++)).c_str());
    }

    // The labels are anchored in the assembly's coordinates: at the shaft's free end and
    // above the bore.
    ModelData_PMITable pmi;
    // The literal is split because a hex escape takes in all hex digits that follow and would
    // swallow the 1 and the 2.
    pmi.Add(BillboardText("\xC3\x98" "12 H7", ModelData_Point(110, 30, 62)));
    pmi.Add(BillboardText("Ra 1.6", ModelData_Point(40, 30, 80)));
    assembly.SetPMI(pmi);

    ModelData_Model model("Shaft support");
    model.AddRoot(assembly);
    return model;
}

std::size_t CountTriangles(const ModelData_Model& model)
{
    struct Counter : ModelData_Model::ElementVisitor
    {
        std::size_t triangles = 0;
        void operator()(const ModelData_Part& part) override
        {
            // For the model above the sum is 24 for the bracket, 384 for the shaft and 216 for
            // each of the four bolts, 1272 in all.
            for (const auto& rep : part.PolyRepresentations()) {
                triangles += rep.NumberOfTriangles();
            }
        }
    } counter;
    model.Accept(counter);
    return counter.triangles;
}

} // namespace sample
