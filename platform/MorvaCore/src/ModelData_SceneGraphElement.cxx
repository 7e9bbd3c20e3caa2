// Parts, assemblies and instances.
#include "ModelData_Impl.hxx"

#include <unordered_set>

namespace morva {

using namespace internal;

namespace internal {

// Implements the handles of the scene graph (parts, assemblies and instances) and the release of
// their implementation objects without deep recursion. An assembly holds instances, and each
// instance refers to a part, an assembly or another element, so elements can be shared and the
// graph can be deep. Building goes through AddInstance, which rejects cycles before storing
// anything; the per-element instance count raised by the instance constructor lets that check skip
// most of its work. The release function turns nested destruction into a loop over one pending
// list per thread.
void ReleaseWithoutRecursion(std::vector<std::shared_ptr<ModelData_BaseObjectImpl>>& handles) noexcept
{
    // Non-null only while a release is running on this thread. Being thread_local, it lets threads
    // release separate graphs without sharing a list or needing a lock.
    thread_local std::vector<std::shared_ptr<ModelData_BaseObjectImpl>>* thePending = nullptr;
    if (thePending) {
        // Inside an outer release: hand the objects to it.
        for (auto& handle : handles) {
            thePending->push_back(std::move(handle));
        }
        return;
    }
    std::vector<std::shared_ptr<ModelData_BaseObjectImpl>> pending = std::move(handles);
    thePending = &pending;
    while (!pending.empty()) {
        // The handle is taken out and the slot popped before the reset, because destroying the
        // object can re-enter this function and push to the same vector. For a chain A, B, C,
        // destroying A queues B, whose destruction queues C, so the call depth stays constant.
        std::shared_ptr<ModelData_BaseObjectImpl> last = std::move(pending.back());
        pending.pop_back();
        last.reset(); // may destroy an object, whose own handles then join `pending`
    }
    // `pending` is about to go out of scope; without this the next release on this thread would
    // push into a dead vector.
    thePending = nullptr;
}

} // namespace internal

namespace {
const std::vector<ModelData_PolyRepresentation> theNoRepresentations;
const std::vector<ModelData_Instance> theNoInstances;
const ModelData_Transformation theIdentity;
} // namespace

ModelData_SceneGraphElement::ModelData_SceneGraphElement(const ModelData_BaseObject& object) noexcept
{
    // Only the three scene graph kinds are attached, since the accessors below cast myImpl to
    // ModelData_SceneGraphElementImpl without a further check.
    if (CompareType(object)) {
        myImpl = object.ImplHandle();
    }
}

bool ModelData_SceneGraphElement::CompareType(const ModelData_BaseObject& o) noexcept
{
    const auto k = o.Kind();
    return k == ModelData_ObjectKind::Part || k == ModelData_ObjectKind::Assembly ||
           k == ModelData_ObjectKind::Instance;
}

ModelData_Appearance ModelData_SceneGraphElement::Appearance() const
{
    return myImpl ? static_cast<ModelData_SceneGraphElementImpl&>(*myImpl).myAppearance : ModelData_Appearance();
}

// Writes to the shared implementation, so other handles to the same element see the new appearance
// as well.
void ModelData_SceneGraphElement::SetAppearance(const ModelData_Appearance& appearance)
{
    ImplOf<ModelData_SceneGraphElementImpl>(*this, "SetAppearance").myAppearance = appearance;
}

ModelData_PMITable ModelData_SceneGraphElement::PMI() const
{
    return myImpl ? static_cast<ModelData_SceneGraphElementImpl&>(*myImpl).myPMI : ModelData_PMITable::Null();
}

void ModelData_SceneGraphElement::SetPMI(const ModelData_PMITable& table)
{
    ImplOf<ModelData_SceneGraphElementImpl>(*this, "SetPMI").myPMI = table;
}

ModelData_Part::ModelData_Part(const Base_UTF16String& name)
    : ModelData_SceneGraphElement(MakeImpl<ModelData_PartImpl>())
{
    myImpl->myName = name;
}

ModelData_Part::ModelData_Part(const ModelData_BaseObject& object) noexcept
{
    if (CompareType(object)) {
        myImpl = object.ImplHandle();
    }
}

ModelData_Part ModelData_Part::Null() noexcept { return ModelData_Part(NullTag()); }

void ModelData_Part::AddRepresentation(const ModelData_PolyRepresentation& representation)
{
    if (representation.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_Part::AddRepresentation: the representation is null");
    }
    ImplOf<ModelData_PartImpl>(*this, "ModelData_Part::AddRepresentation").myRepresentations.push_back(representation);
}

const std::vector<ModelData_PolyRepresentation>& ModelData_Part::PolyRepresentations() const
{
    return myImpl ? static_cast<ModelData_PartImpl&>(*myImpl).myRepresentations : theNoRepresentations;
}

ModelData_Instance::ModelData_Instance(const ModelData_BaseObject& object) noexcept
{
    if (CompareType(object)) {
        myImpl = object.ImplHandle();
    }
}

ModelData_Instance::ModelData_Instance(const ModelData_SceneGraphElement& reference,
                                       const ModelData_Transformation& transformation, const Base_UTF16String& name)
    : ModelData_SceneGraphElement(MakeImpl<ModelData_InstanceImpl>())
{
    // Has to come before the count update below, which dereferences the handle of the referenced
    // element.
    if (reference.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_Instance: the referenced element is null");
    }
    auto& impl = static_cast<ModelData_InstanceImpl&>(*myImpl);
    impl.myName = name;
    impl.myReference = reference;
    // Counts the instances created for the element. CheckNoCycle reads it: an assembly with a
    // count of 0 has not been placed anywhere, so it cannot lie inside another element.
    ++static_cast<ModelData_SceneGraphElementImpl&>(*reference.ImplHandle()).myInstanceCount;
    impl.myTransformation = transformation;
}

ModelData_SceneGraphElement ModelData_Instance::Reference() const
{
    return myImpl ? static_cast<ModelData_InstanceImpl&>(*myImpl).myReference : ModelData_SceneGraphElement();
}

// Returns a reference into the implementation, or to a shared default transformation for a null
// instance. A later SetTransformation changes what the reference shows.
const ModelData_Transformation& ModelData_Instance::Transformation() const
{
    return myImpl ? static_cast<ModelData_InstanceImpl&>(*myImpl).myTransformation : theIdentity;
}

void ModelData_Instance::SetTransformation(const ModelData_Transformation& transformation)
{
    ImplOf<ModelData_InstanceImpl>(*this, "ModelData_Instance::SetTransformation").myTransformation = transformation;
}

ModelData_Assembly::ModelData_Assembly(const Base_UTF16String& name)
    : ModelData_SceneGraphElement(MakeImpl<ModelData_AssemblyImpl>())
{
    myImpl->myName = name;
}

ModelData_Assembly::ModelData_Assembly(const ModelData_BaseObject& object) noexcept
{
    if (CompareType(object)) {
        myImpl = object.ImplHandle();
    } else {
        // An object of any other kind leaves this handle null instead of attached to something the
        // assembly accessors would cast wrongly.
        myImpl.reset();
    }
}

namespace {

// True when `element` is `assembly` or holds it somewhere below. Only assemblies and
// instances are followed, so instancing parts costs nothing; each element is looked at
// once, and an explicit stack keeps deep trees off the call stack.
bool Reaches(const ModelData_SceneGraphElement& element, const void* assembly)
{
    std::unordered_set<const void*> seen;
    std::vector<ModelData_SceneGraphElement> pending{element};
    while (!pending.empty()) {
        // A copy, not a reference: the pop below and the later insertions would invalidate a
        // reference into the vector. The copy also keeps the element alive while it is examined.
        const ModelData_SceneGraphElement current = pending.back();
        pending.pop_back();
        if (current.Id() == assembly) {
            return true;
        }
        // Subassemblies may be shared, so without this the same subtree would be walked once per
        // path. With two instances of the next level at each of 20 levels, that would be about a
        // million visits.
        if (!seen.insert(current.Id()).second) {
            continue;
        }
        if (ModelData_Instance::CompareType(current)) {
            pending.push_back(ModelData_Instance(current).Reference());
        } else if (ModelData_Assembly::CompareType(current)) {
            // The temporary assembly handle dies at the end of this statement, but the reference
            // stays valid because `current` still holds the implementation that owns the vector.
            const auto& instances = ModelData_Assembly(current).Instances();
            pending.insert(pending.end(), instances.begin(), instances.end());
        }
    }
    return false;
}

// A scene graph must stay a directed acyclic graph: an assembly that held itself would
// never be released (its handles would keep each other alive) and no walk would end.
void CheckNoCycle(const ModelData_Assembly& assembly, const ModelData_SceneGraphElement& element)
{
    // Apart from the assembly itself, only an assembly that is instanced somewhere can lie
    // inside `element`.
    if (ModelData_Part::CompareType(element) ||
        (element.Id() != assembly.Id() &&
         static_cast<const ModelData_SceneGraphElementImpl&>(*assembly.ImplHandle()).myInstanceCount == 0)) {
        return;
    }
    // Example: A already holds an instance of B, and A is now added to B. B's count is 1, so the
    // shortcut does not apply; the walk goes from A through the instance to B, and the call
    // throws.
    if (Reaches(element, assembly.Id())) {
        throw BaseError_InvalidArgument("ModelData_Assembly::AddInstance: \"" + element.Name().ToStdString() +
                                        "\" contains the assembly \"" + assembly.Name().ToStdString() +
                                        "\"; an assembly cannot hold itself");
    }
}

} // namespace

ModelData_Instance ModelData_Assembly::AddInstance(const ModelData_SceneGraphElement& element,
                                                   const ModelData_Transformation& transformation,
                                                   const Base_UTF16String& name)
{
    auto& impl = ImplOf<ModelData_AssemblyImpl>(*this, "ModelData_Assembly::AddInstance");
    // Runs before the instance is constructed, so a refused element gets no raised instance count
    // and the assembly is left unchanged.
    CheckNoCycle(*this, element);
    ModelData_Instance instance(element, transformation, name);
    impl.myInstances.push_back(instance);
    return instance;
}

ModelData_Instance ModelData_Assembly::AddInstance(const ModelData_SceneGraphElement& element,
                                                   const Base_UTF16String& name)
{
    return AddInstance(element, ModelData_Transformation(), name);
}

// Stores an existing instance, which keeps its own name and transformation. The instance count is
// not touched here because the instance's constructor has already raised it.
void ModelData_Assembly::AddInstance(const ModelData_Instance& instance)
{
    if (instance.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_Assembly::AddInstance: the instance is null");
    }
    // The walk starts at the instance and follows its reference, so this overload refuses the same
    // cycles as the one that creates the instance.
    CheckNoCycle(*this, instance);
    ImplOf<ModelData_AssemblyImpl>(*this, "ModelData_Assembly::AddInstance").myInstances.push_back(instance);
}

std::size_t ModelData_Assembly::NumberOfInstances() const { return Instances().size(); }

const std::vector<ModelData_Instance>& ModelData_Assembly::Instances() const
{
    return myImpl ? static_cast<ModelData_AssemblyImpl&>(*myImpl).myInstances : theNoInstances;
}

ModelData_SceneGraphElementFilter::~ModelData_SceneGraphElementFilter() = default;
// The base filter accepts every element; derived filters override this to narrow the choice.
bool ModelData_SceneGraphElementFilter::operator()(const ModelData_SceneGraphElement&) const { return true; }

} // namespace morva
