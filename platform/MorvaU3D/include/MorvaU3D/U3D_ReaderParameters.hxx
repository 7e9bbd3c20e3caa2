// Settings of the U3D reader: the core's common reader settings with the U3D defaults.
#ifndef MorvaU3D_U3D_ReaderParameters_HeaderFile
#define MorvaU3D_U3D_ReaderParameters_HeaderFile

#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaU3D/MorvaU3D_Export.hxx>

namespace morva {

// The implementation object: the common fields only; U3D adds none of its own.
class MORVAU3D_EXPORT U3D_ReaderParametersImpl : public Base_ReaderParametersImpl
{
public:
    U3D_ReaderParametersImpl();
    ~U3D_ReaderParametersImpl() override;
};

// A handle over a shared U3D_ReaderParametersImpl.
class MORVAU3D_EXPORT U3D_ReaderParameters : public Base_ReaderParameters
{
public:
    U3D_ReaderParameters();
};

} // namespace morva

#endif
