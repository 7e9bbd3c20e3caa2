// The type numbers of the U3D blocks that the library writes or reads, shared by the
// writer and the reader.
#ifndef MorvaU3D_U3DBase_BlockTypes_HeaderFile
#define MorvaU3D_U3DBase_BlockTypes_HeaderFile

#include <cstdint>

namespace morva {
namespace internal {
namespace U3DBase_BlockType {

constexpr std::uint32_t FileHeader = 0x00443355;
constexpr std::uint32_t FileReference = 0xFFFFFF12;
constexpr std::uint32_t ModifierChain = 0xFFFFFF14;
constexpr std::uint32_t PriorityUpdate = 0xFFFFFF15;
constexpr std::uint32_t GroupNode = 0xFFFFFF21;
constexpr std::uint32_t ModelNode = 0xFFFFFF22;
constexpr std::uint32_t LightNode = 0xFFFFFF23;
constexpr std::uint32_t ViewNode = 0xFFFFFF24;
constexpr std::uint32_t MeshDeclaration = 0xFFFFFF31;
constexpr std::uint32_t PointSetDeclaration = 0xFFFFFF36;
constexpr std::uint32_t LineSetDeclaration = 0xFFFFFF37;
constexpr std::uint32_t BaseMesh = 0xFFFFFF3B;
constexpr std::uint32_t ProgressiveMesh = 0xFFFFFF3C;
constexpr std::uint32_t PointSetContinuation = 0xFFFFFF3E;
constexpr std::uint32_t LineSetContinuation = 0xFFFFFF3F;
constexpr std::uint32_t ShadingModifier = 0xFFFFFF45;
constexpr std::uint32_t LitTextureShader = 0xFFFFFF53;
constexpr std::uint32_t Material = 0xFFFFFF54;

} // namespace U3DBase_BlockType
} // namespace internal
} // namespace morva

#endif
