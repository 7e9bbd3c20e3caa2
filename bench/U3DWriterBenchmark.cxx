// Speed and memory of the U3D writer on a mesh of about one million triangles, with zlib as yardstick.
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Allocation accounting: every operator new of the process (the libraries' too) goes
// through these, so the peak of live bytes during a write can be read off.
namespace {
std::atomic<std::size_t> theLive{0};
std::atomic<std::size_t> thePeak{0};

void* Allocate(std::size_t size)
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

void Release(void* p) noexcept
{
    if (p) {
        char* base = static_cast<char*>(p) - 16;
        theLive.fetch_sub(*reinterpret_cast<std::size_t*>(base));
        std::free(base);
    }
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

using namespace morva;

// A wavy grid of n x n vertices: 2 (n-1)^2 triangles; n = 708 gives 999,698.
struct Grid
{
    std::vector<float> positions;
    std::vector<std::int32_t> indices;
    std::vector<float> normals;
};

Grid MakeGrid(int n)
{
    Grid g;
    g.positions.reserve(std::size_t(n) * n * 3);
    g.normals.reserve(std::size_t(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            g.positions.push_back(float(x) * 0.1f);
            g.positions.push_back(float(y) * 0.1f);
            g.positions.push_back(float((x * 7 + y * 13) % 17) * 0.01f);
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

constexpr int GridSize = 708;

std::string OutputPath() { return "/tmp/U3DWriterBenchmark.u3d"; }

void WriteU3D(benchmark::State& state, bool withNormals)
{
    const Grid grid = MakeGrid(GridSize);
    const double rawBytes = double(grid.positions.size() * sizeof(float) + grid.indices.size() * sizeof(std::int32_t));
    ModelData_Part part{Base_UTF16String("Grid")};
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(
        grid.positions, grid.indices, withNormals ? grid.normals : std::vector<float>())));
    ModelData_Model model;
    model.AddRoot(part);

    double peakExtra = 0;
    double fileBytes = 0;
    for (auto _ : state) {
        const std::size_t baseline = theLive.load();
        thePeak.store(baseline);
        U3D_Writer writer;
        if (!writer.Transfer(model) || !writer.WriteFile(Base_UTF16String(OutputPath()))) {
            state.SkipWithError("U3D writing failed");
            break;
        }
        peakExtra = std::max(peakExtra, double(thePeak.load() - baseline));
        state.PauseTiming();
        if (FILE* f = std::fopen(OutputPath().c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            fileBytes = double(std::ftell(f));
            std::fclose(f);
        }
        state.ResumeTiming();
    }
    std::remove(OutputPath().c_str());
    state.counters["triangles"] = double(grid.indices.size() / 3);
    state.counters["raw_MB"] = rawBytes / 1e6;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_extra_MB"] = peakExtra / 1e6;
    state.counters["peak_over_raw"] = peakExtra / rawBytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rawBytes));
}

void BM_U3DWrite(benchmark::State& state) { WriteU3D(state, false); }
void BM_U3DWriteWithNormals(benchmark::State& state) { WriteU3D(state, true); }

// The yardstick: zlib's compress2 at level 6 over the same positions and indices.
void BM_ZlibCompress2Level6(benchmark::State& state)
{
    const Grid grid = MakeGrid(GridSize);
    std::vector<unsigned char> raw(grid.positions.size() * sizeof(float) + grid.indices.size() * sizeof(std::int32_t));
    std::memcpy(raw.data(), grid.positions.data(), grid.positions.size() * sizeof(float));
    std::memcpy(raw.data() + grid.positions.size() * sizeof(float), grid.indices.data(),
                grid.indices.size() * sizeof(std::int32_t));
    std::vector<unsigned char> out(compressBound(uLong(raw.size())));
    uLongf outSize = 0;
    for (auto _ : state) {
        outSize = uLongf(out.size());
        if (compress2(out.data(), &outSize, raw.data(), uLong(raw.size()), 6) != Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["raw_MB"] = double(raw.size()) / 1e6;
    state.counters["compressed_MB"] = double(outSize) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

} // namespace

BENCHMARK(BM_U3DWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_U3DWriteWithNormals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibCompress2Level6)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
