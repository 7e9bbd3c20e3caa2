// UTF-8 <-> UTF-16 conversion of the core's text classes.
#include <MorvaCore/Base_String.hxx>

#include <ostream>

namespace morva {
namespace {

// Text is converted between UTF-8 and UTF-16 by decoding each character to a code point and
// encoding it again. Malformed input does not stop with an error: the replacement character U+FFFD
// takes the place of what cannot be decoded. The constructors from UTF-8 use one direction, while
// ToUTF8, ToStdString and the stream output of UTF-16 text share the other.
constexpr char16_t theReplacement = 0xFFFD;

void AppendUTF16(Base_StdU16String& out, std::string_view in)
{
    // A byte yields at most one UTF-16 unit (four bytes give two), so this reservation covers the
    // whole result.
    out.reserve(out.size() + in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass
    // the ASCII test.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        unsigned char c = byte(i);
        char32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a sequence;
            // it is replaced alone.
            out.push_back(theReplacement);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the input gives one replacement and ends the
        // conversion, so the loop below cannot read past the end.
        if (i + len > n) {
            out.push_back(theReplacement);
            break;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = byte(i + k);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        static const char32_t theMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length: 0xC0 0x80 decodes to 0, below the two-byte
        // minimum 0x80, and is refused.
        if (!ok || cp < theMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(theReplacement);
            // Only the lead byte is skipped, so 0xC3 0x41 gives a replacement followed by the
            // letter A.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and lower bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
}

std::string ToUTF8Text(std::u16string_view in)
{
    std::string out;
    // Exact for ASCII only; other text makes the string grow, since one unit can need three bytes.
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // The length test comes before in[i + 1] is read. A matched pair is joined and its second
        // unit skipped by the extra increment.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = theReplacement; // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC, for example, becomes 0xE2 0x82 0xAC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace

// Null becomes empty text, because std::string must not be built from a null pointer.
Base_String::Base_String(const char* text) : myText(text ? text : "") {}
Base_String::Base_String(std::string_view text) : myText(text.data(), text.size()) {}

Base_UTF16String::Base_UTF16String(const char* utf8)
{
    if (utf8) {
        AppendUTF16(myText, std::string_view(utf8));
    }
}
Base_UTF16String::Base_UTF16String(std::string_view utf8) { AppendUTF16(myText, utf8); }
Base_UTF16String::Base_UTF16String(const char16_t* utf16) : myText(utf16 ? utf16 : u"") {}
Base_UTF16String::Base_UTF16String(std::u16string_view utf16) : myText(utf16.data(), utf16.size()) {}

Base_String Base_UTF16String::ToUTF8() const { return Base_String(ToUTF8Text(View())); }
std::string Base_UTF16String::ToStdString() const { return ToUTF8Text(View()); }

Base_UTF16String Base_UTF16String::operator+(const Base_UTF16String& other) const
{
    Base_UTF16String result(*this);
    result.myText += other.myText;
    return result;
}

Base_UTF16String& Base_UTF16String::operator+=(const Base_UTF16String& other)
{
    myText += other.myText;
    return *this;
}

bool Base_UTF16String::StartsWith(const Base_UTF16String& prefix) const noexcept
{
    // substr shortens to the text's length, so a longer prefix simply compares unequal; an empty
    // prefix matches.
    return View().substr(0, prefix.Length()) == prefix.View();
}

bool Base_UTF16String::EndsWith(const Base_UTF16String& suffix) const noexcept
{
    // The length test must come first: the unsigned difference would otherwise wrap, and substr
    // would throw inside a noexcept function.
    return Length() >= suffix.Length() && View().substr(Length() - suffix.Length()) == suffix.View();
}

std::ostream& operator<<(std::ostream& s, const Base_UTF16String& text) { return s << text.ToStdString(); }
std::ostream& operator<<(std::ostream& s, const Base_String& text) { return s << text.View(); }

} // namespace morva
