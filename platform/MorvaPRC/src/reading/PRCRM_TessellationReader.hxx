// Reads the tessellation section of a file structure: TESS_3D, compressed, wire and markup
// tessellations, each record read first and then expanded or rebuilt into plain arrays.
#ifndef MorvaPRC_PRCRM_TessellationReader_HeaderFile
#define MorvaPRC_PRCRM_TessellationReader_HeaderFile

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader;
struct PRCRM_CompressedRecord;

class PRCRM_TessellationReader
{
public:
    // Entries read before a failure stay in the file structure; the failure
    // (BaseError_InvalidData, naming the entry) passes to the caller. A compressed
    // tessellation whose mesh cannot be rebuilt stays without geometry and is noted in
    // the file structure's warnings; the section goes on.
    static void ReadSection(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure);

private:
    static void ReadEntry(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs,
                          PRCSchema_TESS_Tessellation& tessellation);
    static void ReadTess3D(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& tessellation);
    static PRCSchema_TESS_Face ReadFace(PRCRM_EntityReader& reader);
    static void ReadWire(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& tessellation);
    static void Rebuild(const PRCRM_CompressedRecord& record, PRCSchema_ASM_FileStructure& fs,
                        PRCSchema_TESS_Tessellation& tessellation, std::size_t entry, std::uint64_t startBit);
};

} // namespace internal
} // namespace morva

#endif
