// The process-wide logger: levels, a replaceable sink, and the message helpers.
#ifndef MorvaCore_Base_Logger_HeaderFile
#define MorvaCore_Base_Logger_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

namespace morva {

// Where a message comes from.
class MORVACORE_EXPORT Base_LoggerLocationInfo
{
public:
    Base_LoggerLocationInfo() = default;
    Base_LoggerLocationInfo(std::string file, std::string function, std::int32_t line);

    const std::string& File() const noexcept { return myFile; }
    const std::string& Function() const noexcept { return myFunction; }
    std::int32_t Line() const noexcept { return myLine; }

private:
    std::string myFile;
    std::string myFunction;
    std::int32_t myLine = 0;
};

class MORVACORE_EXPORT Base_Logger
{
public:
    enum Level : std::int32_t {
        Trace = 0,
        Debug = 1,
        Info = 2,
        Warning = 3,
        Error = 4,
        Fatal = 5,
        Off = 6
    };

    // Receives every message that passes the level test.
    using Sink = std::function<void(Level, const std::string& text, const Base_LoggerLocationInfo&)>;

    static Base_Logger& GlobalInstance();

    // True when a message of this level would be written.
    bool CanAccept(Level level) const;
    // Writes the message without asking CanAccept again.
    void ForcedLog(Level level, const std::string& text, const Base_LoggerLocationInfo& location);
    // CanAccept, then ForcedLog.
    void Log(Level level, const std::string& text, const Base_LoggerLocationInfo& location = {});

    // The lowest level that is written (Warning by default).
    void SetMinimumLevel(Level level);
    Level MinimumLevel() const;
    // Replaces the sink; an empty function restores the default, which writes to standard error.
    void SetSink(Sink sink);

private:
    Base_Logger();
    mutable std::mutex myMutex;
    Level myMinimum;
    Sink mySink;
};

// Builds message text with stream syntax.
class MORVACORE_EXPORT Base_LoggerMessageBuffer
{
public:
    template <typename T>
    Base_LoggerMessageBuffer& operator<<(const T& value)
    {
        myStream << value;
        return *this;
    }
    std::string str() const { return myStream.str(); }

private:
    std::ostringstream myStream;
};

// Holds the final text of a message as the logger takes it.
class MORVACORE_EXPORT Base_LoggerMessageConverter
{
public:
    explicit Base_LoggerMessageConverter(std::string text) : myText(std::move(text)) {}
    const std::string& Text() const noexcept { return myText; }

private:
    std::string myText;
};

} // namespace morva

#endif
