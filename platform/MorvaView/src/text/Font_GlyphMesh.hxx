// Glyph outlines as triangles: flattening of the Bezier contours of a FreeType outline and
// the filling of the contours, holes left open.
#ifndef MorvaView_Font_GlyphMesh_HeaderFile
#define MorvaView_Font_GlyphMesh_HeaderFile

#include "text/Font_PolygonTriangulator.hxx"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

// Triangles that fill a glyph, in font units, reference point at the origin.
struct Font_GlyphMesh
{
    std::vector<Font_Point2> vertices;
    std::vector<std::int32_t> indices; // counter-clockwise triples
};

class Font_GlyphMesher
{
public:
    // The closed contours of the outline, each a polygon whose points lie within
    // `tolerance` (in the outline's units) of the curves. Repeated points and the closing
    // repeat of the first point are dropped; contours of fewer than three points are left
    // out.
    static std::vector<Font_Ring> Flatten(const FT_Outline& outline, double tolerance);

    // Fills the contours. The contour of the largest area is taken as an outer one and
    // gives the filling direction: contours running the same way are outer boundaries,
    // contours running the other way are holes of the smallest outer contour around them.
    // A hole that lies in no outer contour is dropped.
    static Font_GlyphMesh Fill(const std::vector<Font_Ring>& contours);
};

} // namespace internal
} // namespace morva

#endif
