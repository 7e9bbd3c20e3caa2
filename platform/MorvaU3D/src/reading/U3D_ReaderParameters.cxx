// Settings of the U3D reader: the core's common reader settings with the U3D defaults.
#include <MorvaU3D/U3D_ReaderParameters.hxx>

#include <MorvaCore/Base_Allocator.hxx>

namespace morva {

U3D_ReaderParametersImpl::U3D_ReaderParametersImpl() = default;
U3D_ReaderParametersImpl::~U3D_ReaderParametersImpl() = default;

U3D_ReaderParameters::U3D_ReaderParameters() : Base_ReaderParameters(Base_New<U3D_ReaderParametersImpl>()) {}

} // namespace morva
