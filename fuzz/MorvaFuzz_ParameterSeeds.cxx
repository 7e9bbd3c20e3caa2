// Writes the seed corpus of the reader-parameter bytes: the bytes of the default reader
// parameters and of parameters whose every common field differs from the defaults.
#include "TestReaderParameters.hxx"
#include "X3DPDF/X3DPDFExport_ConverterExportedFactory.hxx"

#include <filesystem>
#include <fstream>

using namespace morva;
using namespace morva::internal;

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    X3DPDFExport_ConverterExportedFactory factory;
    int index = 0;
    for (const X3DPDF_ReaderParameters& parameters : {X3DPDF_ReaderParameters(), test::ChangedReaderParameters()}) {
        Base_ConverterExportedFactory::ByteVector bytes;
        if (!factory.SerializeReaderParameters(parameters, bytes)) {
            return 1;
        }
        std::ofstream(folder / ("parameters-" + std::to_string(index++) + ".bin"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
