// Value forms of compressed B-rep data.
#include "brep/PRCBrep_CompressedBits.hxx"

#include <string>

namespace morva {
namespace internal {

// Reads integers and points of widths known only at run time, advancing the bit reader it shares
// with its owner; a width of 0 consumes nothing and gives 0.
std::uint32_t PRCBrep_CompressedBits::ReadUnsigned(std::uint32_t count) const
{
    if (count == 0) {
        return 0;
    }
    if (count > 32) {
        myBits.Fail("expected a compressed value of at most 32 bits, found a width of " + std::to_string(count));
    }
    return myBits.ReadBits(count);
}

std::int64_t PRCBrep_CompressedBits::ReadSigned(std::uint32_t count) const
{
    if (count == 0) {
        return 0;
    }
    const bool negative = myBits.ReadBit();
    // With count 4, bits 1011 give -3. A count of 1 holds only the sign and gives 0.
    const std::int64_t magnitude = ReadUnsigned(count - 1);
    return negative ? -magnitude : magnitude;
}

std::uint32_t PRCBrep_CompressedBits::ReadWidthThenUnsigned() const
{
    return ReadUnsigned(ReadUnsigned(5));
}

PRCRM_Vector3 PRCBrep_CompressedBits::ReadPointOfWidth(std::uint32_t width, double step) const
{
    if (width > 30) {
        const double x = myBits.ReadDouble();
        const double y = myBits.ReadDouble();
        return {x, y, myBits.ReadDouble()};
    }
    // Width 4, bits 1011 and step 0.01 give -0.03; x, y and z follow in that order.
    const double x = double(ReadSigned(width)) * step;
    const double y = double(ReadSigned(width)) * step;
    return {x, y, double(ReadSigned(width)) * step};
}

} // namespace internal
} // namespace morva
