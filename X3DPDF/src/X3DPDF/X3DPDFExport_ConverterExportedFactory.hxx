// The converter factory of the 3D PDF module and its exported entry CreateConverterFactory.
#ifndef X3DPDFExport_ConverterExportedFactory_HeaderFile
#define X3DPDFExport_ConverterExportedFactory_HeaderFile

#include "X3DPDF/X3DPDFBase_FileFormatRecognizer.hxx"
#include "X3DPDF/X3DPDF_Reader.hxx"
#include "X3DPDF/X3DPDF_ReaderParameters.hxx"
#include "X3DPDF/X3DPDF_ReaderParametersImpl.hxx"
#include "X3DPDF/X3DPDF_Writer.hxx"
#include "X3DPDF/X3DPDF_WriterParameters.hxx"
#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"

#include <MorvaCore/Base_ReaderWriterExportedFactory.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

namespace morva {
namespace internal {

// Recognises ".pdf" for reading and writing, makes X3DPDF_Reader and X3DPDF_Writer objects
// that share the factory's parameters, and turns 3D PDF reader parameters into bytes and
// back. Made and destroyed in the core's memory (Base_ConverterExportedFactory's new/delete).
class X3DPDFExport_ConverterExportedFactory
    : public Base_ReaderWriterExportedFactory<X3DPDF_Reader, X3DPDF_ReaderParameters, X3DPDF_ReaderParametersImpl,
                                              X3DPDF_Writer, X3DPDF_WriterParameters, X3DPDF_WriterParametersImpl,
                                              X3DPDFBase_FileFormatRecognizer>
{
};

} // namespace internal
} // namespace morva

// A new factory on every call; the caller owns it and destroys it through its virtual
// destructor.
extern "C" MORVAX3DPDF_EXPORT morva::Base_ConverterExportedFactory* CreateConverterFactory();

#endif
