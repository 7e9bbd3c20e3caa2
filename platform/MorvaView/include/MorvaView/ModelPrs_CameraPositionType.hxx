// Where a viewport's camera looks from: the faces, edges and corners of a view cube.
#ifndef MorvaView_ModelPrs_CameraPositionType_HeaderFile
#define MorvaView_ModelPrs_CameraPositionType_HeaderFile

namespace morva {

// Model axes: +X is right, +Y is back (away from a viewer in front), +Z is up. The camera
// looks from the named side(s) toward the centre of the scene; the image's up is +Z, except
// in the top and bottom views, where it is +Y. The corner positions are isometric views
// (the camera direction makes equal angles with the three axes).
enum ModelPrs_CameraPositionType {
    ModelPrs_CMT_Front = 0,
    ModelPrs_CMT_Back = 1,
    ModelPrs_CMT_Top = 2,
    ModelPrs_CMT_Bottom = 3,
    ModelPrs_CMT_Left = 4,
    ModelPrs_CMT_Right = 5,

    ModelPrs_CMT_FrontTop = 6,
    ModelPrs_CMT_FrontBottom = 7,
    ModelPrs_CMT_FrontLeft = 8,
    ModelPrs_CMT_FrontRight = 9,
    ModelPrs_CMT_BackTop = 10,
    ModelPrs_CMT_BackBottom = 11,
    ModelPrs_CMT_BackLeft = 12,
    ModelPrs_CMT_BackRight = 13,
    ModelPrs_CMT_LeftTop = 14,
    ModelPrs_CMT_LeftBottom = 15,
    ModelPrs_CMT_RightTop = 16,
    ModelPrs_CMT_RightBottom = 17,

    ModelPrs_CMT_FrontLeftTop = 18,
    // The default view of a model: isometric from the front, right and top.
    ModelPrs_CMT_FrontRightTop = 19,
    ModelPrs_CMT_FrontLeftBottom = 20,
    ModelPrs_CMT_FrontRightBottom = 21,
    ModelPrs_CMT_BackLeftTop = 22,
    ModelPrs_CMT_BackRightTop = 23,
    ModelPrs_CMT_BackLeftBottom = 24,
    ModelPrs_CMT_BackRightBottom = 25
};

} // namespace morva

#endif
