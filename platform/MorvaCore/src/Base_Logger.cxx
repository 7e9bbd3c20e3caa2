// The process-wide logger.
#include <MorvaCore/Base_Logger.hxx>

#include <iostream>

namespace morva {
namespace {

// Passes messages that reach a minimum level to a replaceable sink, which at first writes to
// standard error. Log checks the level and then calls ForcedLog, which skips that check. One mutex
// guards the level and the sink, but it is not held while the sink runs.
const char* LevelName(Base_Logger::Level level)
{
    switch (level) {
    case Base_Logger::Trace: return "trace";
    case Base_Logger::Debug: return "debug";
    case Base_Logger::Info: return "info";
    case Base_Logger::Warning: return "warning";
    case Base_Logger::Error: return "error";
    case Base_Logger::Fatal: return "fatal";
    default: return "log";
    }
}

void WriteToStandardError(Base_Logger::Level level, const std::string& text, const Base_LoggerLocationInfo&)
{
    std::cerr << LevelName(level) << ": " << text << '\n';
}

} // namespace

Base_LoggerLocationInfo::Base_LoggerLocationInfo(std::string file, std::string function, std::int32_t line)
    : myFile(std::move(file)), myFunction(std::move(function)), myLine(line)
{}

Base_Logger::Base_Logger() : myMinimum(Warning), mySink(WriteToStandardError) {}

Base_Logger& Base_Logger::GlobalInstance()
{
    static Base_Logger theLogger;
    return theLogger;
}

bool Base_Logger::CanAccept(Level level) const
{
    std::lock_guard<std::mutex> lock(myMutex);
    // Levels compare by their enum values. With the minimum set to Off nothing passes, since no
    // level is both at least Off and below it.
    return level >= myMinimum && level < Off;
}

void Base_Logger::ForcedLog(Level level, const std::string& text, const Base_LoggerLocationInfo& location)
{
    // The sink is copied under the lock and called after it is released, so a sink may itself log
    // or call SetSink without deadlock. It also means that a replaced sink can still get a message
    // already under way, and that threads can be in the sink at the same time.
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(myMutex);
        sink = mySink;
    }
    sink(level, text, location);
}

void Base_Logger::Log(Level level, const std::string& text, const Base_LoggerLocationInfo& location)
{
    if (CanAccept(level)) {
        ForcedLog(level, text, location);
    }
}

void Base_Logger::SetMinimumLevel(Level level)
{
    std::lock_guard<std::mutex> lock(myMutex);
    myMinimum = level;
}

Base_Logger::Level Base_Logger::MinimumLevel() const
{
    std::lock_guard<std::mutex> lock(myMutex);
    return myMinimum;
}

void Base_Logger::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(myMutex);
    // An empty sink brings back the standard error output, so ForcedLog always has something to
    // call.
    mySink = sink ? std::move(sink) : Sink(WriteToStandardError);
}

} // namespace morva
