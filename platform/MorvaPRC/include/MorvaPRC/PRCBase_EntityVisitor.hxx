// Visitor over the entities of a parsed PRC model, and its do-nothing variant.
#ifndef MorvaPRC_PRCBase_EntityVisitor_HeaderFile
#define MorvaPRC_PRCBase_EntityVisitor_HeaderFile

#include <MorvaPRC/MorvaPRC_Export.hxx>
#include <MorvaPRC/PRCSchema_Entities.hxx>

namespace morva {
namespace internal {

// VisitEnter returns true to descend into the entity; VisitLeave is called only after a
// VisitEnter that returned true.
class MORVAPRC_EXPORT PRCBase_EntityVisitor
{
public:
    // Virtual, so that deleting an implementation through a pointer to this base runs the derived
    // destructor.
    virtual ~PRCBase_EntityVisitor();

    // The overload is chosen by the entity's static type. A subclass that overrides some overloads
    // hides the rest by name unless it repeats them with using-declarations.
    virtual bool VisitEnter(const PRCSchema_ASM_ModelFile& modelFile) = 0;
    virtual void VisitLeave(const PRCSchema_ASM_ModelFile& modelFile) = 0;
    virtual bool VisitEnter(const PRCSchema_ASM_FileStructure& fileStructure) = 0;
    virtual void VisitLeave(const PRCSchema_ASM_FileStructure& fileStructure) = 0;
    virtual bool VisitEnter(const PRCSchema_ASM_ProductOccurrence& occurrence) = 0;
    // Because a refused entry gets no leave, a visitor may open a level in VisitEnter and close it
    // here, provided that it returns true whenever it opened one.
    virtual void VisitLeave(const PRCSchema_ASM_ProductOccurrence& occurrence) = 0;
    // One part definition can be entered several times, through different occurrences, so a
    // visitor that builds something per part should remember parts by address.
    virtual bool VisitEnter(const PRCSchema_ASM_PartDefinition& part) = 0;
    virtual void VisitLeave(const PRCSchema_ASM_PartDefinition& part) = 0;
    virtual bool VisitEnter(const PRCSchema_RI_RepresentationItem& item) = 0;
    virtual void VisitLeave(const PRCSchema_RI_RepresentationItem& item) = 0;
    // A compressed tessellation arrives with empty Positions and Triangles, so implementations
    // must accept one without a mesh.
    virtual bool VisitEnter(const PRCSchema_TESS_Tessellation& tessellation) = 0;
    virtual void VisitLeave(const PRCSchema_TESS_Tessellation& tessellation) = 0;
};

// Answers EnterDefault (N != 0) for every entity and does nothing on leaving.
template <int N>
class PRCBase_VoidEntityVisitor : public PRCBase_EntityVisitor
{
public:
    // With N = 1 a subclass overrides just the entities it cares about and the walk still reaches
    // them. With N = 0 it must also override each level above, since the model file already
    // answers false.
    static constexpr bool EnterDefault = N != 0;

    bool VisitEnter(const PRCSchema_ASM_ModelFile&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_ASM_ModelFile&) override {}
    bool VisitEnter(const PRCSchema_ASM_FileStructure&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_ASM_FileStructure&) override {}
    bool VisitEnter(const PRCSchema_ASM_ProductOccurrence&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_ASM_ProductOccurrence&) override {}
    bool VisitEnter(const PRCSchema_ASM_PartDefinition&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_ASM_PartDefinition&) override {}
    bool VisitEnter(const PRCSchema_RI_RepresentationItem&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_RI_RepresentationItem&) override {}
    bool VisitEnter(const PRCSchema_TESS_Tessellation&) override { return EnterDefault; }
    void VisitLeave(const PRCSchema_TESS_Tessellation&) override {}
};

} // namespace internal
} // namespace morva

#endif
