// Time and peak memory of PRC reading (parse, then conversion into the product model) on the
// largest real-world sample stream, against the stream's size.
#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include "U3DBenchSupport.hxx"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace morva;
using namespace morva::internal;

using bench::theLive;
using bench::thePeak;

// The largest stream of the prc-db sample set: 12 file structures of compressed tessellation.
const char* const TheSample = "/prc/prc-db/smallBMS-(3D-pdf).stream-13.prc";

const std::string& Sample()
{
    // The stream is read once, on the first call, which ReadPRC makes before its loop, so disk
    // time is not measured. A file that cannot be opened gives an empty string, which the caller
    // checks.
    static const std::string bytes = [] {
        std::ifstream in(std::string(MORVA_SAMPLES_DIR) + TheSample, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void ReadPRC(benchmark::State& state, bool convert)
{
    const std::string& file = Sample();
    if (file.empty()) {
        state.SkipWithError((std::string("sample not found: ") + MORVA_SAMPLES_DIR + TheSample).c_str());
        return;
    }
    // The sample's damage reports are not what is measured.
    Base_Logger::GlobalInstance().SetMinimumLevel(Base_Logger::Off);
    double peakExtra = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        // The peak is set back to what is live now, so the later difference counts only what this
        // round adds. With 50 MB live before and a peak of 350 MB, the round's extra is 300 MB.
        const std::size_t baseline = theLive.load();
        thePeak.store(baseline);
        {
            // The enclosing block releases the parser and the models before the round ends, so
            // they do not raise the next round's baseline. Their release is part of the measured
            // time.
            PRCRM_Parser parser(Base_ByteView(file.data(), file.size()));
            const auto parsed = parser.Parse();
            if (!parsed) {
                state.SkipWithError("PRC parsing failed");
                // A break and not a return, so that the logger's level is still set back after the
                // loop.
                break;
            }
            // Reset in each round, so the counter shows the triangles of one reading and not a sum
            // over the rounds. Three entries of the index list make one triangle.
            triangles = 0;
            for (const auto& fs : parsed->FileStructures()) {
                for (const auto& t : fs->Tessellations) {
                    triangles += t.Triangles.size() / 3;
                }
            }
            if (convert) {
                ModelData_Model model;
                Base_ProgressStatus progress;
                PRCModelG_ProductStructureConverter converter(model, progress, *parsed);
                PRCModelG_ProductStructureVisitorWithConverter visitor(converter);
                parsed->Accept(visitor);
                // Using the result keeps the compiler from discarding the conversion as unused
                // work.
                benchmark::DoNotOptimize(model.NumberOfRoots());
            }
        }
        // The largest extra of the rounds is kept, not the average.
        peakExtra = std::max(peakExtra, double(thePeak.load() - baseline));
    }
    Base_Logger::GlobalInstance().SetMinimumLevel(Base_Logger::Warning);
    state.counters["triangles"] = double(triangles);
    state.counters["stream_MB"] = double(file.size()) / 1e6;
    state.counters["peak_extra_MB"] = peakExtra / 1e6;
    state.counters["peak_over_stream"] = peakExtra / double(file.size());
    // The total over the rounds lets the library report a reading speed in bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_PRCParse(benchmark::State& state) { ReadPRC(state, false); }
void BM_PRCParseAndConvert(benchmark::State& state) { ReadPRC(state, true); }

} // namespace

BENCHMARK(BM_PRCParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PRCParseAndConvert)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
