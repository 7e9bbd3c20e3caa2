// Converts the structure of a parsed U3D model into the core's product model.
#include <MorvaU3D/U3DModelG_ProductStructureConverter.hxx>

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DModelG_StructuredModel.hxx>

#include <string>
#include <unordered_map>

namespace morva {
namespace internal {

namespace {

// Stands for "no colour" in a corner's diffuse index. A mesh without any colours uses it for every
// corner, so that colour never splits a vertex there.
constexpr std::uint32_t theNoIndex = 0xFFFFFFFFu;

// The source is column-major: the value for row and column lies at column * 4 + row, so the x
// translation is m[12]. The fourth row is not read. Only the translation column is scaled, because
// Representation scales the points by the same factor: with scale 0.001 an m[12] of 250 becomes
// 0.25, while rotation and stretch stay as they are.
ModelData_Transformation ToTransformation(const std::array<float, 16>& m, double scale)
{
    ModelData_Transformation t;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            const double v = m[static_cast<std::size_t>(col * 4 + row)];
            t.SetValue(row, col, col == 3 ? v * scale : v);
        }
    }
    return t;
}

// Identifies one output vertex by its indices into the resource's arrays, not by the values there:
// equal normals stored at two indices give two vertices.
struct CornerKey
{
    std::uint32_t Position, Normal, Diffuse;
    bool operator==(const CornerKey& o) const noexcept
    {
        return Position == o.Position && Normal == o.Normal && Diffuse == o.Diffuse;
    }
};
struct CornerKeyHash
{
    std::size_t operator()(const CornerKey& k) const noexcept
    {
        // The 64-bit constants keep the sums and products from wrapping at 32 bits, also for
        // theNoIndex. A collision costs only time, since operator== decides.
        std::uint64_t h = k.Position * 0x9E3779B97F4A7C15ull;
        h ^= (k.Normal + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= (k.Diffuse + 0x165667B1ull) * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

} // namespace

// The caches live as long as the converter. Representations and elements are keyed by the address
// of their resource or node, and appearances by material name alone, so one converter serves one
// structured model, which must stay in place while it is used.
U3DModelG_ProductStructureConverter::U3DModelG_ProductStructureConverter(const ModelData_Model& model, double scale)
    : myModel(model), myScale(scale)
{
}

U3DModelG_ProductStructureConverter::~U3DModelG_ProductStructureConverter() = default;

// Builds the geometry of a resource once and hands out the cached result afterwards. A resource
// that is neither a mesh nor a line set, or has no elements, yields a default-constructed
// representation, which PartOf tests with IsNull before adding it.
ModelData_PolyRepresentation U3DModelG_ProductStructureConverter::Representation(const U3DSchema_ModelResource& r)
{
    auto cached = myRepresentations.find(&r);
    if (cached != myRepresentations.end()) {
        return cached->second;
    }
    ModelData_PolyRepresentation rep;
    const float scale = static_cast<float>(myScale);
    if (r.Kind == U3DSchema_ResourceKind::Mesh && r.NumberOfElements() > 0) {
        const bool normals = !r.CornerNormals.empty();
        const bool colors = !r.CornerDiffuse.empty();
        std::vector<float> coords, norms, cols;
        std::vector<std::int32_t> indices(r.CornerPositions.size());
        // With positions alone, the file's own indexing already fits the triangle set, so both
        // arrays are taken over unchanged.
        if (!normals && !colors) {
            coords.assign(r.Positions.begin(), r.Positions.end());
            for (std::size_t i = 0; i < indices.size(); ++i) {
                indices[i] = static_cast<std::int32_t>(r.CornerPositions[i]);
            }
        } else {
            // One vertex per distinct combination of position, normal and colour.
            std::unordered_map<CornerKey, std::int32_t, CornerKeyHash> vertices;
            // Room for two vertices per position is only an estimate that saves rehashing; more
            // are still accepted.
            vertices.reserve(r.NumberOfPositions() * 2);
            for (std::size_t i = 0; i < indices.size(); ++i) {
                // A missing attribute gets the same index at every corner, so it cannot tell two
                // corners apart.
                const CornerKey key{r.CornerPositions[i], normals ? r.CornerNormals[i] : 0,
                                    colors ? r.CornerDiffuse[i] : theNoIndex};
                // The candidate index is the number of vertices so far, taken before coords grows:
                // 6 floats give index 2. If the key is already there, emplace keeps the older
                // index. Corners (5, normal 2), (5, normal 3), (5, normal 2) thus become vertices
                // 0, 1, 0.
                auto [it, added] = vertices.emplace(key, static_cast<std::int32_t>(coords.size() / 3));
                if (added) {
                    // Every attribute in use is appended for the new vertex in this same step,
                    // which keeps coords, norms and cols aligned by vertex index.
                    coords.insert(coords.end(), r.Positions.begin() + 3 * key.Position,
                                  r.Positions.begin() + 3 * key.Position + 3);
                    if (normals) {
                        norms.insert(norms.end(), r.Normals.begin() + 3 * key.Normal,
                                     r.Normals.begin() + 3 * key.Normal + 3);
                    }
                    if (colors) {
                        // The colour array needs an entry for each vertex, so a corner without a
                        // colour in a coloured mesh gets white, with all four components at 1.
                        if (key.Diffuse == theNoIndex) {
                            cols.insert(cols.end(), {1.f, 1.f, 1.f, 1.f});
                        } else {
                            cols.insert(cols.end(), r.DiffuseColors.begin() + 4 * key.Diffuse,
                                        r.DiffuseColors.begin() + 4 * key.Diffuse + 4);
                        }
                    }
                }
                indices[i] = it->second;
            }
        }
        // Only positions are lengths; normals must not be scaled.
        if (scale != 1.f) {
            for (float& v : coords) {
                v *= scale;
            }
        }
        rep = ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(std::move(coords), std::move(indices),
                                                                        std::move(norms), std::move(cols)));
    } else if (r.Kind == U3DSchema_ResourceKind::LineSet && r.NumberOfElements() > 0) {
        std::vector<float> coords(r.Positions.begin(), r.Positions.end());
        for (float& v : coords) {
            v *= scale;
        }
        std::vector<std::int32_t> indices(r.CornerPositions.begin(), r.CornerPositions.end());
        std::vector<std::int32_t> starts;
        // The loop runs one past the last segment, because the final entry closes it: 3 segments
        // of two indices each give 0, 2, 4, 6.
        for (std::size_t i = 0; i <= r.NumberOfElements(); ++i) {
            starts.push_back(static_cast<std::int32_t>(2 * i));
        }
        rep = ModelData_PolyRepresentation(
            ModelData_PolyLineSet(std::move(coords), std::move(indices), std::move(starts)));
    }
    // Empty results are cached too, so an unsupported resource is examined only once.
    myRepresentations[&r] = rep;
    return rep;
}

// The node's lists replace the resource's entirely; the two are never merged. The result is a
// reference into the node, the resource or the static empty list, so it is valid only as long as
// its owner.
const U3DModelG_ProductStructureConverter::ShaderLists&
U3DModelG_ProductStructureConverter::ShadingOf(const U3DSchema_ModelNode& node, const U3DSchema_ModelResource* resource)
{
    // A node's own shading modifier comes after the resource's in the chain that shows it.
    static const ShaderLists theNone;
    if (!node.ShaderLists.empty()) {
        return node.ShaderLists;
    }
    return resource != nullptr ? resource->ShaderLists : theNone;
}

ModelData_Appearance U3DModelG_ProductStructureConverter::AppearanceOf(const U3DModelG_StructuredModel& structure,
                                                                       const ShaderLists& lists)
{
    // Only the first shader of the first list decides the colour; further lists and shaders are
    // ignored. A missing list, shader or material gives a default appearance, which PartOf does
    // not set on the part.
    if (lists.empty() || lists[0].empty()) {
        return ModelData_Appearance();
    }
    const U3DSchema_Shader* shader = structure.Model().FindShader(lists[0][0]);
    const U3DSchema_Material* material = shader ? structure.Model().FindMaterial(shader->MaterialName) : nullptr;
    if (material == nullptr) {
        return ModelData_Appearance();
    }
    // Shaders that name the same material share one appearance.
    auto it = myAppearances.find(material->Name);
    if (it != myAppearances.end()) {
        return it->second;
    }
    ModelData_Appearance a(
        ModelData_Color(material->Diffuse[0], material->Diffuse[1], material->Diffuse[2], material->Opacity));
    myAppearances.emplace(material->Name, a);
    return a;
}

std::string U3DModelG_ProductStructureConverter::PartName(const U3DSchema_Node& node)
{
    // Writers keep U3D names unique by appending "_<number>": a model node alone in a group
    // of the name it was made from ("Bolt M8" holding "Bolt M8_1") is that group's part,
    // and the part takes the name without the suffix.

    // The base of a unique form "<base>_<digits>", or empty.
    auto baseOf = [](const std::string& name) {
        // For "Bolt M8_1" the cut is at 7 and the base is "Bolt M8". "Bolt_", "_1" and "Bolt_a"
        // have no base and give an empty string.
        const std::size_t cut = name.find_last_of('_');
        if (cut == std::string::npos || cut == 0 || cut + 1 == name.size() ||
            name.find_first_not_of("0123456789", cut + 1) != std::string::npos) {
            return std::string();
        }
        return name.substr(0, cut);
    };
    const std::string base = baseOf(node.Name);
    if (base.empty() || node.Parents.empty()) {
        return node.Name;
    }
    // Every parent has to agree, either by bearing the base name or by being a numbered form of
    // it, as "Bolt M8_2" is for "Bolt M8_3". A link to the world has an empty parent name, which
    // never matches, so such a node keeps its full name.
    for (const auto& p : node.Parents) {
        if (p.ParentName != base && baseOf(p.ParentName) != base) {
            return node.Name;
        }
    }
    return base;
}

// The first node converted for a resource and shading names the shared part; later ones show their
// own names only on their instances.
ModelData_Part U3DModelG_ProductStructureConverter::PartOf(const U3DModelG_StructuredModel& structure,
                                                           const U3DSchema_ModelNode& node)
{
    // Model nodes that show one resource with the same shading are one part, placed once
    // per node; a node whose resource is not in the file is an empty part of its own.
    const U3DSchema_ModelResource* resource = structure.Model().FindResource(node.ResourceName);
    const ShaderLists& lists = ShadingOf(node, resource);
    const auto key = std::make_pair(static_cast<const void*>(resource), lists);
    // A null resource must bypass the map: otherwise unrelated nodes with missing resources and
    // equal shading would share one key and merge into one part.
    auto found = resource != nullptr ? myParts.find(key) : myParts.end();
    if (found != myParts.end()) {
        return found->second;
    }
    ModelData_Part part{Base_UTF16String(PartName(node))};
    if (resource != nullptr) {
        const ModelData_PolyRepresentation rep = Representation(*resource);
        if (!rep.IsNull()) {
            part.AddRepresentation(rep);
        }
    }
    const ModelData_Appearance a = AppearanceOf(structure, lists);
    if (!a.IsNull()) {
        part.SetAppearance(a);
    }
    if (resource != nullptr) {
        myParts.emplace(key, part);
    }
    return part;
}

// Converts the node and, by recursion, everything below it. The result is cached by node, so a
// node reached through several parents is converted once and instanced several times.
ModelData_SceneGraphElement U3DModelG_ProductStructureConverter::ElementOf(const U3DModelG_StructuredModel& structure,
                                                                           const U3DSchema_Node& node)
{
    auto cached = myElements.find(&node);
    if (cached != myElements.end()) {
        return cached->second;
    }
    // Set while the node's descendants are being converted. Meeting it again means a cycle, such
    // as A holding B holding A, which would otherwise recurse without end.
    if (myInProgress[&node]) {
        throw BaseError_InvalidData("U3D model: node '" + node.Name + "' is its own ancestor");
    }
    myInProgress[&node] = true;
    const Base_UTF16String name(node.Name);
    const auto& children = structure.Children(node);
    ModelData_SceneGraphElement element;
    ModelData_Part part = ModelData_Part::Null();
    if (node.Kind() == U3DSchema_NodeKind::Model) {
        part = PartOf(structure, static_cast<const U3DSchema_ModelNode&>(node));
    }
    // A model node with nothing below it needs no assembly around its part; its name still reaches
    // the model through the instance its parent makes.
    if (node.Kind() == U3DSchema_NodeKind::Model && children.empty()) {
        element = part;
    } else {
        // A group, or a model node with nodes below it: an assembly holding the node's
        // own part (if any) and its children, each placed by its parent link.
        ModelData_Assembly assembly(name);
        if (!part.IsNull()) {
            assembly.AddInstance(part, name);
        }
        for (const auto& link : children) {
            const U3DSchema_Node& child = *link.Node;
            // Nodes of other kinds are dropped together with whatever hangs below them.
            if (child.Kind() != U3DSchema_NodeKind::Model && child.Kind() != U3DSchema_NodeKind::Group) {
                continue;
            }
            // A child can have several parents, each with its own matrix; ParentIndex picks the
            // one belonging to this link.
            assembly.AddInstance(ElementOf(structure, child),
                                 ToTransformation(child.Parents[link.ParentIndex].Matrix, myScale),
                                 Base_UTF16String(child.Name));
        }
        element = assembly;
    }
    // Cleared once the subtree is done, so that reaching the node again by another path is
    // ordinary sharing and not a cycle.
    myInProgress[&node] = false;
    myElements.emplace(&node, element);
    return element;
}

// An empty parent name means the world. A node gives one root per such link, and none if it hangs
// only below other nodes; those are reached through ElementOf from their ancestors.
void U3DModelG_ProductStructureConverter::AddRootLinks(const U3DModelG_StructuredModel& structure,
                                                       const U3DSchema_Node& node)
{
    for (const auto& p : node.Parents) {
        if (!p.ParentName.empty()) {
            continue;
        }
        const ModelData_SceneGraphElement element = ElementOf(structure, node);
        const ModelData_Transformation t = ToTransformation(p.Matrix, myScale);
        if (t.IsIdentity()) {
            myModel.AddRoot(element);
        } else {
            // A root has no placement of its own: a named assembly carries it.
            ModelData_Assembly holder{Base_UTF16String(node.Name)};
            holder.AddInstance(element, t, Base_UTF16String(node.Name));
            myModel.AddRoot(holder);
        }
    }
}

// The converter is held by address and must outlive the visitor; the structure is kept alive by
// shared ownership.
U3DModelG_ProductStructureVisitorWithConverter::U3DModelG_ProductStructureVisitorWithConverter(
    U3DModelG_ProductStructureConverter& converter, std::shared_ptr<const U3DModelG_StructuredModel> structure)
    : myConverter(&converter), myStructure(std::move(structure))
{
}

// Each visited node is only checked for links to the world; ElementOf brings in the subtree, so
// the visiting order affects the order of the roots but not their nesting.
bool U3DModelG_ProductStructureVisitorWithConverter::VisitEnter(const U3DSchema_ModelNode& node)
{
    myConverter->AddRootLinks(*myStructure, node);
    return true;
}

bool U3DModelG_ProductStructureVisitorWithConverter::VisitEnter(const U3DSchema_GroupNode& node)
{
    myConverter->AddRootLinks(*myStructure, node);
    return true;
}

} // namespace internal
} // namespace morva
