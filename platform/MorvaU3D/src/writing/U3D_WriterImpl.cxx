// The U3D writer's implementation: builds the scene in Transfer and encodes it in WriteFile.
#include "writing/U3D_WriterImpl.hxx"

#include "writing/U3DModelWG_FileEncoder.hxx"
#include "writing/U3DModelWG_SceneBuilder.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace morva {
namespace internal {

// Transfer turns a product model into a scene and WriteFile encodes that scene, so a Transfer that
// gave true must come before either WriteFile overload can succeed. The overload taking a path
// opens the file, hands the encoding to the stream overload and removes the file when that fails.
// Both steps watch the same progress status, and cancelling gives false, not an exception.
U3D_WriterImpl::U3D_WriterImpl() = default;
U3D_WriterImpl::~U3D_WriterImpl() = default;

bool U3D_WriterImpl::Transfer(const ModelData_Model& model, const ModelData_SceneGraphElementFilter& filter)
{
    // Dropping the old scene first means that a cancelled or throwing transfer leaves nothing from
    // an earlier model for WriteFile to encode.
    myScene.reset();
    if (myProgressStatus.WasCanceled()) {
        return false;
    }
    auto scene = std::make_unique<U3DModelWG_Scene>(
        U3DModelWG_SceneBuilder::Build(model, filter, *myParameters.Impl()));
    if (myProgressStatus.WasCanceled()) {
        return false;
    }
    myScene = std::move(scene);
    return true;
}

bool U3D_WriterImpl::WriteFile(std::basic_ostream<char>& stream)
{
    if (!myScene || myProgressStatus.WasCanceled()) {
        return false;
    }
    Base_ProgressScope scope(myProgressStatus);
    // The encoder reports its progress through this callback; a false result from it tells the
    // encoder that the user cancelled.
    const bool done = U3DModelWG_FileEncoder::Encode(*myScene, stream, [&scope](double fraction) {
        if (scope.WasCanceled()) {
            return false;
        }
        scope.SetFraction(fraction);
        return true;
    });
    return done && !myProgressStatus.WasCanceled();
}

bool U3D_WriterImpl::WriteFile(const Base_UTF16String& path)
{
    // This test comes before the open, which truncates, so an existing file survives a call that
    // has nothing to write.
    if (!myScene || myProgressStatus.WasCanceled()) {
        return false;
    }
    const std::string file = path.ToStdString();
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream) {
        throw BaseError_FileSystem("U3D file '" + file + "': cannot be opened for writing (" +
                                   std::strerror(errno) + ")");
    }
    bool done = false;
    try {
        done = WriteFile(static_cast<std::basic_ostream<char>&>(stream));
        // Closing flushes the buffered bytes, so a full disk may show only here; the state is
        // therefore tested after the close.
        stream.close();
        if (done && stream.fail()) {
            throw BaseError_FileSystem("U3D file '" + file + "': closing the file failed");
        }
    } catch (const BaseError_FileSystem& e) {
        // The stream is closed before the removal because some platforms refuse to delete an open
        // file.
        stream.close();
        std::remove(file.c_str());
        throw BaseError_FileSystem("U3D file '" + file + "': " + e.what());
    } catch (const BaseError_InvalidData& e) {
        stream.close();
        std::remove(file.c_str());
        throw BaseError_InvalidData("U3D file '" + file + "': " + e.what());
    } catch (...) {
        stream.close();
        std::remove(file.c_str());
        throw;
    }
    if (!done) {
        // Cancelled: leave no half-written file behind.
        std::remove(file.c_str());
    }
    return done;
}

float U3D_WriterImpl::FrameVersion() const { return 1.0f; }

std::vector<int, Base_Allocator<int>> U3D_WriterImpl::FeatureCodes() const
{
    return std::vector<int, Base_Allocator<int>>();
}

} // namespace internal
} // namespace morva
