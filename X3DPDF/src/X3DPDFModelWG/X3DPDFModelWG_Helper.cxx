// The billboard visit over a model and the conversion of one element's billboard PMI.
#include "X3DPDFModelWG/X3DPDFModelWG_Helper.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_PMIGraphicalVoidVisitor.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_SceneGraphElementVisitorWithBillboardConverter.hxx"

#include <MorvaCore/ModelData_PMI.hxx>

namespace morva {
namespace internal {

// Walks a model's scene graph and passes billboard PMI to a visitor that adds labels to the
// caller's assembly. PrepareBillboards wraps the converter in the unique visitor, so an element
// shared by several instances is converted once. ConvertBillboards does the work for one element's
// PMI table and looks at nothing the assembly already holds.
void X3DPDFModelWG_Helper::PrepareBillboards(const ModelData_Model& model, ModelData_Assembly& assembly)
{
    SceneGraphElementVisitorWithBillboardConverter converter(assembly);
    ModelData_SceneGraphElementUniqueVisitor unique(converter);
    model.Accept(unique);
}

void X3DPDFModelWG_Helper::ConvertBillboards(const ModelData_SceneGraphElement& element, ModelData_Assembly& assembly)
{
    const ModelData_PMITable table = element.PMI();
    if (table.IsNull()) {
        return;
    }
    ModelData_PMITable::PMIDataIterator it(table);
    while (it.HasNext()) {
        const ModelData_PMIData data = it.Next();
        const ModelData_PMIGraphicalElement graphical = data.GraphicalElement();
        if (graphical.IsNull()) {
            continue;
        }
        const ModelData_PMIPlane pmiPlane = graphical.Plane();
        // IsNull is asked first so that IsBillboard is called only on a plane that exists.
        if (pmiPlane.IsNull() || !pmiPlane.IsBillboard()) {
            continue;
        }
        // The visitor is made anew for each PMI because it carries that billboard's own plane.
        PMIGraphicalVoidVisitor visitor(assembly, pmiPlane.Plane());
        graphical.Accept(visitor);
    }
}

} // namespace internal
} // namespace morva
