// The PRC entities that the reader keeps: file structures, product tree, tessellations and styles.
#ifndef MorvaPRC_PRCSchema_Entities_HeaderFile
#define MorvaPRC_PRCSchema_Entities_HeaderFile

#include <MorvaPRC/MorvaPRC_Export.hxx>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morva {
namespace internal {

class PRCSchema_ASM_FileStructure;
struct PRCBrep_ExactGeometry; // the geometry section's B-rep, kept opaque here

// PRC entity type identifiers used by the reader.
namespace PRCSchema_Type {
enum : std::uint32_t {
    ROOT = 0,
    ROOT_PRCBase = 1,
    ROOT_PRCBaseWithGraphics = 2,
    TESS_3D = 172,
    TESS_3D_Compressed = 173,
    TESS_Face = 174,
    TESS_3D_Wire = 175,
    TESS_Markup = 176,
    MISC_Attribute = 201,
    MISC_CartesianTransformation = 202,
    MISC_EntityReference = 203,
    MISC_MarkupLinkedItem = 204,
    MISC_ReferenceOnPRCBase = 205,
    MISC_ReferenceOnTopology = 206,
    MISC_GeneralTransformation = 207,
    SURF_Plane = 86,
    RI_BrepModel = 232,
    RI_Curve = 233,
    RI_Direction = 234,
    RI_Plane = 235,
    RI_PointSet = 236,
    RI_PolyBrepModel = 237,
    RI_PolyWire = 238,
    RI_Set = 239,
    RI_CoordinateSystem = 240,
    ASM_ModelFile = 301,
    ASM_FileStructure = 302,
    ASM_FileStructureGlobals = 303,
    ASM_FileStructureTree = 304,
    ASM_FileStructureTessellation = 305,
    ASM_FileStructureGeometry = 306,
    ASM_FileStructureExtraGeometry = 307,
    ASM_ProductOccurrence = 310,
    ASM_PartDefinition = 311,
    ASM_Filter = 320,
    MKP_View = 501,
    MKP_Markup = 502,
    MKP_Leader = 503,
    MKP_AnnotationItem = 504,
    MKP_AnnotationSet = 505,
    MKP_AnnotationReference = 506,
    GRAPH_Style = 701,
    GRAPH_Material = 702,
    GRAPH_Picture = 703,
    GRAPH_TextureApplication = 711,
    GRAPH_TextureDefinition = 712,
    GRAPH_TextureTransformation = 713,
    GRAPH_LinePattern = 721,
    GRAPH_FillPattern = 722,
    GRAPH_DottingPattern = 723,
    GRAPH_HatchingPattern = 724,
    GRAPH_SolidPattern = 725,
    GRAPH_VPicturePattern = 726,
    GRAPH_AmbientLight = 731,
    GRAPH_PointLight = 732,
    GRAPH_DirectionalLight = 733,
    GRAPH_SpotLight = 734,
    GRAPH_SceneDisplayParameters = 741,
    GRAPH_Camera = 742
};
}

// Graphics behaviour bits of an entity (how layer and style pass to children).
namespace PRCSchema_GraphicsBehaviour {
enum : std::uint16_t {
    Show = 0x0001,
    SonHeritShow = 0x0002,
    FatherHeritShow = 0x0004,
    SonHeritColor = 0x0008,
    FatherHeritColor = 0x0010,
    SonHeritLayer = 0x0020,
    FatherHeritLayer = 0x0040,
    SonHeritTransparency = 0x0080,
    FatherHeritTransparency = 0x0100,
    SonHeritLinePattern = 0x0200,
    FatherHeritLinePattern = 0x0400,
    SonHeritLineWidth = 0x0800,
    FatherHeritLineWidth = 0x1000,
    Removed = 0x2000
};
}

using PRCSchema_UniqueId = std::array<std::uint32_t, 4>;

// Layer, style and behaviour of an entity. Indices are biased: 0 means none.
struct PRCSchema_Graphics
{
    std::uint32_t BiasedLayerIndex = 0;
    std::uint32_t BiasedStyleIndex = 0;
    std::uint16_t Behaviour = PRCSchema_GraphicsBehaviour::Show;
};

// A 4x4 transformation, row-major, acting on column vectors (translation in [3], [7], [11]).
struct PRCSchema_Transformation
{
    std::array<double, 16> Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

struct PRCSchema_GRAPH_RgbColor
{
    double Red = 0.0;
    double Green = 0.0;
    double Blue = 0.0;
};

// A material (702); a texture application (711) keeps only its biased material index.
struct PRCSchema_GRAPH_Material
{
    std::uint32_t Type = PRCSchema_Type::GRAPH_Material;
    std::string Name;
    // Biased positions in the flattened RGB array of the globals (divide by 3 after unbiasing).
    std::uint32_t BiasedAmbientIndex = 0;
    std::uint32_t BiasedDiffuseIndex = 0;
    std::uint32_t BiasedEmissiveIndex = 0;
    std::uint32_t BiasedSpecularIndex = 0;
    double Shininess = 0.0;
    double AmbientAlpha = 1.0;
    double DiffuseAlpha = 1.0;
    double EmissiveAlpha = 1.0;
    double SpecularAlpha = 1.0;
    std::uint32_t BiasedTextureMaterialIndex = 0; // texture application: its generic material
};

struct PRCSchema_GRAPH_Style
{
    std::string Name;
    double LineWidth = 0.0;
    bool IsVPicture = false;
    std::uint32_t BiasedPatternIndex = 0;
    bool IsMaterial = false;
    // Material index + 1 when IsMaterial, else colour position + 1 in the flattened RGB array.
    std::uint32_t BiasedColorIndex = 0;
    bool HasTransparency = false;
    std::uint8_t Transparency = 255; // 255 = opaque
};

// One face of a TESS_3D tessellation (174).
struct PRCSchema_TESS_Face
{
    std::vector<std::uint32_t> LineAttributes;
    std::uint32_t StartWire = 0;
    std::vector<std::uint32_t> SizesWire;
    std::uint32_t UsedEntities = 0;
    std::uint32_t StartTriangulated = 0;
    std::vector<std::uint32_t> SizesTriangulated;
    std::uint32_t NumberOfTextureCoordinateIndices = 0;
    bool HasVertexColors = false;
    std::vector<float> VertexColors; // RGBA per point of the face, in triangulated order
    std::uint32_t Behaviour = 0;
};

// Triangle-kind bits of PRCSchema_TESS_Face::UsedEntities.
namespace PRCSchema_FaceFlags {
enum : std::uint32_t {
    Triangle = 0x0002,
    TriangleFan = 0x0004,
    TriangleStrip = 0x0008,
    TriangleOneNormal = 0x0020,
    TriangleFanOneNormal = 0x0040,
    TriangleStripOneNormal = 0x0080,
    TriangleTextured = 0x0200,
    TriangleFanTextured = 0x0400,
    TriangleStripTextured = 0x0800,
    TriangleOneNormalTextured = 0x2000,
    TriangleFanOneNormalTextured = 0x4000,
    TriangleStripOneNormalTextured = 0x8000,
    SingleNormal = 0x40000000u
};
}

// What a compressed tessellation (173) stores, kept so that its rebuild can be checked
// against counts that do not depend on it.
struct PRCSchema_TESS_CompressedFacts
{
    double Tolerance = 0.0;
    std::array<double, 3> Origin{{0, 0, 0}}; // stored bounding-box centre
    std::size_t PointValues = 0;             // integers of the point array (3 per new point)
    std::size_t ReferenceArraySize = 0;      // vertex introductions
    std::size_t References = 0;              // introductions that reuse an earlier vertex
    std::size_t Triangles = 0;
    std::size_t EdgeStatusSize = 0;
    bool MustRecalculateNormals = false;
    bool Rebuilt = false; // Positions and Triangles hold the mesh
};

// A tessellation of the tessellation section: TESS_3D (172), compressed (173), wire (175) or
// markup (176, kept as a placeholder so that later indices stay right).
// For TESS_3D and wires the reader also fills the expanded arrays: Positions (xyz per vertex),
// Normals (xyz per vertex, may be empty), Triangles (3 vertex indices each) and Polylines
// (vertex index lists), so that a consumer need not know the encoding. A compressed
// tessellation is rebuilt into the same arrays; its Faces are one per style (the style in
// LineAttributes) and Compressed keeps what the record stored.
struct PRCSchema_TESS_Tessellation
{
    std::uint32_t Type = PRCSchema_Type::TESS_3D;
    bool IsCalculated = false;
    // TESS_3D / wire as stored.
    std::vector<double> Coordinates;
    bool HasFaces = false;
    bool HasLoops = false;
    bool MustRecalculateNormals = false;
    double CreaseAngle = 0.0;
    std::vector<double> NormalCoordinates;
    std::vector<std::uint32_t> WireIndices;
    std::vector<std::uint32_t> TriangulatedIndices;
    std::vector<PRCSchema_TESS_Face> Faces;
    std::vector<double> TextureCoordinates;
    std::vector<float> StoredWireColors; // wire: RGBA per wire point (or segment), in index order
    bool WireColorsPerSegment = false;
    // Expanded, per vertex.
    std::vector<float> Positions;
    std::vector<float> Normals;
    std::vector<std::uint32_t> Triangles;
    std::vector<std::vector<std::uint32_t>> Polylines;
    // Per triangle, the index of its face in Faces.
    std::vector<std::uint32_t> TriangleFaces;
    // Per output vertex RGBA (0..1) when the tessellation stores vertex colours, else empty.
    std::vector<float> VertexColors;
    PRCSchema_TESS_CompressedFacts Compressed; // compressed tessellations only
};

// A representation item (232-240); a set (239) holds its items.
struct PRCSchema_RI_RepresentationItem
{
    std::uint32_t Type = PRCSchema_Type::RI_PolyBrepModel;
    std::string Name;
    bool HasGraphics = false;
    PRCSchema_Graphics Graphics;
    std::uint32_t BiasedLocalCoordinateSystemIndex = 0;
    std::uint32_t BiasedTessellationIndex = 0;
    bool IsClosed = false;
    // B-rep model (232) only: the body of the geometry section it shows (both indices + 1).
    bool HasExactGeometry = false;
    std::uint32_t BiasedTopologicalContextIndex = 0;
    std::uint32_t BiasedBodyIndex = 0;
    bool HasTransformation = false;          // coordinate system (240) only
    PRCSchema_Transformation Transformation; // coordinate system (240) only
    std::vector<PRCSchema_RI_RepresentationItem> Items; // set (239) only
};

struct PRCSchema_ASM_PartDefinition
{
    std::uint32_t Index = 0; // position in its file structure's part list
    const PRCSchema_ASM_FileStructure* FileStructure = nullptr;
    std::string Name;
    bool HasGraphics = false;
    PRCSchema_Graphics Graphics;
    std::array<double, 6> BoundingBox{{0, 0, 0, 0, 0, 0}};
    std::vector<PRCSchema_RI_RepresentationItem> Items;
};

struct PRCSchema_ASM_ProductOccurrence
{
    std::uint32_t Index = 0; // position in its file structure's occurrence list
    const PRCSchema_ASM_FileStructure* FileStructure = nullptr;
    std::string Name;
    bool HasGraphics = false;
    PRCSchema_Graphics Graphics;
    std::uint32_t BiasedPartIndex = 0;
    std::uint32_t BiasedPrototypeIndex = 0;
    bool PrototypeInSameFileStructure = true;
    PRCSchema_UniqueId PrototypeFileStructure{{0, 0, 0, 0}};
    std::uint32_t BiasedExternalDataIndex = 0;
    bool ExternalDataInSameFileStructure = true;
    PRCSchema_UniqueId ExternalDataFileStructure{{0, 0, 0, 0}};
    std::vector<std::uint32_t> Children; // not biased
    std::uint8_t ProductBehaviour = 0;
    bool UnitFromCADFile = false;
    double Unit = 1.0; // millimetres per unit
    bool HasLocation = false;
    PRCSchema_Transformation Location;
};

// One file structure: its globals, tree and tessellations.
class MORVAPRC_EXPORT PRCSchema_ASM_FileStructure
{
public:
    PRCSchema_UniqueId Id{{0, 0, 0, 0}};
    std::uint32_t MinimalVersionForRead = 0;
    std::uint32_t AuthoringVersion = 0;
    // Globals
    double TessellationChordRatio = 0.0;
    double TessellationAngle = 0.0;
    std::vector<PRCSchema_GRAPH_RgbColor> Colors;
    std::vector<PRCSchema_GRAPH_Material> Materials;
    std::vector<PRCSchema_GRAPH_Style> Styles;
    std::size_t NumberOfPictures = 0;
    std::size_t NumberOfTextures = 0;
    // Reference coordinate systems (240) that representation items name as their local system.
    std::vector<PRCSchema_RI_RepresentationItem> CoordinateSystems;
    // Tree
    std::vector<PRCSchema_ASM_PartDefinition> Parts;
    std::vector<PRCSchema_ASM_ProductOccurrence> ProductOccurrences;
    std::uint32_t BiasedRootProductOccurrence = 0;
    // Tessellations
    std::vector<PRCSchema_TESS_Tessellation> Tessellations;
    // Exact geometry (null when the section is absent or could not be begun)
    std::shared_ptr<const PRCBrep_ExactGeometry> ExactGeometry;
    // Sections that could be read to their end (a later one is read even if an earlier failed).
    bool GlobalsComplete = false;
    bool TreeComplete = false;
    bool TessellationComplete = false;
    // Bits after the tessellation section's end (fewer than 8 when it ends where it should).
    std::uint64_t TessellationBitsLeft = 0;
    // Damage inside entries that did not stop a section (a mesh that could not be rebuilt).
    std::vector<std::string> Warnings;

    const PRCSchema_ASM_PartDefinition* Part(std::uint32_t biasedIndex) const noexcept
    {
        return biasedIndex > 0 && biasedIndex <= Parts.size() ? &Parts[biasedIndex - 1] : nullptr;
    }
    const PRCSchema_ASM_ProductOccurrence* Occurrence(std::uint32_t index) const noexcept
    {
        return index < ProductOccurrences.size() ? &ProductOccurrences[index] : nullptr;
    }
    const PRCSchema_TESS_Tessellation* Tessellation(std::uint32_t biasedIndex) const noexcept
    {
        return biasedIndex > 0 && biasedIndex <= Tessellations.size() ? &Tessellations[biasedIndex - 1] : nullptr;
    }
    const PRCSchema_RI_RepresentationItem* CoordinateSystem(std::uint32_t biasedIndex) const noexcept
    {
        return biasedIndex > 0 && biasedIndex <= CoordinateSystems.size() ? &CoordinateSystems[biasedIndex - 1]
                                                                           : nullptr;
    }
    const PRCSchema_GRAPH_Style* Style(std::uint32_t biasedIndex) const noexcept
    {
        return biasedIndex > 0 && biasedIndex <= Styles.size() ? &Styles[biasedIndex - 1] : nullptr;
    }
    // The RGB colour a style stands for (directly or through its material's diffuse colour);
    // false when the style has none.
    bool StyleColor(const PRCSchema_GRAPH_Style& style, PRCSchema_GRAPH_RgbColor& color, double& alpha) const noexcept;
};

// A root reference of the model file.
struct PRCSchema_ASM_RootReference
{
    PRCSchema_UniqueId FileStructure{{0, 0, 0, 0}};
    std::uint32_t BiasedRootIndex = 0;
    bool IsActive = true;
};

struct PRCSchema_ASM_ModelFile
{
    std::string Name;
    bool UnitFromCADFile = false;
    double Unit = 1.0; // millimetres per unit
    std::vector<PRCSchema_ASM_RootReference> Roots;
};

} // namespace internal
} // namespace morva

#endif
