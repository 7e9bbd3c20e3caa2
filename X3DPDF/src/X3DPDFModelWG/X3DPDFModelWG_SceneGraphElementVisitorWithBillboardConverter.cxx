// Hands each scene-graph element of the walk to the billboard conversion.
#include "X3DPDFModelWG/X3DPDFModelWG_SceneGraphElementVisitorWithBillboardConverter.hxx"

#include "X3DPDFModelWG/X3DPDFModelWG_Helper.hxx"

namespace morva {
namespace internal {

SceneGraphElementVisitorWithBillboardConverter::~SceneGraphElementVisitorWithBillboardConverter() = default;

bool SceneGraphElementVisitorWithBillboardConverter::VisitEnter(const ModelData_SceneGraphElement& element)
{
    X3DPDFModelWG_Helper::ConvertBillboards(element, target);
    return true;
}

} // namespace internal
} // namespace morva
