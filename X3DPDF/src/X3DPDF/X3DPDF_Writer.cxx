// The public 3D PDF writer: a handle over its implementation.
#include "X3DPDF/X3DPDF_Writer.hxx"

#include "X3DPDF/X3DPDF_WriterImpl.hxx"

namespace morva {

X3DPDF_Writer::X3DPDF_Writer() : Base_Writer(Base_New<internal::X3DPDF_WriterImpl>()) {}
X3DPDF_Writer::~X3DPDF_Writer() = default;

internal::X3DPDF_WriterImpl& X3DPDF_Writer::WriterImpl() const
{
    // No runtime check is made here, so the constructor must keep passing an X3DPDF_WriterImpl to
    // the base.
    return static_cast<internal::X3DPDF_WriterImpl&>(*Impl());
}

X3DPDF_WriterParameters& X3DPDF_Writer::Parameters() { return WriterImpl().Parameters(); }
// X3DPDF_WriterImpl has only a non-const Parameters(), so this overload compiles because
// WriterImpl() gives a mutable reference even on a const writer.
const X3DPDF_WriterParameters& X3DPDF_Writer::Parameters() const { return WriterImpl().Parameters(); }
void X3DPDF_Writer::SetParameters(const X3DPDF_WriterParameters& parameters) { WriterImpl().SetParameters(parameters); }

} // namespace morva
