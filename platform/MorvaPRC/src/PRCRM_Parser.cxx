// Parser of a PRC stream (ISO 14739-1) into a PRCBase_Model.
#include <MorvaPRC/PRCRM_Parser.hxx>

#include "bitstream/PRCBase_BitReader.hxx"
#include "bitstream/PRCBase_Inflate.hxx"
#include "brep/PRCBrep_TopologyReader.hxx"
#include "reading/PRCRM_EntityReader.hxx"
#include "reading/PRCRM_SectionReader.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Logger.hxx>

#include <cstring>

namespace morva {
namespace internal {

namespace {

// Little-endian words of the uncompressed header, bounds-checked.
class HeaderReader
{
public:
    explicit HeaderReader(const Base_ByteView& bytes) : myBytes(bytes) {}

    std::size_t Position() const noexcept { return myPos; }
    void Seek(std::size_t pos)
    {
        if (pos > myBytes.Size()) {
            Fail("expected an offset within the " + std::to_string(myBytes.Size()) + " bytes, found " +
                 std::to_string(pos));
        }
        myPos = pos;
    }
    std::uint32_t U32()
    {
        // The subtraction cannot wrap, because Seek, Skip and the reads keep myPos at or below
        // Size(). A new method that moves myPos must keep this rule, or the check here would pass
        // past the end of the data.
        if (myBytes.Size() - myPos < 4) {
            Fail("expected 4 more bytes at byte " + std::to_string(myPos) + ", found the end of the data");
        }
        const unsigned char* p = myBytes.Bytes() + myPos;
        myPos += 4;
        // The first byte is the lowest: 2C 01 00 00 gives 0x2C + (1 << 8) = 300. Assembling by
        // shifts gives the same number whatever the byte order of the machine.
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    PRCSchema_UniqueId Uuid()
    {
        PRCSchema_UniqueId id;
        for (auto& word : id) {
            word = U32();
        }
        return id;
    }
    void Skip(std::uint64_t count)
    {
        // The count is compared with what is left rather than added to myPos first, so a huge
        // count cannot overflow the sum. It also makes the narrowing cast below lossless.
        if (count > myBytes.Size() - myPos) {
            Fail("expected " + std::to_string(count) + " more bytes at byte " + std::to_string(myPos) +
                 ", found only " + std::to_string(myBytes.Size() - myPos));
        }
        myPos += static_cast<std::size_t>(count);
    }
    // Moves on by three bytes when the signature matches and leaves the position alone otherwise.
    // Data that is too short gives false instead of an exception, so a caller can treat the
    // signature as optional.
    bool Magic()
    {
        if (myBytes.Size() - myPos < 3 || std::memcmp(myBytes.Data() + myPos, "PRC", 3) != 0) {
            return false;
        }
        myPos += 3;
        return true;
    }
    [[noreturn]] void Fail(const std::string& what) const { throw BaseError_InvalidData("PRC header: " + what); }

private:
    Base_ByteView myBytes;
    std::size_t myPos = 0;
};

// Names a file structure in a warning when the stream has several.
std::string FileStructureName(std::size_t index, std::size_t count)
{
    // Index 0 of 3 gives "PRC file structure 1 of 3: "; a single file structure gives an empty
    // prefix, so callers can prepend the result unconditionally.
    return count > 1 ? "PRC file structure " + std::to_string(index + 1) + " of " + std::to_string(count) + ": " : "";
}

struct FileStructureHeader
{
    PRCSchema_UniqueId Id{{0, 0, 0, 0}};
    // Byte positions from the start of the stream, at least four of them once Parse has accepted
    // the header. By index: 0 is the file structure's own header, 1 the globals, 2 the tree, 3 the
    // tessellations and, if present, 4 the geometry.
    std::vector<std::uint32_t> Offsets;
};

// Inflates the section that starts at offset. The budget is passed by reference and handed on, so
// the sections of a stream share one allowance.
std::vector<unsigned char> InflateAt(const Base_ByteView& bytes, std::uint64_t offset, std::uint64_t end,
                                     const std::string& what, std::size_t& budget)
{
    // Must come before the pointer arithmetic below: with the offset under Size(), at least one
    // byte is left to inflate.
    if (offset >= bytes.Size()) {
        throw BaseError_InvalidData("PRC " + what + ": expected a section offset below " +
                                    std::to_string(bytes.Size()) + ", found " + std::to_string(offset));
    }
    // The end is a hint, not a requirement. With 2000 bytes, an offset of 500 and an end of 300,
    // the end becomes 2000 and 1500 bytes go to the inflater, so offsets out of order do not lose
    // the section.
    if (end <= offset || end > bytes.Size()) {
        end = bytes.Size();
    }
    return PRCBase_Inflate::Run(bytes.Bytes() + offset, static_cast<std::size_t>(end - offset), what, budget);
}

} // namespace

PRCRM_Parser::PRCRM_Parser(const Base_ByteView& bytes) : myBytes(bytes), myModel(std::make_shared<PRCBase_Model>())
{
}

PRCRM_Parser::~PRCRM_Parser() = default;

// Returns null when the signature is missing, the header is damaged, the parse is canceled or a
// product tree is incomplete. A minimal version out of range throws instead. Damage inside a
// section is milder: it becomes a warning and the rest of the model is still delivered.
std::shared_ptr<PRCBase_Model> PRCRM_Parser::Parse()
{
    HeaderReader header(myBytes);
    if (!header.Magic()) {
        return nullptr;
    }
    std::uint32_t minimalVersion = 0;
    std::uint32_t authoringVersion = 0;
    std::vector<FileStructureHeader> structures;
    std::uint32_t modelStart = 0;
    std::uint32_t modelEnd = 0;
    try {
        minimalVersion = header.U32();
        authoringVersion = header.U32();
        header.Uuid(); // file
        header.Uuid(); // application
    } catch (const BaseError_InvalidData&) {
        return nullptr;
    }
    // Stands between the two try blocks on purpose of control flow: its exception has to reach the
    // caller, while damage in the header fields before and after it turns into a null result.
    if (minimalVersion < OldestVersion || minimalVersion > NewestVersion) {
        throw BaseError_UnsupportedVersion("PRC minimal version for read " + std::to_string(OldestVersion) + " to " +
                                               std::to_string(NewestVersion),
                                           "PRC minimal version for read " + std::to_string(minimalVersion));
    }
    try {
        const std::uint32_t count = header.U32();
        // 24 bytes is the least a file structure takes here: 16 for the id, 4 reserved and 4 for
        // the offset count. With 100 bytes left, at most 4 fit. The product is taken in 64 bits so
        // that a large count cannot wrap and pass.
        if (count == 0 || std::uint64_t(count) * 24 > myBytes.Size() - header.Position()) {
            header.Fail("expected 1 to " + std::to_string((myBytes.Size() - header.Position()) / 24) +
                        " file structures, found " + std::to_string(count));
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            FileStructureHeader fs;
            fs.Id = header.Uuid();
            header.U32(); // reserved
            const std::uint32_t offsets = header.U32();
            // Offsets 0 to 3 are used below without a further check, hence the minimum of four.
            // The second test, at 4 bytes an offset, stops a false count before the vector grows.
            if (offsets < 4 || std::uint64_t(offsets) * 4 > myBytes.Size() - header.Position()) {
                header.Fail("expected 4 or more section offsets that fit the data, found " + std::to_string(offsets));
            }
            for (std::uint32_t k = 0; k < offsets; ++k) {
                fs.Offsets.push_back(header.U32());
            }
            structures.push_back(std::move(fs));
        }
        modelStart = header.U32();
        modelEnd = header.U32();
        const std::uint32_t uncompressed = header.U32();
        for (std::uint32_t i = 0; i < uncompressed; ++i) {
            // Each block is preceded by its size in bytes. Nothing is read from the header after
            // this loop; its effect is that a block running past the data ends the parse with
            // null. A false block count ends the same way, since every round uses up at least 4
            // bytes.
            header.Skip(header.U32());
        }
    } catch (const BaseError_InvalidData&) {
        return nullptr;
    }
    myModel->SetVersions(minimalVersion, authoringVersion);

    // Every section inflates from one budget for the whole stream.
    std::size_t budget = PRCBase_Inflate::BudgetFor(myBytes.Size());
    // One incomplete tree makes this false for good and the result null, although the loop still
    // goes through the remaining file structures.
    bool treesRead = true;
    // A scope, so that the parse reports into the step of a caller that shares the status.
    Base_ProgressScope scope(myProgress);
    // The extra share is for the model file at the end: with 3 file structures each step is 0.25,
    // and the last 0.25 is reported after the model file.
    const double step = 1.0 / double(structures.size() + 1);
    for (std::size_t i = 0; i < structures.size(); ++i) {
        if (myProgress.WasCanceled()) {
            return nullptr;
        }
        const FileStructureHeader& fsHeader = structures[i];
        // The reference stays valid while later file structures are added, because the model holds
        // them by pointer.
        PRCSchema_ASM_FileStructure& fs = myModel->AddFileStructure();
        fs.Id = fsHeader.Id;
        // The versions of the stream header serve as defaults. They remain if the file structure's
        // own header lacks the signature or breaks off before its versions.
        fs.MinimalVersionForRead = minimalVersion;
        fs.AuthoringVersion = authoringVersion;
        // The file structure's own uncompressed header carries its versions.
        try {
            // A second reader, since the offset counts from the start of the stream. This has to
            // happen before the first readSection call, which passes fs.AuthoringVersion to the
            // entity reader.
            HeaderReader own(myBytes);
            own.Seek(fsHeader.Offsets[0]);
            if (own.Magic()) {
                fs.MinimalVersionForRead = own.U32();
                fs.AuthoringVersion = own.U32();
            }
        } catch (const BaseError_InvalidData& e) {
            myModel->AddWarning(FileStructureName(i, structures.size()) + e.what());
        }
        // A section ends where the next one begins, and the last one at the end of the data.
        // InflateAt corrects an end that does not lie after its start.
        const auto sectionEnd = [&](std::size_t k) -> std::uint64_t {
            return k + 1 < fsHeader.Offsets.size() ? fsHeader.Offsets[k + 1] : myBytes.Size();
        };
        const std::string where = FileStructureName(i, structures.size());
        // Inflates one section and reads it; damage becomes one warning of this file
        // structure, and what was read before it stays.
        const auto readSection = [&](std::size_t index, const char* name, const auto& read) {
            // The inflated data is a local that outlives both readers built on it, so the callback
            // must not keep the reader or pointers into it. Exceptions other than
            // BaseError_InvalidData pass through to the caller of Parse.
            try {
                const auto data = InflateAt(myBytes, fsHeader.Offsets[index], sectionEnd(index), name, budget);
                PRCBase_BitReader bits(data.data(), data.size(), name);
                PRCRM_EntityReader reader(bits, fs.AuthoringVersion);
                read(reader);
            } catch (const BaseError_InvalidData& e) {
                myModel->AddWarning(where + e.what());
            }
        };
        // The globals define the schema that the later sections are read with, also when
        // they stop part way.
        PRCRM_SchemaInterpreter schema;
        readSection(1, "globals section", [&](PRCRM_EntityReader& reader) {
            try {
                PRCRM_SectionReader::ReadGlobals(reader, fs);
            } catch (const BaseError_InvalidData&) {
                // Each section gets a new entity reader, so the schema has to be copied out before
                // this one is gone. Rethrowing lets readSection still record the damage as a
                // warning.
                schema = reader.Schema();
                throw;
            }
            schema = reader.Schema();
        });
        readSection(2, "tree section", [&](PRCRM_EntityReader& reader) {
            reader.SetSchema(schema);
            PRCRM_SectionReader::ReadTree(reader, fs);
        });
        treesRead = treesRead && fs.TreeComplete;
        readSection(3, "tessellation section", [&](PRCRM_EntityReader& reader) {
            reader.SetSchema(schema);
            PRCRM_SectionReader::ReadTessellations(reader, fs);
        });
        for (const std::string& damage : fs.Warnings) {
            myModel->AddWarning(where + damage);
        }
        // Exact geometry (B-rep) of items without a tessellation, meshed when the product
        // model is built.
        if (PRCBrep_TopologyReader::IsNeeded(fs)) {
            // The header check guaranteed four offsets only, so index 4 needs its own test before
            // readSection uses it.
            if (fsHeader.Offsets.size() <= 4) {
                myModel->AddWarning(where + "PRC geometry section: expected its section offset, found none");
            } else {
                readSection(4, "geometry section", [&](PRCRM_EntityReader& reader) {
                    reader.SetSchema(schema);
                    PRCBrep_TopologyReader::ReadInto(reader, fs);
                });
            }
        }
        scope.SetFraction(step * double(i + 1));
    }
    if (!treesRead) {
        return nullptr;
    }
    // Model file: the root references. Without it the file structures' own roots serve.
    try {
        const auto data = InflateAt(myBytes, modelStart, modelEnd, "model file", budget);
        PRCBase_BitReader bits(data.data(), data.size(), "model file");
        // The model file belongs to no single file structure, so it is read with the authoring
        // version of the stream header.
        PRCRM_EntityReader reader(bits, authoringVersion);
        PRCRM_SectionReader::ReadModelFile(reader, myModel->ChangeModelFile(), structures.size());
    } catch (const BaseError_InvalidData&) {
    }
    scope.SetFraction(1.0);
    // Damage is reported once per file structure and section; what was read before it stays.
    for (const std::string& warning : myModel->Warnings()) {
        Base_Logger::GlobalInstance().Log(Base_Logger::Warning, warning);
    }
    // The parser starts over with an empty model, so that another Parse would not add to the one
    // already handed out.
    std::shared_ptr<PRCBase_Model> result = myModel;
    myModel = std::make_shared<PRCBase_Model>();
    return result;
}

} // namespace internal
} // namespace morva
