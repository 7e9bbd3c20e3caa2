// A few flags per position that last for one resolution update of a progressive mesh: the
// update asks "is this position already among the candidates", "the third position of a new
// face", "a corner of a face that moved" in one load instead of searching lists. Each update
// starts with every flag clear without visiting the positions the previous one marked: a mark
// counts only when it carries the present update's stamp, kept above the flag bits.
#ifndef MorvaU3D_U3DRM_PositionFlags_HeaderFile
#define MorvaU3D_U3DRM_PositionFlags_HeaderFile

#include "U3DRM_DecoderSupport.hxx"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class U3DRM_PositionFlags
{
public:
    static constexpr unsigned FlagBits = 5;

    void ReserveMore(std::size_t positions) { U3DRM_Support::ReserveMore(myMarks, positions); }
    // Room for positions below count.
    void Cover(std::size_t count)
    {
        if (myMarks.size() < count) {
            myMarks.resize(count, 0);
        }
    }
    // Clears every flag.
    void NextUpdate()
    {
        myStamp += 1u << FlagBits;
        if (myStamp == 0) {
            // The stamps have run out: marks of every age would look current.
            std::fill(myMarks.begin(), myMarks.end(), 0u);
            myStamp = 1u << FlagBits;
        }
    }
    // A mark below the stamp is from an earlier update; a current one lies within the flag bits above it.
    std::uint32_t Get(std::uint32_t position) const noexcept
    {
        return std::max(myMarks[position], myStamp) - myStamp;
    }
    void Set(std::uint32_t position, std::uint32_t flags) noexcept
    {
        myMarks[position] = std::max(myMarks[position], myStamp) | flags;
    }

private:
    std::vector<std::uint32_t> myMarks;
    std::uint32_t myStamp = 0;
};

} // namespace internal
} // namespace morva

#endif
