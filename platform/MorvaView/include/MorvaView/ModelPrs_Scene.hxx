// A presentation scene: root nodes that viewports show.
#ifndef MorvaView_ModelPrs_Scene_HeaderFile
#define MorvaView_ModelPrs_Scene_HeaderFile

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaView/ModelPrs_SceneNode.hxx>
#include <MorvaView/MorvaView_Export.hxx>

#include <memory>
#include <vector>

namespace morva {

namespace internal {
class ModelPrs_SceneImpl;
}

// A handle: copies share the scene. Changes to the roots reach the viewports with Update.
class MORVAVIEW_EXPORT ModelPrs_Scene : public Base_PublicObject
{
public:
    // A new, empty scene.
    ModelPrs_Scene();
    // Takes over an implementation object made with morva_malloc (Base_New); the last handle
    // destroys it with Base_Delete. Raises BaseError_InvalidArgument for null.
    explicit ModelPrs_Scene(internal::ModelPrs_SceneImpl* impl);

    void AddRoot(const ModelPrs_SceneNode& node);
    const std::vector<ModelPrs_SceneNode>& Roots() const;

    // Brings the display data up to date with the roots. The work is done on the calling
    // thread; a status that is already cancelled leaves the previous data in place.
    void Update(const Base_ProgressStatus& progress = Base_ProgressStatus());
    // Returns when the last update has finished (at once: updates are synchronous).
    void Wait() const;

    bool IsSameAs(const ModelPrs_Scene& other) const noexcept { return myImpl == other.myImpl; }
    const std::shared_ptr<internal::ModelPrs_SceneImpl>& Impl() const noexcept { return myImpl; }

private:
    std::shared_ptr<internal::ModelPrs_SceneImpl> myImpl;
};

} // namespace morva

#endif
