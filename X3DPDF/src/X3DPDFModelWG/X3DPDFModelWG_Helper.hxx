// Billboard labels: the PMI texts of a model that must face the viewer, turned into
// label parts gathered in an assembly.
#ifndef X3DPDFModelWG_Helper_HeaderFile
#define X3DPDFModelWG_Helper_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {
namespace internal {

class X3DPDFModelWG_Helper
{
public:
    X3DPDFModelWG_Helper() = delete;

    // Appends to `assembly` one label instance for every text component of a billboard
    // PMI anywhere in the model that draws something. Each scene-graph element is looked
    // at once, however often the model instances it.
    MORVAX3DPDF_EXPORT static void PrepareBillboards(const ModelData_Model& model, ModelData_Assembly& assembly);

    // The same for the PMI of one element. A label is a part named "BILLBOARD_LABEL_"
    // holding the text's triangles in its local x-y plane (reference point at the origin),
    // coloured as the text, instanced as "BillboardInstance" with a translation to the
    // billboard plane's origin; the plane's axes are not applied.
    MORVAX3DPDF_EXPORT static void ConvertBillboards(const ModelData_SceneGraphElement& element,
                                                     ModelData_Assembly& assembly);
};

} // namespace internal
} // namespace morva

#endif
