// Runs the U3D library's writer on the model and removes its temporary file after use.
#include "X3DPDFModelWG/X3DPDFModelWG_U3DHelper.hxx"

#include <MorvaCore/Base_Helper.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include <cstdio>

namespace morva {
namespace internal {

X3DPDFModelWG_U3DHelper::X3DPDFModelWG_U3DHelper(const ModelData_Model& theModel,
                                                 const Base_UTF16String& thePath,
                                                 const Base_ProgressStatus& theProgress)
    : model(&theModel), path(thePath), written(false), progress(&theProgress)
{}

X3DPDFModelWG_U3DHelper::~X3DPDFModelWG_U3DHelper()
{
    if (written) {
        // A file that cannot be removed stays; the conversion has its bytes already.
        const Base_String utf8 = path.ToUTF8();
        static_cast<void>(std::remove(utf8.Data()));
    }
}

void AssignCommonWriterSettings(U3D_WriterParameters& target, const X3DPDF_WriterParameters& source)
{
    // The implicit assignment of the common part copies every member in declaration
    // order; the metadata std::shared_ptr is shared by it, not deep-copied.
    static_cast<Base_WriterParametersImpl&>(*target.Impl()) =
        static_cast<const Base_WriterParametersImpl&>(*source.Impl());
}

std::string GenerateU3DData(const ModelData_Model& model, const X3DPDF_WriterParameters& parameters,
                            const Base_ProgressStatus& progress)
{
    // A folder of this call only: writers on other threads use the same file name.
    const Base_TempFolder folder;
    return GenerateU3DDataWith<U3D_Writer>(model, parameters, progress, folder.Path());
}

} // namespace internal
} // namespace morva
