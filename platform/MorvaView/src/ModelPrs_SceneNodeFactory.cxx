// Turns a product model into a scene node: walks the scene graph, accumulating the instance
// transformations and the inherited appearances, and lists the poly geometry of every part.
#include <MorvaView/ModelPrs_SceneNodeFactory.hxx>

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include "ModelPrs_SceneNodeImpl.hxx"

#include <map>
#include <string>

namespace morva {

namespace {

using internal::ModelPrs_Affine;
using internal::ModelPrs_RenderItem;
using internal::ModelPrs_RenderMesh;
using internal::ModelPrs_RenderPolylines;
using internal::ModelPrs_RGBA;

// Flattens a model's scene graph into a list of render items, one for each triangle or polyline
// set under each part instance. CreateGraph sends a GraphBuilder through the model; on the way
// down it stacks transformations and appearances, and on the way up it removes them. At a part,
// the tops of both stacks give the item's placement and colour. The geometry is checked and
// wrapped once per set, then shared by the items that use it. The wrappers point into the sets'
// own arrays, so no vertex data are copied.
ModelPrs_Affine ToAffine(const ModelData_Transformation& t)
{
    ModelPrs_Affine a;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            a.M[r][c] = t.Value(r, c);
        }
    }
    return a;
}

[[noreturn]] void Invalid(const ModelData_Part& part, const std::string& what)
{
    throw BaseError_InvalidData("ModelPrs_SceneNodeFactory::CreateGraph: part \"" + part.Name().ToStdString() +
                                "\": " + what);
}

// Colours and normals are optional, but must match the vertex count when present: 12 coordinates
// make 4 vertices, which need 16 colour components and 12 normal components. The normal array is
// read only when normals is true, so polylines may pass null for it.
void CheckVertexArrays(const ModelData_Part& part, const ModelData_PolyVertexSet& set, bool normals,
                       const std::vector<float>* normalArray)
{
    const std::size_t coordinates = set.Coordinates().size();
    if (coordinates % 3 != 0) {
        Invalid(part, "expected 3 coordinates per vertex, found " + std::to_string(coordinates) + " coordinates");
    }
    const std::size_t n = coordinates / 3;
    if (!set.Colors().empty() && set.Colors().size() != 4 * n) {
        Invalid(part, "expected 4 colour components for each of " + std::to_string(n) + " vertices, found " +
                          std::to_string(set.Colors().size()));
    }
    if (normals && !normalArray->empty() && normalArray->size() != 3 * n) {
        Invalid(part, "expected 3 normal components for each of " + std::to_string(n) + " vertices, found " +
                          std::to_string(normalArray->size()));
    }
}

// With 4 vertices, the indices 0 to 3 pass, while -1 and 4 raise the error.
void CheckIndices(const ModelData_Part& part, const std::vector<std::int32_t>& indices, std::size_t vertices)
{
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= vertices) {
            Invalid(part, "vertex index " + std::to_string(i) + " is " + std::to_string(indices[i]) +
                              ", expected 0 to " + std::to_string(vertices) + " (exclusive)");
        }
    }
}

// Each enter pushes and the matching leave pops, so siblings start from the same state. The mesh
// and polyline maps live as long as the builder, so sharing reaches across one CreateGraph call
// but not between calls.
class GraphBuilder : public ModelData_Model::ElementVisitor
{
public:
    GraphBuilder(internal::ModelPrs_SceneNodeImpl& node, bool poly) : myNode(node), myPoly(poly)
    {
        // A first entry lets back() work for the outermost instance and for a part that has no
        // instance above it.
        myTransformations.emplace_back();
    }

    bool VisitEnter(const ModelData_Assembly& assembly) override
    {
        PushAppearance(assembly);
        return true;
    }
    void VisitLeave(const ModelData_Assembly&) override { PopAppearance(); }

    bool VisitEnter(const ModelData_Instance& instance) override
    {
        // The product of the outer instances stands on the left, so a point goes through this
        // instance's own transformation first and then outward. A shift of 5 along x inside an
        // instance shifted by 10 ends at 15.
        myTransformations.push_back(myTransformations.back() * ToAffine(instance.Transformation()));
        PushAppearance(instance);
        return true;
    }
    void VisitLeave(const ModelData_Instance&) override
    {
        PopAppearance();
        myTransformations.pop_back();
    }

    void operator()(const ModelData_Part& part) override
    {
        // Without a poly bit in the mask the walk still runs, but the node stays empty.
        if (!myPoly) {
            return;
        }
        // Pushed last, the part's own appearance is on top; if it has none, the top is the nearest
        // one above. With red on the assembly and blue on the part, blue is taken.
        PushAppearance(part);
        const bool colored = !myAppearances.empty();
        // The default colour only fills the variable; it is not read when no appearance was found.
        const ModelData_Color c = colored ? myAppearances.back().Color() : ModelData_Color();
        for (const ModelData_PolyRepresentation& representation : part.PolyRepresentations()) {
            if (representation.IsNull()) {
                continue;
            }
            for (const ModelData_PolyVertexSet& set : representation.Sets()) {
                ModelPrs_RenderItem item;
                // The item gets its own copy of the accumulated product, so a part placed by two
                // instances gives two items with different placements and one shared mesh.
                item.Transformation = myTransformations.back();
                if (ModelData_IndexedTriangleSet::CompareType(set)) {
                    item.Mesh = Mesh(part, ModelData_IndexedTriangleSet(set));
                    item.Color = colored ? ModelPrs_RGBA{c.R(), c.G(), c.B(), c.A()} : internal::ModelPrs_DefaultSurfaceColor;
                } else if (ModelData_PolyLineSet::CompareType(set)) {
                    item.Polylines = Polylines(part, ModelData_PolyLineSet(set));
                    item.Color = colored ? ModelPrs_RGBA{c.R(), c.G(), c.B(), c.A()} : internal::ModelPrs_DefaultLineColor;
                } else {
                    // Sets of other kinds are skipped before the push, so they leave no empty item
                    // behind.
                    continue;
                }
                myNode.Items.push_back(std::move(item));
            }
        }
        PopAppearance();
    }

private:
    // Elements without an appearance push nothing; the flags say what to pop.
    void PushAppearance(const ModelData_SceneGraphElement& element)
    {
        const ModelData_Appearance appearance = element.Appearance();
        myPushed.push_back(!appearance.IsNull());
        if (!appearance.IsNull()) {
            myAppearances.push_back(appearance);
        }
    }
    void PopAppearance()
    {
        // If an assembly and a part have appearances but the instance between them has none, the
        // flags are true, false, true over two appearances. Leaving the instance then removes a
        // flag only, and the assembly's appearance stays.
        if (myPushed.back()) {
            myAppearances.pop_back();
        }
        myPushed.pop_back();
    }

    // One render mesh per triangle set, shared by every instance of it. The sets cannot be
    // changed after they are made, so the mesh refers to their arrays and keeps the set alive.
    std::shared_ptr<const ModelPrs_RenderMesh> Mesh(const ModelData_Part& part, const ModelData_IndexedTriangleSet& set)
    {
        // A set found here was checked when it was first met, so an error names the first part
        // that uses the set.
        auto found = myMeshes.find(set.Id());
        if (found != myMeshes.end()) {
            return found->second;
        }
        CheckVertexArrays(part, set, true, &set.Normals());
        const std::size_t n = set.Coordinates().size() / 3;
        if (set.Indices().size() % 3 != 0) {
            Invalid(part, "expected 3 vertex indices per triangle, found " + std::to_string(set.Indices().size()) +
                              " indices");
        }
        CheckIndices(part, set.Indices(), n);
        auto mesh = std::make_shared<ModelPrs_RenderMesh>();
        mesh->Positions = set.Coordinates().data();
        // An absent array is marked by a null pointer, because data() of an empty vector need not
        // be null.
        mesh->Normals = set.Normals().empty() ? nullptr : set.Normals().data();
        mesh->Colors = set.Colors().empty() ? nullptr : set.Colors().data();
        mesh->NumberOfVertices = n;
        mesh->Indices = set.Indices().data();
        mesh->NumberOfTriangles = set.Indices().size() / 3;
        mesh->KeepAlive = std::make_shared<ModelData_IndexedTriangleSet>(set);
        myMeshes.emplace(set.Id(), mesh);
        return mesh;
    }

    std::shared_ptr<const ModelPrs_RenderPolylines> Polylines(const ModelData_Part& part, const ModelData_PolyLineSet& set)
    {
        auto found = myLines.find(set.Id());
        if (found != myLines.end()) {
            return found->second;
        }
        CheckVertexArrays(part, set, false, nullptr);
        const std::size_t n = set.Coordinates().size() / 3;
        CheckIndices(part, set.Indices(), n);
        const std::vector<std::int32_t>& starts = set.Starts();
        for (std::size_t k = 0; k < starts.size(); ++k) {
            // The first start has no predecessor, and the test on k keeps starts[k - 1] from
            // reading before the array. Equal neighbours are allowed, as is a start equal to the
            // index count: with 5 indices, 0, 3, 5 passes, while 0, 3, 2 raises the error at start
            // 2.
            const bool ordered = k == 0 || starts[k] >= starts[k - 1];
            if (starts[k] < 0 || static_cast<std::size_t>(starts[k]) > set.Indices().size() || !ordered) {
                Invalid(part, "polyline start " + std::to_string(k) + " is " + std::to_string(starts[k]) +
                                  ", expected a non-decreasing index up to " + std::to_string(set.Indices().size()));
            }
        }
        auto lines = std::make_shared<ModelPrs_RenderPolylines>();
        lines->Positions = set.Coordinates().data();
        lines->Colors = set.Colors().empty() ? nullptr : set.Colors().data();
        lines->NumberOfVertices = n;
        lines->Indices = set.Indices().data();
        lines->NumberOfIndices = set.Indices().size();
        lines->Starts = starts.data();
        lines->NumberOfStarts = starts.size();
        lines->KeepAlive = std::make_shared<ModelData_PolyLineSet>(set);
        myLines.emplace(set.Id(), lines);
        return lines;
    }

    internal::ModelPrs_SceneNodeImpl& myNode;
    bool myPoly;
    std::vector<ModelPrs_Affine> myTransformations;
    std::vector<ModelData_Appearance> myAppearances;
    std::vector<bool> myPushed;
    // Keyed by the set's identity, not its content, so equal sets made separately get separate
    // entries.
    std::map<const void*, std::shared_ptr<const ModelPrs_RenderMesh>> myMeshes;
    std::map<const void*, std::shared_ptr<const ModelPrs_RenderPolylines>> myLines;
};

} // namespace

ModelPrs_SceneNodeFactory::ModelPrs_SceneNodeFactory() = default;

ModelPrs_SceneNode ModelPrs_SceneNodeFactory::CreateGraph(const ModelData_Model& model,
                                                          ModelData_RepresentationMask mask) const
{
    // The builder fills the node through a reference while the model drives the visits. If a check
    // raises an error, the half-filled node is destroyed with this pointer and the caller gets
    // none.
    auto node = std::make_shared<internal::ModelPrs_SceneNodeImpl>();
    GraphBuilder builder(*node, (mask & ModelData_RM_Poly) != 0);
    model.Accept(builder);
    return ModelPrs_SceneNode(std::move(node));
}

} // namespace morva
