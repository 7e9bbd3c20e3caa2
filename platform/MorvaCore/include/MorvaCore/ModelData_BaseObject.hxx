// Base of the model-data handles: identity, name and the shared implementation object.
#ifndef MorvaCore_ModelData_BaseObject_HeaderFile
#define MorvaCore_ModelData_BaseObject_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <functional>
#include <memory>

namespace morva {

namespace internal {
class ModelData_BaseObjectImpl;
}

// What kind of object a handle refers to.
enum class ModelData_ObjectKind {
    None,
    Part,
    Assembly,
    Instance,
    PolyRepresentation,
    IndexedTriangleSet,
    PolyLineSet,
    Appearance,
    Plane,
    PMITable,
    PMIData,
    PMIGraphicalElement,
    PMIPlane,
    PMITextComponent,
    PMIOutlinedComponent,
    PMITriangulatedComponent
};

// A handle over a shared object: copies refer to the same object, and equality is
// identity. A default-constructed handle is null.
class MORVACORE_EXPORT ModelData_BaseObject : public Base_PublicObject
{
public:
    ModelData_BaseObject() = default;

    bool IsNull() const noexcept { return !myImpl; }
    ModelData_ObjectKind Kind() const noexcept;

    // The name; empty for a null handle.
    Base_UTF16String Name() const;
    void SetName(const Base_UTF16String& name);

    // Identity of the shared object (null for a null handle).
    const void* Id() const noexcept { return myImpl.get(); }

    bool operator==(const ModelData_BaseObject& other) const noexcept { return myImpl == other.myImpl; }
    bool operator!=(const ModelData_BaseObject& other) const noexcept { return myImpl != other.myImpl; }
    bool operator<(const ModelData_BaseObject& other) const noexcept { return myImpl < other.myImpl; }

    // Implementation access for the core and the format libraries.
    const std::shared_ptr<internal::ModelData_BaseObjectImpl>& ImplHandle() const noexcept { return myImpl; }

protected:
    explicit ModelData_BaseObject(std::shared_ptr<internal::ModelData_BaseObjectImpl> impl) noexcept
        : myImpl(std::move(impl)) {}
    // A handle of the same object when it is of the given kind, else a null handle.
    ModelData_BaseObject(const ModelData_BaseObject& other, ModelData_ObjectKind kind) noexcept;
    // Throws BaseError_InvalidArgument for a null handle.
    internal::ModelData_BaseObjectImpl& CheckedImpl(const char* operation) const;

    std::shared_ptr<internal::ModelData_BaseObjectImpl> myImpl;
};

} // namespace morva

template <>
struct std::hash<morva::ModelData_BaseObject>
{
    std::size_t operator()(const morva::ModelData_BaseObject& o) const noexcept
    {
        return std::hash<const void*>()(o.Id());
    }
};

#endif
