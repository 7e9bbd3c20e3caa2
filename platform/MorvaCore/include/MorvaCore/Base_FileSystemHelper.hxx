// File access of the core: read-only memory mapping.
#ifndef MorvaCore_Base_FileSystemHelper_HeaderFile
#define MorvaCore_Base_FileSystemHelper_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <boost/iostreams/device/mapped_file.hpp>

namespace morva {

class MORVACORE_EXPORT Base_FileSystemHelper
{
public:
    // Maps the whole file read-only. An empty file gives a mapping that is not open and
    // has size 0. A file that cannot be opened raises BaseError_FileSystem naming the
    // path and the system's reason.
    static boost::iostreams::mapped_file_source MapFileForRead(const Base_UTF16String& path);
};

} // namespace morva

#endif
