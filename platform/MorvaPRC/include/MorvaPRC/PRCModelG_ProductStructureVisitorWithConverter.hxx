// The visitor that drives PRCModelG_ProductStructureConverter over a parsed PRC model.
#ifndef MorvaPRC_PRCModelG_ProductStructureVisitorWithConverter_HeaderFile
#define MorvaPRC_PRCModelG_ProductStructureVisitorWithConverter_HeaderFile

#include <MorvaPRC/MorvaPRC_Export.hxx>
#include <MorvaPRC/PRCBase_EntityVisitor.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>

#include <unordered_map>

namespace morva {
namespace internal {

class MORVAPRC_EXPORT PRCModelG_ProductStructureVisitorWithConverter : public PRCBase_VoidEntityVisitor<1>
{
public:
    explicit PRCModelG_ProductStructureVisitorWithConverter(PRCModelG_ProductStructureConverter& converter);
    ~PRCModelG_ProductStructureVisitorWithConverter() override;

    using PRCBase_VoidEntityVisitor<1>::VisitEnter;
    using PRCBase_VoidEntityVisitor<1>::VisitLeave;

    bool VisitEnter(const PRCSchema_ASM_ProductOccurrence& occurrence) override;
    bool VisitEnter(const PRCSchema_ASM_PartDefinition& part) override;
    void VisitLeave(const PRCSchema_ASM_ProductOccurrence& occurrence) override;
    // The end of the walk: reports a model that gave no geometry.
    void VisitLeave(const PRCSchema_ASM_ModelFile& modelFile) override;

private:
    PRCModelG_ProductStructureConverter* myConverter;
    // A part definition met again (through several occurrences) is shared, not rebuilt.
    std::unordered_map<const PRCSchema_ASM_PartDefinition*, ModelData_Part> myParts;
};

} // namespace internal
} // namespace morva

#endif
