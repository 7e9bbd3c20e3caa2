// The PRC entities that the reader keeps: the colour lookup of styles.
#include <MorvaPRC/PRCSchema_Entities.hxx>

namespace morva {
namespace internal {

// Resolves a style to a colour, directly or through its material. On false, color is untouched but
// alpha has already been written.
bool PRCSchema_ASM_FileStructure::StyleColor(const PRCSchema_GRAPH_Style& style, PRCSchema_GRAPH_RgbColor& color,
                                             double& alpha) const noexcept
{
    // A stored 255 means opaque and 51 gives 0.2. A value on the style takes precedence over the
    // alpha of the material.
    alpha = style.HasTransparency ? style.Transparency / 255.0 : 1.0;
    std::uint32_t biasedColor = style.BiasedColorIndex;
    if (style.IsMaterial) {
        if (style.BiasedColorIndex == 0 || style.BiasedColorIndex > Materials.size()) {
            return false;
        }
        const PRCSchema_GRAPH_Material* material = &Materials[style.BiasedColorIndex - 1];
        // A texture application has no colour of its own here; exactly one step leads to the
        // material behind it, so a chain cannot loop.
        if (material->Type == PRCSchema_Type::GRAPH_TextureApplication) {
            const std::uint32_t generic = material->BiasedTextureMaterialIndex;
            if (generic == 0 || generic > Materials.size() ||
                Materials[generic - 1].Type != PRCSchema_Type::GRAPH_Material) {
                return false;
            }
            material = &Materials[generic - 1];
        }
        biasedColor = material->BiasedDiffuseIndex;
        if (!style.HasTransparency) {
            alpha = material->DiffuseAlpha;
        }
    }
    if (biasedColor == 0) {
        return false;
    }
    // The biased index counts single colour components from 1: 1 is Colors[0], 4 is Colors[1].
    const std::size_t index = (biasedColor - 1) / 3;
    if (index >= Colors.size()) {
        return false;
    }
    color = Colors[index];
    return true;
}

} // namespace internal
} // namespace morva
