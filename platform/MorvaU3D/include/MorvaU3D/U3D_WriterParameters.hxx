// Settings of the U3D writer: the common writer settings, shared through a handle.
#ifndef MorvaU3D_U3D_WriterParameters_HeaderFile
#define MorvaU3D_U3D_WriterParameters_HeaderFile

#include <MorvaCore/Base_WriterParameters.hxx>
#include <MorvaU3D/MorvaU3D_Export.hxx>

namespace morva {
namespace internal {

// The implementation object behind U3D_WriterParameters. It adds nothing to the common
// settings yet; it exists so that the U3D writer's settings have a type of their own
// that callers can assign the common part of (static_cast to Base_WriterParametersImpl&).
//
// Common settings that the U3D writer honours:
// - myWriteNormals: triangle-set normals go into the CLOD meshes (else the meshes are
//   declared without normals and the viewer computes them);
// - myWriteVertexColors: per-vertex colours become diffuse colours of the meshes and line
//   sets (sets without them keep the material of their part);
// - myWriteAppearances: element colours become materials (else one neutral material);
// - myWriteNames: element names become node names (else neutral names; billboard labels,
//   "BILLBOARD_LABEL_...", keep theirs, as the scene script finds them by name);
// - myWritePolylines: polyline sets become U3D line sets;
// - mySkipEmptyParts: parts without geometry get no node, and instances and assemblies
//   left without geometry below them get none either;
// - myScale: every length (positions, translations) is multiplied by it;
// - myPositionPrecision: the quantisation step of line-set positions, relative to their
//   extent (meshes are written as unquantised base meshes);
// - myMetadata: key/value pairs go into the file header's metadata.
// The others (PMI, units, author fields) have no place in a U3D base-profile file.
class MORVAU3D_EXPORT U3D_WriterParametersImpl : public Base_WriterParametersImpl
{
public:
    U3D_WriterParametersImpl();
    U3D_WriterParametersImpl(const U3D_WriterParametersImpl&) = default;
    U3D_WriterParametersImpl& operator=(const U3D_WriterParametersImpl&) = default;
    ~U3D_WriterParametersImpl() override;
};

} // namespace internal

// A handle over a shared internal::U3D_WriterParametersImpl: copies and assignments share the
// object, so a writer whose Parameters() are assigned sees every later change.
class MORVAU3D_EXPORT U3D_WriterParameters : public Base_WriterParameters
{
public:
    // A new implementation object with the default settings.
    U3D_WriterParameters();

    // The implementation object; never null.
    internal::U3D_WriterParametersImpl* Impl() const noexcept
    {
        return static_cast<internal::U3D_WriterParametersImpl*>(Base_WriterParameters::Impl());
    }
};

} // namespace morva

#endif
