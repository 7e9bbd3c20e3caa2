// Inflates one zlib stream of a PRC file into memory, with a bound on the output size.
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

    // Inflates `size` bytes (a zlib stream, possibly followed by other data). Raises
    // BaseError_InvalidData naming `what` when the data are not a zlib stream or inflate to
    // more than min(size * MaxRatio, MaxOutput) bytes. A stream cut short gives what it holds.
    static std::vector<unsigned char> Run(const unsigned char* data, std::size_t size, const std::string& what);
};

} // namespace internal
} // namespace morva

#endif
