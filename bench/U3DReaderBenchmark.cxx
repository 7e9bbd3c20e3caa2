// Speed and memory of the U3D reader on a mesh of about one million triangles, with zlib as
// yardstick: the grid as written by the library's writer (a base mesh) and the same grid as
// a progressive mesh written by another encoder (a sample file, read in place).
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DModelG_ProductStructureConverter.hxx>
#include <MorvaU3D/U3DModelG_StructuredModel.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"
#include "U3DBenchSupport.hxx"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>


namespace {

using namespace morva;
using namespace morva::internal;

using bench::Grid;
using bench::GridSize;
using bench::MakeGrid;
using bench::theLive;
using bench::thePeak;

// The grid as a U3D file written by the library's writer, read whole.
const std::string& GridFile()
{
    static const std::string bytes = [] {
        const Grid grid = MakeGrid(GridSize);
        ModelData_Part part{Base_UTF16String("Grid")};
        part.AddRepresentation(
            ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(grid.positions, grid.indices)));
        ModelData_Model model;
        model.AddRoot(part);
        const std::string path = morva::testsupport::ProgramTempFolder().File("U3DReaderBenchmark.u3d").string();
        U3D_Writer writer;
        std::string result;
        if (writer.Transfer(model) && writer.WriteFile(Base_UTF16String(path))) {
            result = morva::testsupport::ReadBytes(path);
        }
        std::remove(path.c_str());
        return result;
    }();
    return bytes;
}

// The same grid as a progressive mesh from the samples; empty when the samples are missing.
const std::string& ProgressiveGridFile()
{
    static const std::string bytes = [] {
        std::ifstream in(std::string(MORVA_SAMPLES_DIR) + "/u3d/clod/grid-1M.clod.u3d", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    return bytes;
}

void ReadU3D(benchmark::State& state, const std::string& file, bool convert)
{
    const double rawBytes = MakeGrid(GridSize).RawBytes();
    if (file.empty()) {
        state.SkipWithError("no U3D file: the writer gave none, or the samples are not in " MORVA_SAMPLES_DIR);
        return;
    }
    double peakExtra = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        const std::size_t baseline = theLive.load();
        thePeak.store(baseline);
        {
            auto model = std::make_shared<U3DBase_Model>();
            U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(file.data(), file.size()), model);
            if (!parser.Parse()) {
                state.SkipWithError("U3D parsing failed");
                break;
            }
            triangles = 0;
            for (const auto& r : model->Resources) {
                triangles += r.second->NumberOfElements();
            }
            if (convert) {
                auto structure = U3DModelG_StructuredModelBuilder::Build(*model);
                U3DModelG_ProductStructureConverter converter(ModelData_Model(), 1.0);
                U3DModelG_ProductStructureVisitorWithConverter visitor(converter, structure);
                structure->Accept(visitor);
                benchmark::DoNotOptimize(converter.Model().NumberOfRoots());
            }
        }
        peakExtra = std::max(peakExtra, double(thePeak.load() - baseline));
    }
    state.counters["triangles"] = double(triangles);
    state.counters["raw_MB"] = rawBytes / 1e6;
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["peak_extra_MB"] = peakExtra / 1e6;
    state.counters["peak_over_raw"] = peakExtra / rawBytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rawBytes));
}

void BM_U3DParse(benchmark::State& state) { ReadU3D(state, GridFile(), false); }
void BM_U3DParseAndConvert(benchmark::State& state) { ReadU3D(state, GridFile(), true); }
// The progressive read; the goal is within twice the time of BM_U3DParse.
void BM_U3DParseProgressive(benchmark::State& state) { ReadU3D(state, ProgressiveGridFile(), false); }

// The yardstick: zlib's uncompress of the same positions and indices compressed by compress2 at level 6.
void BM_ZlibUncompress(benchmark::State& state)
{
    const Grid grid = MakeGrid(GridSize);
    const std::vector<unsigned char> raw = grid.RawArray();
    // compressBound gives the worst case size; compress2 then sets packedSize to the length really
    // used.
    std::vector<unsigned char> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) {
        state.SkipWithError("compress2 failed");
        return;
    }
    // Allocated once outside the loop, so only decompression is timed.
    std::vector<unsigned char> out(raw.size());
    for (auto _ : state) {
        // uncompress reads this as the capacity and overwrites it with the result's length, so it
        // is set anew each time.
        uLongf outSize = uLongf(out.size());
        if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["raw_MB"] = double(raw.size()) / 1e6;
    state.counters["compressed_MB"] = double(packedSize) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

} // namespace

BENCHMARK(BM_U3DParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_U3DParseAndConvert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_U3DParseProgressive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
