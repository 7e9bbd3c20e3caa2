// PMI text to triangles: the laid-out glyph triangles carried onto the plane.
#include <MorvaView/VisAlgo_PMITextConverter.hxx>

#include "text/Font_FontRegistry.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cmath>
#include <limits>
#include <vector>

namespace morva {
namespace internal {

// Lays out a text in a font and adds its triangles, carried onto a plane in space, to a poly
// representation. The component form only checks for null and passes the text on to the other
// method, which fetches a flat mesh from the font registry, maps each vertex along the plane's
// axes and builds one triangle set. The representation is touched last, so an exception thrown
// while the coordinates are computed leaves it as it was.
void VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(const ModelData_PMITextComponent& component,
                                                                const ModelData_Plane& plane,
                                                                ModelData_PolyRepresentation& representation,
                                                                const Font_FontProperties& font)
{
    if (component.IsNull()) {
        throw BaseError_InvalidArgument("Text to triangles: the text component is null; expected a text component");
    }
    ConvertTextToPolyRep(component.Text(), plane, representation, font);
}

bool VisAlgo_PMITextConverter::ConvertTextToPolyRep(const Base_UTF16String& text, const ModelData_Plane& plane,
                                                    ModelData_PolyRepresentation& representation,
                                                    const Font_FontProperties& font)
{
    if (plane.IsNull()) {
        throw BaseError_InvalidArgument("Text to triangles: the plane is null; expected a plane to draw on");
    }
    const ModelData_Axis3Placement frame = plane.Position();
    const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(font, text.View());
    // A text without triangles is not an error: the representation stays unchanged, and a null one
    // stays null.
    if (mesh.indices.empty()) {
        return false;
    }
    const ModelData_Point& o = frame.Location();
    const ModelData_Direction& x = frame.XDirection();
    const ModelData_Direction y = frame.YDirection();
    const ModelData_Direction& n = frame.Axis();

    std::vector<float> coordinates;
    std::vector<float> normals;
    coordinates.reserve(mesh.vertices.size() * 3);
    normals.reserve(mesh.vertices.size() * 3);
    constexpr double theFloatMax = static_cast<double>(std::numeric_limits<float>::max());
    for (const Font_Point2& v : mesh.vertices) {
        // Origin plus v.x along the X direction plus v.y along the Y direction. With origin
        // (10,0,0), X (0,1,0) and Y (0,0,1), the vertex (2,3) lands at (10,2,3).
        const double p[3] = {o.X() + v.x * x.X() + v.y * y.X(), o.Y() + v.x * x.Y() + v.y * y.Y(),
                             o.Z() + v.x * x.Z() + v.y * y.Z()};
        for (double c : p) {
            // The negated comparison also rejects NaN. The check must precede the cast, because
            // converting a double beyond the float range is undefined.
            if (!(std::abs(c) <= theFloatMax)) {
                throw BaseError_InvalidArgument("Text to triangles: the font size " + std::to_string(font.Size()) +
                                                " puts glyph points outside the range of single-precision coordinates");
            }
            coordinates.push_back(static_cast<float>(c));
        }
        // The text is flat, so each vertex gets the plane's axis as its normal, keeping normals
        // and coordinates in step.
        normals.push_back(static_cast<float>(n.X()));
        normals.push_back(static_cast<float>(n.Y()));
        normals.push_back(static_cast<float>(n.Z()));
    }
    const ModelData_IndexedTriangleSet triangles(std::move(coordinates),
                                                 std::vector<std::int32_t>(mesh.indices.begin(), mesh.indices.end()),
                                                 std::move(normals));
    // Created only once there are triangles to hold; an existing representation keeps its contents
    // and gains one more set.
    if (representation.IsNull()) {
        representation = ModelData_PolyRepresentation::Create();
    }
    representation.Add(triangles);
    return true;
}

} // namespace internal
} // namespace morva
