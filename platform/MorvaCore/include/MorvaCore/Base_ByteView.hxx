// A read-only view of bytes that someone else owns.
#ifndef MorvaCore_Base_ByteView_HeaderFile
#define MorvaCore_Base_ByteView_HeaderFile

#include <cstddef>
#include <string_view>

namespace morva {

// Passes a run of bytes around as pointer and length without copying or freeing it, so the owner
// must keep the bytes alive and in place while the view is used.
class Base_ByteView
{
public:
    Base_ByteView() = default;
    // end must not lie before begin, as the cast would turn a negative difference into a huge
    // size.
    Base_ByteView(const char* begin, const char* end) noexcept
        : myData(begin), mySize(static_cast<std::size_t>(end - begin)) {}
    Base_ByteView(const char* data, std::size_t size) noexcept : myData(data), mySize(size) {}
    explicit Base_ByteView(std::string_view text) noexcept : myData(text.data()), mySize(text.size()) {}

    const char* Data() const noexcept { return myData; }
    std::size_t Size() const noexcept { return mySize; }
    bool IsEmpty() const noexcept { return mySize == 0; }
    const unsigned char* Bytes() const noexcept { return reinterpret_cast<const unsigned char*>(myData); }
    // The text is bounded by the size, so zero bytes inside it are kept.
    std::string_view AsString() const noexcept { return std::string_view(myData, mySize); }

private:
    const char* myData = nullptr;
    std::size_t mySize = 0;
};

} // namespace morva

#endif
