// Shared helpers of the PRC tests: sample files read in place.
#ifndef MorvaPRC_PRCTestHelpers_HeaderFile
#define MorvaPRC_PRCTestHelpers_HeaderFile

#include "MorvaTest_Files.hxx"

#include <fstream>
#include <iterator>
#include <string>

namespace morva {
namespace internal {
namespace test {

inline std::string SamplePath(const std::string& relative)
{
    return std::string(MORVA_SAMPLES_DIR) + "/" + relative;
}

// The whole file, or an empty string when it cannot be read.
inline std::string ReadSample(const std::string& relative)
{
    return morva::testsupport::ReadBytes(SamplePath(relative));
}

} // namespace test
} // namespace internal
} // namespace morva

#define PRC_READ_SAMPLE_OR_SKIP(variable, relative)                                                  \
    const std::string variable = ::morva::internal::test::ReadSample(relative);                      \
    if (variable.empty()) {                                                                          \
        GTEST_SKIP() << "sample " << ::morva::internal::test::SamplePath(relative) << " not found"; \
    }

#endif
