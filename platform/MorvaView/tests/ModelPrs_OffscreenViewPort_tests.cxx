// Tests of the view layer's public classes: scene graphs from models, scenes, viewports, JPEG output.
#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaView/ModelPrs_BackgroundStyle.hxx>
#include <MorvaView/ModelPrs_OffscreenViewPort.hxx>
#include <MorvaView/ModelPrs_Scene.hxx>
#include <MorvaView/ModelPrs_SceneNodeFactory.hxx>

#include "ModelPrs_OffscreenViewPortImpl.hxx"
#include "ModelPrs_TestImage.hxx"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace morva;
using morva::testing::ContentBox;
using morva::testing::IsColor;
using morva::testing::PixelAt;
using morva::testing::Rgb;

namespace {

// A square part in the plane y = 0, x and z in [-1, 1], with normals toward the front.
ModelData_Part SquarePart(const char* name)
{
    ModelData_IndexedTriangleSet set({-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}, {0, 1, 2, 0, 2, 3},
                                     {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0});
    ModelData_Part part{Base_UTF16String(name)};
    part.AddRepresentation(ModelData_PolyRepresentation(set));
    return part;
}

ModelData_Transformation Translation(double x, double y, double z)
{
    return ModelData_Transformation(ModelData_Vector(x, y, z));
}

struct View
{
    ModelPrs_Scene Scene;
    ModelPrs_OffscreenViewPort ViewPort;
};

// The writer's sequence of calls, with the front view so that positions are easy to predict.
View Show(const ModelData_Model& model, ModelData_RepresentationMask mask = ModelData_RM_Any,
          ModelPrs_DisplayMode mode = ModelPrs_DM_Shaded, ModelPrs_CameraPositionType position = ModelPrs_CMT_Front,
          std::uint32_t width = 300, std::uint32_t height = 100)
{
    ModelPrs_SceneNode node = ModelPrs_SceneNodeFactory().CreateGraph(model, mask);
    node.SetDisplayMode(mode);
    View view{ModelPrs_Scene(Base_New<internal::ModelPrs_SceneImpl>()), ModelPrs_OffscreenViewPort()};
    view.Scene.AddRoot(node);
    view.ViewPort.Resize(width, height);
    view.ViewPort.SetCameraProjectionType(ModelPrs_CPT_Orthographic);
    view.ViewPort.SetCameraPositionType(position);
    view.ViewPort.SetBackgroundStyle(ModelPrs_BackgroundStyle(ModelData_Color(1, 1, 1, 1)));
    EXPECT_TRUE(view.ViewPort.AttachToScene(view.Scene));
    view.Scene.Update(Base_ProgressStatus());
    view.Scene.Wait();
    view.ViewPort.FitAll();
    return view;
}

bool IsReddish(const Rgb& c) { return c.R > 120 && c.G < 40 && c.B < 40; }
bool IsBluish(const Rgb& c) { return c.B > 120 && c.R < 40 && c.G < 40; }

std::string TempFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ModelPrs_SceneNodeFactoryTest, InstancesArePlacedAndInheritTheNearestAppearance)
{
    // Three instances of one part side by side in a red assembly: the left one inherits red,
    // the middle one has its own blue, the right one refers to a blue sub-assembly whose
    // instance is green - the nearer appearance (green) wins.
    const ModelData_Part part = SquarePart("square");
    ModelData_Assembly root(Base_UTF16String("root"));
    root.SetAppearance(ModelData_Appearance(ModelData_Color(1, 0, 0)));
    root.AddInstance(part, Translation(-3, 0, 0));
    root.AddInstance(part, Translation(0, 0, 0)).SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
    ModelData_Assembly sub(Base_UTF16String("sub"));
    sub.SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
    sub.AddInstance(part, Translation(1, 0, 0)).SetAppearance(ModelData_Appearance(ModelData_Color(0, 1, 0)));
    root.AddInstance(sub, Translation(2, 0, 0));
    ModelData_Model model;
    model.AddRoot(root);

    View view = Show(model);
    const internal::ModelPrs_Image image = view.ViewPort.Impl()->Render();
    // Content from x = -4 to 4 (8 units) over 90 % of 300 pixels.
    const auto box = ContentBox(image, 255, 255, 255);
    EXPECT_NEAR(box.MinX, 15, 1);
    EXPECT_NEAR(box.MaxX, 284, 1);
    EXPECT_TRUE(IsReddish(PixelAt(image, 50, 50)));
    EXPECT_TRUE(IsBluish(PixelAt(image, 150, 50)));
    const Rgb right = PixelAt(image, 250, 50);
    EXPECT_TRUE(right.G > 120 && right.R < 40 && right.B < 40);
    // Gaps between the squares (x = -2 .. -1 and 1 .. 2) stay background.
    EXPECT_TRUE(IsColor(PixelAt(image, 99, 50), 255, 255, 255));
    EXPECT_TRUE(IsColor(PixelAt(image, 200, 50), 255, 255, 255));
}

TEST(ModelPrs_SceneNodeFactoryTest, MaskVertexColoursPolylinesAndDisplayMode)
{
    ModelData_Part part = SquarePart("square");
    // A polyline along the bottom edge, and a second, vertex-coloured square behind nothing.
    ModelData_PolyRepresentation lines(ModelData_PolyLineSet({-1, -0.5f, -0.9f, 1, -0.5f, -0.9f}, {0, 1}, {0, 2}));
    part.AddRepresentation(lines);
    ModelData_Model model;
    model.AddRoot(part);

    // Only the B-rep bit: the model holds poly geometry only, so nothing is shown.
    {
        View view = Show(model, ModelData_RM_BRep);
        EXPECT_TRUE(ContentBox(view.ViewPort.Impl()->Render(), 255, 255, 255).Empty());
    }
    for (const ModelData_RepresentationMask mask : {ModelData_RM_Any, ModelData_RM_FinePoly, ModelData_RM_CoarsePoly}) {
        View view = Show(model, mask, ModelPrs_DM_Shaded, ModelPrs_CMT_Front, 100, 100);
        const internal::ModelPrs_Image image = view.ViewPort.Impl()->Render();
        const Rgb centre = PixelAt(image, 50, 50);
        EXPECT_FALSE(IsColor(centre, 255, 255, 255)) << mask;
        EXPECT_GT(centre.B, centre.R); // the default surface colour is a blue-tinted grey
        EXPECT_LT(PixelAt(image, 50, 90).R, 100) << mask; // the near-black line at z = -0.9
        EXPECT_GT(PixelAt(image, 50, 86).R, 150) << mask;
    }
    {
        View view = Show(model, ModelData_RM_Any, ModelPrs_DM_Wireframe, ModelPrs_CMT_Front, 100, 100);
        const internal::ModelPrs_Image image = view.ViewPort.Impl()->Render();
        EXPECT_TRUE(IsColor(PixelAt(image, 60, 60), 255, 255, 255)); // inside a triangle
        EXPECT_LT(PixelAt(image, 50, 50).R, 230); // on its diagonal edge, in the surface colour
    }
    // Vertex colours win over appearances.
    ModelData_IndexedTriangleSet colored({-1, 0, -1, 1, 0, -1, 1, 0, 1}, {0, 1, 2}, {},
                                         {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    ModelData_Part coloredPart{Base_UTF16String("colored")};
    coloredPart.AddRepresentation(ModelData_PolyRepresentation(colored));
    coloredPart.SetAppearance(ModelData_Appearance(ModelData_Color(1, 0, 0)));
    ModelData_Model coloredModel;
    coloredModel.AddRoot(coloredPart);
    View view = Show(coloredModel, ModelData_RM_Any, ModelPrs_DM_Shaded, ModelPrs_CMT_Front, 100, 100);
    EXPECT_TRUE(IsBluish(PixelAt(view.ViewPort.Impl()->Render(), 70, 60)));
}

TEST(ModelPrs_SceneTest, UpdateTakesTheCurrentNodesAndACancelledStatusKeepsThePrevious)
{
    ModelData_Model model;
    model.AddRoot(SquarePart("square"));
    View view = Show(model, ModelData_RM_Any, ModelPrs_DM_Shaded, ModelPrs_CMT_Front, 100, 100);
    ModelPrs_SceneNode node = view.Scene.Roots().at(0);
    node.SetDisplayMode(ModelPrs_DM_Wireframe);
    // Not yet updated: still shaded.
    EXPECT_FALSE(IsColor(PixelAt(view.ViewPort.Impl()->Render(), 60, 60), 255, 255, 255));
    Base_ProgressStatus cancelled;
    cancelled.Cancel();
    view.Scene.Update(cancelled);
    EXPECT_FALSE(IsColor(PixelAt(view.ViewPort.Impl()->Render(), 60, 60), 255, 255, 255));
    Base_ProgressStatus progress;
    view.Scene.Update(progress);
    view.Scene.Wait();
    EXPECT_EQ(progress.Value(), 100.0);
    EXPECT_TRUE(IsColor(PixelAt(view.ViewPort.Impl()->Render(), 60, 60), 255, 255, 255));
    // A copy of the scene handle shares the roots.
    ModelPrs_Scene copy = view.Scene;
    copy.AddRoot(ModelPrs_SceneNode());
    EXPECT_EQ(view.Scene.Roots().size(), 2u);
    EXPECT_TRUE(copy.IsSameAs(view.Scene));
}

TEST(ModelPrs_OffscreenViewPortTest, GrabToImageWritesABaselineJpegOfTheViewportSize)
{
    ModelData_Model model;
    ModelData_Part part = SquarePart("square");
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
    model.AddRoot(part);
    View view = Show(model, ModelData_RM_Any, ModelPrs_DM_Shaded, ModelPrs_CMT_FrontRightTop, 320, 200);
    const std::string path = TempFile("ModelPrs_grab_test.jpg");
    std::remove(path.c_str());
    ASSERT_TRUE(view.ViewPort.GrabToImage(Base_UTF16String(path)));
    const std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF"));
    const auto decoded = morva::testing::DecodeJpeg(bytes);
    EXPECT_EQ(decoded.Image.Width, 320u);
    EXPECT_EQ(decoded.Image.Height, 200u);
    EXPECT_EQ(decoded.Components, 3);
    EXPECT_FALSE(decoded.Progressive);
    EXPECT_TRUE(IsColor(PixelAt(decoded.Image, 5, 5), 255, 255, 255, 3));
    EXPECT_TRUE(IsBluish(PixelAt(decoded.Image, 160, 100)));
    // The independent file(1) tool agrees, where it is installed.
    if (std::FILE* pipe = popen(("file -b '" + path + "' 2>/dev/null").c_str(), "r")) {
        char text[512] = {};
        const std::size_t n = std::fread(text, 1, sizeof(text) - 1, pipe);
        pclose(pipe);
        const std::string description(text, n);
        if (!description.empty()) {
            EXPECT_NE(description.find("JPEG image data"), std::string::npos) << description;
            EXPECT_NE(description.find("baseline"), std::string::npos) << description;
            EXPECT_NE(description.find("320x200"), std::string::npos) << description;
            EXPECT_NE(description.find("components 3"), std::string::npos) << description;
        }
    }
    std::remove(path.c_str());
}

TEST(ModelPrs_OffscreenViewPortTest, FailuresAreReportedAsTheInterfaceSays)
{
    ModelPrs_OffscreenViewPort viewPort;
    ModelPrs_Scene scene;
    EXPECT_FALSE(viewPort.AttachToScene(scene)); // no size yet
    EXPECT_FALSE(viewPort.GrabToImage(Base_UTF16String(TempFile("ModelPrs_never.jpg"))));
    EXPECT_FALSE(std::filesystem::exists(TempFile("ModelPrs_never.jpg")));
    for (const auto& size : {std::pair<std::uint32_t, std::uint32_t>{0, 10}, {10, 0}, {8193, 10}, {10, 8193}}) {
        EXPECT_THROW(viewPort.Resize(size.first, size.second), BaseError_InvalidArgument);
    }
    EXPECT_THROW(viewPort.SetCameraPositionType(static_cast<ModelPrs_CameraPositionType>(26)), BaseError_InvalidArgument);
    EXPECT_THROW(viewPort.SetCameraProjectionType(static_cast<ModelPrs_CameraProjectionType>(2)),
                 BaseError_InvalidArgument);
    EXPECT_THROW(ModelPrs_SceneNode().SetDisplayMode(static_cast<ModelPrs_DisplayMode>(9)), BaseError_InvalidArgument);
    EXPECT_THROW(ModelPrs_Scene(static_cast<internal::ModelPrs_SceneImpl*>(nullptr)), BaseError_InvalidArgument);

    viewPort.Resize(16, 16);
    ASSERT_TRUE(viewPort.AttachToScene(scene));
    // An empty scene is a picture of the background; a folder that does not exist cannot take it.
    EXPECT_FALSE(viewPort.GrabToImage(Base_UTF16String(TempFile("no-such-folder-ModelPrs/x.jpg"))));
    // Copies of the handle share the viewport.
    ModelPrs_OffscreenViewPort copy = viewPort;
    copy.Resize(32, 8);
    EXPECT_EQ(viewPort.Width(), 32u);
    EXPECT_EQ(viewPort.Height(), 8u);
    const internal::ModelPrs_Image image = viewPort.Impl()->Render();
    EXPECT_EQ(image.Width, 32u);
    EXPECT_TRUE(ContentBox(image, 255, 255, 255).Empty());
}
