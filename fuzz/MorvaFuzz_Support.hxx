// What every fuzz target shares: the logger kept quiet, so that a run shows only findings.
#ifndef MorvaFuzz_Support_HeaderFile
#define MorvaFuzz_Support_HeaderFile

#include <MorvaCore/Base_Logger.hxx>

#include <cstddef>
#include <cstdint>

namespace morva {
namespace fuzz {

// Damaged input makes the readers log warnings by design; a fuzz run drops them.
inline void QuietLogger()
{
    static const bool theQuiet = [] {
        Base_Logger::GlobalInstance().SetSink(
            [](Base_Logger::Level, const std::string&, const Base_LoggerLocationInfo&) {});
        return true;
    }();
    (void)theQuiet;
}

} // namespace fuzz
} // namespace morva

// Each target defines the libFuzzer entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#endif
