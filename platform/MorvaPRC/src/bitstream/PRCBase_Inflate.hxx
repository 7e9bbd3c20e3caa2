// Inflates the zlib streams of a PRC file into memory, within one output budget for the file.
#ifndef MorvaPRC_PRCBase_Inflate_HeaderFile
#define MorvaPRC_PRCBase_Inflate_HeaderFile

#include <cstddef>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCBase_Inflate
{
public:
    // zlib cannot expand data more than about 1032 times; anything beyond is not genuine.
    static constexpr std::size_t MaxRatio = 1100;
    static constexpr std::size_t MaxOutput = std::size_t(1) << 30;

    // The inflated bytes that all sections of a PRC stream of `streamSize` bytes may give
    // together: min(streamSize * MaxRatio, MaxOutput). One budget for the whole stream, so
    // that many sections cannot each take the bound.
    static std::size_t BudgetFor(std::size_t streamSize) noexcept;

    // Inflates `size` bytes (a zlib stream, possibly followed by other data) and takes
    // what it gave from `budget`. Raises BaseError_InvalidData naming `what` when the data
    // are not a zlib stream or inflate to more than the budget left. A stream cut short
    // gives what it holds.
    static std::vector<unsigned char> Run(const unsigned char* data, std::size_t size, const std::string& what,
                                          std::size_t& budget);
};

} // namespace internal
} // namespace morva

#endif
