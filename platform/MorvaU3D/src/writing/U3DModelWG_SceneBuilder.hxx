// Turns a product model into the scene that the U3D file encodes.
#ifndef MorvaU3D_U3DModelWG_SceneBuilder_HeaderFile
#define MorvaU3D_U3DModelWG_SceneBuilder_HeaderFile

#include "writing/U3DModelWG_Scene.hxx"

namespace morva {

class Base_WriterParametersImpl;
class ModelData_Model;
class ModelData_SceneGraphElementFilter;

namespace internal {

// Builds the scene by walking the model with its element visitor:
// - root assembly: group node under the world ("" parent), identity;
// - instance: group node named after the instance, under its assembly's node (or the
//   world for a root instance), carrying the instance's transformation;
// - assembly below an instance: group node named after the assembly, identity;
// - part occurrence: group node named after the part, identity, whose direct children
//   are model nodes named after the part (identity): one for the triangle sets of the
//   part's first poly representation (a CLOD mesh), one for its polyline sets (a line set),
//   and one more of each for the sets that carry vertex colours, so that the sets without
//   them keep showing the part's material;
// - each representation gives these mesh and line-set resources, shared by every
//   occurrence of the part;
// - with "skip empty parts", a part without geometry gives no node, and the groups that
//   are left without any model node below them are dropped;
// - the colour of an occurrence is the appearance of the nearest element on its path
//   that has one (the part itself first, then its instance, its assembly and so on up);
//   each distinct colour gives one material and one lit texture shader (a separate
//   shader for meshes with vertex colours, and for line sets an unlit shader over a
//   material that also emits the colour);
// - names that are empty, or all names when names are not written (except those of
//   billboard labels, which the scene script finds by their prefix "BILLBOARD_LABEL_"),
//   become "Assembly", "Instance" or "Part"; a name met again in the file gets a suffix
//   after it ("Bolt", "Bolt_1", ...; "BILLBOARD_LABEL_", "BILLBOARD_LABEL_1").
// The scene points into the arrays of the model's vertex sets, and holds those sets.
class U3DModelWG_SceneBuilder
{
public:
    static U3DModelWG_Scene Build(const ModelData_Model& model, const ModelData_SceneGraphElementFilter& filter,
                                  const Base_WriterParametersImpl& parameters);
};

} // namespace internal
} // namespace morva

#endif
