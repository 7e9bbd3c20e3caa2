// Encoding of rendered pictures as baseline JPEG (libjpeg).
#include "render/ModelPrs_JpegEncoder.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace morva {
namespace internal {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back
// into Encode, which turns the message into an exception outside the C code.
struct ErrorManager
{
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr info)
{
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->Message);
    std::longjmp(manager->Jump, 1);
}

} // namespace

std::string ModelPrs_JpegEncoder::Encode(const ModelPrs_Image& image, int quality)
{
    if (image.Width == 0 || image.Height == 0 ||
        image.Pixels.size() != std::size_t(image.Width) * image.Height * 3) {
        throw Base_Exception("JPEG encoding: expected an RGB image of at least 1 x 1 pixels, found " +
                             std::to_string(image.Width) + " x " + std::to_string(image.Height) + " with " +
                             std::to_string(image.Pixels.size()) + " bytes");
    }
    // Everything the jump may skip over is plain data set up before setjmp.
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = OnJpegError;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw Base_Exception(std::string("JPEG encoding failed: ") + errors.Message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = image.Width;
    info.image_height = image.Height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(image.Width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.Pixels[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(buffer, &std::free);
    return std::string(reinterpret_cast<const char*>(owned.get()), size);
}

} // namespace internal
} // namespace morva
