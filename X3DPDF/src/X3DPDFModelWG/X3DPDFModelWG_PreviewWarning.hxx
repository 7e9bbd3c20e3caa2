// The warning logged when no preview image was made.
#ifndef X3DPDFModelWG_PreviewWarning_HeaderFile
#define X3DPDFModelWG_PreviewWarning_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>

namespace morva {
namespace internal {

// The text of the warning.
MORVAX3DPDF_EXPORT extern const char* const PreviewWarningText;

// Logs PreviewWarningText at the warning level (3) of the global logger, when the logger
// accepts that level, with the location: the calling source file's name (without its
// folders), the function's signature text and the line.
MORVAX3DPDF_EXPORT void LogPreviewWarning(const char* signature, std::int32_t line,
                                          const char* file = __builtin_FILE());

} // namespace internal
} // namespace morva

#endif
