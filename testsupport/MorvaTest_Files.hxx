// File helpers that the tests and benchmarks of every layer share: whole-file reads and
// writes, and temporary folders of their own.
#ifndef MorvaTest_Files_HeaderFile
#define MorvaTest_Files_HeaderFile

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace morva {
namespace testsupport {

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream stream(path, std::ios::binary);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder of one's own (mode 0700, a name no one else holds) under the
// system's temporary folder, removed with its content when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        myPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(myPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return myPath; }
    std::filesystem::path File(const std::string& name) const { return myPath / name; }

private:
    std::filesystem::path myPath;
};

// One folder of that kind for the whole program, removed at exit: where tests and
// benchmarks put files under fixed names, so that runs side by side do not meet.
inline const TempFolder& ProgramTempFolder()
{
    static const TempFolder theFolder;
    return theFolder;
}

} // namespace testsupport
} // namespace morva

#endif
