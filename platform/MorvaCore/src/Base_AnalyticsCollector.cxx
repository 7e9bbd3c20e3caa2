// In-memory usage analytics.
#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaCore/Base_WriterParameters.hxx>

#include <algorithm>

namespace morva {

// Keeps a bounded, in-memory list of named events with key/value parameters, which callers read
// back as a copy. StartEvent hands out a token, and the AddParam calls use its id to find the
// event again. While at least one blocker is held, StartEvent records nothing and returns a null
// token, which later calls ignore. Events and blockers draw ids from one counter, and a single
// mutex guards the list, the blockers and that counter.
Base_AnalyticsCollector& Base_AnalyticsCollector::GlobalInstance()
{
    static Base_AnalyticsCollector theCollector;
    return theCollector;
}

Base_AnalyticsEventToken Base_AnalyticsCollector::StartEvent(const std::string& name)
{
    std::lock_guard<std::mutex> lock(myMutex);
    if (!myBlockers.empty()) {
        return Base_AnalyticsEventToken();
    }
    Event event;
    event.id = myNextId++;
    event.name = name;
    myEvents.push_back(std::move(event));
    // The newest event is at the back, so trimming drops the oldest; a token for a dropped event
    // then matches nothing.
    if (myEvents.size() > MaxEvents) {
        myEvents.pop_front();
    }
    return Base_AnalyticsEventToken(myEvents.back().id);
}

// Takes no lock itself: the caller must hold myMutex, and may use the returned pointer only while
// holding it.
Base_AnalyticsCollector::Event* Base_AnalyticsCollector::Find(const Base_AnalyticsEventToken& token)
{
    if (token.IsNull()) {
        return nullptr;
    }
    // Parameters go to the newest events, so the search runs from the back.
    for (auto it = myEvents.rbegin(); it != myEvents.rend(); ++it) {
        if (it->id == token.Id()) {
            return &*it;
        }
    }
    return nullptr;
}

void Base_AnalyticsCollector::AddParam(const Base_AnalyticsEventToken& token, const Base_StdString& key,
                                       const Base_StdString& value)
{
    AddParam(token, std::string(key.data(), key.size()), std::string(value.data(), value.size()));
}

void Base_AnalyticsCollector::AddParam(const Base_AnalyticsEventToken& token, const std::string& key,
                                       const std::string& value)
{
    std::lock_guard<std::mutex> lock(myMutex);
    if (Event* event = Find(token)) {
        // A repeated key overwrites the earlier value. Blockers are not checked here, so an event
        // started before a blocker still accepts parameters.
        event->params[key] = value;
    }
}

void Base_AnalyticsCollector::AddWriterParameters(const Base_AnalyticsEventToken& token,
                                                  const Base_WriterParameters& parameters)
{
    // Must not hold myMutex here, since each AddParam locks it; a concurrent Events() may
    // therefore see only some of the three values.
    const Base_WriterParametersImpl& p = *parameters.Impl();
    AddParam(token, std::string("writer.lengthUnit"), std::to_string(p.myLengthUnit));
    AddParam(token, std::string("writer.writeNormals"), std::string(p.myWriteNormals ? "1" : "0"));
    AddParam(token, std::string("writer.writeAppearances"), std::string(p.myWriteAppearances ? "1" : "0"));
}

void Base_AnalyticsCollector::AddReaderParameters(const Base_AnalyticsEventToken& token,
                                                  const Base_ReaderParameters& parameters)
{
    const Base_ReaderParametersImpl& p = *parameters.Impl();
    AddParam(token, std::string("reader.lengthUnit"), std::to_string(p.myLengthUnit));
    AddParam(token, std::string("reader.readNormals"), std::string(p.myReadNormals ? "1" : "0"));
    AddParam(token, std::string("reader.readAppearances"), std::string(p.myReadAppearances ? "1" : "0"));
}

Base_AnalyticsEventToken Base_AnalyticsCollector::StartBlocker()
{
    std::lock_guard<std::mutex> lock(myMutex);
    std::uint64_t id = myNextId++;
    // Blockers add up: with two held, ending one still leaves recording blocked.
    myBlockers.push_back(id);
    return Base_AnalyticsEventToken(id);
}

void Base_AnalyticsCollector::EndBlocker(const Base_AnalyticsEventToken& token)
{
    std::lock_guard<std::mutex> lock(myMutex);
    auto it = std::find(myBlockers.begin(), myBlockers.end(), token.Id());
    // Ending the same blocker twice does nothing the second time, as its id is already gone.
    if (it != myBlockers.end()) {
        myBlockers.erase(it);
    }
}

bool Base_AnalyticsCollector::IsBlocked() const
{
    std::lock_guard<std::mutex> lock(myMutex);
    return !myBlockers.empty();
}

std::vector<Base_AnalyticsCollector::Event> Base_AnalyticsCollector::Events() const
{
    std::lock_guard<std::mutex> lock(myMutex);
    return std::vector<Event>(myEvents.begin(), myEvents.end());
}

void Base_AnalyticsCollector::Clear()
{
    std::lock_guard<std::mutex> lock(myMutex);
    // Blockers and the id counter stay as they are, so a token from before the clear cannot match
    // a newer event.
    myEvents.clear();
}

Base_AnalyticsCollector::Sentry::Sentry(Base_AnalyticsEventToken& token) : myToken(token) {}

// Ends the blocker on the global collector, so the token must come from that instance's
// StartBlocker; the constructor starts none.
Base_AnalyticsCollector::Sentry::~Sentry() { GlobalInstance().EndBlocker(myToken); }

} // namespace morva
