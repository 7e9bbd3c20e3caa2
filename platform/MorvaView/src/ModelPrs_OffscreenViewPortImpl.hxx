// The state of an off-screen viewport and its rendering of the attached scene.
#ifndef MorvaView_ModelPrs_OffscreenViewPortImpl_HeaderFile
#define MorvaView_ModelPrs_OffscreenViewPortImpl_HeaderFile

#include <MorvaView/ModelPrs_BackgroundStyle.hxx>
#include <MorvaView/ModelPrs_CameraPositionType.hxx>
#include <MorvaView/ModelPrs_CameraProjectionType.hxx>
#include <MorvaView/ModelPrs_Scene.hxx>

#include "render/ModelPrs_Camera.hxx"
#include "render/ModelPrs_Rasterizer.hxx"

#include <memory>

namespace morva {
namespace internal {

class ModelPrs_OffscreenViewPortImpl
{
public:
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    ModelPrs_CameraProjectionType Projection = ModelPrs_CPT_Orthographic;
    ModelPrs_CameraPositionType Position = ModelPrs_CMT_FrontRightTop;
    ModelPrs_BackgroundStyle Background;
    std::unique_ptr<ModelPrs_Scene> Scene;
    ModelPrs_Camera Camera;
    bool Fitted = false;
    int Supersampling = ModelPrs_Rasterizer::DefaultSupersampling;

    ModelPrs_OffscreenViewPortImpl() { Camera.SetPosition(Position); }

    void FitAll();
    // The picture of the attached scene (an empty image when there is no scene or no size).
    ModelPrs_Image Render();
};

} // namespace internal
} // namespace morva

#endif
