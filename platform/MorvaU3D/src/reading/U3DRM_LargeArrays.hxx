// Growing the arrays of a mesh being decoded, which reach tens of megabytes and are read at
// random places: backed by large pages, a random read seldom also misses the address
// translation caches.
#ifndef MorvaU3D_U3DRM_LargeArrays_HeaderFile
#define MorvaU3D_U3DRM_LargeArrays_HeaderFile

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace morva {
namespace internal {
namespace U3DRM_LargeArrays {

// Asks the system to back the untouched pages of an array of several megabytes with large
// pages; a hint that changes nothing where the system has none.
void AdviseLargePages(void* data, std::size_t bytes) noexcept;

// Room for extra more elements, at least doubling the capacity: pieces that each reserve
// their own share still grow the vector geometrically. The new storage is advised before
// the elements move in, while none of its pages is touched yet.
template <typename T>
void ReserveMore(std::vector<T>& v, std::size_t extra)
{
    const std::size_t needed = v.size() + extra;
    if (needed <= v.capacity()) {
        return;
    }
    std::vector<T> grown;
    grown.reserve(std::max(needed, 2 * v.capacity()));
    AdviseLargePages(grown.data(), grown.capacity() * sizeof(T));
    grown.insert(grown.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(grown);
}

} // namespace U3DRM_LargeArrays
} // namespace internal
} // namespace morva

#endif
