// The reader and writer frames.
#include <MorvaCore/Base_Reader.hxx>
#include <MorvaCore/Base_Writer.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <new>

namespace morva {

// Public reader and writer objects own a format-specific implementation and forward their calls to
// it. The base implementations answer false from the transfer and stream steps defined here, so a
// format succeeds only in the steps it overrides. A write starts its analytics event in Transfer,
// a read starts its own in ReadFile, and in both cases the token is stored in the implementation
// before the work begins.
Base_Writer_Private::Base_Writer_Private() = default;
Base_Writer_Private::~Base_Writer_Private() = default;
bool Base_Writer_Private::Transfer(const ModelData_BIMModel&) { return false; }
bool Base_Writer_Private::WriteFile(std::basic_ostream<char>&) { return false; }

// Takes ownership of impl. A null pointer is treated as a failed allocation and raised as
// std::bad_alloc, which is why the other methods use myImpl without testing it.
Base_Writer::Base_Writer(Base_Writer_Private* impl) : myImpl(impl)
{
    if (!impl) {
        throw std::bad_alloc();
    }
}

Base_Writer::~Base_Writer() { Base_Delete(myImpl); }

bool Base_Writer::Transfer(const ModelData_Model& model)
{
    myImpl->EventToken() = Base_AnalyticsCollector::GlobalInstance().StartEvent("write");
    // Callers of this overload give no filter, so a default-constructed one goes to the
    // implementation.
    const ModelData_SceneGraphElementFilter everything;
    return myImpl->Transfer(model, everything);
}

bool Base_Writer::WriteFile(const Base_UTF16String& path) { return myImpl->WriteFile(path); }
Base_ProgressStatus& Base_Writer::ProgressStatus() noexcept { return myImpl->ProgressStatus(); }
const Base_ProgressStatus& Base_Writer::ProgressStatus() const noexcept { return myImpl->ProgressStatus(); }
float Base_Writer::FrameVersion() const { return myImpl->FrameVersion(); }
std::vector<int, Base_Allocator<int>> Base_Writer::FeatureCodes() const { return myImpl->FeatureCodes(); }

Base_Reader_Private::Base_Reader_Private() = default;
Base_Reader_Private::~Base_Reader_Private() = default;

bool Base_Reader_Private::ReadFile(const std::shared_ptr<Base_StreamProviderFactory<std::istream>>&,
                                   const Base_UTF16String&)
{
    return false;
}

bool Base_Reader_Private::ReadFile(std::istream&) { return false; }
bool Base_Reader_Private::Transfer(ModelData_BIMModel&) { return false; }

// Keeps the same rule as the writer: the pointer is owned from here on, and null raises
// std::bad_alloc.
Base_Reader::Base_Reader(Base_Reader_Private* impl) : myImpl(impl)
{
    if (!impl) {
        throw std::bad_alloc();
    }
}

Base_Reader::~Base_Reader() { Base_Delete(myImpl); }

bool Base_Reader::ReadFile(const Base_UTF16String& path)
{
    // The event belongs to ReadFile alone; the later Transfer starts none of its own.
    myImpl->EventToken() = Base_AnalyticsCollector::GlobalInstance().StartEvent("read");
    return myImpl->ReadFile(path);
}

bool Base_Reader::Transfer(ModelData_Model& model) { return myImpl->Transfer(model); }
Base_ProgressStatus& Base_Reader::ProgressStatus() noexcept { return myImpl->ProgressStatus(); }
const Base_ProgressStatus& Base_Reader::ProgressStatus() const noexcept { return myImpl->ProgressStatus(); }
float Base_Reader::FrameVersion() const { return myImpl->FrameVersion(); }
std::vector<int, Base_Allocator<int>> Base_Reader::FeatureCodes() const { return myImpl->FeatureCodes(); }

} // namespace morva
