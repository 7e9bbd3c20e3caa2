// Fuzz target: the 3D PDF reader on whole files, read and transferred as an application does.
#include "MorvaFuzz_Support.hxx"

#include "X3DPDF/X3DPDF_Reader.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

using namespace morva;

namespace {

// The reader takes a path: each input is written to one file of this process, which goes
// with the process.
class InputFile
{
public:
    InputFile()
        : myPath((std::filesystem::temp_directory_path() / ("morva-fuzz-" + std::to_string(::getpid()) + ".pdf"))
                     .string())
    {}
    ~InputFile()
    {
        std::error_code ignored;
        std::filesystem::remove(myPath, ignored);
    }
    const std::string& Path() const noexcept { return myPath; }

private:
    std::string myPath;
};

const std::string& InputPath()
{
    static const InputFile theFile;
    return theFile.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLogger();
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        X3DPDF_Reader reader;
        if (reader.ReadFile(Base_UTF16String(InputPath()))) {
            ModelData_Model model;
            reader.Transfer(model);
        }
    } catch (const Base_Exception&) {
        // The documented error types: the core's and QPDF's.
    } catch (const QPDFExc&) {
    } catch (const QPDFSystemError&) {
    }
    return 0;
}
