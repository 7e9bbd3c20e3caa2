// The process's private temporary folder.
#include <MorvaCore/Base_Helper.hxx>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>

namespace morva {
namespace {

// Removes the folder and what is left in it when the process ends normally.
struct TempFolder
{
    std::string path;
    ~TempFolder()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

std::string MakeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    if (root.back() != '/') {
        root.push_back('/');
    }
    std::string pattern = root + "morva-" + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp makes the folder with mode 0700, under a name no one else holds.
    if (!::mkdtemp(pattern.data())) {
        return std::string();
    }
    return pattern + "/";
}

} // namespace

const Base_UTF16String& Base_Helper::CreateMORVATempPath()
{
    static TempFolder theFolder;
    static Base_UTF16String thePath;
    static std::once_flag theOnce;
    std::call_once(theOnce, [] {
        theFolder.path = MakeTempFolder();
        thePath = Base_UTF16String(theFolder.path);
    });
    return thePath;
}

} // namespace morva
