// Polygonal geometry: triangle sets and polyline sets, gathered in a poly representation.
#ifndef MorvaCore_ModelData_PolyRepresentation_HeaderFile
#define MorvaCore_ModelData_PolyRepresentation_HeaderFile

#include <MorvaCore/ModelData_BaseObject.hxx>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morva {

// Which representations of a part a consumer takes. A part's poly representations count
// as the fine level; the medium and coarse bits are accepted for compatibility with callers
// that ask for every level.
enum ModelData_RepresentationMask : std::uint32_t {
    ModelData_RM_BRep = 0x01,
    ModelData_RM_FinePoly = 0x10,
    ModelData_RM_MediumPoly = 0x20,
    ModelData_RM_CoarsePoly = 0x40,
    ModelData_RM_Poly = 0x70,
    ModelData_RM_Any = 0x71
};

// Vertices: positions (x, y, z per vertex) and optional colours (r, g, b, a per vertex).
class MORVACORE_EXPORT ModelData_PolyVertexSet : public ModelData_BaseObject
{
public:
    ModelData_PolyVertexSet() = default;
    explicit ModelData_PolyVertexSet(const ModelData_BaseObject& object) noexcept;

    const std::vector<float>& Coordinates() const;
    // Empty when the set has no colours; else 4 floats per vertex.
    const std::vector<float>& Colors() const;
    std::size_t NumberOfVertices() const;
    bool HasColors() const { return !Colors().empty(); }

protected:
    using ModelData_BaseObject::ModelData_BaseObject;
};

// Triangles over indexed vertices, with optional per-vertex normals (x, y, z per vertex).
class MORVACORE_EXPORT ModelData_IndexedTriangleSet : public ModelData_PolyVertexSet
{
public:
    ModelData_IndexedTriangleSet() = default;
    explicit ModelData_IndexedTriangleSet(const ModelData_BaseObject& object) noexcept;
    // Raises BaseError_InvalidArgument when the sizes do not fit together or an index is
    // out of range.
    ModelData_IndexedTriangleSet(std::vector<float> coordinates, std::vector<std::int32_t> indices,
                                 std::vector<float> normals = {}, std::vector<float> colors = {});

    // Three vertex indices per triangle, counter-clockwise seen from the front.
    const std::vector<std::int32_t>& Indices() const;
    // Empty when the set has no normals.
    const std::vector<float>& Normals() const;
    std::size_t NumberOfFaces() const { return Indices().size() / 3; }
    bool HasNormals() const { return !Normals().empty(); }

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::IndexedTriangleSet;
    }
};

// Polylines over indexed vertices: polyline k runs through Indices()[Starts()[k]] up to
// Indices()[Starts()[k+1] - 1].
class MORVACORE_EXPORT ModelData_PolyLineSet : public ModelData_PolyVertexSet
{
public:
    ModelData_PolyLineSet() = default;
    explicit ModelData_PolyLineSet(const ModelData_BaseObject& object) noexcept;
    // `starts` has one entry per polyline plus the final end (empty: one polyline through
    // all indices); raises BaseError_InvalidArgument
    // on inconsistent sizes or indices.
    ModelData_PolyLineSet(std::vector<float> coordinates, std::vector<std::int32_t> indices,
                          std::vector<std::int32_t> starts = {}, std::vector<float> colors = {});

    const std::vector<std::int32_t>& Indices() const;
    const std::vector<std::int32_t>& Starts() const;
    std::size_t NumberOfPolylines() const { return Starts().empty() ? 0 : Starts().size() - 1; }

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::PolyLineSet;
    }
};

// The polygonal geometry of a part. A default-constructed representation is null.
class MORVACORE_EXPORT ModelData_PolyRepresentation : public ModelData_BaseObject
{
public:
    ModelData_PolyRepresentation() = default;
    explicit ModelData_PolyRepresentation(const ModelData_BaseObject& object) noexcept;
    // A new representation holding one set.
    explicit ModelData_PolyRepresentation(const ModelData_PolyVertexSet& set);

    // A new, empty (not null) representation.
    static ModelData_PolyRepresentation Create();

    // Appends a set; raises BaseError_InvalidArgument on a null handle or set.
    void Add(const ModelData_PolyVertexSet& set);
    const std::vector<ModelData_PolyVertexSet>& Sets() const;
    std::size_t NumberOfTriangles() const;

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::PolyRepresentation;
    }
};

} // namespace morva

#endif
