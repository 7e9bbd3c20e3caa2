// The process's fonts: the FreeType library, the faces found in the font folders, and the
// triangulated glyphs of each face, kept for reuse; and the layout of a text with them.
#ifndef MorvaView_Font_FontRegistry_HeaderFile
#define MorvaView_Font_FontRegistry_HeaderFile

#include "text/Font_FontFinder.hxx"
#include "text/Font_GlyphMesh.hxx"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace morva {
namespace internal {

// Triangles of a laid-out text in its own 2D frame: reference point at the origin, the
// first line's baseline along +x, +y up, lengths in the units of the font size.
struct Font_TextMesh
{
    std::vector<Font_Point2> vertices;
    std::vector<std::int32_t> indices; // counter-clockwise triples
};

class Font_FontRegistry
{
public:
    // The registry over the default font folders, made on first use.
    static Font_FontRegistry& Instance();

    // A registry over the given folders. They are scanned on first use, and again after a
    // font was not found, so that fonts installed in the meantime are seen.
    explicit Font_FontRegistry(std::vector<std::string> folders);
    ~Font_FontRegistry();
    Font_FontRegistry(const Font_FontRegistry&) = delete;
    Font_FontRegistry& operator=(const Font_FontRegistry&) = delete;

    // The face that draws the font; raises BaseError_FileSystem when there is none.
    Font_FaceInfo Resolve(const Font_FontProperties& font);

    // Lays out UTF-16 text (a line feed starts a new line; unpaired surrogates draw the
    // replacement character) and fills the glyphs. Nothing is made, and no font is looked
    // up, for an empty text or a size that is not a finite number above 0. Characters the
    // face lacks draw its missing-glyph box. Raises BaseError_FileSystem when no font is
    // found and BaseError_InvalidData when the font file is damaged.
    Font_TextMesh Layout(const Font_FontProperties& font, std::u16string_view text);

    const std::vector<std::string>& Folders() const noexcept { return myFolders; }

private:
    struct Glyph
    {
        Font_GlyphMesh mesh;
        long advance = 0; // font units
    };
    struct Face
    {
        FT_Face face = nullptr;
        Font_FaceInfo info;
        std::unordered_map<FT_UInt, std::unique_ptr<Glyph>> glyphs;
    };

    Face& FaceFor(const Font_FontProperties& font);
    const Glyph& GlyphOf(Face& face, FT_UInt index);

    std::mutex myMutex;
    FT_Library myLibrary = nullptr;
    std::vector<std::string> myFolders;
    bool myScanned = false;
    std::vector<Font_FaceInfo> myFaces;
    std::map<std::tuple<std::u16string, int, int>, Face*> myChosen;
    std::map<std::pair<std::string, long>, std::unique_ptr<Face>> myOpenFaces;
};

} // namespace internal
} // namespace morva

#endif
