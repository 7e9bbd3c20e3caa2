// The U3D writer's implementation: builds the scene in Transfer and encodes it in WriteFile.
#ifndef MorvaU3D_U3D_WriterImpl_HeaderFile
#define MorvaU3D_U3D_WriterImpl_HeaderFile

#include "writing/U3DModelWG_Scene.hxx"

#include <MorvaCore/Base_Writer.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3D_WriterParameters.hxx>

#include <memory>

namespace morva {
namespace internal {

class U3D_WriterImpl : public Base_Writer_Private
{
public:
    U3D_WriterImpl();
    ~U3D_WriterImpl() override;

    // Builds the scene of the file from the model; false when cancelled. The scene holds
    // the model's vertex sets and reads their arrays in WriteFile.
    bool Transfer(const ModelData_Model& model, const ModelData_SceneGraphElementFilter& filter) override;
    // Encodes the scene into the file at `path`; false when nothing was transferred or when
    // cancelled (a partly written file is removed). Raises BaseError_FileSystem when the
    // file cannot be written.
    bool WriteFile(const Base_UTF16String& path) override;
    bool WriteFile(std::basic_ostream<char>& stream) override;

    float FrameVersion() const override;
    std::vector<int, Base_Allocator<int>> FeatureCodes() const override;

    U3D_WriterParameters& Parameters() noexcept { return myParameters; }

private:
    U3D_WriterParameters myParameters;
    std::unique_ptr<U3DModelWG_Scene> myScene;
};

} // namespace internal
} // namespace morva

#endif
