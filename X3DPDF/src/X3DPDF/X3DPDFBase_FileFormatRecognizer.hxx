// Recognition of 3D PDF files by their extension.
#ifndef X3DPDFBase_FileFormatRecognizer_HeaderFile
#define X3DPDFBase_FileFormatRecognizer_HeaderFile

#include <MorvaCore/Base_FileFormatRecognizer.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {
namespace internal {

// Files ending in ".pdf" are read and written; the content is not examined.
class MORVAX3DPDF_EXPORT X3DPDFBase_FileFormatRecognizer : public Base_FileFormatRecognizer
{
public:
    ExtensionList ExtensionsToRead() const override;
    ExtensionList ExtensionsToWrite() const override;
    ~X3DPDFBase_FileFormatRecognizer() override;
};

} // namespace internal
} // namespace morva

#endif
