// Reads the values of one U3D block's data through the ECMA-363 arithmetic decoder.
#ifndef MorvaU3D_U3DRM_BitStreamReader_HeaderFile
#define MorvaU3D_U3DRM_BitStreamReader_HeaderFile

#include "U3DRM_AdaptiveHistogram.hxx"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morva {
namespace internal {

// The named dynamic contexts of the decoder. Each has its own adaptive histogram; the
// numbers never appear in a file, only the identity of a context matters.
namespace U3DRM_Context {
enum : std::uint32_t {
    Shading = 1,
    DiffuseCount, DiffuseColorSign, ColorDiffR, ColorDiffG, ColorDiffB, ColorDiffA,
    SpecularCount, SpecularColorSign,
    TexCoordCount, TexCoordSign, TexCDiffU, TexCDiffV, TexCDiffS, TexCDiffT,
    FaceCnt, FaceOrnt, ThrdPosType, Local3rdPos,
    StayMove0, StayMove1, StayMove2, StayMove3, StayMove4,
    DiffuseKeepChange, DiffuseChangeType, DiffuseChangeIndexNew, DiffuseChangeIndexLocal, DiffuseChangeIndexGlobal,
    SpecularKeepChange, SpecularChangeType, SpecularChangeIndexNew, SpecularChangeIndexLocal,
    SpecularChangeIndexGlobal,
    TCKeepChange, TCChangeType, TCChangeIndexNew, TCChangeIndexLocal, TCChangeIndexGlobal,
    ColorDup, ColorIndexType, ColorIndexLocal, ColorIndexGlobal,
    TexCDup, TexCIndexType, TextureIndexLocal, TextureIndexGlobal,
    PosDiffSign, PosDiffX, PosDiffY, PosDiffZ,
    NormlCnt, DiffNormalSign, DiffNormalX, DiffNormalY, DiffNormalZ, NormlIdx,
    // Line and point sets: the new element count and each element's shading id share
    // one histogram.
    ElementCount,
    Zero, // stands for the empty static range of a split index at resolution 0
    Count // first unused number
};
// The static context over 0..range-1; range 0 (a split position of the first resolution
// update) uses the dynamic context cZero, ranges too large for a static context the
// uncompressed one.
inline std::uint32_t Static(std::uint32_t range) noexcept
{
    if (range == 0) {
        return Zero;
    }
    return range >= 0x3FFF ? 0x43FFu : 0x400u + range;
}
} // namespace U3DRM_Context

class U3DRM_BitStreamReader
{
public:
    // Reads size bytes at data; the bytes must outlive the reader. blockName is used in messages.
    U3DRM_BitStreamReader(const unsigned char* data, std::size_t size, const char* blockName);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    float ReadF32();
    double ReadF64();
    // U16 byte count and the bytes.
    std::string ReadString();

    std::uint8_t ReadCompressedU8(std::uint32_t context);
    std::uint16_t ReadCompressedU16(std::uint32_t context);
    std::uint32_t ReadCompressedU32(std::uint32_t context);

    // Bytes of the block consumed so far (meaningful before the first compressed value).
    std::size_t BytePosition() const noexcept { return (myBitPosition + 7) / 8; }
    std::size_t Size() const noexcept { return mySize; }
    // Bits of data left (0 when reading has run past the end).
    std::size_t RemainingBits() const noexcept
    {
        return myBitPosition >= mySize * 8 ? 0 : mySize * 8 - myBitPosition;
    }
    // Raises BaseError_InvalidData naming the block.
    [[noreturn]] void Fail(const std::string& what) const;
    // The fewest bits a compressed value can take: an adaptive histogram gives one symbol
    // at most all but one of its (at most 0x2000) counts, -log2(0x1FFF / 0x2000) bits.
    static constexpr double DensestBitsPerValue = 1.0 / 5678;

    // Raises when count items cannot be in what is left of the block, each taking at
    // least minBitsPerItem bits; keeps decoding of damaged counts bounded.
    void CheckCount(std::uint64_t count, double minBitsPerItem, const char* what) const
    {
        // Most counts of a progressive update are zero: they need no arithmetic.
        if (count != 0) {
            CheckNonZeroCount(count, minBitsPerItem, what);
        }
    }

private:
    // A value from a compressed context (a new value follows raw after the escape and joins
    // the context), or through the raw reader when the context is none or too large.
    template <typename T, T (U3DRM_BitStreamReader::*Raw)()>
    T ReadCompressed(std::uint32_t context);

    // A symbol of a static context of total values, or of an adaptive context, which counts it.
    std::uint32_t ReadStaticSymbol(std::uint32_t total);
    std::uint32_t ReadDynamicSymbol(U3DRM_AdaptiveHistogram& histogram);
    std::uint32_t ReadSmallSymbol(U3DRM_AdaptiveHistogram& histogram, std::uint32_t low, std::uint32_t range,
                                  std::uint32_t offset);
    void CheckNonZeroCount(std::uint64_t count, double minBitsPerItem, const char* what) const;
    std::uint8_t ReadByteSymbol();
    std::uint32_t CodeWord() const noexcept;
    void Renormalize(std::uint32_t low, std::uint32_t high);
    std::uint32_t Low() const noexcept { return myLow >> 16; }
    std::uint32_t High() const noexcept { return myHigh >> 16; }
    // Before the first compressed value the coder passes bytes through unchanged.
    bool Untouched() const noexcept { return myLow == 0 && myHigh == 0xFFFFFFFF && myUnderflow == 0; }
    std::uint32_t PeekBits(std::size_t position, unsigned count) const noexcept;
    std::uint64_t PeekWindow(std::size_t position) const noexcept;
    void CheckPosition();
    std::uint64_t PeekWindowNearEnd(std::size_t position) const noexcept;
    U3DRM_AdaptiveHistogram& DynamicHistogram(std::uint32_t context);

    const unsigned char* myData;
    std::size_t mySize;
    const char* myBlockName;
    std::size_t myBitPosition = 0;
    // The coder's 16-bit low and high in the top half, zeros below low and ones below high.
    std::uint32_t myHigh = 0xFFFFFFFF;
    std::uint32_t myLow = 0;
    std::uint32_t myUnderflow = 0;
    std::vector<U3DRM_AdaptiveHistogram> myHistograms; // by context number, grown on demand
};

} // namespace internal
} // namespace morva

#endif
