// Converts a parsed PRC model into the core's product model while the model accepts its visitor.
#ifndef MorvaPRC_PRCModelG_ProductStructureConverter_HeaderFile
#define MorvaPRC_PRCModelG_ProductStructureConverter_HeaderFile

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>
#include <MorvaPRC/MorvaPRC_Export.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>

#include <vector>

namespace morva {
namespace internal {

class MORVAPRC_EXPORT PRCModelG_ProductStructureConverter
{
public:
    PRCModelG_ProductStructureConverter(ModelData_Model& model, Base_ProgressStatus& progress, PRCBase_Model& parsed);
    ~PRCModelG_ProductStructureConverter();
    PRCModelG_ProductStructureConverter(const PRCModelG_ProductStructureConverter&) = delete;
    PRCModelG_ProductStructureConverter& operator=(const PRCModelG_ProductStructureConverter&) = delete;

    ModelData_Model& Model() noexcept { return myModel; }
    Base_ProgressStatus& Progress() noexcept { return myProgress; }
    const PRCBase_Model& Parsed() const noexcept { return myParsed; }

    // Steps of the product-structure walk (called by the visitor).
    // An occurrence opens a level; the part met inside it becomes that level's part.
    void BeginOccurrence(const PRCSchema_ASM_ProductOccurrence& occurrence);
    void SetOccurrencePart(const ModelData_Part& part);
    // Closes the level: makes its element (assembly, or the bare part) and hands it to the
    // parent level as an instance with the occurrence's location, or to the model as a root.
    void EndOccurrence(const PRCSchema_ASM_ProductOccurrence& occurrence);

    // A new part with poly representations built from the part's representation items.
    ModelData_Part ConvertPart(const PRCSchema_ASM_PartDefinition& part);

    // After the walk: when no part got triangles or polylines, says why through the logger.
    void ReportMissingGeometry() const;

private:
    struct Level
    {
        const PRCSchema_ASM_ProductOccurrence* Occurrence = nullptr;
        ModelData_Part Part = ModelData_Part::Null();
        std::vector<ModelData_Instance> Children;
    };

    ModelData_Model& myModel;
    Base_ProgressStatus& myProgress;
    PRCBase_Model& myParsed;
    std::vector<Level> myLevels;
    std::size_t myNumberOfSets = 0;
};

} // namespace internal
} // namespace morva

#endif
