// The node structure of a parsed U3D model, and the builder that makes it.
#include <MorvaU3D/U3DModelG_StructuredModel.hxx>

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_EntityVisitor.hxx>

namespace morva {
namespace internal {

// Turns the flat node list of a parsed model into parent-to-child links, which Children looks up
// by node. Build indexes the nodes by name, files one link for each parent entry, then walks the
// links to refuse cycles. The links are raw pointers into the parsed model, which Build does not
// own, so that model must outlive the structure.
U3DModelG_StructuredModel::U3DModelG_StructuredModel(std::shared_ptr<const U3DBase_Model> model)
    : myModel(std::move(model))
{
}

const std::vector<U3DModelG_StructuredModel::ChildLink>& U3DModelG_StructuredModel::Children(
    const U3DSchema_Node& node) const
{
    // Nodes without children have no map entry; the shared empty list lets the method return a
    // reference for them too.
    static const std::vector<ChildLink> theNone;
    auto it = myChildren.find(&node);
    return it == myChildren.end() ? theNone : it->second;
}

void U3DModelG_StructuredModel::Accept(U3DBase_EntityVisitor& visitor) const
{
    for (const auto& node : myModel->Nodes) {
        if (node->Kind() == U3DSchema_NodeKind::Model || node->Kind() == U3DSchema_NodeKind::Group) {
            node->Accept(visitor);
        }
    }
}

std::shared_ptr<U3DModelG_StructuredModel> U3DModelG_StructuredModelBuilder::Build(const U3DBase_Model& model)
{
    // The structure refers to the parsed model without owning it.
    auto result = std::make_shared<U3DModelG_StructuredModel>(
        std::shared_ptr<const U3DBase_Model>(std::shared_ptr<const U3DBase_Model>(), &model));
    std::map<std::string, const U3DSchema_Node*> byName;
    for (const auto& node : model.Nodes) {
        // emplace keeps the first node when a name occurs twice.
        byName.emplace(node->Name, node.get());
    }
    std::map<const U3DSchema_Node*, const U3DSchema_Node*> firstParent;
    for (const auto& node : model.Nodes) {
        for (std::size_t i = 0; i < node->Parents.size(); ++i) {
            const std::string& parent = node->Parents[i].ParentName;
            if (parent.empty()) {
                // The link keeps the index of the parent entry, so a node with two parents appears
                // twice, each time with its own entry.
                result->myRoots.push_back({node.get(), i});
                continue;
            }
            auto it = byName.find(parent);
            if (it == byName.end()) {
                throw BaseError_InvalidData("U3D model: node '" + node->Name + "' names the parent '" + parent +
                                            "', which is not in the model");
            }
            result->myChildren[it->second].push_back({node.get(), i});
        }
    }
    // A node that is its own ancestor would make the structure infinite.
    std::map<const U3DSchema_Node*, int> state; // 1 on the path, 2 done
    // An explicit stack holds the path, so a deep hierarchy does not use up the call stack.
    std::vector<std::pair<const U3DSchema_Node*, std::size_t>> stack;
    for (const auto& node : model.Nodes) {
        if (state[node.get()] != 0) {
            continue;
        }
        stack.push_back({node.get(), 0});
        state[node.get()] = 1;
        while (!stack.empty()) {
            // Both names refer into the stack's last element, so they must not be used after a
            // push_back or pop_back.
            auto& [current, next] = stack.back();
            const auto& children = result->Children(*current);
            if (next < children.size()) {
                const U3DSchema_Node* child = children[next++].Node;
                int& s = state[child];
                // A child still on the path closes a loop: with A above B and B above A, the walk
                // from A meets A again in state 1.
                if (s == 1) {
                    throw BaseError_InvalidData("U3D model: node '" + child->Name + "' is its own ancestor");
                }
                if (s == 0) {
                    s = 1;
                    stack.push_back({child, 0});
                }
            } else {
                // This must precede pop_back, which destroys the entry that current refers to.
                state[current] = 2;
                stack.pop_back();
            }
        }
    }
    return result;
}

} // namespace internal
} // namespace morva
