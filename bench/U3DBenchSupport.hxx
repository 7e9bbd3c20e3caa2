// Shared by the U3D benchmarks: allocation accounting and the one-million-triangle grid.
// Include it from exactly one source of a program: it replaces the global operator new.
#ifndef Bench_U3DBenchSupport_HeaderFile
#define Bench_U3DBenchSupport_HeaderFile

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Allocation accounting: every operator new of the process (the libraries' too) goes
// through these, so the peak of live bytes during a run can be read off.
namespace bench {
inline std::atomic<std::size_t> theLive{0};
inline std::atomic<std::size_t> thePeak{0};

inline void* Allocate(std::size_t size)
{
    void* p = std::malloc(size + 16);
    if (!p) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(p) = size;
    const std::size_t live = theLive.fetch_add(size) + size;
    std::size_t peak = thePeak.load();
    while (live > peak && !thePeak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + 16;
}

inline void Release(void* p) noexcept
{
    if (p) {
        char* base = static_cast<char*>(p) - 16;
        theLive.fetch_sub(*reinterpret_cast<std::size_t*>(base));
        std::free(base);
    }
}

// A wavy grid of n x n vertices: 2 (n-1)^2 triangles; n = 708 gives 999,698.
struct Grid
{
    std::vector<float> positions;
    std::vector<std::int32_t> indices;
    std::vector<float> normals;

    double RawBytes() const
    {
        return double(positions.size() * sizeof(float) + indices.size() * sizeof(std::int32_t));
    }

    // Positions then indices in one array: what zlib, the yardstick, works on.
    std::vector<unsigned char> RawArray() const
    {
        std::vector<unsigned char> raw(static_cast<std::size_t>(RawBytes()));
        std::memcpy(raw.data(), positions.data(), positions.size() * sizeof(float));
        std::memcpy(raw.data() + positions.size() * sizeof(float), indices.data(),
                    indices.size() * sizeof(std::int32_t));
        return raw;
    }
};

constexpr int GridSize = 708;

inline Grid MakeGrid(int n = GridSize)
{
    Grid g;
    g.positions.reserve(std::size_t(n) * n * 3);
    g.normals.reserve(std::size_t(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            g.positions.insert(g.positions.end(),
                               {float(x) * 0.1f, float(y) * 0.1f, float((x * 7 + y * 13) % 17) * 0.01f});
            g.normals.insert(g.normals.end(), {0.f, 0.f, 1.f});
        }
    }
    g.indices.reserve(std::size_t(n - 1) * (n - 1) * 6);
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            g.indices.insert(g.indices.end(), {a, a + 1, a + n, a + 1, a + n + 1, a + n});
        }
    }
    return g;
}
} // namespace bench

void* operator new(std::size_t size) { return bench::Allocate(size); }
void* operator new[](std::size_t size) { return bench::Allocate(size); }
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Release(p); }

#endif
