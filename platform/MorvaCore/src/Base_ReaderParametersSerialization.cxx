// The archive form of the common reader settings, for the binary archives of the
// parameter bytes.
#include <MorvaCore/Base_ReaderParameters.hxx>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

namespace morva {

namespace {

// A flag travels as the one byte that Boost writes for a bool; on reading, any other
// value than 0 or 1 is refused rather than stored into a bool.
template <typename Archive>
void SerializeFlag(Archive& ar, bool& flag)
{
    unsigned char byte = flag ? 1 : 0;
    ar& byte;
    if (Archive::is_loading::value) {
        if (byte > 1) {
            throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                                    "a flag byte of the reader parameters is not 0 or 1");
        }
        flag = byte != 0;
    }
}

} // namespace

template <typename Archive>
void Base_ReaderParametersImpl::serialize(Archive& ar, const unsigned int version)
{
    if (Archive::is_loading::value && version > 0) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version,
                                                "class morva::Base_ReaderParametersImpl");
    }
    SerializeFlag(ar, myReadNormals);
    SerializeFlag(ar, myReadVertexColors);
    SerializeFlag(ar, myReadAppearances);
    SerializeFlag(ar, myReadNames);
    SerializeFlag(ar, myReadPolylines);
    SerializeFlag(ar, myReadPMI);
    SerializeFlag(ar, mySkipEmptyParts);
    ar& myScale;
    ar& myPositionTolerance;
    ar& myLengthUnit;
    SerializeFlag(ar, myStrict);
}

template MORVACORE_EXPORT void Base_ReaderParametersImpl::serialize<boost::archive::binary_oarchive>(
    boost::archive::binary_oarchive&, const unsigned int);
template MORVACORE_EXPORT void Base_ReaderParametersImpl::serialize<boost::archive::binary_iarchive>(
    boost::archive::binary_iarchive&, const unsigned int);

} // namespace morva
