// The 3D PDF writer's implementation: the steps of Transfer and the output of WriteFile.
#ifndef X3DPDF_WriterImpl_HeaderFile
#define X3DPDF_WriterImpl_HeaderFile

#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include <MorvaCore/Base_Writer.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <memory>
#include <string>

class QPDF;

namespace morva {

class ModelData_Model;

namespace internal {

// The web address in the header comment line of every written file.
MORVAX3DPDF_EXPORT const char* ProductWebAddress() noexcept;
// "%Vardeko " + the module's version + " (" + ProductWebAddress() + ")".
MORVAX3DPDF_EXPORT std::string ProductHeaderLine();

class MORVAX3DPDF_EXPORT X3DPDF_WriterImpl : public Base_Writer_Private
{
public:
    X3DPDF_WriterImpl();
    ~X3DPDF_WriterImpl() override;

    // Builds the document of the whole model (the filter is not read). False for an empty
    // model, a paper size outside A0..A4, no U3D data or a cancel; the document of an
    // earlier successful call then stays.
    bool Transfer(const ModelData_Model& model, const ModelData_SceneGraphElementFilter& filter) override;
    using Base_Writer_Private::Transfer;
    // Writes the document of the last successful Transfer: linearized, PDF 1.6 at least,
    // compressed streams. What is at the path decides how (X3DPDF_OutputFile): a file
    // is replaced only by a complete document, a link is followed to its target, a device
    // or FIFO is written into. False when there is no document or when the progress status
    // is cancelled before or during the write (a replaced file is then left as it was).
    // Transfer takes the progress bar to 95 %, this call the rest.
    bool WriteFile(const Base_UTF16String& path) override;
    using Base_Writer_Private::WriteFile;

    float FrameVersion() const override;
    std::vector<int, Base_Allocator<int>> FeatureCodes() const override;

    // The preview JPEG of the model on a white background, or empty (with a warning logged).
    std::string GeneratePreview(const ModelData_Model& model, int width, int height);

    X3DPDF_WriterParameters& Parameters() noexcept { return myParameters; }
    void SetParameters(const X3DPDF_WriterParameters& parameters) { myParameters = parameters; }
    // The document of the last successful Transfer; empty before.
    const std::shared_ptr<QPDF>& Document() const noexcept { return myDocument; }

private:
    X3DPDF_WriterParameters myParameters;
    std::shared_ptr<QPDF> myDocument;
};

} // namespace internal
} // namespace morva

#endif
