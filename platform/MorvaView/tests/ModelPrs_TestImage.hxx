// Test helpers: pixel access to rendered pictures and JPEG decoding with libjpeg.
#ifndef MorvaView_ModelPrs_TestImage_HeaderFile
#define MorvaView_ModelPrs_TestImage_HeaderFile

#include "render/ModelPrs_Rasterizer.hxx"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace morva {
namespace testing {

struct Rgb
{
    int R, G, B;
};

inline Rgb PixelAt(const internal::ModelPrs_Image& image, std::uint32_t x, std::uint32_t y)
{
    // Pixels are packed as three bytes each, row after row with no padding: in a picture 100 wide,
    // pixel (50, 50) starts at byte (50 * 100 + 50) * 3 = 15150. Nothing checks the range, and an
    // x equal to Width silently reads the first pixel of the next row.
    const std::uint8_t* p = &image.Pixels[(std::size_t(y) * image.Width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The tolerance is inclusive and applies to each channel separately; the default of 0 asks for an
// exact match.
inline bool IsColor(const Rgb& c, int r, int g, int b, int tolerance = 0)
{
    return std::abs(c.R - r) <= tolerance && std::abs(c.G - g) <= tolerance && std::abs(c.B - b) <= tolerance;
}

// Bounding box of the pixels that differ from the background colour.
struct Box
{
    // The limits start inverted, so the first pixel found sets all four. Without one, MaxX stays
    // -1 and the minimums stay huge, so ask Empty() before using them.
    int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1;
    bool Empty() const { return MaxX < 0; }
};

inline Box ContentBox(const internal::ModelPrs_Image& image, int r, int g, int b)
{
    Box box;
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        for (std::uint32_t x = 0; x < image.Width; ++x) {
            // The exact comparison counts even a faintly blended edge pixel as content. Both ends
            // of the box are inclusive, so its width is MaxX - MinX + 1.
            if (!IsColor(PixelAt(image, x, y), r, g, b)) {
                box.MinX = std::min<int>(box.MinX, int(x));
                box.MaxX = std::max<int>(box.MaxX, int(x));
                box.MinY = std::min<int>(box.MinY, int(y));
                box.MaxY = std::max<int>(box.MaxY, int(y));
            }
        }
    }
    return box;
}

struct DecodedJpeg
{
    internal::ModelPrs_Image Image;
    int Components = 0;
    bool Progressive = true;
};

// Decodes a JPEG byte string with libjpeg (its default error handling ends the process on
// broken data, which fails the test loudly).
inline DecodedJpeg DecodeJpeg(const std::string& bytes)
{
    DecodedJpeg result;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the decompressor is created, because creation
    // already reports its errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    result.Progressive = info.progressive_mode != 0;
    result.Components = info.num_components;
    // Reading the header sets a default output colour space, so this override belongs after it and
    // before decompression starts. A greyscale file then also yields three bytes per pixel, while
    // Components keeps the count stored in the file.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.Image.Width = info.output_width;
    result.Image.Height = info.output_height;
    result.Image.Pixels.resize(std::size_t(info.output_width) * info.output_height * 3);
    // Each read advances output_scanline, which both ends the loop and selects the next
    // destination row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &result.Image.Pixels[std::size_t(info.output_scanline) * info.output_width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

} // namespace testing
} // namespace morva

#endif
