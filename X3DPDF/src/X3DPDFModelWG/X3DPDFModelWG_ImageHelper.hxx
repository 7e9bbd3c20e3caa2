// The preview picture of a model: rendered off-screen by the view library into a temporary
// JPEG file, read back as bytes, and the file removed.
#ifndef X3DPDFModelWG_ImageHelper_HeaderFile
#define X3DPDFModelWG_ImageHelper_HeaderFile

#include "X3DPDFModelWG/X3DPDFModelWG_FileBytes.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_PreviewWarning.hxx"

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/ModelData_Color.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaView/ModelPrs_BackgroundStyle.hxx>
#include <MorvaView/ModelPrs_CameraPositionType.hxx>
#include <MorvaView/ModelPrs_CameraProjectionType.hxx>
#include <MorvaView/ModelPrs_DisplayMode.hxx>
#include <MorvaView/ModelPrs_OffscreenViewPort.hxx>
#include <MorvaView/ModelPrs_Scene.hxx>
#include <MorvaView/ModelPrs_SceneImpl.hxx>
#include <MorvaView/ModelPrs_SceneNodeFactory.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>
#include <string>

namespace morva {

class ModelData_Model;

namespace internal {

// The view library's classes as the preview uses them. Tests put stand-ins of their own in
// place of this set.
struct X3DPDFModelWG_ViewLayer
{
    using SceneNodeFactory = ModelPrs_SceneNodeFactory;
    using SceneImpl = ModelPrs_SceneImpl;
    using Scene = ModelPrs_Scene;
    using OffscreenViewPort = ModelPrs_OffscreenViewPort;
    using BackgroundStyle = ModelPrs_BackgroundStyle;

    // A scene implementation object in memory from morva_malloc; std::bad_alloc when there is none.
    static SceneImpl* NewSceneImpl() { return Base_New<SceneImpl>(); }
};

// One preview job. It owns the temporary image file: when TempImageWrite reported the file
// as written, destroying the object removes it, on every way out of the function that made
// the object, exceptions included. A file that was not reported as written is left alone.
struct X3DPDFModelWG_ImageHelper
{
    // The file name inside the temporary folder; the same on every call.
    static constexpr const char* TempFileName = "U3DtempImage.jpg";
    // The signature text in the location of the warning logged by TempImageWrite.
    static constexpr const char* TempImageWriteSignature =
        "bool morva::internal::X3DPDFModelWG_ImageHelper::TempImageWrite(morva::ModelData_RepresentationMask, "
        "morva::ModelPrs_DisplayMode, morva::ModelPrs_CameraProjectionType, morva::ModelPrs_CameraPositionType, "
        "morva::ModelData_Color)";
    // The source line in that location.
    static constexpr std::int32_t TempImageWriteLine = 157;

    X3DPDFModelWG_ImageHelper(const ModelData_Model& theModel, std::int32_t theWidth, std::int32_t theHeight,
                              const Base_UTF16String& thePath, const Base_ProgressStatus& theProgress);
    ~X3DPDFModelWG_ImageHelper();
    X3DPDFModelWG_ImageHelper(const X3DPDFModelWG_ImageHelper&) = delete;
    X3DPDFModelWG_ImageHelper& operator=(const X3DPDFModelWG_ImageHelper&) = delete;

    // Renders the model into the file at `path`. True only when the file was written (and
    // `written` set). False at once when the progress status is cancelled; false when the
    // viewport cannot show the scene or the picture was not written. An error of the core's
    // kind (Base_Exception) is logged as the preview warning and gives false; other
    // exceptions pass.
    bool TempImageWrite(ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                        ModelPrs_CameraProjectionType projection, ModelPrs_CameraPositionType position,
                        ModelData_Color background);

    // The same with the view classes given.
    template <typename View>
    bool TempImageWriteWith(ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                            ModelPrs_CameraProjectionType projection, ModelPrs_CameraPositionType position,
                            ModelData_Color background);

    // Not owned.
    const ModelData_Model* model;
    std::int32_t width;
    std::int32_t height;
    // Full path of the temporary image file.
    Base_UTF16String path;
    // Set only when the picture was reported as written.
    bool written;
    // The calling writer's status; not owned.
    const Base_ProgressStatus* progress;
};

template <typename View>
bool X3DPDFModelWG_ImageHelper::TempImageWriteWith(ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                                                   ModelPrs_CameraProjectionType projection,
                                                   ModelPrs_CameraPositionType position,
                                                   ModelData_Color background)
{
    if (progress->WasCanceled()) {
        return false;
    }
    try {
        // Declared in the order of making, so that they are released in reverse: background
        // style, viewport, scene, node, factory.
        typename View::SceneNodeFactory factory;
        auto node = factory.CreateGraph(*model, mask);
        node.SetDisplayMode(mode);
        typename View::Scene scene(View::NewSceneImpl());
        scene.AddRoot(node);
        typename View::OffscreenViewPort viewPort;
        viewPort.Resize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        viewPort.SetCameraProjectionType(projection);
        viewPort.SetCameraPositionType(position);
        typename View::BackgroundStyle style(background);
        viewPort.SetBackgroundStyle(style);
        bool attached = false;
        try {
            attached = viewPort.AttachToScene(scene);
        } catch (...) {
            // Whatever goes wrong while attaching only ends the preview.
            return false;
        }
        if (!attached) {
            return false;
        }
        // The rendering runs to its end: the writer's status cannot cancel it.
        scene.Update(Base_ProgressStatus());
        scene.Wait();
        viewPort.FitAll();
        if (viewPort.GrabToImage(path)) {
            written = true;
            return true;
        }
        return false;
    } catch (const Base_Exception&) {
        LogPreviewWarning(TempImageWriteSignature, TempImageWriteLine, __FILE__);
        return false;
    }
}

// The preview with the view classes and the temporary folder given (see GeneratePreviewData).
template <typename View>
std::string GeneratePreviewDataWith(const ModelData_Model& model, std::int32_t width, std::int32_t height,
                                    const Base_ProgressStatus& progress, ModelData_RepresentationMask mask,
                                    ModelPrs_DisplayMode mode, ModelPrs_CameraProjectionType projection,
                                    ModelPrs_CameraPositionType position, const ModelData_Color& background,
                                    const Base_UTF16String& tempFolder)
{
    X3DPDFModelWG_ImageHelper helper(model, width, height,
                                     tempFolder + Base_UTF16String(X3DPDFModelWG_ImageHelper::TempFileName), progress);
    // An empty folder path would put the file into the current folder.
    if (tempFolder.IsEmpty()) {
        return std::string();
    }
    if (!helper.TempImageWriteWith<View>(mask, mode, projection, position, ModelData_Color(background))) {
        return std::string();
    }
    return ReadFileBytes(Base_UTF16String(helper.path));
}

// The bytes of the JPEG picture of the model that the view library renders with these
// values into the file "U3DtempImage.jpg" of a fresh folder of the call inside the core's
// temporary folder (so calls on several threads never meet); empty when no picture was made. The file is removed before the call returns (also when reading it
// fails). Exceptions other than the core's pass.
MORVAX3DPDF_EXPORT std::string GeneratePreviewData(const ModelData_Model& model, int width, int height,
                                                   const Base_ProgressStatus& progress,
                                                   ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                                                   ModelPrs_CameraProjectionType projection,
                                                   ModelPrs_CameraPositionType position,
                                                   const ModelData_Color& background);

} // namespace internal
} // namespace morva

#endif
