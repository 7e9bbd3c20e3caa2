// Triangulation of one simple polygon with holes by ear clipping after hole bridging.
#ifndef MorvaView_Font_PolygonTriangulator_HeaderFile
#define MorvaView_Font_PolygonTriangulator_HeaderFile

#include <cstdint>
#include <vector>

namespace morva {
namespace internal {

struct Font_Point2
{
    double x = 0.0;
    double y = 0.0;
};

using Font_Ring = std::vector<Font_Point2>;

// Signed area of a closed ring (the last point joins the first): positive when the ring
// runs counter-clockwise in a y-up frame.
double Font_SignedArea(const Font_Ring& ring) noexcept;

// True when the point lies inside the closed ring (crossing rule; points on the boundary
// may fall either way).
bool Font_PointInRing(const Font_Point2& point, const Font_Ring& ring) noexcept;

// Triangulates the region inside `outer` and outside every ring of `holes`. The rings may
// run either way round; they are expected not to cross one another (glyph outlines do
// not). The triangles are appended to `indices` as triples of vertex indices, counter-
// clockwise in a y-up frame. Vertex numbering: the points of `outer` first, then those of
// each hole in order, each shifted by `firstIndex`. Degenerate input (fewer than three
// distinct points, zero area) yields no triangles.
class Font_PolygonTriangulator
{
public:
    static void Triangulate(const Font_Ring& outer, const std::vector<Font_Ring>& holes,
                            std::int32_t firstIndex, std::vector<std::int32_t>& indices);
};

} // namespace internal
} // namespace morva

#endif
