// A viewport that renders a scene in software into JPEG pictures.
#include <MorvaView/ModelPrs_OffscreenViewPort.hxx>
#include <MorvaView/ModelPrs_SceneImpl.hxx>

#include <MorvaCore/Base_Exception.hxx>

#include "ModelPrs_OffscreenViewPortImpl.hxx"
#include "ModelPrs_SceneDisplayData.hxx"
#include "render/ModelPrs_JpegEncoder.hxx"

#include <cstdio>
#include <string>

namespace morva {

// Keeps a viewport's size, camera, background and scene handle in one shared state object and
// turns them into a JPEG file on request. The setters store their values there, but a new position
// or projection type reaches the camera only in FitAll. Resize has to come before AttachToScene,
// which refuses a viewport without a size. GrabToImage then renders, encodes the picture in memory
// and writes it out.
static_assert(ModelPrs_OffscreenViewPort::MaxSize == internal::ModelPrs_Rasterizer::MaxSize,
              "the viewport accepts what the rasterizer draws");

namespace internal {

void ModelPrs_OffscreenViewPortImpl::FitAll()
{
    Camera.SetPosition(Position);
    Camera.Perspective = Projection == ModelPrs_CPT_Perspective;
    if (!Scene || Width == 0 || Height == 0) {
        return;
    }
    // The division is done in double: 800 x 600 gives an aspect of about 1.333, where integer
    // division would give 1.
    Camera.FitAll(Scene->Impl()->DisplayData().List, double(Width) / double(Height));
    Fitted = true;
}

ModelPrs_Image ModelPrs_OffscreenViewPortImpl::Render()
{
    if (!Scene || Width == 0 || Height == 0) {
        return {};
    }
    // Attaching a scene clears Fitted and FitAll sets it, so later pictures of the same scene keep
    // the camera even when the scene was updated or the viewport resized in between.
    if (!Fitted) {
        FitAll();
    }
    const ModelData_Color c = Background.Color();
    // The display data are read at each call, so a scene update shows in the next picture without
    // attaching again.
    return ModelPrs_Rasterizer(Supersampling)
        .Render(Scene->Impl()->DisplayData().List, Camera, Width, Height, {c.R(), c.G(), c.B(), 1.f});
}

} // namespace internal

ModelPrs_OffscreenViewPort::ModelPrs_OffscreenViewPort()
    : myImpl(std::make_shared<internal::ModelPrs_OffscreenViewPortImpl>())
{
}

void ModelPrs_OffscreenViewPort::Resize(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > MaxSize || height > MaxSize) {
        throw BaseError_InvalidArgument("ModelPrs_OffscreenViewPort::Resize: expected a size from 1 x 1 to " +
                                        std::to_string(MaxSize) + " x " + std::to_string(MaxSize) + ", found " +
                                        std::to_string(width) + " x " + std::to_string(height));
    }
    myImpl->Width = width;
    myImpl->Height = height;
}

std::uint32_t ModelPrs_OffscreenViewPort::Width() const
{
    return myImpl->Width;
}

std::uint32_t ModelPrs_OffscreenViewPort::Height() const
{
    return myImpl->Height;
}

void ModelPrs_OffscreenViewPort::SetCameraProjectionType(ModelPrs_CameraProjectionType type)
{
    if (type != ModelPrs_CPT_Orthographic && type != ModelPrs_CPT_Perspective) {
        throw BaseError_InvalidArgument(
            "ModelPrs_OffscreenViewPort::SetCameraProjectionType: expected 0 (orthographic) or 1 (perspective), found " +
            std::to_string(static_cast<int>(type)));
    }
    myImpl->Projection = type;
}

void ModelPrs_OffscreenViewPort::SetCameraPositionType(ModelPrs_CameraPositionType type)
{
    const int value = static_cast<int>(type);
    // The range test relies on the enumerators running without gaps from 0 to 25, so 26 is
    // refused. A position added after the last one needs a new bound here and in the message.
    if (value < ModelPrs_CMT_Front || value > ModelPrs_CMT_BackRightBottom) {
        throw BaseError_InvalidArgument(
            "ModelPrs_OffscreenViewPort::SetCameraPositionType: expected a position type from 0 to 25, found " +
            std::to_string(value));
    }
    myImpl->Position = type;
}

ModelPrs_CameraProjectionType ModelPrs_OffscreenViewPort::CameraProjectionType() const
{
    return myImpl->Projection;
}

ModelPrs_CameraPositionType ModelPrs_OffscreenViewPort::CameraPositionType() const
{
    return myImpl->Position;
}

void ModelPrs_OffscreenViewPort::SetBackgroundStyle(const ModelPrs_BackgroundStyle& style)
{
    myImpl->Background = style;
}

ModelPrs_BackgroundStyle ModelPrs_OffscreenViewPort::BackgroundStyle() const
{
    return myImpl->Background;
}

bool ModelPrs_OffscreenViewPort::AttachToScene(const ModelPrs_Scene& scene)
{
    if (myImpl->Width == 0 || myImpl->Height == 0) {
        return false;
    }
    myImpl->Scene = std::make_unique<ModelPrs_Scene>(scene);
    myImpl->Fitted = false;
    return true;
}

void ModelPrs_OffscreenViewPort::FitAll()
{
    myImpl->FitAll();
}

bool ModelPrs_OffscreenViewPort::GrabToImage(const Base_UTF16String& path)
{
    const internal::ModelPrs_Image image = myImpl->Render();
    if (image.Pixels.empty()) {
        return false;
    }
    // Encoding comes before fopen, which empties an existing file: if the encoder throws, the old
    // picture survives and no open file is left behind.
    const std::string bytes = internal::ModelPrs_JpegEncoder::Encode(image);
    std::FILE* file = std::fopen(path.ToUTF8().Data(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write, so the handle is released. fclose also flushes buffered
    // bytes, so its failure counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace morva
