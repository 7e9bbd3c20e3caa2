// Implementation object of the 3D PDF reader settings and its archive serialization.
#ifndef X3DPDF_ReaderParametersImpl_HeaderFile
#define X3DPDF_ReaderParametersImpl_HeaderFile

#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <boost/serialization/access.hpp>

namespace morva {
namespace internal {

// The core's common reader settings; 3D PDF reading has no setting of its own. The class
// exists so that the converter factory can tell 3D PDF reader settings from those of
// other formats, and so that they can travel through a Boost binary archive.
// Made with Base_New (morva_malloc) and destroyed by the last handle.
class MORVAX3DPDF_EXPORT X3DPDF_ReaderParametersImpl : public Base_ReaderParametersImpl
{
public:
    // The core's defaults for every field.
    X3DPDF_ReaderParametersImpl();
    X3DPDF_ReaderParametersImpl(const X3DPDF_ReaderParametersImpl&) = default;
    X3DPDF_ReaderParametersImpl& operator=(const X3DPDF_ReaderParametersImpl&) = default;
    ~X3DPDF_ReaderParametersImpl() override;

    // Saves or loads the common part, as a class of its own in the archive, and nothing
    // else. Instantiated for boost::archive::binary_oarchive and binary_iarchive.
    template <typename Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    friend class boost::serialization::access;
};

} // namespace internal
} // namespace morva

#endif
