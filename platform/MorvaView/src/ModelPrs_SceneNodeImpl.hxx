// The content of a scene node: its render items and display mode.
#ifndef MorvaView_ModelPrs_SceneNodeImpl_HeaderFile
#define MorvaView_ModelPrs_SceneNodeImpl_HeaderFile

#include <MorvaView/ModelPrs_DisplayMode.hxx>

#include "render/ModelPrs_RenderList.hxx"

#include <vector>

namespace morva {
namespace internal {

class ModelPrs_SceneNodeImpl
{
public:
    std::vector<ModelPrs_RenderItem> Items;
    ModelPrs_DisplayMode DisplayMode = ModelPrs_DM_Shaded;
};

} // namespace internal
} // namespace morva

#endif
