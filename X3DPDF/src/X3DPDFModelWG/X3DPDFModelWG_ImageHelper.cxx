// The preview picture of a model through a temporary JPEG file of the view library.
#include "X3DPDFModelWG/X3DPDFModelWG_ImageHelper.hxx"

#include <MorvaCore/Base_Helper.hxx>

#include <cstdio>

namespace morva {
namespace internal {

// Renders a model into a temporary JPEG file and returns the bytes, tying the file's life to a
// helper object. GeneratePreviewData supplies the real view classes and the temporary folder; the
// template in the header makes the helper, renders, and reads the file back before the helper's
// destructor removes it. The helper keeps only the addresses of the model and the progress status,
// so both must outlive it.
X3DPDFModelWG_ImageHelper::X3DPDFModelWG_ImageHelper(const ModelData_Model& theModel, std::int32_t theWidth,
                                                     std::int32_t theHeight, const Base_UTF16String& thePath,
                                                     const Base_ProgressStatus& theProgress)
    : model(&theModel), width(theWidth), height(theHeight), path(thePath), written(false), progress(&theProgress)
{}

X3DPDFModelWG_ImageHelper::~X3DPDFModelWG_ImageHelper()
{
    if (written) {
        // A file that cannot be removed stays; the preview has its bytes already.
        const Base_String utf8 = path.ToUTF8();
        // The named string keeps the buffer behind Data() alive during the call.
        static_cast<void>(std::remove(utf8.Data()));
    }
}

bool X3DPDFModelWG_ImageHelper::TempImageWrite(ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                                               ModelPrs_CameraProjectionType projection,
                                               ModelPrs_CameraPositionType position, ModelData_Color background)
{
    return TempImageWriteWith<X3DPDFModelWG_ViewLayer>(mask, mode, projection, position, background);
}

std::string GeneratePreviewData(const ModelData_Model& model, int width, int height, const Base_ProgressStatus& progress,
                                ModelData_RepresentationMask mask, ModelPrs_DisplayMode mode,
                                ModelPrs_CameraProjectionType projection, ModelPrs_CameraPositionType position,
                                const ModelData_Color& background)
{
    // A folder of this call only: previews on other threads use the same file name.
    const Base_TempFolder folder;
    return GeneratePreviewDataWith<X3DPDFModelWG_ViewLayer>(model, width, height, progress, mask, mode, projection,
                                                            position, background, folder.Path());
}

} // namespace internal
} // namespace morva
