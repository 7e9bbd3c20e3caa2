// The font description and the name of the default font.
#include <MorvaView/Font_FontProperties.hxx>

namespace morva {
namespace internal {

Font_FontProperties::Font_FontProperties()
    : mySize(1.0), myName(DefaultFontName()), myAspect(FontAspect_Regular), myStrictLevel(FontStrictLevel_Any)
{
}

Font_FontProperties::Font_FontProperties(double size, const Base_UTF16String& name, FontAspect aspect,
                                         FontStrictLevel strictLevel)
    : mySize(size), myName(name), myAspect(aspect), myStrictLevel(strictLevel)
{
}

Base_UTF16String Font_FontProperties::DefaultFontName()
{
    return Base_UTF16String(u"DejaVu Sans");
}

} // namespace internal
} // namespace morva
