// UTF-8 and UTF-16 text of the core.
#ifndef MorvaCore_Base_String_HeaderFile
#define MorvaCore_Base_String_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morva {

using Base_StdString = std::basic_string<char, std::char_traits<char>, Base_Allocator<char>>;
using Base_StdU16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, Base_Allocator<char16_t>>;

// Narrow text, UTF-8 by convention.
class MORVACORE_EXPORT Base_String
{
public:
    Base_String() = default;
    Base_String(const char* text);
    // Taking a view lets the caller pass part of a larger buffer, which needs no terminating null.
    Base_String(std::string_view text);

    // Null-terminated text.
    const char* Data() const noexcept { return myText.c_str(); }
    // Counts bytes, not characters: "é" is one character but two bytes in UTF-8, so it adds 2.
    std::size_t Length() const noexcept { return myText.size(); }
    bool IsEmpty() const noexcept { return myText.empty(); }
    // Base_StdString uses its own allocator and is therefore a different type from std::string, so
    // the bytes are copied across. Passing the size keeps any null bytes inside the text.
    std::string ToStdString() const { return std::string(myText.data(), myText.size()); }
    // Borrows this object's storage: the view must not outlive the string or be used after the
    // string is assigned to.
    std::string_view View() const noexcept { return std::string_view(myText.data(), myText.size()); }

    bool operator==(const Base_String& other) const noexcept { return myText == other.myText; }
    bool operator!=(const Base_String& other) const noexcept { return myText != other.myText; }
    bool operator<(const Base_String& other) const noexcept { return myText < other.myText; }

private:
    Base_StdString myText;
};

// Text stored as UTF-16 code units. Conversion to and from UTF-8 is exact for every
// valid text; invalid UTF-8 input bytes become U+FFFD.
class MORVACORE_EXPORT Base_UTF16String
{
public:
    Base_UTF16String() = default;
    // From UTF-8 text (ASCII is a subset).
    Base_UTF16String(const char* utf8);
    Base_UTF16String(std::string_view utf8);
    // Lets a std::string convert implicitly where a Base_UTF16String is expected; going through
    // string_view alone would take two user-defined conversions, which C++ does not chain.
    Base_UTF16String(const std::string& utf8) : Base_UTF16String(std::string_view(utf8)) {}
    Base_UTF16String(const char16_t* utf16);
    Base_UTF16String(std::u16string_view utf16);


    bool IsEmpty() const noexcept { return myText.empty(); }
    // Counts UTF-16 code units: a character beyond U+FFFF is a surrogate pair and adds 2.
    std::size_t Length() const noexcept { return myText.size(); }
    const char16_t* Data() const noexcept { return myText.c_str(); }
    std::u16string_view View() const noexcept { return std::u16string_view(myText.data(), myText.size()); }

    Base_String ToUTF8() const;
    // The same as ToUTF8, as a standard string.
    std::string ToStdString() const;

    Base_UTF16String operator+(const Base_UTF16String& other) const;
    Base_UTF16String& operator+=(const Base_UTF16String& other);

    // Compares code units without Unicode normalization, so U+00E9 differs from "e" followed by
    // U+0301.
    bool operator==(const Base_UTF16String& other) const noexcept { return myText == other.myText; }
    bool operator!=(const Base_UTF16String& other) const noexcept { return myText != other.myText; }
    // Orders by code unit value, which is not code point order: U+1F600 starts with the unit D83D
    // and sorts before U+FF21, while their UTF-8 forms in Base_String sort the other way round.
    bool operator<(const Base_UTF16String& other) const noexcept { return myText < other.myText; }

    bool StartsWith(const Base_UTF16String& prefix) const noexcept;
    bool EndsWith(const Base_UTF16String& suffix) const noexcept;

private:
    Base_StdU16String myText;
};

MORVACORE_EXPORT std::ostream& operator<<(std::ostream& s, const Base_UTF16String& text);
MORVACORE_EXPORT std::ostream& operator<<(std::ostream& s, const Base_String& text);

} // namespace morva

template <>
struct std::hash<morva::Base_UTF16String>
{
    std::size_t operator()(const morva::Base_UTF16String& s) const noexcept
    {
        // Hashes the same code units that operator== compares, so equal texts get equal hashes, as
        // unordered containers require.
        return std::hash<std::u16string_view>()(s.View());
    }
};

#endif
