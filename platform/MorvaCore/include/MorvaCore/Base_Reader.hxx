// The frame of every reader: a public Base_Reader over a Base_Reader_Private that a format implements.
#ifndef MorvaCore_Base_Reader_HeaderFile
#define MorvaCore_Base_Reader_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <iosfwd>
#include <memory>
#include <vector>

namespace morva {

class ModelData_Model;
class ModelData_BIMModel;

// Gives streams to readers that read files made of several parts.
template <typename Stream>
class Base_StreamProviderFactory
{
public:
    virtual ~Base_StreamProviderFactory() = default;
    virtual std::shared_ptr<Stream> Open(const Base_UTF16String& name) = 0;
};

// What a format's reader implements. Objects are made with Base_New and owned by Base_Reader.
class MORVACORE_EXPORT Base_Reader_Private
{
public:
    Base_Reader_Private();
    virtual ~Base_Reader_Private();
    Base_Reader_Private(const Base_Reader_Private&) = delete;
    Base_Reader_Private& operator=(const Base_Reader_Private&) = delete;

    // Reading through a stream provider or a stream is not offered by default.
    virtual bool ReadFile(const std::shared_ptr<Base_StreamProviderFactory<std::istream>>& provider,
                          const Base_UTF16String& name);
    virtual bool ReadFile(std::istream& stream);
    virtual bool ReadFile(const Base_UTF16String& path) = 0;
    // BIM models are not produced by default.
    virtual bool Transfer(ModelData_BIMModel& model);
    virtual bool Transfer(ModelData_Model& model) = 0;
    virtual float FrameVersion() const = 0;
    virtual std::vector<int, Base_Allocator<int>> FeatureCodes() const = 0;

    Base_ProgressStatus& ProgressStatus() noexcept { return myProgressStatus; }
    Base_AnalyticsEventToken& EventToken() noexcept { return myEventToken; }

protected:
    Base_ProgressStatus myProgressStatus;
    Base_AnalyticsEventToken myEventToken;
};

class MORVACORE_EXPORT Base_Reader
{
public:
    virtual ~Base_Reader();
    Base_Reader(const Base_Reader&) = delete;
    Base_Reader& operator=(const Base_Reader&) = delete;

    // Starts a usage event for the call, then lets the format read the file.
    bool ReadFile(const Base_UTF16String& path);
    bool Transfer(ModelData_Model& model);

    Base_ProgressStatus& ProgressStatus() noexcept;
    const Base_ProgressStatus& ProgressStatus() const noexcept;

    float FrameVersion() const;
    std::vector<int, Base_Allocator<int>> FeatureCodes() const;

protected:
    // Takes ownership of an object made with Base_New; std::bad_alloc for null.
    explicit Base_Reader(Base_Reader_Private* impl);
    Base_Reader_Private* Impl() const noexcept { return myImpl; }

private:
    Base_Reader_Private* myImpl;
};

} // namespace morva

#endif
