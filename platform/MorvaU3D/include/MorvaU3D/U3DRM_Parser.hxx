// Parses the bytes of a U3D file (ECMA-363) into a U3DBase_Model.
#ifndef MorvaU3D_U3DRM_Parser_HeaderFile
#define MorvaU3D_U3DRM_Parser_HeaderFile

#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaU3D/MorvaU3D_Export.hxx>

#include <memory>

namespace morva {
namespace internal {

class U3DBase_Model;

// Reads every block of the file: the file header, modifier chains with their group,
// model, view and light nodes, shading modifiers and resource declarations, lit texture
// shaders, materials, CLOD meshes (base mesh and progressive resolution updates), line
// sets and point sets. Other blocks (textures, animation, motions, lights' and views'
// parameters, ...) are passed over by their sizes and counted in the model.
class MORVAU3D_EXPORT U3DRM_Parser
{
public:
    // The bytes must stay valid until Parse returns; the model is filled by Parse.
    U3DRM_Parser(const Base_ProgressStatus& progress, const Base_ByteView& bytes,
                 const std::shared_ptr<U3DBase_Model>& model);
    ~U3DRM_Parser();

    // True when the model has been filled. False when the bytes are not a U3D file (or
    // the progress was cancelled); the model is then left empty. Raises
    // BaseError_UnsupportedVersion for a file version that it does not read and
    // BaseError_InvalidData for a damaged file (truncated, sizes or counts beyond the data,
    // continuations of resources that were never declared).
    bool Parse();

    Base_ProgressStatus& ProgressStatus() noexcept { return myProgress; }
    void SetProgressStatus(const Base_ProgressStatus& progress) { myProgress = progress; }

    // Whether a file version is one that the parser reads: 0 (validated 1st/2nd edition
    // files), 0x00000100 (3rd edition encoders), a zero major version with any minor
    // version, and the pre-release encoders that set the top byte (0xFFxxxxxx) or a
    // negative major version.
    static bool IsSupportedVersion(std::uint32_t version) noexcept;

private:
    Base_ProgressStatus myProgress;
    Base_ByteView myBytes;
    std::shared_ptr<U3DBase_Model> myModel;
};

} // namespace internal
} // namespace morva

#endif
