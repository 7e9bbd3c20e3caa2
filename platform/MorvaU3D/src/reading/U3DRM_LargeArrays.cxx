// Growing the arrays of a mesh being decoded.
#include "U3DRM_LargeArrays.hxx"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morva {
namespace internal {
namespace U3DRM_LargeArrays {

void AdviseLargePages(void* data, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Smaller arrays would not fill the two large pages that make the hint worth a call.
    constexpr std::size_t theLeastBytes = std::size_t(4) << 20;
    constexpr std::uintptr_t thePage = 4096;
    if (data == nullptr || bytes < theLeastBytes) {
        return;
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + thePage - 1) & ~(thePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(thePage - 1);
    // A refusal (an old kernel, large pages turned off) leaves ordinary pages: nothing to report.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace U3DRM_LargeArrays
} // namespace internal
} // namespace morva
