// Read-only file mapping.
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_FileSystemHelper.hxx>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace morva {

// Maps a regular file into memory for reading and reports failures as BaseError_FileSystem with
// the path in the message. The file is checked with stat first, because directories, pipes and
// empty files need their own handling before the mapping is opened.
boost::iostreams::mapped_file_source Base_FileSystemHelper::MapFileForRead(const Base_UTF16String& path)
{
    const Base_String utf8 = path.ToUTF8();
    struct stat info {};
    if (::stat(utf8.Data(), &info) != 0) {
        throw BaseError_FileSystem("Cannot open \"" + utf8.ToStdString() + "\" for reading: " +
                                   std::strerror(errno));
    }
    // stat follows symbolic links, so a link to a regular file passes.
    if (!S_ISREG(info.st_mode)) {
        throw BaseError_FileSystem("Cannot map \"" + utf8.ToStdString() + "\": not a regular file");
    }
    boost::iostreams::mapped_file_source mapping;
    // Callers must expect a mapping that is not open and check its size before reading.
    if (info.st_size == 0) {
        return mapping; // an empty file cannot be mapped; a closed mapping has size 0
    }
    try {
        // Boost's own exceptions are translated, so callers need to catch just the core's type.
        mapping.open(utf8.ToStdString());
    } catch (const std::exception& e) {
        throw BaseError_FileSystem("Cannot map \"" + utf8.ToStdString() + "\": " + e.what());
    }
    return mapping;
}

} // namespace morva
