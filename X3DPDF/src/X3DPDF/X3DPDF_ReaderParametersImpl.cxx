// The 3D PDF reader settings object and its serialization through Boost binary archives.
#include "X3DPDF/X3DPDF_ReaderParametersImpl.hxx"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/base_object.hpp>

namespace morva {
namespace internal {

X3DPDF_ReaderParametersImpl::X3DPDF_ReaderParametersImpl() = default;
X3DPDF_ReaderParametersImpl::~X3DPDF_ReaderParametersImpl() = default;

namespace {

void CheckClassVersion(const boost::archive::binary_oarchive&, unsigned int) noexcept {}

// The installed serialization library no longer refuses class versions newer than the
// program's, so loading does: this class is at version 0.
void CheckClassVersion(const boost::archive::binary_iarchive&, unsigned int version)
{
    if (version > 0) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version,
                                                "class morva::internal::X3DPDF_ReaderParametersImpl");
    }
}

} // namespace

template <typename Archive>
void X3DPDF_ReaderParametersImpl::serialize(Archive& archive, const unsigned int version)
{
    CheckClassVersion(archive, version);
    // base_object registers the derived-to-base relation with the serialization library
    // and writes the base with its own class information.
    archive& boost::serialization::base_object<Base_ReaderParametersImpl>(*this);
}

template MORVAX3DPDF_EXPORT void X3DPDF_ReaderParametersImpl::serialize<boost::archive::binary_oarchive>(
    boost::archive::binary_oarchive&, const unsigned int);
template MORVAX3DPDF_EXPORT void X3DPDF_ReaderParametersImpl::serialize<boost::archive::binary_iarchive>(
    boost::archive::binary_iarchive&, const unsigned int);

} // namespace internal
} // namespace morva
