// The elements that use each position of a resource being decoded, largest element index
// first. Most positions are used by a handful of elements: those lists live inline, in one
// 32-byte slot per position, so that a progressive update touches one cache line per
// position instead of a list header and a separate block; longer lists move to an overflow
// vector of their own.
#ifndef MorvaU3D_U3DRM_ElementLists_HeaderFile
#define MorvaU3D_U3DRM_ElementLists_HeaderFile

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace morva {
namespace internal {

class U3DRM_ElementLists
{
public:
    // The elements at one position, largest first.
    struct View
    {
        const std::uint32_t* First;
        std::size_t Count;
        const std::uint32_t* begin() const noexcept { return First; }
        const std::uint32_t* end() const noexcept { return First + Count; }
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

    // Adds an element smaller than all in the list (lists are built largest first).
    void Append(std::uint32_t position, std::uint32_t element)
    {
        std::uint32_t* items = Grow(position);
        Slot& s = mySlots[position];
        items[s.Count - 1] = element;
    }

    // Adds an element at its place, unless present.
    void Insert(std::uint32_t position, std::uint32_t element)
    {
        const View v = At(position);
        // A new element is usually the largest yet: its place is the front, without a search.
        const std::uint32_t* at = v.empty() || element > v.First[0]
                                      ? v.begin()
                                      : std::lower_bound(v.begin(), v.end(), element, std::greater<std::uint32_t>());
        if (at != v.end() && *at == element) {
            return;
        }
        const std::size_t index = static_cast<std::size_t>(at - v.begin());
        std::uint32_t* items = Grow(position);
        const std::size_t count = mySlots[position].Count;
        std::copy_backward(items + index, items + count - 1, items + count);
        items[index] = element;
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
            myOverflow[spill].clear();
            myFree.push_back(spill);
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

    // Makes room for one more element at the end and returns the elements.
    std::uint32_t* Grow(std::uint32_t position)
    {
        Slot& s = mySlots[position];
        if (s.Count < theInline) {
            ++s.Count;
            return s.Items;
        }
        if (s.Count == theInline) {
            std::uint32_t spill;
            if (!myFree.empty()) {
                spill = myFree.back();
                myFree.pop_back();
            } else {
                spill = static_cast<std::uint32_t>(myOverflow.size());
                myOverflow.emplace_back();
            }
            myOverflow[spill].assign(s.Items, s.Items + theInline);
            myOverflow[spill].push_back(0);
            s.Items[0] = spill;
        } else {
            myOverflow[s.Items[0]].push_back(0);
        }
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
