// The public handle of the 3D PDF reader settings.
#include "X3DPDF/X3DPDF_ReaderParameters.hxx"

#include "X3DPDF/X3DPDF_ReaderParametersImpl.hxx"

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>

namespace morva {

X3DPDF_ReaderParameters::X3DPDF_ReaderParameters()
    : Base_ReaderParameters(Base_New<internal::X3DPDF_ReaderParametersImpl>())
{
    // The one change to the core's defaults: the same unit that a read model records as
    // its file unit. Should it raise, the base destructor releases the object.
    SetLengthUnit(Base_LU_Meters);
}

X3DPDF_ReaderParameters::X3DPDF_ReaderParameters(const Base_ReaderParameters& other)
    : Base_ReaderParameters(other)
{
    if (!dynamic_cast<internal::X3DPDF_ReaderParametersImpl*>(Impl())) {
        throw BaseError_InvalidArgument(
            "3D PDF reader parameters: expected settings of the 3D PDF reader, found settings "
            "of another reader");
    }
}

} // namespace morva
