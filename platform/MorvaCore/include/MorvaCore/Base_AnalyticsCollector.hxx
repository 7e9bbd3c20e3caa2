// Usage analytics, recorded in memory only: nothing leaves the process.
#ifndef MorvaCore_Base_AnalyticsCollector_HeaderFile
#define MorvaCore_Base_AnalyticsCollector_HeaderFile

#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace morva {

class Base_ReaderParameters;
class Base_WriterParameters;

// Names one recorded event or blocker; 0 is no event (nothing is recorded against it).
class MORVACORE_EXPORT Base_AnalyticsEventToken
{
public:
    Base_AnalyticsEventToken() = default;
    explicit Base_AnalyticsEventToken(std::uint64_t id) : myId(id) {}
    std::uint64_t Id() const noexcept { return myId; }
    bool IsNull() const noexcept { return myId == 0; }

private:
    std::uint64_t myId = 0;
};

class MORVACORE_EXPORT Base_AnalyticsCollector
{
public:
    struct Event
    {
        std::uint64_t id = 0;
        std::string name;
        std::map<std::string, std::string> params;
    };

    // Holds a blocker for its lifetime: while any blocker is held, new events are not
    // recorded, so the work a library does inside another is counted once.
    class MORVACORE_EXPORT Sentry
    {
    public:
        explicit Sentry(Base_AnalyticsEventToken& token);
        ~Sentry();
        Sentry(const Sentry&) = delete;
        Sentry& operator=(const Sentry&) = delete;

    private:
        Base_AnalyticsEventToken& myToken;
    };

    // How many events are kept: a long-running process records one per read or write, so
    // beyond this count the oldest event is dropped for each new one.
    static constexpr std::size_t MaxEvents = 1000;

    static Base_AnalyticsCollector& GlobalInstance();

    // A new event; a null token while a blocker is held. Parameters added through the token
    // of an event that has been dropped are ignored.
    Base_AnalyticsEventToken StartEvent(const std::string& name);
    void AddParam(const Base_AnalyticsEventToken& token, const Base_StdString& key, const Base_StdString& value);
    void AddParam(const Base_AnalyticsEventToken& token, const std::string& key, const std::string& value);
    void AddWriterParameters(const Base_AnalyticsEventToken& token, const Base_WriterParameters& parameters);
    void AddReaderParameters(const Base_AnalyticsEventToken& token, const Base_ReaderParameters& parameters);

    Base_AnalyticsEventToken StartBlocker();
    void EndBlocker(const Base_AnalyticsEventToken& token);
    bool IsBlocked() const;

    // The newest MaxEvents events that have been recorded, oldest first.
    std::vector<Event> Events() const;
    void Clear();

private:
    Base_AnalyticsCollector() = default;
    Event* Find(const Base_AnalyticsEventToken& token);

    mutable std::mutex myMutex;
    std::uint64_t myNextId = 1;
    std::deque<Event> myEvents;
    std::vector<std::uint64_t> myBlockers;
};

} // namespace morva

#endif
