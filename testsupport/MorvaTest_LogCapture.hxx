// Collects what the core's logger is told while it lives, so that tests can check it and
// nothing reaches standard error meanwhile.
#ifndef MorvaTest_LogCapture_HeaderFile
#define MorvaTest_LogCapture_HeaderFile

#include <MorvaCore/Base_Logger.hxx>

#include <string>
#include <utility>
#include <vector>

namespace morva {
namespace testsupport {

struct LogCapture
{
    LogCapture()
    {
        Base_Logger::GlobalInstance().SetSink(
            [this](Base_Logger::Level level, const std::string& text, const Base_LoggerLocationInfo&) {
                messages.emplace_back(level, text);
                if (level == Base_Logger::Warning) {
                    Warnings.push_back(text);
                }
            });
    }
    ~LogCapture() { Base_Logger::GlobalInstance().SetSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every message with its level, in order.
    std::vector<std::pair<Base_Logger::Level, std::string>> messages;
    // The texts of the warnings.
    std::vector<std::string> Warnings;
};

} // namespace testsupport
} // namespace morva

#endif
