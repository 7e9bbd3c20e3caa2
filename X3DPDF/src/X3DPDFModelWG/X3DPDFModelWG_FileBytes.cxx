// The whole content of a file as a byte string, read through a read-only mapping.
#include "X3DPDFModelWG/X3DPDFModelWG_FileBytes.hxx"

#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/Base_FileSystemHelper.hxx>

#include <string_view>

namespace morva {
namespace internal {

std::string ReadFileBytes(Base_UTF16String path)
{
    const boost::iostreams::mapped_file_source mapping = Base_FileSystemHelper::MapFileForRead(path);
    if (mapping.size() == 0) {
        return std::string();
    }
    const Base_ByteView bytes(mapping.data(), mapping.data() + mapping.size());
    const std::string_view text = bytes.AsString();
    return std::string(text.data(), text.size());
}

} // namespace internal
} // namespace morva
