// The product model, its scene-graph walk and the element visitors.
#include "ModelData_Impl.hxx"

#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>

#include <algorithm>
#include <unordered_set>

namespace morva {

using namespace internal;

// A model keeps a list of root elements and lets visitors walk the graph below them. Accept hands
// each root to a walker, which announces parts once and brackets assemblies and instances between
// an enter and a leave call. The visitors build on that contract: one folds all element types into
// a single pair of calls, another passes each distinct element on only once. The import's final
// step uses the same walk to detect an assembly that contains itself.
ModelData_Model::ModelData_Model(const Base_UTF16String& name)
    : myImpl(std::allocate_shared<ModelData_ModelImpl>(Base_Allocator<ModelData_ModelImpl>()))
{
    myImpl->myName = name;
}

Base_UTF16String ModelData_Model::Name() const { return myImpl->myName; }
void ModelData_Model::SetName(const Base_UTF16String& name) { myImpl->myName = name; }
bool ModelData_Model::IsEmpty() const { return myImpl->myRoots.empty(); }

// Null is refused here, so the walk starts from real elements. The same element may be added twice
// and is then visited twice.
void ModelData_Model::AddRoot(const ModelData_SceneGraphElement& element)
{
    if (element.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_Model::AddRoot: the element is null");
    }
    myImpl->myRoots.push_back(element);
}

// Refers to the live list: a later AddRoot or Merge may invalidate iterators and element
// references taken from it.
const std::vector<ModelData_SceneGraphElement>& ModelData_Model::Roots() const { return myImpl->myRoots; }
std::size_t ModelData_Model::NumberOfRoots() const { return myImpl->myRoots.size(); }

// Appends the other model's root handles, so both models then share those elements. Name and units
// of this model stay unchanged, and duplicates are not removed.
void ModelData_Model::Merge(const ModelData_Model& other, const Base_ProgressStatus& progress)
{
    // Two model objects may share one implementation; merging such a pair would double every root.
    if (other.myImpl == myImpl) {
        return;
    }
    Base_ProgressScope scope(progress);
    const auto roots = other.myImpl->myRoots;
    myImpl->myRoots.insert(myImpl->myRoots.end(), roots.begin(), roots.end());
}

namespace {

// Depth-first walk over an explicit stack, so that deep scene graphs from files do not
// exhaust the call stack; the set of open assemblies guards against an assembly that
// contains itself.
class Walker
{
public:
    explicit Walker(ModelData_Model::ElementVisitor& visitor) : myVisitor(visitor) {}

    // Runs one root to its end, so the stack is empty again when this returns normally and the
    // walker can take the next root.
    void Visit(const ModelData_SceneGraphElement& root)
    {
        myStack.push_back(MakeFrame(root));
        while (!myStack.empty()) {
            Step();
        }
    }

private:
    // One open element of the walk. The first step on a frame announces the element; later steps
    // visit its children one by one and finally leave it.
    struct Frame
    {
        ModelData_SceneGraphElement element;
        bool entered = false;
        std::size_t next = 0; // the next child to visit
        std::vector<ModelData_Instance> children;
    };

    static Frame MakeFrame(const ModelData_SceneGraphElement& element)
    {
        Frame frame;
        frame.element = element;
        return frame;
    }

    // Makes one move: enter the top element, open its next child, or leave it.
    void Step()
    {
        const std::size_t top = myStack.size() - 1;
        // This reference points into myStack and must not be used after a push or pop, whereas
        // kind is a copy and stays usable.
        Frame& frame = myStack[top];
        const ModelData_ObjectKind kind = frame.element.Kind();
        if (!frame.entered) {
            frame.entered = true;
            if (kind == ModelData_ObjectKind::Part) {
                // Taken as an own handle before the pop, which destroys the frame. Parts have no
                // children, so they get one call and no leave.
                const ModelData_Part part(frame.element);
                myStack.pop_back();
                myVisitor(part);
            } else if (kind == ModelData_ObjectKind::Assembly) {
                const ModelData_Assembly assembly(frame.element);
                // Only assemblies still open on the current path count. One assembly used twice
                // side by side is fine, but A holding B holding A throws on the second A, before
                // the visitor sees it.
                if (myOpen.count(assembly.Id()) != 0) {
                    throw BaseError_InvalidData("ModelData_Model::Accept: assembly \"" +
                                                assembly.Name().ToStdString() + "\" contains itself");
                }
                // A refusal skips the children and also the matching VisitLeave, because the frame
                // is removed at once.
                if (myVisitor.VisitEnter(assembly)) {
                    myOpen.insert(assembly.Id());
                    // The children are kept in the frame, so a visitor that edits the assembly
                    // does not disturb the walk.
                    myStack[top].children = assembly.Instances();
                } else {
                    myStack.pop_back();
                }
            } else if (kind == ModelData_ObjectKind::Instance) {
                const ModelData_Instance instance(frame.element);
                if (myVisitor.VisitEnter(instance)) {
                    const ModelData_SceneGraphElement reference = instance.Reference();
                    // Without a reference the frame simply stays on the stack, and the next step
                    // calls VisitLeave for the instance.
                    if (!reference.IsNull()) {
                        myStack[top].children.clear();
                        myStack.push_back(MakeFrame(reference));
                    }
                } else {
                    myStack.pop_back();
                }
            } else {
                // Other kinds, a null handle among them, are passed over without a call.
                myStack.pop_back();
            }
            return;
        }
        // Entered: visit the next child, or leave.
        if (kind == ModelData_ObjectKind::Assembly && frame.next < frame.children.size()) {
            // The child is copied and the counter advanced before the push, which may move the
            // frames in memory.
            const ModelData_Instance child = frame.children[frame.next++];
            myStack.push_back(MakeFrame(child));
            return;
        }
        // Keeps the element alive and reachable after its frame is gone.
        const ModelData_SceneGraphElement element = frame.element;
        myStack.pop_back();
        if (kind == ModelData_ObjectKind::Assembly) {
            // Closes the assembly, so that it may appear again elsewhere in the graph.
            myOpen.erase(element.Id());
            myVisitor.VisitLeave(ModelData_Assembly(element));
        } else {
            // Only instances are left here, since the other kinds were removed from the stack in
            // their first step.
            myVisitor.VisitLeave(ModelData_Instance(element));
        }
    }

    ModelData_Model::ElementVisitor& myVisitor;
    std::vector<Frame> myStack;
    std::unordered_set<const void*> myOpen;
};

} // namespace

// Works on a copy of the root list, so a visitor may add roots; those are not visited in this
// walk. Shared elements are visited once for each place they occur.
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
// By default everything is entered, so a visitor overrides only what it needs.
bool ModelData_Model::ElementVisitor::VisitEnter(const ModelData_Instance&) { return true; }
bool ModelData_Model::ElementVisitor::VisitEnter(const ModelData_Assembly&) { return true; }
void ModelData_Model::ElementVisitor::VisitLeave(const ModelData_Instance&) {}
void ModelData_Model::ElementVisitor::VisitLeave(const ModelData_Assembly&) {}

ModelData_Model::CombinedElementVisitor::~CombinedElementVisitor() = default;

// The walk gives a part a single call; this turns it into an enter and leave pair, with the leave
// only if the enter returned true.
void ModelData_Model::CombinedElementVisitor::operator()(const ModelData_Part& part)
{
    if (VisitEnter(static_cast<const ModelData_SceneGraphElement&>(part))) {
        VisitLeave(static_cast<const ModelData_SceneGraphElement&>(part));
    }
}

bool ModelData_Model::CombinedElementVisitor::VisitEnter(const ModelData_Instance& instance)
{
    // The cast selects the general overload; without it this function would call itself endlessly.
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

// Records the object's id and tells whether it was new. mySeen stays sorted because each id is
// inserted at the place the binary search found, which the next search depends on.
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
    // Returning false for a repeat makes the walk skip everything below it. The id is recorded
    // before the inner visitor is asked, so an element it refuses is not offered again.
    return FirstTime(instance) && myVisitor.VisitEnter(instance);
}

bool ModelData_SceneGraphElementUniqueVisitor::VisitEnter(const ModelData_Assembly& assembly)
{
    return FirstTime(assembly) && myVisitor.VisitEnter(assembly);
}

void ModelData_SceneGraphElementUniqueVisitor::VisitLeave(const ModelData_Instance& instance)
{
    // Needs no test of its own: the walk leaves only elements whose VisitEnter returned true, so
    // the inner visitor gets matching pairs.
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
    // Reached only if the walk did not throw, so a cyclic model does not report completion.
    progress.SetValue(100.0);
    return true;
}

void Base_Helper::SetOriginalFileUnits(ModelData_Model& model, Base_LengthUnit length, Base_AngleUnit angle)
{
    model.SetOriginalUnits(length, angle);
}

} // namespace morva
