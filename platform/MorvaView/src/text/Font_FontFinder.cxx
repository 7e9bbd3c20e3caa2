// Scanning the font folders and choosing the face for a font description.
#include "text/Font_FontFinder.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morva {
namespace internal {

namespace {

// Bounds of a scan, so that a huge or looping folder tree cannot hold the caller forever.
constexpr std::size_t THE_MAX_ENTRIES = 200000;
constexpr long THE_MAX_FACES_PER_FILE = 64;

// The extension is compared with its dot and in lower case, so "DejaVuSans.TTF" passes as ".ttf".
// The content is not looked at here: a file that is misnamed or damaged is dropped later, when
// FreeType fails to open it in Scan.
bool IsFontFile(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// Keeps the first occurrence of a folder, so the search order stays that of the calls. Folders are
// compared as text, so two spellings of one directory count as two.
void AddFolder(std::vector<std::string>& folders, const std::string& folder)
{
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
    }
}

// Both flags must agree, so a bold italic face does not answer a request for plain bold, nor the
// other way round.
bool Matches(const Font_FaceInfo& face, Font_FontProperties::FontAspect aspect)
{
    const bool bold = aspect == Font_FontProperties::FontAspect_Bold || aspect == Font_FontProperties::FontAspect_BoldItalic;
    const bool italic =
        aspect == Font_FontProperties::FontAspect_Italic || aspect == Font_FontProperties::FontAspect_BoldItalic;
    return face.bold == bold && face.italic == italic;
}

// Lower is better: 0 for the style name that families usually give the asked aspect,
// so that "Book" wins over "ExtraLight" or "Condensed" for the regular face.
int StyleRank(const Font_FaceInfo& face, Font_FontProperties::FontAspect aspect)
{
    // Normalizing first lets "Bold Oblique" and "Bold-Oblique" both compare as "boldoblique".
    const std::string style = Font_FontFinder::NormalizedName(face.style);
    switch (aspect) {
    case Font_FontProperties::FontAspect_Bold:
        return style == "bold" ? 0 : 1;
    case Font_FontProperties::FontAspect_Italic:
        return style == "italic" || style == "oblique" ? 0 : 1;
    case Font_FontProperties::FontAspect_BoldItalic:
        return style == "bolditalic" || style == "boldoblique" ? 0 : 1;
    default:
        // An empty style ranks as regular because Scan stores an empty string when FreeType
        // reports no style name.
        return style == "regular" || style == "book" || style == "normal" || style == "roman" || style.empty() ? 0 : 1;
    }
}

// The best face of `family` ("" for any family); with `anyAspect` a face of another aspect
// may be taken, the nearest first. Null when there is none.
const Font_FaceInfo* Best(const std::vector<Font_FaceInfo>& faces, const std::string& family,
                          Font_FontProperties::FontAspect aspect, bool anyAspect)
{
    const bool bold = aspect == Font_FontProperties::FontAspect_Bold || aspect == Font_FontProperties::FontAspect_BoldItalic;
    const bool italic =
        aspect == Font_FontProperties::FontAspect_Italic || aspect == Font_FontProperties::FontAspect_BoldItalic;
    const Font_FaceInfo* best = nullptr;
    int bestRank = 0;
    for (const Font_FaceInfo& face : faces) {
        // `family` has to arrive already normalized, since just the face's side is normalized
        // here. The comparison is for equality, so "dejavusans" does not pick up "DejaVu Sans
        // Mono".
        if (!family.empty() && Font_FontFinder::NormalizedName(face.family) != family) {
            continue;
        }
        if (!anyAspect && !Matches(face, aspect)) {
            continue;
        }
        // The weights 4, 2 and 1 make a wrong weight worse than a wrong slant, and both worse than
        // an unusual style name. For bold italic in a family without it, Bold scores 0 + 2 + 1 =
        // 3, Italic 4 + 0 + 1 = 5 and Regular 4 + 2 + 0 = 6, so Bold is taken. A face of another
        // aspect has its style name judged against the regular names, which prefers a plain cut
        // over, say, a condensed one.
        const int rank = (face.bold != bold ? 4 : 0) + (face.italic != italic ? 2 : 0) +
                         StyleRank(face, Matches(face, aspect) ? aspect : Font_FontProperties::FontAspect_Regular);
        // Equal ranks are settled by path and then by face index. Directory iteration has no
        // specified order, so without this the chosen face could differ between machines or runs.
        if (!best || rank < bestRank || (rank == bestRank && (face.path < best->path ||
                                                              (face.path == best->path && face.faceIndex < best->faceIndex)))) {
            best = &face;
            bestRank = rank;
        }
    }
    return best;
}

// The family that a generic or a common name stands for among the default fonts.
std::string AliasFamily(const std::string& normalized)
{
    if (normalized == "sans" || normalized == "sansserif" || normalized == "helvetica" || normalized == "arial") {
        return "dejavusans";
    }
    if (normalized == "serif" || normalized == "times" || normalized == "timesnewroman") {
        return "dejavuserif";
    }
    if (normalized == "mono" || normalized == "monospace" || normalized == "courier" || normalized == "couriernew") {
        return "dejavusansmono";
    }
    return std::string();
}

const char* AspectText(Font_FontProperties::FontAspect aspect)
{
    switch (aspect) {
    case Font_FontProperties::FontAspect_Bold:
        return "bold";
    case Font_FontProperties::FontAspect_Italic:
        return "italic";
    case Font_FontProperties::FontAspect_BoldItalic:
        return "bold italic";
    default:
        return "regular";
    }
}

} // namespace

// Works byte by byte on ASCII letters, independent of the locale, and leaves other bytes as they
// are. "DejaVu Sans-Mono" becomes "dejavusansmono", the form that AliasFamily and Best compare
// with. A name made of separators alone becomes empty, which Choose treats like no name.
std::string Font_FontFinder::NormalizedName(const std::string& name)
{
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') {
            continue;
        }
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

std::vector<std::string> Font_FontFinder::DefaultFolders()
{
    std::vector<std::string> folders;
#ifdef _WIN32
    if (const char* windows = std::getenv("WINDIR")) {
        AddFolder(folders, std::string(windows) + "\\Fonts");
    }
#endif
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME replaces ~/.local/share rather than adding to it, and an empty value counts as
    // unset.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        AddFolder(folders, std::string(dataHome) + "/fonts");
    } else if (home && *home) {
        AddFolder(folders, std::string(home) + "/.local/share/fonts");
    }
    if (home && *home) {
        AddFolder(folders, std::string(home) + "/.fonts");
    }
    std::string dataDirs = "/usr/local/share:/usr/share";
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs && *dirs) {
        dataDirs = dirs;
    }
    std::size_t start = 0;
    // Splits at ':' and keeps the order. The last piece sets `end` to the size, so `start` becomes
    // size + 1 and the loop ends; with "/a/:/b" the pieces give "/a/fonts" and "/b/fonts". Empty
    // pieces are skipped, as they would otherwise turn into "/fonts".
    while (start <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) {
            end = dataDirs.size();
        }
        std::string dir = dataDirs.substr(start, end - start);
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        if (!dir.empty()) {
            AddFolder(folders, dir + "/fonts");
        }
        start = end + 1;
    }
    // The system folders are searched even when XDG_DATA_DIRS names others. If they are in the
    // list already, AddFolder leaves them at their earlier place.
    AddFolder(folders, "/usr/local/share/fonts");
    AddFolder(folders, "/usr/share/fonts");
    return folders;
}

std::vector<Font_FaceInfo> Font_FontFinder::Scan(FT_Library library, const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    std::vector<Font_FaceInfo> faces;
    // Counted across all the folders together, directories and other files included, so a huge
    // early folder can use up the limit for the later ones.
    std::size_t entries = 0;
    for (const std::string& folder : folders) {
        std::error_code error;
        // A folder that is missing or cannot be opened sets `error`, which skips the loop and
        // moves on to the next folder. An error while advancing ends the current folder but keeps
        // the faces found so far.
        fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && it != end && entries < THE_MAX_ENTRIES;
             it.increment(error)) {
            ++entries;
            // Kept apart from `error` so that one entry whose status cannot be read is passed over
            // without ending the walk.
            std::error_code statusError;
            if (!it->is_regular_file(statusError) || !IsFontFile(it->path())) {
                continue;
            }
            const std::string path = it->path().string();
            // The number of faces is known only once one is open, so the loop starts with 1 and
            // takes the real count from the face. A collection with 4 faces is read at indices 0
            // to 3; a failure at one index gives up the rest of that file.
            long count = 1;
            for (long index = 0; index < count && index < THE_MAX_FACES_PER_FILE; ++index) {
                FT_Face face = nullptr;
                if (FT_New_Face(library, path.c_str(), index, &face) != 0 || !face) {
                    break;
                }
                count = face->num_faces;
                // Bitmap-only faces have no outlines to fill, and a face without a family name
                // could not be matched by name.
                if (FT_IS_SCALABLE(face) && face->family_name) {
                    Font_FaceInfo info;
                    info.path = path;
                    info.faceIndex = index;
                    info.family = face->family_name;
                    info.style = face->style_name ? face->style_name : "";
                    info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
                    info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
                    faces.push_back(std::move(info));
                }
                // The names belong to the FreeType face, so they must have been copied into `info`
                // before this call.
                FT_Done_Face(face);
            }
        }
    }
    return faces;
}

// Goes from the closest match to the loosest, and the `>=` tests rely on the levels being ordered
// from strict to any. The result refers to an element of `faces`, so it is valid only as long as
// that vector is left unchanged.
const Font_FaceInfo& Font_FontFinder::Choose(const std::vector<Font_FaceInfo>& faces, const Base_UTF16String& name,
                                             Font_FontProperties::FontAspect aspect,
                                             Font_FontProperties::FontStrictLevel level,
                                             const std::vector<std::string>& folders)
{
    const std::string wanted = NormalizedName(name.ToStdString());
    // An empty name must skip the family searches, because Best takes an empty family to mean any
    // family.
    if (!wanted.empty()) {
        if (const Font_FaceInfo* face = Best(faces, wanted, aspect, false)) {
            return *face;
        }
    }
    if (level >= Font_FontProperties::FontStrictLevel_Aliases) {
        if (!wanted.empty()) {
            // Another aspect of the requested family is preferred to the exact aspect of an alias.
            // If "Arial" is asked for in bold and just its regular face is installed, that face
            // wins over DejaVu Sans Bold.
            if (const Font_FaceInfo* face = Best(faces, wanted, aspect, true)) {
                return *face;
            }
        }
        const std::string alias = AliasFamily(wanted);
        if (!alias.empty()) {
            if (const Font_FaceInfo* face = Best(faces, alias, aspect, true)) {
                return *face;
            }
        }
    }
    if (level >= Font_FontProperties::FontStrictLevel_Any) {
        const std::string fallback = NormalizedName(Font_FontProperties::DefaultFontName().ToStdString());
        if (const Font_FaceInfo* face = Best(faces, fallback, aspect, true)) {
            return *face;
        }
        // With no family given, the aspect decides first, so this fails only when `faces` is
        // empty.
        if (const Font_FaceInfo* face = Best(faces, std::string(), aspect, true)) {
            return *face;
        }
    }
    std::string message = "Font \"" + name.ToStdString() + "\" (" + AspectText(aspect) + ") not found";
    if (level == Font_FontProperties::FontStrictLevel_Aliases) {
        message += ", nor another face of its family";
    } else if (level >= Font_FontProperties::FontStrictLevel_Any) {
        message += ", nor any other font";
    }
    message += ": searched the font folders ";
    for (std::size_t k = 0; k < folders.size(); ++k) {
        message += (k ? ", " : "") + folders[k];
    }
    message += " and found " + std::to_string(faces.size()) + " font face(s). The default font \"" +
               Font_FontProperties::DefaultFontName().ToStdString() +
               "\" is installed with the package fonts-dejavu-core.";
    throw BaseError_FileSystem(message);
}

} // namespace internal
} // namespace morva
