// How the surfaces of a scene node are drawn.
#ifndef MorvaView_ModelPrs_DisplayMode_HeaderFile
#define MorvaView_ModelPrs_DisplayMode_HeaderFile

namespace morva {

enum ModelPrs_DisplayMode {
    // The edges of every triangle as lines, and the polylines.
    ModelPrs_DM_Wireframe = 0,
    // Lit, z-buffered surfaces (smooth where the mesh has normals, flat where it has none),
    // and the polylines on top.
    ModelPrs_DM_Shaded = 1
};

} // namespace morva

#endif
