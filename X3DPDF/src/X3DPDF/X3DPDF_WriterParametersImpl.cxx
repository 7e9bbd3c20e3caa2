// Defaults of the 3D PDF writer settings and the page table of the paper sizes.
#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"

namespace morva {
namespace internal {

X3DPDF_WriterParametersImpl::X3DPDF_WriterParametersImpl()
    : Base_WriterParametersImpl(),
      myPaperSize(X3DPDF_WriterParameters::A4),
      myPaperOrientation(X3DPDF_WriterParameters::Landscape),
      myGeneratePreview(true),
      myAddWatermark(true)
{}

X3DPDF_WriterParametersImpl::~X3DPDF_WriterParametersImpl() = default;

X3DPDF_PageSize X3DPDF_WriterParametersImpl::PageSizeOf(
    X3DPDF_WriterParameters::PaperSizeType paperSize) noexcept
{
    // 46.8, 33.1, 23.4, 16.5, 11.7 and 8.3 inches times 72, written as the nearest doubles
    // of the products (not computed, so that no rounding of the multiplication creeps in).
    switch (paperSize) {
    case X3DPDF_WriterParameters::A0: return {3369.6, 2383.2};
    case X3DPDF_WriterParameters::A1: return {2383.2, 1684.8};
    case X3DPDF_WriterParameters::A2: return {1684.8, 1188.0};
    case X3DPDF_WriterParameters::A3: return {1188.0, 842.4};
    case X3DPDF_WriterParameters::A4: return {842.4, 597.6};
    }
    return {0.0, 0.0};
}

std::int32_t X3DPDF_WriterParametersImpl::RotationOf(
    X3DPDF_WriterParameters::PaperOrientationType orientation) noexcept
{
    return orientation == X3DPDF_WriterParameters::Portrait ? 90 : 0;
}

} // namespace internal
} // namespace morva
