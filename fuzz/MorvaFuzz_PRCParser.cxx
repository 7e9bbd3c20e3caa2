// Fuzz target: the PRC parser on any bytes, and the product-structure conversion of what it parses.
#include "MorvaFuzz_Support.hxx"

#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <memory>

using namespace morva;
using namespace morva::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLogger();
    const Base_ByteView bytes(reinterpret_cast<const char*>(data), size);
    try {
        PRCRM_Parser parser(bytes);
        if (std::shared_ptr<PRCBase_Model> model = parser.Parse()) {
            Base_ReaderParametersImpl parameters;
            X3DPDF_ReaderHelper::PRCTransfer(model, parameters);
        }
    } catch (const Base_Exception&) {
        // The documented way to refuse damaged data.
    }
    return 0;
}
