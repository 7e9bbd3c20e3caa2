// The whole content of a file as a byte string.
#ifndef X3DPDFModelWG_FileBytes_HeaderFile
#define X3DPDFModelWG_FileBytes_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <string>

namespace morva {
namespace internal {

// Every byte of the file, zero bytes included; an empty file gives an empty string. The file
// is mapped read-only for the copy; an error of the mapping (BaseError_FileSystem naming the
// path) passes to the caller.
MORVAX3DPDF_EXPORT std::string ReadFileBytes(Base_UTF16String path);

} // namespace internal
} // namespace morva

#endif
