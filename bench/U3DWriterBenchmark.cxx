// Speed and memory of the U3D writer on a mesh of about one million triangles, with zlib as yardstick.
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"
#include "U3DBenchSupport.hxx"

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


namespace {

using namespace morva;

using bench::Grid;
using bench::GridSize;
using bench::MakeGrid;
using bench::theLive;
using bench::thePeak;

// Writing, measuring and deleting each call this, so one function keeps them on the same file.
std::string OutputPath() { return morva::testsupport::ProgramTempFolder().File("U3DWriterBenchmark.u3d").string(); }

void WriteU3D(benchmark::State& state, bool withNormals)
{
    const Grid grid = MakeGrid(GridSize);
    // Counts positions and indices only, about 18.0 MB (6.0 + 12.0), even with normals;
    // peak_over_raw and the throughput of both variants therefore share one base.
    const double rawBytes = grid.RawBytes();
    ModelData_Part part{Base_UTF16String("Grid")};
    // Without normals an empty vector is handed over. The model is complete before the loop, so
    // its memory lies in the baseline, not in the peak.
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(
        grid.positions, grid.indices, withNormals ? grid.normals : std::vector<float>())));
    ModelData_Model model;
    model.AddRoot(part);

    double peakExtra = 0;
    double fileBytes = 0;
    for (auto _ : state) {
        const std::size_t baseline = theLive.load();
        // Allocate only ever raises thePeak, so it is lowered here; otherwise a peak from building
        // the model could hide that of the write.
        thePeak.store(baseline);
        U3D_Writer writer;
        if (!writer.Transfer(model) || !writer.WriteFile(Base_UTF16String(OutputPath()))) {
            state.SkipWithError("U3D writing failed");
            break;
        }
        // Taken while the writer is still alive and before the size check; thePeak started at the
        // baseline, so the unsigned difference cannot wrap.
        peakExtra = std::max(peakExtra, double(thePeak.load() - baseline));
        // Reading the file size back is bookkeeping and must not count as write time.
        state.PauseTiming();
        if (FILE* f = std::fopen(OutputPath().c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            fileBytes = double(std::ftell(f));
            std::fclose(f);
        }
        state.ResumeTiming();
    }
    // A failed write leaves the loop by break and gets here as well, so its file is removed too.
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
    const std::vector<unsigned char> raw = grid.RawArray();
    std::vector<unsigned char> out(compressBound(uLong(raw.size())));
    uLongf outSize = 0;
    for (auto _ : state) {
        // compress2 reads the buffer's capacity from outSize and overwrites it with the compressed
        // length; without this reset the second iteration would offer only the first one's result
        // size.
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
