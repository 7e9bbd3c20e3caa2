// The table of PRC entity types the parser reads, and their names.
#include <MorvaPRC/PRCRM_DriverTable.hxx>

#include <MorvaPRC/PRCSchema_Entities.hxx>

namespace morva {
namespace internal {

namespace {

// Answers two questions about a numeric entity type, its readable name and whether the parser
// reads it, from one constant table. Both public methods go through Find and differ in what they
// make of the matching row. An unlisted type is a normal case and gives null or false, not an
// error.
struct Driver
{
    std::uint32_t Type;
    // Points to a string literal, so a name handed out stays valid for the whole run.
    const char* Name;
    // False for a type that is known by name but not read, such as the geometry sections.
    bool IsRead;
};

namespace T = PRCSchema_Type;

// The order of rows has no meaning, but a type should appear once, as the search stops at the
// first match. Names end up in messages, so similar types are told apart in words, as with "Plane
// surface" and "Plane item".
const Driver THE_DRIVERS[] = {
    {T::TESS_3D, "TESS_3D", true},
    {T::TESS_3D_Compressed, "TESS_3D_Compressed", true},
    {T::TESS_Face, "TESS_Face", true},
    {T::TESS_3D_Wire, "TESS_3D_Wire", true},
    {T::TESS_Markup, "TESS_Markup", true},
    {T::MISC_Attribute, "Attribute", true},
    {T::MISC_CartesianTransformation, "CartesianTransformation", true},
    {T::MISC_EntityReference, "EntityReference", true},
    {T::MISC_MarkupLinkedItem, "MarkupLinkedItem", true},
    {T::MISC_ReferenceOnPRCBase, "ReferenceOnPRCBase", true},
    {T::MISC_ReferenceOnTopology, "ReferenceOnTopology", true},
    {T::MISC_GeneralTransformation, "GeneralTransformation", true},
    {T::SURF_Plane, "Plane surface", true},
    {T::RI_BrepModel, "BrepModel", true},
    {T::RI_Curve, "Curve item", true},
    {T::RI_Direction, "Direction item", true},
    {T::RI_Plane, "Plane item", true},
    {T::RI_PointSet, "PointSet", true},
    {T::RI_PolyBrepModel, "PolyBrepModel", true},
    {T::RI_PolyWire, "PolyWire", true},
    {T::RI_Set, "Set", true},
    {T::RI_CoordinateSystem, "CoordinateSystem", true},
    {T::ASM_ModelFile, "ModelFile", true},
    {T::ASM_FileStructure, "FileStructure", true},
    {T::ASM_FileStructureGlobals, "FileStructureGlobals", true},
    {T::ASM_FileStructureTree, "FileStructureTree", true},
    {T::ASM_FileStructureTessellation, "FileStructureTessellation", true},
    {T::ASM_FileStructureGeometry, "FileStructureGeometry", false},
    {T::ASM_FileStructureExtraGeometry, "FileStructureExtraGeometry", false},
    {T::ASM_ProductOccurrence, "ProductOccurrence", true},
    {T::ASM_PartDefinition, "PartDefinition", true},
    {T::ASM_Filter, "Filter", true},
    {T::MKP_View, "View", true},
    {T::MKP_Markup, "Markup", true},
    {T::MKP_Leader, "Leader", true},
    {T::MKP_AnnotationItem, "AnnotationItem", true},
    {T::MKP_AnnotationSet, "AnnotationSet", true},
    {T::MKP_AnnotationReference, "AnnotationReference", true},
    {T::GRAPH_Style, "Style", true},
    {T::GRAPH_Material, "Material", true},
    {T::GRAPH_Picture, "Picture", true},
    {T::GRAPH_TextureApplication, "TextureApplication", true},
    {T::GRAPH_TextureDefinition, "TextureDefinition", true},
    {T::GRAPH_TextureTransformation, "TextureTransformation", true},
    {T::GRAPH_LinePattern, "LinePattern", true},
    {T::GRAPH_FillPattern, "FillPattern", false},
    {T::GRAPH_DottingPattern, "DottingPattern", true},
    {T::GRAPH_HatchingPattern, "HatchingPattern", true},
    {T::GRAPH_SolidPattern, "SolidPattern", true},
    {T::GRAPH_VPicturePattern, "VPicturePattern", true},
    {T::GRAPH_AmbientLight, "AmbientLight", true},
    {T::GRAPH_PointLight, "PointLight", true},
    {T::GRAPH_DirectionalLight, "DirectionalLight", true},
    {T::GRAPH_SpotLight, "SpotLight", true},
    {T::GRAPH_SceneDisplayParameters, "SceneDisplayParameters", true},
    {T::GRAPH_Camera, "Camera", true},
};

// Linear scan over the table; null when no row has this type.
const Driver* Find(std::uint32_t type) noexcept
{
    for (const Driver& driver : THE_DRIVERS) {
        if (driver.Type == type) {
            return &driver;
        }
    }
    return nullptr;
}

} // namespace

// Null for an unlisted type, so a caller must test the result before building text from it, as
// PRCRM_EntityReader::UnknownType does.
const char* PRCRM_DriverTable::Name(std::uint32_t type) noexcept
{
    const Driver* driver = Find(type);
    return driver ? driver->Name : nullptr;
}

// False covers both an unlisted type and a listed one that is not read. Name tells them apart: for
// FileStructureGeometry it gives text while this gives false.
bool PRCRM_DriverTable::IsRead(std::uint32_t type) noexcept
{
    const Driver* driver = Find(type);
    return driver != nullptr && driver->IsRead;
}

} // namespace internal
} // namespace morva
