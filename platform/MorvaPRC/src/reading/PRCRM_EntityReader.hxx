// Reads the structures shared by all PRC sections: bases, names, graphics, transformations,
// and the entities the reader passes over (markups, views, filters, scene parameters).
#ifndef MorvaPRC_PRCRM_EntityReader_HeaderFile
#define MorvaPRC_PRCRM_EntityReader_HeaderFile

#include "bitstream/PRCBase_BitReader.hxx"
#include "reading/PRCRM_SchemaInterpreter.hxx"

#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <cstdint>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader
{
public:
    PRCRM_EntityReader(PRCBase_BitReader& bits, std::uint32_t authoringVersion);

    PRCBase_BitReader& Bits() noexcept { return myBits; }
    std::uint32_t AuthoringVersion() const noexcept { return myAuthoringVersion; }

    // The schema table that opens the globals and the model file: per entity type, a token
    // program that describes data added by writer versions newer than the reader's.
    void ReadSchema();
    // Reads the schema-described data of `type` (nothing when it has no schema); called at
    // the end of an entity's known fields, before its user data.
    void ReadSchemaData(std::uint32_t type) { myInterpreter.Run(type, myBits, myAuthoringVersion); }
    // The globals' schema applies to the file structure's other sections.
    const PRCRM_SchemaInterpreter& Schema() const noexcept { return myInterpreter; }
    void SetSchema(const PRCRM_SchemaInterpreter& schema) { myInterpreter = schema; }

    std::uint32_t ReadType() { return myBits.ReadUnsignedInteger(); }
    // A count (bounded by the bits left, each element taking at least the given number of
    // bits), then `read(i)` for each element.
    template <typename Read>
    void ReadEach(unsigned minimumBitsPerElement, Read&& read)
    {
        const std::uint32_t count = myBits.ReadCount(minimumBitsPerElement);
        for (std::uint32_t i = 0; i < count; ++i) {
            read(i);
        }
    }
    void ExpectType(std::uint32_t expected, const char* what);
    [[noreturn]] void UnknownType(std::uint32_t found, const char* where) const;

    std::string ReadName();
    void ReadAttributes();
    // ContentPRCBase: attributes and name.
    std::string ReadBase();
    // ContentPRCRefBase: ContentPRCBase and three identifiers.
    std::string ReadRefBase();
    // PRCBaseWithGraphics: ContentPRCRefBase and graphics (the current graphics when "same").
    std::string ReadBaseWithGraphics(bool& hasGraphics, PRCSchema_Graphics& graphics);
    std::string ReadBaseWithGraphics();

    PRCSchema_UniqueId ReadUniqueId();
    void ReadVector(double* values, int count);
    std::vector<std::uint32_t> ReadUnsignedIntegers(std::uint32_t count);
    std::vector<double> ReadDoubles(std::uint32_t count);

    // A Transformation3D (behaviour character and its fields) as a matrix.
    void ReadTransformation3D(PRCSchema_Transformation& transformation);
    // A 202 or 207 transformation, its type read first.
    void ReadTransformation(PRCSchema_Transformation& transformation);

    // Representation item common part.
    void ReadRepresentationItemContent(PRCSchema_RI_RepresentationItem& item);
    // One representation item with its leading type.
    PRCSchema_RI_RepresentationItem ReadRepresentationItem(int depth = 0);

    // Read and dropped.
    void SkipMarkupData();
    void SkipMarkupLinkedItem();
    void SkipLeader();
    void SkipMarkup();
    void SkipAnnotationEntity(int depth);
    void SkipView();
    void SkipFilter();
    void SkipEntityReference();
    void SkipSceneDisplayParameters();
    void SkipReferenceOnPRCBase();
    void SkipReferenceData();
    void SkipContentEntityReference();
    void SkipPlane();
    void SkipTessMarkup();
    // A markup tessellation after its type.
    void SkipTessMarkupContent();
    // Vertex colours of a face or wire: `numberOfColors` RGBA values (0..1), four floats
    // each (a wire may instead colour its `numberOfSegments` segments), or none when the
    // writer left them out.
    std::vector<float> ReadVertexColors(std::uint64_t numberOfColors, bool isWire, std::uint64_t numberOfSegments = 0);

private:
    PRCBase_BitReader& myBits;
    std::uint32_t myAuthoringVersion;
    std::string myCurrentName;
    PRCSchema_Graphics myCurrentGraphics;
    PRCRM_SchemaInterpreter myInterpreter;
};

} // namespace internal
} // namespace morva

#endif
