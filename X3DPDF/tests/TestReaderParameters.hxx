// Reader parameters for the tests and seeds of the parameter bytes.
#ifndef X3DPDF_Tests_TestReaderParameters_HeaderFile
#define X3DPDF_Tests_TestReaderParameters_HeaderFile

#include "X3DPDF/X3DPDF_ReaderParameters.hxx"

namespace morva {
namespace test {

// Parameters whose every common field differs from the defaults.
inline X3DPDF_ReaderParameters ChangedReaderParameters()
{
    X3DPDF_ReaderParameters changed;
    Base_ReaderParametersImpl& p = *changed.Impl();
    p.myReadNormals = false;
    p.myReadPMI = false;
    p.mySkipEmptyParts = true;
    p.myScale = 0.5;
    p.myPositionTolerance = 0.25;
    p.myLengthUnit = Base_LU_Inches;
    p.myStrict = true;
    return changed;
}

} // namespace test
} // namespace morva

#endif
