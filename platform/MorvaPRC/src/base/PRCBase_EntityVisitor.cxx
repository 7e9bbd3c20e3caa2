// Visitor over the entities of a parsed PRC model.
#include <MorvaPRC/PRCBase_EntityVisitor.hxx>

namespace morva {
namespace internal {

PRCBase_EntityVisitor::~PRCBase_EntityVisitor() = default;

} // namespace internal
} // namespace morva
