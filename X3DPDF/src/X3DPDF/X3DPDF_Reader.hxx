// The public 3D PDF reader.
#ifndef X3DPDF_Reader_HeaderFile
#define X3DPDF_Reader_HeaderFile

#include "X3DPDF/X3DPDF_ReaderParameters.hxx"

#include <MorvaCore/Base_Reader.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {

namespace internal {
class X3DPDF_ReaderImpl;
}

// Reads a 3D PDF document into a model: ReadFile(path) finds and parses the first U3D or
// PRC stream of its 3D annotations, Transfer(model) converts it (any number of times).
// The file name's extension is not checked. Follow or cancel the U3D parse through
// ProgressStatus().
class MORVAX3DPDF_EXPORT X3DPDF_Reader : public Base_Reader
{
public:
    X3DPDF_Reader();
    ~X3DPDF_Reader() override;

    // The reader's settings; they are recorded with each read's usage event.
    X3DPDF_ReaderParameters& Parameters();
    const X3DPDF_ReaderParameters& Parameters() const;
    // Shares the given settings object (no values are copied).
    void SetParameters(const X3DPDF_ReaderParameters& parameters);

private:
    internal::X3DPDF_ReaderImpl& ReaderImpl() const;
};

} // namespace morva

#endif
