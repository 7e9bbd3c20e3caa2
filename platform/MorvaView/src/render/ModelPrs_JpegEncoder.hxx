// Encoding of rendered pictures as baseline JPEG (libjpeg).
#ifndef MorvaView_ModelPrs_JpegEncoder_HeaderFile
#define MorvaView_ModelPrs_JpegEncoder_HeaderFile

#include "render/ModelPrs_Rasterizer.hxx"

#include <string>

namespace morva {
namespace internal {

class ModelPrs_JpegEncoder
{
public:
    static constexpr int DefaultQuality = 90;

    // The bytes of a baseline JFIF file of three colour components (YCbCr from RGB).
    // Raises Base_Exception when the image is empty or the library reports an error.
    static std::string Encode(const ModelPrs_Image& image, int quality = DefaultQuality);
};

} // namespace internal
} // namespace morva

#endif
