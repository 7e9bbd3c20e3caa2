// The PMI component visitor that turns the texts of one billboard graphical element into
// label parts.
#ifndef X3DPDFModelWG_PMIGraphicalVoidVisitor_HeaderFile
#define X3DPDFModelWG_PMIGraphicalVoidVisitor_HeaderFile

#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>
#include <MorvaCore/ModelData_Surface.hxx>

namespace morva {
namespace internal {

class PMIGraphicalVoidVisitor : public ModelData_PMIGraphicalElementComponentVoidVisitor
{
public:
    // `plane` is the billboard plane of the element whose components are visited.
    PMIGraphicalVoidVisitor(ModelData_Assembly& labels, const ModelData_Plane& billboardPlane)
        : target(labels), plane(billboardPlane)
    {
    }
    ~PMIGraphicalVoidVisitor() override;

    // Adds one label for the text when it draws something; triangulated and outlined
    // components are left to the base, which does nothing with them.
    void operator()(const ModelData_PMITextComponent& component) override;
    using ModelData_PMIGraphicalElementComponentVoidVisitor::operator();

private:
    ModelData_Assembly& target;
    ModelData_Plane plane;
};

} // namespace internal
} // namespace morva

#endif
