// The whole 3D PDF write of a model of about one million triangles, and each of its steps.
#include <X3DPDF/X3DPDF_Writer.hxx>
#include <X3DPDF/X3DPDF_WriterImpl.hxx>
#include <X3DPDF/X3DPDF_WriterParametersImpl.hxx>
#include <X3DPDFModelWG/X3DPDFModelWG_Helper.hxx>
#include <X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx>
#include <X3DPDFModelWG/X3DPDFModelWG_U3DHelper.hxx>

#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace morva;

namespace {

// A sphere of (n x n x 2) triangles with smooth normals: n = 708 gives about one million.
ModelData_Model SphereModel(int n)
{
    std::vector<float> p, normals;
    std::vector<std::int32_t> t;
    // The cast comes first so that the product is computed in size_t. For n = 708 there are 709 x
    // 709 = 502681 vertices: the last column repeats the positions of the first, and each pole row
    // holds n + 1 vertices at practically one point.
    p.reserve(std::size_t(n + 1) * (n + 1) * 3);
    normals.reserve(p.capacity());
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= n; ++i) {
        const double theta = pi * i / n;
        for (int j = 0; j <= n; ++j) {
            const double phi = 2 * pi * j / n;
            // The point on the unit sphere is also its outward normal, so only the position is
            // scaled by the radius 50.
            const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
            p.insert(p.end(), {float(50 * x), float(50 * y), float(50 * z)});
            normals.insert(normals.end(), {float(x), float(y), float(z)});
        }
    }
    t.reserve(std::size_t(n) * n * 6);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Corners of one grid cell: a and b in row i, c and d next to them in row i + 1. With
            // n = 708, i = 1 and j = 0 they are 709, 710, 1418 and 1419. The two triangles share
            // the edge from b to c.
            const std::int32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    }
    ModelData_Part part("Sphere");
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(p, t, normals)));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.6f, 0.3f, 0.2f)));
    ModelData_Assembly root("Root");
    root.AddInstance(part, "Sphere");
    ModelData_Model model("sphere");
    model.AddRoot(root);
    return model;
}

const ModelData_Model& Model()
{
    // Built on the first call, then shared by the benchmarks; it has 2 x 708 x 708 = 1002528
    // triangles.
    static const ModelData_Model theModel = SphereModel(708);
    return theModel;
}

// Resident memory from /proc/self/status: "VmRSS" now, "VmHWM" the peak since the last reset.
double StatusMB(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) {
        // When the file cannot be opened for either reading, both are 0 and peak_extra_MB comes
        // out as 0.
        return 0.0;
    }
    char line[256];
    double kb = 0.0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test keeps a key from matching a longer name that starts the same. atof then
        // skips the blanks and stops at the unit, so "VmRSS:  2048 kB" gives 2048 and the function
        // returns 2.
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            kb = std::atof(line + n + 1);
        }
    }
    std::fclose(f);
    return kb / 1024.0;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Times Transfer and WriteFile together, with the preview off for argument 0 and on for 1. The
// peak is reset once before the loop, so the memory counter shows the highest point of all
// iterations of a run.
void BM_WriteWhole(benchmark::State& state)
{
    const bool preview = state.range(0) != 0;
    const std::string path = Base_Helper::CreateMORVATempPath().ToStdString() + "bench.pdf";
    Model(); // built before the measurement: the model is the caller's, not the writer's
    const double before = StatusMB("VmRSS");
    ResetPeak();
    for (auto _ : state) {
        X3DPDF_Writer writer;
        writer.Parameters().SetGeneratePreview(preview);
        if (!writer.Transfer(Model()) || !writer.WriteFile(Base_UTF16String(path))) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    std::remove(path.c_str());
    // Memory the write took on top of the model, and the size of its U3D stream.
    state.counters["peak_extra_MB"] = StatusMB("VmHWM") - before;
    // This U3D data is made only for its size, and after the peak has been read; made earlier, it
    // would count as memory of the write.
    X3DPDF_WriterParameters parameters;
    state.counters["u3d_MB"] = internal::GenerateU3DData(Model(), parameters, Base_ProgressStatus()).size() / 1048576.0;
}
BENCHMARK(BM_WriteWhole)->Arg(0)->Arg(1)->ArgName("preview")->Unit(benchmark::kMillisecond)->Iterations(3);

// SphereModel attaches no PMI, so this times the step on a model without labels. A new assembly
// per iteration keeps one round's result out of the next.
void BM_StepBillboards(benchmark::State& state)
{
    for (auto _ : state) {
        ModelData_Assembly billboards("Billboards");
        internal::X3DPDFModelWG_Helper::PrepareBillboards(Model(), billboards);
        benchmark::DoNotOptimize(billboards.NumberOfInstances());
    }
}
BENCHMARK(BM_StepBillboards)->Unit(benchmark::kMillisecond);

void BM_StepU3D(benchmark::State& state)
{
    X3DPDF_WriterParameters parameters;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = internal::GenerateU3DData(Model(), parameters, Base_ProgressStatus()).size();
    }
    state.counters["u3d_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_StepU3D)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepPreview(benchmark::State& state)
{
    // One object serves all iterations, so its construction is not timed.
    internal::X3DPDF_WriterImpl impl;
    for (auto _ : state) {
        benchmark::DoNotOptimize(impl.GeneratePreview(Model(), 1920, 1080).size());
    }
}
BENCHMARK(BM_StepPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

// The document builder and QPDF's writer on the U3D bytes and preview of the model.
void BM_StepBuildAndWrite(benchmark::State& state)
{
    X3DPDF_WriterParameters parameters;
    const std::string u3d = internal::GenerateU3DData(Model(), parameters, Base_ProgressStatus());
    internal::X3DPDF_WriterImpl impl;
    const std::string preview = impl.GeneratePreview(Model(), 1920, 1080);
    // Argument 0 stops after Build and 1 goes on to write the file, so the difference between the
    // two runs is the cost of QPDF's writer.
    const bool write = state.range(0) != 0;
    const std::string path = Base_Helper::CreateMORVATempPath().ToStdString() + "build.pdf";
    for (auto _ : state) {
        internal::X3DPDFModelWG_PDFBuilder builder;
        builder.paperSize = X3DPDF_WriterParameters::A4;
        builder.pageWidth = 842.4;
        builder.pageHeight = 597.6;
        builder.rotation = 0;
        // These must match the size at which the preview above was generated.
        builder.previewWidth = 1920;
        builder.previewHeight = 1080;
        builder.generatePreview = true;
        builder.addWatermark = true;
        // A new empty document per iteration, so that nothing built in an earlier round is carried
        // over.
        builder.document = std::make_shared<QPDF>();
        builder.document->emptyPDF();
        builder.u3dData = u3d;
        builder.previewData = preview;
        builder.hasBillboards = false;
        std::shared_ptr<QPDF> document;
        builder.Build(document);
        if (write) {
            // QPDF's writer with the settings of WriteFile.
            QPDFWriter w(*document, path.c_str());
            // The settings have to be made before write(), which produces the file.
            w.setLinearization(true);
            w.setMinimumPDFVersion("1.6");
            w.setExtraHeaderText(internal::ProductHeaderLine());
            w.setCompressStreams(true);
            w.write();
        }
    }
    // With argument 0 no file was written, and the result of the removal is ignored.
    std::remove(path.c_str());
    state.counters["u3d_MB"] = u3d.size() / 1048576.0;
}
BENCHMARK(BM_StepBuildAndWrite)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
