// Model handles, merging, the scene-graph walk and the unique visitor.
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morva;

namespace {

// Builds small product models in memory and checks what handles share, what a merge copies, which
// callbacks a walk makes and which input is refused. TrianglePart supplies parts with real
// geometry, and Recorder turns a walk into a list of strings, so that order and nesting can be
// compared in one assertion. The PMI and deep-chain tests use small local visitors instead, which
// gather text or counts.
ModelData_Part TrianglePart(const char* name)
{
    ModelData_Part part(name);
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    return part;
}

// Records the walk as text.
class Recorder : public ModelData_Model::ElementVisitor
{
public:
    std::vector<std::string> log;
    void operator()(const ModelData_Part& p) override { log.push_back("part " + p.Name().ToStdString()); }
    // Returning true makes the walk descend. The matching "leave" entry then closes the level in
    // the log.
    bool VisitEnter(const ModelData_Assembly& a) override
    {
        log.push_back("enter " + a.Name().ToStdString());
        return true;
    }
    void VisitLeave(const ModelData_Assembly& a) override { log.push_back("leave " + a.Name().ToStdString()); }
};

} // namespace

TEST(ModelData_Model, HandlesShareAndMergeLeavesTheSourceAlone)
{
    ModelData_Model source("source");
    ModelData_Assembly root("root");
    root.AddInstance(TrianglePart("p"), ModelData_Transformation(ModelData_Vector(1, 2, 3)), "i");
    source.AddRoot(root);

    ModelData_Model copy;
    copy.Merge(source);
    // Added after the merge, so the two counts below differ if the root lists are separate: 1 in
    // the source, 2 in the copy.
    copy.AddRoot(ModelData_Assembly("Billboards"));
    EXPECT_EQ(source.NumberOfRoots(), 1u);
    EXPECT_EQ(copy.NumberOfRoots(), 2u);
    EXPECT_EQ(copy.Roots()[0], source.Roots()[0]); // the content is shared
    // Merging a model into itself must neither double its roots to 4 nor lose them.
    copy.Merge(copy);
    EXPECT_EQ(copy.NumberOfRoots(), 2u);

    // Unlike Merge, copying the handle gives a second name for the same model, so a rename through
    // one shows through the other.
    ModelData_Model alias = source;
    alias.SetName("renamed");
    EXPECT_EQ(source.Name().ToStdString(), "renamed");
    EXPECT_TRUE(ModelData_Model().IsEmpty());
}

TEST(ModelData_Model, WalkVisitsInOrderAndUniqueVisitorLetsEachElementThroughOnce)
{
    ModelData_Part bolt = TrianglePart("bolt");
    ModelData_Assembly sub("sub");
    sub.AddInstance(bolt);
    ModelData_Assembly root("root");
    // The same sub is placed twice and bolt is also placed directly under root, so bolt is
    // reachable by three paths.
    root.AddInstance(sub);
    root.AddInstance(sub);
    root.AddInstance(bolt);
    ModelData_Model model;
    model.AddRoot(root);

    Recorder all;
    model.Accept(all);
    // A plain visitor sees one visit per path: sub twice and bolt three times.
    EXPECT_EQ(all.log, (std::vector<std::string>{"enter root", "enter sub", "part bolt", "leave sub", "enter sub",
                                                 "part bolt", "leave sub", "part bolt", "leave root"}));
    Recorder once;
    ModelData_SceneGraphElementUniqueVisitor unique(once);
    model.Accept(unique);
    // The second sub is dropped with both its enter and its leave, and the bolt directly under
    // root is dropped because it was already met inside the first sub.
    EXPECT_EQ(once.log, (std::vector<std::string>{"enter root", "enter sub", "part bolt", "leave sub", "leave root"}));
}

TEST(ModelData_Model, AnAssemblyCannotHoldItself)
{
    ModelData_Assembly outer("outer");
    ModelData_Assembly inner("inner");
    outer.AddInstance(inner);
    EXPECT_THROW(outer.AddInstance(outer), BaseError_InvalidArgument);
    // outer already holds inner, so this would close the loop outer, inner, outer, and a
    // depth-first walk would not end.
    EXPECT_THROW(inner.AddInstance(outer), BaseError_InvalidArgument); // through another level
    EXPECT_THROW(inner.AddInstance(ModelData_Instance(outer, ModelData_Transformation())), BaseError_InvalidArgument);
    inner.AddInstance(ModelData_Part("p"));
    // A count of 1 shows that the two refused calls above left nothing behind in inner.
    EXPECT_EQ(inner.NumberOfInstances(), 1u);
}

TEST(ModelData_PolyRepresentation, RejectsInconsistentArrays)
{
    EXPECT_THROW(ModelData_IndexedTriangleSet({0, 0, 0}, {0, 0, 1}), BaseError_InvalidArgument); // index 1 of 1 vertex
    // Two coordinates cannot make up one xyz vertex, even with no triangles to use it.
    EXPECT_THROW(ModelData_IndexedTriangleSet({0, 0}, {}), BaseError_InvalidArgument);
    EXPECT_THROW(ModelData_IndexedTriangleSet({0, 0, 0}, {0, 0, 0}, {1, 0}), BaseError_InvalidArgument);
    // The 3 in the last array lies beyond the two indices given.
    EXPECT_THROW(ModelData_PolyLineSet({0, 0, 0, 1, 1, 1}, {0, 1}, {0, 3}), BaseError_InvalidArgument);
    EXPECT_TRUE(ModelData_PolyRepresentation().IsNull());
    // With the last array left out, the whole index list counts as one polyline.
    ModelData_PolyLineSet line({0, 0, 0, 1, 1, 1}, {0, 1});
    EXPECT_EQ(line.NumberOfPolylines(), 1u);
}

TEST(ModelData_PMI, TableIteratorAndComponentVisitor)
{
    ModelData_PMIGraphicalElement element;
    element.SetPlane(ModelData_PMIPlane(ModelData_Plane(ModelData_Point(10, 20, 30), ModelData_Direction(0, 1, 1)), true));
    element.AddComponent(ModelData_PMITextComponent("A", 0.5f, ModelData_Color(1, 0, 0)));
    element.AddComponent(ModelData_PMIOutlinedComponent(ModelData_PolyLineSet({0, 0, 0, 1, 0, 0}, {0, 1})));
    element.AddComponent(ModelData_PMITextComponent("B", 1.f));
    ModelData_PMIData data("note");
    data.SetGraphicalElement(element);
    ModelData_PMITable table;
    // The entry without graphics comes first, so the loop below must cope with a null graphical
    // element before it reaches a filled one.
    table.Add(ModelData_PMIData("no graphics"));
    table.Add(data);

    ModelData_Part part("p");
    EXPECT_TRUE(part.PMI().IsNull());
    part.SetPMI(table);

    struct Texts : ModelData_PMIGraphicalElementComponentVoidVisitor
    {
        std::string seen;
        using ModelData_PMIGraphicalElementComponentVoidVisitor::operator();
        // Handles text components alone. The using-declaration keeps the base's other overloads
        // visible, which this override would otherwise hide, and the outlined component goes to
        // one of those.
        void operator()(const ModelData_PMITextComponent& t) override { seen += t.Text().ToStdString(); }
    } texts;

    std::vector<bool> hasGraphics;
    // The loop header has no increment because Next() both returns the entry and moves on. Calling
    // it twice in one pass would skip an entry.
    for (ModelData_PMITable::PMIDataIterator it(part.PMI()); it.HasNext();) {
        ModelData_PMIData d = it.Next();
        hasGraphics.push_back(!d.GraphicalElement().IsNull());
        if (!d.GraphicalElement().IsNull()) {
            EXPECT_TRUE(d.GraphicalElement().Plane().IsBillboard());
            const auto location = d.GraphicalElement().Plane().Plane().Position().Location();
            EXPECT_EQ(location.Y(), 20.0);
            d.GraphicalElement().Accept(texts);
        }
    }
    EXPECT_EQ(hasGraphics, (std::vector<bool>{false, true}));
    // The outlined component between the two texts adds nothing, and the texts arrive in the order
    // they were added.
    EXPECT_EQ(texts.seen, "AB");
}

TEST(ModelData_Model, DeepSceneGraphsAreWalkedWithoutExhaustingTheStack)
{
    // A chain of 200,000 nested assemblies, as a damaged or crafted file could give.
    ModelData_Assembly inner("level");
    inner.AddInstance(TrianglePart("leaf"));
    // Builds the chain from the leaf upwards: each pass wraps the current top in a new assembly,
    // then makes that the top. A walk that recursed would need a stack frame or more per level.
    for (int i = 0; i < 200000; ++i) {
        ModelData_Assembly outer("level");
        outer.AddInstance(inner);
        inner = outer;
    }
    ModelData_Model model;
    model.AddRoot(inner);
    // Counts instead of logging, as a Recorder would store over 400,000 strings here.
    struct Count : ModelData_Model::ElementVisitor
    {
        std::size_t parts = 0, assemblies = 0, leaves = 0;
        void operator()(const ModelData_Part&) override { ++parts; }
        bool VisitEnter(const ModelData_Assembly&) override { ++assemblies; return true; }
        void VisitLeave(const ModelData_Assembly&) override { ++leaves; }
    } count;
    model.Accept(count);
    EXPECT_EQ(count.parts, 1u);
    // The 200,000 wrappers plus the innermost assembly that holds the leaf.
    EXPECT_EQ(count.assemblies, 200001u);
    EXPECT_EQ(count.leaves, 200001u);
}
