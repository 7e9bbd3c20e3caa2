// A parsed PRC model: the model file and its file structures, walked by an entity visitor.
#ifndef MorvaPRC_PRCBase_Model_HeaderFile
#define MorvaPRC_PRCBase_Model_HeaderFile

#include <MorvaPRC/MorvaPRC_Export.hxx>
#include <MorvaPRC/PRCSchema_Entities.hxx>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCBase_EntityVisitor;

class MORVAPRC_EXPORT PRCBase_Model
{
public:
    PRCBase_Model();
    ~PRCBase_Model();
    PRCBase_Model(const PRCBase_Model&) = delete;
    PRCBase_Model& operator=(const PRCBase_Model&) = delete;

    std::uint32_t MinimalVersionForRead() const noexcept { return myMinimalVersionForRead; }
    std::uint32_t AuthoringVersion() const noexcept { return myAuthoringVersion; }
    void SetVersions(std::uint32_t minimalForRead, std::uint32_t authoring) noexcept
    {
        myMinimalVersionForRead = minimalForRead;
        myAuthoringVersion = authoring;
    }

    const PRCSchema_ASM_ModelFile& ModelFile() const noexcept { return myModelFile; }
    PRCSchema_ASM_ModelFile& ChangeModelFile() noexcept { return myModelFile; }

    // File structures in file order; their addresses stay fixed while the model lives.
    const std::vector<std::unique_ptr<PRCSchema_ASM_FileStructure>>& FileStructures() const noexcept
    {
        return myFileStructures;
    }
    PRCSchema_ASM_FileStructure& AddFileStructure();
    // Null when no file structure has that id.
    const PRCSchema_ASM_FileStructure* FindFileStructure(const PRCSchema_UniqueId& id) const noexcept;

    // What could not be read: one message per section that stopped early (the entries read
    // before the stop are kept).
    const std::vector<std::string>& Warnings() const noexcept { return myWarnings; }
    void AddWarning(std::string message) { myWarnings.push_back(std::move(message)); }

    // The root occurrences: those of the model file's root references, or, when none of them
    // resolves, each file structure's own root occurrence.
    std::vector<const PRCSchema_ASM_ProductOccurrence*> RootOccurrences() const;

    // Walks model file -> root product occurrences -> (part definition -> representation
    // items -> tessellations), child occurrences and the occurrence that holds its external
    // data (often in another file structure), depth first. An occurrence without a part,
    // children or external data of its own takes them from its prototype. Each occurrence is
    // entered at most once per path (cycles in damaged files are cut).
    void Accept(PRCBase_EntityVisitor& visitor) const;

private:
    std::uint32_t myMinimalVersionForRead = 0;
    std::uint32_t myAuthoringVersion = 0;
    PRCSchema_ASM_ModelFile myModelFile;
    std::vector<std::unique_ptr<PRCSchema_ASM_FileStructure>> myFileStructures;
    std::vector<std::string> myWarnings;
};

} // namespace internal
} // namespace morva

#endif
