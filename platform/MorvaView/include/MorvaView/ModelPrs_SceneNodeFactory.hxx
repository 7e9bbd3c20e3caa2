// Makes scene nodes from product models.
#ifndef MorvaView_ModelPrs_SceneNodeFactory_HeaderFile
#define MorvaView_ModelPrs_SceneNodeFactory_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaView/ModelPrs_SceneNode.hxx>
#include <MorvaView/MorvaView_Export.hxx>

namespace morva {

class ModelData_Model;

// Holds no state; copies are interchangeable.
class MORVAVIEW_EXPORT ModelPrs_SceneNodeFactory : public Base_PublicObject
{
public:
    ModelPrs_SceneNodeFactory();

    // One node for the whole model. Every part instance of the scene graph contributes the
    // triangle sets and polyline sets of its poly representations, placed by the product of
    // the instance transformations on its path and coloured by the per-vertex colours of the
    // set, else by the nearest appearance on the path (the part's own, then its instances'
    // and assemblies' upward), else by a neutral grey (surfaces) or near black (lines).
    // The mask selects the representations: poly representations enter when any of the poly
    // bits (fine, medium, coarse) is set; the model data hold no other kind.
    // Raises BaseError_InvalidData (naming the part) when a set's arrays do not fit together.
    ModelPrs_SceneNode CreateGraph(const ModelData_Model& model, ModelData_RepresentationMask mask) const;
};

} // namespace morva

#endif
