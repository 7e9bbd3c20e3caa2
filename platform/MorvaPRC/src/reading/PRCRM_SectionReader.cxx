// Reads the sections of a PRC file structure (globals, tree, tessellation) and the model file.
#include "reading/PRCRM_SectionReader.hxx"

#include "reading/PRCRM_EntityReader.hxx"
#include "reading/PRCRM_TessellationReader.hxx"

namespace morva {
namespace internal {

namespace T = PRCSchema_Type;

// Decodes the globals, tree and model file sections field by field in stored order and fills the
// schema structures; tessellations are passed on to their own reader. Fields with no place in
// those structures are still read, because each field starts where the previous one ended.
// ReadGlobals and ReadModelFile load the schema table first, since ReadSchemaData, called after an
// entity's known fields, depends on it. The completeness flags are set last, so a read that fails
// partway leaves them untouched and the lists partly filled.
void PRCRM_SectionReader::ReadTransformation2D(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    // The tests follow the stored order, not the bit values. A behaviour of 0x09 reads two doubles
    // and then one; 0x22 reads four, since 0x20 takes precedence over 0x02.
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

// Nothing of the texture is kept, but its optional parts must be followed exactly for the next
// entity to be found.
void PRCRM_SectionReader::ReadTextureDefinition(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::GRAPH_TextureDefinition, "a texture definition");
    reader.ReadRefBase();
    bits.ReadUnsignedInteger(); // picture
    // Needed again near the end of the entity, where one integer is read for dimension 1, two for
    // 2 and three for 3.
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
    // Each component is one byte, so the whole run is skipped at once; ReadCount has already
    // bounded it by the bits left.
    bits.SkipBits(8u * components);
    const std::int32_t function = bits.ReadInteger();
    constexpr std::int32_t FunctionBlend = 3;
    if (function == FunctionBlend) {
        reader.ReadDoubles(4);
    }
    // Here and in the next step a nonzero integer is followed by a second one, while zero stands
    // alone.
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
        // The two flags before this one are dropped; only this one tells whether a 2D
        // transformation follows.
        if (bits.ReadBoolean()) {
            ReadTransformation2D(reader);
        }
    }
}

void PRCRM_SectionReader::ReadFillPattern(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    // The four pattern types share the base and the next-pattern index, so the type is held back
    // until the switch reads the rest.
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
        // 11 bits is the least taken for a line of five doubles and an integer, which keeps a
        // damaged count from driving a long loop.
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
    // The length of an unknown pattern cannot be known, so reading cannot go on past it.
    default: reader.UnknownType(type, "a fill pattern (723-726)");
    }
}

void PRCRM_SectionReader::ReadFontKeysSameFont(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    bits.ReadString();          // font name
    bits.ReadUnsignedInteger(); // character set
    // Nine bits per key: eight for the character and at least one for the size.
    reader.ReadEach(9, [&](std::uint32_t) {
        bits.ReadUnsignedInteger(); // font size
        bits.ReadCharacter();       // attributes
    });
}

PRCSchema_GRAPH_RgbColor PRCRM_SectionReader::ReadRgbColor(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    PRCSchema_GRAPH_RgbColor color;
    // One statement per channel fixes the reading order, which arguments of a single call would
    // not.
    color.Red = bits.ReadDouble();
    color.Green = bits.ReadDouble();
    color.Blue = bits.ReadDouble();
    return color;
}

void PRCRM_SectionReader::ReadPicture(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::GRAPH_Picture, "a picture");
    reader.ReadBase();
    bits.ReadUnsignedInteger(); // format
    bits.ReadUnsignedInteger(); // uncompressed file index
    bits.ReadUnsignedInteger(); // pixel width
    bits.ReadUnsignedInteger(); // pixel height
}

PRCSchema_GRAPH_Material PRCRM_SectionReader::ReadMaterial(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    PRCSchema_GRAPH_Material material;
    // Plain materials and texture applications arrive in one list, so the type is stored for users
    // of the entry to tell which fields were filled.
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
        bits.ReadUnsignedInteger(); // next texture
        bits.ReadUnsignedInteger(); // UV coordinates index
        bits.ReadUnsignedInteger(); // texture definition
    } else {
        reader.UnknownType(material.Type, "a material (702 or 711)");
    }
    // The lookup uses the type just read, as each of the two variants can have its own schema
    // program.
    reader.ReadSchemaData(material.Type);
    return material;
}

// Dropped as a whole; a style keeps its pattern index as a bare number.
void PRCRM_SectionReader::ReadLinePattern(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::GRAPH_LinePattern, "a line pattern");
    reader.ReadRefBase();
    reader.ReadDoubles(bits.ReadUnsignedInteger()); // lengths
    bits.ReadDouble();                              // phase
    bits.ReadBoolean();                             // in model space
}

PRCSchema_GRAPH_Style PRCRM_SectionReader::ReadStyle(PRCRM_EntityReader& reader)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::GRAPH_Style, "a style");
    PRCSchema_GRAPH_Style style;
    style.Name = reader.ReadRefBase();
    style.LineWidth = bits.ReadDouble();
    // Each flag comes before the index it qualifies, and the index is stored as read, without
    // looking it up.
    style.IsVPicture = bits.ReadBoolean();
    style.BiasedPatternIndex = bits.ReadUnsignedInteger();
    style.IsMaterial = bits.ReadBoolean();
    style.BiasedColorIndex = bits.ReadUnsignedInteger();
    style.HasTransparency = bits.ReadBoolean();
    if (style.HasTransparency) {
        // The byte is present only after a true flag; otherwise Transparency keeps its initial
        // value.
        style.Transparency = bits.ReadUnsignedCharacter();
    }
    // Additional rendering parameters, each optional: not used.
    for (int extra = 0; extra < 3; ++extra) {
        if (bits.ReadBoolean()) {
            bits.ReadCharacter();
        }
    }
    reader.ReadSchemaData(T::GRAPH_Style);
    return style;
}

void PRCRM_SectionReader::ReadGlobals(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCBase_BitReader& bits = reader.Bits();
    // Must come first: the materials and styles below already ask for their schema data.
    reader.ReadSchema();
    reader.ExpectType(T::ASM_FileStructureGlobals, "the file-structure globals");
    reader.ReadBase();
    // The number given to ReadEach is a lower bound on the bits per element; setting it above the
    // true minimum would reject valid counts.
    reader.ReadEach(4, [&](std::uint32_t) { reader.ReadUniqueId(); }); // referenced file structures
    fs.TessellationChordRatio = bits.ReadDouble();
    fs.TessellationAngle = bits.ReadDouble();
    bits.ReadString(); // font helper: the default font family
    reader.ReadEach(3, [&](std::uint32_t) { ReadFontKeysSameFont(reader); });
    reader.ReadEach(6, [&](std::uint32_t) { fs.Colors.push_back(ReadRgbColor(reader)); });
    reader.ReadEach(8, [&](std::uint32_t) {
        ReadPicture(reader);
        ++fs.NumberOfPictures;
    });
    reader.ReadEach(8, [&](std::uint32_t) {
        ReadTextureDefinition(reader);
        ++fs.NumberOfTextures;
    });
    reader.ReadEach(8, [&](std::uint32_t) { fs.Materials.push_back(ReadMaterial(reader)); });
    reader.ReadEach(8, [&](std::uint32_t) { ReadLinePattern(reader); });
    reader.ReadEach(8, [&](std::uint32_t) { fs.Styles.push_back(ReadStyle(reader)); });
    reader.ReadEach(8, [&](std::uint32_t) { ReadFillPattern(reader); });
    reader.ReadEach(8, [&](std::uint32_t) { fs.CoordinateSystems.push_back(reader.ReadRepresentationItem()); });
    reader.ReadSchemaData(T::ASM_FileStructureGlobals);
    // User data closes the entity, after any schema data; swapping the two would misread both.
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
    reader.ReadEach(8, [&](std::uint32_t) { part.Items.push_back(reader.ReadRepresentationItem()); });
    // Markups lie between the items and the views and must be consumed even though nothing is
    // kept.
    reader.SkipMarkupData();
    reader.ReadEach(8, [&](std::uint32_t) { reader.SkipView(); });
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
    // Index 0 means no prototype, and then neither the flag nor an identifier is stored. An index
    // of 3 with a false flag is followed by the identifier of the other file structure.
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
    // The count comes first, then that many occurrence indices, kept as numbers and not resolved
    // here.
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
    reader.ReadEach(8, [&](std::uint32_t) { reader.SkipEntityReference(); });
    reader.SkipMarkupData();
    reader.ReadEach(8, [&](std::uint32_t) { reader.SkipView(); });
    // This single filter is announced by a flag, unlike the counted display filters after it.
    if (bits.ReadBoolean()) { // entity filter
        reader.SkipFilter();
    }
    reader.ReadEach(8, [&](std::uint32_t) { reader.SkipFilter(); });                 // display filters
    reader.ReadEach(8, [&](std::uint32_t) { reader.SkipSceneDisplayParameters(); }); // scene parameters
    reader.ReadSchemaData(T::ASM_ProductOccurrence);
    bits.SkipUserData();
    return occurrence;
}

void PRCRM_SectionReader::ReadTree(PRCRM_EntityReader& reader, PRCSchema_ASM_FileStructure& fs)
{
    PRCBase_BitReader& bits = reader.Bits();
    reader.ExpectType(T::ASM_FileStructureTree, "the file-structure tree");
    reader.ReadBase();
    reader.ReadEach(8, [&](std::uint32_t i) {
        fs.Parts.push_back(ReadPart(reader));
        fs.Parts.back().Index = i;
        // Stores the address of fs, so fs must not move or be destroyed while its parts are in
        // use.
        fs.Parts.back().FileStructure = &fs;
    });
    reader.ReadEach(8, [&](std::uint32_t i) {
        fs.ProductOccurrences.push_back(ReadOccurrence(reader));
        fs.ProductOccurrences.back().Index = i;
        fs.ProductOccurrences.back().FileStructure = &fs;
    });
    // The internal data is an entity nested in the tree, with its own type and base; its schema
    // data is read before that of the enclosing tree.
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
    // The model file carries its own schema table, separate from that of the globals.
    reader.ReadSchema();
    reader.ExpectType(T::ASM_ModelFile, "the model file");
    modelFile.Name = reader.ReadBase();
    modelFile.UnitFromCADFile = bits.ReadBoolean();
    modelFile.Unit = bits.ReadDouble();
    reader.ReadEach(6, [&](std::uint32_t) {
        PRCSchema_ASM_RootReference root;
        root.FileStructure = reader.ReadUniqueId();
        root.BiasedRootIndex = bits.ReadUnsignedInteger();
        root.IsActive = bits.ReadBoolean();
        modelFile.Roots.push_back(root);
    });
    // One integer per file structure is passed over. The count is not read from the stream but
    // comes from the caller, and a wrong one would shift everything after it.
    for (std::size_t i = 0; i < numberOfFileStructures; ++i) {
        bits.ReadUnsignedInteger();
    }
    reader.ReadSchemaData(T::ASM_ModelFile);
    bits.SkipUserData();
}

} // namespace internal
} // namespace morva
