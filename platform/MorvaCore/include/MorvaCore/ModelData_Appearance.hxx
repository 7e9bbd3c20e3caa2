// How an element looks: its colour.
#ifndef MorvaCore_ModelData_Appearance_HeaderFile
#define MorvaCore_ModelData_Appearance_HeaderFile

#include <MorvaCore/ModelData_BaseObject.hxx>
#include <MorvaCore/ModelData_Color.hxx>

namespace morva {

class MORVACORE_EXPORT ModelData_Appearance : public ModelData_BaseObject
{
public:
    ModelData_Appearance() = default;
    explicit ModelData_Appearance(const ModelData_Color& color);
    explicit ModelData_Appearance(const ModelData_BaseObject& object) noexcept
        : ModelData_BaseObject(object, ModelData_ObjectKind::Appearance) {}

    // Throws for a null handle.
    ModelData_Color Color() const;
};

} // namespace morva

#endif
