// Reads a compressed tessellation (173) and decodes its mesh into vertex and triangle arrays.
#ifndef MorvaPRC_PRCRM_CompressedTessellation_HeaderFile
#define MorvaPRC_PRCRM_CompressedTessellation_HeaderFile

#include <MorvaPRC/PRCSchema_Entities.hxx>

namespace morva {
namespace internal {

class PRCRM_EntityReader;

class PRCRM_CompressedTessellation
{
public:
    // The type has been read; reads the rest and fills Positions, Normals and Triangles.
    static void Read(PRCRM_EntityReader& reader, PRCSchema_TESS_Tessellation& tessellation);
};

} // namespace internal
} // namespace morva

#endif
