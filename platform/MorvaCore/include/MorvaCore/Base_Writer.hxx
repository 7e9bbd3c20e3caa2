// The frame of every writer: a public Base_Writer over a Base_Writer_Private that a format implements.
#ifndef MorvaCore_Base_Writer_HeaderFile
#define MorvaCore_Base_Writer_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <iosfwd>
#include <vector>

namespace morva {

class ModelData_Model;
class ModelData_BIMModel;
class ModelData_SceneGraphElementFilter;

// What a format's writer implements. Objects are made with Base_New and owned by Base_Writer.
class MORVACORE_EXPORT Base_Writer_Private
{
public:
    Base_Writer_Private();
    virtual ~Base_Writer_Private();
    Base_Writer_Private(const Base_Writer_Private&) = delete;
    Base_Writer_Private& operator=(const Base_Writer_Private&) = delete;

    // BIM models are not written by default.
    virtual bool Transfer(const ModelData_BIMModel& model);
    virtual bool Transfer(const ModelData_Model& model, const ModelData_SceneGraphElementFilter& filter) = 0;
    // Writing to a stream is not offered by default.
    virtual bool WriteFile(std::basic_ostream<char>& stream);
    virtual bool WriteFile(const Base_UTF16String& path) = 0;
    // The version of the frame the writer was built for, and the codes of the features it
    // implements; the frame reports them and does not act on them.
    virtual float FrameVersion() const = 0;
    virtual std::vector<int, Base_Allocator<int>> FeatureCodes() const = 0;

    Base_ProgressStatus& ProgressStatus() noexcept { return myProgressStatus; }
    Base_AnalyticsEventToken& EventToken() noexcept { return myEventToken; }

protected:
    Base_ProgressStatus myProgressStatus;
    Base_AnalyticsEventToken myEventToken;
};

class MORVACORE_EXPORT Base_Writer
{
public:
    virtual ~Base_Writer();
    Base_Writer(const Base_Writer&) = delete;
    Base_Writer& operator=(const Base_Writer&) = delete;

    // Starts a usage event for the call, then lets the format take the whole model.
    bool Transfer(const ModelData_Model& model);
    bool WriteFile(const Base_UTF16String& path);

    // The writer's progress status; assign another status to it to follow or cancel the
    // writer through that one.
    Base_ProgressStatus& ProgressStatus() noexcept;
    const Base_ProgressStatus& ProgressStatus() const noexcept;

    float FrameVersion() const;
    std::vector<int, Base_Allocator<int>> FeatureCodes() const;

protected:
    // Takes ownership of an object made with Base_New; std::bad_alloc for null.
    explicit Base_Writer(Base_Writer_Private* impl);
    Base_Writer_Private* Impl() const noexcept { return myImpl; }

private:
    Base_Writer_Private* myImpl;
};

} // namespace morva

#endif
