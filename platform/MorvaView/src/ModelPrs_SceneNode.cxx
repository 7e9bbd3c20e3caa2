// A node of a presentation scene.
#include <MorvaView/ModelPrs_SceneNode.hxx>

#include <MorvaCore/Base_Exception.hxx>

#include "ModelPrs_SceneNodeImpl.hxx"

#include <string>

namespace morva {

// Gives shared access to a node's render items and display mode, which live in an implementation
// object that copies of the handle have in common.
ModelPrs_SceneNode::ModelPrs_SceneNode() : myImpl(std::make_shared<internal::ModelPrs_SceneNodeImpl>()) {}

// A null argument becomes a new empty node, so the methods can use the pointer without a check.
ModelPrs_SceneNode::ModelPrs_SceneNode(std::shared_ptr<internal::ModelPrs_SceneNodeImpl> impl)
    : myImpl(impl ? std::move(impl) : std::make_shared<internal::ModelPrs_SceneNodeImpl>())
{
}

void ModelPrs_SceneNode::SetDisplayMode(ModelPrs_DisplayMode mode)
{
    if (mode != ModelPrs_DM_Wireframe && mode != ModelPrs_DM_Shaded) {
        throw BaseError_InvalidArgument("ModelPrs_SceneNode::SetDisplayMode: expected 0 (wireframe) or 1 (shaded), found " +
                                        std::to_string(static_cast<int>(mode)));
    }
    // Written to the shared object, so a copy already added to a scene changes too.
    myImpl->DisplayMode = mode;
}

ModelPrs_DisplayMode ModelPrs_SceneNode::DisplayMode() const
{
    return myImpl->DisplayMode;
}

} // namespace morva
