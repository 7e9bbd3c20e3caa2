// The elements that use each position of a resource being decoded, read largest element
// index first. Most positions are used by a handful of elements: those lists live inline, in
// one 32-byte slot per position, so that a progressive update touches one cache line per
// position instead of a list header and a separate block; longer lists move to an overflow
// vector of their own. Each list is stored smallest first: a new element is always the
// largest yet, and joins at the end without moving the others.
#ifndef MorvaU3D_U3DRM_ElementLists_HeaderFile
#define MorvaU3D_U3DRM_ElementLists_HeaderFile

#include "U3DRM_LargeArrays.hxx"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace morva {
namespace internal {

class U3DRM_ElementLists
{
public:
    // The elements at one position, largest first.
    struct View
    {
        const std::uint32_t* First; // the smallest; the stored order is the reverse of the view's
        std::size_t Count;
        using Iterator = std::reverse_iterator<const std::uint32_t*>;
        Iterator begin() const noexcept { return Iterator(First + Count); }
        Iterator end() const noexcept { return Iterator(First); }
        std::size_t size() const noexcept { return Count; }
        bool empty() const noexcept { return Count == 0; }
    };

    void Clear()
    {
        mySlots.clear();
        myOverflow.clear();
        myFree.clear();
    }
    // As many empty lists as positions.
    void Assign(std::size_t positions)
    {
        Clear();
        mySlots.resize(positions);
    }
    void ReserveMore(std::size_t positions) { U3DRM_LargeArrays::ReserveMore(mySlots, positions); }
    // One more position, with an empty list.
    void AddPosition() { mySlots.emplace_back(); }
    std::size_t Size() const noexcept { return mySlots.size(); }

    View At(std::uint32_t position) const noexcept
    {
        const Slot& s = mySlots[position];
        return {s.Count <= theInline ? s.Items : myOverflow[s.Items[0]].data(), s.Count};
    }

    // Asks the processor to load a position's slot ahead of its use.
    void Prefetch(std::uint32_t position) const noexcept
    {
        if (position < mySlots.size()) {
            __builtin_prefetch(&mySlots[position]);
        }
    }

    // Adds an element not smaller than any in the list; one equal to the largest is there already.
    void AppendLargest(std::uint32_t position, std::uint32_t element)
    {
        Slot& s = mySlots[position];
        if (s.Count < theInline) {
            if (s.Count == 0 || s.Items[s.Count - 1] != element) {
                s.Items[s.Count++] = element;
            }
            return;
        }
        if (Items(s)[s.Count - 1] != element) {
            Grow(s)[s.Count - 1] = element;
        }
    }

    // Makes the list the count elements at largestFirst, which must not point into the lists.
    void Replace(std::uint32_t position, const std::uint32_t* largestFirst, std::size_t count)
    {
        Slot& s = mySlots[position];
        std::uint32_t* items = s.Items;
        if (count > theInline) {
            const std::uint32_t spill = s.Count > theInline ? s.Items[0] : TakeOverflow();
            myOverflow[spill].resize(count);
            items = myOverflow[spill].data();
            s.Items[0] = spill;
        } else if (s.Count > theInline) {
            ReleaseOverflow(s.Items[0]);
        }
        std::reverse_copy(largestFirst, largestFirst + count, items);
        s.Count = static_cast<std::uint32_t>(count);
    }

    // Removes an element from the list, if present.
    void Remove(std::uint32_t position, std::uint32_t element)
    {
        Slot& s = mySlots[position];
        std::uint32_t* items = Items(s);
        std::uint32_t* end = items + s.Count;
        std::uint32_t* at = std::find(items, end, element);
        if (at == end) {
            return;
        }
        std::copy(at + 1, end, at);
        --s.Count;
        if (s.Count == theInline) {
            // Back inline; the overflow vector is kept for the next list that outgrows its slot.
            const std::uint32_t spill = s.Items[0];
            std::copy(myOverflow[spill].begin(), myOverflow[spill].begin() + theInline, s.Items);
            ReleaseOverflow(spill);
        } else if (s.Count > theInline) {
            myOverflow[s.Items[0]].pop_back();
        }
    }

private:
    static constexpr std::uint32_t theInline = 7;
    struct Slot
    {
        std::uint32_t Count = 0;
        // The elements while Count <= theInline, else Items[0] is the overflow vector's index.
        std::uint32_t Items[theInline] = {};
    };

    std::uint32_t* Items(Slot& s) noexcept { return s.Count <= theInline ? s.Items : myOverflow[s.Items[0]].data(); }

    std::uint32_t TakeOverflow()
    {
        if (!myFree.empty()) {
            const std::uint32_t spill = myFree.back();
            myFree.pop_back();
            return spill;
        }
        myOverflow.emplace_back();
        return static_cast<std::uint32_t>(myOverflow.size() - 1);
    }
    void ReleaseOverflow(std::uint32_t spill)
    {
        myOverflow[spill].clear();
        myFree.push_back(spill);
    }

    // Makes room for one more element at the end of a full slot's list and returns the elements.
    std::uint32_t* Grow(Slot& s)
    {
        if (s.Count == theInline) {
            const std::uint32_t spill = TakeOverflow();
            myOverflow[spill].assign(s.Items, s.Items + theInline);
            s.Items[0] = spill;
        }
        myOverflow[s.Items[0]].push_back(0);
        ++s.Count;
        return myOverflow[s.Items[0]].data();
    }

    std::vector<Slot> mySlots;
    std::vector<std::vector<std::uint32_t>> myOverflow;
    std::vector<std::uint32_t> myFree; // overflow vectors not in use
};

} // namespace internal
} // namespace morva

#endif
