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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace morva;

namespace {

// The arrays of a sphere of (n x n x 2) triangles with smooth normals: n = 708 gives about
// one million.
struct SphereArrays
{
    std::vector<float> positions, normals;
    std::vector<std::int32_t> indices;
};

// Walks a grid of (n + 1) x (n + 1) vertices from pole to pole and around; n = 708 gives 502,681
// vertices and 1,002,528 triangles.
SphereArrays MakeSphereArrays(int n)
{
    SphereArrays s;
    std::vector<float>& p = s.positions;
    p.reserve(std::size_t(n + 1) * (n + 1) * 3);
    s.normals.reserve(p.capacity());
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= n; ++i) {
        const double theta = pi * i / n;
        // j = n repeats the positions of j = 0 up to rounding and closes the sphere with a seam,
        // so the index loops below can use j + 1 without wrapping around.
        for (int j = 0; j <= n; ++j) {
            const double phi = 2 * pi * j / n;
            const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
            p.insert(p.end(), {float(50 * x), float(50 * y), float(50 * z)});
            s.normals.insert(s.normals.end(), {float(x), float(y), float(z)});
        }
    }
    s.indices.reserve(std::size_t(n) * n * 6);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // A row holds n + 1 vertices, so c lies one row after a: with n = 708, i = 1, j = 0
            // the corners are a = 709, b = 710, c = 1418, d = 1419.
            const std::int32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            // Both triangles wind counter-clockwise seen from outside, in line with the normals.
            // At each pole one of the pair shrinks to practically no area but still counts.
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    }
    return s;
}

const SphereArrays& Arrays()
{
    // Built on the first call and kept to the end of the program; the model and the zlib yardstick
    // draw on the same arrays.
    static const SphereArrays theArrays = MakeSphereArrays(708);
    return theArrays;
}

ModelData_Model SphereModel(const SphereArrays& s)
{
    ModelData_Part part("Sphere");
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(s.positions, s.indices, s.normals)));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.6f, 0.3f, 0.2f)));
    ModelData_Assembly root("Root");
    root.AddInstance(part, "Sphere");
    ModelData_Model model("sphere");
    model.AddRoot(root);
    return model;
}

const ModelData_Model& Model()
{
    // The first caller pays for building the sphere, which is why some benchmarks call Model()
    // before they start measuring.
    static const ModelData_Model theModel = SphereModel(Arrays());
    return theModel;
}

// Resident memory from /proc/self/status: "VmRSS" now, "VmHWM" the peak since the last reset.
double StatusMB(const char* key)
{
    // Where the file cannot be opened, as on systems without /proc, the result is 0.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) {
        return 0.0;
    }
    char line[256];
    double kb = 0.0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon check accepts the whole key only. "VmRSS:  20480 kB" gives 20480, as atof
        // skips the blanks and stops at the unit, and 20 is returned.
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
        // fputs may only fill the buffer; closing the file hands the 5 to the kernel, so the reset
        // has been requested when this returns.
        std::fclose(f);
    }
}

void BM_WriteWhole(benchmark::State& state)
{
    const bool preview = state.range(0) != 0;
    const std::string path = Base_Helper::CreateMORVATempPath().ToStdString() + "bench.pdf";
    Model(); // built before the measurement: the model is the caller's, not the writer's
    const double before = StatusMB("VmRSS");
    // Order matters: model built, resident size noted, then peak reset, so the counter shows the
    // growth from here on, as one maximum over all three iterations.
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
    // Runs the U3D step once more after the peak was read, so neither its time nor its memory
    // enters the results.
    X3DPDF_WriterParameters parameters;
    state.counters["u3d_MB"] = internal::GenerateU3DData(Model(), parameters, Base_ProgressStatus()).size() / 1048576.0;
}
BENCHMARK(BM_WriteWhole)->Arg(0)->Arg(1)->ArgName("preview")->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick of the whole write: zlib at level 6 over the model's raw arrays (positions,
// normals, indices), each compressed once into one buffer.
std::size_t DeflateRawArrays(const SphereArrays& s)
{
    const auto bytesOf = [](const auto& v) { return v.size() * sizeof(v[0]); };
    const std::pair<const void*, std::size_t> arrays[] = {{s.positions.data(), bytesOf(s.positions)},
                                                          {s.normals.data(), bytesOf(s.normals)},
                                                          {s.indices.data(), bytesOf(s.indices)}};
    std::size_t total = 0;
    std::vector<unsigned char> out;
    for (const auto& [data, size] : arrays) {
        // Going in, the room in the buffer, a worst-case bound; after compress2, the bytes really
        // used, which are added to the total.
        uLongf length = compressBound(uLong(size));
        out.resize(length);
        if (compress2(out.data(), &length, static_cast<const Bytef*>(data), uLong(size), 6) != Z_OK) {
            return 0;
        }
        total += length;
    }
    return total;
}

// Transfer + WriteFile of the sphere with normals (no preview) against the yardstick, in
// the same run: write_ms and deflate_ms are the means of the iterations, ratio their quotient.
void BM_WriteAgainstDeflate(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string path = Base_Helper::CreateMORVATempPath().ToStdString() + "against.pdf";
    // Builds model and arrays now, so the first timed write does not include that.
    Model();
    double writeSeconds = 0.0, deflateSeconds = 0.0;
    std::size_t deflated = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        X3DPDF_Writer writer;
        writer.Parameters().SetGeneratePreview(false);
        if (!writer.Transfer(Model()) || !writer.WriteFile(Base_UTF16String(path))) {
            state.SkipWithError("the write failed");
            break;
        }
        // Ends the write's share and starts the yardstick's. The writer is destroyed at the end of
        // the iteration, so its cleanup falls into neither; the benchmark's own time covers both
        // halves.
        const auto written = Clock::now();
        deflated = DeflateRawArrays(Arrays());
        writeSeconds += std::chrono::duration<double>(written - start).count();
        deflateSeconds += std::chrono::duration<double>(Clock::now() - written).count();
    }
    const double n = double(state.iterations());
    state.counters["write_ms"] = 1000.0 * writeSeconds / n;
    state.counters["deflate_ms"] = 1000.0 * deflateSeconds / n;
    // Sums of 3.0 s and 1.5 s give 2.0: the write took twice as long as plain zlib. The guard
    // avoids dividing by zero.
    state.counters["ratio"] = deflateSeconds > 0.0 ? writeSeconds / deflateSeconds : 0.0;
    // Needs the file, so it comes before the removal.
    state.counters["pdf_MB"] = double(std::filesystem::file_size(path)) / 1048576.0;
    state.counters["raw_deflated_MB"] = double(deflated) / 1048576.0;
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteAgainstDeflate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepBillboards(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh assembly each time, so that instances from one iteration cannot pile up in the
        // next.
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
    // Created once outside the loop: only GeneratePreview is timed, not the setup of the object.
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
    // 0 times the builder alone, 1 adds QPDF's writer; the difference between the two runs is the
    // cost of writing the file.
    const bool write = state.range(0) != 0;
    const std::string path = Base_Helper::CreateMORVATempPath().ToStdString() + "build.pdf";
    for (auto _ : state) {
        internal::X3DPDFModelWG_PDFBuilder builder;
        builder.paperSize = X3DPDF_WriterParameters::A4;
        builder.pageWidth = 842.4;
        builder.pageHeight = 597.6;
        builder.rotation = 0;
        builder.previewWidth = 1920;
        builder.previewHeight = 1080;
        builder.generatePreview = true;
        builder.addWatermark = true;
        builder.document = std::make_shared<QPDF>();
        // A new QPDF object holds no document until emptyPDF gives it a minimal one to build on.
        builder.document->emptyPDF();
        builder.u3dData = u3d;
        builder.previewData = preview;
        builder.hasBillboards = false;
        // Starts out null; Build has to set it, since the writer below dereferences it.
        std::shared_ptr<QPDF> document;
        builder.Build(document);
        if (write) {
            // QPDF's writer with the settings of WriteFile.
            QPDFWriter w(*document, path.c_str());
            w.setLinearization(true);
            w.setMinimumPDFVersion("1.6");
            w.setExtraHeaderText(internal::ProductHeaderLine());
            w.setCompressStreams(true);
            w.write();
        }
    }
    std::remove(path.c_str());
    state.counters["u3d_MB"] = u3d.size() / 1048576.0;
}
BENCHMARK(BM_StepBuildAndWrite)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
