// Settings of the U3D writer: the common writer settings, shared through a handle.
#include <MorvaU3D/U3D_WriterParameters.hxx>

#include <MorvaCore/Base_Allocator.hxx>

namespace morva {

namespace internal {
U3D_WriterParametersImpl::U3D_WriterParametersImpl() = default;
U3D_WriterParametersImpl::~U3D_WriterParametersImpl() = default;
} // namespace internal

U3D_WriterParameters::U3D_WriterParameters()
    : Base_WriterParameters(Base_New<internal::U3D_WriterParametersImpl>())
{}

} // namespace morva
