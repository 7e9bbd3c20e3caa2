// Reads the sections of a PRC file structure (globals, tree, tessellation) and the model file.
#include "reading/PRCRM_SectionReader.hxx"

#include "reading/PRCRM_EntityReader.hxx"
#include "reading/PRCRM_TessellationReader.hxx"

namespace morva {
namespace internal {

namespace T = PRCSchema_Type;

void PRCRM_SectionReader::ReadTransformation2D(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    const unsigned behaviour = bits.ReadUnsignedCharacter();
    double v[6];
    if (behaviour & 0x01) {
        reader.ReadVector(v, 2);
    }
    if (behaviour & 0x20) {
        reader.ReadVector(v, 4);
    } else if (behaviour & 0x02) {
        reader.ReadVector(v, 2);
    }
    if (behaviour & 0x10) {
        reader.ReadVector(v, 2);
    }
    if (behaviour & 0x08) {
        bits.ReadDouble();
    }
    if (behaviour & 0x40) {
        reader.ReadVector(v, 3);
    }
}

void PRCRM_SectionReader::ReadTextureDefinition(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::GRAPH_TextureDefinition, "a texture definition");
    reader.ReadRefBase();
    bits.ReadUnsignedInteger(); // picture
    const int dimension = bits.ReadCharacter();
    const std::int32_t mappingType = bits.ReadInteger();
    constexpr std::int32_t MappingOperator = 3;
    if (mappingType == MappingOperator) {
        bits.ReadInteger();
        if (bits.ReadBoolean()) {
            PRCSchema_Transformation unused;
            reader.ExpectType(T::MISC_CartesianTransformation, "a texture transformation");
            reader.ReadTransformation3D(unused);
        }
    }
    bits.ReadUnsignedInteger(); // mapping attributes
    reader.ReadDoubles(bits.ReadUnsignedInteger());
    const std::uint32_t components = bits.ReadCount(8);
    bits.SkipBits(8u * components);
    const std::int32_t function = bits.ReadInteger();
    constexpr std::int32_t FunctionBlend = 3;
    if (function == FunctionBlend) {
        reader.ReadDoubles(4);
    }
    if (bits.ReadInteger() != 0) {
        bits.ReadInteger();
    }
    if (bits.ReadInteger() != 0) {
        bits.ReadInteger();
    }
    const unsigned mode = bits.ReadUnsignedCharacter();
    constexpr unsigned AlphaTest = 0x02;
    if (mode & AlphaTest) {
        bits.ReadInteger();
        bits.ReadDouble();
    }
    bits.ReadInteger();
    if (dimension > 1) {
        bits.ReadInteger();
    }
    if (dimension > 2) {
        bits.ReadInteger();
    }
    if (bits.ReadBoolean()) {
        reader.ExpectType(T::GRAPH_TextureTransformation, "a texture transformation");
        bits.ReadBoolean();
        bits.ReadBoolean();
        if (bits.ReadBoolean()) {
            ReadTransformation2D(reader);
        }
    }
}

void PRCRM_SectionReader::ReadFillPattern(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    const std::uint32_t type = reader.ReadType();
    reader.ReadRefBase();
    bits.ReadUnsignedInteger(); // next pattern
    double v[5];
    switch (type) {
    case T::GRAPH_DottingPattern:
        bits.ReadDouble();
        bits.ReadBoolean();
        bits.ReadInteger();
        break;
    case T::GRAPH_HatchingPattern: {
        const std::uint32_t lines = bits.ReadCount(11);
        for (std::uint32_t i = 0; i < lines; ++i) {
            reader.ReadVector(v, 5);
            bits.ReadInteger();
        }
        break;
    }
    case T::GRAPH_SolidPattern:
        bits.ReadBoolean();
        bits.ReadUnsignedInteger();
        break;
    case T::GRAPH_VPicturePattern:
        reader.ReadVector(v, 2);
        reader.SkipTessMarkup();
        break;
    default: reader.UnknownType(type, "a fill pattern (723-726)");
    }
}

void PRCRM_SectionReader::ReadGlobals(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ReadSchema();
    reader.ExpectType(T::ASM_FileStructureGlobals, "the file-structure globals");
    reader.ReadBase();
    const std::uint32_t files = bits.ReadCount(4);
    for (std::uint32_t i = 0; i < files; ++i) {
        reader.ReadUniqueId();
    }
    fs.TessellationChordRatio = bits.ReadDouble();
    fs.TessellationAngle = bits.ReadDouble();
    // Font helper.
    bits.ReadString();
    const std::uint32_t fonts = bits.ReadCount(3);
    for (std::uint32_t i = 0; i < fonts; ++i) {
        bits.ReadString();
        bits.ReadUnsignedInteger();
        const std::uint32_t keys = bits.ReadCount(9);
        for (std::uint32_t k = 0; k < keys; ++k) {
            bits.ReadUnsignedInteger();
            bits.ReadCharacter();
        }
    }
    const std::uint32_t colors = bits.ReadCount(6);
    fs.Colors.reserve(colors);
    for (std::uint32_t i = 0; i < colors; ++i) {
        PRCSchema_GRAPH_RgbColor color;
        color.Red = bits.ReadDouble();
        color.Green = bits.ReadDouble();
        color.Blue = bits.ReadDouble();
        fs.Colors.push_back(color);
    }
    const std::uint32_t pictures = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < pictures; ++i) {
        reader.ExpectType(T::GRAPH_Picture, "a picture");
        reader.ReadBase();
        bits.ReadUnsignedInteger();
        bits.ReadUnsignedInteger();
        bits.ReadUnsignedInteger();
        bits.ReadUnsignedInteger();
        ++fs.NumberOfPictures;
    }
    const std::uint32_t textures = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < textures; ++i) {
        ReadTextureDefinition(reader);
        ++fs.NumberOfTextures;
    }
    const std::uint32_t materials = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < materials; ++i) {
        PRCSchema_GRAPH_Material material;
        material.Type = reader.ReadType();
        material.Name = reader.ReadRefBase();
        if (material.Type == T::GRAPH_Material) {
            material.BiasedAmbientIndex = bits.ReadUnsignedInteger();
            material.BiasedDiffuseIndex = bits.ReadUnsignedInteger();
            material.BiasedEmissiveIndex = bits.ReadUnsignedInteger();
            material.BiasedSpecularIndex = bits.ReadUnsignedInteger();
            material.Shininess = bits.ReadDouble();
            material.AmbientAlpha = bits.ReadDouble();
            material.DiffuseAlpha = bits.ReadDouble();
            material.EmissiveAlpha = bits.ReadDouble();
            material.SpecularAlpha = bits.ReadDouble();
        } else if (material.Type == T::GRAPH_TextureApplication) {
            material.BiasedTextureMaterialIndex = bits.ReadUnsignedInteger();
            bits.ReadUnsignedInteger();
            bits.ReadUnsignedInteger();
            bits.ReadUnsignedInteger();
        } else {
            reader.UnknownType(material.Type, "a material (702 or 711)");
        }
        reader.ReadSchemaData(material.Type);
        fs.Materials.push_back(material);
    }
    const std::uint32_t patterns = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < patterns; ++i) {
        reader.ExpectType(T::GRAPH_LinePattern, "a line pattern");
        reader.ReadRefBase();
        reader.ReadDoubles(bits.ReadUnsignedInteger());
        bits.ReadDouble();
        bits.ReadBoolean();
    }
    const std::uint32_t styles = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < styles; ++i) {
        reader.ExpectType(T::GRAPH_Style, "a style");
        PRCSchema_GRAPH_Style style;
        style.Name = reader.ReadRefBase();
        style.LineWidth = bits.ReadDouble();
        style.IsVPicture = bits.ReadBoolean();
        style.BiasedPatternIndex = bits.ReadUnsignedInteger();
        style.IsMaterial = bits.ReadBoolean();
        style.BiasedColorIndex = bits.ReadUnsignedInteger();
        style.HasTransparency = bits.ReadBoolean();
        if (style.HasTransparency) {
            style.Transparency = bits.ReadUnsignedCharacter();
        }
        for (int extra = 0; extra < 3; ++extra) {
            if (bits.ReadBoolean()) {
                bits.ReadCharacter();
            }
        }
        reader.ReadSchemaData(T::GRAPH_Style);
        fs.Styles.push_back(style);
    }
    const std::uint32_t fills = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < fills; ++i) {
        ReadFillPattern(reader);
    }
    const std::uint32_t systems = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < systems; ++i) {
        fs.CoordinateSystems.push_back(reader.ReadRepresentationItem());
    }
    reader.ReadSchemaData(T::ASM_FileStructureGlobals);
    bits.SkipUserData();
    fs.GlobalsComplete = true;
}

PRCSchema_ASM_PartDefinition PRCRM_SectionReader::ReadPart(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::ASM_PartDefinition, "a part definition");
    PRCSchema_ASM_PartDefinition part;
    part.Name = reader.ReadBaseWithGraphics(part.HasGraphics, part.Graphics);
    reader.ReadVector(part.BoundingBox.data(), 6);
    const std::uint32_t items = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < items; ++i) {
        part.Items.push_back(reader.ReadRepresentationItem());
    }
    reader.SkipMarkupData();
    const std::uint32_t views = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < views; ++i) {
        reader.SkipView();
    }
    reader.ReadSchemaData(T::ASM_PartDefinition);
    bits.SkipUserData();
    return part;
}

PRCSchema_ASM_ProductOccurrence PRCRM_SectionReader::ReadOccurrence(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::ASM_ProductOccurrence, "a product occurrence");
    PRCSchema_ASM_ProductOccurrence occurrence;
    occurrence.Name = reader.ReadBaseWithGraphics(occurrence.HasGraphics, occurrence.Graphics);
    occurrence.BiasedPartIndex = bits.ReadUnsignedInteger();
    occurrence.BiasedPrototypeIndex = bits.ReadUnsignedInteger();
    if (occurrence.BiasedPrototypeIndex != 0) {
        occurrence.PrototypeInSameFileStructure = bits.ReadBoolean();
        if (!occurrence.PrototypeInSameFileStructure) {
            occurrence.PrototypeFileStructure = reader.ReadUniqueId();
        }
    }
    occurrence.BiasedExternalDataIndex = bits.ReadUnsignedInteger();
    if (occurrence.BiasedExternalDataIndex != 0) {
        occurrence.ExternalDataInSameFileStructure = bits.ReadBoolean();
        if (!occurrence.ExternalDataInSameFileStructure) {
            occurrence.ExternalDataFileStructure = reader.ReadUniqueId();
        }
    }
    occurrence.Children = reader.ReadUnsignedIntegers(bits.ReadUnsignedInteger());
    occurrence.ProductBehaviour = bits.ReadUnsignedCharacter();
    occurrence.UnitFromCADFile = bits.ReadBoolean();
    occurrence.Unit = bits.ReadDouble();
    bits.ReadCharacter(); // information flags
    bits.ReadInteger();   // load status
    occurrence.HasLocation = bits.ReadBoolean();
    if (occurrence.HasLocation) {
        reader.ReadTransformation(occurrence.Location);
    }
    const std::uint32_t references = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < references; ++i) {
        reader.SkipEntityReference();
    }
    reader.SkipMarkupData();
    const std::uint32_t views = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < views; ++i) {
        reader.SkipView();
    }
    if (bits.ReadBoolean()) {
        reader.SkipFilter();
    }
    const std::uint32_t filters = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < filters; ++i) {
        reader.SkipFilter();
    }
    const std::uint32_t scenes = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < scenes; ++i) {
        reader.SkipSceneDisplayParameters();
    }
    reader.ReadSchemaData(T::ASM_ProductOccurrence);
    bits.SkipUserData();
    return occurrence;
}

void PRCRM_SectionReader::ReadTree(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::ASM_FileStructureTree, "the file-structure tree");
    reader.ReadBase();
    const std::uint32_t parts = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < parts; ++i) {
        fs.Parts.push_back(ReadPart(reader));
        fs.Parts.back().Index = i;
        fs.Parts.back().FileStructure = &fs;
    }
    const std::uint32_t occurrences = bits.ReadCount(8);
    for (std::uint32_t i = 0; i < occurrences; ++i) {
        fs.ProductOccurrences.push_back(ReadOccurrence(reader));
        fs.ProductOccurrences.back().Index = i;
        fs.ProductOccurrences.back().FileStructure = &fs;
    }
    reader.ExpectType(T::ASM_FileStructure, "the file-structure internal data");
    reader.ReadBase();
    bits.ReadUnsignedInteger(); // next available index
    fs.BiasedRootProductOccurrence = bits.ReadUnsignedInteger();
    reader.ReadSchemaData(T::ASM_FileStructure);
    reader.ReadSchemaData(T::ASM_FileStructureTree);
    bits.SkipUserData();
    fs.TreeComplete = true;
}

void PRCRM_SectionReader::ReadTessellations(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCRM_TessellationReader::ReadSection(reader, fs);
}

void PRCRM_SectionReader::ReadModelFile(PRCRM_EntityReader& reader, PRCSchema_ASM_ModelFile& modelFile,
                                        std::size_t numberOfFileStructures)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ReadSchema();
    reader.ExpectType(T::ASM_ModelFile, "the model file");
    modelFile.Name = reader.ReadBase();
    modelFile.UnitFromCADFile = bits.ReadBoolean();
    modelFile.Unit = bits.ReadDouble();
    const std::uint32_t roots = bits.ReadCount(6);
    for (std::uint32_t i = 0; i < roots; ++i) {
        PRCSchema_ASM_RootReference root;
        root.FileStructure = reader.ReadUniqueId();
        root.BiasedRootIndex = bits.ReadUnsignedInteger();
        root.IsActive = bits.ReadBoolean();
        modelFile.Roots.push_back(root);
    }
    for (std::size_t i = 0; i < numberOfFileStructures; ++i) {
        bits.ReadUnsignedInteger();
    }
    reader.ReadSchemaData(T::ASM_ModelFile);
    bits.SkipUserData();
}

} // namespace internal
} // namespace morva
