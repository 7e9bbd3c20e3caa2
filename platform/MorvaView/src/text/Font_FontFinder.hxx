// Finding installed font files by family name and aspect, without a font configuration
// service: the font folders are scanned and each face's names are read with FreeType.
#ifndef MorvaView_Font_FontFinder_HeaderFile
#define MorvaView_Font_FontFinder_HeaderFile

#include <MorvaView/Font_FontProperties.hxx>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace morva {
namespace internal {

// One face of an installed font file.
struct Font_FaceInfo
{
    std::string path;
    long faceIndex = 0;
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
};

class Font_FontFinder
{
public:
    // The usual font folders of the user and of the system, in the order they are
    // searched; folders that do not exist are kept (they are named in error messages).
    static std::vector<std::string> DefaultFolders();

    // Every face of the TrueType and OpenType files under the folders (subfolders
    // included). Unreadable folders and files are passed over.
    static std::vector<Font_FaceInfo> Scan(FT_Library library, const std::vector<std::string>& folders);

    // The face that draws the font, following its strict level. Raises BaseError_FileSystem
    // naming the font and the folders when there is none.
    static const Font_FaceInfo& Choose(const std::vector<Font_FaceInfo>& faces, const Base_UTF16String& name,
                                       Font_FontProperties::FontAspect aspect,
                                       Font_FontProperties::FontStrictLevel level,
                                       const std::vector<std::string>& folders);

    // The name reduced for comparison: ASCII letters in lower case, spaces, '-' and '_' left out.
    static std::string NormalizedName(const std::string& name);
};

} // namespace internal
} // namespace morva

#endif
