// A viewport that renders a scene in software, without a window, into pictures.
#ifndef MorvaView_ModelPrs_OffscreenViewPort_HeaderFile
#define MorvaView_ModelPrs_OffscreenViewPort_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaView/ModelPrs_BackgroundStyle.hxx>
#include <MorvaView/ModelPrs_CameraPositionType.hxx>
#include <MorvaView/ModelPrs_CameraProjectionType.hxx>
#include <MorvaView/ModelPrs_Scene.hxx>
#include <MorvaView/MorvaView_Export.hxx>

#include <cstdint>
#include <memory>

namespace morva {

namespace internal {
class ModelPrs_OffscreenViewPortImpl;
}

// A handle: copies share the viewport. Rendering runs on the calling thread (see
// ModelPrs_Rasterizer for the picture it makes). Defaults: no size, orthographic projection,
// the front-right-top isometric position, white background.
class MORVAVIEW_EXPORT ModelPrs_OffscreenViewPort : public Base_PublicObject
{
public:
    // Largest width or height.
    static constexpr std::uint32_t MaxSize = 8192;

    ModelPrs_OffscreenViewPort();

    // The picture size in pixels; raises BaseError_InvalidArgument for 0 or more than MaxSize.
    void Resize(std::uint32_t width, std::uint32_t height);
    std::uint32_t Width() const;
    std::uint32_t Height() const;

    // Raise BaseError_InvalidArgument for values outside their enumeration. A change of
    // either takes effect at the next FitAll.
    void SetCameraProjectionType(ModelPrs_CameraProjectionType type);
    void SetCameraPositionType(ModelPrs_CameraPositionType type);
    ModelPrs_CameraProjectionType CameraProjectionType() const;
    ModelPrs_CameraPositionType CameraPositionType() const;

    void SetBackgroundStyle(const ModelPrs_BackgroundStyle& style);
    ModelPrs_BackgroundStyle BackgroundStyle() const;

    // Shows the scene from now on. False (and nothing attached) when the viewport has no size yet.
    bool AttachToScene(const ModelPrs_Scene& scene);

    // Turns the camera to its position type and projection and moves it so that the whole
    // scene (as of its last update) fills the picture but for a margin of 5 % on each side
    // of its wider extent. Without an attached scene, or with an empty one, nothing changes.
    // A viewport that was never fitted fits itself before its first picture.
    void FitAll();

    // Renders the attached scene and writes it to the file as a baseline JPEG of the
    // viewport's size (quality 90). False when no scene is attached or the file cannot be
    // written; raises Base_Exception when the encoder fails.
    bool GrabToImage(const Base_UTF16String& path);

    const std::shared_ptr<internal::ModelPrs_OffscreenViewPortImpl>& Impl() const noexcept { return myImpl; }

private:
    std::shared_ptr<internal::ModelPrs_OffscreenViewPortImpl> myImpl;
};

} // namespace morva

#endif
