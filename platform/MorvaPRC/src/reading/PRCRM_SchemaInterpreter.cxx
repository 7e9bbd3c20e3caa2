// Runs the schema programs of a PRC file: reads the data that newer writer versions append to entities.
#include "reading/PRCRM_SchemaInterpreter.hxx"

#include "bitstream/PRCBase_BitReader.hxx"

#include <map>
#include <string>

namespace morva {
namespace internal {

namespace {

// Walks a schema program, a flat list of integer tokens, and consumes from the bit stream the
// fields it describes, keeping a value only where an expression needs it. Run finds the program of
// an entity type and hands it to Statement, which calls itself for blocks and branches, Expression
// for values and Loop for repetition. They share one Context holding the token position and the
// variables. With execute false the same functions move over the tokens but read no data and set
// no variable, which is how untaken branches and native version blocks are passed.
enum Token : std::uint32_t {
    DataBoolean = 0,
    DataDouble = 1,
    DataCharacter = 2,
    DataUnsignedInteger = 3,
    DataInteger = 4,
    DataString = 5,
    ParentType = 6,
    Vector2D = 7,
    Vector3D = 8,
    Extent1D = 9,
    Extent2D = 10,
    Extent3D = 11,
    For = 15,
    SimpleFor = 16,
    If = 17,
    Else = 18,
    BlockStart = 19,
    BlockVersion = 20,
    BlockEnd = 21,
    ValueDeclare = 22,
    ValueSet = 23,
    ValueDeclareAndSet = 24,
    Value = 25,
    ValueConstant = 26,
    OperatorMult = 29,
    OperatorNeq = 38,
    Ignore1 = 39,
    Ignore2 = 40
};

// Programs may call each other in a circle through ParentType, and each call restarts Nesting at
// zero, so this limit is what ends a circle that reads no data.
constexpr int MaxCallDepth = 16;
// Loop bodies run at most this many times in one program: a count beyond it is damage.
constexpr std::uint64_t MaxIterations = 1u << 20;
constexpr int MaxNesting = 256; // blocks, conditions and operators inside one program

} // namespace

// State of one running program. Run and the ParentType case fill it by position, so a change in
// the order of the fields must be made there too.
struct PRCRM_SchemaInterpreter::Context
{
    const PRCRM_SchemaInterpreter& Self;
    PRCBase_BitReader& Bits;
    std::uint32_t AuthoringVersion;
    const std::vector<std::uint32_t>* Program = nullptr;
    std::size_t Pos = 0;
    int Depth = 0;
    int Nesting = 0;
    std::map<std::uint32_t, double> Variables;
    std::uint64_t Iterations = 0;

    // Counts one level of nesting for the lifetime of the guard.
    struct Nest
    {
        explicit Nest(Context& c) : Owner(c)
        {
            if (++Owner.Nesting > MaxNesting) {
                Owner.Bits.Fail("expected schema programs nested at most " + std::to_string(MaxNesting) +
                                " deep, found deeper");
            }
        }
        ~Nest() { --Owner.Nesting; }
        Context& Owner;
    };

    std::uint32_t Next()
    {
        if (Pos >= Program->size()) {
            Bits.Fail("expected more schema tokens, found the end of the schema program");
        }
        return (*Program)[Pos++];
    }
    // Past the end it reports BlockEnd, so the block loop in Statement stops; the Next call that
    // follows then fails on the missing token.
    std::uint32_t Peek() const { return Pos < Program->size() ? (*Program)[Pos] : BlockEnd; }
};

void PRCRM_SchemaInterpreter::Add(std::uint32_t type, std::vector<std::uint32_t> program)
{
    myPrograms[type] = std::move(program);
}

void PRCRM_SchemaInterpreter::ReadData(Context& c, std::uint32_t token)
{
    PRCBase_BitReader& bits = c.Bits;
    switch (token) {
    case DataBoolean: bits.ReadBoolean(); break;
    case DataDouble: bits.ReadDouble(); break;
    case DataCharacter: bits.ReadCharacter(); break;
    case DataUnsignedInteger: bits.ReadUnsignedInteger(); break;
    case DataInteger: bits.ReadInteger(); break;
    case DataString: bits.ReadString(); break;
    case Vector2D:
    case Extent1D:
        bits.ReadDouble();
        bits.ReadDouble();
        break;
    case Vector3D:
        for (int i = 0; i < 3; ++i) {
            bits.ReadDouble();
        }
        break;
    case Extent2D:
        for (int i = 0; i < 4; ++i) {
            bits.ReadDouble();
        }
        break;
    case Extent3D:
        for (int i = 0; i < 6; ++i) {
            bits.ReadDouble();
        }
        break;
    default: break;
    }
}

// Evaluates operators in prefix form, with every result a double: tokens 29, 25, 5, 26, 3 give
// variable 5 times the constant 3. With execute false the tokens are still consumed, and the
// result carries no meaning.
double PRCRM_SchemaInterpreter::Expression(Context& c, bool execute)
{
    const Context::Nest nest(c);
    const std::uint32_t token = c.Next();
    if (token == ValueConstant) {
        return static_cast<double>(c.Next());
    }
    if (token == Value) {
        const auto found = c.Variables.find(c.Next());
        // A variable that was never set counts as 0; ValueDeclare leaves no entry, so a declared
        // one does too.
        return found != c.Variables.end() ? found->second : 0.0;
    }
    // The range test relies on the first five tokens being numbered 0 to 4; a string, at 5, has no
    // numeric value and ends in the failure below.
    if (token <= DataInteger) {
        if (!execute) {
            return 0.0;
        }
        PRCBase_BitReader& bits = c.Bits;
        switch (token) {
        case DataBoolean: return bits.ReadBoolean() ? 1.0 : 0.0;
        case DataDouble: return bits.ReadDouble();
        case DataCharacter: return bits.ReadCharacter();
        case DataUnsignedInteger: return bits.ReadUnsignedInteger();
        default: return bits.ReadInteger();
        }
    }
    if (token >= OperatorMult && token <= OperatorNeq) {
        // Both operands may read from the stream, so they are evaluated in separate statements to
        // fix their order.
        const double a = Expression(c, execute);
        const double b = Expression(c, execute);
        switch (token) {
        case 29: return a * b;
        case 30: return b != 0.0 ? a / b : 0.0;
        case 31: return a + b;
        case 32: return a - b;
        case 33: return a < b;
        case 34: return a <= b;
        case 35: return a > b;
        case 36: return a >= b;
        case 37: return a == b;
        default: return a != b;
        }
    }
    c.Bits.Fail("expected a schema expression the reader evaluates, found token " + std::to_string(token));
}

void PRCRM_SchemaInterpreter::Statement(Context& c, bool execute)
{
    const Context::Nest nest(c);
    const std::uint32_t token = c.Next();
    switch (token) {
    case DataBoolean:
    case DataDouble:
    case DataCharacter:
    case DataUnsignedInteger:
    case DataInteger:
    case DataString:
    case Vector2D:
    case Vector3D:
    case Extent1D:
    case Extent2D:
    case Extent3D:
        if (execute) {
            ReadData(c, token);
        }
        return;
    case ParentType: {
        const std::uint32_t type = c.Next();
        if (!execute) {
            return;
        }
        const auto found = c.Self.myPrograms.find(type);
        if (found == c.Self.myPrograms.end()) {
            return;
        }
        if (c.Depth >= MaxCallDepth) {
            c.Bits.Fail("expected schema calls nested at most " + std::to_string(MaxCallDepth) + " deep, found deeper");
        }
        // The call reads on in the same stream but starts at token 0 with no variables, so nothing
        // set by the caller is visible to it.
        Context inner{c.Self, c.Bits, c.AuthoringVersion, &found->second, 0, c.Depth + 1, 0, {}, 0};
        while (inner.Pos < inner.Program->size()) {
            Statement(inner, true);
        }
        return;
    }
    case If: {
        const bool condition = Expression(c, execute) != 0.0;
        // Both branches are walked so that the position ends after them, but at most one executes.
        Statement(c, execute && condition);
        if (c.Peek() == Else) {
            c.Next();
            Statement(c, execute && !condition);
        }
        return;
    }
    case BlockStart:
    case BlockVersion: {
        bool inner = execute;
        if (token == BlockVersion) {
            const std::uint32_t version = c.Next();
            // With authoring version 8200, a block of version 8150 is read; one of 8137 is native
            // and one of 8250 is newer than the writer, so both are passed over.
            inner = execute && version > NativeVersion && version <= c.AuthoringVersion;
        }
        while (c.Peek() != BlockEnd) {
            Statement(c, inner);
        }
        c.Next();
        return;
    }
    case ValueDeclare: c.Next(); return;
    case ValueSet:
    case ValueDeclareAndSet: {
        const std::uint32_t variable = c.Next();
        const double value = Expression(c, execute);
        if (execute) {
            c.Variables[variable] = value;
        }
        return;
    }
    case For:
    case SimpleFor: {
        // The count: an expression, or an integer read from the data.
        double count = 0.0;
        if (token == For) {
            count = Expression(c, execute);
        } else if (execute) {
            count = c.Bits.ReadInteger();
        }
        Loop(c, execute, count);
        return;
    }
    case Ignore1:
    case Ignore2: c.Next(); return;
    default:
        c.Bits.Fail("expected a schema statement the reader evaluates, found token " + std::to_string(token));
    }
}

void PRCRM_SchemaInterpreter::Loop(Context& c, bool execute, double count)
{
    const std::size_t body = c.Pos;
    // Written as a negation so that NaN also lands here. The body must be passed over even for
    // zero passes, or its tokens would run next as ordinary statements.
    if (!execute || !(count >= 1.0)) {
        Statement(c, false); // passes over the body
        return;
    }
    // The first test keeps the cast within range. Iterations adds up over nested loops: an outer
    // loop of 1000 passes around an inner one of 2000 fails on pass 524, when 1047000 + 2000
    // exceeds 1048576.
    if (count > double(MaxIterations) || c.Iterations + std::uint64_t(count) > MaxIterations) {
        c.Bits.Fail("expected a schema loop of at most " + std::to_string(MaxIterations) + " iterations, found " +
                    std::to_string(count));
    }
    const auto times = static_cast<std::uint64_t>(count);
    c.Iterations += times;
    for (std::uint64_t i = 0; i < times; ++i) {
        // Each pass rewinds to the body; the last one leaves the position just after it.
        c.Pos = body;
        Statement(c, true);
    }
}

void PRCRM_SchemaInterpreter::Run(std::uint32_t type, PRCBase_BitReader& bits, std::uint32_t authoringVersion) const
{
    const auto found = myPrograms.find(type);
    if (found == myPrograms.end() || found->second.empty()) {
        return;
    }
    Context c{*this, bits, authoringVersion, &found->second, 0, 0, 0, {}, 0};
    while (c.Pos < c.Program->size()) {
        Statement(c, true);
    }
}

} // namespace internal
} // namespace morva
