// Font lookup, glyph triangulation with a per-face cache, and text layout.
#include "text/Font_FontRegistry.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cmath>

namespace morva {
namespace internal {

namespace {

// Curves are flattened to within this fraction of the em size.
constexpr double THE_FLATNESS = 0.0005;
// A tab advances by this many spaces.
constexpr int THE_TAB_SPACES = 4;

// The next code point of UTF-16 text; U+FFFD for an unpaired surrogate.
char32_t NextCodePoint(std::u16string_view text, std::size_t& pos)
{
    const char16_t unit = text[pos++];
    // A high surrogate consumes the next unit only if that is a low one; otherwise the next unit
    // is left to be read on its own. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
            const char16_t low = text[pos++];
            return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
        return 0xFFFD;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return 0xFFFD;
    }
    return unit;
}

} // namespace

Font_FontRegistry& Font_FontRegistry::Instance()
{
    // Initialization of a local static is thread-safe, so concurrent first callers share one
    // registry.
    static Font_FontRegistry theRegistry(Font_FontFinder::DefaultFolders());
    return theRegistry;
}

Font_FontRegistry::Font_FontRegistry(std::vector<std::string> folders) : myFolders(std::move(folders))
{
    if (FT_Init_FreeType(&myLibrary) != 0) {
        throw Base_Exception("The font engine FreeType could not be started");
    }
}

Font_FontRegistry::~Font_FontRegistry()
{
    // The faces are closed before the library, since FT_Done_FreeType destroys the faces it still
    // owns and would leave these handles dangling.
    for (auto& entry : myOpenFaces) {
        FT_Done_Face(entry.second->face);
    }
    myOpenFaces.clear();
    FT_Done_FreeType(myLibrary);
}

// Two caches are used: myChosen maps a request to a face, myOpenFaces maps a file and face index
// to the owned face. Two names that resolve to the same file thus share one set of glyphs. The
// size is not part of the key because glyphs are kept in font units. The caller must hold myMutex.
Font_FontRegistry::Face& Font_FontRegistry::FaceFor(const Font_FontProperties& font)
{
    const auto key = std::make_tuple(std::u16string(font.Name().View()), static_cast<int>(font.Aspect()),
                                     static_cast<int>(font.StrictLevel()));
    const auto chosen = myChosen.find(key);
    if (chosen != myChosen.end()) {
        return *chosen->second;
    }
    if (!myScanned) {
        myFaces = Font_FontFinder::Scan(myLibrary, myFolders);
        myScanned = true;
    }
    const Font_FaceInfo* chosenInfo = nullptr;
    try {
        chosenInfo = &Font_FontFinder::Choose(myFaces, font.Name(), font.Aspect(), font.StrictLevel(), myFolders);
    } catch (...) {
        myScanned = false; // fonts installed later are seen by the next call
        throw;
    }
    const Font_FaceInfo& info = *chosenInfo;
    const auto fileKey = std::make_pair(info.path, info.faceIndex);
    auto open = myOpenFaces.find(fileKey);
    if (open == myOpenFaces.end()) {
        auto face = std::make_unique<Face>();
        // Copied because myFaces is replaced by a later scan, while an open face stays for the
        // life of the registry.
        face->info = info;
        if (FT_New_Face(myLibrary, info.path.c_str(), info.faceIndex, &face->face) != 0 || !face->face) {
            throw BaseError_FileSystem("The font file " + info.path + " (face " + std::to_string(info.faceIndex) +
                                       ") could not be opened, though it was readable when the font folders were scanned");
        }
        if (face->face->units_per_EM == 0) {
            // Face has no destructor that closes the handle, and it is not in myOpenFaces yet, so
            // it must be closed here before throwing.
            FT_Done_Face(face->face);
            throw BaseError_InvalidData("The font file " + info.path +
                                        " gives an em size of 0 font units; expected a positive size");
        }
        open = myOpenFaces.emplace(fileKey, std::move(face)).first;
    }
    // Reached only on success, so a request that failed is tried afresh next time.
    myChosen.emplace(key, open->second.get());
    return *open->second;
}

const Font_FontRegistry::Glyph& Font_FontRegistry::GlyphOf(Face& face, FT_UInt index)
{
    const auto found = face.glyphs.find(index);
    if (found != face.glyphs.end()) {
        return *found->second;
    }
    // FT_LOAD_NO_SCALE gives the outline and the advance in font units, which lets one cached mesh
    // serve each text size.
    const FT_Error error =
        FT_Load_Glyph(face.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM);
    if (error != 0) {
        throw BaseError_InvalidData("The font file " + face.info.path + " has a glyph " + std::to_string(index) +
                                    " that FreeType cannot load (error " + std::to_string(error) +
                                    "); expected a readable outline");
    }
    auto glyph = std::make_unique<Glyph>();
    // The slot belongs to the face and is overwritten by the next load, so what is needed is taken
    // from it at once.
    const FT_GlyphSlot slot = face.face->glyph;
    glyph->advance = slot->metrics.horiAdvance;
    // A glyph in another format keeps an empty mesh but still advances the pen.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // With 2048 units per em the tolerance is about 1 font unit.
        const double tolerance = THE_FLATNESS * face.face->units_per_EM;
        glyph->mesh = Font_GlyphMesher::Fill(Font_GlyphMesher::Flatten(slot->outline, tolerance));
    }
    return *face.glyphs.emplace(index, std::move(glyph)).first->second;
}

Font_FaceInfo Font_FontRegistry::Resolve(const Font_FontProperties& font)
{
    std::lock_guard<std::mutex> lock(myMutex);
    // The result is a copy made while the lock is held, so the caller keeps no reference into the
    // registry.
    return FaceFor(font).info;
}

Font_TextMesh Font_FontRegistry::Layout(const Font_FontProperties& font, std::u16string_view text)
{
    Font_TextMesh result;
    const double size = font.Size();
    if (text.empty() || !std::isfinite(size) || size <= 0.0) {
        return result;
    }
    std::lock_guard<std::mutex> lock(myMutex);
    Face& face = FaceFor(font);
    const FT_Face ft = face.face;
    // The pen moves in font units and the scale is applied when vertices are stored. At size 10
    // and 2048 units per em, an advance of 1024 becomes 5.
    const double scale = size / ft->units_per_EM;
    const double lineHeight = ft->height > 0 ? static_cast<double>(ft->height) : 1.2 * ft->units_per_EM;
    const bool hasKerning = FT_HAS_KERNING(ft);

    double penX = 0.0;
    double penY = 0.0;
    FT_UInt previous = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t code = NextCodePoint(text, pos);
        if (code == U'\n') {
            penX = 0.0;
            penY -= lineHeight;
            previous = 0;
            continue;
        }
        int repeat = 1;
        char32_t drawn = code;
        if (code == U'\t') {
            drawn = U' ';
            repeat = THE_TAB_SPACES;
        } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            // This also drops a carriage return, so CR LF breaks the line once. `previous` is
            // kept, so the characters on either side are still kerned together.
            continue; // other control characters draw nothing
        }
        const FT_UInt index = FT_Get_Char_Index(ft, drawn);
        // Index 0 is the missing glyph, and `previous` is also 0 at the start of a line; neither
        // takes part in kerning.
        if (hasKerning && previous != 0 && index != 0) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(ft, previous, index, FT_KERNING_UNSCALED, &delta) == 0) {
                penX += static_cast<double>(delta.x);
            }
        }
        const Glyph& glyph = GlyphOf(face, index);
        for (int r = 0; r < repeat; ++r) {
            if (!glyph.mesh.indices.empty()) {
                // Glyph indices count from 0, so they are shifted by the vertices already stored:
                // after a glyph with 4 vertices, index 0 of the next becomes 4.
                const std::int32_t first = static_cast<std::int32_t>(result.vertices.size());
                for (const Font_Point2& v : glyph.mesh.vertices) {
                    result.vertices.push_back(Font_Point2{(penX + v.x) * scale, (penY + v.y) * scale});
                }
                for (std::int32_t i : glyph.mesh.indices) {
                    result.indices.push_back(first + i);
                }
            }
            // Outside the test above, because a space has no triangles but must still move the
            // pen.
            penX += static_cast<double>(glyph.advance);
        }
        previous = index;
    }
    return result;
}

} // namespace internal
} // namespace morva
