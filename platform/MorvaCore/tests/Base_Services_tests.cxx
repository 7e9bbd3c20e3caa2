// Temporary folder, file mapping, logger, analytics and the extension recognizer.
#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_ConverterRegistry.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_FileFormatRecognizer.hxx>
#include <MorvaCore/Base_FileSystemHelper.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include <sstream>
#include <sys/stat.h>

using namespace morva;

// Exercises the core services through real effects: folders and files on disk, messages caught by
// a sink, events read back, and settings passed through in-memory Boost archives. The logger and
// the analytics collector are global instances that outlive a test, so their tests clear the
// collector before use and detach the sink afterwards. Scratch files go below the process's
// temporary folder. Inner blocks end the lifetime of folders, sentries and output archives before
// their effects are checked.
TEST(Base_Helper, TempFolderIsPrivateAndEndsWithSeparator)
{
    const Base_UTF16String& path = Base_Helper::CreateMORVATempPath();
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_TRUE(path.EndsWith("/"));
    // Comparing addresses shows that both calls return the same string object, not merely equal
    // text.
    EXPECT_EQ(&path, &Base_Helper::CreateMORVATempPath()); // one folder per process
    struct stat info {};
    ASSERT_EQ(::stat(path.ToUTF8().Data(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file-type bits; 0700 leaves read, write and search to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Base_Helper, EachOperationFolderIsNewAndRemovedWithItsContent)
{
    std::string first;
    {
        const Base_TempFolder a;
        const Base_TempFolder b;
        // The path is copied out because both folder objects are gone when it is checked after the
        // block.
        first = a.Path().ToStdString();
        ASSERT_FALSE(first.empty());
        EXPECT_NE(first, b.Path().ToStdString());
        // A reverse search from position 0 can match only at the start, so a result of 0 means
        // that the path begins with the process folder.
        EXPECT_EQ(first.rfind(Base_Helper::CreateMORVATempPath().ToStdString(), 0), 0u);
        EXPECT_TRUE(a.Path().EndsWith("/"));
        // The temporary stream closes at the end of the statement, so the folder holds a finished
        // file when its owner is destroyed.
        std::ofstream(first + "file.bin") << "content";
    }
    struct stat info {};
    EXPECT_NE(::stat(first.c_str(), &info), 0);
}

TEST(Base_FileSystemHelper, MapsEveryByteAndEmptyFiles)
{
    const std::string folder = Base_Helper::CreateMORVATempPath().ToStdString();
    // The explicit length keeps the embedded zero bytes; without it the string would end after
    // "a".
    const std::string bytes("a\0b\0\xff", 5);
    std::ofstream(folder + "five.bin", std::ios::binary) << bytes;
    std::ofstream(folder + "empty.bin", std::ios::binary).close();

    auto mapping = Base_FileSystemHelper::MapFileForRead(Base_UTF16String(folder + "five.bin"));
    ASSERT_EQ(mapping.size(), 5u);
    EXPECT_EQ(std::string(mapping.data(), mapping.size()), bytes);
    // POSIX refuses a mapping of zero length, so an empty file is a case of its own: it must give
    // an empty view, not an error.
    EXPECT_EQ(Base_FileSystemHelper::MapFileForRead(Base_UTF16String(folder + "empty.bin")).size(), 0u);

    try {
        Base_FileSystemHelper::MapFileForRead(Base_UTF16String(folder + "missing.bin"));
        FAIL() << "a missing file must raise";
    } catch (const BaseError_FileSystem& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
}

TEST(Base_Logger, SinkReceivesAcceptedMessagesWithLocation)
{
    auto& logger = Base_Logger::GlobalInstance();
    std::vector<std::pair<int, std::string>> got;
    logger.SetSink([&](Base_Logger::Level l, const std::string& text, const Base_LoggerLocationInfo& where) {
        got.emplace_back(l, text + "@" + std::to_string(where.Line()));
    });
    logger.SetMinimumLevel(Base_Logger::Warning);
    EXPECT_FALSE(logger.CanAccept(Base_Logger::Info));
    EXPECT_TRUE(logger.CanAccept(Base_Logger::Warning));
    logger.Log(Base_Logger::Info, "dropped");
    Base_LoggerMessageBuffer buffer;
    buffer << "value " << 3;
    logger.Log(Base_Logger::Warning, Base_LoggerMessageConverter(buffer.str()).Text(),
               Base_LoggerLocationInfo("file.cxx", "f()", 145));
    // The sink holds a reference to the local vector, so it must be detached before the test
    // returns.
    logger.SetSink(nullptr);
    ASSERT_EQ(got.size(), 1u);
    // 3 is the numeric value of Warning, stored as an int by the sink; the Info message left no
    // entry.
    EXPECT_EQ(got[0].first, 3);
    EXPECT_EQ(got[0].second, "value 3@145");
}

TEST(Base_AnalyticsCollector, RecordsParamsAndHonoursBlockers)
{
    auto& collector = Base_AnalyticsCollector::GlobalInstance();
    collector.Clear();
    auto token = collector.StartEvent("write");
    collector.AddParam(token, std::string("format"), std::string("3dpdf"));
    {
        auto blocker = collector.StartBlocker();
        Base_AnalyticsCollector::Sentry sentry(blocker);
        // While the sentry holds the blocker, a started event yields a null token and leaves no
        // record, hence the single event expected below.
        EXPECT_TRUE(collector.StartEvent("inner").IsNull());
    }
    EXPECT_FALSE(collector.IsBlocked());
    const auto events = collector.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params.at("format"), "3dpdf");
}

TEST(Base_AnalyticsCollector, KeepsOnlyTheNewestEvents)
{
    auto& collector = Base_AnalyticsCollector::GlobalInstance();
    collector.Clear();
    // Two and a half times the limit: if MaxEvents were 100, 250 events would start and "write
    // 150" would be the oldest one kept.
    const std::size_t total = Base_AnalyticsCollector::MaxEvents * 5 / 2;
    std::vector<Base_AnalyticsEventToken> tokens;
    for (std::size_t i = 0; i < total; ++i) {
        tokens.push_back(collector.StartEvent("write " + std::to_string(i)));
    }
    // The first event has already been pushed out, so its token must change nothing; the loop
    // below checks that the parameter did not land on another event.
    collector.AddParam(tokens.front(), std::string("dropped"), std::string("1"));
    collector.AddParam(tokens.back(), std::string("kept"), std::string("1"));
    const auto events = collector.Events();
    ASSERT_EQ(events.size(), Base_AnalyticsCollector::MaxEvents);
    EXPECT_EQ(events.front().name, "write " + std::to_string(total - Base_AnalyticsCollector::MaxEvents));
    EXPECT_EQ(events.back().name, "write " + std::to_string(total - 1));
    EXPECT_EQ(events.back().params.count("kept"), 1u);
    for (const auto& event : events) {
        EXPECT_EQ(event.params.count("dropped"), 0u);
    }
    collector.Clear();
}

TEST(Base_ReaderParametersImpl, BinaryArchiveRoundTrip)
{
    Base_ReaderParametersImpl out;
    out.myReadNormals = false;
    out.myScale = 25.4;
    out.myLengthUnit = Base_LU_Inches;
    out.myStrict = true;
    std::stringstream bytes;
    {
        // The output archive is destroyed at the end of this block, so its data is complete in the
        // stream before the input archive reads it.
        boost::archive::binary_oarchive archive(bytes);
        archive << out;
    }
    Base_ReaderParametersImpl in;
    boost::archive::binary_iarchive archive(bytes);
    archive >> in;
    EXPECT_FALSE(in.myReadNormals);
    EXPECT_DOUBLE_EQ(in.myScale, 25.4);
    EXPECT_EQ(in.myLengthUnit, Base_LU_Inches);
    EXPECT_TRUE(in.myStrict);
}

TEST(Base_ReaderParametersImpl, RefusesAFlagByteOtherThanZeroOrOne)
{
    std::stringstream bytes;
    {
        boost::archive::binary_oarchive archive(bytes);
        archive << Base_ReaderParametersImpl();
    }
    std::string data = bytes.str();
    // The first flag is the byte right after the archive's header and class information;
    // find it as the first of the six 1-bytes of the default flags.
    const std::size_t at = data.find(std::string(6, '\x01'));
    ASSERT_NE(at, std::string::npos);
    // 5 is above 1, so SerializeFlag throws before it sets the flag. The header stays intact,
    // which lets the input archive be constructed outside the expectation.
    data[at] = 5;
    std::stringstream damaged(data);
    boost::archive::binary_iarchive archive(damaged);
    Base_ReaderParametersImpl in;
    EXPECT_THROW(archive >> in, boost::archive::archive_exception);
}

namespace {
// Supplies just the extension lists; the matching under test is inherited from the base class.
class PdfRecognizer : public Base_FileFormatRecognizer
{
public:
    ExtensionList ExtensionsToRead() const override { return {".pdf"}; }
    ExtensionList ExtensionsToWrite() const override { return {".pdf"}; }
};
} // namespace

TEST(Base_FileFormatRecognizer, MatchesExtensionWithoutCase)
{
    PdfRecognizer r;
    EXPECT_TRUE(r.RecognizeFileToRead("a/b/model.pdf"));
    EXPECT_TRUE(r.RecognizeFileToWrite("MODEL.PDF"));
    // The last extension decides, so ".pdf" in the middle of a name does not count, nor does a
    // bare "pdf" without a dot.
    EXPECT_FALSE(r.RecognizeFileToRead("model.pdf.u3d"));
    EXPECT_FALSE(r.RecognizeFileToRead("pdf"));
}

TEST(Base_ConverterRegistry, ReportsAModuleThatCannotBeLoaded)
{
    Base_ConverterRegistry registry;
    EXPECT_THROW(registry.LoadModule("/nonexistent/libMissing.so"), BaseError_FileSystem);
    // A failed load must leave no entry behind in the registry.
    EXPECT_EQ(registry.NumberOfModules(), 0u);
}
