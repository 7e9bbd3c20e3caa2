// The U3D writer: turns a product model into an ECMA-363 (U3D) file.
#ifndef MorvaU3D_U3D_Writer_HeaderFile
#define MorvaU3D_U3D_Writer_HeaderFile

#include <MorvaCore/Base_Writer.hxx>
#include <MorvaU3D/MorvaU3D_Export.hxx>
#include <MorvaU3D/U3D_WriterParameters.hxx>

namespace morva {

namespace internal {
class U3D_WriterImpl;
}

// A Base_Writer for U3D (ECMA-363, base profile). Transfer(model) builds the scene of the
// file (it points into the model's arrays, which are not copied); WriteFile(path) encodes
// and writes it, reporting progress through ProgressStatus() over the range that is still
// ahead of that status. Both return false when the status is cancelled; a cancelled
// WriteFile removes the partly written file. WriteFile raises BaseError_FileSystem when
// the file cannot be written and BaseError_InvalidData for geometry that the format
// cannot hold.
//
// The model becomes this node structure (every node and resource name unique within the
// file; a name met again gets a suffix after it - "Bolt", "Bolt_1", ... - so that
// "BILLBOARD_LABEL_" stays the prefix of every label):
// - a root assembly: a group node under the world (parent name ""), identity;
// - an instance: a group node named after the instance, under the node of the assembly
//   that holds it (or the world), carrying the instance's transformation;
// - an assembly reached through an instance: a group node named after the assembly under
//   the instance's node, identity;
// - a part occurrence (a root part or one reached through an instance): a group node named
//   after the part, identity, whose direct children are model nodes, also named after the
//   part, identity: one for the triangle sets of the part's first poly representation (a
//   CLOD mesh resource with normals and per-vertex colours where the sets have them) and
//   one for its polyline sets (a line-set resource);
// - one mesh and one line-set resource per distinct representation, shared by every
//   occurrence of the part;
// - the colour of an occurrence is the appearance of the nearest element on its path that
//   has one (the part first, then its instance, its assembly, and so on up); one material
//   and one lit texture shader per distinct colour (separate shaders for vertex-coloured
//   meshes; line sets get an unlit shader over a material that also emits the colour).
// A billboard label - a part "BILLBOARD_LABEL_" under an instance "BillboardInstance" of
// the root assembly "Billboards" - thus gives a group node "BILLBOARD_LABEL_..." whose
// direct child is the label mesh (identity, so its own translation is zero); the label's
// anchor is the instance's translation, on the "BillboardInstance..." node, which is a
// named ancestor below the top-most one ("Billboards", identity).
class MORVAU3D_EXPORT U3D_Writer : public Base_Writer
{
public:
    U3D_Writer();
    ~U3D_Writer() override;

    U3D_Writer(const U3D_Writer&) = delete;
    U3D_Writer& operator=(const U3D_Writer&) = delete;

    // The writer's parameters: assign a handle to share another implementation object.
    U3D_WriterParameters& Parameters();
    const U3D_WriterParameters& Parameters() const;
    void SetParameters(const U3D_WriterParameters& parameters);

private:
    internal::U3D_WriterImpl& U3DImpl() const noexcept;
};

} // namespace morva

#endif
