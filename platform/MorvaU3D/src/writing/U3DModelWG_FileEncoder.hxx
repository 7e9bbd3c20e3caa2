// Encodes a U3DModelWG_Scene as the blocks of an ECMA-363 file.
#ifndef MorvaU3D_U3DModelWG_FileEncoder_HeaderFile
#define MorvaU3D_U3DModelWG_FileEncoder_HeaderFile

#include "common/U3DBase_BlockTypes.hxx"
#include "writing/U3DModelWG_Scene.hxx"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace morva {
namespace internal {

// The block types, as the reader knows them.
namespace U3DModelWG_BlockType = U3DBase_BlockType;

// The file layout:
//   file header (version 0, base profile, UTF-8, the scene's metadata);
//   one node modifier chain per node: a group node, or a model node followed by its
//   shading modifier;
//   one model-resource modifier chain per mesh (CLOD mesh declaration) and per line set
//   (line-set declaration);
//   the lit texture shaders, then the materials;
//   the continuation blocks: one CLOD base mesh per mesh, one line-set continuation per
//   line set.
// The declaration size in the header counts everything before the first continuation block.
class U3DModelWG_FileEncoder
{
public:
    // Told the fraction done (0..1); returning false cancels the encoding.
    using Progress = std::function<bool(double fraction)>;

    // Writes the file to `out` (which must allow seeking back to the start of what it
    // wrote, for the header's size fields). Returns false when cancelled; raises
    // BaseError_InvalidData for geometry that does not fit the format (index out of range,
    // counts above 2^32) and BaseError_FileSystem when the stream fails.
    static bool Encode(const U3DModelWG_Scene& scene, std::ostream& out, const Progress& progress);

    // Appends one complete block: type, sizes, data, padding, metadata, padding.
    static void AppendBlock(std::vector<std::uint8_t>& out, std::uint32_t type,
                            const std::vector<std::uint8_t>& data,
                            const std::vector<std::uint8_t>& metadata = {});
};

} // namespace internal
} // namespace morva

#endif
