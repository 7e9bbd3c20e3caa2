// The product model, its scene-graph walk and the element visitors.
#include "ModelData_Impl.hxx"

#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>

#include <algorithm>

namespace morva {

using namespace internal;

ModelData_Model::ModelData_Model(const Base_UTF16String& name)
    : myImpl(std::allocate_shared<ModelData_ModelImpl>(Base_Allocator<ModelData_ModelImpl>()))
{
    myImpl->myName = name;
}

Base_UTF16String ModelData_Model::Name() const { return myImpl->myName; }
void ModelData_Model::SetName(const Base_UTF16String& name) { myImpl->myName = name; }
bool ModelData_Model::IsEmpty() const { return myImpl->myRoots.empty(); }

void ModelData_Model::AddRoot(const ModelData_SceneGraphElement& element)
{
    if (element.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_Model::AddRoot: the element is null");
    }
    myImpl->myRoots.push_back(element);
}

const std::vector<ModelData_SceneGraphElement>& ModelData_Model::Roots() const { return myImpl->myRoots; }
std::size_t ModelData_Model::NumberOfRoots() const { return myImpl->myRoots.size(); }

void ModelData_Model::Merge(const ModelData_Model& other, const Base_ProgressStatus& progress)
{
    if (other.myImpl == myImpl) {
        return;
    }
    Base_ProgressScope scope(progress);
    const auto roots = other.myImpl->myRoots;
    myImpl->myRoots.insert(myImpl->myRoots.end(), roots.begin(), roots.end());
}

namespace {

// Depth-first walk; the path guards against an assembly that contains itself.
class Walker
{
public:
    explicit Walker(ModelData_Model::ElementVisitor& visitor) : myVisitor(visitor) {}

    void Visit(const ModelData_SceneGraphElement& element)
    {
        switch (element.Kind()) {
        case ModelData_ObjectKind::Part:
            myVisitor(ModelData_Part(element));
            break;
        case ModelData_ObjectKind::Assembly: {
            ModelData_Assembly assembly(element);
            if (std::find(myPath.begin(), myPath.end(), assembly.Id()) != myPath.end()) {
                throw BaseError_InvalidData("ModelData_Model::Accept: assembly \"" + assembly.Name().ToStdString() +
                                            "\" contains itself");
            }
            if (myVisitor.VisitEnter(assembly)) {
                myPath.push_back(assembly.Id());
                const auto instances = assembly.Instances();
                for (const auto& instance : instances) {
                    Visit(instance);
                }
                myPath.pop_back();
                myVisitor.VisitLeave(assembly);
            }
            break;
        }
        case ModelData_ObjectKind::Instance: {
            ModelData_Instance instance(element);
            if (myVisitor.VisitEnter(instance)) {
                const ModelData_SceneGraphElement reference = instance.Reference();
                if (!reference.IsNull()) {
                    Visit(reference);
                }
                myVisitor.VisitLeave(instance);
            }
            break;
        }
        default:
            break;
        }
    }

private:
    ModelData_Model::ElementVisitor& myVisitor;
    std::vector<const void*> myPath;
};

} // namespace

void ModelData_Model::Accept(ElementVisitor& visitor) const
{
    Walker walker(visitor);
    const auto roots = myImpl->myRoots;
    for (const auto& root : roots) {
        walker.Visit(root);
    }
}

Base_LengthUnit ModelData_Model::OriginalLengthUnit() const { return myImpl->myLengthUnit; }
Base_AngleUnit ModelData_Model::OriginalAngleUnit() const { return myImpl->myAngleUnit; }

void ModelData_Model::SetOriginalUnits(Base_LengthUnit length, Base_AngleUnit angle)
{
    myImpl->myLengthUnit = length;
    myImpl->myAngleUnit = angle;
}

ModelData_Model::ElementVisitor::~ElementVisitor() = default;
bool ModelData_Model::ElementVisitor::VisitEnter(const ModelData_Instance&) { return true; }
bool ModelData_Model::ElementVisitor::VisitEnter(const ModelData_Assembly&) { return true; }
void ModelData_Model::ElementVisitor::VisitLeave(const ModelData_Instance&) {}
void ModelData_Model::ElementVisitor::VisitLeave(const ModelData_Assembly&) {}

ModelData_Model::CombinedElementVisitor::~CombinedElementVisitor() = default;

void ModelData_Model::CombinedElementVisitor::operator()(const ModelData_Part& part)
{
    if (VisitEnter(static_cast<const ModelData_SceneGraphElement&>(part))) {
        VisitLeave(static_cast<const ModelData_SceneGraphElement&>(part));
    }
}

bool ModelData_Model::CombinedElementVisitor::VisitEnter(const ModelData_Instance& instance)
{
    return VisitEnter(static_cast<const ModelData_SceneGraphElement&>(instance));
}

bool ModelData_Model::CombinedElementVisitor::VisitEnter(const ModelData_Assembly& assembly)
{
    return VisitEnter(static_cast<const ModelData_SceneGraphElement&>(assembly));
}

void ModelData_Model::CombinedElementVisitor::VisitLeave(const ModelData_Instance& instance)
{
    VisitLeave(static_cast<const ModelData_SceneGraphElement&>(instance));
}

void ModelData_Model::CombinedElementVisitor::VisitLeave(const ModelData_Assembly& assembly)
{
    VisitLeave(static_cast<const ModelData_SceneGraphElement&>(assembly));
}

bool ModelData_Model::CombinedElementVisitor::VisitEnter(const ModelData_SceneGraphElement&) { return true; }
void ModelData_Model::CombinedElementVisitor::VisitLeave(const ModelData_SceneGraphElement&) {}

ModelData_SceneGraphElementUniqueVisitor::ModelData_SceneGraphElementUniqueVisitor(
    ModelData_Model::ElementVisitor& visitor)
    : myVisitor(visitor)
{}

ModelData_SceneGraphElementUniqueVisitor::~ModelData_SceneGraphElementUniqueVisitor() = default;

bool ModelData_SceneGraphElementUniqueVisitor::FirstTime(const ModelData_BaseObject& object)
{
    auto it = std::lower_bound(mySeen.begin(), mySeen.end(), object.Id());
    if (it != mySeen.end() && *it == object.Id()) {
        return false;
    }
    mySeen.insert(it, object.Id());
    return true;
}

void ModelData_SceneGraphElementUniqueVisitor::operator()(const ModelData_Part& part)
{
    if (FirstTime(part)) {
        myVisitor(part);
    }
}

bool ModelData_SceneGraphElementUniqueVisitor::VisitEnter(const ModelData_Instance& instance)
{
    return FirstTime(instance) && myVisitor.VisitEnter(instance);
}

bool ModelData_SceneGraphElementUniqueVisitor::VisitEnter(const ModelData_Assembly& assembly)
{
    return FirstTime(assembly) && myVisitor.VisitEnter(assembly);
}

void ModelData_SceneGraphElementUniqueVisitor::VisitLeave(const ModelData_Instance& instance)
{
    myVisitor.VisitLeave(instance);
}

void ModelData_SceneGraphElementUniqueVisitor::VisitLeave(const ModelData_Assembly& assembly)
{
    myVisitor.VisitLeave(assembly);
}

bool ModelG_ReaderHelper::FinalizeImport(ModelData_Model& model, const Base_ReaderParametersImpl&,
                                         const Base_ProgressStatus& progress)
{
    // Every element must be reachable without a cycle; the walk raises otherwise.
    ModelData_Model::CombinedElementVisitor check;
    model.Accept(check);
    progress.SetValue(100.0);
    return true;
}

void Base_Helper::SetOriginalFileUnits(ModelData_Model& model, Base_LengthUnit length, Base_AngleUnit angle)
{
    model.SetOriginalUnits(length, angle);
}

} // namespace morva
