// Flattening and filling of glyph outlines.
#include "text/Font_GlyphMesh.hxx"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morva {
namespace internal {

namespace {

// A curve is cut into at most this many straight pieces, whatever its size.
constexpr int THE_MAX_CURVE_PIECES = 128;

// Turns a FreeType outline into closed polygons, and such polygons into triangles. Flatten hands
// FreeType the four callbacks, which share one FlattenState through the user pointer: a move opens
// a new contour, while lines and curves extend the last contour from the current point. Fill then
// sorts the polygons by the sign of their area into outer rings and holes, gives each hole to an
// outer ring, and has the triangulator cut each outer ring together with its holes.
struct FlattenState
{
    std::vector<Font_Ring> contours;
    Font_Point2 current;
    double tolerance;
};

Font_Point2 ToPoint(const FT_Vector* v)
{
    return Font_Point2{static_cast<double>(v->x), static_cast<double>(v->y)};
}

// Skips a point that exactly equals the one before it, so neighbours in a contour always differ. A
// contour must already be open, because back() on an empty vector is undefined.
void AddPoint(FlattenState& state, const Font_Point2& p)
{
    Font_Ring& ring = state.contours.back();
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) {
        ring.push_back(p);
    }
    state.current = p;
}

// Pieces for a curve whose second derivative is at most `bend` long: the chord error of
// n equal steps is bend / (8 n^2).
int PiecesFor(double bend, double tolerance)
{
    // For example, a bend of 800 with a tolerance of 1 gives sqrt(100) = 10 pieces. The tolerance
    // must be positive, which Flatten ensures.
    const double n = std::ceil(std::sqrt(bend / (8.0 * tolerance)));
    // Written as a negation so that a NaN also ends up as one piece, like the zero bend of a
    // straight curve.
    if (!(n >= 1.0)) {
        return 1;
    }
    // The limit is compared as a double, before the cast, since casting a value too large for int
    // is undefined.
    return n > THE_MAX_CURVE_PIECES ? THE_MAX_CURVE_PIECES : static_cast<int>(n);
}

int MoveTo(const FT_Vector* to, void* user)
{
    FlattenState& state = *static_cast<FlattenState*>(user);
    state.contours.emplace_back();
    AddPoint(state, ToPoint(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    FlattenState& state = *static_cast<FlattenState*>(user);
    if (state.contours.empty()) {
        state.contours.emplace_back();
    }
    AddPoint(state, ToPoint(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    FlattenState& state = *static_cast<FlattenState*>(user);
    if (state.contours.empty()) {
        state.contours.emplace_back();
    }
    // Taken by value: AddPoint moves state.current while the loop still needs the start of the
    // curve.
    const Font_Point2 p0 = state.current;
    const Font_Point2 p1 = ToPoint(control);
    const Font_Point2 p2 = ToPoint(to);
    // B'' = 2 (p0 - 2 p1 + p2)
    const double bend = 2.0 * std::hypot(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y);
    const int n = PiecesFor(bend, state.tolerance);
    // Starts at 1 because p0 is already in the ring, and stops before n so that the end point is
    // added below exactly as given, free of rounding.
    for (int k = 1; k < n; ++k) {
        const double t = static_cast<double>(k) / n;
        const double u = 1.0 - t;
        AddPoint(state, Font_Point2{u * u * p0.x + 2.0 * u * t * p1.x + t * t * p2.x,
                                    u * u * p0.y + 2.0 * u * t * p1.y + t * t * p2.y});
    }
    AddPoint(state, p2);
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    FlattenState& state = *static_cast<FlattenState*>(user);
    if (state.contours.empty()) {
        state.contours.emplace_back();
    }
    const Font_Point2 p0 = state.current;
    const Font_Point2 p1 = ToPoint(control1);
    const Font_Point2 p2 = ToPoint(control2);
    const Font_Point2 p3 = ToPoint(to);
    // |B''| <= 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|)
    const double bend = 6.0 * std::max(std::hypot(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y),
                                       std::hypot(p1.x - 2.0 * p2.x + p3.x, p1.y - 2.0 * p2.y + p3.y));
    // Control points (0,0), (0,100), (100,100), (100,0) give a bend of about 848.5, so a tolerance
    // of 1 asks for 11 pieces.
    const int n = PiecesFor(bend, state.tolerance);
    for (int k = 1; k < n; ++k) {
        const double t = static_cast<double>(k) / n;
        const double u = 1.0 - t;
        const double b0 = u * u * u;
        const double b1 = 3.0 * u * u * t;
        const double b2 = 3.0 * u * t * t;
        const double b3 = t * t * t;
        AddPoint(state, Font_Point2{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                    b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
    }
    AddPoint(state, p3);
    return 0;
}

// Whether most of the sampled points of `inner` lie inside `outer`.
bool RingInside(const Font_Ring& inner, const Font_Ring& outer)
{
    // The ring must not be empty, or the step divides by zero; Fill only passes rings of non-zero
    // area, which have at least three points. Twelve points give five samples at step 2: points 0,
    // 2, 4, 6 and 8.
    const std::size_t samples = std::min<std::size_t>(inner.size(), 5);
    const std::size_t step = inner.size() / samples;
    std::size_t inside = 0;
    for (std::size_t k = 0; k < samples; ++k) {
        if (Font_PointInRing(inner[k * step], outer)) {
            ++inside;
        }
    }
    // A strict majority, so a single sample on the border of `outer`, which may fall either way,
    // rarely decides alone.
    return 2 * inside > samples;
}

} // namespace

std::vector<Font_Ring> Font_GlyphMesher::Flatten(const FT_Outline& outline, double tolerance)
{
    FlattenState state;
    // PiecesFor divides by the tolerance, so zero, negative and NaN values are replaced by one
    // unit.
    state.tolerance = tolerance > 0.0 ? tolerance : 1.0;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    FT_Outline copy = outline; // the decomposition reads the outline only
    // On failure the contours gathered so far are discarded with the state.
    if (FT_Outline_Decompose(&copy, &funcs, &state) != 0) {
        return {};
    }
    std::vector<Font_Ring> result;
    result.reserve(state.contours.size());
    for (Font_Ring& ring : state.contours) {
        while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
            ring.pop_back();
        }
        if (ring.size() >= 3) {
            result.push_back(std::move(ring));
        }
    }
    return result;
}

Font_GlyphMesh Font_GlyphMesher::Fill(const std::vector<Font_Ring>& contours)
{
    Font_GlyphMesh mesh;
    std::vector<double> areas;
    areas.reserve(contours.size());
    // The value contours.size() stands for "none found yet", here and for `owner` below.
    std::size_t largest = contours.size();
    for (std::size_t k = 0; k < contours.size(); ++k) {
        areas.push_back(Font_SignedArea(contours[k]));
        if (areas[k] != 0.0 && (largest == contours.size() || std::abs(areas[k]) > std::abs(areas[largest]))) {
            largest = k;
        }
    }
    if (largest == contours.size()) {
        return mesh;
    }
    // TrueType and PostScript outlines wind their outer contours in opposite directions, so the
    // sign is read from the glyph and not assumed.
    const bool fillPositive = areas[largest] > 0.0;

    std::vector<std::size_t> outers;
    for (std::size_t k = 0; k < contours.size(); ++k) {
        if (areas[k] != 0.0 && (areas[k] > 0.0) == fillPositive) {
            outers.push_back(k);
        }
    }
    // Holes of each outer contour.
    std::vector<std::vector<std::size_t>> holesOf(contours.size());
    for (std::size_t k = 0; k < contours.size(); ++k) {
        if (areas[k] == 0.0 || (areas[k] > 0.0) == fillPositive) {
            continue;
        }
        std::size_t owner = contours.size();
        for (std::size_t o : outers) {
            // An owner must be larger than the hole. With an outer ring of area 1000, a hole of
            // 200 and an island of 50 inside it, the hole can only go to the 1000 ring.
            if (std::abs(areas[o]) > std::abs(areas[k]) && RingInside(contours[k], contours[o]) &&
                (owner == contours.size() || std::abs(areas[o]) < std::abs(areas[owner]))) {
                owner = o;
            }
        }
        if (owner != contours.size()) {
            holesOf[owner].push_back(k);
        }
    }

    std::vector<Font_Ring> holes;
    for (std::size_t o : outers) {
        holes.clear();
        // The vertices must be appended in the order the triangulator numbers them: outer ring
        // first, then the holes in list order. With first = 10, an outer ring of 4 points takes 10
        // to 13 and its first hole starts at 14.
        const std::int32_t first = static_cast<std::int32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), contours[o].begin(), contours[o].end());
        for (std::size_t h : holesOf[o]) {
            holes.push_back(contours[h]);
            mesh.vertices.insert(mesh.vertices.end(), contours[h].begin(), contours[h].end());
        }
        Font_PolygonTriangulator::Triangulate(contours[o], holes, first, mesh.indices);
    }
    return mesh;
}

} // namespace internal
} // namespace morva
