// Text conversion between UTF-8 and UTF-16.
#include <MorvaCore/Base_String.hxx>

#include <gtest/gtest.h>

using morva::Base_UTF16String;

// Checks conversion in both directions and the small string operations against literal UTF-8 or
// UTF-16. Non-ASCII input is written as byte escapes, so the tested bytes do not depend on the
// source file's encoding.
TEST(Base_UTF16String, RoundTripsUTF8Exactly)
{
    // The literal is split after \x98 because a hex escape takes in every hex digit that follows:
    // "\x9812" would be one escape.
    const char* const texts[] = {"", "plain ASCII", "\xC3\x98" "12 \xC2\xB1" "0.05", // Ø12 ±0.05
                                 "\xE6\x97\xA5\xE6\x9C\xAC",                       // CJK
                                 "\xF0\x9F\x98\x80 emoji beyond the BMP", "/tmp/d\xC3\xA9j\xC3\xA0/file.pdf"};
    for (const char* text : texts) {
        Base_UTF16String s(text);
        EXPECT_EQ(s.ToStdString(), text);
        EXPECT_STREQ(s.ToUTF8().Data(), text);
    }
    // Two bytes in, one code unit out: Length counts UTF-16 units.
    EXPECT_EQ(Base_UTF16String("\xC3\x98").Length(), 1u);
    EXPECT_EQ(Base_UTF16String("\xF0\x9F\x98\x80").Length(), 2u); // a surrogate pair
}

TEST(Base_UTF16String, ReplacesInvalidUTF8)
{
    // A lone continuation byte, an overlong slash, a truncated sequence.
    EXPECT_EQ(Base_UTF16String("a\x80" "b").View(), u"a\uFFFDb");
    // Checks just the first unit, leaving open how many replacements the two bytes give.
    EXPECT_EQ(Base_UTF16String("\xC0\xAF").View().front(), u'\uFFFD');
    EXPECT_EQ(Base_UTF16String("x\xE2\x82").View(), u"x\uFFFD");
}

TEST(Base_UTF16String, ConcatenatesAndCompares)
{
    Base_UTF16String folder("/tmp/x/");
    EXPECT_EQ((folder + "U3DtempModel.u3d").ToStdString(), "/tmp/x/U3DtempModel.u3d");
    EXPECT_TRUE(Base_UTF16String().IsEmpty());
    EXPECT_TRUE(Base_UTF16String("BILLBOARD_LABEL_2").StartsWith("BILLBOARD_LABEL_"));
    EXPECT_TRUE(Base_UTF16String("file.PDF").EndsWith(".PDF"));
}
