// The scene that the U3D writer encodes: nodes, mesh and line-set resources, shaders, materials.
#ifndef MorvaU3D_U3DModelWG_Scene_HeaderFile
#define MorvaU3D_U3DModelWG_Scene_HeaderFile

#include <MorvaCore/ModelData_PolyRepresentation.hxx>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morva {
namespace internal {

// A node of the scene graph. Nodes come parents first; a parent name "" is the world.
struct U3DModelWG_Node
{
    enum class Kind { Group, Model };

    Kind kind = Kind::Group;
    std::string name;
    std::string parent;
    // Transformation relative to the parent, column by column (elements 12..14 are the
    // translation), as the file stores it.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Model nodes: the model resource and the shader that the shading modifier applies.
    std::string resource;
    std::string shader;
};

// Geometry that a resource reads from the model's arrays (not copied): a contiguous
// run of vertices and of the faces or segments over them.
struct U3DModelWG_Chunk
{
    const float* positions = nullptr; // 3 per vertex
    const float* normals = nullptr;   // 3 per vertex, or null
    const float* colors = nullptr;    // 4 per vertex (RGBA), or null
    std::size_t vertexCount = 0;
    const std::int32_t* indices = nullptr; // 3 per face (meshes) or 2 per segment (line sets)
    std::size_t elementCount = 0;          // faces or segments
};

// A CLOD mesh resource written as a base mesh only (minimum = maximum resolution).
struct U3DModelWG_Mesh
{
    std::string name;
    std::vector<U3DModelWG_Chunk> chunks;
    bool hasNormals = false; // every chunk has normals
    bool hasColors = false;  // every chunk has colours (the builder keeps sets without them apart)
    std::size_t vertexCount = 0;
    std::size_t faceCount = 0;
};

// A line-set resource: segments between positions.
struct U3DModelWG_LineSet
{
    std::string name;
    std::vector<U3DModelWG_Chunk> chunks;
    bool hasColors = false; // every chunk has colours, one per vertex
    std::size_t vertexCount = 0;
    std::size_t segmentCount = 0;
};

struct U3DModelWG_Material
{
    std::string name;
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.f};
    // Also emit the colour (the unlit line sets), so that the lines show their colour
    // whether a viewer draws them from the diffuse or from the emissive colour.
    bool emissive = false;
};

// A lit texture shader without textures over one material.
struct U3DModelWG_Shader
{
    std::string name;
    std::string material;
    bool lighting = true;
    bool vertexColors = false;
};

struct U3DModelWG_Scene
{
    std::vector<U3DModelWG_Node> nodes;
    std::vector<U3DModelWG_Mesh> meshes;
    std::vector<U3DModelWG_LineSet> lineSets;
    std::vector<U3DModelWG_Shader> shaders;
    std::vector<U3DModelWG_Material> materials;
    // Factor applied to positions and translations when they are written.
    float scale = 1.f;
    // Quantisation step of line-set positions, as a fraction of their extent.
    double positionPrecision = 1e-7;
    // Arrays the builder made for the scene (line segments), which chunks point into.
    std::vector<std::vector<std::int32_t>> storage;
    // The sets whose arrays the chunks point into: held so that the arrays live as long
    // as the scene (sets do not change once made).
    std::vector<ModelData_PolyVertexSet> sets;
    // Key/value pairs of the file header's metadata (UTF-8).
    std::vector<std::pair<std::string, std::string>> metadata;
};

} // namespace internal
} // namespace morva

#endif
