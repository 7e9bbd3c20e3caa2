// The object behind a presentation scene: its root nodes and their display data.
#ifndef MorvaView_ModelPrs_SceneImpl_HeaderFile
#define MorvaView_ModelPrs_SceneImpl_HeaderFile

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaView/ModelPrs_SceneNode.hxx>
#include <MorvaView/MorvaView_Export.hxx>

#include <memory>
#include <vector>

namespace morva {
namespace internal {

struct ModelPrs_SceneDisplayData;

// Made by the caller (with morva_malloc, or through Base_New) and handed to a ModelPrs_Scene,
// which destroys it with Base_Delete.
class MORVAVIEW_EXPORT ModelPrs_SceneImpl
{
public:
    ModelPrs_SceneImpl();
    ~ModelPrs_SceneImpl();
    ModelPrs_SceneImpl(const ModelPrs_SceneImpl&) = delete;
    ModelPrs_SceneImpl& operator=(const ModelPrs_SceneImpl&) = delete;

    void AddRoot(const ModelPrs_SceneNode& node);
    const std::vector<ModelPrs_SceneNode>& Roots() const noexcept { return myRoots; }

    // Takes the current content and display modes of the roots as what viewports draw.
    void Update(const Base_ProgressStatus& progress);
    // What the last update took (empty before the first).
    const ModelPrs_SceneDisplayData& DisplayData() const noexcept { return *myDisplay; }

private:
    std::vector<ModelPrs_SceneNode> myRoots;
    std::unique_ptr<ModelPrs_SceneDisplayData> myDisplay;
};

} // namespace internal
} // namespace morva

#endif
