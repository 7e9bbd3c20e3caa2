// The visitor that drives PRCModelG_ProductStructureConverter over a parsed PRC model.
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>

namespace morva {
namespace internal {

PRCModelG_ProductStructureVisitorWithConverter::PRCModelG_ProductStructureVisitorWithConverter(
    PRCModelG_ProductStructureConverter& converter)
    : myConverter(&converter)
{
    myParts.reserve(8);
}

PRCModelG_ProductStructureVisitorWithConverter::~PRCModelG_ProductStructureVisitorWithConverter() = default;

// The level has to be open before the occurrence's part is visited, because both ConvertPart and
// SetOccurrencePart use the innermost level.
bool PRCModelG_ProductStructureVisitorWithConverter::VisitEnter(const PRCSchema_ASM_ProductOccurrence& occurrence)
{
    myConverter->BeginOccurrence(occurrence);
    return true;
}

bool PRCModelG_ProductStructureVisitorWithConverter::VisitEnter(const PRCSchema_ASM_PartDefinition& part)
{
    // Parts are cached by address, so a definition shared by several occurrences is converted and
    // counted once. An unnamed part may therefore keep the name of the occurrence that reached it
    // first.
    auto found = myParts.find(&part);
    if (found == myParts.end()) {
        found = myParts.emplace(&part, myConverter->ConvertPart(part)).first;
    }
    myConverter->SetOccurrencePart(found->second);
    return true;
}

void PRCModelG_ProductStructureVisitorWithConverter::VisitLeave(const PRCSchema_ASM_ProductOccurrence& occurrence)
{
    myConverter->EndOccurrence(occurrence);
}

void PRCModelG_ProductStructureVisitorWithConverter::VisitLeave(const PRCSchema_ASM_ModelFile&)
{
    // Leaving the model file comes after its occurrences, so the set count is complete here.
    myConverter->ReportMissingGeometry();
}

} // namespace internal
} // namespace morva
