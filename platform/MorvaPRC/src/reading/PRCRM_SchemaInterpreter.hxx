// Runs the schema programs of a PRC file: reads the data that newer writer versions append to entities.
#ifndef MorvaPRC_PRCRM_SchemaInterpreter_HeaderFile
#define MorvaPRC_PRCRM_SchemaInterpreter_HeaderFile

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace morva {
namespace internal {

class PRCBase_BitReader;

// A program is a token list: data tokens (boolean, double, character, integers, string,
// vectors, extents), a parent-type call, blocks, version blocks, conditionals over simple
// expressions, and ignored tokens. Version blocks at or below the reader's own version
// describe fields the reader already reads natively and are skipped; newer ones are read.
// Tokens the interpreter cannot evaluate (loops, variables, pointers) raise
// BaseError_InvalidData, which ends the section like any undecodable entity.
class PRCRM_SchemaInterpreter
{
public:
    static constexpr std::uint32_t NativeVersion = 8137;

    void Add(std::uint32_t type, std::vector<std::uint32_t> program);
    bool IsEmpty() const noexcept { return myPrograms.empty(); }
    bool Has(std::uint32_t type) const { return myPrograms.count(type) != 0; }

    void Run(std::uint32_t type, PRCBase_BitReader& bits, std::uint32_t authoringVersion) const;

private:
    struct Context;
    static void Statement(Context& c, bool execute);
    static double Expression(Context& c, bool execute);
    // Runs the statement at the current token `count` times (or passes over it).
    static void Loop(Context& c, bool execute, double count);
    static void ReadData(Context& c, std::uint32_t token);

    std::map<std::uint32_t, std::vector<std::uint32_t>> myPrograms;
};

} // namespace internal
} // namespace morva

#endif
