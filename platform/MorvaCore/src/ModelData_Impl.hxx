// Implementation objects behind the model-data handles.
#ifndef MorvaCore_ModelData_Impl_HeaderFile
#define MorvaCore_ModelData_Impl_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>

#include <memory>
#include <string>
#include <vector>

namespace morva {
namespace internal {

// These classes hold the data that the public handles share, each under a kind fixed at
// construction. Handles reach their data through ImplOf, which checks the real class, and objects
// are made by MakeImpl with the core allocator. Assemblies and instances own their children
// through handles, so their destructors hand those over to a common release step instead of
// letting them nest. Everything here is shared, and a change made through one handle is seen by
// all handles to that object.
class ModelData_BaseObjectImpl
{
public:
    explicit ModelData_BaseObjectImpl(ModelData_ObjectKind kind) noexcept : myKind(kind) {}
    virtual ~ModelData_BaseObjectImpl() = default;
    // Copying is ruled out because handles share the object; a copy through the base would also
    // lose the derived part.
    ModelData_BaseObjectImpl(const ModelData_BaseObjectImpl&) = delete;
    ModelData_BaseObjectImpl& operator=(const ModelData_BaseObjectImpl&) = delete;

    // Constant, because handles decide from it which class they may stand for.
    const ModelData_ObjectKind myKind;
    Base_UTF16String myName;
};

// Makes an implementation object with the core allocator.
template <typename T, typename... Args>
std::shared_ptr<ModelData_BaseObjectImpl> MakeImpl(Args&&... args)
{
    // Object and reference count come from one allocation. The returned pointer has the base type,
    // but its control block still destroys the object as a T.
    return std::allocate_shared<T>(Base_Allocator<T>(), std::forward<Args>(args)...);
}

// The object behind a handle as its real class; BaseError_InvalidArgument for a null
// handle or another kind.
template <typename T>
T& ImplOf(const ModelData_BaseObject& object, const char* operation)
{
    // A dynamic_cast of null gives null, so the single test below covers both failures and only
    // the message tells them apart.
    T* impl = dynamic_cast<T*>(object.ImplHandle().get());
    if (!impl) {
        throw BaseError_InvalidArgument(std::string(operation) +
                                        (object.IsNull() ? ": the handle is null" : ": wrong kind of object"));
    }
    return *impl;
}

// Releases scene-graph handles without recursion: destroying the last handle of a deep
// chain of assemblies and instances would otherwise nest one destructor call per level
// and could exhaust the call stack. The outermost release drains a list of the objects
// whose last handle goes away; inner ones only add to that list.
void ReleaseWithoutRecursion(std::vector<std::shared_ptr<ModelData_BaseObjectImpl>>& handles) noexcept;

class ModelData_SceneGraphElementImpl : public ModelData_BaseObjectImpl
{
public:
    using ModelData_BaseObjectImpl::ModelData_BaseObjectImpl;
    ModelData_Appearance myAppearance;
    // Starts as a null handle, because the default constructor of the table would create a real,
    // empty table for each element.
    ModelData_PMITable myPMI = ModelData_PMITable::Null();
    // How many instances were ever made of this element; an element that was never
    // instanced cannot lie inside another, which spares the cycle test of AddInstance.
    std::size_t myInstanceCount = 0;
};

class ModelData_PartImpl : public ModelData_SceneGraphElementImpl
{
public:
    ModelData_PartImpl() : ModelData_SceneGraphElementImpl(ModelData_ObjectKind::Part) {}
    std::vector<ModelData_PolyRepresentation> myRepresentations;
};

class ModelData_AssemblyImpl : public ModelData_SceneGraphElementImpl
{
public:
    ModelData_AssemblyImpl() : ModelData_SceneGraphElementImpl(ModelData_ObjectKind::Assembly) {}
    // Moves ownership of the children into a local list, so that their release runs through
    // ReleaseWithoutRecursion and not through the destruction of the member vector.
    ~ModelData_AssemblyImpl() override
    {
        std::vector<std::shared_ptr<ModelData_BaseObjectImpl>> handles;
        handles.reserve(myInstances.size());
        for (const auto& instance : myInstances) {
            handles.push_back(instance.ImplHandle());
        }
        // Must come before the release: while myInstances still holds its handles, the local ones
        // are not the last, and the objects would be destroyed later, nested inside this
        // destructor.
        myInstances.clear();
        ReleaseWithoutRecursion(handles);
    }
    std::vector<ModelData_Instance> myInstances;
};

class ModelData_InstanceImpl : public ModelData_SceneGraphElementImpl
{
public:
    ModelData_InstanceImpl() : ModelData_SceneGraphElementImpl(ModelData_ObjectKind::Instance) {}
    ~ModelData_InstanceImpl() override
    {
        // An instance without a reference puts a null handle into this list.
        std::vector<std::shared_ptr<ModelData_BaseObjectImpl>> handles{myReference.ImplHandle()};
        // Drops the member's own share first, so that the list holds the only one this instance
        // had.
        myReference = ModelData_SceneGraphElement();
        ReleaseWithoutRecursion(handles);
    }
    ModelData_SceneGraphElement myReference;
    // Belongs to the instance and not to the referenced element, so one part can stand in several
    // places.
    ModelData_Transformation myTransformation;
};

// Common storage of triangle and polyline sets. The inherited constructor takes the kind, which
// each derived set passes in.
class ModelData_PolyVertexSetImpl : public ModelData_BaseObjectImpl
{
public:
    using ModelData_BaseObjectImpl::ModelData_BaseObjectImpl;
    std::vector<float> myCoordinates;
    std::vector<float> myColors;
};

class ModelData_IndexedTriangleSetImpl : public ModelData_PolyVertexSetImpl
{
public:
    ModelData_IndexedTriangleSetImpl() : ModelData_PolyVertexSetImpl(ModelData_ObjectKind::IndexedTriangleSet) {}
    std::vector<std::int32_t> myIndices;
    std::vector<float> myNormals;
};

class ModelData_PolyLineSetImpl : public ModelData_PolyVertexSetImpl
{
public:
    ModelData_PolyLineSetImpl() : ModelData_PolyVertexSetImpl(ModelData_ObjectKind::PolyLineSet) {}
    std::vector<std::int32_t> myIndices;
    std::vector<std::int32_t> myStarts;
};

class ModelData_PolyRepresentationImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PolyRepresentationImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PolyRepresentation) {}
    // Holds handles, so a set placed in two representations is shared, not duplicated.
    std::vector<ModelData_PolyVertexSet> mySets;
};

class ModelData_AppearanceImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_AppearanceImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::Appearance) {}
    ModelData_Color myColor;
};

class ModelData_PlaneImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PlaneImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::Plane) {}
    // Read by ModelData_ElementarySurface::Position as well as filled by the plane's constructor.
    ModelData_Axis3Placement myPosition;
};

class ModelData_PMIPlaneImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMIPlaneImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMIPlane) {}
    // A default plane until the constructor of ModelData_PMIPlane puts the given one in its place.
    ModelData_Plane myPlane;
    bool myIsBillboard = false;
};

class ModelData_PMITextComponentImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMITextComponentImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMITextComponent) {}
    Base_UTF16String myText;
    float myFontSize = 0.f;
    ModelData_Color myColor;
};

class ModelData_PMIOutlinedComponentImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMIOutlinedComponentImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMIOutlinedComponent) {}
    // A handle to the polyline set: later changes to that set show in this component too.
    ModelData_PolyLineSet myOutline;
};

class ModelData_PMITriangulatedComponentImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMITriangulatedComponentImpl()
        : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMITriangulatedComponent) {}
    ModelData_IndexedTriangleSet myTriangles;
};

class ModelData_PMIGraphicalElementImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMIGraphicalElementImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMIGraphicalElement) {}
    ModelData_PMIPlane myPlane;
    // AddComponent refuses null handles and appends at the end, so the entries are visited in the
    // order they were added.
    std::vector<ModelData_PMIGraphicalElementComponent> myComponents;
};

class ModelData_PMIDataImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMIDataImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMIData) {}
    // Null until SetGraphicalElement is called; the default constructor would allocate an element
    // that nobody asked for.
    ModelData_PMIGraphicalElement myGraphicalElement = ModelData_PMIGraphicalElement::Null();
};

class ModelData_PMITableImpl : public ModelData_BaseObjectImpl
{
public:
    ModelData_PMITableImpl() : ModelData_BaseObjectImpl(ModelData_ObjectKind::PMITable) {}
    // Entries keep the order of Add, and adding the same data twice gives two entries.
    std::vector<ModelData_PMIData> myData;
};

// The state behind ModelData_Model. It is no BaseObject, so it has no kind and cannot be reached
// through ImplOf.
class ModelData_ModelImpl
{
public:
    Base_UTF16String myName;
    std::vector<ModelData_SceneGraphElement> myRoots;
    // Units recorded for the source of the model, millimetres and radians until SetOriginalUnits
    // replaces them. Setting them does not rescale any geometry.
    Base_LengthUnit myLengthUnit = Base_LU_Millimeters;
    Base_AngleUnit myAngleUnit = Base_AU_Radians;
};

} // namespace internal
} // namespace morva

#endif
