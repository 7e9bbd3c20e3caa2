// The decoded-size bound of a stream from its stored size.
#include "reading/X3DPDFRM_DecodeLimits.hxx"

#include <algorithm>
#include <limits>

namespace morva {
namespace internal {

std::uint64_t X3DPDFRM_DecodeLimits::LimitFor(std::uint64_t storedBytes) const noexcept
{
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t byRatio = (MaxRatio != 0 && storedBytes > most / MaxRatio) ? most : storedBytes * MaxRatio;
    return std::min(MaxDecodedBytes, std::max(RatioFloor, byRatio));
}

} // namespace internal
} // namespace morva
