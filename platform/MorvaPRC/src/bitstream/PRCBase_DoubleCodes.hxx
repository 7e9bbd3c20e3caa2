// The PRC table of frequent double values and exponent codes used by the double encoding.
#ifndef MorvaPRC_PRCBase_DoubleCodes_HeaderFile
#define MorvaPRC_PRCBase_DoubleCodes_HeaderFile

#include <cstddef>
#include <cstdint>

namespace morva {
namespace internal {

struct PRCBase_DoubleCode
{
    unsigned Length;     // code length in bits
    std::uint32_t Code;  // code bits, right-aligned
    bool IsExponent;     // true: the value gives the exponent, a mantissa may follow
    std::uint32_t High;  // high word of the IEEE-754 value
    std::uint32_t Low;   // low word of the IEEE-754 value
};

class PRCBase_DoubleCodes
{
public:
    static constexpr unsigned MaxCodeLength = 22;
    // The entry with exactly this code, or null.
    static const PRCBase_DoubleCode* Find(unsigned length, std::uint32_t code) noexcept;
    static std::size_t Size() noexcept;
};

} // namespace internal
} // namespace morva

#endif
