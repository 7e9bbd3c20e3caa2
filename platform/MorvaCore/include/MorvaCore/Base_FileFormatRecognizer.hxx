// Recognition of a format's files by their extension.
#ifndef MorvaCore_Base_FileFormatRecognizer_HeaderFile
#define MorvaCore_Base_FileFormatRecognizer_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <string>
#include <vector>

namespace morva {

class MORVACORE_EXPORT Base_FileFormatRecognizer
{
public:
    using StringType = std::basic_string<char, std::char_traits<char>, Base_Allocator<char>>;
    using ExtensionList = std::vector<StringType, Base_Allocator<StringType>>;

    // True when the path ends with one of the extensions (compared without regard to
    // ASCII case, the leading dot included).
    virtual bool RecognizeFileToRead(const Base_UTF16String& path) const;
    virtual bool RecognizeFileToWrite(const Base_UTF16String& path) const;
    // The extensions with their leading dot, for example ".pdf".
    virtual ExtensionList ExtensionsToRead() const = 0;
    virtual ExtensionList ExtensionsToWrite() const = 0;
    virtual ~Base_FileFormatRecognizer();
};

} // namespace morva

#endif
