// The scene-graph visitor that converts the billboard PMI of every element it meets.
#ifndef X3DPDFModelWG_SceneGraphElementVisitorWithBillboardConverter_HeaderFile
#define X3DPDFModelWG_SceneGraphElementVisitorWithBillboardConverter_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>

namespace morva {
namespace internal {

class SceneGraphElementVisitorWithBillboardConverter : public ModelData_Model::CombinedElementVisitor
{
public:
    explicit SceneGraphElementVisitorWithBillboardConverter(ModelData_Assembly& labels) : target(labels) {}
    ~SceneGraphElementVisitorWithBillboardConverter() override;

    // Adds the element's labels to `target`; always goes on into the element's children.
    bool VisitEnter(const ModelData_SceneGraphElement& element) override;
    using ModelData_Model::CombinedElementVisitor::VisitEnter;

private:
    ModelData_Assembly& target;
};

} // namespace internal
} // namespace morva

#endif
