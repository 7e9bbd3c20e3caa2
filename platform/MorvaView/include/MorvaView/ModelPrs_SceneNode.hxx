// A node of a presentation scene: the displayable content of (a part of) a model.
#ifndef MorvaView_ModelPrs_SceneNode_HeaderFile
#define MorvaView_ModelPrs_SceneNode_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaView/ModelPrs_DisplayMode.hxx>
#include <MorvaView/MorvaView_Export.hxx>

#include <memory>

namespace morva {

namespace internal {
class ModelPrs_SceneNodeImpl;
}

// A handle: copies share the node. A node made by ModelPrs_SceneNodeFactory holds the
// geometry of a whole model, each piece placed and coloured as the model says.
class MORVAVIEW_EXPORT ModelPrs_SceneNode : public Base_PublicObject
{
public:
    // A new node without content, shaded.
    ModelPrs_SceneNode();
    explicit ModelPrs_SceneNode(std::shared_ptr<internal::ModelPrs_SceneNodeImpl> impl);

    // How the node is drawn from the next scene update on. Raises BaseError_InvalidArgument
    // for a value that is not a ModelPrs_DisplayMode.
    void SetDisplayMode(ModelPrs_DisplayMode mode);
    ModelPrs_DisplayMode DisplayMode() const;

    bool IsSameAs(const ModelPrs_SceneNode& other) const noexcept { return myImpl == other.myImpl; }
    const std::shared_ptr<internal::ModelPrs_SceneNodeImpl>& Impl() const noexcept { return myImpl; }

private:
    std::shared_ptr<internal::ModelPrs_SceneNodeImpl> myImpl;
};

} // namespace morva

#endif
