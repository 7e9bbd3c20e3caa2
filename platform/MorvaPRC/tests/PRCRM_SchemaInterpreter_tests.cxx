// Schema programs: which version blocks are read, conditions, parent-type calls, and refusals.
#include "bitstream/PRCBase_BitReader.hxx"
#include "reading/PRCRM_SchemaInterpreter.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// MSB-first bit text ('0'/'1') to bytes.
std::vector<unsigned char> Pack(const std::string& text)
{
    std::vector<unsigned char> bytes((text.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '1') {
            bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
        }
    }
    return bytes;
}

std::string UInt(unsigned v) // values below 256
{
    if (v == 0) {
        return "0";
    }
    std::string s = "1";
    for (int b = 7; b >= 0; --b) {
        s += ((v >> b) & 1u) ? '1' : '0';
    }
    return s + "0";
}

// Runs `program` for type 7 over `bits`; returns the bits consumed.
std::uint64_t Consumed(const std::vector<std::uint32_t>& program, const std::string& bits, std::uint32_t version,
                       const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& others = {})
{
    PRCRM_SchemaInterpreter schema;
    schema.Add(7, program);
    for (const auto& other : others) {
        schema.Add(other.first, other.second);
    }
    const auto bytes = Pack(bits);
    PRCBase_BitReader reader(bytes.data(), bytes.size(), "schema test");
    schema.Run(7, reader, version);
    return reader.BitPosition();
}

} // namespace

TEST(PRCRM_SchemaInterpreter, VersionBlocksNewerThanTheReaderAreRead)
{
    // Block { ignore 1; since 15083 { UnsignedInteger UnsignedInteger } }, as real files write it.
    const std::vector<std::uint32_t> program = {19, 39, 1, 20, 15083, 3, 3, 21, 21};
    const std::string data = UInt(5) + UInt(6);
    EXPECT_EQ(Consumed(program, data, 15083), data.size());
    // A file written by 8137 has no such data; a block of 8137 itself is read natively.
    EXPECT_EQ(Consumed(program, data, 8137), 0u);
    EXPECT_EQ(Consumed({19, 39, 1, 20, 8137, 0, 21, 21}, "1", 15083), 0u);
}

TEST(PRCRM_SchemaInterpreter, ConditionsAndParentTypes)
{
    // if (1 == Integer) then the data of type 802 (two unsigned integers).
    const std::vector<std::uint32_t> program = {19, 39, 1, 20, 15083, 17, 37, 26, 1, 4, 6, 802, 21, 21};
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> others = {
        {802, {19, 39, 1, 20, 15083, 3, 3, 21, 21}}};
    const std::string integerOne = "1" + std::string("00000001") + "0";
    EXPECT_EQ(Consumed(program, "0", 15083, others), 1u); // Integer 0: condition false
    const std::string taken = integerOne + UInt(9) + UInt(0);
    EXPECT_EQ(Consumed(program, taken, 15083, others), taken.size());
    // Else branch.
    EXPECT_EQ(Consumed({17, 37, 26, 1, 0, 3, 18, 0}, "1" + UInt(4), 15083), 1u + UInt(4).size());
    EXPECT_EQ(Consumed({17, 37, 26, 1, 0, 3, 18, 0}, "00", 15083), 2u);
}

TEST(PRCRM_SchemaInterpreter, LoopsAndVariables)
{
    const std::string integerOne = "1" + std::string("00000001") + "0";
    const std::string integerTwo = "1" + std::string("00000010") + "0";
    struct Case
    {
        const char* Name;
        std::vector<std::uint32_t> Program;
        std::string Data;
        std::uint64_t Consumed;
    };
    const Case cases[] = {
        // for 3 { UnsignedInteger }
        {"a loop with a constant count", {15, 26, 3, 3}, UInt(1) + UInt(2) + UInt(3) + "1", 30},
        {"a loop that runs no time", {15, 26, 0, 3}, UInt(1), 0},
        // simple for (Integer count) { Boolean }
        {"a loop counted by the data", {16, 0}, integerTwo + "11", 12},
        // var0 = UnsignedInteger; if (var0 == 320) { Boolean } - as views of real files write it
        {"a variable that holds", {24, 0, 3, 17, 37, 25, 0, 26, 5, 0}, UInt(5) + "1", 11},
        {"a variable that does not", {24, 0, 3, 17, 37, 25, 0, 26, 5, 0}, UInt(4) + "1", 10},
        // var1 = 2; for var1 { Integer }
        {"a loop counted by a variable", {19, 24, 1, 26, 2, 15, 25, 1, 4, 21}, integerOne + integerOne, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Consumed(c.Program, c.Data, 15083), c.Consumed) << c.Name;
    }
}

TEST(PRCRM_SchemaInterpreter, ProgramsItCannotEvaluateAreRefused)
{
    struct Case
    {
        const char* Name;
        std::vector<std::uint32_t> Program;
    };
    std::vector<std::uint32_t> deep;
    for (int i = 0; i < 5000; ++i) {
        deep.push_back(19);
    }
    const Case cases[] = {
        {"a pointer", {13}},
        {"a loop over more iterations than data", {15, 26, 4000000, 0}},
        {"a cut program", {19, 3}},
        {"blocks nested deeper than the limit", deep},
        {"data past the end of the section", {3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(Consumed(c.Program, "1", 15083), BaseError_InvalidData) << c.Name;
    }
    // A parent type that calls itself ends at the call-depth limit.
    EXPECT_THROW(Consumed({6, 7}, std::string(64, '0'), 15083), BaseError_InvalidData);
}
