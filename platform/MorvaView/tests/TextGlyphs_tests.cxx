// Tests of glyph filling and text layout with the installed default font, checked against
// the glyph outlines and against FreeType's own rasterizer.
#include "text/Font_FontRegistry.hxx"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// The strict level makes a missing default font throw, so no test measures a substitute. The size
// is the length of one em in mesh units: passing units_per_EM gives a mesh in font units, passing
// 1.0 gives one in ems.
Font_FontProperties DefaultFont(double size)
{
    return Font_FontProperties(size, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Strict);
}

// Half the cross product of two sides: positive for counter-clockwise corners, negative for
// clockwise, zero for collinear. (0,0), (1,0), (0,1) gives 0.5 * (1 * 1 - 0 * 0) = 0.5, and
// swapping the last two corners gives -0.5.
double TriangleArea(const Font_Point2& a, const Font_Point2& b, const Font_Point2& c)
{
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// The sum is signed, so a triangle with reversed corners lowers it and one drawn twice raises it.
// The number of indices must be a multiple of three.
double MeshArea(const Font_TextMesh& mesh)
{
    double area = 0.0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        area += TriangleArea(mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]],
                             mesh.vertices[mesh.indices[t + 2]]);
    }
    return area;
}

// Counts the triangles that strictly contain the point: 0 means open, 1 filled, 2 or more
// overlapping. It relies on counter-clockwise triangles, and a point lying exactly on an edge is
// in neither neighbour, so callers must choose points off the edges.
int Coverage(const Font_TextMesh& mesh, const Font_Point2& p)
{
    int count = 0;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const Font_Point2& a = mesh.vertices[mesh.indices[t]];
        const Font_Point2& b = mesh.vertices[mesh.indices[t + 1]];
        const Font_Point2& c = mesh.vertices[mesh.indices[t + 2]];
        count += TriangleArea(a, b, p) > 0 && TriangleArea(b, c, p) > 0 && TriangleArea(c, a, p) > 0;
    }
    return count;
}

// Nonzero winding number of the point about the contours: the filling rule of TrueType.
int Winding(const std::vector<Font_Ring>& contours, const Font_Point2& p)
{
    int winding = 0;
    for (const Font_Ring& ring : contours) {
        // j trails i by one and starts at the last point, so the closing edge is covered too. For
        // an empty ring size() - 1 wraps around, but the body does not run.
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Font_Point2& a = ring[j];
            const Font_Point2& b = ring[i];
            // The edge counts if exactly one end lies at or below the point's height. A corner at
            // that very height is thus not counted twice on a line passing through it, and
            // horizontal edges drop out, which keeps the divisor below from being zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                // Only crossings to the right count, +1 upwards and -1 downwards. For the edge
                // (2,0) to (2,2) and the point (0,1), x is 2, so the winding grows by 1.
                if (x > p.x) {
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    return winding;
}

// Starts inverted, so the first point replaces all four limits. With no points the minimum stays
// above the maximum.
struct Bounds
{
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    // lowest() is needed here because min() of a double is the smallest positive value, which
    // would be wrong for negative coordinates.
    double maxX = std::numeric_limits<double>::lowest(), maxY = std::numeric_limits<double>::lowest();
};

Bounds BoundsOf(const std::vector<Font_Point2>& points)
{
    Bounds b;
    for (const Font_Point2& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// The default font opened directly with FreeType, for outlines and rendering that do not
// pass through the code under test.
class TextGlyphs : public ::testing::Test
{
protected:
    // Opens the very file and face index the registry chose, so both sides of each comparison use
    // the same font. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        myInfo = Font_FontRegistry::Instance().Resolve(DefaultFont(1.0));
        ASSERT_EQ(FT_Init_FreeType(&myLibrary), 0);
        ASSERT_EQ(FT_New_Face(myLibrary, myInfo.path.c_str(), myInfo.faceIndex, &myFace), 0) << myInfo.path;
    }
    // The face goes before the library that owns it. The null checks cover a SetUp that stopped
    // halfway.
    void TearDown() override
    {
        if (myFace) {
            FT_Done_Face(myFace);
        }
        if (myLibrary) {
            FT_Done_FreeType(myLibrary);
        }
    }

    // Flattened outline of the character in font units.
    std::vector<Font_Ring> Contours(char32_t code)
    {
        // Index 0 is the glyph for missing characters, so it would give the outline of something
        // else.
        const FT_UInt index = FT_Get_Char_Index(myFace, code);
        EXPECT_NE(index, 0u) << "the default font lacks U+" << std::hex << static_cast<unsigned>(code);
        // Without scaling the outline stays in font units. It lives in the face's single glyph
        // slot, which the next load overwrites, so it is flattened at once.
        EXPECT_EQ(FT_Load_Glyph(myFace, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        // Comparisons with a Layout mesh allow a relative error of 1e-6, so they need this
        // flattening to match the one behind Layout. Changing the factor on one side alone would
        // break them.
        return Font_GlyphMesher::Flatten(myFace->glyph->outline, 0.0005 * myFace->units_per_EM);
    }

    // Area covered by FreeType's anti-aliased rendering of the character, in square pixels.
    double RasterArea(char32_t code, int pixels)
    {
        // A width of 0 means "same as the height". The size stays set on the face, but the
        // unscaled loads elsewhere ignore it.
        EXPECT_EQ(FT_Set_Pixel_Sizes(myFace, 0, pixels), 0);
        EXPECT_EQ(FT_Load_Char(myFace, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0);
        const FT_Bitmap& bitmap = myFace->glyph->bitmap;
        double sum = 0.0;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                // Each byte holds the coverage of one pixel from 0 to 255, so a full pixel counts
                // as 1 after the division below. Rows lie pitch bytes apart, which may be more
                // than the width.
                sum += bitmap.buffer[row * bitmap.pitch + col];
            }
        }
        return sum / 255.0;
    }

    Font_FaceInfo myInfo;
    FT_Library myLibrary = nullptr;
    FT_Face myFace = nullptr;
};

} // namespace

TEST_F(TextGlyphs, DefaultFontIsTheInstalledDejaVuSans)
{
    EXPECT_EQ(Font_FontProperties::DefaultFontName(), Base_UTF16String("DejaVu Sans"));
    EXPECT_EQ(myInfo.family, "DejaVu Sans");
    EXPECT_FALSE(myInfo.bold);
    EXPECT_FALSE(myInfo.italic);
    EXPECT_EQ(myInfo.style, "Book"); // not ExtraLight or Condensed, which share the family name
}

TEST_F(TextGlyphs, GlyphsAreFilledByTheNonzeroRuleWithTheirHoles)
{
    const std::u16string characters = u"o8\u00D8B\u00AEA%@ge4&Q\u00E4\u00B1";
    // With one em set to units_per_EM, mesh and contours share their units and compare without
    // conversion.
    const double upem = myFace->units_per_EM;
    for (char16_t c : characters) {
        SCOPED_TRACE(std::string("U+") + std::to_string(static_cast<unsigned>(c)));
        const std::vector<Font_Ring> contours = Contours(c);
        const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(DefaultFont(upem), std::u16string(1, c));
        ASSERT_FALSE(mesh.indices.empty());

        // The triangles' area is the outline's area: outer contours less holes.
        double largest = 0.0;
        for (const Font_Ring& ring : contours) {
            // The largest contour must be an outer one, so its sign shows which direction outer
            // contours have in this glyph. With areas of -100 and +16 the factor below is -1, and
            // the sum is 100 - 16 = 84.
            if (std::abs(Font_SignedArea(ring)) > std::abs(largest)) {
                largest = Font_SignedArea(ring);
            }
        }
        double outlineArea = 0.0;
        for (const Font_Ring& ring : contours) {
            outlineArea += Font_SignedArea(ring) * (largest > 0 ? 1.0 : -1.0);
        }
        // This equality needs contours that do not overlap: a shared area would count twice in the
        // sum but be filled once.
        EXPECT_NEAR(MeshArea(mesh), outlineArea, 1e-6 * outlineArea);

        // Every sample point is covered once where the outline winds about it, else never.
        std::vector<Font_Point2> outline;
        for (const Font_Ring& ring : contours) {
            outline.insert(outline.end(), ring.begin(), ring.end());
        }
        const Bounds b = BoundsOf(outline);
        const int steps = 37;
        for (int i = 0; i <= steps; ++i) {
            for (int j = 0; j <= steps; ++j) {
                // The fractions keep samples strictly inside the bounds and off regular lines: i =
                // 0 gives 0.013 / 37.03 and i = 37 gives 37.013 / 37.03, just under 1. A sample on
                // a triangle edge would count as uncovered.
                const Font_Point2 p{b.minX + (b.maxX - b.minX) * (i + 0.013) / (steps + 0.03),
                                    b.minY + (b.maxY - b.minY) * (j + 0.029) / (steps + 0.06)};
                const bool inside = Winding(contours, p) != 0;
                ASSERT_EQ(Coverage(mesh, p), inside ? 1 : 0) << "at (" << p.x << ", " << p.y << ")";
            }
        }
    }
}

TEST_F(TextGlyphs, EveryGlyphOfTheDefaultFontFillsItsOutlineArea)
{
    // Counts the glyphs really compared, so the test cannot pass by skipping nearly all of them as
    // blank.
    int filled = 0;
    // Going by glyph index also reaches glyphs that no character maps to. Here Fill is called
    // directly, without Layout.
    for (FT_Long index = 0; index < myFace->num_glyphs; ++index) {
        ASSERT_EQ(FT_Load_Glyph(myFace, static_cast<FT_UInt>(index), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const std::vector<Font_Ring> contours =
            Font_GlyphMesher::Flatten(myFace->glyph->outline, 0.0005 * myFace->units_per_EM);
        if (contours.empty()) {
            continue;
        }
        // Outer contours give the sign, as in the test above, so holes are subtracted whichever
        // way the glyph is drawn.
        double largest = 0.0;
        for (const Font_Ring& ring : contours) {
            if (std::abs(Font_SignedArea(ring)) > std::abs(largest)) {
                largest = Font_SignedArea(ring);
            }
        }
        double expected = 0.0;
        for (const Font_Ring& ring : contours) {
            expected += Font_SignedArea(ring) * (largest > 0 ? 1.0 : -1.0);
        }
        const Font_GlyphMesh mesh = Font_GlyphMesher::Fill(contours);
        double area = 0.0;
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
            const double a = TriangleArea(mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]],
                                          mesh.vertices[mesh.indices[t + 2]]);
            // Zero is allowed: a triangle of no area does no harm to the fill, while a reversed
            // one would be hidden in the sum.
            ASSERT_GE(a, 0.0) << "glyph " << index;
            area += a;
        }
        ASSERT_NEAR(area, expected, 1e-6 * std::abs(expected)) << "glyph " << index;
        ++filled;
    }
    EXPECT_GT(filled, 3000); // DejaVu Sans has some 6000 glyphs
}

TEST_F(TextGlyphs, LetterOHasAnOpenHole)
{
    const double upem = myFace->units_per_EM;
    const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(DefaultFont(upem), u"o");
    const std::vector<Font_Ring> contours = Contours(U'o');
    ASSERT_EQ(contours.size(), 2u);
    const double outer = std::max(std::abs(Font_SignedArea(contours[0])), std::abs(Font_SignedArea(contours[1])));
    // A filled hole would bring the area up to that of the outer contour, well above this limit.
    EXPECT_LT(MeshArea(mesh), 0.7 * outer);
    const Bounds b = BoundsOf(mesh.vertices);
    EXPECT_EQ(Coverage(mesh, {0.5 * (b.minX + b.maxX), 0.5 * (b.minY + b.maxY)}), 0);
    // Off the mid line, where the triangles' corners lie.
    EXPECT_EQ(Coverage(mesh, {b.minX + 0.03 * (b.maxX - b.minX), 0.53 * (b.minY + b.maxY)}), 1);
}

TEST_F(TextGlyphs, AreaAgreesWithFreeTypeRendering)
{
    // The same number serves as em size and pixel size, so both areas come out in square pixels.
    const int pixels = 200;
    for (char16_t c : std::u16string(u"o8\u00D8B@W")) {
        SCOPED_TRACE(std::string("U+") + std::to_string(static_cast<unsigned>(c)));
        const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(DefaultFont(pixels), std::u16string(1, c));
        const double raster = RasterArea(c, pixels);
        // One percent leaves room for coverage rounded to 256 levels and for curves replaced by
        // straight pieces.
        EXPECT_NEAR(MeshArea(mesh), raster, 0.01 * raster);
    }
}

TEST_F(TextGlyphs, LayoutReadsAlongXFromTheBaselineAtTheOrigin)
{
    const double upem = myFace->units_per_EM;
    ASSERT_EQ(FT_Load_Char(myFace, U'L', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    // Unscaled metrics are in font units; dividing by the em gives the values expected at size
    // 1.0.
    const double advance = myFace->glyph->metrics.horiAdvance / upem;
    const double bearing = myFace->glyph->metrics.horiBearingX / upem;
    const double height = myFace->glyph->metrics.height / upem;

    const Font_TextMesh one = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"L");
    const Bounds b1 = BoundsOf(one.vertices);
    EXPECT_NEAR(b1.minY, 0.0, 1e-12); // "L" stands on the baseline
    EXPECT_NEAR(b1.maxY, height, 1e-12);
    EXPECT_NEAR(b1.minX, bearing, 1e-12);

    const Font_TextMesh two = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"LL");
    EXPECT_EQ(two.vertices.size(), 2 * one.vertices.size());
    // The second letter must start exactly one advance after the first, so the right edge moves by
    // that amount.
    EXPECT_NEAR(BoundsOf(two.vertices).maxX, b1.maxX + advance, 1e-12);

    // Size scales every point; a line feed moves down by the face's line height.
    const Font_TextMesh big = Font_FontRegistry::Instance().Layout(DefaultFont(750.0), u"L");
    ASSERT_EQ(big.vertices.size(), one.vertices.size());
    for (std::size_t k = 0; k < one.vertices.size(); ++k) {
        // The tolerance is wider than the 1e-12 above because coordinates 750 times larger carry
        // larger rounding errors.
        EXPECT_NEAR(big.vertices[k].x, 750.0 * one.vertices[k].x, 1e-9);
        EXPECT_NEAR(big.vertices[k].y, 750.0 * one.vertices[k].y, 1e-9);
    }
    const Font_TextMesh lines = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"L\nL");
    const Bounds bl = BoundsOf(lines.vertices);
    EXPECT_NEAR(bl.minY, -static_cast<double>(myFace->height) / upem, 1e-12);
    // Unchanged right edge: the line feed also returns to x = 0, otherwise it would lie one
    // advance further right.
    EXPECT_NEAR(bl.maxX, b1.maxX, 1e-12);
}

TEST_F(TextGlyphs, NonAsciiTextDrawsRealGlyphs)
{
    const std::u16string text = u"\u00D812 \u00B10.05";
    // A missing character would draw the font's substitute glyph and still give a mesh that is not
    // empty, so its presence is checked first.
    for (char16_t c : text) {
        EXPECT_NE(FT_Get_Char_Index(myFace, c), 0u) << static_cast<unsigned>(c);
    }
    const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), text);
    EXPECT_FALSE(mesh.indices.empty());
    const Bounds b = BoundsOf(mesh.vertices);
    EXPECT_GT(b.maxX, 4.0); // nine characters of roughly half an em and more
    EXPECT_LT(b.maxX, 7.0);

    // A surrogate pair is one character (U+1D538 is in the font); an unpaired surrogate
    // draws the replacement character and leaves the next character alone.
    const Font_TextMesh pair = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"\U0001D538");
    const Font_TextMesh replaced = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"\uFFFD");
    ASSERT_FALSE(pair.indices.empty());
    EXPECT_LT(BoundsOf(pair.vertices).maxX, 1.0);
    // Different vertex counts show that the pair did not end up as a replacement character.
    EXPECT_NE(pair.vertices.size(), replaced.vertices.size());
    const std::u16string lone{char16_t(0xD800), u'A'};
    const Font_TextMesh loneMesh = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), lone);
    const Font_TextMesh expected = Font_FontRegistry::Instance().Layout(DefaultFont(1.0), u"\uFFFDA");
    EXPECT_EQ(loneMesh.vertices.size(), expected.vertices.size());
    // Had the lone surrogate swallowed the "A", its triangles would be missing here.
    EXPECT_EQ(loneMesh.indices, expected.indices);
}

TEST_F(TextGlyphs, NothingIsMadeForEmptyTextBlanksOrAnUnusableSize)
{
    struct Case
    {
        std::u16string text;
        double size;
    };
    const Case cases[] = {{u"", 1.0},
                          {u" \t\n \r", 1.0},
                          {u"A", 0.0},
                          {u"A", -2.0},
                          {u"A", std::numeric_limits<double>::quiet_NaN()},
                          {u"A", std::numeric_limits<double>::infinity()}};
    // NaN needs its own case because it compares false with every number, so a plain "size <= 0"
    // would let it through. Building the properties with these sizes must not throw either.
    for (const Case& c : cases) {
        const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(DefaultFont(c.size), c.text);
        EXPECT_TRUE(mesh.indices.empty()) << c.size;
        // Vertices without triangles would be invisible but are still not allowed.
        EXPECT_TRUE(mesh.vertices.empty()) << c.size;
    }
}
