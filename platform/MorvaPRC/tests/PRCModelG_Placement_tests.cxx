// Placements of converted PRC geometry: nested coordinate systems and product occurrences
// compose parent after child, and normals turn with a placement but do not move with it.
// The fixture is made in code: a translated parent over a quarter-turned child.
#include "PRCTestHelpers.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace morva;
using namespace morva::internal;

namespace {

using Vec3 = std::array<double, 3>;

// Row by row, the translation in the last column.
PRCSchema_Transformation Translation(double x, double y, double z)
{
    // Entry 4 * row + column, so 3, 7 and 11 are the last column of the first three rows. The
    // other entries keep their defaults, which must form the identity here and in
    // QuarterTurnAboutZ.
    PRCSchema_Transformation t;
    t.Matrix[3] = x;
    t.Matrix[7] = y;
    t.Matrix[11] = z;
    return t;
}

// A quarter turn about z: x goes to y, y to -x.
PRCSchema_Transformation QuarterTurnAboutZ()
{
    PRCSchema_Transformation t;
    // Checked on (1, 0, 0): the first row gives 0 and the second gives 1, hence (0, 1, 0).
    t.Matrix[0] = 0;
    t.Matrix[1] = -1;
    t.Matrix[4] = 1;
    t.Matrix[5] = 0;
    return t;
}

PRCSchema_RI_RepresentationItem CoordinateSystem(const PRCSchema_Transformation& t)
{
    PRCSchema_RI_RepresentationItem system;
    system.Type = PRCSchema_Type::RI_CoordinateSystem;
    // The matrix is accompanied by a flag that says it is present; set both together.
    system.HasTransformation = true;
    system.Transformation = t;
    return system;
}

// One triangle with the corners (1, 0, 0), (0, 0, 0), (0, 0, 1), every normal along x.
PRCSchema_TESS_Tessellation Triangle()
{
    PRCSchema_TESS_Tessellation t;
    // The corners differ from one another, so a swapped order shows up in the comparison, and the
    // one on the z axis must keep its height through the turn.
    t.Positions = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    t.Normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    t.Triangles = {0, 1, 2};
    return t;
}

// The world positions and normals of every triangle set, through the instances above it.
struct WorldGeometry : ModelData_Model::ElementVisitor
{
    bool VisitEnter(const ModelData_Instance& instance) override
    {
        // The top of the stack is the product of all placements above the current element. The
        // parent stands on the left, so the instance's own transformation acts on a point first:
        // translation * turn turns, then moves.
        Stack.push_back(Stack.back() * instance.Transformation());
        return true;
    }
    // Undoes the push made on entry; otherwise the next sibling would inherit this instance's
    // placement.
    void VisitLeave(const ModelData_Instance&) override { Stack.pop_back(); }
    void operator()(const ModelData_Part& part) override
    {
        for (const auto& rep : part.PolyRepresentations()) {
            for (const auto& set : rep.Sets()) {
                // Every set is taken as a triangle set, which holds for these fixtures of a single
                // triangle.
                const ModelData_IndexedTriangleSet triangles(set);
                const std::vector<float>& p = triangles.Coordinates();
                const std::vector<float>& n = triangles.Normals();
                for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
                    const ModelData_Point w = Stack.back().Apply(ModelData_Point(p[i], p[i + 1], p[i + 2]));
                    Positions.push_back({w.X(), w.Y(), w.Z()});
                }
                for (std::size_t i = 0; i + 2 < n.size(); i += 3) {
                    // Only the linear part is applied to a direction. With Apply, the normal (1,
                    // 0, 0) would end at (100, 1, 0) instead of (0, 1, 0).
                    const ModelData_Vector w = Stack.back().ApplyLinear(ModelData_Vector(n[i], n[i + 1], n[i + 2]));
                    Normals.push_back({w.X(), w.Y(), w.Z()});
                }
            }
        }
    }
    // Starting with the identity means back() is valid even for a part that has no instance above
    // it.
    std::vector<ModelData_Transformation> Stack{ModelData_Transformation()};
    std::vector<Vec3> Positions;
    std::vector<Vec3> Normals;
};

WorldGeometry Convert(PRCBase_Model& parsed)
{
    // The model ends with this function; the result stays usable because the visitor stores plain
    // numbers of its own.
    ModelData_Model model = test::ConvertParsed(parsed);
    WorldGeometry world;
    model.Accept(world);
    return world;
}

void ExpectNear(const std::vector<Vec3>& got, const std::vector<Vec3>& expected, const char* what)
{
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the calling test still goes on to its next comparison.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // Neighbouring floats near 100 lie about 7.6e-6 apart, so this tolerance allows little
            // more than one such step.
            EXPECT_NEAR(got[i][k], expected[i][k], 1e-5) << what << " " << i << " coordinate " << k;
        }
    }
}

// Turned first, then moved: (1, 0, 0) -> (0, 1, 0) -> (100, 1, 0); the normals along y.
const std::vector<Vec3> thePlacedCorners = {{100, 1, 0}, {100, 0, 0}, {100, 0, 1}};
const std::vector<Vec3> thePlacedNormals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};

TEST(PRCModelG_Placement, ItemInATranslatedSetIsTurnedThenMoved)
{
    PRCBase_Model parsed;
    PRCSchema_ASM_FileStructure& fs = parsed.AddFileStructure();
    // The order matters to the biased indices below: 1 is the translation, 2 the quarter turn.
    fs.CoordinateSystems = {CoordinateSystem(Translation(100, 0, 0)), CoordinateSystem(QuarterTurnAboutZ())};
    fs.Tessellations = {Triangle()};
    PRCSchema_RI_RepresentationItem child;
    child.BiasedLocalCoordinateSystemIndex = 2;
    child.BiasedTessellationIndex = 1;
    PRCSchema_RI_RepresentationItem set;
    set.Type = PRCSchema_Type::RI_Set;
    set.BiasedLocalCoordinateSystemIndex = 1;
    // The braces copy the child, so it must be complete before this line; the same goes for the
    // set when it is put into the part.
    set.Items = {child};
    fs.Parts.resize(1);
    fs.Parts[0].FileStructure = &fs;
    fs.Parts[0].Name = "Bracket";
    fs.Parts[0].Items = {set};
    // The root occurrence has no location, so the whole placement has to come from the two
    // coordinate systems.
    PRCSchema_ASM_ProductOccurrence root;
    root.FileStructure = &fs;
    root.Name = "Root";
    root.BiasedPartIndex = 1;
    fs.ProductOccurrences = {root};
    fs.BiasedRootProductOccurrence = 1;

    const WorldGeometry world = Convert(parsed);
    // The wrong order would be plain to see: moved first, (1, 0, 0) becomes (101, 0, 0) and then
    // turns to (0, 101, 0) instead of (100, 1, 0).
    ExpectNear(world.Positions, thePlacedCorners, "position");
    ExpectNear(world.Normals, thePlacedNormals, "normal");
}

TEST(PRCModelG_Placement, OccurrenceUnderATranslatedOccurrenceIsTurnedThenMoved)
{
    PRCBase_Model parsed;
    PRCSchema_ASM_FileStructure& fs = parsed.AddFileStructure();
    fs.Tessellations = {Triangle()};
    // The item names no coordinate system, so here the placement comes from the occurrences alone.
    PRCSchema_RI_RepresentationItem item;
    item.BiasedTessellationIndex = 1;
    fs.Parts.resize(1);
    fs.Parts[0].FileStructure = &fs;
    fs.Parts[0].Name = "Bracket";
    fs.Parts[0].Items = {item};
    PRCSchema_ASM_ProductOccurrence parent, child;
    parent.Index = 0;
    parent.FileStructure = &fs;
    parent.Name = "Moved";
    parent.HasLocation = true;
    parent.Location = Translation(100, 0, 0);
    // Children count from zero, so this 1 is the second occurrence, while the child's
    // BiasedPartIndex of 1 below is the first part.
    parent.Children = {1};
    child.Index = 1;
    child.FileStructure = &fs;
    child.Name = "Turned";
    child.HasLocation = true;
    child.Location = QuarterTurnAboutZ();
    child.BiasedPartIndex = 1;
    // The positions in this list must match the Index values and the parent's Children entry.
    fs.ProductOccurrences = {parent, child};
    fs.BiasedRootProductOccurrence = 1;

    const WorldGeometry world = Convert(parsed);
    // The expected values are those of the item test: the same two placements must give the same
    // result whether they sit on items or on occurrences.
    ExpectNear(world.Positions, thePlacedCorners, "position");
    ExpectNear(world.Normals, thePlacedNormals, "normal");
}

} // namespace
