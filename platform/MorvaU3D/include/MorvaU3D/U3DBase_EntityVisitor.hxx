// Visitors over the nodes of a parsed U3D model.
#ifndef MorvaU3D_U3DBase_EntityVisitor_HeaderFile
#define MorvaU3D_U3DBase_EntityVisitor_HeaderFile

#include <MorvaU3D/MorvaU3D_Export.hxx>

namespace morva {
namespace internal {

class U3DSchema_GroupNode;
class U3DSchema_ModelNode;
class U3DSchema_LightNode;
class U3DSchema_ViewNode;

// One VisitEnter per node kind; true means the visitor took the node.
class MORVAU3D_EXPORT U3DBase_EntityVisitor
{
public:
    virtual ~U3DBase_EntityVisitor();
    virtual bool VisitEnter(const U3DSchema_ModelNode& node) = 0;
    virtual bool VisitEnter(const U3DSchema_GroupNode& node) = 0;
    virtual bool VisitEnter(const U3DSchema_LightNode& node) = 0;
    virtual bool VisitEnter(const U3DSchema_ViewNode& node) = 0;
};

// Declines every node; a visitor derives from it and overrides only the kinds it takes.
// The tag N lets one class hold several independent void bases.
template <int N>
class U3DBase_VoidEntityVisitor : public virtual U3DBase_EntityVisitor
{
public:
    bool VisitEnter(const U3DSchema_ModelNode&) override { return false; }
    bool VisitEnter(const U3DSchema_GroupNode&) override { return false; }
    bool VisitEnter(const U3DSchema_LightNode&) override { return false; }
    bool VisitEnter(const U3DSchema_ViewNode&) override { return false; }
};

} // namespace internal
} // namespace morva

#endif
