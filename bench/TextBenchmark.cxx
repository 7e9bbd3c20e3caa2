// Speed of turning PMI label text into triangles: warm glyph cache, and from a cold start
// (font folder scan, glyph outlines, triangulation).
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaView/Font_FontProperties.hxx>
#include <MorvaView/VisAlgo_PMITextConverter.hxx>

#if __has_include("text/Font_FontRegistry.hxx")
#include "text/Font_FontRegistry.hxx"
#define MORVA_TEXT_BENCH_INTERNALS 1
#endif

#include <benchmark/benchmark.h>

using namespace morva;
using namespace morva::internal;

namespace {

// A typical dimension label of 20 characters, with non-ASCII signs.
const char16_t theLabel[] = u"\u00D812.50 \u00B10.05 R3.5 AB";
static_assert(sizeof(theLabel) / sizeof(char16_t) - 1 == 20, "the label has 20 characters");

Font_FontProperties LabelFont()
{
    // As a billboard label of font size 0.005: 0.005 * 1500.
    return Font_FontProperties(7.5, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Any);
}

void BM_ConvertLabel(benchmark::State& state)
{
    const ModelData_PMITextComponent component(Base_UTF16String(theLabel), 0.005f);
    const ModelData_Plane plane(ModelData_Point(0, 0, 0), ModelData_Direction(0, 0, 1));
    const Font_FontProperties font = LabelFont();
    std::size_t triangles = 0;
    for (auto _ : state) {
        ModelData_PolyRepresentation representation;
        VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(component, plane, representation, font);
        triangles = representation.NumberOfTriangles();
        benchmark::DoNotOptimize(representation);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 20);
}
BENCHMARK(BM_ConvertLabel)->Unit(benchmark::kMicrosecond);

#ifdef MORVA_TEXT_BENCH_INTERNALS
// A new registry each time: the font folders are scanned and every glyph of the label is
// outlined and triangulated anew.
void BM_ConvertLabelColdStart(benchmark::State& state)
{
    const Font_FontProperties font = LabelFont();
    for (auto _ : state) {
        Font_FontRegistry registry(Font_FontFinder::DefaultFolders());
        benchmark::DoNotOptimize(registry.Layout(font, theLabel));
    }
}
BENCHMARK(BM_ConvertLabelColdStart)->Unit(benchmark::kMillisecond);

// The glyph work alone, font already found: outline, flattening and triangulation.
void BM_LayoutLabelFreshGlyphs(benchmark::State& state)
{
    const Font_FontProperties font = LabelFont();
    const std::vector<std::string> folders = Font_FontFinder::DefaultFolders();
    Font_FontRegistry probe(folders);
    const Font_FaceInfo face = probe.Resolve(font);
    // Only the chosen file's folder, so the scan is small next to the glyph work.
    const std::string folder = face.path.substr(0, face.path.find_last_of('/'));
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = std::make_unique<Font_FontRegistry>(std::vector<std::string>{folder});
        registry->Resolve(font);
        state.ResumeTiming();
        benchmark::DoNotOptimize(registry->Layout(font, theLabel));
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutLabelFreshGlyphs)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
