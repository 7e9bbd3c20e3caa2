// Parts, assemblies and instances: the elements of a model's scene graph.
#ifndef MorvaCore_ModelData_SceneGraphElement_HeaderFile
#define MorvaCore_ModelData_SceneGraphElement_HeaderFile

#include <MorvaCore/ModelData_Appearance.hxx>
#include <MorvaCore/ModelData_BaseObject.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_Transformation.hxx>

#include <cstddef>
#include <vector>

namespace morva {

class ModelData_PMITable;
class ModelData_Instance;

class MORVACORE_EXPORT ModelData_SceneGraphElement : public ModelData_BaseObject
{
public:
    ModelData_SceneGraphElement() = default;
    // A handle of the same object when it is a part, assembly or instance, else null.
    explicit ModelData_SceneGraphElement(const ModelData_BaseObject& object) noexcept;

    // Null when none was set.
    ModelData_Appearance Appearance() const;
    void SetAppearance(const ModelData_Appearance& appearance);

    // Null when the element has no PMI.
    ModelData_PMITable PMI() const;
    void SetPMI(const ModelData_PMITable& table);

    static bool CompareType(const ModelData_BaseObject& o) noexcept;

protected:
    using ModelData_BaseObject::ModelData_BaseObject;
};

class MORVACORE_EXPORT ModelData_Part : public ModelData_SceneGraphElement
{
public:
    // A new part.
    explicit ModelData_Part(const Base_UTF16String& name = Base_UTF16String());
    // A handle of the same object when it is a part, else null.
    explicit ModelData_Part(const ModelData_BaseObject& object) noexcept;
    // A null handle.
    static ModelData_Part Null() noexcept;

    void AddRepresentation(const ModelData_PolyRepresentation& representation);
    const std::vector<ModelData_PolyRepresentation>& PolyRepresentations() const;

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::Part;
    }

private:
    struct NullTag {};
    explicit ModelData_Part(NullTag) noexcept {}
};

class MORVACORE_EXPORT ModelData_Instance : public ModelData_SceneGraphElement
{
public:
    ModelData_Instance() = default;
    explicit ModelData_Instance(const ModelData_BaseObject& object) noexcept;
    ModelData_Instance(const ModelData_SceneGraphElement& reference, const ModelData_Transformation& transformation,
                       const Base_UTF16String& name = Base_UTF16String());

    ModelData_SceneGraphElement Reference() const;
    const ModelData_Transformation& Transformation() const;
    void SetTransformation(const ModelData_Transformation& transformation);
    bool HasTransformation() const { return !Transformation().IsIdentity(); }

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::Instance;
    }
};

class MORVACORE_EXPORT ModelData_Assembly : public ModelData_SceneGraphElement
{
public:
    // A new assembly without instances.
    explicit ModelData_Assembly(const Base_UTF16String& name = Base_UTF16String());
    explicit ModelData_Assembly(const ModelData_BaseObject& object) noexcept;

    // Adds and returns a new instance of the element. An element that holds this assembly
    // (or is it) raises BaseError_InvalidArgument: the scene graph stays acyclic.
    ModelData_Instance AddInstance(const ModelData_SceneGraphElement& element,
                                   const ModelData_Transformation& transformation,
                                   const Base_UTF16String& name = Base_UTF16String());
    ModelData_Instance AddInstance(const ModelData_SceneGraphElement& element,
                                   const Base_UTF16String& name = Base_UTF16String());
    // Adds an instance made elsewhere.
    void AddInstance(const ModelData_Instance& instance);

    std::size_t NumberOfInstances() const;
    const std::vector<ModelData_Instance>& Instances() const;

    static bool CompareType(const ModelData_BaseObject& o) noexcept
    {
        return o.Kind() == ModelData_ObjectKind::Assembly;
    }
};

// Decides which elements a writer takes; the default takes every element.
class MORVACORE_EXPORT ModelData_SceneGraphElementFilter
{
public:
    virtual ~ModelData_SceneGraphElementFilter();
    virtual bool operator()(const ModelData_SceneGraphElement& element) const;
};

} // namespace morva

#endif
