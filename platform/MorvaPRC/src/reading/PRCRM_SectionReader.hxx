// Reads the sections of a PRC file structure (globals, tree, tessellation) and the model file.
#ifndef MorvaPRC_PRCRM_SectionReader_HeaderFile
#define MorvaPRC_PRCRM_SectionReader_HeaderFile

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader;

class PRCRM_SectionReader
{
public:
    // Each reads one inflated section into the file structure. Entries read before a failure
    // stay in the file structure; the failure (BaseError_InvalidData) passes to the caller.
    static void ReadGlobals(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure);
    static void ReadTree(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure);
    static void ReadTessellations(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure);
    // numberOfFileStructures sizes the trailing index array.
    static void ReadModelFile(PRCRM_EntityReader& reader, PRCSchema_ASM_ModelFile& modelFile,
                              std::size_t numberOfFileStructures);

private:
    // Globals, one function per structure.
    static void ReadFontKeysSameFont(PRCRM_EntityReader& reader);
    static PRCSchema_GRAPH_RgbColor ReadRgbColor(PRCRM_EntityReader& reader);
    static void ReadPicture(PRCRM_EntityReader& reader);
    static PRCSchema_GRAPH_Material ReadMaterial(PRCRM_EntityReader& reader);
    static void ReadLinePattern(PRCRM_EntityReader& reader);
    static PRCSchema_GRAPH_Style ReadStyle(PRCRM_EntityReader& reader);
    static void ReadTextureDefinition(PRCRM_EntityReader& reader);
    static void ReadTransformation2D(PRCRM_EntityReader& reader);
    static void ReadFillPattern(PRCRM_EntityReader& reader);
    static PRCSchema_ASM_PartDefinition ReadPart(PRCRM_EntityReader& reader);
    static PRCSchema_ASM_ProductOccurrence ReadOccurrence(PRCRM_EntityReader& reader);
};

} // namespace internal
} // namespace morva

#endif
