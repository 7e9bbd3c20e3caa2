// What a scene update hands to the viewports: the render list of all roots.
#ifndef MorvaView_ModelPrs_SceneDisplayData_HeaderFile
#define MorvaView_ModelPrs_SceneDisplayData_HeaderFile

#include "render/ModelPrs_RenderList.hxx"

namespace morva {
namespace internal {

struct ModelPrs_SceneDisplayData
{
    ModelPrs_RenderList List;
};

} // namespace internal
} // namespace morva

#endif
