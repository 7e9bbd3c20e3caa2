// Tests of finding installed fonts by family name, aspect and strict level.
#include "text/Font_FontRegistry.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace morva;
using namespace morva::internal;

namespace {

namespace fs = std::filesystem;

// Keeps just the last path component, so expectations hold whichever directory the font is
// installed in.
std::string FileName(const Font_FaceInfo& info)
{
    return fs::path(info.path).filename().string();
}

// Goes through the shared registry, so the result depends on the fonts installed on the machine.
// The size is fixed at 1.0 because these tests look only at which face is chosen. A failed lookup
// leaves as BaseError_FileSystem.
Font_FaceInfo Resolve(const char* name, Font_FontProperties::FontAspect aspect,
                      Font_FontProperties::FontStrictLevel level)
{
    return Font_FontRegistry::Instance().Resolve(Font_FontProperties(1.0, Base_UTF16String(name), aspect, level));
}

using morva::testsupport::TempFolder;

} // namespace

TEST(TextFontLookup, FacesOfTheDefaultFamilyByAspect)
{
    struct Case
    {
        Font_FontProperties::FontAspect aspect;
        const char* file;
    };
    // The family names its slanted faces Oblique, so the italic aspects must map to those files:
    // BoldItalic gives DejaVuSans-BoldOblique.ttf.
    const Case cases[] = {{Font_FontProperties::FontAspect_Regular, "DejaVuSans.ttf"},
                          {Font_FontProperties::FontAspect_Bold, "DejaVuSans-Bold.ttf"},
                          {Font_FontProperties::FontAspect_Italic, "DejaVuSans-Oblique.ttf"},
                          {Font_FontProperties::FontAspect_BoldItalic, "DejaVuSans-BoldOblique.ttf"}};
    for (const Case& c : cases) {
        // Strict keeps the table honest: a missing bold or oblique face throws here instead of
        // letting the regular one stand in.
        EXPECT_EQ(FileName(Resolve("DejaVu Sans", c.aspect, Font_FontProperties::FontStrictLevel_Strict)), c.file);
    }
    // Names compare without letter case, spaces or dashes.
    EXPECT_EQ(FileName(Resolve("dejavu-sans", Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Strict)),
              "DejaVuSans.ttf");
    // "DejaVu Sans" is a prefix of this name, so the lookup must tell the two families apart.
    EXPECT_EQ(FileName(Resolve("DejaVu Sans Mono", Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Strict)),
              "DejaVuSansMono.ttf");
}

TEST(TextFontLookup, StrictLevelDecidesWhatStandsInForAMissingFont)
{
    // Strict: the unknown family is an error that names the font and the folders searched.
    try {
        // The result is dropped because only the exception matters. If the call returns, FAIL
        // records the failure and leaves the test.
        Resolve("No Such Family", Font_FontProperties::FontAspect_Regular, Font_FontProperties::FontStrictLevel_Strict);
        FAIL() << "expected BaseError_FileSystem";
    } catch (const BaseError_FileSystem& e) {
        const std::string message = e.what();
        // The quotes are part of the expected text: the name must appear as it was requested.
        EXPECT_NE(message.find("\"No Such Family\""), std::string::npos) << message;
        EXPECT_NE(message.find("/usr/share/fonts"), std::string::npos) << message;
    }
    // Aliases: a generic name stands for a default family, an unknown one still fails.
    EXPECT_EQ(FileName(Resolve("sans-serif", Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Aliases)),
              "DejaVuSans.ttf");
    // The alias replaces the family but keeps the aspect: monospace with Bold must end at the bold
    // Mono face.
    EXPECT_EQ(FileName(Resolve("monospace", Font_FontProperties::FontAspect_Bold,
                               Font_FontProperties::FontStrictLevel_Aliases)),
              "DejaVuSansMono-Bold.ttf");
    EXPECT_THROW(Resolve("No Such Family", Font_FontProperties::FontAspect_Regular,
                         Font_FontProperties::FontStrictLevel_Aliases),
                 BaseError_FileSystem);
    // Any: the default font.
    EXPECT_EQ(FileName(Resolve("No Such Family", Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Any)),
              "DejaVuSans.ttf");
}

TEST(TextFontLookup, FontsAreFoundByTheNamesInsideTheFile)
{
    // Supplies a real font file to copy, so DejaVu Sans must be installed for this test to run.
    const Font_FaceInfo installed = Resolve("DejaVu Sans", Font_FontProperties::FontAspect_Regular,
                                            Font_FontProperties::FontStrictLevel_Strict);
    TempFolder folder;
    fs::create_directories(folder.Path() / "nested");
    // The subfolder, the unrelated file name and the upper-case extension together require a
    // recursive search that ignores extension case and reads the family from the font data.
    const fs::path renamed = folder.Path() / "nested" / "renamed.TTF";
    fs::copy_file(installed.path, renamed);
    // A separate registry limited to this folder keeps the installed bold face out of reach, which
    // the strict bold lookup below depends on.
    Font_FontRegistry registry({folder.Path().string()});
    const Font_FaceInfo found = registry.Resolve(Font_FontProperties(
        1.0, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Regular,
        Font_FontProperties::FontStrictLevel_Strict));
    // The full path is compared to prove that the copy was found, not the installed original.
    EXPECT_EQ(found.path, renamed.string());
    // Only the regular face is there: the bold one is an error when strict, the regular
    // face stands in with aliases allowed.
    const Font_FontProperties bold(1.0, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Bold,
                                   Font_FontProperties::FontStrictLevel_Strict);
    EXPECT_THROW(registry.Resolve(bold), BaseError_FileSystem);
    // Only the strict level differs between the two lookups, so it alone accounts for the
    // different outcome.
    Font_FontProperties boldOrOther = bold;
    boldOrOther.SetStrictLevel(Font_FontProperties::FontStrictLevel_Aliases);
    EXPECT_EQ(registry.Resolve(boldOrOther).path, renamed.string());
}

TEST(TextFontLookup, MissingDefaultFontIsAClearError)
{
    TempFolder empty;
    fs::create_directories(empty.Path() / "fonts");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the registry reads the folder. The content is plain text, so the extension alone must not
    // make it count as a font.
    std::ofstream(empty.Path() / "fonts" / "broken.ttf") << "not a font";
    // This folder is never created; the registry has to accept it and still list it in the error.
    const std::string missing = (empty.Path() / "absent").string();
    Font_FontRegistry registry({empty.Path().string(), missing});
    // Any is the most lenient level, yet it fails too when there is no font at all to fall back
    // on.
    const Font_FontProperties font(10.0, Font_FontProperties::DefaultFontName(),
                                   Font_FontProperties::FontAspect_Regular, Font_FontProperties::FontStrictLevel_Any);
    try {
        registry.Layout(font, u"A");
        FAIL() << "expected BaseError_FileSystem";
    } catch (const BaseError_FileSystem& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\"DejaVu Sans\""), std::string::npos) << message;
        EXPECT_NE(message.find(empty.Path().string()), std::string::npos) << message;
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        // Besides the font and both folders, the message must name the package that provides the
        // font.
        EXPECT_NE(message.find("fonts-dejavu-core"), std::string::npos) << message;
    }
    // Empty text needs no font.
    EXPECT_TRUE(registry.Layout(font, u"").indices.empty());

    // A font installed afterwards is found by the next call.
    fs::copy_file(Font_FontRegistry::Instance().Resolve(font).path, empty.Path() / "fonts" / "late.ttf");
    // This is the same registry that failed above, so a failed search must not be remembered as
    // final. The unreadable broken.ttf still lies beside the new file and must not hide it.
    EXPECT_FALSE(registry.Layout(font, u"A").indices.empty());
}
