// Meshes read B-rep bodies with Open CASCADE's incremental mesher.
#include "brep/PRCBrep_Mesher.hxx"

#include "brep/PRCBrep_FaceBuilder.hxx"

#include <MorvaCore/Base_Logger.hxx>

#include <GeomLProp_SLProps.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <BRepTools.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>

namespace morva {
namespace internal {

namespace {

// Bounds of the mesh settings: finer gives millions of triangles for nothing, coarser loses
// the shape.
constexpr double FinestDeflection = 0.0002;
constexpr double CoarsestDeflection = 0.01;
constexpr double DefaultDeflection = 0.001;
constexpr double SmallestAngleDegrees = 5.0;
constexpr double LargestAngleDegrees = 45.0;
constexpr double DefaultAngleDegrees = 20.0;
// Beyond this a context tolerance would let unrelated edges join.
constexpr double LargestTolerance = 1e-2;

// Asks the mesher to stop once a face's time budget is spent.
class MeshingDeadline : public Message_ProgressIndicator
{
public:
    explicit MeshingDeadline(std::chrono::steady_clock::duration budget)
        : myEnd(std::chrono::steady_clock::now() + budget)
    {
    }
    Standard_Boolean UserBreak() override
    {
        myExpired = myExpired || std::chrono::steady_clock::now() >= myEnd;
        return myExpired;
    }
    bool Expired() const { return myExpired; }

protected:
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    std::chrono::steady_clock::time_point myEnd;
    bool myExpired = false;
};

void Warn(const std::string& text)
{
    Base_Logger::GlobalInstance().Log(Base_Logger::Warning, text);
}

// One face's triangulation as Open CASCADE writes it in its text B-rep format, the way to
// reach the mesh that does not need the triangulation class's header (missing from Debian's
// packages of this version).
struct FaceMesh
{
    std::vector<double> Nodes; // xyz
    std::vector<double> UV;    // uv, empty when the mesh has none
    std::vector<int> Triangles; // 1-based node indices
};

bool ReadFaceMesh(const TopoDS_Face& face, FaceMesh& mesh)
{
    std::ostringstream text;
    BRepTools::Write(face, text, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_2);
    std::istringstream in(text.str());
    std::string word;
    while (in >> word && word != "Triangulations") {
    }
    int count = 0;
    if (!(in >> count) || count < 1) {
        return false;
    }
    // Per triangulation: nodes, triangles, has-uv flag, deflection; then the arrays.
    int nodes = 0;
    int triangles = 0;
    int hasUV = 0;
    double deflection = 0.0;
    if (!(in >> nodes >> triangles >> hasUV >> deflection) || nodes < 3 || triangles < 1) {
        return false;
    }
    mesh.Nodes.resize(std::size_t(nodes) * 3);
    for (double& v : mesh.Nodes) {
        in >> v;
    }
    if (hasUV != 0) {
        mesh.UV.resize(std::size_t(nodes) * 2);
        for (double& v : mesh.UV) {
            in >> v;
        }
    }
    mesh.Triangles.resize(std::size_t(triangles) * 3);
    for (int& v : mesh.Triangles) {
        in >> v;
        if (v < 1 || v > nodes) {
            return false;
        }
    }
    return !in.fail();
}

// Appends one meshed face's nodes, normals and triangles.
void AppendFace(const TopoDS_Face& face, const Handle(Geom_Surface)& surface, std::uint32_t faceIndex,
                PRCSchema_TESS_Tessellation& out)
{
    FaceMesh mesh;
    if (!ReadFaceMesh(face, mesh)) {
        return;
    }
    // Normals of the surface at the nodes where it has one, else of the triangles around them.
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    const std::size_t nodes = mesh.Nodes.size() / 3;
    std::vector<gp_Vec> normals(nodes, gp_Vec(0, 0, 0));
    for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3) {
        const double* a = &mesh.Nodes[std::size_t(mesh.Triangles[t] - 1) * 3];
        const double* b = &mesh.Nodes[std::size_t(mesh.Triangles[t + 1] - 1) * 3];
        const double* c = &mesh.Nodes[std::size_t(mesh.Triangles[t + 2] - 1) * 3];
        const gp_Vec n = gp_Vec(b[0] - a[0], b[1] - a[1], b[2] - a[2]).Crossed(gp_Vec(c[0] - a[0], c[1] - a[1], c[2] - a[2]));
        for (int k = 0; k < 3; ++k) {
            normals[std::size_t(mesh.Triangles[t + k] - 1)] += n;
        }
    }
    const auto first = static_cast<std::uint32_t>(out.Positions.size() / 3);
    for (std::size_t i = 0; i < nodes; ++i) {
        const double* p = &mesh.Nodes[i * 3];
        out.Positions.insert(out.Positions.end(),
                             {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        gp_Vec n = normals[i];
        if (!mesh.UV.empty() && !surface.IsNull()) {
            GeomLProp_SLProps props(surface, mesh.UV[i * 2], mesh.UV[i * 2 + 1], 1, 1e-9);
            if (props.IsNormalDefined()) {
                n = gp_Vec(props.Normal());
                // The triangles run counter-clockwise about the surface normal.
                if (reversed) {
                    n.Reverse();
                }
            }
        }
        if (n.Magnitude() > 0.0) {
            n.Normalize();
        }
        out.Normals.insert(out.Normals.end(),
                           {static_cast<float>(n.X()), static_cast<float>(n.Y()), static_cast<float>(n.Z())});
    }
    for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3) {
        int a = mesh.Triangles[t];
        int b = mesh.Triangles[t + 1];
        int c = mesh.Triangles[t + 2];
        if (reversed) {
            std::swap(b, c);
        }
        out.Triangles.insert(out.Triangles.end(), {first + std::uint32_t(a - 1), first + std::uint32_t(b - 1),
                                                   first + std::uint32_t(c - 1)});
        out.TriangleFaces.push_back(faceIndex);
    }
}

} // namespace

PRCBrep_Mesher::Settings PRCBrep_Mesher::FromFileStructure(const PRCSchema_ASM_FileStructure& fs,
                                                          const PRCBrep_Context* context)
{
    Settings settings;
    // The chord ratio is the part's size over the chord height (2000 for 1/2000 of the size).
    const double chord = fs.TessellationChordRatio;
    settings.RelativeDeflection = std::isfinite(chord) && chord > 1.0
                                      ? std::clamp(1.0 / chord, FinestDeflection, CoarsestDeflection)
                                      : DefaultDeflection;
    const double angle = fs.TessellationAngle;
    const double degrees = std::isfinite(angle) && angle > 0.0
                               ? std::clamp(angle, SmallestAngleDegrees, LargestAngleDegrees)
                               : DefaultAngleDegrees;
    settings.AngleRadians = degrees * M_PI / 180.0;
    if (context != nullptr && std::isfinite(context->Tolerance) && context->Tolerance > 0.0) {
        settings.Tolerance = std::min(context->Tolerance, LargestTolerance);
    }
    return settings;
}

PRCSchema_TESS_Tessellation PRCBrep_Mesher::Mesh(const PRCBrep_Body& body, const Settings& settings,
                                                 const std::string& partName)
{
    PRCSchema_TESS_Tessellation out;
    out.Type = PRCSchema_Type::TESS_3D;
    out.IsCalculated = true;
    // Skipped faces, counted by kind and reason, so that a part with many says so once.
    std::map<std::pair<std::string, std::string>, std::size_t> skipped;
    std::vector<TopoDS_Face> faces;
    std::vector<Handle(Geom_Surface)> surfaces;
    std::vector<std::string> kinds;
    for (const auto& face : body.Faces) {
        TopoDS_Face built;
        Handle(Geom_Surface) surface;
        std::string kind;
        std::string why;
        if (face && PRCBrep_FaceBuilder::Build(*face, settings.Tolerance, built, surface, kind, why)) {
            faces.push_back(built);
            surfaces.push_back(surface);
            kinds.push_back(kind);
        } else {
            ++skipped[{kind.empty() ? "unknown" : kind, why}];
        }
    }
    // The chord height is a fraction of the part's size, else of the body's (box diagonals).
    Bnd_Box box;
    for (const auto& face : faces) {
        BRepBndLib::Add(face, box, false);
    }
    const double size = settings.Size > 0.0 ? settings.Size : box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
    const double deflection = size > 0.0 ? size * settings.RelativeDeflection : settings.RelativeDeflection;
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = settings.AngleRadians;
    // The faces share no edges (each was built from its own loops), so each is meshed alone.
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::size_t before = out.Triangles.size();
        try {
            Handle(MeshingDeadline) deadline = new MeshingDeadline(settings.FaceBudget);
            BRepMesh_IncrementalMesh mesher(faces[f], parameters, deadline->Start());
            if (deadline->Expired()) {
                ++skipped[{kinds[f], "the mesher did not finish it in time"}];
                continue;
            }
            AppendFace(faces[f], surfaces[f], static_cast<std::uint32_t>(f), out);
        } catch (const Standard_Failure& failure) {
            ++skipped[{kinds[f], std::string("meshing failed (") + failure.GetMessageString() + ")"}];
            continue;
        }
        if (out.Triangles.size() == before) {
            ++skipped[{kinds[f], "the mesher gave it no triangles"}];
        }
    }
    for (const auto& entry : skipped) {
        Warn("PRC part \"" + partName + "\": skipped " + std::to_string(entry.second) + " B-rep face" +
             (entry.second == 1 ? "" : "s") + " of kind " + entry.first.first + ": " + entry.first.second);
    }
    for (const auto& kind : body.UnreadKinds) {
        Warn("PRC part \"" + partName + "\": its compressed B-rep stops at a face of kind " + kind +
             ", which the reader cannot follow; the faces after it are missing");
    }
    return out;
}

std::shared_ptr<const PRCSchema_TESS_Tessellation> PRCBrep_Mesher::MeshItem(const PRCSchema_ASM_FileStructure& fs,
                                                                           const PRCSchema_RI_RepresentationItem& item,
                                                                           const std::string& partName,
                                                                           double partSize)
{
    if (!item.HasExactGeometry || !fs.ExactGeometry) {
        return nullptr;
    }
    const PRCBrep_ExactGeometry& geometry = *fs.ExactGeometry;
    const std::lock_guard<std::mutex> lock(geometry.MeshesLock);
    const auto key = std::make_pair(item.BiasedTopologicalContextIndex, item.BiasedBodyIndex);
    const auto cached = geometry.Meshes.find(key);
    if (cached != geometry.Meshes.end()) {
        return cached->second;
    }
    std::shared_ptr<const PRCSchema_TESS_Tessellation> result;
    const std::uint32_t context = item.BiasedTopologicalContextIndex - 1;
    const std::uint32_t bodyIndex = item.BiasedBodyIndex - 1;
    if (const PRCBrep_Body* body = geometry.Body(context, bodyIndex)) {
        const PRCBrep_Context& owner = geometry.Contexts[context];
        Settings settings = FromFileStructure(fs, &owner);
        settings.Size = partSize;
        auto mesh = std::make_shared<PRCSchema_TESS_Tessellation>(Mesh(*body, settings, partName));
        // The context's scale takes its geometry to the model's units (1000: metres to the
        // millimetres the parts are placed in).
        if (owner.HasScale && std::isfinite(owner.Scale) && owner.Scale > 0.0 && owner.Scale != 1.0) {
            for (auto& value : mesh->Positions) {
                value *= owner.Scale;
            }
        }
        if (!mesh->Triangles.empty()) {
            result = std::move(mesh);
        }
    } else {
        Warn("PRC part \"" + partName + "\": its B-rep names body " + std::to_string(item.BiasedBodyIndex) +
             " of topological context " + std::to_string(item.BiasedTopologicalContextIndex) +
             " (both counted from 1), which was not read");
    }
    geometry.Meshes[key] = result;
    return result;
}

} // namespace internal
} // namespace morva
