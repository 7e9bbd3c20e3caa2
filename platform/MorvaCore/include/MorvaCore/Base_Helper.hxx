// Process-wide helpers: the temporary folder and the original units of a model.
#ifndef MorvaCore_Base_Helper_HeaderFile
#define MorvaCore_Base_Helper_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/Base_Units.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

namespace morva {

class ModelData_Model;

class MORVACORE_EXPORT Base_Helper
{
public:
    // The process's private temporary folder, ending with a separator so that a file name
    // can be appended directly. Made on first use with mode 0700 (a fresh folder under
    // TMPDIR, or /tmp), so fixed file names inside it never meet a file of another process
    // or user, and removed with its content when the process exits. Empty when no folder
    // could be made.
    static const Base_UTF16String& CreateMORVATempPath();

    // Records the units in which the model's source file measured lengths and angles.
    static void SetOriginalFileUnits(ModelData_Model& model, Base_LengthUnit length, Base_AngleUnit angle);
};

} // namespace morva

#endif
