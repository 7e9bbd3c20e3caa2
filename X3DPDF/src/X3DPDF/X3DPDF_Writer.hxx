// The public 3D PDF writer.
#ifndef X3DPDF_Writer_HeaderFile
#define X3DPDF_Writer_HeaderFile

#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include <MorvaCore/Base_Writer.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {

namespace internal {
class X3DPDF_WriterImpl;
}

// Writes a model as a one-page 3D PDF: Transfer(model) builds the document in memory
// (U3D stream, preview image, watermark, billboard labels), WriteFile(path) writes it.
// Follow or cancel the work through ProgressStatus(). After a cancel the progress stays where
// it was and Transfer returns false; call ProgressStatus().Reset() before writing again.
class MORVAX3DPDF_EXPORT X3DPDF_Writer : public Base_Writer
{
public:
    X3DPDF_Writer();
    ~X3DPDF_Writer() override;

    // The writer's settings; changes are seen by the next Transfer.
    X3DPDF_WriterParameters& Parameters();
    const X3DPDF_WriterParameters& Parameters() const;
    // Shares the given settings object (no values are copied).
    void SetParameters(const X3DPDF_WriterParameters& parameters);

private:
    internal::X3DPDF_WriterImpl& WriterImpl() const;
};

} // namespace morva

#endif
