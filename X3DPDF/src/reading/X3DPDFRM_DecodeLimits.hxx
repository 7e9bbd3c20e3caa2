// How far a stream of a PDF file may expand when it is decoded.
#ifndef X3DPDFRM_DecodeLimits_HeaderFile
#define X3DPDFRM_DecodeLimits_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>

namespace morva {
namespace internal {

// The bound on the decoded size of a stream: at most MaxDecodedBytes, and at most
// MaxRatio times its stored size once it passes RatioFloor. Real files stay far below:
// one Flate layer cannot expand data more than about 1032 times, so only stacked
// filters (a decompression bomb) pass the ratio, and below the floor small streams may
// expand freely.
struct X3DPDFRM_DecodeLimits
{
    static constexpr std::uint64_t DefaultMaxDecodedBytes = std::uint64_t(2) << 30; // 2 GiB
    static constexpr std::uint64_t DefaultMaxRatio = 1100;
    static constexpr std::uint64_t DefaultRatioFloor = std::uint64_t(64) << 20; // 64 MiB

    std::uint64_t MaxDecodedBytes = DefaultMaxDecodedBytes;
    std::uint64_t MaxRatio = DefaultMaxRatio;
    std::uint64_t RatioFloor = DefaultRatioFloor;

    // The most bytes that a stream of `storedBytes` may decode to.
    MORVAX3DPDF_EXPORT std::uint64_t LimitFor(std::uint64_t storedBytes) const noexcept;
};

} // namespace internal
} // namespace morva

#endif
