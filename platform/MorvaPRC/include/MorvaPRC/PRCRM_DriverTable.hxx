// The table of PRC entity types the parser reads, and their names.
#ifndef MorvaPRC_PRCRM_DriverTable_HeaderFile
#define MorvaPRC_PRCRM_DriverTable_HeaderFile

#include <MorvaPRC/MorvaPRC_Export.hxx>

#include <cstdint>

namespace morva {
namespace internal {

class MORVAPRC_EXPORT PRCRM_DriverTable
{
public:
    // The entity's name ("ProductOccurrence", "TESS_3D", ...) or null for an unknown type.
    static const char* Name(std::uint32_t type) noexcept;
    // True when the parser decodes entities of this type (rather than stopping at them).
    static bool IsRead(std::uint32_t type) noexcept;
};

} // namespace internal
} // namespace morva

#endif
