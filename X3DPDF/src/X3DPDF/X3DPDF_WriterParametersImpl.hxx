// Implementation object of the 3D PDF writer settings and the page size of each paper size.
#ifndef X3DPDF_WriterParametersImpl_HeaderFile
#define X3DPDF_WriterParametersImpl_HeaderFile

#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include <MorvaCore/Base_WriterParameters.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>

namespace morva {
namespace internal {

// The page of the written document, in points.
struct X3DPDF_PageSize
{
    double Width;
    double Height;
};

// The core's common writer settings plus the four settings of the 3D PDF page.
// Made with Base_New (morva_malloc) and destroyed by the last handle.
class MORVAX3DPDF_EXPORT X3DPDF_WriterParametersImpl : public Base_WriterParametersImpl
{
public:
    // The core's defaults for the common part; A4, landscape, preview and watermark on.
    X3DPDF_WriterParametersImpl();
    ~X3DPDF_WriterParametersImpl() override;

    // The page for a paper size: A0..A4 in landscape (width is the long side), each side
    // the sheet's inches to one decimal times 72; 0 by 0 for any other value.
    static X3DPDF_PageSize PageSizeOf(X3DPDF_WriterParameters::PaperSizeType paperSize) noexcept;

    // The page rotation for an orientation: 90 for Portrait, 0 for every other value.
    static std::int32_t RotationOf(X3DPDF_WriterParameters::PaperOrientationType orientation) noexcept;

    X3DPDF_WriterParameters::PaperSizeType myPaperSize;
    X3DPDF_WriterParameters::PaperOrientationType myPaperOrientation;
    bool myGeneratePreview;
    bool myAddWatermark;
};

} // namespace internal
} // namespace morva

#endif
