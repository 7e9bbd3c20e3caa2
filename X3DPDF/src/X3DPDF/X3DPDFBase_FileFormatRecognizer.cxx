// The extension lists of the 3D PDF format.
#include "X3DPDF/X3DPDFBase_FileFormatRecognizer.hxx"

namespace morva {
namespace internal {

namespace {

Base_FileFormatRecognizer::ExtensionList PdfExtension()
{
    return Base_FileFormatRecognizer::ExtensionList{Base_FileFormatRecognizer::StringType(".pdf")};
}

} // namespace

Base_FileFormatRecognizer::ExtensionList X3DPDFBase_FileFormatRecognizer::ExtensionsToRead() const
{
    return PdfExtension();
}

Base_FileFormatRecognizer::ExtensionList X3DPDFBase_FileFormatRecognizer::ExtensionsToWrite() const
{
    return PdfExtension();
}

X3DPDFBase_FileFormatRecognizer::~X3DPDFBase_FileFormatRecognizer() = default;

} // namespace internal
} // namespace morva
