// Conversion of PMI text into triangles that draw it on a plane.
#ifndef MorvaView_VisAlgo_PMITextConverter_HeaderFile
#define MorvaView_VisAlgo_PMITextConverter_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_Surface.hxx>
#include <MorvaView/Font_FontProperties.hxx>
#include <MorvaView/MorvaView_Export.hxx>

namespace morva {
namespace internal {

class MORVAVIEW_EXPORT VisAlgo_PMITextConverter
{
public:
    // Adds to `representation` one triangle set that fills the glyphs of the component's
    // text drawn with `font` on `plane`: the text's reference point (the start of the
    // first line's baseline) at the plane's location, reading along the plane's x
    // direction with its y direction up, one em of the font `font.Size()` long, triangles
    // counter-clockwise seen from the side the plane's normal points to, every vertex with
    // the plane's normal. A null representation is replaced by a new one only when the
    // text makes triangles; it stays null for an empty text, a text of blanks, or a font
    // size that is not a finite number above 0 (the component's own font size is not read).
    // Raises BaseError_FileSystem when no installed font can draw the font (its strict
    // level says what may stand in), BaseError_InvalidArgument for a null plane or a size
    // too large for the geometry's single-precision coordinates.
    static void ConvertPMITextComponentToPolyRep(const ModelData_PMITextComponent& component,
                                                 const ModelData_Plane& plane,
                                                 ModelData_PolyRepresentation& representation,
                                                 const Font_FontProperties& font);

    // The same for a text given directly; true when triangles were added.
    static bool ConvertTextToPolyRep(const Base_UTF16String& text, const ModelData_Plane& plane,
                                     ModelData_PolyRepresentation& representation, const Font_FontProperties& font);
};

} // namespace internal
} // namespace morva

#endif
