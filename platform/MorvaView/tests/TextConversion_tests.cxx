// Tests of the conversion of PMI text components into triangle sets on a plane.
#include "text/Font_FontRegistry.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaView/VisAlgo_PMITextConverter.hxx>

#include <gtest/gtest.h>

#include <cmath>

using namespace morva;
using namespace morva::internal;

namespace {

Font_FontProperties Font(double size)
{
    return Font_FontProperties(size, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Regular,
                               Font_FontProperties::FontStrictLevel_Any);
}

// The tests below expect layout x and y to arrive unchanged as world x and y on this plane, with z
// = 0.
const ModelData_Plane theLocalPlane(ModelData_Point(0, 0, 0), ModelData_Direction(0, 0, 1));

// Records a failure and returns a null set instead of stopping, since gtest's ASSERT macros need a
// void function. Callers therefore check the result with ASSERT_FALSE(set.IsNull()) before reading
// from it.
ModelData_IndexedTriangleSet OnlySet(const ModelData_PolyRepresentation& rep)
{
    EXPECT_FALSE(rep.IsNull());
    if (rep.IsNull() || rep.Sets().size() != 1) {
        ADD_FAILURE() << "expected exactly one set";
        return ModelData_IndexedTriangleSet();
    }
    // Building the handle from the general set works as a checked cast: it is null when the set is
    // of another kind, which the next line reports.
    const ModelData_IndexedTriangleSet set(rep.Sets().front());
    EXPECT_FALSE(set.IsNull()) << "the set is not a triangle set";
    return set;
}

// Each triangle's normal, from its corners, against the expected front direction.
void ExpectFacing(const ModelData_IndexedTriangleSet& set, double nx, double ny, double nz)
{
    // An ASSERT in here leaves only this helper; the calling test carries on after it.
    const std::vector<float>& c = set.Coordinates();
    const std::vector<std::int32_t>& idx = set.Indices();
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        const float* a = &c[3 * idx[t]];
        const float* b = &c[3 * idx[t + 1]];
        const float* d = &c[3 * idx[t + 2]];
        // One operand is widened first, so the subtraction runs in double and adds no
        // single-precision rounding of its own.
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(d[0]) - a[0], double(d[1]) - a[1], double(d[2]) - a[2]};
        // Cross product of two edges, left unnormalised because only its sign against the expected
        // direction matters. Corners (0,0), (1,0), (0,1) in the z = 0 plane give (0, 0, 1), so a
        // dot product of 1 with +z; swapping the last two gives -1 and fails. A triangle of zero
        // area gives 0 and passes.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        ASSERT_GE(n[0] * nx + n[1] * ny + n[2] * nz, 0.0) << "triangle " << t / 3 << " faces away";
    }
}

} // namespace

TEST(TextConversion, ComponentTextBecomesOneTriangleSetInTheLocalPlane)
{
    // The expected coordinates come from the font size of 750 alone; the component's 0.5f plays no
    // part in them.
    const ModelData_PMITextComponent component(Base_UTF16String(u"\u00D812 \u00B10.05"), 0.5f);
    ModelData_PolyRepresentation rep;
    VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(component, theLocalPlane, rep, Font(750.0));
    const ModelData_IndexedTriangleSet set = OnlySet(rep);
    ASSERT_FALSE(set.IsNull());

    // The same triangles as the layout, z = 0, every normal +z, all facing +z.
    const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(Font(750.0), u"\u00D812 \u00B10.05");
    // This has to be an ASSERT: the loop below indexes the set by the layout's vertex count and
    // would read past the end if the set were shorter.
    ASSERT_EQ(set.NumberOfVertices(), mesh.vertices.size());
    // Equal index lists mean the converter must keep the layout's vertex order and winding, not
    // merely produce the same shape.
    EXPECT_EQ(set.Indices(), mesh.indices);
    EXPECT_EQ(rep.NumberOfTriangles(), mesh.indices.size() / 3);
    ASSERT_EQ(set.Normals().size(), 3 * mesh.vertices.size());
    for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
        EXPECT_FLOAT_EQ(set.Coordinates()[3 * k], static_cast<float>(mesh.vertices[k].x));
        EXPECT_FLOAT_EQ(set.Coordinates()[3 * k + 1], static_cast<float>(mesh.vertices[k].y));
        EXPECT_EQ(set.Coordinates()[3 * k + 2], 0.0f);
        EXPECT_EQ(set.Normals()[3 * k + 2], 1.0f);
    }
    ExpectFacing(set, 0, 0, 1);
}

TEST(TextConversion, TextIsDrawnOnATiltedPlaneFromItsLocation)
{
    // The two directions are perpendicular (their dot product is 0), and neither the location nor
    // the axes match the world frame, so a swapped axis or a forgotten offset shows up in the
    // coordinates.
    const ModelData_Axis3Placement frame(ModelData_Point(10, 20, 30), ModelData_Direction(1, 1, 0),
                                         ModelData_Direction(0, 0, 1));
    const ModelData_Plane plane(frame);
    ModelData_PolyRepresentation rep;
    ASSERT_TRUE(VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String("o8"), plane, rep, Font(2.0)));
    const ModelData_IndexedTriangleSet set = OnlySet(rep);
    ASSERT_FALSE(set.IsNull());
    const Font_TextMesh mesh = Font_FontRegistry::Instance().Layout(Font(2.0), u"o8");
    ASSERT_EQ(set.NumberOfVertices(), mesh.vertices.size());
    const ModelData_Direction y = frame.YDirection();
    for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
        const Font_Point2& v = mesh.vertices[k];
        // Each expected coordinate is location + v.x * XDirection + v.y * YDirection, written out
        // per component. The tolerance is absolute: floats near 30 are about 2e-6 apart, so 1e-4
        // leaves room for rounding but not for a misplaced glyph.
        EXPECT_NEAR(set.Coordinates()[3 * k], 10 + v.x * frame.XDirection().X() + v.y * y.X(), 1e-4);
        EXPECT_NEAR(set.Coordinates()[3 * k + 1], 20 + v.x * frame.XDirection().Y() + v.y * y.Y(), 1e-4);
        EXPECT_NEAR(set.Coordinates()[3 * k + 2], 30 + v.x * frame.XDirection().Z() + v.y * y.Z(), 1e-4);
    }
    ExpectFacing(set, frame.Axis().X(), frame.Axis().Y(), frame.Axis().Z());
}

TEST(TextConversion, NullRepresentationStaysNullWhenNothingIsDrawn)
{
    struct Case
    {
        const char* text;
        double size;
    };
    // Empty text, text of blanks and line breaks only, and zero or negative sizes all count as
    // nothing to draw, not as errors. Each case gets a fresh null representation, so one case
    // cannot hide the result of another.
    const Case cases[] = {{"", 10.0}, {"  \n ", 10.0}, {"A", 0.0}, {"A", -1.0}};
    for (const Case& c : cases) {
        ModelData_PolyRepresentation rep;
        VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(
            ModelData_PMITextComponent(Base_UTF16String(c.text), 1.0f), theLocalPlane, rep, Font(c.size));
        EXPECT_TRUE(rep.IsNull()) << "\"" << c.text << "\" at size " << c.size;
    }
    // A representation that exists keeps its sets and gets one more per drawn text.
    ModelData_PolyRepresentation rep = ModelData_PolyRepresentation::Create();
    // "A" adds the first set, the empty string returns false and adds none, and "B" adds the
    // second, hence the count of 2.
    VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String("A"), theLocalPlane, rep, Font(1.0));
    EXPECT_FALSE(VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String(""), theLocalPlane, rep, Font(1.0)));
    VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String("B"), theLocalPlane, rep, Font(1.0));
    EXPECT_EQ(rep.Sets().size(), 2u);
}

// All three calls share one null representation, so the final check shows that none of them
// created it before throwing. The size 1e40 is valid as a double but lies beyond the largest
// float, about 3.4e38, so the scaled glyph points cannot be stored as coordinates.
TEST(TextConversion, BadArgumentsAreErrors)
{
    ModelData_PolyRepresentation rep;
    // A default-constructed plane raises an exception, whereas empty text merely returns false.
    EXPECT_THROW(VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String("A"), ModelData_Plane(), rep, Font(1.0)),
                 BaseError_InvalidArgument);
    EXPECT_THROW(VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(ModelData_PMITextComponent(), theLocalPlane,
                                                                            rep, Font(1.0)),
                 BaseError_InvalidArgument);
    // Glyph points beyond single precision.
    EXPECT_THROW(VisAlgo_PMITextConverter::ConvertTextToPolyRep(Base_UTF16String("A"), theLocalPlane, rep, Font(1e40)),
                 BaseError_InvalidArgument);
    EXPECT_TRUE(rep.IsNull());
}
