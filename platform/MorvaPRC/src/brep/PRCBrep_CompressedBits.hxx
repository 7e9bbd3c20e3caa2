// The value forms of compressed B-rep data: fixed-width unsigned and signed values, counts
// preceded by their width, quantised points.
#ifndef MorvaPRC_PRCBrep_CompressedBits_HeaderFile
#define MorvaPRC_PRCBrep_CompressedBits_HeaderFile

#include "bitstream/PRCBase_BitReader.hxx"
#include "reading/PRCRM_Vector3.hxx"

#include <cstdint>

namespace morva {
namespace internal {

class PRCBrep_CompressedBits
{
public:
    explicit PRCBrep_CompressedBits(PRCBase_BitReader& bits) : myBits(bits) {}

    PRCBase_BitReader& Bits() const noexcept { return myBits; }

    // `count` bits, most significant first (none: 0).
    std::uint32_t ReadUnsigned(std::uint32_t count) const;
    // Sign and magnitude: one sign bit (1 = negative), then count - 1 magnitude bits.
    std::int64_t ReadSigned(std::uint32_t count) const;
    // A 5-bit width, then a value of that width.
    std::uint32_t ReadWidthThenUnsigned() const;
    // A point: a 6-bit width; beyond 30 three doubles, else three signed values of that
    // width in steps of `step`.
    PRCRM_Vector3 ReadPoint(double step) const { return ReadPointOfWidth(ReadUnsigned(6), step); }
    PRCRM_Vector3 ReadPointOfWidth(std::uint32_t width, double step) const;

private:
    PRCBase_BitReader& myBits;
};

} // namespace internal
} // namespace morva

#endif
