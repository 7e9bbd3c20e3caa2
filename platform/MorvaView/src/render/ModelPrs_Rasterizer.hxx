// Software rendering of a render list into an RGB image: z-buffered, lit, supersampled.
#ifndef MorvaView_ModelPrs_Rasterizer_HeaderFile
#define MorvaView_ModelPrs_Rasterizer_HeaderFile

#include "render/ModelPrs_Camera.hxx"
#include "render/ModelPrs_RenderList.hxx"

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

// An 8-bit RGB picture, rows from the top, 3 bytes per pixel.
struct ModelPrs_Image
{
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// Renders on the calling thread. The picture is drawn at Supersampling x Supersampling samples
// per pixel and averaged down, which smooths the edges of surfaces and lines. To bound the
// memory, the samples are kept for one horizontal band of the picture at a time.
//
// Lighting is a headlight: one directional light fixed to the camera, coming from a little
// above and to the left of the viewer (so that faces at equal angles to the view direction
// still differ), with an ambient share, two-sided diffuse light and a small white highlight.
// Triangles with normals are shaded smoothly (lit at the vertices, colours interpolated),
// triangles without are shaded flat with the face normal. Lines are unlit, 1.5 pixels wide,
// and drawn slightly toward the viewer so that edges lying on a surface stay visible.
class ModelPrs_Rasterizer
{
public:
    static constexpr int DefaultSupersampling = 3;
    // Largest width or height accepted.
    static constexpr std::uint32_t MaxSize = 8192;

    explicit ModelPrs_Rasterizer(int supersampling = DefaultSupersampling);

    // An image of width x height (each 1..MaxSize) filled with the background and the list.
    ModelPrs_Image Render(const ModelPrs_RenderList& list, const ModelPrs_Camera& camera, std::uint32_t width,
                          std::uint32_t height, const ModelPrs_RGBA& background) const;

private:
    int mySupersampling;
};

} // namespace internal
} // namespace morva

#endif
