// The process's private temporary folder and the folders of single operations in it.
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Logger.hxx>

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

// errno of the failed attempt to make the process's folder; 0 when it was made.
int theProcessFolderError = 0;

void LogFolderError(const std::string& what, int error)
{
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
        const std::string reason = std::error_code(error, std::system_category()).message();
        logger.ForcedLog(Base_Logger::Error, "Cannot make the temporary folder " + what + ": " + reason,
                         Base_LoggerLocationInfo(__FILE__, __func__, __LINE__));
    }
}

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
        theProcessFolderError = errno;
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

Base_TempFolder::Base_TempFolder()
{
    const Base_UTF16String& parent = Base_Helper::CreateMORVATempPath();
    if (parent.IsEmpty()) {
        LogFolderError("of the process", theProcessFolderError);
        return;
    }
    std::string pattern = parent.ToStdString() + "op-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        LogFolderError("in " + parent.ToStdString(), errno);
        return;
    }
    myPath = Base_UTF16String(pattern + "/");
}

Base_TempFolder::~Base_TempFolder()
{
    if (!myPath.IsEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(myPath.ToStdString(), ignored);
    }
}

} // namespace morva
