// Parser of a PRC stream (ISO 14739-1) into a PRCBase_Model.
#ifndef MorvaPRC_PRCRM_Parser_HeaderFile
#define MorvaPRC_PRCRM_Parser_HeaderFile

#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaPRC/MorvaPRC_Export.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>

#include <cstdint>
#include <memory>

namespace morva {
namespace internal {

class MORVAPRC_EXPORT PRCRM_Parser
{
public:
    // The range of "minimal version for read" values that the parser reads; the authoring
    // version only selects version-dependent fields and is not limited.
    static constexpr std::uint32_t OldestVersion = 7000;
    static constexpr std::uint32_t NewestVersion = 8137;

    // The bytes must outlive the parser.
    explicit PRCRM_Parser(const Base_ByteView& bytes);
    ~PRCRM_Parser();

    // The parsed model, or an empty handle when the bytes are not PRC or do not parse.
    // Raises BaseError_UnsupportedVersion for a minimal-read version outside
    // [OldestVersion, NewestVersion]. Sections after the first damaged one are still tried;
    // the model keeps what was read.
    std::shared_ptr<PRCBase_Model> Parse();

    Base_ProgressStatus& ProgressStatus() noexcept { return myProgress; }
    void SetProgressStatus(const Base_ProgressStatus& progress) { myProgress = progress; }

private:
    Base_ByteView myBytes;
    std::shared_ptr<PRCBase_Model> myModel;
    Base_ProgressStatus myProgress;
};

} // namespace internal
} // namespace morva

#endif
