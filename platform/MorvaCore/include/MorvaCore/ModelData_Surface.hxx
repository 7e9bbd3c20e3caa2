// Surfaces that the PMI refers to: elementary surfaces placed by a frame, and planes.
#ifndef MorvaCore_ModelData_Surface_HeaderFile
#define MorvaCore_ModelData_Surface_HeaderFile

#include <MorvaCore/ModelData_BaseObject.hxx>
#include <MorvaCore/ModelData_Geometry.hxx>

namespace morva {

class MORVACORE_EXPORT ModelData_ElementarySurface : public ModelData_BaseObject
{
public:
    ModelData_ElementarySurface() = default;
    // The surface's frame; throws for a null handle.
    ModelData_Axis3Placement Position() const;

protected:
    using ModelData_BaseObject::ModelData_BaseObject;
};

// A plane through a location; its frame's axis is the normal.
class MORVACORE_EXPORT ModelData_Plane : public ModelData_ElementarySurface
{
public:
    ModelData_Plane() = default;
    ModelData_Plane(const ModelData_Point& location, const ModelData_Direction& normal);
    explicit ModelData_Plane(const ModelData_Axis3Placement& position);
    // A handle of the same object when it is a plane, else null.
    explicit ModelData_Plane(const ModelData_BaseObject& object) noexcept
        : ModelData_ElementarySurface(object, ModelData_ObjectKind::Plane) {}
};

} // namespace morva

#endif
