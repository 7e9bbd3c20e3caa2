// The exported entry through which the converter registry obtains the 3D PDF factory.
#include "X3DPDF/X3DPDFExport_ConverterExportedFactory.hxx"

extern "C" morva::Base_ConverterExportedFactory* CreateConverterFactory()
{
    return new morva::internal::X3DPDFExport_ConverterExportedFactory();
}
