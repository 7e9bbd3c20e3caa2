// The U3D writer: turns a product model into an ECMA-363 (U3D) file.
#include <MorvaU3D/U3D_Writer.hxx>

#include "writing/U3D_WriterImpl.hxx"

#include <MorvaCore/Base_Allocator.hxx>

namespace morva {

U3D_Writer::U3D_Writer() : Base_Writer(Base_New<internal::U3D_WriterImpl>()) {}

U3D_Writer::~U3D_Writer() = default;

internal::U3D_WriterImpl& U3D_Writer::U3DImpl() const noexcept
{
    return *static_cast<internal::U3D_WriterImpl*>(Impl());
}

U3D_WriterParameters& U3D_Writer::Parameters() { return U3DImpl().Parameters(); }

const U3D_WriterParameters& U3D_Writer::Parameters() const { return U3DImpl().Parameters(); }

void U3D_Writer::SetParameters(const U3D_WriterParameters& parameters) { U3DImpl().Parameters() = parameters; }

} // namespace morva
