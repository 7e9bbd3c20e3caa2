// PMI tables, data, graphical elements, planes, components and their visitors.
#include "ModelData_Impl.hxx"

namespace morva {

using namespace internal;

// PMI content is built from handles: a table lists data, each datum may hold one graphical
// element, and that element has a plane and a list of text, outline or triangle components.
// Constructors that take values create a new shared object, while those that take a general handle
// only narrow it. Accessors go through ImplOf and therefore throw on a null handle. Visitors
// receive each component as its concrete type, chosen by its kind.
ModelData_PMIPlane::ModelData_PMIPlane(const ModelData_Plane& plane, bool isBillboard)
    : ModelData_BaseObject(MakeImpl<ModelData_PMIPlaneImpl>())
{
    auto& impl = static_cast<ModelData_PMIPlaneImpl&>(*myImpl);
    impl.myPlane = plane;
    impl.myIsBillboard = isBillboard;
}

// The returned handle shares the stored plane's data.
ModelData_Plane ModelData_PMIPlane::Plane() const
{
    return ImplOf<ModelData_PMIPlaneImpl>(*this, "ModelData_PMIPlane::Plane").myPlane;
}

bool ModelData_PMIPlane::IsBillboard() const
{
    return ImplOf<ModelData_PMIPlaneImpl>(*this, "ModelData_PMIPlane::IsBillboard").myIsBillboard;
}

// Changes the shared object, so other handles to this PMI plane see the new flag as well.
void ModelData_PMIPlane::SetBillboard(bool isBillboard)
{
    ImplOf<ModelData_PMIPlaneImpl>(*this, "ModelData_PMIPlane::SetBillboard").myIsBillboard = isBillboard;
}

// Takes a handle of one of the three component kinds and shares its object; with another kind, or
// null, this handle stays null and nothing is thrown.
ModelData_PMIGraphicalElementComponent::ModelData_PMIGraphicalElementComponent(
    const ModelData_BaseObject& object) noexcept
{
    const auto k = object.Kind();
    if (k == ModelData_ObjectKind::PMITextComponent || k == ModelData_ObjectKind::PMIOutlinedComponent ||
        k == ModelData_ObjectKind::PMITriangulatedComponent) {
        myImpl = object.ImplHandle();
    }
}

// Turns the kind back into a concrete handle on the same object and passes that to the visitor,
// whose overloads do the rest. A null component has kind None and is skipped without a call.
void ModelData_PMIGraphicalElementComponent::Accept(ModelData_PMIGraphicalElementComponentVisitor& visitor) const
{
    switch (Kind()) {
    case ModelData_ObjectKind::PMITextComponent: visitor(ModelData_PMITextComponent(*this)); break;
    case ModelData_ObjectKind::PMIOutlinedComponent: visitor(ModelData_PMIOutlinedComponent(*this)); break;
    case ModelData_ObjectKind::PMITriangulatedComponent: visitor(ModelData_PMITriangulatedComponent(*this)); break;
    default: break;
    }
}

// Names the single kind this handle accepts; Accept uses this constructor after it has tested the
// kind.
ModelData_PMITextComponent::ModelData_PMITextComponent(const ModelData_BaseObject& object) noexcept
    : ModelData_PMIGraphicalElementComponent(object, ModelData_ObjectKind::PMITextComponent)
{}

// Creates a new component. Text, size and colour are stored as given, with no check of the size's
// range.
ModelData_PMITextComponent::ModelData_PMITextComponent(const Base_UTF16String& text, float fontSize,
                                                       const ModelData_Color& color)
    : ModelData_PMIGraphicalElementComponent(MakeImpl<ModelData_PMITextComponentImpl>())
{
    auto& impl = static_cast<ModelData_PMITextComponentImpl&>(*myImpl);
    impl.myText = text;
    impl.myFontSize = fontSize;
    impl.myColor = color;
}

Base_UTF16String ModelData_PMITextComponent::Text() const
{
    return ImplOf<ModelData_PMITextComponentImpl>(*this, "ModelData_PMITextComponent::Text").myText;
}

float ModelData_PMITextComponent::FontSize() const
{
    return ImplOf<ModelData_PMITextComponentImpl>(*this, "ModelData_PMITextComponent::FontSize").myFontSize;
}

ModelData_Color ModelData_PMITextComponent::Color() const
{
    return ImplOf<ModelData_PMITextComponentImpl>(*this, "ModelData_PMITextComponent::Color").myColor;
}

// Acts on the shared component, so the new colour also shows through the handle held by a
// graphical element.
void ModelData_PMITextComponent::SetColor(const ModelData_Color& color)
{
    ImplOf<ModelData_PMITextComponentImpl>(*this, "ModelData_PMITextComponent::SetColor").myColor = color;
}

ModelData_PMIOutlinedComponent::ModelData_PMIOutlinedComponent(const ModelData_BaseObject& object) noexcept
    : ModelData_PMIGraphicalElementComponent(object, ModelData_ObjectKind::PMIOutlinedComponent)
{}

// Stores the handle and not a copy of the points. No test for null is made, so Outline returns
// whatever handle was given.
ModelData_PMIOutlinedComponent::ModelData_PMIOutlinedComponent(const ModelData_PolyLineSet& outline)
    : ModelData_PMIGraphicalElementComponent(MakeImpl<ModelData_PMIOutlinedComponentImpl>())
{
    static_cast<ModelData_PMIOutlinedComponentImpl&>(*myImpl).myOutline = outline;
}

ModelData_PolyLineSet ModelData_PMIOutlinedComponent::Outline() const
{
    return ImplOf<ModelData_PMIOutlinedComponentImpl>(*this, "ModelData_PMIOutlinedComponent::Outline").myOutline;
}

ModelData_PMITriangulatedComponent::ModelData_PMITriangulatedComponent(const ModelData_BaseObject& object) noexcept
    : ModelData_PMIGraphicalElementComponent(object, ModelData_ObjectKind::PMITriangulatedComponent)
{}

ModelData_PMITriangulatedComponent::ModelData_PMITriangulatedComponent(const ModelData_IndexedTriangleSet& triangles)
    : ModelData_PMIGraphicalElementComponent(MakeImpl<ModelData_PMITriangulatedComponentImpl>())
{
    // As with the outline, the triangle set stays shared with the caller.
    static_cast<ModelData_PMITriangulatedComponentImpl&>(*myImpl).myTriangles = triangles;
}

ModelData_IndexedTriangleSet ModelData_PMITriangulatedComponent::Triangles() const
{
    return ImplOf<ModelData_PMITriangulatedComponentImpl>(*this, "ModelData_PMITriangulatedComponent::Triangles")
        .myTriangles;
}

ModelData_PMIGraphicalElementComponentVisitor::~ModelData_PMIGraphicalElementComponentVisitor() = default;
ModelData_PMIGraphicalElementComponentVoidVisitor::~ModelData_PMIGraphicalElementComponentVoidVisitor() = default;
// The three empty calls let a derived visitor override only the component types it cares about.
void ModelData_PMIGraphicalElementComponentVoidVisitor::operator()(const ModelData_PMITriangulatedComponent&) {}
void ModelData_PMIGraphicalElementComponentVoidVisitor::operator()(const ModelData_PMITextComponent&) {}
void ModelData_PMIGraphicalElementComponentVoidVisitor::operator()(const ModelData_PMIOutlinedComponent&) {}

// Creates a real element without components, unlike Null, which gives a handle with no object
// behind it.
ModelData_PMIGraphicalElement::ModelData_PMIGraphicalElement()
    : ModelData_BaseObject(MakeImpl<ModelData_PMIGraphicalElementImpl>())
{}

// Any other kind leaves the handle null instead of throwing.
ModelData_PMIGraphicalElement::ModelData_PMIGraphicalElement(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_ObjectKind::PMIGraphicalElement)
{}

// Needed because the default constructor allocates an object; ModelData_PMIDataImpl starts from
// this handle to mean that no graphics are set.
ModelData_PMIGraphicalElement ModelData_PMIGraphicalElement::Null() noexcept
{
    return ModelData_PMIGraphicalElement(NullTag());
}

ModelData_PMIPlane ModelData_PMIGraphicalElement::Plane() const
{
    return ImplOf<ModelData_PMIGraphicalElementImpl>(*this, "ModelData_PMIGraphicalElement::Plane").myPlane;
}

// Replaces the previous plane; the element holds one at a time.
void ModelData_PMIGraphicalElement::SetPlane(const ModelData_PMIPlane& plane)
{
    ImplOf<ModelData_PMIGraphicalElementImpl>(*this, "ModelData_PMIGraphicalElement::SetPlane").myPlane = plane;
}

void ModelData_PMIGraphicalElement::AddComponent(const ModelData_PMIGraphicalElementComponent& component)
{
    // Refusing null here keeps empty entries out of the list. The component is checked before this
    // handle is, so with both null the message is about the component.
    if (component.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_PMIGraphicalElement::AddComponent: the component is null");
    }
    // Components are kept in the order added, and a repeated one is visited twice.
    ImplOf<ModelData_PMIGraphicalElementImpl>(*this, "ModelData_PMIGraphicalElement::AddComponent")
        .myComponents.push_back(component);
}

std::size_t ModelData_PMIGraphicalElement::NumberOfComponents() const
{
    return ImplOf<ModelData_PMIGraphicalElementImpl>(*this, "ModelData_PMIGraphicalElement::NumberOfComponents")
        .myComponents.size();
}

void ModelData_PMIGraphicalElement::Accept(ModelData_PMIGraphicalElementComponentVisitor& visitor) const
{
    // A copy, so that a visitor that adds components does not disturb the walk.
    const auto components =
        ImplOf<ModelData_PMIGraphicalElementImpl>(*this, "ModelData_PMIGraphicalElement::Accept").myComponents;
    // Components added during the walk are first seen by the next Accept.
    for (const auto& component : components) {
        component.Accept(visitor);
    }
}

ModelData_PMIData::ModelData_PMIData(const Base_UTF16String& name)
    : ModelData_BaseObject(MakeImpl<ModelData_PMIDataImpl>())
{
    // The name lives in the common base class, so no cast to the PMI data class is needed.
    myImpl->myName = name;
}

ModelData_PMIData::ModelData_PMIData(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_ObjectKind::PMIData)
{}

// Returns a null handle if no element was set, so callers should test it before asking for its
// plane or components.
ModelData_PMIGraphicalElement ModelData_PMIData::GraphicalElement() const
{
    return ImplOf<ModelData_PMIDataImpl>(*this, "ModelData_PMIData::GraphicalElement").myGraphicalElement;
}

// Null is accepted and takes the graphics away again.
void ModelData_PMIData::SetGraphicalElement(const ModelData_PMIGraphicalElement& element)
{
    ImplOf<ModelData_PMIDataImpl>(*this, "ModelData_PMIData::SetGraphicalElement").myGraphicalElement = element;
}

// Makes a real, empty table that can be filled at once; a table from Null cannot take data and
// makes Add throw.
ModelData_PMITable::ModelData_PMITable() : ModelData_BaseObject(MakeImpl<ModelData_PMITableImpl>()) {}

ModelData_PMITable::ModelData_PMITable(const ModelData_BaseObject& object) noexcept
    : ModelData_BaseObject(object, ModelData_ObjectKind::PMITable)
{}

// The state in which the table of a scene-graph element starts.
ModelData_PMITable ModelData_PMITable::Null() noexcept { return ModelData_PMITable(NullTag()); }

void ModelData_PMITable::Add(const ModelData_PMIData& data)
{
    if (data.IsNull()) {
        throw BaseError_InvalidArgument("ModelData_PMITable::Add: the PMI data is null");
    }
    // Stores the handle, so later changes to the data show through the table.
    ImplOf<ModelData_PMITableImpl>(*this, "ModelData_PMITable::Add").myData.push_back(data);
}

// Zero means an empty table, while a null one throws instead of counting as empty.
std::size_t ModelData_PMITable::NumberOfData() const
{
    return ImplOf<ModelData_PMITableImpl>(*this, "ModelData_PMITable::NumberOfData").myData.size();
}

// A null table throws here, so it has to be tested for before an iterator is made from it.
ModelData_PMITable::PMIDataIterator::PMIDataIterator(const ModelData_PMITable& table)
    : myData(ImplOf<ModelData_PMITableImpl>(table, "ModelData_PMITable::PMIDataIterator").myData)
{}

// Does not move the iterator and may be called repeatedly.
bool ModelData_PMITable::PMIDataIterator::HasNext() const noexcept { return myIndex < myData.size(); }

// Returns the current entry and then moves on. With two entries, the calls use index 0 and 1, and
// a third throws and leaves the index at 2.
ModelData_PMIData ModelData_PMITable::PMIDataIterator::Next()
{
    if (myIndex >= myData.size()) {
        throw BaseError_InvalidArgument("ModelData_PMITable::PMIDataIterator::Next: no more PMI data");
    }
    return myData[myIndex++];
}

} // namespace morva
