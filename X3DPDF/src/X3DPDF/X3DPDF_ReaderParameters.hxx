// Public settings of the 3D PDF reader.
#ifndef X3DPDF_ReaderParameters_HeaderFile
#define X3DPDF_ReaderParameters_HeaderFile

#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {

// A handle over a shared X3DPDF_ReaderParametersImpl. Copies share the object, so a value
// set through one handle is seen at once through every other. 3D PDF reading has no
// setting of its own: the common reader settings (length unit, ...) are reached through
// the Base_ReaderParameters operations.
class MORVAX3DPDF_EXPORT X3DPDF_ReaderParameters : public Base_ReaderParameters
{
public:
    // A new settings object: the core's defaults with the length unit in metres.
    X3DPDF_ReaderParameters();

    // Shares the implementation object of `other`, which must hold 3D PDF reader settings
    // (BaseError_InvalidArgument otherwise).
    explicit X3DPDF_ReaderParameters(const Base_ReaderParameters& other);
};

} // namespace morva

#endif
