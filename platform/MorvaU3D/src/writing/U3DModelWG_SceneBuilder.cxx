// Turns a product model into the scene that the U3D file encodes.
#include "writing/U3DModelWG_SceneBuilder.hxx"

#include <MorvaCore/Base_WriterParameters.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morva {
namespace internal {

namespace {

// Used when neither the part nor a group above it supplies a colour; ShaderFor copies it into the
// material key.
const float theDefaultColor[4] = {0.8f, 0.8f, 0.8f, 1.f};
const char* const theLabelPrefix = "BILLBOARD_LABEL_";

// Keeps every name of the file unique.
class NameRegistry
{
public:
    // Returns `base` itself the first time and a numbered variant after that: "Mesh", "Mesh_1",
    // "Mesh_2". Nodes, resources, shaders and materials all draw from the same registry, so a name
    // refers to one object whatever its kind.
    std::string Unique(std::string base)
    {
        // Strings are stored with a 16-bit byte count: cut at a character boundary.
        constexpr std::size_t MaxBytes = 60000;
        // The limit stays well below 65535 so that a separator and counter can still be appended
        // to a cut name.
        if (base.size() > MaxBytes) {
            std::size_t cut = MaxBytes;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character
            // starts at 59999, byte 60000 is a continuation, so the cut moves back to 59999 and
            // the whole character goes.
            while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            base.resize(cut);
        }
        if (myUsed.insert(base).second) {
            return base;
        }
        // A base that already ends in an underscore gets no second one: a repeated
        // "BILLBOARD_LABEL_" becomes "BILLBOARD_LABEL_1".
        const char* separator = (!base.empty() && base.back() == '_') ? "" : "_";
        unsigned& next = myNext[base];
        // A candidate can already be taken by an object that really has that name: with "Part_1"
        // and "Part" in use, another "Part" skips to "Part_2". Hence each candidate is inserted
        // and tested too.
        for (;;) {
            std::string candidate = base + separator + std::to_string(++next);
            if (myUsed.insert(candidate).second) {
                return candidate;
            }
        }
    }

private:
    std::unordered_set<std::string> myUsed;
    // Last number tried for each base, so that many equal names do not search again from 1.
    std::unordered_map<std::string, unsigned> myNext;
};

// Identifies a material by its exact colour and by whether it is emissive. A mesh and a line set
// of the same red therefore get two materials.
struct ColorKey
{
    float rgba[4];
    bool emissive;
    bool operator<(const ColorKey& o) const
    {
        // Comparing bytes gives a consistent order for the map even for NaN, though not a numeric
        // one. Values that differ only in their bits, such as 0 and -0, count as different
        // colours.
        const int c = std::memcmp(rgba, o.rgba, sizeof rgba);
        return c != 0 ? c < 0 : emissive < o.emissive;
    }
};

// Walks the model and appends to the scene as it goes. Assemblies and instances become group nodes
// and a stack level each; a part becomes a group with one model node per resource. Geometry,
// materials and shaders are looked up first and created only when new, so repeated use of a part
// repeats nodes but not data. The filter, parameters and scene are held by reference and must
// outlive the builder.
class Builder : public ModelData_Model::ElementVisitor
{
public:
    Builder(const ModelData_SceneGraphElementFilter& filter, const Base_WriterParametersImpl& parameters,
            U3DModelWG_Scene& scene)
        : myFilter(filter), myParameters(parameters), myScene(scene)
    {
        myScene.scale = static_cast<float>(parameters.myScale);
        myScene.positionPrecision = parameters.myPositionPrecision;
    }

    bool VisitEnter(const ModelData_Assembly& assembly) override
    {
        if (!myFilter(assembly)) {
            return false;
        }
        // AddGroup runs before Push changes the stack, so the new node's parent is the enclosing
        // level and not itself.
        Push(assembly, AddGroup(NameOf(assembly, "Assembly"), nullptr));
        return true;
    }
    // Pops exactly one level, so it must be paired with a VisitEnter that returned true; a
    // rejected element pushes nothing.
    void VisitLeave(const ModelData_Assembly&) override { myStack.pop_back(); }

    bool VisitEnter(const ModelData_Instance& instance) override
    {
        if (!myFilter(instance)) {
            return false;
        }
        Push(instance, AddGroup(NameOf(instance, "Instance"), &instance.Transformation()));
        return true;
    }
    void VisitLeave(const ModelData_Instance&) override { myStack.pop_back(); }

    void operator()(const ModelData_Part& part) override
    {
        if (!myFilter(part)) {
            return;
        }
        ModelData_PolyRepresentation representation;
        // Only the first representation that is not null is written; the others are ignored.
        for (const ModelData_PolyRepresentation& r : part.PolyRepresentations()) {
            if (!r.IsNull()) {
                representation = r;
                break;
            }
        }
        const Resources& resources = ResourcesOf(representation);
        // Tested before any node is added, so a skipped part uses up no name. With the option off,
        // the part still gets its group, without models.
        if (resources.IsEmpty() && myParameters.mySkipEmptyParts) {
            return;
        }
        const std::string partName = NameOf(part, "Part");
        // The group claims the name first and the models get suffixes: a part "Bolt" with a mesh
        // and lines gives group "Bolt" and models "Bolt_1" and "Bolt_2", if those are free.
        const std::string groupName = AddGroup(partName, nullptr);
        // The pointer refers to myPartColor or to the top stack level. It stays good through the
        // loops below because nothing there calls ColorOf or changes the stack.
        const float* color = ColorOf(part);
        // Sets without vertex colours show the part's material, those with them their own
        // colours: each kind is a resource of its own with a shader of its own.
        for (int mesh : {resources.mesh, resources.coloredMesh}) {
            if (mesh >= 0) {
                const U3DModelWG_Mesh& m = myScene.meshes[std::size_t(mesh)];
                AddModel(partName, groupName, m.name, ShaderFor(color, m.hasColors, true));
            }
        }
        for (int lines : {resources.lines, resources.coloredLines}) {
            if (lines >= 0) {
                const U3DModelWG_LineSet& l = myScene.lineSets[std::size_t(lines)];
                AddModel(partName, groupName, l.name, ShaderFor(color, l.hasColors, false));
            }
        }
    }

private:
    // One open assembly or instance. `color` is either null or points to `own` of the same level,
    // so a level never depends on the one above it after Push.
    struct Level
    {
        std::string node;
        const float* color; // inherited colour, or null
        float own[4];
    };
    // Indices into the scene's meshes and line sets, -1 for none.
    struct Resources
    {
        // Indices stay valid when the scene's vectors grow, which pointers into them would not.
        int mesh = -1;
        int coloredMesh = -1;
        int lines = -1;
        int coloredLines = -1;
        bool IsEmpty() const { return mesh < 0 && coloredMesh < 0 && lines < 0 && coloredLines < 0; }
    };

    // The result is never empty. That matters because an empty parent name stands for the world.
    std::string NameOf(const ModelData_BaseObject& object, const char* neutral) const
    {
        std::string name = object.Name().ToStdString();
        // Billboard labels keep their name even without names: the scene script finds
        // them by it.
        if (!name.empty() && (myParameters.myWriteNames || name.rfind(theLabelPrefix, 0) == 0)) {
            return name;
        }
        return neutral;
    }

    // Colour of an element on the current path: its own appearance, else the inherited one.
    const float* ColorOf(const ModelData_SceneGraphElement& element)
    {
        // With appearances switched off no level ever gets a colour, so every part ends up with
        // the default one.
        if (myParameters.myWriteAppearances) {
            const ModelData_Appearance appearance = element.Appearance();
            if (!appearance.IsNull()) {
                const ModelData_Color c = appearance.Color();
                myPartColor[0] = c.R();
                myPartColor[1] = c.G();
                myPartColor[2] = c.B();
                myPartColor[3] = c.A();
                // This buffer is overwritten by the next call that finds an appearance; a caller
                // that needs the colour longer must copy it, as Push does.
                return myPartColor;
            }
        }
        return myStack.empty() ? nullptr : myStack.back().color;
    }

    void Push(const ModelData_SceneGraphElement& element, const std::string& node)
    {
        Level level;
        level.node = node;
        const float* color = ColorOf(element);
        // Copied before push_back, since the colour may lie in the parent's level, which a
        // reallocation would move.
        if (color) {
            std::memcpy(level.own, color, sizeof level.own);
        }
        myStack.push_back(level);
        // Set only now, because the address of `own` is not final until the level is in the
        // vector.
        myStack.back().color = color ? myStack.back().own : nullptr;
        // Levels are stored by value: re-point the inherited colours after a reallocation.
        for (Level& l : myStack) {
            if (l.color) {
                l.color = l.own;
            }
        }
    }

    // Adds a group under the innermost open level, or under the world when the stack is empty, and
    // returns its unique name for use as a parent. Without a transformation the matrix stays the
    // identity.
    std::string AddGroup(const std::string& name, const ModelData_Transformation* transformation)
    {
        U3DModelWG_Node node;
        node.kind = U3DModelWG_Node::Kind::Group;
        node.name = myNames.Unique(name);
        node.parent = myStack.empty() ? std::string() : myStack.back().node;
        if (transformation) {
            // The file's matrix is stored by columns: Value(0, 1), first row and second column,
            // goes to element 4, and Value(1, 0) to element 1.
            for (int column = 0; column < 3; ++column) {
                for (int row = 0; row < 3; ++row) {
                    node.matrix[column * 4 + row] = static_cast<float>(transformation->Value(row, column));
                }
            }
            for (int row = 0; row < 3; ++row) {
                node.matrix[12 + row] = static_cast<float>(transformation->Value(row, 3) * myParameters.myScale);
            }
        }
        myScene.nodes.push_back(node);
        return myScene.nodes.back().name;
    }

    void AddModel(const std::string& name, const std::string& parent, const std::string& resource,
                  const std::string& shader)
    {
        // The matrix is left as the identity, so a model is placed entirely by the groups above
        // it.
        U3DModelWG_Node node;
        node.kind = U3DModelWG_Node::Kind::Model;
        node.name = myNames.Unique(name);
        node.parent = parent;
        node.resource = resource;
        node.shader = shader;
        myScene.nodes.push_back(std::move(node));
    }

    // Converts a representation once and returns the cached indices on later calls. At most two
    // meshes and two line sets come out, split by vertex colours. The returned reference stays
    // valid as the map grows, because unordered_map does not move its elements.
    const Resources& ResourcesOf(const ModelData_PolyRepresentation& representation)
    {
        auto found = myResources.find(representation.Id());
        if (found != myResources.end()) {
            return found->second;
        }
        // The entry exists before any work is done, so null and empty representations are
        // remembered too, with all indices at -1.
        Resources& r = myResources[representation.Id()];
        if (representation.IsNull()) {
            return r;
        }
        // [0]: the sets without vertex colours, [1]: those with them.
        U3DModelWG_Mesh meshes[2];
        U3DModelWG_LineSet lineSets[2];
        bool allNormals = true;
        for (const ModelData_PolyVertexSet& set : representation.Sets()) {
            if (ModelData_IndexedTriangleSet::CompareType(set)) {
                const ModelData_IndexedTriangleSet triangles(set);
                // Empty sets are skipped before the normals are examined, so they cannot cause the
                // other sets to lose theirs.
                if (triangles.NumberOfFaces() == 0 || triangles.NumberOfVertices() == 0) {
                    continue;
                }
                U3DModelWG_Chunk c;
                c.positions = triangles.Coordinates().data();
                c.vertexCount = triangles.NumberOfVertices();
                c.indices = triangles.Indices().data();
                c.elementCount = triangles.NumberOfFaces();
                if (triangles.HasNormals()) {
                    c.normals = triangles.Normals().data();
                } else {
                    allNormals = false;
                }
                if (myParameters.myWriteVertexColors && triangles.HasColors()) {
                    c.colors = triangles.Colors().data();
                }
                // Three triangle sets of which one has colours give one mesh of two chunks and one
                // of a single chunk. With vertex colours switched off everything lands in the
                // first.
                U3DModelWG_Mesh& mesh = meshes[c.colors ? 1 : 0];
                mesh.hasColors = c.colors != nullptr;
                mesh.vertexCount += c.vertexCount;
                mesh.faceCount += c.elementCount;
                mesh.chunks.push_back(c);
                myScene.sets.push_back(set);
            } else if (ModelData_PolyLineSet::CompareType(set) && myParameters.myWritePolylines) {
                const ModelData_PolyLineSet polylines(set);
                const std::vector<std::int32_t>& indices = polylines.Indices();
                const std::vector<std::int32_t>& starts = polylines.Starts();
                std::vector<std::int32_t> segments;
                // Polyline k covers the indices from starts[k] up to, not including, starts[k +
                // 1]. Starts 0, 3, 5 over indices 0 1 2 2 3 give segments 0-1, 1-2 and 2-3. The
                // bounds are clamped to the index array, and a reversed range yields nothing.
                for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
                    const std::size_t from = std::size_t(std::max(0, starts[k]));
                    const std::size_t to = std::min(indices.size(), std::size_t(std::max(0, starts[k + 1])));
                    for (std::size_t j = from; j + 1 < to; ++j) {
                        // A repeated index would make a segment of zero length: 4 4 5 gives only
                        // 4-5.
                        if (indices[j] != indices[j + 1]) {
                            segments.push_back(indices[j]);
                            segments.push_back(indices[j + 1]);
                        }
                    }
                }
                if (segments.empty() || polylines.NumberOfVertices() == 0) {
                    continue;
                }
                U3DModelWG_Chunk c;
                c.positions = polylines.Coordinates().data();
                c.vertexCount = polylines.NumberOfVertices();
                c.elementCount = segments.size() / 2;
                // The pointer is taken after the move into the scene. It survives later growth of
                // `storage`, because moving an inner vector keeps its buffer.
                myScene.storage.push_back(std::move(segments));
                c.indices = myScene.storage.back().data();
                if (myParameters.myWriteVertexColors && polylines.HasColors()) {
                    c.colors = polylines.Colors().data();
                }
                U3DModelWG_LineSet& lines = lineSets[c.colors ? 1 : 0];
                lines.hasColors = c.colors != nullptr;
                lines.vertexCount += c.vertexCount;
                lines.segmentCount += c.elementCount;
                lines.chunks.push_back(c);
                myScene.sets.push_back(set);
            }
        }
        // Normals are written when every triangle set of the representation has them.
        int* meshSlots[2] = {&r.mesh, &r.coloredMesh};
        for (int k = 0; k < 2; ++k) {
            U3DModelWG_Mesh& mesh = meshes[k];
            if (mesh.chunks.empty()) {
                continue;
            }
            mesh.hasNormals = allNormals && myParameters.myWriteNormals;
            // Cleared so that the chunk pointers agree with the flag. One set without normals
            // removes them from both meshes of the representation, the coloured and the
            // uncoloured.
            if (!mesh.hasNormals) {
                for (U3DModelWG_Chunk& c : mesh.chunks) {
                    c.normals = nullptr;
                }
            }
            mesh.name = myNames.Unique("Mesh");
            *meshSlots[k] = static_cast<int>(myScene.meshes.size());
            myScene.meshes.push_back(std::move(mesh));
        }
        int* lineSlots[2] = {&r.lines, &r.coloredLines};
        for (int k = 0; k < 2; ++k) {
            U3DModelWG_LineSet& lines = lineSets[k];
            if (lines.chunks.empty()) {
                continue;
            }
            lines.name = myNames.Unique("LineSet");
            *lineSlots[k] = static_cast<int>(myScene.lineSets.size());
            myScene.lineSets.push_back(std::move(lines));
        }
        return r;
    }

    // Returns the name of a shader for this combination, creating the material and the shader when
    // first needed. Unlit use, for line sets, selects an emissive material.
    std::string ShaderFor(const float* color, bool vertexColors, bool lighting)
    {
        ColorKey key;
        std::memcpy(key.rgba, color ? color : theDefaultColor, sizeof key.rgba);
        key.emissive = !lighting;
        auto material = myMaterials.find(key);
        if (material == myMaterials.end()) {
            U3DModelWG_Material m;
            // The name depends on the first use only: a part explicitly given the default colour
            // shares the material already made for uncoloured ones, and the reverse.
            m.name = myNames.Unique(color ? "Material" : "DefaultMaterial");
            std::memcpy(m.diffuse, key.rgba, sizeof m.diffuse);
            m.emissive = key.emissive;
            myScene.materials.push_back(m);
            material = myMaterials.emplace(key, m.name).first;
        }
        // Bit 0 stands for vertex colours and bit 1 for lighting: a lit mesh with vertex colours
        // has 3, a plain line set 0.
        const auto shaderKey = std::make_pair(material->second, (vertexColors ? 1 : 0) | (lighting ? 2 : 0));
        auto shader = myShaders.find(shaderKey);
        if (shader == myShaders.end()) {
            U3DModelWG_Shader s;
            s.name = myNames.Unique("Shader");
            s.material = material->second;
            s.vertexColors = vertexColors;
            s.lighting = lighting;
            myScene.shaders.push_back(s);
            shader = myShaders.emplace(shaderKey, s.name).first;
        }
        return shader->second;
    }

    const ModelData_SceneGraphElementFilter& myFilter;
    const Base_WriterParametersImpl& myParameters;
    U3DModelWG_Scene& myScene;
    NameRegistry myNames;
    std::vector<Level> myStack;
    float myPartColor[4] = {0, 0, 0, 1};
    // Keyed by identity, not by content: equal geometry under two different ids is written twice.
    std::unordered_map<const void*, Resources> myResources;
    std::map<ColorKey, std::string> myMaterials;
    std::map<std::pair<std::string, int>, std::string> myShaders;
};

// Removes the group nodes that have no model node below them: the instances and
// assemblies that held only skipped parts would otherwise stay as empty groups.
void DropGroupsWithoutModels(U3DModelWG_Scene& scene)
{
    // The lookup by name is exact because the registry made all node names unique.
    std::unordered_map<std::string, std::size_t> indexOf;
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        indexOf.emplace(scene.nodes[i].name, i);
    }
    // Nodes come parents first, so a walk from the back has seen every child of a node
    // before the node itself.
    std::vector<bool> keep(scene.nodes.size(), false);
    for (std::size_t i = scene.nodes.size(); i-- > 0;) {
        const U3DModelWG_Node& node = scene.nodes[i];
        if (node.kind == U3DModelWG_Node::Kind::Model) {
            keep[i] = true;
        }
        // Marking goes up one step at a time: for A, B under A, M under B and C under A, the walk
        // drops C, then M marks B and B marks A.
        if (keep[i] && !node.parent.empty()) {
            const auto parent = indexOf.find(node.parent);
            if (parent != indexOf.end()) {
                keep[parent->second] = true;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        if (keep[i]) {
            // Avoids moving a node onto itself, which could lose its strings. Compacting in place
            // keeps the order, so parents still precede children.
            if (kept != i) {
                scene.nodes[kept] = std::move(scene.nodes[i]);
            }
            ++kept;
        }
    }
    scene.nodes.resize(kept);
}

} // namespace

U3DModelWG_Scene U3DModelWG_SceneBuilder::Build(const ModelData_Model& model,
                                                const ModelData_SceneGraphElementFilter& filter,
                                                const Base_WriterParametersImpl& parameters)
{
    U3DModelWG_Scene scene;
    {
        Builder builder(filter, parameters, scene);
        model.Accept(builder);
    }
    // When empty parts are to be kept, their groups and those above them stay as well.
    if (parameters.mySkipEmptyParts) {
        DropGroupsWithoutModels(scene);
    }
    if (parameters.myMetadata) {
        for (const auto& entry : parameters.myMetadata->Entries()) {
            scene.metadata.emplace_back(entry.first.ToStdString(), entry.second.ToStdString());
        }
    }
    // Returning moves the scene or builds it in place, so the chunks' pointers into `storage` stay
    // valid. A copy's chunks would still point into the original's arrays.
    return scene;
}

} // namespace internal
} // namespace morva
