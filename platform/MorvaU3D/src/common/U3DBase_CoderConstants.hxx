// Constants of the U3D arithmetic coder and the bit reversal it relies on, shared by the
// reader and the writer so that both sides code exactly the same way.
#ifndef MorvaU3D_U3DBase_CoderConstants_HeaderFile
#define MorvaU3D_U3DBase_CoderConstants_HeaderFile

#include <cstdint>

namespace morva {
namespace internal {
namespace U3DBase_Coder {

// Context 0 codes a raw byte; StaticFull + R is the static context of the values 0..R-1;
// from MaxRange on a value is written uncompressed.
constexpr std::uint32_t StaticFull = 0x400;
constexpr std::uint32_t MaxRange = StaticFull + 0x3FFF;
// Histograms are halved when they hold this many occurrences.
constexpr std::uint32_t Elephant = 0x1FFF;
// Symbols from here on are not counted in a histogram.
constexpr std::uint32_t MaximumSymbolInHistogram = 0xFFFF;
constexpr std::uint32_t HalfMask = 0x8000;
constexpr std::uint32_t QuarterMask = 0x4000;
constexpr std::uint32_t NotThreeQuarterMask = 0x3FFF;

// The bits of a byte in reverse order: the coder sends bytes and cumulative counts
// least significant bit first.
struct ReverseTable
{
    std::uint8_t Value[256];
    constexpr ReverseTable() noexcept : Value()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b) {
                if (i & (1u << b)) {
                    r |= 0x80u >> b;
                }
            }
            Value[i] = static_cast<std::uint8_t>(r);
        }
    }
};
inline constexpr ReverseTable Reverse{};

} // namespace U3DBase_Coder
} // namespace internal
} // namespace morva

#endif
