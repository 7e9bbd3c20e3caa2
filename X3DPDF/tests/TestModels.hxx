// Test helpers: small models built in code (a box part, a billboard PMI text).
#ifndef X3DPDF_Tests_TestModels_HeaderFile
#define X3DPDF_Tests_TestModels_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>

#include <cstdint>
#include <vector>

namespace morva {
namespace test {

// An axis-aligned box from the origin to (size, size, size): 8 vertices, 12 triangles.
inline ModelData_Part BoxPart(const char* name, const ModelData_Color& color, float size = 1.f)
{
    std::vector<float> p = {0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0,
                            0, 0, size, size, 0, size, size, size, size, 0, size, size};
    std::vector<std::int32_t> t = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                   1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    ModelData_Part part(name);
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(p, t)));
    part.SetAppearance(ModelData_Appearance(color));
    return part;
}

// Gives `element` one PMI whose graphics are a text on a billboard plane through `anchor`.
inline void AddBillboardText(ModelData_SceneGraphElement& element, const char* name, const char* utf8,
                             const ModelData_Point& anchor, float fontSize)
{
    ModelData_PMIGraphicalElement graphics;
    graphics.SetPlane(ModelData_PMIPlane(ModelData_Plane(anchor, ModelData_Direction(0, 0, 1)), true));
    graphics.AddComponent(ModelData_PMITextComponent(utf8, fontSize));
    ModelData_PMIData data(name);
    data.SetGraphicalElement(graphics);
    ModelData_PMITable table;
    table.Add(data);
    element.SetPMI(table);
}

} // namespace test
} // namespace morva

#endif
