// Text key/value pairs that writers store in a file's own metadata where the format has any.
#ifndef MorvaCore_Base_Metadata_HeaderFile
#define MorvaCore_Base_Metadata_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <utility>
#include <vector>

namespace morva {

class MORVACORE_EXPORT Base_MetadataTable
{
public:
    using Entry = std::pair<Base_UTF16String, Base_UTF16String>;

    // Replaces the value of an existing key, or appends the pair.
    void Set(const Base_UTF16String& key, const Base_UTF16String& value);
    const std::vector<Entry>& Entries() const noexcept { return myEntries; }

private:
    std::vector<Entry> myEntries;
};

} // namespace morva

#endif
