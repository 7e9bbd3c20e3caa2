// The ECMA-363 bit encoder: the arithmetic coder with static and dynamic contexts.
#ifndef MorvaU3D_U3DModelWG_BitStreamWriter_HeaderFile
#define MorvaU3D_U3DModelWG_BitStreamWriter_HeaderFile

#include "common/U3DBase_CoderConstants.hxx"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morva {
namespace internal {

// Context numbers of the coder. 0 is the static context of uncompressed bytes,
// 1..0x3FF are dynamic contexts (histograms built from the values written), and
// StaticFull + R is the static context of the values 0..R-1. From MaxRange on the value
// is written uncompressed.
namespace U3DModelWG_Context {
constexpr std::uint32_t Context8 = 0;
constexpr std::uint32_t StaticFull = U3DBase_Coder::StaticFull;
constexpr std::uint32_t MaxRange = U3DBase_Coder::MaxRange;
// The dynamic contexts the writer uses. Their numbers never reach the file; each one
// stands for one named context of the standard and keeps its own histogram.
constexpr std::uint32_t Shading = 1;     // cShading
constexpr std::uint32_t PosDiffSign = 2; // cPosDiffSign
constexpr std::uint32_t PosDiffX = 3;    // cPosDiffX
constexpr std::uint32_t PosDiffY = 4;    // cPosDiffY
constexpr std::uint32_t PosDiffZ = 5;    // cPosDiffZ
constexpr std::uint32_t NormalCount = 6; // cNormlCnt
constexpr std::uint32_t LineCount = 7;   // cLineCnt
constexpr std::uint32_t NormalIndex = 8; // cNormlIdx
constexpr std::uint32_t NormalSign = 9;  // cDiffNormalSign
constexpr std::uint32_t NormalDiffX = 10; // cDiffNormalX
constexpr std::uint32_t NormalDiffY = 11; // cDiffNormalY
constexpr std::uint32_t NormalDiffZ = 12; // cDiffNormalZ
constexpr std::uint32_t ColorDuplicate = 13; // cDiffDup
constexpr std::uint32_t ColorDiffR = 14;     // cColorDiffR
constexpr std::uint32_t ColorDiffG = 15;     // cColorDiffG
constexpr std::uint32_t ColorDiffB = 16;     // cColorDiffB
constexpr std::uint32_t ColorDiffA = 17;     // cColorDiffA
// The static context over 0..range-1.
constexpr std::uint32_t Static(std::uint32_t range) { return StaticFull + range; }
} // namespace U3DModelWG_Context

// Writes the data of one block: every value goes through the arithmetic coder, which
// starts fresh for each block. Uncompressed values come out as their little-endian
// bytes for as long as no compressed value has been written; Finish adds the zero word
// that flushes the coder when one was.
class U3DModelWG_BitStreamWriter
{
public:
    U3DModelWG_BitStreamWriter();

    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteU64(std::uint64_t value);
    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
    void WriteF32(float value);
    void WriteF64(double value);
    // A U16 byte count and the UTF-8 bytes; raises BaseError_InvalidArgument above 65535 bytes.
    void WriteString(const std::string& utf8);
    // Raw F32 arrays (positions, normals, colours) in the same encoding as WriteF32 each.
    void WriteF32Array(const float* values, std::size_t count);

    void WriteCompressedU32(std::uint32_t context, std::uint32_t value);
    void WriteCompressedU16(std::uint32_t context, std::uint16_t value);
    void WriteCompressedU8(std::uint32_t context, std::uint8_t value);

    // Flushes the coder (the U32 0 when anything was compressed), aligns to a byte and
    // returns the block data; the writer is left empty and fresh.
    std::vector<std::uint8_t> Finish();

    // Bytes produced so far (without what the coder still holds).
    std::size_t Size() const noexcept { return myBytes.size(); }
    void Reserve(std::size_t bytes) { myBytes.reserve(bytes); }

private:
    // A value in a compressed context (escaped and added to the context when it is new),
    // or through the raw writer when the context is none or too large for compression.
    template <typename T, void (U3DModelWG_BitStreamWriter::*Raw)(T)>
    void WriteCompressed(std::uint32_t context, T value);

    void WriteSymbol(std::uint32_t context, std::uint32_t symbol, bool& escape);
    void EncodeRange(std::uint32_t cumulative, std::uint32_t frequency, std::uint32_t total);
    void PutBits(std::uint32_t bits, unsigned count); // count <= 32, first bit in bit 0
    void FlushWord(); // moves the 32 bits at the start of the bit buffer to the bytes
    void FlushWholeBytes();

    // Dynamic histograms (Annex A): symbol counts and, at i, the count of symbols >= i.
    struct Histogram
    {
        std::vector<std::uint16_t> symbolCount;
        std::vector<std::uint16_t> cumulativeCount;
    };
    void AddSymbol(std::uint32_t context, std::uint32_t symbol);
    std::uint32_t SymbolFrequency(std::uint32_t context, std::uint32_t symbol) const;
    std::uint32_t CumulativeFrequency(std::uint32_t context, std::uint32_t symbol) const;
    std::uint32_t TotalFrequency(std::uint32_t context) const;

    std::vector<std::uint8_t> myBytes;
    std::uint64_t myBitBuffer; // bits not yet in myBytes, first bit in bit 0
    unsigned myBitCount;
    std::uint32_t myHigh;
    std::uint32_t myLow;
    std::uint32_t myUnderflow;
    bool myCompressed;
    // True while the coder is in its initial state: an uncompressed byte is then the
    // byte itself, so it is copied instead of coded.
    bool myPristine;
    std::vector<Histogram> myHistograms; // indexed by dynamic context number
};

} // namespace internal
} // namespace morva

#endif
