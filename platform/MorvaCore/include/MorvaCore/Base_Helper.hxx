// Process-wide helpers: the temporary folders and the original units of a model.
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

// A fresh folder of one operation inside the process's temporary folder, so that operations
// running at the same time on several threads can use the same file names without meeting.
// It is removed with its content when the object is destroyed.
class MORVACORE_EXPORT Base_TempFolder
{
public:
    // Makes the folder. When it cannot be made, Path() is empty and the reason has been
    // logged at the error level.
    Base_TempFolder();
    ~Base_TempFolder();
    Base_TempFolder(const Base_TempFolder&) = delete;
    Base_TempFolder& operator=(const Base_TempFolder&) = delete;

    // The folder, ending with a separator; empty when it could not be made.
    const Base_UTF16String& Path() const noexcept { return myPath; }

private:
    Base_UTF16String myPath;
};

} // namespace morva

#endif
