// The public handle of the 3D PDF writer settings.
#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>

namespace morva {

namespace {

// The cast is unchecked, so any constructor added later must also guarantee the type. The
// reference is mutable even from a const handle, which lets the getters and setters share this one
// path.
internal::X3DPDF_WriterParametersImpl& ImplOf(const Base_WriterParameters& handle) noexcept
{
    // Every X3DPDF_WriterParameters holds an X3DPDF_WriterParametersImpl: both constructors
    // guarantee it.
    return *static_cast<internal::X3DPDF_WriterParametersImpl*>(handle.Impl());
}

} // namespace

X3DPDF_WriterParameters::X3DPDF_WriterParameters()
    : Base_WriterParameters(Base_New<internal::X3DPDF_WriterParametersImpl>())
{
    // The one change to the core's defaults; should it raise, the base destructor releases
    // the handle and the object with it.
    LengthUnit() = Base_LU_Meters;
}

// The base copy shares the object first and the check follows; a throw runs the base destructor,
// which gives that share back.
X3DPDF_WriterParameters::X3DPDF_WriterParameters(const Base_WriterParameters& other)
    : Base_WriterParameters(other)
{
    // A null Impl() also makes the cast yield null, so an empty handle is refused too.
    if (!dynamic_cast<internal::X3DPDF_WriterParametersImpl*>(Impl())) {
        throw BaseError_InvalidArgument(
            "3D PDF writer parameters: expected settings of the 3D PDF writer, found settings "
            "of another writer");
    }
}

// `other` is an lvalue here, so the base part is copied and both handles share the object until
// the body refills the source. That refill allocates and may throw, hence no noexcept.
X3DPDF_WriterParameters::X3DPDF_WriterParameters(X3DPDF_WriterParameters&& other) : Base_WriterParameters(other)
{
    static_cast<Base_WriterParameters&>(other) = X3DPDF_WriterParameters();
}

X3DPDF_WriterParameters& X3DPDF_WriterParameters::operator=(X3DPDF_WriterParameters&& other)
{
    // Without this test a self-move would replace the handle's own settings with defaults.
    if (&other != this) {
        Base_WriterParameters::operator=(other);
        // The cast selects the base assignment; without it this operator would call itself
        // endlessly. If making the new object throws, both handles keep sharing the old one.
        static_cast<Base_WriterParameters&>(other) = X3DPDF_WriterParameters();
    }
    return *this;
}

X3DPDF_WriterParameters::PaperSizeType X3DPDF_WriterParameters::PaperSize() const
{
    return ImplOf(*this).myPaperSize;
}

// The write lands in the shared object: after `b = a`, `b.SetPaperSize(A3)` makes `a.PaperSize()`
// return A3 as well.
void X3DPDF_WriterParameters::SetPaperSize(PaperSizeType paperSize)
{
    ImplOf(*this).myPaperSize = paperSize;
}

X3DPDF_WriterParameters::PaperOrientationType X3DPDF_WriterParameters::PaperOrientation() const
{
    return ImplOf(*this).myPaperOrientation;
}

// A value such as 7 is stored and read back as 7, while RotationOf maps it to 0.
void X3DPDF_WriterParameters::SetPaperOrientation(PaperOrientationType orientation)
{
    ImplOf(*this).myPaperOrientation = orientation;
}

bool X3DPDF_WriterParameters::GeneratePreview() const { return ImplOf(*this).myGeneratePreview; }

void X3DPDF_WriterParameters::SetGeneratePreview(bool generate)
{
    ImplOf(*this).myGeneratePreview = generate;
}

bool X3DPDF_WriterParameters::AddWatermark() const { return ImplOf(*this).myAddWatermark; }

// For a setting that leaves other handles alone, start from a default-constructed object, as a
// copy still shares.
void X3DPDF_WriterParameters::SetAddWatermark(bool add) { ImplOf(*this).myAddWatermark = add; }

} // namespace morva
