// Triangle sets, polyline sets and poly representations.
#include "ModelData_Impl.hxx"

namespace morva {

using namespace internal;

namespace {

// Validates and stores the geometry of triangle and polyline sets, and groups such sets into poly
// representations. Each building constructor takes its arrays by value, checks them with the
// helpers below, and only then moves them into a new implementation object, so bad input throws
// before anything is stored. Constructors taking a ModelData_BaseObject instead attach to an
// existing object of a matching kind. Getters return references into the implementation, or to a
// shared empty vector when the handle is null, so reading a null object yields empty data.
void CheckVertexArrays(const char* what, const std::vector<float>& coordinates, const std::vector<float>& colors)
{
    if (coordinates.size() % 3 != 0) {
        throw BaseError_InvalidArgument(std::string(what) + ": expected 3 coordinates per vertex, found " +
                                        std::to_string(coordinates.size()) + " values");
    }
    // The division is exact because of the check above. Nine coordinates give n = 3, so colours
    // must hold 12 values or be left out altogether.
    const std::size_t n = coordinates.size() / 3;
    if (!colors.empty() && colors.size() != 4 * n) {
        throw BaseError_InvalidArgument(std::string(what) + ": expected 4 colour components for each of " +
                                        std::to_string(n) + " vertices, found " + std::to_string(colors.size()));
    }
}

// Throws at the first index outside 0 to vertices - 1. With zero vertices any index at all is
// refused, while an empty index list passes.
void CheckIndices(const char* what, const std::vector<std::int32_t>& indices, std::size_t vertices)
{
    for (std::int32_t i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertices) {
            throw BaseError_InvalidArgument(std::string(what) + ": index " + std::to_string(i) +
                                            " outside the " + std::to_string(vertices) + " vertices");
        }
    }
}

// Getters return by reference, so the empty result for a null handle has to outlive the call;
// these namespace-scope constants provide it.
const std::vector<float> theNoFloats;
const std::vector<std::int32_t> theNoIndices;
const std::vector<ModelData_PolyVertexSet> theNoSets;

} // namespace

ModelData_PolyVertexSet::ModelData_PolyVertexSet(const ModelData_BaseObject& object) noexcept
{
    // The kind test guards the unchecked static_casts in Coordinates() and Colors(), which rely on
    // myImpl being a vertex set implementation. An object of another kind is not attached, and no
    // exception is raised.
    if (object.Kind() == ModelData_ObjectKind::IndexedTriangleSet || object.Kind() == ModelData_ObjectKind::PolyLineSet) {
        myImpl = object.ImplHandle();
    }
}

const std::vector<float>& ModelData_PolyVertexSet::Coordinates() const
{
    return myImpl ? static_cast<ModelData_PolyVertexSetImpl&>(*myImpl).myCoordinates : theNoFloats;
}

const std::vector<float>& ModelData_PolyVertexSet::Colors() const
{
    return myImpl ? static_cast<ModelData_PolyVertexSetImpl&>(*myImpl).myColors : theNoFloats;
}

std::size_t ModelData_PolyVertexSet::NumberOfVertices() const { return Coordinates().size() / 3; }

ModelData_IndexedTriangleSet::ModelData_IndexedTriangleSet(const ModelData_BaseObject& object) noexcept
    : ModelData_PolyVertexSet(object, ModelData_ObjectKind::IndexedTriangleSet)
{}

ModelData_IndexedTriangleSet::ModelData_IndexedTriangleSet(std::vector<float> coordinates,
                                                           std::vector<std::int32_t> indices,
                                                           std::vector<float> normals, std::vector<float> colors)
{
    const char* what = "ModelData_IndexedTriangleSet";
    CheckVertexArrays(what, coordinates, colors);
    if (indices.size() % 3 != 0) {
        throw BaseError_InvalidArgument(std::string(what) + ": expected 3 indices per triangle, found " +
                                        std::to_string(indices.size()));
    }
    // Normals are optional, but when given they need three values per vertex, the same length as
    // the coordinates: 4 vertices need 12 values.
    if (!normals.empty() && normals.size() != coordinates.size()) {
        throw BaseError_InvalidArgument(std::string(what) + ": expected one normal per vertex (" +
                                        std::to_string(coordinates.size()) + " values), found " +
                                        std::to_string(normals.size()));
    }
    // Must run before the moves below, since it still needs the size of coordinates.
    CheckIndices(what, indices, coordinates.size() / 3);
    // allocate_shared places the object and its reference count in one block obtained from
    // Base_Allocator.
    auto impl = std::allocate_shared<ModelData_IndexedTriangleSetImpl>(Base_Allocator<ModelData_IndexedTriangleSetImpl>());
    impl->myCoordinates = std::move(coordinates);
    impl->myColors = std::move(colors);
    impl->myIndices = std::move(indices);
    impl->myNormals = std::move(normals);
    myImpl = std::move(impl);
}

const std::vector<std::int32_t>& ModelData_IndexedTriangleSet::Indices() const
{
    return myImpl ? static_cast<ModelData_IndexedTriangleSetImpl&>(*myImpl).myIndices : theNoIndices;
}

const std::vector<float>& ModelData_IndexedTriangleSet::Normals() const
{
    return myImpl ? static_cast<ModelData_IndexedTriangleSetImpl&>(*myImpl).myNormals : theNoFloats;
}

ModelData_PolyLineSet::ModelData_PolyLineSet(const ModelData_BaseObject& object) noexcept
    : ModelData_PolyVertexSet(object, ModelData_ObjectKind::PolyLineSet)
{}

ModelData_PolyLineSet::ModelData_PolyLineSet(std::vector<float> coordinates, std::vector<std::int32_t> indices,
                                             std::vector<std::int32_t> starts, std::vector<float> colors)
{
    const char* what = "ModelData_PolyLineSet";
    CheckVertexArrays(what, coordinates, colors);
    CheckIndices(what, indices, coordinates.size() / 3);
    // Starts are offsets into the indices with one closing entry, so N polylines need N + 1 values
    // and a single value is never valid. For 5 indices, {0, 2, 5} describes one line from entries
    // 0-1 and another from entries 2-4. The emptiness test comes before front() and back(), which
    // need at least one element.
    if (starts.size() == 1 || (!starts.empty() && (starts.front() != 0 ||
                                                   static_cast<std::size_t>(starts.back()) != indices.size()))) {
        throw BaseError_InvalidArgument(std::string(what) + ": polyline starts must begin at 0 and end at " +
                                        std::to_string(indices.size()));
    }
    // Together with the fixed first and last values, this keeps every offset between 0 and the
    // index count. Equal neighbours are accepted and describe a polyline without indices.
    for (std::size_t k = 1; k < starts.size(); ++k) {
        if (starts[k] < starts[k - 1]) {
            throw BaseError_InvalidArgument(std::string(what) + ": polyline starts must not decrease");
        }
    }
    // Indices without starts are taken as one polyline: 4 indices give {0, 4}. If both are empty,
    // starts stays empty. This reads indices.size(), so it has to precede the move of indices.
    if (starts.empty() && !indices.empty()) {
        starts = {0, static_cast<std::int32_t>(indices.size())};
    }
    auto impl = std::allocate_shared<ModelData_PolyLineSetImpl>(Base_Allocator<ModelData_PolyLineSetImpl>());
    impl->myCoordinates = std::move(coordinates);
    impl->myColors = std::move(colors);
    impl->myIndices = std::move(indices);
    impl->myStarts = std::move(starts);
    myImpl = std::move(impl);
}

const std::vector<std::int32_t>& ModelData_PolyLineSet::Indices() const
{
    return myImpl ? static_cast<ModelData_PolyLineSetImpl&>(*myImpl).myIndices : theNoIndices;
}

const std::vector<std::int32_t>& ModelData_PolyLineSet::Starts() const
{
    return myImpl ? static_cast<ModelData_PolyLineSetImpl&>(*myImpl).myStarts : theNoIndices;
}

ModelData_PolyRepresentation::ModelData_PolyRepresentation(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_ObjectKind::PolyRepresentation)
{}

// Wraps a single set; a null set makes Add throw, so construction fails.
ModelData_PolyRepresentation::ModelData_PolyRepresentation(const ModelData_PolyVertexSet& set)
    : ModelData_BaseObject(MakeImpl<ModelData_PolyRepresentationImpl>())
{
    Add(set);
}

// Gives the new handle its own implementation with no sets in it, ready for Add.
ModelData_PolyRepresentation ModelData_PolyRepresentation::Create()
{
    ModelData_PolyRepresentation r;
    r.myImpl = MakeImpl<ModelData_PolyRepresentationImpl>();
    return r;
}

void ModelData_PolyRepresentation::Add(const ModelData_PolyVertexSet& set)
{
    // Refusing null here means that code walking Sets() meets no null entry added through this
    // method.
    if (set.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_PolyRepresentation::Add: the set is null");
    }
    ImplOf<ModelData_PolyRepresentationImpl>(*this, "ModelData_PolyRepresentation::Add").mySets.push_back(set);
}

const std::vector<ModelData_PolyVertexSet>& ModelData_PolyRepresentation::Sets() const
{
    return myImpl ? static_cast<ModelData_PolyRepresentationImpl&>(*myImpl).mySets : theNoSets;
}

// Recomputed on each call by walking the sets. Polyline sets are skipped: triangle sets of 12 and
// 2 faces plus one polyline set give 14. A null representation has no sets and gives 0.
std::size_t ModelData_PolyRepresentation::NumberOfTriangles() const
{
    std::size_t n = 0;
    for (const auto& set : Sets()) {
        if (ModelData_IndexedTriangleSet::CompareType(set)) {
            n += ModelData_IndexedTriangleSet(set).NumberOfFaces();
        }
    }
    return n;
}

} // namespace morva
