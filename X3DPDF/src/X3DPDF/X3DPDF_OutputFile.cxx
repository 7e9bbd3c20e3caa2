// Opening and replacing the output of WriteFile by the kind of what is at the path.
#include "X3DPDF/X3DPDF_OutputFile.hxx"

#include <qpdf/QPDFSystemError.hh>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace morva {
namespace internal {

namespace {

// As many links as the system follows before it gives up with ELOOP.
constexpr int theMaxLinkDepth = 40;
// The extended attribute that holds a file's access control list.
constexpr const char* theAccessAclName = "system.posix_acl_access";

[[noreturn]] void ThrowOpenError(const std::string& path, int error)
{
    // Reported as QPDF reports a file it cannot open.
    throw QPDFSystemError("open " + path, error);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The final target of a chain of symbolic links; the target itself may not exist.
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < theMaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            ThrowOpenError(path, errno);
        }
        const std::string next(buffer.data(), static_cast<std::size_t>(length));
        current = (!next.empty() && next.front() == '/') ? next : FolderOf(current) + next;
    }
    ThrowOpenError(path, ELOOP);
}

// Gives the new file the owner, group, mode and access control list of the old one, as far
// as the process may: a user who may write a file of someone else's still gets a file.
void CopyOwnership(int fd, const struct stat& old, const std::string& oldPath)
{
    static_cast<void>(::fchown(fd, old.st_uid, old.st_gid));
    // fchown may clear set-id bits, so the mode comes after it.
    static_cast<void>(::fchmod(fd, old.st_mode & 07777));
    const ssize_t size = ::getxattr(oldPath.c_str(), theAccessAclName, nullptr, 0);
    if (size > 0) {
        std::vector<char> acl(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(oldPath.c_str(), theAccessAclName, acl.data(), acl.size());
        if (got > 0) {
            static_cast<void>(::fsetxattr(fd, theAccessAclName, acl.data(), static_cast<std::size_t>(got), 0));
        }
    }
}

} // namespace

X3DPDF_OutputFile::X3DPDF_OutputFile(const std::string& path) : myPath(path), myTarget(FollowLinks(path))
{
    struct stat info {};
    if (::stat(myTarget.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            ThrowOpenError(myPath, errno);
        }
        OpenReplacement();
        return;
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1) {
        OpenInPlace();
        return;
    }
    // Refused as opening the file for writing would refuse it (with the effective ids).
    if (::faccessat(AT_FDCWD, myTarget.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowOpenError(myPath, errno);
    }
    OpenReplacement();
    CopyOwnership(::fileno(myStream), info, myTarget);
}

X3DPDF_OutputFile::~X3DPDF_OutputFile()
{
    if (myStream) {
        std::fclose(myStream);
    }
    if (!myTemporary.empty()) {
        ::unlink(myTemporary.c_str());
    }
}

void X3DPDF_OutputFile::OpenReplacement()
{
    static std::atomic<unsigned> theCounter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            myTarget + ".~" + std::to_string(::getpid()) + "-" + std::to_string(theCounter++) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            ThrowOpenError(myPath, errno);
        }
        myTemporary = name;
        myStream = ::fdopen(fd, "wb");
        if (!myStream) {
            const int error = errno;
            ::close(fd);
            ThrowOpenError(myPath, error); // the destructor removes the new file
        }
        return;
    }
    ThrowOpenError(myPath, EEXIST);
}

void X3DPDF_OutputFile::OpenInPlace()
{
    // As QPDF opens a file it is given: a FIFO blocks here until a reader comes.
    myStream = std::fopen(myTarget.c_str(), "wb");
    if (!myStream) {
        ThrowOpenError(myPath, errno);
    }
}

void X3DPDF_OutputFile::Commit()
{
    FILE* stream = myStream;
    myStream = nullptr;
    const bool flushed = std::fflush(stream) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!flushed || !closed) {
        throw QPDFSystemError("write " + myPath, flushed ? errno : flushError);
    }
    if (myTemporary.empty()) {
        return;
    }
    if (std::rename(myTemporary.c_str(), myTarget.c_str()) != 0) {
        throw QPDFSystemError("rename to " + myPath, errno);
    }
    myTemporary.clear();
}

} // namespace internal
} // namespace morva
