// Reads the array encodings of compressed tessellation: Huffman-coded or plain character and
// short arrays, variable-bit-width integer and index arrays, raw boolean arrays.
#ifndef MorvaPRC_PRCBase_ArrayReader_HeaderFile
#define MorvaPRC_PRCBase_ArrayReader_HeaderFile

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class PRCBase_BitReader;

class PRCBase_ArrayReader
{
public:
    // A value in `bits` bits: a sign bit (1 = negative), then the magnitude in bits - 1 bits.
    static std::int64_t IntegerWithVariableBitNumber(PRCBase_BitReader& reader, unsigned bits);
    // A 32-bit IEEE float stored as four bytes, low byte first.
    static float FloatAsBytes(PRCBase_BitReader& reader);
    // A 5-bit width, then the value in that many bits.
    static std::uint32_t NumberOfBitsThenUnsignedInteger(PRCBase_BitReader& reader);

    // compressed < 0: a flag bit says whether the array is Huffman coded; else the caller knows.
    static std::vector<std::int32_t> CharacterArray(PRCBase_BitReader& reader, unsigned bits, int compressed,
                                                    bool isSigned);
    static std::vector<std::int32_t> ShortArray(PRCBase_BitReader& reader, unsigned bits);
    static std::vector<std::int64_t> CompressedIntegerArray(PRCBase_BitReader& reader);
    static std::vector<std::uint32_t> CompressedIndiceArray(PRCBase_BitReader& reader, int compressed);
    static std::vector<bool> BoolArray(PRCBase_BitReader& reader, std::uint64_t count);

private:
    static std::vector<std::int32_t> Huffman(PRCBase_BitReader& reader, unsigned bits, bool isSigned);
};

} // namespace internal
} // namespace morva

#endif
