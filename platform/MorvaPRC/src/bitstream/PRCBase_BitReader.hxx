// Reads the bit-level primitives of a PRC section (booleans, compressed integers, doubles, strings).
#ifndef MorvaPRC_PRCBase_BitReader_HeaderFile
#define MorvaPRC_PRCBase_BitReader_HeaderFile

#include <cstddef>
#include <cstdint>
#include <string>

namespace morva {
namespace internal {

// Bits are taken most significant first within each byte. Reading past the end raises
// BaseError_InvalidData; the reader is then left at the end.
class PRCBase_BitReader
{
public:
    PRCBase_BitReader(const unsigned char* data, std::size_t size, std::string context);

    std::uint64_t BitsLeft() const noexcept { return myBitSize - myBitPos; }
    std::uint64_t BitPosition() const noexcept { return myBitPos; }
    const std::string& Context() const noexcept { return myContext; }

    bool ReadBit();
    std::uint32_t ReadBits(unsigned count); // count <= 32
    bool ReadBoolean() { return ReadBit(); }
    std::int8_t ReadCharacter() { return static_cast<std::int8_t>(ReadBits(8)); }
    std::uint8_t ReadUnsignedCharacter() { return static_cast<std::uint8_t>(ReadBits(8)); }
    std::uint16_t ReadUnsignedShort();
    std::uint32_t ReadUnsignedInteger();
    std::int32_t ReadInteger();
    double ReadDouble();
    std::string ReadString();
    // UserData: a bit count, then that many bits, skipped.
    void SkipUserData();
    void SkipBits(std::uint64_t count);

    // A count read from the stream, checked against the bits left: each element takes at
    // least minimumBitsPerElement bits, so a larger count cannot be genuine.
    std::uint32_t ReadCount(unsigned minimumBitsPerElement = 1);
    void CheckCount(std::uint64_t count, unsigned minimumBitsPerElement = 1) const;

    [[noreturn]] void Fail(const std::string& what) const;

private:
    const unsigned char* myData;
    std::uint64_t myBitSize;
    std::uint64_t myBitPos = 0;
    std::string myContext;
};

} // namespace internal
} // namespace morva

#endif
