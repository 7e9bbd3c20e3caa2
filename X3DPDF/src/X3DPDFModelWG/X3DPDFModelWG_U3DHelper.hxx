// The model as the bytes of a U3D file, made by the U3D library's writer through a temporary file.
#ifndef X3DPDFModelWG_U3DHelper_HeaderFile
#define X3DPDFModelWG_U3DHelper_HeaderFile

#include "X3DPDF/X3DPDF_WriterParameters.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_FileBytes.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaU3D/U3D_WriterParameters.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <string>

namespace morva {

class ModelData_Model;

namespace internal {

// The state of one conversion. It owns the temporary file: when the U3D writer reported
// the file as written, destroying the object removes it, on every way out of the
// conversion, exceptions included. A file that was not reported as written is left alone.
struct X3DPDFModelWG_U3DHelper
{
    // The file name inside the temporary folder; the same on every call.
    static constexpr const char* TempFileName = "U3DtempModel.u3d";

    X3DPDFModelWG_U3DHelper(const ModelData_Model& theModel, const Base_UTF16String& thePath,
                            const Base_ProgressStatus& theProgress);
    ~X3DPDFModelWG_U3DHelper();
    X3DPDFModelWG_U3DHelper(const X3DPDFModelWG_U3DHelper&) = delete;
    X3DPDFModelWG_U3DHelper& operator=(const X3DPDFModelWG_U3DHelper&) = delete;

    // Not owned.
    const ModelData_Model* model;
    // Full path of the temporary file.
    Base_UTF16String path;
    // Set only when the U3D writer's WriteFile returned true.
    bool written;
    // The calling writer's status; not owned.
    const Base_ProgressStatus* progress;
    // The settings handed to the U3D writer (shared with it, not copied).
    U3D_WriterParameters parameters;
};

// Gives the U3D settings the common writer settings of the 3D PDF settings, member by
// member: flags, numbers and texts by value, the metadata handle shared. The 3D PDF page
// settings are not passed on, and what the U3D library adds keeps its value.
MORVAX3DPDF_EXPORT void AssignCommonWriterSettings(U3D_WriterParameters& target,
                                                   const X3DPDF_WriterParameters& source);

// The conversion with the writer type and the temporary folder given, so that tests can
// put a writer of their own in place of the U3D library's. `Writer` offers what U3D_Writer
// offers: a default constructor, ProgressStatus(), Parameters(), Transfer(model) and
// WriteFile(path).
template <typename Writer>
std::string GenerateU3DDataWith(const ModelData_Model& model, const X3DPDF_WriterParameters& parameters,
                                const Base_ProgressStatus& progress, const Base_UTF16String& tempFolder)
{
    X3DPDFModelWG_U3DHelper helper(model, tempFolder + Base_UTF16String(X3DPDFModelWG_U3DHelper::TempFileName),
                                   progress);
    AssignCommonWriterSettings(helper.parameters, parameters);

    // An empty folder path would put the file into the current folder.
    if (helper.progress->WasCanceled() || tempFolder.IsEmpty()) {
        return std::string();
    }

    bool succeeded = false;
    {
        // The U3D writer's own usage events are not recorded: the conversion is part of
        // this writer's event. Destroyed in reverse order: writer, sentry, token.
        Base_AnalyticsEventToken token = Base_AnalyticsCollector::GlobalInstance().StartBlocker();
        const Base_AnalyticsCollector::Sentry sentry(token);
        Writer writer;
        writer.ProgressStatus() = *helper.progress;
        writer.Parameters() = helper.parameters;
        if (writer.Transfer(*helper.model) && writer.WriteFile(helper.path)) {
            helper.written = true;
            succeeded = true;
        }
    }
    if (!succeeded) {
        return std::string();
    }
    return ReadFileBytes(helper.path);
}

// The bytes of the U3D file that the U3D library writes for the model, with the common
// writer settings of `parameters` and the caller's progress status; empty when the
// status was cancelled, the temporary folder could not be made (the reason is logged at
// the error level), or the U3D writer failed. The file is written in a fresh folder of
// the call inside the core's temporary folder, so calls on several threads never meet.
MORVAX3DPDF_EXPORT std::string GenerateU3DData(const ModelData_Model& model,
                                               const X3DPDF_WriterParameters& parameters,
                                               const Base_ProgressStatus& progress);

} // namespace internal
} // namespace morva

#endif
