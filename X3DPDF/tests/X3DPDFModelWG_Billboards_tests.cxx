// Tests of the billboard labels made from PMI texts whose plane faces the viewer.
#include "X3DPDFModelWG/X3DPDFModelWG_Helper.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaView/Font_FontProperties.hxx>
#include <MorvaView/VisAlgo_PMITextConverter.hxx>

#include <gtest/gtest.h>

#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

// The outline is a single line from the origin to (1, 0, 0) and holds no text, so a billboard
// element that contains it must not gain a label from it.
ModelData_PMIOutlinedComponent Outline()
{
    return ModelData_PMIOutlinedComponent(ModelData_PolyLineSet({0, 0, 0, 1, 0, 0}, {0, 1}, {0, 2}));
}

// A graphical element on a plane, with the given components.
ModelData_PMIGraphicalElement Graphical(const ModelData_Plane& plane, bool billboard,
                                        const std::vector<ModelData_PMIGraphicalElementComponent>& components)
{
    ModelData_PMIGraphicalElement element;
    // The billboard flag travels with the plane, so an element that must have no plane at all
    // cannot come from this function; the "no plane" case below builds its element by hand.
    element.SetPlane(ModelData_PMIPlane(plane, billboard));
    for (const ModelData_PMIGraphicalElementComponent& c : components) {
        element.AddComponent(c);
    }
    return element;
}

// Reuses the table the element already has and makes one only if there is none, so repeated calls
// add entries instead of replacing them.
void AddPMI(ModelData_SceneGraphElement& element, const ModelData_PMIGraphicalElement& graphical)
{
    ModelData_PMITable table = element.PMI();
    if (table.IsNull()) {
        table = ModelData_PMITable();
        // The table is attached before the entry is added below. The tests that expect labels
        // therefore also depend on the element seeing entries added to its table afterwards.
        element.SetPMI(table);
    }
    ModelData_PMIData data(Base_UTF16String("note"));
    data.SetGraphicalElement(graphical);
    table.Add(data);
}

// Neither the origin nor the normal is trivial. A label that took over the plane's axes, or lost
// its origin, would differ from the plain translation (10, 20, 30) that the tests expect.
const ModelData_Plane theTiltedPlane(ModelData_Axis3Placement(ModelData_Point(10, 20, 30), ModelData_Direction(1, 2, 3),
                                                              ModelData_Direction(0, 1, 0)));

// Places the same part the given number of times under one root, moved by 100, 200, 300 and so on
// along x. With these distinct offsets, a label that picked up an instance's translation would
// show it, for example as x = 110 instead of 10.
ModelData_Model ModelWithPart(const ModelData_Part& part, int instances)
{
    ModelData_Model model;
    ModelData_Assembly root(Base_UTF16String("root"));
    for (int k = 0; k < instances; ++k) {
        root.AddInstance(part, ModelData_Transformation(ModelData_Vector(100.0 * (k + 1), 0, 0)));
    }
    model.AddRoot(root);
    return model;
}

// Checks one label: the fixed names of the instance and its part, one triangulated representation
// that is not empty, and the colour. The ASSERT lines guard the calls after them, but a failed one
// returns only from this function and the calling test goes on.
void ExpectLabel(const ModelData_Instance& instance, const ModelData_Color& color)
{
    EXPECT_EQ(instance.Name(), Base_UTF16String("BillboardInstance"));
    const ModelData_Part part(instance.Reference());
    ASSERT_FALSE(part.IsNull());
    EXPECT_EQ(part.Name(), Base_UTF16String("BILLBOARD_LABEL_"));
    ASSERT_EQ(part.PolyRepresentations().size(), 1u);
    EXPECT_GT(part.PolyRepresentations().front().NumberOfTriangles(), 0u);
    ASSERT_FALSE(part.Appearance().IsNull());
    EXPECT_EQ(part.Appearance().Color(), color);
}

} // namespace

TEST(X3DPDFModelWG_Billboards, TwoTextsAndAnOutlineGiveTwoLabels)
{
    const ModelData_Color red(1.f, 0.f, 0.f);
    // The alpha of 0.5 makes the colour comparison cover transparency as well as the three
    // channels.
    const ModelData_Color blue(0.f, 0.f, 1.f, 0.5f);
    ModelData_Part part(Base_UTF16String("bracket"));
    AddPMI(part, Graphical(theTiltedPlane, true,
                           {ModelData_PMITextComponent(Base_UTF16String(u"\u00D812 \u00B10.05"), 0.01f, red), Outline(),
                            ModelData_PMITextComponent(Base_UTF16String("R5"), 0.01f, blue)}));
    ModelData_Assembly labels(Base_UTF16String("Billboards"));
    X3DPDFModelWG_Helper::PrepareBillboards(ModelWithPart(part, 1), labels);
    ASSERT_EQ(labels.NumberOfInstances(), 2u);
    ExpectLabel(labels.Instances()[0], red);
    ExpectLabel(labels.Instances()[1], blue);
}

// Each part fails for a different reason, and the total must still be zero, so a label from any
// one of them breaks the test.
TEST(X3DPDFModelWG_Billboards, ElementsWithoutBillboardTextAddNothing)
{
    const ModelData_PMITextComponent text(Base_UTF16String("A"), 0.01f);
    ModelData_Part noPMI(Base_UTF16String("plain"));
    ModelData_Part notBillboard(Base_UTF16String("flat"));
    // The texts are drawable and the plane is set; just the billboard flag is missing.
    AddPMI(notBillboard, Graphical(theTiltedPlane, false, {text, text}));
    ModelData_Part noGraphics(Base_UTF16String("semantic only"));
    {
        ModelData_PMITable table;
        // The entry has a name but no graphical element is ever set on it.
        table.Add(ModelData_PMIData(Base_UTF16String("tolerance")));
        noGraphics.SetPMI(table);
    }
    ModelData_Part noPlane(Base_UTF16String("no plane"));
    {
        // Built without Graphical() so that SetPlane is not called.
        ModelData_PMIGraphicalElement graphical;
        graphical.AddComponent(text);
        AddPMI(noPlane, graphical);
    }
    ModelData_Part nothingDrawn(Base_UTF16String("blank"));
    // The plane is a billboard here, so the components decide: a text of one space, a text of size
    // zero, an outline and a triangle, none of which gives label geometry.
    AddPMI(nothingDrawn, Graphical(theTiltedPlane, true,
                                   {ModelData_PMITextComponent(Base_UTF16String(" "), 0.01f),
                                    ModelData_PMITextComponent(Base_UTF16String("A"), 0.0f), Outline(),
                                    ModelData_PMITriangulatedComponent(ModelData_IndexedTriangleSet(
                                        {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}))}));

    ModelData_Model model;
    ModelData_Assembly root(Base_UTF16String("root"));
    for (const ModelData_Part& p : {noPMI, notBillboard, noGraphics, noPlane, nothingDrawn}) {
        root.AddInstance(p);
    }
    model.AddRoot(root);
    ModelData_Assembly labels(Base_UTF16String("Billboards"));
    X3DPDFModelWG_Helper::PrepareBillboards(model, labels);
    EXPECT_EQ(labels.NumberOfInstances(), 0u);

    // A model without roots is accepted too and leaves the assembly as it was.
    X3DPDFModelWG_Helper::PrepareBillboards(ModelData_Model(), labels);
    EXPECT_EQ(labels.NumberOfInstances(), 0u);
}

// The part sits at x = 100, 200 and 300, but its PMI is converted once, not once per instance.
TEST(X3DPDFModelWG_Billboards, PartInstancedThreeTimesIsLabelledOnce)
{
    ModelData_Part part(Base_UTF16String("bolt"));
    AddPMI(part, Graphical(theTiltedPlane, true, {ModelData_PMITextComponent(Base_UTF16String("M8"), 0.01f)}));
    ModelData_Assembly labels(Base_UTF16String("Billboards"));
    X3DPDFModelWG_Helper::PrepareBillboards(ModelWithPart(part, 3), labels);
    ASSERT_EQ(labels.NumberOfInstances(), 1u);
    // The translation is the plane's origin in the part's own coordinates: the instances'
    // translations above the part are not applied, nor the plane's tilted axes.
    EXPECT_EQ(labels.Instances()[0].Transformation(), ModelData_Transformation(ModelData_Vector(10, 20, 30)));
}

// The part itself has no PMI. One label comes from the assembly and one from the instance, so the
// total of 2 shows that both kinds of element are visited.
TEST(X3DPDFModelWG_Billboards, AssembliesAndInstancesCarryLabelsToo)
{
    ModelData_Part part(Base_UTF16String("p"));
    ModelData_Assembly sub(Base_UTF16String("sub"));
    ModelData_Instance instance = sub.AddInstance(part, Base_UTF16String("i"));
    AddPMI(sub, Graphical(theTiltedPlane, true, {ModelData_PMITextComponent(Base_UTF16String("S"), 0.01f)}));
    AddPMI(instance, Graphical(theTiltedPlane, true, {ModelData_PMITextComponent(Base_UTF16String("I"), 0.01f)}));
    ModelData_Model model;
    model.AddRoot(sub);
    ModelData_Assembly labels(Base_UTF16String("Billboards"));
    X3DPDFModelWG_Helper::PrepareBillboards(model, labels);
    EXPECT_EQ(labels.NumberOfInstances(), 2u);
}

TEST(X3DPDFModelWG_Billboards, LabelIsTheTextAtFontSizeTimes1500InTheLocalPlane)
{
    // No colour is given, so the label is expected to have the default ModelData_Color.
    const ModelData_PMITextComponent text(Base_UTF16String("0.5"), 0.5f);
    ModelData_Part part(Base_UTF16String("p"));
    AddPMI(part, Graphical(theTiltedPlane, true, {text}));
    ModelData_Assembly labels(Base_UTF16String("Billboards"));
    // Labels are appended: what the assembly held stays.
    labels.AddInstance(ModelData_Part(Base_UTF16String("already there")));
    // Called on a single element rather than through PrepareBillboards, which takes a whole model.
    X3DPDFModelWG_Helper::ConvertBillboards(part, labels);
    ASSERT_EQ(labels.NumberOfInstances(), 2u);
    const ModelData_Instance label = labels.Instances()[1];
    ExpectLabel(label, ModelData_Color());

    // The same geometry as the text drawn at size 750 on the plane z = 0 through the origin.
    ModelData_PolyRepresentation expected;
    // The size is 0.5 * 1500 = 750. The font name, aspect and strictness must equal those used for
    // the label, since the coordinates and indices are compared exactly below.
    VisAlgo_PMITextConverter::ConvertPMITextComponentToPolyRep(
        text, ModelData_Plane(ModelData_Point(0, 0, 0), ModelData_Direction(0, 0, 1)), expected,
        Font_FontProperties(750.0, Font_FontProperties::DefaultFontName(), Font_FontProperties::FontAspect_Regular,
                            Font_FontProperties::FontStrictLevel_Any));
    const ModelData_IndexedTriangleSet got(ModelData_Part(label.Reference()).PolyRepresentations().front().Sets().front());
    const ModelData_IndexedTriangleSet want(expected.Sets().front());
    EXPECT_EQ(got.Coordinates(), want.Coordinates());
    EXPECT_EQ(got.Indices(), want.Indices());
    // Coordinates are stored as x, y, z triples, so index 2 and each third one after it is a z
    // value. They must be exactly zero: the label lies flat and its place comes from the
    // instance's translation alone.
    for (std::size_t k = 2; k < got.Coordinates().size(); k += 3) {
        ASSERT_EQ(got.Coordinates()[k], 0.0f);
    }
    EXPECT_EQ(label.Transformation(), ModelData_Transformation(ModelData_Vector(10, 20, 30)));
}
