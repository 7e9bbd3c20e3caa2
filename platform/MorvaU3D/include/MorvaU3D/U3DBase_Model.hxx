// The content of a U3D file as parsed: nodes, mesh/line/point resources, shaders, materials.
#ifndef MorvaU3D_U3DBase_Model_HeaderFile
#define MorvaU3D_U3DBase_Model_HeaderFile

#include <MorvaU3D/MorvaU3D_Export.hxx>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class U3DBase_EntityVisitor;

// One parent of a node: the parent's name ("" is the world root) and the 4x4 matrix that
// places the node in it, column by column (elements 12..14 hold the translation).
struct U3DSchema_ParentLink
{
    std::string ParentName;
    std::array<float, 16> Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

enum class U3DSchema_NodeKind { Group, Model, Light, View };

// A node of the scene graph. A node may have several parents: it then appears once under each.
class MORVAU3D_EXPORT U3DSchema_Node
{
public:
    explicit U3DSchema_Node(U3DSchema_NodeKind kind) noexcept : myKind(kind) {}
    virtual ~U3DSchema_Node();

    U3DSchema_NodeKind Kind() const noexcept { return myKind; }
    // Hands the node to the visitor's VisitEnter for its kind.
    virtual bool Accept(U3DBase_EntityVisitor& visitor) const = 0;

    std::string Name;
    std::vector<U3DSchema_ParentLink> Parents;
    // The resource the node shows (model, light or view resource name; empty for a group).
    std::string ResourceName;

private:
    U3DSchema_NodeKind myKind;
};

class MORVAU3D_EXPORT U3DSchema_GroupNode : public U3DSchema_Node
{
public:
    U3DSchema_GroupNode() noexcept : U3DSchema_Node(U3DSchema_NodeKind::Group) {}
    bool Accept(U3DBase_EntityVisitor& visitor) const override;
};

class MORVAU3D_EXPORT U3DSchema_ModelNode : public U3DSchema_Node
{
public:
    U3DSchema_ModelNode() noexcept : U3DSchema_Node(U3DSchema_NodeKind::Model) {}
    bool Accept(U3DBase_EntityVisitor& visitor) const override;

    // 0 none, 1 front, 2 back, 3 front and back.
    std::uint32_t Visibility = 1;
    // The shader lists of the node's shading modifier, one list per shading id of the
    // resource (empty when the node's chain has no shading modifier).
    std::vector<std::vector<std::string>> ShaderLists;
};

class MORVAU3D_EXPORT U3DSchema_LightNode : public U3DSchema_Node
{
public:
    U3DSchema_LightNode() noexcept : U3DSchema_Node(U3DSchema_NodeKind::Light) {}
    bool Accept(U3DBase_EntityVisitor& visitor) const override;
};

class MORVAU3D_EXPORT U3DSchema_ViewNode : public U3DSchema_Node
{
public:
    U3DSchema_ViewNode() noexcept : U3DSchema_Node(U3DSchema_NodeKind::View) {}
    bool Accept(U3DBase_EntityVisitor& visitor) const override;
};

enum class U3DSchema_ResourceKind { Mesh, LineSet, PointSet };

// One shading description of a resource: which vertex attributes its elements carry.
struct U3DSchema_ShadingDescription
{
    std::uint32_t Attributes = 0; // 0x1 diffuse colours, 0x2 specular colours
    std::vector<std::uint32_t> TextureDimensions; // one per texture layer
    bool HasDiffuse() const noexcept { return (Attributes & 0x1) != 0; }
    bool HasSpecular() const noexcept { return (Attributes & 0x2) != 0; }
};

// A model resource: a CLOD mesh, a line set or a point set, decoded to its full resolution.
// Elements refer to the pools by index, per corner (mesh: 3 corners per face, line set:
// 2 ends per line, point set: 1 per point). A per-corner index array is empty when the
// resource does not carry that attribute.
class MORVAU3D_EXPORT U3DSchema_ModelResource
{
public:
    U3DSchema_ResourceKind Kind = U3DSchema_ResourceKind::Mesh;
    std::string Name;
    std::uint32_t Attributes = 0; // meshes: 0x1 = no normals
    std::vector<U3DSchema_ShadingDescription> Shadings;
    // The shader lists of a shading modifier in the resource's own chain: they shade every
    // node showing the resource that has no shading modifier of its own.
    std::vector<std::vector<std::string>> ShaderLists;

    // What the declaration announced.
    std::uint32_t DeclaredElementCount = 0;
    std::uint32_t DeclaredPositionCount = 0;
    std::uint32_t MinimumResolution = 0;
    std::uint32_t FinalMaximumResolution = 0;

    // Pools.
    std::vector<float> Positions;      // x, y, z
    std::vector<float> Normals;        // x, y, z
    std::vector<float> DiffuseColors;  // r, g, b, a
    std::vector<float> SpecularColors; // r, g, b, a
    std::vector<float> TextureCoords;  // u, v, s, t

    // Elements.
    std::vector<std::uint32_t> ElementShading;  // shading id per element
    std::vector<std::uint32_t> CornerPositions; // per corner
    std::vector<std::uint32_t> CornerNormals;   // per corner, or empty
    std::vector<std::uint32_t> CornerDiffuse;   // per corner, or empty
    std::vector<std::uint32_t> CornerSpecular;  // per corner, or empty

    // Corners per element: 3, 2 or 1.
    std::size_t CornersPerElement() const noexcept
    {
        return Kind == U3DSchema_ResourceKind::Mesh ? 3 : (Kind == U3DSchema_ResourceKind::LineSet ? 2 : 1);
    }
    std::size_t NumberOfElements() const noexcept { return ElementShading.size(); }
    std::size_t NumberOfPositions() const noexcept { return Positions.size() / 3; }
    // True when every declared resolution step has been decoded.
    bool IsComplete() const noexcept { return NumberOfPositions() >= FinalMaximumResolution; }
};

// A lit texture shader: the material it uses and its attributes.
struct U3DSchema_Shader
{
    std::string Name;
    std::uint32_t Attributes = 0; // 0x1 lighting, 0x2 alpha test, 0x4 vertex colours
    std::string MaterialName;
    std::uint32_t TextureChannels = 0;
};

struct U3DSchema_Material
{
    std::string Name;
    std::uint32_t Attributes = 0;
    std::array<float, 3> Ambient{{0, 0, 0}};
    std::array<float, 3> Diffuse{{0, 0, 0}};
    std::array<float, 3> Specular{{0, 0, 0}};
    std::array<float, 3> Emissive{{0, 0, 0}};
    float Reflectivity = 0;
    float Opacity = 1;
};

// The file header's fields.
struct U3DSchema_FileHeader
{
    std::uint32_t Version = 0;
    std::uint32_t Profile = 0;
    std::uint32_t CharacterEncoding = 106;
    double UnitsScalingFactor = 1.0;
};

// The parsed file. Nodes keep file order; resources, shaders and materials are found by name.
class MORVAU3D_EXPORT U3DBase_Model
{
public:
    U3DBase_Model();
    ~U3DBase_Model();
    U3DBase_Model(const U3DBase_Model&) = delete;
    U3DBase_Model& operator=(const U3DBase_Model&) = delete;

    // Removes everything.
    void Clear();

    // Calls Accept of every node in file order.
    void Accept(U3DBase_EntityVisitor& visitor) const;

    // Null when there is no such node / resource / shader / material.
    const U3DSchema_Node* FindNode(const std::string& name) const;
    const U3DSchema_ModelResource* FindResource(const std::string& name) const;
    const U3DSchema_Shader* FindShader(const std::string& name) const;
    const U3DSchema_Material* FindMaterial(const std::string& name) const;

    U3DSchema_FileHeader Header;
    std::vector<std::shared_ptr<U3DSchema_Node>> Nodes;
    std::map<std::string, std::shared_ptr<U3DSchema_ModelResource>> Resources;
    std::map<std::string, U3DSchema_Shader> Shaders;
    std::map<std::string, U3DSchema_Material> Materials;
    // Block types that were met and passed over by their sizes (textures, animation, ...),
    // with how often each was met.
    std::map<std::uint32_t, std::size_t> SkippedBlocks;
    // Resources whose progressive data could not be decoded: they are kept without elements
    // (their names stay valid for the nodes that show them), with the reason.
    std::map<std::string, std::string> IncompleteResources;
};

} // namespace internal
} // namespace morva

#endif
