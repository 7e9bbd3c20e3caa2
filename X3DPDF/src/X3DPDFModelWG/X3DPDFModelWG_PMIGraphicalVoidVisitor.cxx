// One PMI text to one billboard label: the text's triangles in a part of its own, placed by
// a translation to the billboard plane's origin.
#include "X3DPDFModelWG/X3DPDFModelWG_PMIGraphicalVoidVisitor.hxx"

#include <MorvaCore/ModelData_Appearance.hxx>
#include <MorvaCore/ModelData_Transformation.hxx>
#include <MorvaView/Font_FontProperties.hxx>
#include <MorvaView/VisAlgo_PMITextConverter.hxx>

namespace morva {
namespace internal {

namespace {

// PMI font sizes are scaled by this factor into the label geometry's units, which the
// scene script's size factor turns into an on-screen size.
constexpr float theLabelFontScale = 1500.0f;

} // namespace

PMIGraphicalVoidVisitor::~PMIGraphicalVoidVisitor() = default;

void PMIGraphicalVoidVisitor::operator()(const ModelData_PMITextComponent& component)
{
    ModelData_PolyRepresentation representation;
    // Multiplied in single precision, as the size is kept, then widened.
    const float size = component.FontSize() * theLabelFontScale;
    const Font_FontProperties font(static_cast<double>(size), Font_FontProperties::DefaultFontName(),
                                   static_cast<Font_FontProperties::FontAspect>(0),
                                   static_cast<Font_FontProperties::FontStrictLevel>(2));
    // The label is drawn in its own x-y plane; the scene script turns it to the viewer.
    const ModelData_Plane localPlane(ModelData_Point(0.0, 0.0, 0.0), ModelData_Direction(0.0, 0.0, 1.0));
    VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(component, localPlane, representation, font);
    if (representation.IsNull()) {
        return;
    }
    const ModelData_Appearance appearance(component.Color());
    ModelData_Part part;
    part.AddRepresentation(representation);
    part.SetName(Base_UTF16String("BILLBOARD_LABEL_"));
    part.SetAppearance(appearance);
    const ModelData_Axis3Placement position = plane.Position();
    const ModelData_Point origin = position.Location();
    const ModelData_Transformation translation{ModelData_Vector(origin)};
    target.AddInstance(part, translation, Base_UTF16String("BillboardInstance"));
}

} // namespace internal
} // namespace morva
