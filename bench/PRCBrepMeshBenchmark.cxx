// Meshing time of PRC B-rep samples: the conversion of a parsed model whose parts hold exact
// or compressed B-rep only, so that nearly all of its time goes to building and meshing faces.
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace morva;
using namespace morva::internal;

std::string ReadSample(const std::string& relative)
{
    std::ifstream in(std::string(MORVA_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::shared_ptr<PRCBase_Model> Parse(const std::string& bytes)
{
    PRCRM_Parser parser(Base_ByteView(bytes.data(), bytes.size()));
    return parser.Parse();
}

std::size_t Triangles(const ModelData_Model& model)
{
    struct Counter : ModelData_Model::ElementVisitor
    {
        void operator()(const ModelData_Part& part) override
        {
            for (const auto& rep : part.PolyRepresentations()) {
                Count += rep.NumberOfTriangles();
            }
        }
        std::size_t Count = 0;
    } counter;
    model.Accept(counter);
    return counter.Count;
}

// Each round parses afresh (outside the timing), since a parsed model keeps the meshes it
// made, then times the conversion that meshes every body.
void MeshSample(benchmark::State& state, const char* relative)
{
    const std::string bytes = ReadSample(relative);
    if (bytes.empty()) {
        state.SkipWithError("sample not found under MORVA_SAMPLES_DIR");
        return;
    }
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto parsed = Parse(bytes);
        state.ResumeTiming();
        if (!parsed) {
            state.SkipWithError("PRC parsing failed");
            return;
        }
        ModelData_Model model{Base_UTF16String()};
        Base_ProgressStatus progress;
        PRCModelG_ProductStructureConverter converter(model, progress, *parsed);
        PRCModelG_ProductStructureVisitorWithConverter visitor(converter);
        parsed->Accept(visitor);
        triangles = Triangles(model);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["bytes"] = double(bytes.size());
}

// ring-6 gives the most triangles of the B-rep-only samples (13 bodies of compressed
// patches); winch is the largest exact B-rep of trimmed analytic faces.
BENCHMARK_CAPTURE(MeshSample, ring6_compressed, "prc/prc-db/ring-6-prc.stream-7.prc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeshSample, winch_exact, "prc/prc-db/winch_pf53103s-c1.prc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeshSample, sphere_exact, "prc/asymptote/sphere.prc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeshSample, sphere_compressed, "prc/asymptote-compressed/sphere_hcg.prc")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
