// The node structure of a parsed U3D model, and the builder that makes it.
#ifndef MorvaU3D_U3DModelG_StructuredModel_HeaderFile
#define MorvaU3D_U3DModelG_StructuredModel_HeaderFile

#include <MorvaU3D/MorvaU3D_Export.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class U3DBase_EntityVisitor;

// The scene graph of a U3D model: each node with the nodes below it. A node with several
// parents is listed under each of them; the world root's children are Roots().
class MORVAU3D_EXPORT U3DModelG_StructuredModel
{
public:
    // One placement of a child under its parent: which parent link of the child it is.
    struct ChildLink
    {
        const U3DSchema_Node* Node;
        std::size_t ParentIndex;
    };

    explicit U3DModelG_StructuredModel(std::shared_ptr<const U3DBase_Model> model);

    const U3DBase_Model& Model() const noexcept { return *myModel; }
    // The nodes directly under the world, in file order.
    const std::vector<ChildLink>& Roots() const noexcept { return myRoots; }
    // The nodes directly under a node, in file order.
    const std::vector<ChildLink>& Children(const U3DSchema_Node& node) const;

    // Calls the visitor's VisitEnter for every model and group node (each once, in file order).
    void Accept(U3DBase_EntityVisitor& visitor) const;

private:
    friend class U3DModelG_StructuredModelBuilder;

    std::shared_ptr<const U3DBase_Model> myModel;
    std::vector<ChildLink> myRoots;
    std::map<const U3DSchema_Node*, std::vector<ChildLink>> myChildren;
};

class MORVAU3D_EXPORT U3DModelG_StructuredModelBuilder
{
public:
    // Raises BaseError_InvalidData when the parents form a cycle. The parsed model must
    // outlive the result.
    static std::shared_ptr<U3DModelG_StructuredModel> Build(const U3DBase_Model& model);
};

} // namespace internal
} // namespace morva

#endif
