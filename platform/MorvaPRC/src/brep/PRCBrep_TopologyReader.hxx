// Reads the geometry section of a file structure: its topological contexts and their bodies
// (exact B-rep, compressed B-rep, wire bodies) into a PRCBrep_ExactGeometry.
#ifndef MorvaPRC_PRCBrep_TopologyReader_HeaderFile
#define MorvaPRC_PRCBrep_TopologyReader_HeaderFile

#include "brep/PRCBrep_Entities.hxx"
#include "brep/PRCBrep_GeometryReader.hxx"

#include <memory>
#include <utility>
#include <vector>

namespace morva {
namespace internal {

class PRCRM_EntityReader;

class PRCBrep_TopologyReader
{
public:
    explicit PRCBrep_TopologyReader(PRCRM_EntityReader& reader);

    // True when some B-rep item of the file structure's parts has no tessellation that was
    // read (its section may have stopped before it): only then
    // is the geometry section needed (a tessellation wins over the B-rep of the same item).
    static bool IsNeeded(const PRCSchema_ASM_FileStructure& fileStructure);

    // Reads the geometry section into a new exact geometry of `fileStructure`; what was read
    // before a failure stays there and the failure (BaseError_InvalidData) passes on.
    static void ReadInto(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fileStructure);

    // Reads the whole section into `geometry`. What was read before a failure stays in it;
    // the failure (BaseError_InvalidData) passes to the caller.
    void ReadSection(PRCBrep_ExactGeometry& geometry);

private:
    void ReadContext(PRCBrep_Context& context);
    void ReadBody(PRCBrep_Body& body);
    void ReadBaseTopology();
    void ReadContentBody(std::uint8_t& boundingBoxBehaviour);

    // A topology item stored in place or named by a reference to one read before; null when
    // the reference names nothing or an item of another kind.
    template <typename Item>
    std::shared_ptr<const Item> ReadPtr(std::uint32_t expectedType);
    std::shared_ptr<const void> ReadItem(std::uint32_t type);

    std::shared_ptr<const PRCBrep_Edge> ReadEdge(std::uint32_t type);
    std::shared_ptr<const PRCBrep_CoEdge> ReadCoEdge();
    std::shared_ptr<const PRCBrep_Loop> ReadLoop();
    std::shared_ptr<const PRCBrep_Face> ReadFace();
    std::shared_ptr<const void> ReadVertex(std::uint32_t type);
    std::shared_ptr<const void> ReadShell();
    std::shared_ptr<const void> ReadConnex();

    PRCRM_EntityReader& myReader;
    PRCBrep_GeometryReader myGeometry;
    // Items of the current context in the order they began, for references to them.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const void>>> myItems;
    int myDepth = 0; // of the items being read
};

} // namespace internal
} // namespace morva

#endif
