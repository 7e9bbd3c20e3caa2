// The camera of the software renderer: view direction, projection and fitting to a scene.
#ifndef MorvaView_ModelPrs_Camera_HeaderFile
#define MorvaView_ModelPrs_Camera_HeaderFile

#include "render/ModelPrs_RenderList.hxx"

namespace morva {
namespace internal {

struct ModelPrs_Camera
{
    bool Perspective = false;
    // Orthonormal frame of the camera in world coordinates; the camera looks along -Back.
    ModelPrs_Vec3 Right{1, 0, 0};
    ModelPrs_Vec3 Up{0, 0, 1};
    ModelPrs_Vec3 Back{0, -1, 0};
    ModelPrs_Vec3 Eye{0, -10, 0};
    // Orthographic: the half height of the visible window; the window's centre lies on the view axis.
    double HalfHeight = 1.0;
    // Perspective: tangent of half the vertical field of view, and the near plane distance.
    double TanHalfFovY = 0.2679491924311227; // 15 degrees
    double Near = 0.01;
    // Size of the scene the camera was fitted to (used for the depth offset of lines).
    double SceneSize = 1.0;

    // Sets the frame for one of the view-cube positions (ModelPrs_CameraPositionType values;
    // an unknown value gives the front-right-top isometric view).
    void SetPosition(int positionType);

    // The map from world to camera coordinates (x right, y up, z toward the viewer).
    ModelPrs_Affine ViewMatrix() const;

    // Places the camera so that every point of the list is visible in an image of this
    // aspect ratio (width / height), keeping the view direction. An empty list changes nothing.
    void FitAll(const ModelPrs_RenderList& list, double aspect);
};

// Fraction of the image that the fitted scene leaves free on its widest side.
constexpr double ModelPrs_FitMargin = 0.05;

} // namespace internal
} // namespace morva

#endif
