// The scene script that keeps billboard labels facing the viewer; embedded at build time.
#ifndef X3DPDFModelWG_SceneJavaScript_HeaderFile
#define X3DPDFModelWG_SceneJavaScript_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <string>

namespace morva {
namespace internal {

// One line of printable 7-bit ASCII, run by the viewer when it instantiates the 3D
// artwork (the "/OnInstantiate" stream of the 3D stream).
MORVAX3DPDF_EXPORT extern const std::string SceneJavaScriptText;

} // namespace internal
} // namespace morva

#endif
