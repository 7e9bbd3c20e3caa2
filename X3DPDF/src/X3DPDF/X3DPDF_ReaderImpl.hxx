// The 3D PDF reader's implementation: ReadFile parses the 3D stream, Transfer converts it.
#ifndef X3DPDF_ReaderImpl_HeaderFile
#define X3DPDF_ReaderImpl_HeaderFile

#include "X3DPDF/X3DPDF_ReaderParameters.hxx"
#include "reading/X3DPDFRM_Parser.hxx"

#include <MorvaCore/Base_Reader.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {
namespace internal {

class MORVAX3DPDF_EXPORT X3DPDF_ReaderImpl : public Base_Reader_Private
{
public:
    X3DPDF_ReaderImpl();
    ~X3DPDF_ReaderImpl() override;

    // Records the usage event, then finds and parses the document's first 3D stream and
    // keeps what it gave. True when it has read the file; false when the progress was
    // cancelled. Errors are raised (see X3DPDFRM_Parser) and then leave the content of the
    // previous read in place. Only the core's errors (Base_Exception) and QPDF's
    // (QPDFExc, QPDFSystemError) leave it: any other standard exception becomes
    // BaseError_InvalidData naming the file.
    bool ReadFile(const Base_UTF16String& path) override;
    using Base_Reader_Private::ReadFile;

    // Converts the kept content into a new model that `model` then refers to, records
    // metres and radians as its file units and finishes the import. False, with `model`
    // untouched, when there is nothing to convert; false, with `model` referring to the
    // empty result, when the conversion gives an empty model. Errors leave it as they
    // leave ReadFile.
    bool Transfer(ModelData_Model& model) override;
    using Base_Reader_Private::Transfer;

    float FrameVersion() const override;
    std::vector<int, Base_Allocator<int>> FeatureCodes() const override;

    X3DPDF_ReaderParameters& Parameters() noexcept { return myParameters; }
    const X3DPDF_ReaderParameters& Parameters() const noexcept { return myParameters; }
    void SetParameters(const X3DPDF_ReaderParameters& parameters) { myParameters = parameters; }

    // What the last successful ReadFile parsed; the "no model" value before.
    const X3DPDFRM_ParsedContent& Content() const noexcept { return myContent; }

private:
    X3DPDF_ReaderParameters myParameters;
    X3DPDFRM_ParsedContent myContent;
    // The file that the content came from, for the messages of Transfer's errors.
    std::string myFileName;
};

} // namespace internal
} // namespace morva

#endif
