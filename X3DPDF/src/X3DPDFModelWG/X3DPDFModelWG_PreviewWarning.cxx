// The warning logged when no preview image was made.
#include "X3DPDFModelWG/X3DPDFModelWG_PreviewWarning.hxx"

#include <MorvaCore/Base_Logger.hxx>

#include <cstring>
#include <string>

namespace morva {
namespace internal {

// Builds one log record from a fixed text and the caller's location and hands it to the global
// logger. The level is tested before anything is formatted, so a logger that refuses it gets no
// record.
const char* const PreviewWarningText =
    "A preview image of the 3D model was not generated. The 3D data is still present.";

namespace {

// The build machine's folders stay out of the log.
std::string BaseName(const char* file)
{
    if (!file) {
        return std::string();
    }
    const char* name = file;
    // Each separator moves the start just past itself, so the last one decides: "src/a\b.cxx"
    // gives "b.cxx", a path without separators comes back whole, and one that ends in a separator
    // gives an empty name.
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return std::string(name);
}

} // namespace

void LogPreviewWarning(const char* signature, std::int32_t line, const char* file)
{
    Base_Logger& logger = Base_Logger::GlobalInstance();
    const Base_Logger::Level level = static_cast<Base_Logger::Level>(3);
    if (!logger.CanAccept(level)) {
        return;
    }
    Base_LoggerMessageBuffer buffer;
    buffer << PreviewWarningText;
    const Base_LoggerMessageConverter converter(buffer.str());
    const Base_LoggerLocationInfo location(BaseName(file), signature ? signature : "", line);
    Base_Logger::GlobalInstance().ForcedLog(level, converter.Text(), location);
}

} // namespace internal
} // namespace morva
