// Fuzz target: the U3D parser on any bytes, and the product-structure conversion of what it parses.
#include "MorvaFuzz_Support.hxx"

#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>

#include <memory>

using namespace morva;
using namespace morva::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLogger();
    const Base_ByteView bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto model = std::make_shared<U3DBase_Model>();
        U3DRM_Parser parser(Base_ProgressStatus(), bytes, model);
        if (parser.Parse()) {
            Base_ReaderParametersImpl parameters;
            X3DPDF_ReaderHelper::U3DTransfer(model, parameters);
        }
    } catch (const Base_Exception&) {
        // The documented way to refuse damaged data.
    }
    return 0;
}
