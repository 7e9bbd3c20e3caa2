// Shared helpers of the PRC tests: sample files read in place, and the conversion of a
// parsed stream as the reader does it.
#ifndef MorvaPRC_PRCTestHelpers_HeaderFile
#define MorvaPRC_PRCTestHelpers_HeaderFile

#include "MorvaTest_Files.hxx"

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>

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

// The product model of a parsed stream: a fresh model and progress, the converter and its
// visitor, as the reader's transfer runs them.
inline ModelData_Model ConvertParsed(PRCBase_Model& parsed)
{
    ModelData_Model model{Base_UTF16String()};
    Base_ProgressStatus progress;
    PRCModelG_ProductStructureConverter converter(model, progress, parsed);
    PRCModelG_ProductStructureVisitorWithConverter visitor(converter);
    parsed.Accept(visitor);
    return model;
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
