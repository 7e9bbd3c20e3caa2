// Tests of the polygon-with-holes triangulation: exact cover of the region, holes left open.
#include "text/Font_GlyphMesh.hxx"
#include "text/Font_PolygonTriangulator.hxx"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace morva::internal;

namespace {

// Rings are not closed by repeating their first point, and both outer and holes may run in either
// direction. The name is there for failure messages.
struct Polygon
{
    std::string name;
    Font_Ring outer;
    std::vector<Font_Ring> holes;
};

// Same shape, opposite direction, which flips the sign of its area.
Font_Ring Reversed(Font_Ring ring)
{
    return Font_Ring(ring.rbegin(), ring.rend());
}

// Counter-clockwise as long as x0 < x1 and y0 < y1; wrap it in Reversed for a clockwise ring.
Font_Ring Rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A regular polygon of n corners, counter-clockwise from (cx + r, cy). Its area is a little below
// that of the true circle, so expectations are taken from the ring itself and not from r.
Font_Ring Circle(double cx, double cy, double r, int n)
{
    Font_Ring ring;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

// Positive for counter-clockwise corners, zero for collinear ones. Both InTriangle and the
// orientation check build on this sign.
double TriangleArea(const Font_Point2& a, const Font_Point2& b, const Font_Point2& c)
{
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Outer points first, then each hole in order: the numbering that the triangulator's indices refer
// to when the first index is 0. For a square with a square hole, 0 to 3 are the outer corners and
// 4 to 7 those of the hole.
std::vector<Font_Point2> AllPoints(const Polygon& p)
{
    std::vector<Font_Point2> points = p.outer;
    for (const Font_Ring& h : p.holes) {
        points.insert(points.end(), h.begin(), h.end());
    }
    return points;
}

// Strictly inside: a point on an edge shared by two triangles belongs to neither, and a clockwise
// triangle contains nothing.
bool InTriangle(const Font_Point2& p, const Font_Point2& a, const Font_Point2& b, const Font_Point2& c)
{
    return TriangleArea(a, b, p) > 0 && TriangleArea(b, c, p) > 0 && TriangleArea(c, a, p) > 0;
}

// Decides from the rings alone, without the triangles, so it can serve as the reference for them.
bool InRegion(const Font_Point2& p, const Polygon& poly)
{
    if (!Font_PointInRing(p, poly.outer)) {
        return false;
    }
    for (const Font_Ring& h : poly.holes) {
        if (Font_PointInRing(p, h)) {
            return false;
        }
    }
    return true;
}

// Checks that the triangles cover the region exactly once: counter-clockwise triangles
// whose areas add up to the region's area, and sample points covered once inside the
// region and never outside it (in the holes above all).
void ExpectExactCover(const Polygon& poly, const std::vector<std::int32_t>& indices)
{
    SCOPED_TRACE(poly.name);
    const std::vector<Font_Point2> points = AllPoints(poly);
    // A failed ASSERT leaves this helper only, so the calling test goes on with its next shape.
    // The size and range checks must precede the lookups in points, which do not check bounds.
    ASSERT_EQ(indices.size() % 3, 0u);
    double area = 0.0;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_GE(indices[t + k], 0);
            ASSERT_LT(static_cast<std::size_t>(indices[t + k]), points.size());
        }
        const double a = TriangleArea(points[indices[t]], points[indices[t + 1]], points[indices[t + 2]]);
        EXPECT_GT(a, 0.0) << "triangle " << t / 3 << " is not counter-clockwise";
        area += a;
    }
    // Absolute values, because the rings come in both directions. The square with a hole gives 100
    // - 16 = 84.
    double expected = std::abs(Font_SignedArea(poly.outer));
    for (const Font_Ring& h : poly.holes) {
        expected -= std::abs(Font_SignedArea(h));
    }
    // Relative for areas above one, absolute below, so tiny shapes do not get an impossibly small
    // tolerance.
    EXPECT_NEAR(area, expected, 1e-9 * std::max(1.0, expected));

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Font_Point2& p : poly.outer) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The total area alone could match if an overlap made up for a gap, so 42 by 42 points are
    // also checked one by one. With the offsets below, the last column lies at 41.0137 / 41.03,
    // still inside the bounds.
    const int steps = 41;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            // Offsets keep the samples off the grid lines that the test shapes use.
            const Font_Point2 p{minX + (maxX - minX) * (i + 0.0137) / (steps + 0.03),
                                minY + (maxY - minY) * (j + 0.0291) / (steps + 0.06)};
            int covered = 0;
            for (std::size_t t = 0; t < indices.size(); t += 3) {
                covered += InTriangle(p, points[indices[t]], points[indices[t + 1]], points[indices[t + 2]]);
            }
            EXPECT_EQ(covered, InRegion(p, poly) ? 1 : 0) << "at (" << p.x << ", " << p.y << ")";
        }
    }
}

std::vector<Polygon> Shapes()
{
    std::vector<Polygon> shapes;
    shapes.push_back({"square", Rectangle(0, 0, 10, 10), {}});
    // Together with the square above, this shows that the input direction matters neither for the
    // cover nor for the counter-clockwise output.
    shapes.push_back({"square given clockwise", Reversed(Rectangle(0, 0, 10, 10)), {}});
    shapes.push_back({"square with a hole", Rectangle(0, 0, 10, 10), {Rectangle(3, 3, 7, 7)}});
    shapes.push_back({"hole given counter-clockwise", Reversed(Rectangle(0, 0, 10, 10)), {Rectangle(2, 2, 4, 8)}});
    // With several holes, each must stay open and the strip between them must be filled exactly
    // once.
    shapes.push_back({"two holes side by side", Rectangle(0, 0, 20, 10), {Rectangle(2, 2, 8, 8), Rectangle(12, 2, 18, 8)}});
    shapes.push_back({"two holes one above the other", Rectangle(0, 0, 10, 20),
                      {Reversed(Rectangle(2, 2, 8, 8)), Rectangle(2, 12, 8, 18)}});
    shapes.push_back({"comb (concave)",
                      {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {6, 2}, {6, 10}, {4, 10}, {4, 2}, {2, 2}, {2, 10}, {0, 10}},
                      {}});
    // (5,0) and (0,10) occur twice and several points lie midway along a side. The output must
    // still contain no triangle of zero area, as ExpectExactCover demands a positive area from
    // each.
    shapes.push_back({"collinear and repeated points",
                      {{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 10}, {0, 5}},
                      {{{3, 3}, {3, 5}, {3, 7}, {7, 7}, {7, 3}, {5, 3}}}});
    // The hole sits off centre and has 40 corners against 48, so the two rings are not simply
    // scaled copies of each other.
    shapes.push_back({"ring of a letter o", Circle(0, 0, 10, 48), {Circle(0.5, 0, 6, 40)}});
    shapes.push_back({"hole touching the outer ring's height exactly", Rectangle(0, 0, 10, 10),
                      {{{4, 5}, {6, 4}, {6, 6}}}});
    return shapes;
}

} // namespace

TEST(TextTriangulation, CoversEachShapeExactlyWithHolesOpen)
{
    for (const Polygon& shape : Shapes()) {
        std::vector<std::int32_t> indices;
        Font_PolygonTriangulator::Triangulate(shape.outer, shape.holes, 0, indices);
        ExpectExactCover(shape, indices);
    }
}

TEST(TextTriangulation, RandomStarsWithRoundHoles)
{
    // The fixed seed gives the same shapes on every run, so a failure can be repeated from the
    // round in its name.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> radius(6.0, 10.0);
    for (int round = 0; round < 40; ++round) {
        Polygon star{"random star " + std::to_string(round), {}, {}};
        const int n = 12 + round;
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * M_PI * k / n;
            const double r = radius(random);
            // The angle grows steadily and the radius stays positive, so the outline runs
            // counter-clockwise and cannot cross itself, however jagged it is.
            star.outer.push_back({r * std::cos(a), r * std::sin(a)});
        }
        // Holes well inside the smallest radius, not touching one another.
        star.holes.push_back(Circle(-2.5, 0.0, 1.5, 8 + round % 5));
        // The holes reach at most about 4.02 from the centre. The outline stays farther out: with
        // the fewest points, 12, an edge between two radii of 6 comes no nearer than 6 * cos(15°),
        // about 5.8.
        star.holes.push_back(Circle(2.5, 0.3, 1.5, 9));
        // Odd rounds add a third hole, given clockwise, so holes of both directions meet in one
        // polygon.
        if (round % 2) {
            star.holes.push_back(Reversed(Circle(0.0, 3.0, 1.0, 7)));
        }
        std::vector<std::int32_t> indices;
        Font_PolygonTriangulator::Triangulate(star.outer, star.holes, 0, indices);
        ExpectExactCover(star, indices);
    }
}

TEST(TextTriangulation, DegenerateInputMakesNoTriangles)
{
    // In order: no points, one, two, three on a line, and one point three times. The last two have
    // enough points for a triangle but enclose no area.
    const std::vector<Font_Ring> cases = {{}, {{0, 0}}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}, {2, 2}}, {{1, 1}, {1, 1}, {1, 1}}};
    for (const Font_Ring& ring : cases) {
        std::vector<std::int32_t> indices;
        Font_PolygonTriangulator::Triangulate(ring, {}, 0, indices);
        EXPECT_TRUE(indices.empty()) << ring.size() << " points";
    }
}

TEST(TextTriangulation, IndicesAreShiftedByTheFirstIndex)
{
    // Three entries are already present, as if from an earlier glyph. A size of 9 then means that
    // the two triangles of the square, six indices, were appended and not written over them.
    std::vector<std::int32_t> indices{99, 98, 97};
    Font_PolygonTriangulator::Triangulate(Rectangle(0, 0, 1, 1), {}, 100, indices);
    ASSERT_EQ(indices.size(), 9u);
    // Starts after the three old entries. Four corners counted from 100 allow the indices 100 to
    // 103.
    for (std::size_t k = 3; k < indices.size(); ++k) {
        EXPECT_GE(indices[k], 100);
        EXPECT_LT(indices[k], 104);
    }
}

TEST(TextTriangulation, FillSortsContoursIntoOutersAndHoles)
{
    // A letter like "8" drawn the TrueType way (outer clockwise, holes counter-clockwise)
    // beside an "o" with a dot floating in its hole (a separate outer contour), as in "®".
    Polygon eight{"eight", Reversed(Rectangle(0, 0, 10, 20)), {Rectangle(2, 2, 8, 8), Rectangle(2, 12, 8, 18)}};
    Polygon ring{"ring", Reversed(Rectangle(20, 0, 40, 20)), {Rectangle(23, 3, 37, 17)}};
    // Lies wholly inside the ring's hole, which spans 23 to 37, so it is nested two deep and must
    // be filled again.
    Polygon dot{"dot", Reversed(Rectangle(28, 8, 32, 12)), {}};
    // The order is mixed on purpose: the ring's hole comes before its outer contour, and the holes
    // of the 8 are split up. Fill gets no labels, so it must work out from the geometry which hole
    // belongs to which outer.
    const std::vector<Font_Ring> contours = {eight.outer, eight.holes[0], ring.holes[0], eight.holes[1], dot.outer,
                                             ring.outer};
    const Font_GlyphMesh mesh = Font_GlyphMesher::Fill(contours);
    double area = 0.0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const double a = TriangleArea(mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]],
                                      mesh.vertices[mesh.indices[t + 2]]);
        EXPECT_GT(a, 0.0);
        area += a;
    }
    // 128 for the 8, 204 for the ring and 16 for the dot, 348 in all. A hole left filled or a dot
    // left out would change the sum.
    EXPECT_NEAR(area, (200.0 - 36.0 - 36.0) + (400.0 - 196.0) + 16.0, 1e-9);
    // Looks up mesh.vertices, not the input contours, because the indices refer to the mesh's own
    // vertex list.
    auto covered = [&](double x, double y) {
        int count = 0;
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
            count += InTriangle({x, y}, mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]],
                                mesh.vertices[mesh.indices[t + 2]]);
        }
        return count;
    };
    // The odd tenths keep the points off lines such as a rectangle's diagonals, where a triangle
    // edge may run and the strict test would count nothing.
    EXPECT_EQ(covered(5.1, 5.1), 0);   // lower hole of the 8
    EXPECT_EQ(covered(5.1, 15.1), 0);  // upper hole of the 8
    EXPECT_EQ(covered(1.1, 10.1), 1);  // stroke of the 8
    EXPECT_EQ(covered(25.1, 10.1), 0); // hole of the ring
    EXPECT_EQ(covered(30.1, 10.1), 1); // dot inside the hole
    EXPECT_EQ(covered(21.1, 10.1), 1); // stroke of the ring
}
