// The content of a U3D file as parsed: nodes, mesh/line/point resources, shaders, materials.
#include <MorvaU3D/U3DBase_EntityVisitor.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>

namespace morva {
namespace internal {

// Gives the parsed model its visitor dispatch, its reset and its lookups by name. A node's Accept
// passes the node to the VisitEnter overload of its own type, and the model's Accept calls that
// for the stored nodes in order, without descending into children. The lookups return borrowed
// pointers, or null for an unknown name.
U3DBase_EntityVisitor::~U3DBase_EntityVisitor() = default;

U3DSchema_Node::~U3DSchema_Node() = default;

bool U3DSchema_GroupNode::Accept(U3DBase_EntityVisitor& visitor) const
{
    return visitor.VisitEnter(*this);
}

bool U3DSchema_ModelNode::Accept(U3DBase_EntityVisitor& visitor) const
{
    return visitor.VisitEnter(*this);
}

bool U3DSchema_LightNode::Accept(U3DBase_EntityVisitor& visitor) const
{
    return visitor.VisitEnter(*this);
}

bool U3DSchema_ViewNode::Accept(U3DBase_EntityVisitor& visitor) const
{
    return visitor.VisitEnter(*this);
}

U3DBase_Model::U3DBase_Model() = default;
U3DBase_Model::~U3DBase_Model() = default;

void U3DBase_Model::Clear()
{
    // A fresh header brings back the default field values. A container added to the model must be
    // emptied here too, since the parser relies on Clear both before filling and after a failure.
    Header = U3DSchema_FileHeader();
    Nodes.clear();
    Resources.clear();
    Shaders.clear();
    Materials.clear();
    SkippedBlocks.clear();
    IncompleteResources.clear();
}

void U3DBase_Model::Accept(U3DBase_EntityVisitor& visitor) const
{
    for (const auto& node : Nodes) {
        node->Accept(visitor);
    }
}

const U3DSchema_Node* U3DBase_Model::FindNode(const std::string& name) const
{
    // A linear search; with duplicate names the first stored node wins.
    for (const auto& node : Nodes) {
        if (node->Name == name) {
            return node.get();
        }
    }
    return nullptr;
}

const U3DSchema_ModelResource* U3DBase_Model::FindResource(const std::string& name) const
{
    auto it = Resources.find(name);
    return it == Resources.end() ? nullptr : it->second.get();
}

const U3DSchema_Shader* U3DBase_Model::FindShader(const std::string& name) const
{
    auto it = Shaders.find(name);
    return it == Shaders.end() ? nullptr : &it->second;
}

const U3DSchema_Material* U3DBase_Model::FindMaterial(const std::string& name) const
{
    auto it = Materials.find(name);
    return it == Materials.end() ? nullptr : &it->second;
}

} // namespace internal
} // namespace morva
