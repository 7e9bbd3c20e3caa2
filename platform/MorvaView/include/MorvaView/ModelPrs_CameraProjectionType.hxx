// The projection of a viewport's camera.
#ifndef MorvaView_ModelPrs_CameraProjectionType_HeaderFile
#define MorvaView_ModelPrs_CameraProjectionType_HeaderFile

namespace morva {

enum ModelPrs_CameraProjectionType {
    // Parallel projection: sizes do not shrink with distance (the usual view of a CAD part).
    ModelPrs_CPT_Orthographic = 0,
    // Central projection with a vertical field of view of 30 degrees.
    ModelPrs_CPT_Perspective = 1
};

} // namespace morva

#endif
