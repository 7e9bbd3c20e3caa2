// Converts a parsed PRC model into the core's product model while the model accepts its visitor.
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>

#include "brep/PRCBrep_Extent.hxx"
#include "brep/PRCBrep_Mesher.hxx"

#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Appearance.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_Transformation.hxx>

#include <cmath>
#include <optional>

namespace morva {
namespace internal {

namespace {

// The source matrix is row-major, so entry (row, column) sits at row * 4 + column and the
// translation comes from elements 3, 7 and 11. The bottom row is not carried over, because the
// result is filled with three rows of four values.
ModelData_Transformation ToTransformation(const PRCSchema_Transformation& t)
{
    ModelData_Transformation result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            result.SetValue(row, column, t.Matrix[row * 4 + column]);
        }
    }
    return result;
}

// Writers leave rounding noise in placements that are meant to be identities.
bool IsIdentity(const PRCSchema_Transformation& t)
{
    // Binding a reference to a member of the temporary keeps that temporary alive until the
    // function returns. The default-constructed transformation serves as the identity here, and
    // ConvertPart starts its items from the same value.
    const auto& identity = PRCSchema_Transformation().Matrix;
    for (std::size_t i = 0; i < 16; ++i) {
        // The tolerance is absolute and covers the translation too: an offset of 1e-10 still
        // counts as identity, an offset of 1e-8 does not.
        if (std::abs(t.Matrix[i] - identity[i]) > 1e-9) {
            return false;
        }
    }
    return true;
}

// The colour of a style index of a file structure, if it has one.
std::optional<ModelData_Color> StyleColor(const PRCSchema_ASM_FileStructure& fs, std::uint32_t biasedStyle)
{
    const PRCSchema_GRAPH_Style* style = fs.Style(biasedStyle);
    PRCSchema_GRAPH_RgbColor rgb;
    double alpha = 1.0;
    // A missing style and a style without a colour both end as nullopt, so a caller can keep
    // whatever colour it already had.
    if (style == nullptr || !fs.StyleColor(*style, rgb, alpha)) {
        return std::nullopt;
    }
    return ModelData_Color(static_cast<float>(rgb.Red), static_cast<float>(rgb.Green), static_cast<float>(rgb.Blue),
                           static_cast<float>(alpha));
}

// Collects the geometry of one part by walking its item tree. Sets and SetColors run in parallel:
// entry i of one belongs to entry i of the other, so code that adds a set must also push its
// colour, even an empty one. ConvertPart reads both lists afterwards to choose between a part
// appearance and vertex colours. The file structure is held by reference and must outlive the
// builder.
struct PartBuilder
{
    explicit PartBuilder(const PRCSchema_ASM_FileStructure& fs) : FS(fs) {}

    const PRCSchema_ASM_FileStructure& FS;
    std::string PartName;  // for messages
    double BrepSize = 0.0; // of the part's exact bodies, for their chord height
    // The walk leaves this untouched; ConvertPart fills it once the colours of the sets are
    // settled.
    ModelData_PolyRepresentation Representation = ModelData_PolyRepresentation::Create();
    std::vector<std::optional<ModelData_Color>> SetColors;
    std::vector<ModelData_PolyVertexSet> Sets;

    void Item(const PRCSchema_RI_RepresentationItem& item, const PRCSchema_Transformation& parentPlacement,
              std::optional<ModelData_Color> inherited, int depth)
    {
        // Top-level items arrive with depth 0, so 65 nested levels are converted and deeper ones
        // are dropped without a message. This bounds the recursion however deep the data nests.
        if (depth > 64) {
            return;
        }
        std::optional<ModelData_Color> color = inherited;
        if (item.HasGraphics && item.Graphics.BiasedStyleIndex != 0) {
            // An item's own colour replaces the inherited one for itself and its children. If its
            // style gives no colour, the inherited one stays in force.
            if (auto own = StyleColor(FS, item.Graphics.BiasedStyleIndex)) {
                color = own;
            }
        }
        PRCSchema_Transformation placement = parentPlacement;
        if (const auto* system = FS.CoordinateSystem(item.BiasedLocalCoordinateSystemIndex)) {
            // The parent stands on the left, so a point goes through the local system first and
            // the parent placement second. Swapping the factors would misplace items whenever
            // rotations and translations mix.
            placement = Multiply(parentPlacement, system->Transformation);
        }
        // A stored tessellation wins over meshing the exact body. An item that yields neither adds
        // no set, but its children are still visited.
        if (const auto* t = FS.Tessellation(item.BiasedTessellationIndex)) {
            Tessellation(*t, placement, color);
        } else if (const auto mesh = PRCBrep_Mesher::MeshItem(FS, item, PartName, BrepSize)) {
            Tessellation(*mesh, placement, color); // an exact B-rep without a tessellation
        }
        for (const auto& child : item.Items) {
            Item(child, placement, color, depth + 1);
        }
    }

    // Row-major product a * b; applied to a column vector, the result acts as b followed by a.
    static PRCSchema_Transformation Multiply(const PRCSchema_Transformation& a, const PRCSchema_Transformation& b)
    {
        PRCSchema_Transformation r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k) {
                    sum += a.Matrix[i * 4 + k] * b.Matrix[k * 4 + j];
                }
                r.Matrix[i * 4 + j] = sum;
            }
        }
        return r;
    }

    // Positions take the full placement. Normals are passed with linearOnly, which leaves out the
    // translation and restores unit length: under a uniform scale of 2, the normal (0, 0, 1)
    // becomes (0, 0, 2) and then (0, 0, 1) again. An identity placement returns the values as they
    // are, without normalising them.
    static std::vector<float> Place(const std::vector<float>& positions, const PRCSchema_Transformation& p,
                                    bool linearOnly)
    {
        if (IsIdentity(p)) {
            return positions;
        }
        std::vector<float> out(positions.size());
        const auto& m = p.Matrix;
        // The bound i + 2 skips an incomplete triple at the end; its slots in the output stay
        // zero.
        for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
            const double x = positions[i], y = positions[i + 1], z = positions[i + 2];
            double v[3];
            for (int row = 0; row < 3; ++row) {
                v[row] = m[row * 4] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z + (linearOnly ? 0.0 : m[row * 4 + 3]);
            }
            if (linearOnly) {
                const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // A zero normal has no direction to restore, so it stays zero instead of being
                // divided by zero.
                if (length > 0.0) {
                    v[0] /= length;
                    v[1] /= length;
                    v[2] /= length;
                }
            }
            out[i] = static_cast<float>(v[0]);
            out[i + 1] = static_cast<float>(v[1]);
            out[i + 2] = static_cast<float>(v[2]);
        }
        return out;
    }

    void Tessellation(const PRCSchema_TESS_Tessellation& t, const PRCSchema_Transformation& placement,
                      const std::optional<ModelData_Color>& color)
    {
        // One tessellation may hold both kinds of geometry, in which case it adds triangle sets as
        // well as a polyline set.
        if (!t.Triangles.empty()) {
            Triangles(t, placement, color);
        }
        if (!t.Polylines.empty()) {
            Polylines(t, placement, color);
        }
    }

    // The colour of each triangle: the item's, else its face's style. Empty when the
    // triangles refer to vertices the tessellation does not have.
    std::vector<std::optional<ModelData_Color>> TriangleColors(const PRCSchema_TESS_Tessellation& t,
                                                               const std::optional<ModelData_Color>& color) const
    {
        std::vector<std::optional<ModelData_Color>> faceColors(t.Faces.size());
        // Face styles matter only when no colour came down from the item or its ancestors;
        // otherwise that colour covers all triangles. Of a face's line attributes, the first one
        // decides.
        if (!color) {
            for (std::size_t f = 0; f < t.Faces.size(); ++f) {
                if (!t.Faces[f].LineAttributes.empty()) {
                    faceColors[f] = StyleColor(FS, t.Faces[f].LineAttributes.front());
                }
            }
        }
        const std::size_t triangles = t.Triangles.size() / 3;
        std::vector<std::optional<ModelData_Color>> colors(triangles, color);
        if (!color) {
            // TriangleFaces may be shorter than the triangle list or name a face that does not
            // exist. Such triangles keep an empty colour and are still converted.
            for (std::size_t tri = 0; tri < triangles && tri < t.TriangleFaces.size(); ++tri) {
                if (t.TriangleFaces[tri] < faceColors.size()) {
                    colors[tri] = faceColors[t.TriangleFaces[tri]];
                }
            }
        }
        return colors;
    }

    // Triangles are grouped by colour, one set per group; each set holds only the vertices
    // its triangles use, so output grows with the triangles, not with groups x vertices.
    void Triangles(const PRCSchema_TESS_Tessellation& t, const PRCSchema_Transformation& placement,
                   const std::optional<ModelData_Color>& color)
    {
        const std::size_t vertices = t.Positions.size() / 3;
        // Every index is checked before anything is added, so a bad tessellation leaves no partial
        // set behind. The unchecked array accesses further down rely on this.
        for (std::uint32_t index : t.Triangles) {
            if (index >= vertices) {
                return; // inconsistent data: leave the tessellation out
            }
        }
        const auto colors = TriangleColors(t, color);
        std::vector<std::optional<ModelData_Color>> groups;
        std::vector<std::vector<std::uint32_t>> groupTriangles;
        for (std::size_t tri = 0; tri < colors.size(); ++tri) {
            std::size_t g = 0;
            // Groups are kept in order of first appearance, and an empty colour forms a group of
            // its own. Triangles coloured red, blue, red give group 0 with triangles 0 and 2 and
            // group 1 with triangle 1. The linear search makes the cost grow with triangles times
            // distinct colours.
            while (g < groups.size() && groups[g] != colors[tri]) {
                ++g;
            }
            if (g == groups.size()) {
                groups.push_back(colors[tri]);
                groupTriangles.emplace_back();
            }
            groupTriangles[g].push_back(static_cast<std::uint32_t>(tri));
        }
        // Normals and vertex colours are used only if their count matches the vertices exactly,
        // since both are read with the vertex index below.
        const bool withNormals = t.Normals.size() == t.Positions.size();
        const bool withColors = t.VertexColors.size() == vertices * 4;
        // Maps a tessellation vertex to its index within the current group, with -1 for not used
        // yet. The triangles (5, 7, 9) and (7, 5, 11) become (0, 1, 2) and (1, 0, 3), and `used`
        // holds 5, 7, 9, 11.
        std::vector<std::int32_t> remap(vertices, -1);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<float> positions, normals, vertexColors;
            std::vector<std::int32_t> indices;
            std::vector<std::uint32_t> used;
            indices.reserve(groupTriangles[g].size() * 3);
            for (std::uint32_t tri : groupTriangles[g]) {
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t v = t.Triangles[tri * 3 + k];
                    if (remap[v] < 0) {
                        remap[v] = static_cast<std::int32_t>(used.size());
                        used.push_back(v);
                    }
                    indices.push_back(remap[v]);
                }
            }
            positions.reserve(used.size() * 3);
            for (std::uint32_t v : used) {
                positions.insert(positions.end(), &t.Positions[v * 3], &t.Positions[v * 3] + 3);
                if (withNormals) {
                    normals.insert(normals.end(), &t.Normals[v * 3], &t.Normals[v * 3] + 3);
                }
                if (withColors) {
                    VertexColor(&t.VertexColors[v * 4], groups[g], vertexColors);
                }
                // Clearing just the entries this group touched readies the table for the next
                // group without a pass over all vertices. A stale entry would give the next group
                // an index into the wrong vertex list.
                remap[v] = -1;
            }
            Sets.push_back(ModelData_IndexedTriangleSet(Place(positions, placement, false), std::move(indices),
                                                        withNormals ? Place(normals, placement, true) : normals,
                                                        std::move(vertexColors)));
            SetColors.push_back(groups[g]);
        }
    }

    // A stored vertex colour; a vertex without one (negative alpha) takes the set's colour.
    static void VertexColor(const float* rgba, const std::optional<ModelData_Color>& fallback, std::vector<float>& out)
    {
        if (rgba[3] >= 0.0f) {
            out.insert(out.end(), rgba, rgba + 4);
        } else if (fallback) {
            out.insert(out.end(), {fallback->R(), fallback->G(), fallback->B(), fallback->A()});
        } else {
            out.insert(out.end(), {1.0f, 1.0f, 1.0f, 1.0f});
        }
    }

    void Polylines(const PRCSchema_TESS_Tessellation& t, const PRCSchema_Transformation& placement,
                   const std::optional<ModelData_Color>& color)
    {
        const std::size_t vertices = t.Positions.size() / 3;
        std::vector<std::int32_t> indices;
        std::vector<std::int32_t> starts;
        for (const auto& line : t.Polylines) {
            // Each line's start is its offset into the joined index list, and a closing entry
            // after the loop marks the end. Lines of 3 and 2 points give starts 0, 3, 5.
            starts.push_back(static_cast<std::int32_t>(indices.size()));
            for (std::uint32_t index : line) {
                if (index >= vertices) {
                    // One bad index drops all polylines of this tessellation; triangle sets added
                    // before it remain.
                    return;
                }
                indices.push_back(static_cast<std::int32_t>(index));
            }
        }
        starts.push_back(static_cast<std::int32_t>(indices.size()));
        std::vector<float> vertexColors;
        if (t.VertexColors.size() == vertices * 4) {
            vertexColors = t.VertexColors;
        }
        // The whole position array is passed on, so the line indices need no remapping, unlike in
        // Triangles.
        Sets.push_back(ModelData_PolyLineSet(Place(t.Positions, placement, false), std::move(indices),
                                             std::move(starts), std::move(vertexColors)));
        SetColors.push_back(color);
    }
};

} // namespace

PRCModelG_ProductStructureConverter::PRCModelG_ProductStructureConverter(ModelData_Model& model,
                                                                         Base_ProgressStatus& progress,
                                                                         PRCBase_Model& parsed)
    : myModel(model), myProgress(progress), myParsed(parsed)
{
}

PRCModelG_ProductStructureConverter::~PRCModelG_ProductStructureConverter() = default;

// Opens a level that collects the part and the finished children of this occurrence until the
// matching EndOccurrence. The address is kept for that match and for naming unnamed parts, so the
// occurrence must stay in place meanwhile.
void PRCModelG_ProductStructureConverter::BeginOccurrence(const PRCSchema_ASM_ProductOccurrence& occurrence)
{
    Level level;
    level.Occurrence = &occurrence;
    myLevels.push_back(std::move(level));
}

// A later call for the same occurrence replaces the earlier part; without an open occurrence the
// call does nothing.
void PRCModelG_ProductStructureConverter::SetOccurrencePart(const ModelData_Part& part)
{
    if (!myLevels.empty()) {
        myLevels.back().Part = part;
    }
}

// Closes the innermost level and hands its result to the parent level, or to the model when no
// level is left. Trees are thus built bottom-up, and each occurrence must be closed after its
// children. A call that does not match the innermost open occurrence is ignored.
void PRCModelG_ProductStructureConverter::EndOccurrence(const PRCSchema_ASM_ProductOccurrence& occurrence)
{
    if (myLevels.empty() || myLevels.back().Occurrence != &occurrence) {
        return;
    }
    Level level = std::move(myLevels.back());
    // Popping first makes myLevels.back() the parent for the rest of the method.
    myLevels.pop_back();
    const Base_UTF16String name(occurrence.Name);
    ModelData_SceneGraphElement element;
    // A leaf uses its part directly, without an assembly around it. A leaf without a part
    // vanishes, and so does a parent without a part whose children all vanished, since its child
    // list is then empty too.
    if (level.Children.empty()) {
        if (level.Part.IsNull()) {
            return; // nothing to show
        }
        element = level.Part;
    } else {
        ModelData_Assembly assembly(name);
        if (!level.Part.IsNull()) {
            assembly.AddInstance(level.Part, level.Part.Name());
        }
        for (const ModelData_Instance& child : level.Children) {
            assembly.AddInstance(child);
        }
        element = assembly;
    }
    // Colour of the occurrence, for parts that have none of their own.
    std::optional<ModelData_Color> color;
    if (occurrence.HasGraphics && occurrence.FileStructure != nullptr && occurrence.Graphics.BiasedStyleIndex != 0) {
        color = StyleColor(*occurrence.FileStructure, occurrence.Graphics.BiasedStyleIndex);
    }
    ModelData_Transformation location;
    if (occurrence.HasLocation && !IsIdentity(occurrence.Location)) {
        location = ToTransformation(occurrence.Location);
    }
    if (!myLevels.empty()) {
        // Location and occurrence colour go on the instance, not on the element, because the same
        // converted part can be placed by several occurrences.
        ModelData_Instance instance(element, location, name);
        if (color && element.Appearance().IsNull()) {
            instance.SetAppearance(ModelData_Appearance(*color));
        }
        myLevels.back().Children.push_back(instance);
        return;
    }
    // A root has no parent instance to carry a location or colour. If it needs neither, it is
    // added as it is; otherwise an extra assembly with a single instance holds them.
    if (location.IsIdentity() && !(color && element.Appearance().IsNull())) {
        myModel.AddRoot(element);
        return;
    }
    ModelData_Assembly placed(name);
    ModelData_Instance instance = placed.AddInstance(element, location, name);
    if (color && element.Appearance().IsNull()) {
        instance.SetAppearance(ModelData_Appearance(*color));
    }
    myModel.AddRoot(placed);
}

ModelData_Part PRCModelG_ProductStructureConverter::ConvertPart(const PRCSchema_ASM_PartDefinition& part)
{
    // An unnamed part takes the name of its first named item, else of its occurrence.
    std::string partName = part.Name;
    // Only top-level items are asked for a name, and empty item names are passed over: items named
    // "", "Bolt", "Nut" give "Bolt".
    for (const auto& item : part.Items) {
        if (partName.empty()) {
            partName = item.Name;
        }
    }
    if (partName.empty() && !myLevels.empty()) {
        partName = myLevels.back().Occurrence->Name;
    }
    const Base_UTF16String name(partName);
    ModelData_Part result(name);
    if (part.FileStructure == nullptr) {
        return result;
    }
    const PRCSchema_ASM_FileStructure& fs = *part.FileStructure;
    std::optional<ModelData_Color> partColor;
    if (part.HasGraphics && part.Graphics.BiasedStyleIndex != 0) {
        partColor = StyleColor(fs, part.Graphics.BiasedStyleIndex);
    }
    PartBuilder builder(fs);
    builder.PartName = partName;
    // One size is computed over all the part's items, so every body meshed for this part gets the
    // same value.
    builder.BrepSize = PRCBrep_Extent::OfItems(fs, part.Items);
    for (const auto& item : part.Items) {
        builder.Item(item, PRCSchema_Transformation(), partColor, 0);
    }
    // The part is returned with its name but no representation, and the set count read by
    // ReportMissingGeometry does not grow.
    if (builder.Sets.empty()) {
        return result;
    }
    myNumberOfSets += builder.Sets.size();
    // One colour for all sets goes to the part; different colours become vertex colours.
    bool uniform = true;
    for (const auto& c : builder.SetColors) {
        // Two empty colours compare equal, so a part without any colours is uniform and gets no
        // appearance below. One red set beside an uncoloured one is not uniform: the red set gets
        // vertex colours and the other stays as it is.
        uniform = uniform && c == builder.SetColors.front();
    }
    for (std::size_t i = 0; i < builder.Sets.size(); ++i) {
        ModelData_PolyVertexSet set = builder.Sets[i];
        const auto& color = builder.SetColors[i];
        // Sets that already carry vertex colours keep them; for triangles, VertexColor has already
        // worked the set's colour into the gaps.
        if (!uniform && color && !set.HasColors()) {
            std::vector<float> colors;
            colors.reserve(set.NumberOfVertices() * 4);
            for (std::size_t v = 0; v < set.NumberOfVertices(); ++v) {
                colors.insert(colors.end(), {color->R(), color->G(), color->B(), color->A()});
            }
            // The builder produces just two kinds of set, so whatever is not a triangle set is
            // handled as polylines. The set is rebuilt from its own data with the colours added.
            if (ModelData_IndexedTriangleSet::CompareType(set)) {
                const ModelData_IndexedTriangleSet triangles(set);
                set = ModelData_IndexedTriangleSet(triangles.Coordinates(), triangles.Indices(), triangles.Normals(),
                                                   std::move(colors));
            } else {
                const ModelData_PolyLineSet lines(set);
                set = ModelData_PolyLineSet(lines.Coordinates(), lines.Indices(), lines.Starts(), std::move(colors));
            }
        }
        builder.Representation.Add(set);
    }
    result.AddRepresentation(builder.Representation);
    // Taking front() needs at least one set, which the early return for empty Sets ensures.
    if (uniform && builder.SetColors.front()) {
        result.SetAppearance(ModelData_Appearance(*builder.SetColors.front()));
    }
    return result;
}

// Logs one warning with the likeliest reason when the conversion produced no set at all. It must
// run after the whole tree is converted, as the count is not final earlier.
void PRCModelG_ProductStructureConverter::ReportMissingGeometry() const
{
    if (myNumberOfSets > 0) {
        return;
    }
    std::size_t tessellations = 0, meshes = 0, compressed = 0, rebuilt = 0, markups = 0;
    for (const auto& fs : myParsed.FileStructures()) {
        for (const auto& t : fs->Tessellations) {
            ++tessellations;
            // A tessellation with both triangles and polylines counts once.
            meshes += (!t.Triangles.empty() || !t.Polylines.empty()) ? 1 : 0;
            if (t.Type == PRCSchema_Type::TESS_3D_Compressed) {
                ++compressed;
                rebuilt += t.Compressed.Rebuilt ? 1 : 0;
            }
            markups += t.Type == PRCSchema_Type::TESS_Markup ? 1 : 0;
        }
    }
    std::string why;
    if (tessellations == 0) {
        why = "its " + std::to_string(myParsed.FileStructures().size()) +
              " file structure(s) hold no tessellation and no B-rep face that could be meshed";
    } else if (meshes == 0) {
        why = "none of its " + std::to_string(tessellations) + " tessellations holds triangles or polylines";
        // The comparison also keeps the unsigned subtraction from wrapping. With 5 compressed
        // tessellations and 3 rebuilt, the message names 2.
        if (compressed > rebuilt) {
            why += " (" + std::to_string(compressed - rebuilt) + " compressed tessellations could not be rebuilt)";
        }
        if (markups > 0) {
            why += " (" + std::to_string(markups) + " are markup tessellations, which are not read)";
        }
    } else {
        why = "its " + std::to_string(meshes) + " tessellations with geometry are not reached from the product tree";
    }
    if (!myParsed.Warnings().empty()) {
        why += "; the reader reported " + std::to_string(myParsed.Warnings().size()) + " damaged part(s) of the stream";
    }
    Base_Logger::GlobalInstance().Log(Base_Logger::Warning, "PRC model gives no geometry: " + why);
}

} // namespace internal
} // namespace morva
