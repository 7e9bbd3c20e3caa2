// Fuzz target: the converter factory's reader-parameter bytes. Any bytes are read or refused
// with the archive's error; bytes that are read give bytes that read again.
#include "MorvaFuzz_Support.hxx"

#include "X3DPDF/X3DPDFExport_ConverterExportedFactory.hxx"

#include <boost/archive/archive_exception.hpp>

#include <cstdlib>
#include <memory>

using namespace morva;
using namespace morva::internal;

namespace {

// The bytes of the parameters that a factory's readers get.
Base_ConverterExportedFactory::ByteVector BytesOf(X3DPDFExport_ConverterExportedFactory& factory)
{
    const std::shared_ptr<Base_Reader> reader = factory.CreateReader();
    Base_ConverterExportedFactory::ByteVector bytes;
    if (!factory.SerializeReaderParameters(static_cast<X3DPDF_Reader&>(*reader).Parameters(), bytes)) {
        std::abort();
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLogger();
    X3DPDFExport_ConverterExportedFactory factory;
    try {
        if (!factory.DeserializeReaderParameters(reinterpret_cast<const char*>(data), size)) {
            return 0;
        }
    } catch (const boost::archive::archive_exception&) {
        return 0;
    }
    // What was read writes out and reads back to the same bytes.
    const Base_ConverterExportedFactory::ByteVector written = BytesOf(factory);
    X3DPDFExport_ConverterExportedFactory again;
    if (!again.DeserializeReaderParameters(written.data(), written.size()) || BytesOf(again) != written) {
        std::abort();
    }
    return 0;
}
