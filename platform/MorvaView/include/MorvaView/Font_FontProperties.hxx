// The description of a font to draw text with: size, family name, aspect and how strictly
// the name must be matched.
#ifndef MorvaView_Font_FontProperties_HeaderFile
#define MorvaView_Font_FontProperties_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaView/MorvaView_Export.hxx>

namespace morva {
namespace internal {

class MORVAVIEW_EXPORT Font_FontProperties
{
public:
    // The face within the family.
    enum FontAspect {
        FontAspect_Regular = 0,
        FontAspect_Bold = 1,
        FontAspect_Italic = 2, // italic or oblique
        FontAspect_BoldItalic = 3
    };

    // What may stand in for the font when no installed font has its name and aspect.
    enum FontStrictLevel {
        FontStrictLevel_Strict = 0,  // nothing: the named family in the asked aspect only
        FontStrictLevel_Aliases = 1, // another face of the family, or the family a generic name
                                     // ("sans-serif", "serif", "monospace") stands for
        FontStrictLevel_Any = 2      // as Aliases, then the default font, then any installed font
    };

    // The default font, regular, size 1, any stand-in allowed.
    Font_FontProperties();
    // `size` is the height of the em square in the units of the geometry made with the
    // font; text is drawn only with a finite size above 0.
    Font_FontProperties(double size, const Base_UTF16String& name, FontAspect aspect, FontStrictLevel strictLevel);

    double Size() const noexcept { return mySize; }
    void SetSize(double size) noexcept { mySize = size; }
    const Base_UTF16String& Name() const noexcept { return myName; }
    void SetName(const Base_UTF16String& name) { myName = name; }
    FontAspect Aspect() const noexcept { return myAspect; }
    void SetAspect(FontAspect aspect) noexcept { myAspect = aspect; }
    FontStrictLevel StrictLevel() const noexcept { return myStrictLevel; }
    void SetStrictLevel(FontStrictLevel level) noexcept { myStrictLevel = level; }

    // "DejaVu Sans", installed by the package fonts-dejavu-core; looked up at run time in
    // the usual font folders.
    static Base_UTF16String DefaultFontName();

private:
    double mySize;
    Base_UTF16String myName;
    FontAspect myAspect;
    FontStrictLevel myStrictLevel;
};

} // namespace internal
} // namespace morva

#endif
