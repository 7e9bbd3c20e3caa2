// Speed of the off-screen preview: a model of about one million triangles rendered to a
// 1920 x 1080 JPEG by the writer's preview step and by the view calls alone, and the stages.
#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaView/ModelPrs_BackgroundStyle.hxx>
#include <MorvaView/ModelPrs_OffscreenViewPort.hxx>
#include <MorvaView/ModelPrs_Scene.hxx>
#include <MorvaView/ModelPrs_SceneImpl.hxx>
#include <MorvaView/ModelPrs_SceneNodeFactory.hxx>

#include "X3DPDFModelWG/X3DPDFModelWG_ImageHelper.hxx"

#include "MorvaTest_Files.hxx"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace morva;

namespace {

// A torus of rings x segments quads (two triangles each) with normals.
ModelData_IndexedTriangleSet Torus(int rings, int segments, float major, float minor)
{
    // The last row and column of vertices repeat the first ones, so the seams need no wrapping of
    // indices. Torus(125, 250) has 126 x 251 = 31,626 vertices for 31,250 quads, or 62,500
    // triangles.
    std::vector<float> coordinates, normals;
    std::vector<std::int32_t> indices;
    // The conversion to size_t comes first so that the whole product is computed in that type, not
    // in int.
    coordinates.reserve(std::size_t(rings + 1) * (segments + 1) * 3);
    normals.reserve(coordinates.capacity());
    indices.reserve(std::size_t(rings) * segments * 6);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i) {
        const double u = 2 * pi * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const double v = 2 * pi * j / segments;
            // The normal is the unit direction from the tube's centre line, and the vertex lies
            // minor along it. At u = v = 0 it is (1, 0, 0), which for radii 1 and 0.35 puts the
            // vertex at (1.35, 0, 0).
            const double nx = std::cos(v) * std::cos(u), ny = std::cos(v) * std::sin(u), nz = std::sin(v);
            coordinates.insert(coordinates.end(), {float(major * std::cos(u) + minor * nx),
                                                   float(major * std::sin(u) + minor * ny), float(minor * nz)});
            normals.insert(normals.end(), {float(nx), float(ny), float(nz)});
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // Here b is the vertex after a in the ring direction, one full row further. With 250
            // segments the first quad has a = 0 and b = 251 and gives the triangles 0, 251, 252
            // and 0, 252, 1.
            const std::int32_t a = i * (segments + 1) + j, b = a + segments + 1;
            indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    }
    return ModelData_IndexedTriangleSet(std::move(coordinates), std::move(indices), std::move(normals));
}

// 4 x 4 coloured instances of one torus part of 62,500 triangles: 1,000,000 triangles, plus
// a polyline frame around them.
ModelData_Model MillionTriangleModel()
{
    ModelData_Part part(Base_UTF16String("torus"));
    part.AddRepresentation(ModelData_PolyRepresentation(Torus(125, 250, 1.0f, 0.35f)));
    ModelData_Assembly root(Base_UTF16String("grid"));
    for (int i = 0; i < 16; ++i) {
        // Column and row come from the remainder and the integer quotient: i = 6 is placed at x =
        // 6, y = 3. The spacing of 3 exceeds the torus's outer diameter of 2.7.
        const double x = (i % 4) * 3.0, y = (i / 4) * 3.0;
        ModelData_Transformation placement = ModelData_Transformation::Rotation(ModelData_Direction(1, 1, 0), 0.4 * i);
        placement.SetTranslation(ModelData_Vector(x, y, 0.3 * i));
        ModelData_Instance instance = root.AddInstance(part, placement);
        // The factors keep the components between 0 and 1 for the 16 instances: the last, i = 15,
        // gets red 0.9, green 0.35 and blue 0.5.
        instance.SetAppearance(ModelData_Appearance(
            ModelData_Color(0.3f + 0.04f * i, 0.8f - 0.03f * i, 0.5f + 0.02f * (i % 5), 1.f)));
    }
    ModelData_Part frame(Base_UTF16String("frame"));
    // Four points closed into a loop by naming index 0 again; {0, 5} bounds the one polyline's
    // five entries in the index list.
    frame.AddRepresentation(ModelData_PolyRepresentation(ModelData_PolyLineSet(
        {-1.5f, -1.5f, -1, 10.5f, -1.5f, -1, 10.5f, 10.5f, -1, -1.5f, 10.5f, -1}, {0, 1, 2, 3, 0}, {0, 5})));
    root.AddInstance(frame);
    ModelData_Model model(Base_UTF16String("million"));
    model.AddRoot(root);
    return model;
}

// One part of one torus of 1,000,000 triangles (no instancing to share work).
ModelData_Model SingleMeshModel()
{
    ModelData_Part part(Base_UTF16String("torus"));
    // 500 x 1000 quads of two triangles give the same million as the 16 instances, so the two
    // models can be compared directly.
    part.AddRepresentation(ModelData_PolyRepresentation(Torus(500, 1000, 1.0f, 0.4f)));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.8f, 0.55f, 0.25f, 1.f)));
    ModelData_Model model(Base_UTF16String("single"));
    model.AddRoot(part);
    return model;
}

// range 0: the 16 instances, range 1: the single mesh.
const ModelData_Model& Model(std::int64_t kind = 0)
{
    // The first call builds both models, whichever is asked for. The benchmarks call this before
    // their loops, so the building is not timed.
    static const ModelData_Model instanced = MillionTriangleModel();
    static const ModelData_Model single = SingleMeshModel();
    return kind == 0 ? instanced : single;
}

std::string OutputPath()
{
    const char* keep = std::getenv("MORVA_PREVIEW_BENCH_OUTPUT"); // to look at the picture
    return keep ? std::string(keep)
                : morva::testsupport::ProgramTempFolder().File("MorvaPreviewBenchmark.jpg").string();
}

// The writer's sequence: graph, scene, viewport, fit, JPEG file.
void BM_Preview1MTriangles1920x1080(benchmark::State& state)
{
    // The second argument picks the model and the first the projection, in the order in which
    // ArgsProduct lists them below.
    const ModelData_Model& model = Model(state.range(1));
    const Base_UTF16String path(OutputPath());
    for (auto _ : state) {
        // The graph, scene and viewport are made anew in each round, so no round profits from what
        // an earlier one prepared.
        ModelPrs_SceneNode node = ModelPrs_SceneNodeFactory().CreateGraph(model, ModelData_RM_Any);
        node.SetDisplayMode(ModelPrs_DM_Shaded);
        ModelPrs_Scene scene(Base_New<internal::ModelPrs_SceneImpl>());
        scene.AddRoot(node);
        ModelPrs_OffscreenViewPort viewPort;
        viewPort.Resize(1920, 1080);
        viewPort.SetCameraProjectionType(static_cast<ModelPrs_CameraProjectionType>(state.range(0)));
        viewPort.SetCameraPositionType(ModelPrs_CMT_FrontRightTop);
        viewPort.SetBackgroundStyle(ModelPrs_BackgroundStyle(ModelData_Color(1, 1, 1, 1)));
        if (!viewPort.AttachToScene(scene)) {
            state.SkipWithError("AttachToScene failed");
            break;
        }
        scene.Update(Base_ProgressStatus());
        // The wait stands between the update and the fit, so that FitAll and the grab work on a
        // scene whose update has ended.
        scene.Wait();
        viewPort.FitAll();
        if (!viewPort.GrabToImage(path)) {
            state.SkipWithError("GrabToImage failed");
            break;
        }
    }
    state.counters["triangles"] = 1e6;
    // The library multiplies the million by the number of rounds and divides by the measured time:
    // 10 rounds in 2 seconds show as 5 million per second.
    state.counters["triangles/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
    // The picture stays only when the variable names a place for it; the file in the temporary
    // folder is removed.
    if (!std::getenv("MORVA_PREVIEW_BENCH_OUTPUT")) {
        std::remove(path.ToUTF8().Data());
    }
}
// Two projections with two models make four runs.
BENCHMARK(BM_Preview1MTriangles1920x1080)
    ->ArgsProduct({{ModelPrs_CPT_Orthographic, ModelPrs_CPT_Perspective}, {0, 1}})
    ->ArgNames({"projection", "single_mesh"})
    ->Unit(benchmark::kMillisecond);

// The writer's preview step: temporary file in the core's folder, read back, removed.
void BM_GeneratePreviewData1MTriangles1920x1080(benchmark::State& state)
{
    const ModelData_Model& model = Model();
    const ModelData_Color white(1, 1, 1, 1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string jpeg = internal::GeneratePreviewData(model, 1920, 1080, Base_ProgressStatus(), ModelData_RM_Any,
                                                               ModelPrs_DM_Shaded, ModelPrs_CPT_Orthographic,
                                                               ModelPrs_CMT_FrontRightTop, white);
        // An empty string is how the preview step reports failure. Without this check a failing
        // step would be timed as a very fast one.
        if (jpeg.empty()) {
            state.SkipWithError("no preview was made");
            break;
        }
        bytes = jpeg.size();
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GeneratePreviewData1MTriangles1920x1080)->Unit(benchmark::kMillisecond);

// Building the scene node from the model alone (walk, checks, render list).
void BM_CreateGraph1MTriangles(benchmark::State& state)
{
    const ModelData_Model& model = Model(state.range(0));
    for (auto _ : state) {
        // The node is a temporary, so its destruction is timed together with its creation.
        benchmark::DoNotOptimize(ModelPrs_SceneNodeFactory().CreateGraph(model, ModelData_RM_Any));
    }
}
BENCHMARK(BM_CreateGraph1MTriangles)->Arg(0)->Arg(1)->ArgName("single_mesh")->Unit(benchmark::kMillisecond);

// An empty scene: the fixed cost of clearing, averaging and encoding 1920 x 1080.
void BM_PreviewEmptyScene1920x1080(benchmark::State& state)
{
    // The suffix keeps this blank picture from overwriting one that the first benchmark was asked
    // to keep.
    const Base_UTF16String path(OutputPath() + ".empty.jpg");
    for (auto _ : state) {
        ModelPrs_Scene scene;
        ModelPrs_OffscreenViewPort viewPort;
        viewPort.Resize(1920, 1080);
        viewPort.AttachToScene(scene);
        scene.Update();
        viewPort.FitAll();
        benchmark::DoNotOptimize(viewPort.GrabToImage(path));
    }
    std::remove(path.ToUTF8().Data());
}
BENCHMARK(BM_PreviewEmptyScene1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
