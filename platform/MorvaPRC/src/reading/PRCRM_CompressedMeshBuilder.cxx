// Rebuilds the triangles of a compressed tessellation record from its traversal.
#include "reading/PRCRM_CompressedMeshBuilder.hxx"

#include "reading/PRCRM_CompressedNormals.hxx"
#include "reading/PRCRM_Vector3.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace morva {
namespace internal {

namespace {

using Vec = PRCRM_Vector3;
using Corners = std::array<std::uint32_t, 3>;

// How many quantisation steps the centre of the rebuilt points may lie off the stored origin.
constexpr double CentreSteps = 4.0;

[[noreturn]] void Invalid(const std::string& what)
{
    throw BaseError_InvalidData("PRC compressed tessellation: " + what);
}

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b)
{
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}

// An edge waiting on the stack: its two vertices (ascending) and the frame in which the
// apex of the triangle built on it is stored.
struct PendingEdge
{
    std::uint32_t First = 0;
    std::uint32_t Second = 0;
    Vec Origin, AxisX, AxisY, AxisZ;
};

// A triangle in decoding order; `Reversed` tells how its winding relates to its normal.
struct Triangle
{
    Corners Corner{{0, 0, 0}};
    bool Reversed = false;
};

// Output winding: reversed triangles keep the decoding order, the others swap two corners.
Corners Wound(const Corners& c, bool reversed)
{
    return reversed ? c : Corners{{c[0], c[2], c[1]}};
}

// One pass over the record: the walk, each triangle's orientation, then the output arrays.
class Walk
{
public:
    explicit Walk(const PRCRM_CompressedRecord& r) : myR(r)
    {
        myNewPoints = r.Points.size() / 3;
        myVertices.reserve(myNewPoints);
        if (!r.MustRecalculateNormals) {
            myNormals = std::make_unique<PRCRM_CompressedNormals>(r, myNewPoints);
        }
    }

    void Run(PRCSchema_TESS_Tessellation& t)
    {
        const std::size_t triangles = myR.NumberOfTriangles();
        if (myR.EdgeStatus.size() < triangles) {
            Invalid("expected an edge flag per triangle (" + std::to_string(triangles) + "), found " +
                    std::to_string(myR.EdgeStatus.size()));
        }
        myOutput.reserve(triangles);
        Triangle current = StartComponent();
        Finish(current, 0);
        for (std::size_t k = 1; k < triangles; ++k) {
            const std::size_t children = PushChildren(current, myR.EdgeStatus[k - 1]);
            PendingEdge edge;
            if (!NextEdge(children, edge)) {
                current = StartComponent();
            } else {
                current = Grow(edge);
            }
            Finish(current, k);
        }
        if (myPoint != myNewPoints || myReference != myR.PointReferences.size() ||
            myReferenceBit != myR.PointIsReference.size()) {
            Invalid("expected the walk to use all " + std::to_string(myNewPoints) + " points and " +
                    std::to_string(myR.PointReferences.size()) + " references, it used " +
                    std::to_string(myPoint) + " and " + std::to_string(myReference));
        }
        CheckCentre();
        Emit(t);
    }

private:
    // The stored origin is where the writer centred its points before quantising them: the
    // mean of the points for some writers, the centre of their bounding box for others. Both
    // are kept to a few quantisation steps by a faithful rebuild, while a wrong turn of the
    // walk or a wrong prediction moves them by far more.
    void CheckCentre() const
    {
        if (myVertices.empty() || !myR.HasOrigin) {
            return; // writers before the origin array stored none
        }
        Vec low = myVertices.front(), high = myVertices.front();
        Vec sum{0, 0, 0};
        for (const Vec& v : myVertices) {
            low = {std::min(low.X, v.X), std::min(low.Y, v.Y), std::min(low.Z, v.Z)};
            high = {std::max(high.X, v.X), std::max(high.Y, v.Y), std::max(high.Z, v.Z)};
            sum = sum + v;
        }
        const Vec origin{myR.Origin[0], myR.Origin[1], myR.Origin[2]};
        const double offMean = (sum * (1.0 / double(myVertices.size())) - origin).Length();
        const double offBox = (Vec::Middle(low, high) - origin).Length();
        // The origin is stored in single precision; the points are quantised.
        const double allowed = CentreSteps * myR.Tolerance + 1e-6 * (origin.Length() + (high - low).Length());
        if (offMean > allowed && offBox > allowed) {
            Invalid("expected the rebuilt points to be centred on the stored origin, found their mean " +
                    std::to_string(offMean) + " and their bounding box " + std::to_string(offBox) +
                    " away (more than " + std::to_string(allowed) + ")");
        }
    }

    Vec Residual()
    {
        if (myPoint >= myNewPoints) {
            Invalid("expected more than " + std::to_string(myNewPoints) + " stored points");
        }
        const std::int64_t* p = &myR.Points[myPoint * 3];
        ++myPoint;
        return Vec{double(p[0]), double(p[1]), double(p[2])} * myR.Tolerance;
    }
    std::uint32_t AddVertex(const Vec& v)
    {
        myVertices.push_back(v);
        return static_cast<std::uint32_t>(myVertices.size() - 1);
    }
    bool IsReference()
    {
        if (myReferenceBit >= myR.PointIsReference.size()) {
            Invalid("expected more than " + std::to_string(myR.PointIsReference.size()) + " vertex flags");
        }
        return myR.PointIsReference[myReferenceBit++];
    }
    std::uint32_t Reference()
    {
        if (myReference >= myR.PointReferences.size()) {
            Invalid("expected more than " + std::to_string(myR.PointReferences.size()) + " vertex references");
        }
        const std::uint32_t index = myR.PointReferences[myReference++];
        if (index >= myVertices.size()) {
            Invalid("expected a reference to one of the " + std::to_string(myVertices.size()) +
                    " vertices decoded so far, found " + std::to_string(index));
        }
        return index;
    }

    // The first triangle of a component: three flags say which corners are earlier vertices.
    // New corners are predicted from what is known: the first from the origin, the second
    // from the first, the third from the middle of the first two.
    Triangle StartComponent()
    {
        const Vec origin{myR.Origin[0], myR.Origin[1], myR.Origin[2]};
        bool isReference[3];
        for (bool& flag : isReference) {
            flag = IsReference();
        }
        std::int64_t corner[3] = {-1, -1, -1};
        for (int c = 0; c < 3; ++c) {
            if (isReference[c]) {
                corner[c] = Reference();
            }
        }
        const auto at = [&](int c) { return myVertices[static_cast<std::size_t>(corner[c])]; };
        if (!isReference[0]) {
            corner[0] = AddVertex(origin + Residual());
        }
        if (!isReference[1]) {
            corner[1] = AddVertex(at(0) + Residual());
        }
        if (!isReference[2]) {
            corner[2] = AddVertex(Vec::Middle(at(0), at(1)) + Residual());
        }
        Triangle t;
        for (int c = 0; c < 3; ++c) {
            t.Corner[c] = static_cast<std::uint32_t>(corner[c]);
        }
        if (t.Corner[0] > t.Corner[1]) {
            std::swap(t.Corner[0], t.Corner[1]);
        }
        return t;
    }

    // Pushes the edges that lead on (right first, so that left comes off the stack first)
    // and remembers the dead ends, which a later pop may meet from the other side.
    std::size_t PushChildren(const Triangle& t, std::int32_t status)
    {
        Corners left{{t.Corner[0], t.Corner[2], t.Corner[1]}};
        Corners right{{t.Corner[1], t.Corner[2], t.Corner[0]}};
        if (t.Reversed) {
            std::swap(left, right);
        }
        const bool rightLeads = (status & 1) != 0;
        const bool leftLeads = (status & 2) != 0;
        const std::size_t children = std::size_t(rightLeads) + std::size_t(leftLeads);
        if (children < 2) {
            if (!rightLeads) {
                myDeadEnds.insert(EdgeKey(right[0], right[1]));
            }
            if (!leftLeads) {
                myDeadEnds.insert(EdgeKey(left[0], left[1]));
            }
        }
        if (rightLeads) {
            myStack.push_back(Frame(right));
        }
        if (leftLeads) {
            myStack.push_back(Frame(left));
        }
        return children;
    }

    // The frame on edge (a, b) with far vertex f: origin at the edge's middle, X along the
    // edge, Z across the triangle's plane, Y in the plane on the side of f (new apexes lie on
    // the other side, at negative Y). A triangle too thin to give a plane takes the writers'
    // fixed perpendicular instead.
    PendingEdge Frame(const Corners& edge) const
    {
        PendingEdge e;
        e.First = std::min(edge[0], edge[1]);
        e.Second = std::max(edge[0], edge[1]);
        const Vec& a = myVertices[e.First];
        const Vec& b = myVertices[e.Second];
        const Vec& far = myVertices[edge[2]];
        e.Origin = Vec::Middle(a, b);
        e.AxisX = a - b;
        if (!e.AxisX.NormalizeAsWriters()) {
            e.AxisX = Vec{1, 0, 0};
        }
        e.AxisZ = (far - e.Origin).Cross(e.AxisX);
        bool flat = !e.AxisZ.NormalizeAsWriters();
        if (!flat) {
            e.AxisY = e.AxisZ.Cross(e.AxisX);
            flat = !e.AxisY.NormalizeAsWriters();
        }
        if (flat) {
            e.AxisZ = Vec::WritersPerpendicular(e.AxisX);
            e.AxisY = e.AxisZ.Cross(e.AxisX);
            e.AxisY.NormalizeAsWriters();
        }
        if (e.AxisY.Dot(e.Origin - far) > 0.0) {
            e.AxisY = -e.AxisY;
            e.AxisZ = -e.AxisZ;
        }
        return e;
    }

    // The edge the next triangle grows on; false when a new component starts instead. After
    // a triangle without children, edges already closed from the other side are passed over.
    bool NextEdge(std::size_t children, PendingEdge& edge)
    {
        while (!myStack.empty()) {
            edge = myStack.back();
            myStack.pop_back();
            if (children != 0 || myDeadEnds.count(EdgeKey(edge.First, edge.Second)) == 0) {
                return true;
            }
        }
        return false;
    }

    Triangle Grow(const PendingEdge& edge)
    {
        std::uint32_t apex = 0;
        if (IsReference()) {
            apex = Reference();
        } else {
            const Vec d = Residual();
            apex = AddVertex(edge.Origin + edge.AxisX * d.X + edge.AxisY * d.Y + edge.AxisZ * d.Z);
        }
        Triangle t;
        t.Corner = {edge.First, edge.Second, apex};
        return t;
    }

    // Decides the triangle's orientation (from the flags or from its stored normals) and
    // keeps it for output.
    void Finish(Triangle& t, std::size_t k)
    {
        const std::array<Vec, 3> points{{myVertices[t.Corner[0]], myVertices[t.Corner[1]], myVertices[t.Corner[2]]}};
        Corners normals{{0, 0, 0}};
        if (myNormals) {
            t.Reversed = myNormals->Triangle(k, t.Corner, points, normals);
        } else {
            t.Reversed = k < myR.NormalIsReversed.size() && myR.NormalIsReversed[k];
        }
        myOutput.push_back({t, normals});
    }

    void Emit(PRCSchema_TESS_Tessellation& t)
    {
        t.Positions.clear();
        t.Normals.clear();
        t.Triangles.clear();
        t.Triangles.reserve(myOutput.size() * 3);
        const auto wound = Wound;
        if (!myNormals) {
            t.Positions.reserve(myVertices.size() * 3);
            for (const Vec& v : myVertices) {
                t.Positions.insert(t.Positions.end(), {float(v.X), float(v.Y), float(v.Z)});
            }
            for (const auto& out : myOutput) {
                const Corners c = wound(out.first.Corner, out.first.Reversed);
                t.Triangles.insert(t.Triangles.end(), c.begin(), c.end());
            }
            return;
        }
        // With stored normals a vertex becomes one output vertex per normal it carries.
        const auto& normals = myNormals->Normals();
        std::unordered_map<std::uint64_t, std::uint32_t> pairs;
        pairs.reserve(myVertices.size() * 2);
        for (const auto& out : myOutput) {
            const Corners c = wound(out.first.Corner, out.first.Reversed);
            const Corners n = wound(out.second, out.first.Reversed);
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t key = (std::uint64_t(c[k]) << 32) | n[k];
                auto found = pairs.find(key);
                if (found == pairs.end()) {
                    const auto index = static_cast<std::uint32_t>(t.Positions.size() / 3);
                    const Vec& v = myVertices[c[k]];
                    const Vec& m = normals[n[k]];
                    t.Positions.insert(t.Positions.end(), {float(v.X), float(v.Y), float(v.Z)});
                    t.Normals.insert(t.Normals.end(), {float(m.X), float(m.Y), float(m.Z)});
                    found = pairs.emplace(key, index).first;
                }
                t.Triangles.push_back(found->second);
            }
        }
    }

    const PRCRM_CompressedRecord& myR;
    std::size_t myNewPoints = 0;
    std::size_t myPoint = 0;
    std::size_t myReference = 0;
    std::size_t myReferenceBit = 0;
    std::vector<Vec> myVertices;
    std::vector<PendingEdge> myStack;
    std::unordered_set<std::uint64_t> myDeadEnds;
    std::unique_ptr<PRCRM_CompressedNormals> myNormals;
    std::vector<std::pair<Triangle, Corners>> myOutput;
};

// Styles: one per face in order of first appearance, or one per triangle on faces marked
// as having several; a single entry styles everything. One output face per distinct style.
void AssignStyles(const PRCRM_CompressedRecord& r, PRCSchema_TESS_Tessellation& t)
{
    const std::size_t triangles = r.NumberOfTriangles();
    t.Faces.clear();
    t.TriangleFaces.assign(triangles, 0);
    if (r.LineAttributes.empty()) {
        return;
    }
    std::unordered_map<std::uint32_t, std::uint32_t> faceStyle; // sparse: face indices come from the data
    std::unordered_map<std::uint32_t, std::uint32_t> styleFace;
    std::size_t next = 0;
    for (std::size_t k = 0; k < triangles; ++k) {
        const std::uint32_t face = r.TriangleFaces[k];
        std::uint32_t style = 0;
        const bool perTriangle = r.HasMultipleLineAttributes && face < r.MultipleLineAttributeOnFace.size() &&
                                 r.MultipleLineAttributeOnFace[face];
        if (r.LineAttributes.size() == 1) {
            style = static_cast<std::uint32_t>(r.LineAttributes[0]);
        } else if (perTriangle) {
            style = next < r.LineAttributes.size() ? static_cast<std::uint32_t>(r.LineAttributes[next++]) : 0;
        } else {
            auto found = faceStyle.find(face);
            if (found == faceStyle.end()) {
                std::uint32_t first = 0;
                if (next < r.LineAttributes.size()) {
                    first = static_cast<std::uint32_t>(r.LineAttributes[next++]);
                }
                found = faceStyle.emplace(face, first).first;
            }
            style = found->second;
        }
        auto found = styleFace.find(style);
        if (found == styleFace.end()) {
            PRCSchema_TESS_Face f;
            if (style != 0) {
                f.LineAttributes.push_back(style);
            }
            t.Faces.push_back(std::move(f));
            found = styleFace.emplace(style, static_cast<std::uint32_t>(t.Faces.size() - 1)).first;
        }
        t.TriangleFaces[k] = found->second;
    }
}

} // namespace

void PRCRM_CompressedMeshBuilder::Build(const PRCRM_CompressedRecord& record, PRCSchema_TESS_Tessellation& t)
{
    t.IsCalculated = record.IsCalculated;
    t.HasFaces = record.HasFaces;
    t.MustRecalculateNormals = record.MustRecalculateNormals;
    t.CreaseAngle = record.CreaseAngle;
    if (record.NumberOfTriangles() == 0) {
        return;
    }
    if (record.Points.size() % 3 != 0) {
        Invalid("expected 3 values per stored point, found " + std::to_string(record.Points.size()) + " values");
    }
    Walk walk(record);
    walk.Run(t);
    AssignStyles(record, t);
}

} // namespace internal
} // namespace morva
