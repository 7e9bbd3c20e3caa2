// Small helpers of the geometry decoder: sorted index lists, corner lookup, vector maths
// and the averages that predict new colours.
#ifndef MorvaU3D_U3DRM_DecoderSupport_HeaderFile
#define MorvaU3D_U3DRM_DecoderSupport_HeaderFile

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace morva {
namespace internal {
namespace U3DRM_Support {

constexpr std::uint32_t NoIndex = 0xFFFFFFFFu;
constexpr std::size_t MaxLayers = 8;

inline float InverseQuant(float predicted, bool negative, std::uint32_t difference, float iq)
{
    const float d = static_cast<float>(difference) * iq;
    return negative ? predicted - d : predicted + d;
}

// A sorting network for Size values (Batcher's odd-even merge sort, Size a power of two): a
// fixed sequence of compare-exchange steps, the same for every input.
template <std::size_t N>
struct SortingNetwork
{
    static constexpr std::size_t Size = N;
    std::uint8_t First[64] = {};
    std::uint8_t Second[64] = {};
    std::size_t Count = 0;
    constexpr SortingNetwork() noexcept
    {
        for (std::size_t p = 1; p < Size; p += p) {
            for (std::size_t k = p; k > 0; k /= 2) {
                for (std::size_t j = k % p; j + k < Size; j += k + k) {
                    for (std::size_t i = 0; i < k && i + j + k < Size; ++i) {
                        if ((i + j) / (p + p) == (i + j + k) / (p + p)) {
                            First[Count] = static_cast<std::uint8_t>(i + j);
                            Second[Count] = static_cast<std::uint8_t>(i + j + k);
                            ++Count;
                        }
                    }
                }
            }
        }
    }
};
template <std::size_t N>
inline constexpr SortingNetwork<N> theSortingNetwork{};
// Lists up to this long sort by a network.
constexpr std::size_t NetworkSortLimit = 16;

// Sorts the n values at v largest first through the network for N values.
template <std::size_t N, typename T>
void SortByNetwork(T* v, std::size_t n)
{
    // The zeros that fill the network up sort below every value (or beside a zero value):
    // the first n sorted values are the list's.
    T sorted[N] = {};
    std::copy(v, v + n, sorted);
    constexpr const SortingNetwork<N>& net = theSortingNetwork<N>;
#pragma GCC unroll 64
    for (std::size_t c = 0; c < net.Count; ++c) {
        // Exchanged by conditional moves, not by a branch on the comparison.
        T& a = sorted[net.First[c]];
        T& b = sorted[net.Second[c]];
        const T larger = std::max(a, b);
        b = std::min(a, b);
        a = larger;
    }
    std::copy(sorted, sorted + n, v);
}

// A list of one update's values that keeps its memory between updates: resizing it within
// the room it has had writes nothing (a vector's resize fills the new elements in), so the
// elements that a resize adds hold whatever was there.
template <typename T>
class ShortList
{
public:
    void resize(std::size_t n)
    {
        if (myRoom.size() < n) {
            myRoom.resize(std::max(n, 2 * myRoom.size()));
        }
        myCount = n;
    }
    void clear() noexcept { myCount = 0; }
    // Inserts value before at and returns where it went.
    T* insert(const T* at, T value)
    {
        const std::size_t index = static_cast<std::size_t>(at - data());
        resize(myCount + 1);
        std::copy_backward(data() + index, data() + myCount - 1, data() + myCount);
        myRoom[index] = value;
        return data() + index;
    }
    T* data() noexcept { return myRoom.data(); }
    const T* data() const noexcept { return myRoom.data(); }
    std::size_t size() const noexcept { return myCount; }
    bool empty() const noexcept { return myCount == 0; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + myCount; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + myCount; }
    T& operator[](std::size_t i) noexcept { return myRoom[i]; }
    const T& operator[](std::size_t i) const noexcept { return myRoom[i]; }

private:
    std::vector<T> myRoom;
    std::size_t myCount = 0;
};

// Sorts the n values at v (unsigned integers) largest first, keeping repeats.
template <typename T>
void SortDescending(T* v, std::size_t n)
{
    // Short lists, such as the neighbours of one position, come in no order: a comparison
    // sort would mispredict about half of its branches. The networks have none.
    if (n <= 8) {
        SortByNetwork<8>(v, n);
    } else if (n <= NetworkSortLimit) {
        SortByNetwork<NetworkSortLimit>(v, n);
    } else {
        std::sort(v, v + n, std::greater<T>());
    }
}

// Sorts a list (a vector or a ShortList) largest first, keeping repeats.
template <typename List>
void SortDescending(List& v)
{
    SortDescending(v.data(), v.size());
}

// Sorts a list largest first and drops repeats.
template <typename List>
void SortUniqueDescending(List& v)
{
    SortDescending(v);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto x = v[i];
        const bool fresh = kept == 0 || x != v[kept - 1];
        v[kept] = x;
        kept += fresh;
    }
    v.resize(kept);
}

// The place of value among the n values at v, sorted largest first: that of the last one
// not smaller than value (0 when none is). A search without branches: the places looked up
// follow no pattern.
inline std::size_t PlaceDescending(const std::uint32_t* v, std::size_t n, std::uint32_t value) noexcept
{
    const std::uint32_t* base = v;
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] >= value ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - v);
}

// Inserts into a list sorted largest first, unless present.
template <typename List>
void InsertUniqueDescending(List& v, std::uint32_t value)
{
    auto it = std::lower_bound(v.begin(), v.end(), value, std::greater<std::uint32_t>());
    if (it == v.end() || *it != value) {
        v.insert(it, value);
    }
}

// Which of the three corners of a face uses the position (the last one when several do).
inline std::size_t CornerOf(const std::uint32_t* corners, std::uint32_t position)
{
    return corners[2] == position ? 2 : (corners[1] == position ? 1 : 0);
}

inline std::array<float, 3> Normalized(std::array<float, 3> v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return v;
}

// Spherical-linear blend from a towards b by t.
inline std::array<float, 3> Slerp(const std::array<float, 3>& a, const std::array<float, 3>& b, float t)
{
    const float dot = std::max(-1.f, std::min(1.f, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
    const float omega = std::acos(dot);
    std::array<float, 3> r;
    if (omega < 1e-4f) {
        for (int i = 0; i < 3; ++i) {
            r[i] = a[i] + (b[i] - a[i]) * t;
        }
    } else {
        const float s = std::sin(omega);
        const float wa = std::sin((1 - t) * omega) / s;
        const float wb = std::sin(t * omega) / s;
        for (int i = 0; i < 3; ++i) {
            r[i] = wa * a[i] + wb * b[i];
        }
    }
    return Normalized(r);
}

// The average of the four-value entries of pool that indices name, each distinct index
// counted once and unset indices left out: a colour used by several corners at a split
// weighs no more than one used once. Reorders indices.
inline std::array<float, 4> AverageOfDistinct(const std::vector<float>& pool, std::vector<std::uint32_t>& indices)
{
    std::array<float, 4> sum{{0, 0, 0, 0}};
    indices.erase(std::remove(indices.begin(), indices.end(), NoIndex), indices.end());
    SortUniqueDescending(indices);
    if (indices.empty()) {
        return sum;
    }
    for (std::uint32_t i : indices) {
        for (int k = 0; k < 4; ++k) {
            sum[k] += pool[4ull * i + k];
        }
    }
    for (float& v : sum) {
        v /= static_cast<float>(indices.size());
    }
    return sum;
}

// Progressive blocks send a colour's components as blue, green, red, alpha (base meshes
// and the pools keep red, green, blue, alpha).
inline void ProgressiveToPoolOrder(std::array<float, 4>& color) noexcept
{
    std::swap(color[0], color[2]);
}

} // namespace U3DRM_Support
} // namespace internal
} // namespace morva

#endif
