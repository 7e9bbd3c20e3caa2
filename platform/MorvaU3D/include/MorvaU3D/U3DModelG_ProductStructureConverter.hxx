// Converts the structure of a parsed U3D model into the core's product model.
#ifndef MorvaU3D_U3DModelG_ProductStructureConverter_HeaderFile
#define MorvaU3D_U3DModelG_ProductStructureConverter_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/MorvaU3D_Export.hxx>
#include <MorvaU3D/U3DBase_EntityVisitor.hxx>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morva {
namespace internal {

class U3DModelG_StructuredModel;
class U3DSchema_Node;
class U3DSchema_ModelNode;
class U3DSchema_ModelResource;

// Builds assemblies, parts and instances into its model: a group node becomes an
// assembly, a model node an instance of a part under each of its parents with the parent
// link's transformation (model nodes that show one resource with the same shading share
// one part), a mesh a poly representation with an indexed triangle set (positions,
// normals, vertex colours), a line set a polyline set, and the first shader's material
// (of the node's shading modifier, else of the resource's) an appearance (its diffuse
// colour and opacity). Nodes under the world become roots. Lengths are multiplied by the scale.
class MORVAU3D_EXPORT U3DModelG_ProductStructureConverter
{
public:
    U3DModelG_ProductStructureConverter(const ModelData_Model& model, double scale);
    ~U3DModelG_ProductStructureConverter();

    ModelData_Model Model() const { return myModel; }

    // The element made for a node (made on the first call).
    ModelData_SceneGraphElement ElementOf(const U3DModelG_StructuredModel& structure, const U3DSchema_Node& node);
    // Adds the node under the world when it has a root link.
    void AddRootLinks(const U3DModelG_StructuredModel& structure, const U3DSchema_Node& node);

private:
    using ShaderLists = std::vector<std::vector<std::string>>;

    ModelData_PolyRepresentation Representation(const U3DSchema_ModelResource& resource);
    static const ShaderLists& ShadingOf(const U3DSchema_ModelNode& node, const U3DSchema_ModelResource* resource);
    ModelData_Appearance AppearanceOf(const U3DModelG_StructuredModel& structure, const ShaderLists& lists);
    static std::string PartName(const U3DSchema_Node& node);
    ModelData_Part PartOf(const U3DModelG_StructuredModel& structure, const U3DSchema_ModelNode& node);

    ModelData_Model myModel;
    double myScale;
    std::unordered_map<const void*, ModelData_SceneGraphElement> myElements;
    std::unordered_map<const void*, ModelData_PolyRepresentation> myRepresentations;
    std::unordered_map<std::string, ModelData_Appearance> myAppearances;
    std::map<std::pair<const void*, ShaderLists>, ModelData_Part> myParts;
    std::unordered_map<const void*, bool> myInProgress;
};

// The visitor that drives the converter: it takes model and group nodes and declines the rest.
class MORVAU3D_EXPORT U3DModelG_ProductStructureVisitorWithConverter : public U3DBase_VoidEntityVisitor<0>,
                                                                       public virtual U3DBase_EntityVisitor
{
public:
    U3DModelG_ProductStructureVisitorWithConverter(U3DModelG_ProductStructureConverter& converter,
                                                   std::shared_ptr<const U3DModelG_StructuredModel> structure);

    bool VisitEnter(const U3DSchema_ModelNode& node) override;
    bool VisitEnter(const U3DSchema_GroupNode& node) override;
    using U3DBase_VoidEntityVisitor<0>::VisitEnter;

private:
    U3DModelG_ProductStructureConverter* myConverter;
    std::shared_ptr<const U3DModelG_StructuredModel> myStructure;
};

} // namespace internal
} // namespace morva

#endif
