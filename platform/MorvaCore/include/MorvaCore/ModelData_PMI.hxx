// Product and manufacturing information: tables of PMI data, their graphical presentation
// on a PMI plane, and the components (texts, outlines, triangles) that draw it.
#ifndef MorvaCore_ModelData_PMI_HeaderFile
#define MorvaCore_ModelData_PMI_HeaderFile

#include <MorvaCore/ModelData_BaseObject.hxx>
#include <MorvaCore/ModelData_Color.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_Surface.hxx>

#include <cstddef>
#include <vector>

namespace morva {

class ModelData_PMIGraphicalElementComponentVisitor;

// The plane a graphical PMI element lies on. A billboard plane asks viewers to keep the
// element facing the viewer whatever the view direction.
class MORVACORE_EXPORT ModelData_PMIPlane : public ModelData_BaseObject
{
public:
    ModelData_PMIPlane() = default;
    explicit ModelData_PMIPlane(const ModelData_Plane& plane, bool isBillboard = false);
    explicit ModelData_PMIPlane(const ModelData_BaseObject& object) noexcept
        : ModelData_BaseObject(object, ModelData_ObjectKind::PMIPlane) {}

    ModelData_Plane Plane() const;
    bool IsBillboard() const;
    void SetBillboard(bool isBillboard);
};

class MORVACORE_EXPORT ModelData_PMIGraphicalElementComponent : public ModelData_BaseObject
{
public:
    ModelData_PMIGraphicalElementComponent() = default;
    explicit ModelData_PMIGraphicalElementComponent(const ModelData_BaseObject& object) noexcept;
    // Calls the visitor's operation for this component's kind.
    void Accept(ModelData_PMIGraphicalElementComponentVisitor& visitor) const;

protected:
    using ModelData_BaseObject::ModelData_BaseObject;
};

// A text drawn on the PMI plane, its reference point at the plane's origin.
class MORVACORE_EXPORT ModelData_PMITextComponent : public ModelData_PMIGraphicalElementComponent
{
public:
    ModelData_PMITextComponent() = default;
    explicit ModelData_PMITextComponent(const ModelData_BaseObject& object) noexcept;
    ModelData_PMITextComponent(const Base_UTF16String& text, float fontSize,
                               const ModelData_Color& color = ModelData_Color());

    Base_UTF16String Text() const;
    float FontSize() const;
    ModelData_Color Color() const;
    void SetColor(const ModelData_Color& color);
};

// Lines drawn on the PMI plane.
class MORVACORE_EXPORT ModelData_PMIOutlinedComponent : public ModelData_PMIGraphicalElementComponent
{
public:
    ModelData_PMIOutlinedComponent() = default;
    explicit ModelData_PMIOutlinedComponent(const ModelData_BaseObject& object) noexcept;
    explicit ModelData_PMIOutlinedComponent(const ModelData_PolyLineSet& outline);
    ModelData_PolyLineSet Outline() const;
};

// Filled triangles drawn on the PMI plane.
class MORVACORE_EXPORT ModelData_PMITriangulatedComponent : public ModelData_PMIGraphicalElementComponent
{
public:
    ModelData_PMITriangulatedComponent() = default;
    explicit ModelData_PMITriangulatedComponent(const ModelData_BaseObject& object) noexcept;
    explicit ModelData_PMITriangulatedComponent(const ModelData_IndexedTriangleSet& triangles);
    ModelData_IndexedTriangleSet Triangles() const;
};

class MORVACORE_EXPORT ModelData_PMIGraphicalElementComponentVisitor
{
public:
    virtual ~ModelData_PMIGraphicalElementComponentVisitor();
    virtual void operator()(const ModelData_PMITriangulatedComponent& component) = 0;
    virtual void operator()(const ModelData_PMITextComponent& component) = 0;
    virtual void operator()(const ModelData_PMIOutlinedComponent& component) = 0;
};

// A component visitor that does nothing unless told to.
class MORVACORE_EXPORT ModelData_PMIGraphicalElementComponentVoidVisitor
    : public ModelData_PMIGraphicalElementComponentVisitor
{
public:
    ~ModelData_PMIGraphicalElementComponentVoidVisitor() override;
    void operator()(const ModelData_PMITriangulatedComponent& component) override;
    void operator()(const ModelData_PMITextComponent& component) override;
    void operator()(const ModelData_PMIOutlinedComponent& component) override;
};

// The graphical presentation of one PMI: components on a plane.
class MORVACORE_EXPORT ModelData_PMIGraphicalElement : public ModelData_BaseObject
{
public:
    // A new element without components or plane.
    ModelData_PMIGraphicalElement();
    explicit ModelData_PMIGraphicalElement(const ModelData_BaseObject& object) noexcept;
    static ModelData_PMIGraphicalElement Null() noexcept;

    // Null when none was set.
    ModelData_PMIPlane Plane() const;
    void SetPlane(const ModelData_PMIPlane& plane);

    void AddComponent(const ModelData_PMIGraphicalElementComponent& component);
    std::size_t NumberOfComponents() const;
    // Calls the visitor for each component, in the order they were added.
    void Accept(ModelData_PMIGraphicalElementComponentVisitor& visitor) const;

private:
    struct NullTag {};
    explicit ModelData_PMIGraphicalElement(NullTag) noexcept {}
};

// One PMI (a dimension, a note, a tolerance...).
class MORVACORE_EXPORT ModelData_PMIData : public ModelData_BaseObject
{
public:
    explicit ModelData_PMIData(const Base_UTF16String& name = Base_UTF16String());
    explicit ModelData_PMIData(const ModelData_BaseObject& object) noexcept;

    // Null when there is none.
    ModelData_PMIGraphicalElement GraphicalElement() const;
    void SetGraphicalElement(const ModelData_PMIGraphicalElement& element);
};

// The PMI of one scene-graph element.
class MORVACORE_EXPORT ModelData_PMITable : public ModelData_BaseObject
{
public:
    // A new empty table.
    ModelData_PMITable();
    explicit ModelData_PMITable(const ModelData_BaseObject& object) noexcept;
    static ModelData_PMITable Null() noexcept;

    void Add(const ModelData_PMIData& data);
    std::size_t NumberOfData() const;

    // Gives each PMI data of the table once, in the table's order.
    class MORVACORE_EXPORT PMIDataIterator
    {
    public:
        explicit PMIDataIterator(const ModelData_PMITable& table);
        bool HasNext() const noexcept;
        ModelData_PMIData Next();

    private:
        std::vector<ModelData_PMIData> myData;
        std::size_t myIndex = 0;
    };

private:
    struct NullTag {};
    explicit ModelData_PMITable(NullTag) noexcept {}
};

} // namespace morva

#endif
