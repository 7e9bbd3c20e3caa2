// Tests of the preview step: the view calls it makes, its failure paths, the warning and its
// locations, the temporary file and the whole-file read; with stand-in view classes, and
// once with the real view library.
#include "X3DPDFModelWG/X3DPDFModelWG_FileBytes.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_ImageHelper.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_PreviewWarning.hxx"
#include "X3DPDF/X3DPDF_WriterImpl.hxx"

#include "TestPdf.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace morva {
namespace internal {
namespace {

namespace fs = std::filesystem;

// What the stand-in view classes do and what they were given.
struct ViewScript
{
    enum class Failure { None, ReturnFalse, CoreError, OtherError, OutOfMemory };

    std::string failAt; // the operation that fails
    Failure failure = Failure::None;
    bool grabWritesFolder = false; // GrabToImage leaves a folder where the file belongs
    std::string grabBytes;

    // Work calls and releases share one list, in the order they happen. Releases carry a leading
    // '~', which the failure test uses to tell the two apart.
    std::vector<std::string> calls;
    ModelData_RepresentationMask mask{};
    // They start at -1 because 0 is a value the tests expect (projection), so a setter that was
    // never called would show.
    int mode = -1, projection = -1, position = -1;
    std::uint32_t width = 0, height = 0;
    ModelData_Color background;
    // Null until Update runs. A copy is kept because the test examines the status after the
    // preview step has returned.
    std::unique_ptr<Base_ProgressStatus> updateStatus;
    Base_UTF16String grabPath;
};

ViewScript& Script()
{
    static ViewScript script;
    return script;
}

// Records the call; false when it is to report failure; throws when it is to raise.
bool Step(const char* name)
{
    ViewScript& s = Script();
    // Recorded before the failure is decided, so a failing call is in the list too and the failure
    // test can look for what follows it.
    s.calls.push_back(name);
    if (s.failAt != name) {
        return true;
    }
    switch (s.failure) {
    case ViewScript::Failure::None:
        return true;
    case ViewScript::Failure::ReturnFalse:
        return false;
    case ViewScript::Failure::CoreError:
        throw BaseError_InvalidData(std::string("stand-in ") + name + " failed");
    case ViewScript::Failure::OtherError:
        throw std::runtime_error(std::string("stand-in ") + name + " failed");
    case ViewScript::Failure::OutOfMemory:
        throw std::bad_alloc();
    }
    // Not reached for the enum's own values, as each case above returns or throws.
    return true;
}

struct Uncopyable
{
    Uncopyable() = default;
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

struct StandInNode : Uncopyable
{
    ~StandInNode() { Script().calls.push_back("~Node"); }
    void SetDisplayMode(ModelPrs_DisplayMode mode)
    {
        Script().mode = mode;
        Step("SetDisplayMode");
    }
};

struct StandInFactory : Uncopyable
{
    // If Step throws here, the object was never completed and no "~Factory" entry follows. The
    // same holds for the other constructors that call Step.
    StandInFactory() { Step("Factory"); }
    ~StandInFactory() { Script().calls.push_back("~Factory"); }
    StandInNode CreateGraph(const ModelData_Model&, ModelData_RepresentationMask mask) const
    {
        // Stored before Step, so the value is on record even when the call is scripted to fail.
        Script().mask = mask;
        Step("CreateGraph");
        // Returned as a temporary that initialises the caller's object directly, which is why an
        // uncopyable node can be returned and "~Node" appears once.
        return StandInNode();
    }
};

struct StandInSceneImpl
{
};

struct StandInScene : Uncopyable
{
    explicit StandInScene(StandInSceneImpl* impl) : myImpl(impl) { Step("Scene"); }
    ~StandInScene()
    {
        // The scene owns the impl passed to its constructor; it was made with Base_New in
        // NewSceneImpl and is given back here.
        Base_Delete(myImpl);
        Script().calls.push_back("~Scene");
    }
    void AddRoot(const StandInNode&) { Step("AddRoot"); }
    void Update(const Base_ProgressStatus& status)
    {
        Script().updateStatus = std::make_unique<Base_ProgressStatus>(status);
        Step("Update");
    }
    void Wait() { Step("Wait"); }

    StandInSceneImpl* myImpl;
};

struct StandInStyle : Uncopyable
{
    explicit StandInStyle(const ModelData_Color& color)
    {
        Script().background = color;
        Step("BackgroundStyle");
    }
    ~StandInStyle() { Script().calls.push_back("~BackgroundStyle"); }
};

struct StandInViewPort : Uncopyable
{
    StandInViewPort() { Step("ViewPort"); }
    ~StandInViewPort() { Script().calls.push_back("~ViewPort"); }
    void Resize(std::uint32_t width, std::uint32_t height)
    {
        Script().width = width;
        Script().height = height;
        Step("Resize");
    }
    void SetCameraProjectionType(ModelPrs_CameraProjectionType type)
    {
        Script().projection = type;
        Step("SetCameraProjectionType");
    }
    void SetCameraPositionType(ModelPrs_CameraPositionType type)
    {
        Script().position = type;
        Step("SetCameraPositionType");
    }
    void SetBackgroundStyle(const StandInStyle&) { Step("SetBackgroundStyle"); }
    // The result goes back to the caller, so ReturnFalse here stands for a viewport that could not
    // be attached.
    bool AttachToScene(const StandInScene&) { return Step("AttachToScene"); }
    void FitAll() { Step("FitAll"); }
    // The file is written first and the failure reported afterwards. A scripted failure therefore
    // leaves a file behind, which is what the fileLeft column of the failure table checks.
    bool GrabToImage(const Base_UTF16String& path)
    {
        ViewScript& s = Script();
        s.grabPath = path;
        const fs::path file(path.ToUTF8().Data());
        if (s.grabWritesFolder) {
            // A folder exists at the path but cannot be read as a file, so the grab succeeds and
            // the read after it fails.
            fs::create_directory(file);
        } else {
            test::WriteBytes(file, s.grabBytes);
        }
        return Step("GrabToImage");
    }
};

struct StandInView
{
    using SceneNodeFactory = StandInFactory;
    using SceneImpl = StandInSceneImpl;
    using Scene = StandInScene;
    using OffscreenViewPort = StandInViewPort;
    using BackgroundStyle = StandInStyle;

    static SceneImpl* NewSceneImpl()
    {
        // Comes before the allocation, so a scripted failure leaves nothing allocated.
        Step("NewSceneImpl");
        return Base_New<StandInSceneImpl>();
    }
};

// Holds its own strings, so a message can be examined after the logger's call has ended.
struct LoggedMessage
{
    int level;
    std::string text, file, function;
    std::int32_t line;
};

// Collects what reaches the global logger; restores its defaults afterwards.
class LogCapture
{
public:
    // The sink and the level belong to the global logger, so captures must not overlap: a second
    // one would replace this sink, and its destructor would clear it. The sink also holds a
    // pointer to this object, which must stay in place while installed.
    explicit LogCapture(Base_Logger::Level minimum = Base_Logger::Warning)
    {
        Base_Logger::GlobalInstance().SetMinimumLevel(minimum);
        Base_Logger::GlobalInstance().SetSink(
            [this](Base_Logger::Level level, const std::string& text, const Base_LoggerLocationInfo& where) {
                messages.push_back({level, text, where.File(), where.Function(), where.Line()});
            });
    }
    ~LogCapture()
    {
        // The sink refers to this object's messages, so it has to be gone before they are
        // destroyed.
        Base_Logger::GlobalInstance().SetSink({});
        Base_Logger::GlobalInstance().SetMinimumLevel(Base_Logger::Warning);
    }
    std::vector<LoggedMessage> messages;
};

// Sets all four components, the fourth included, so the result equals ModelData_Color(1, 1, 1, 1).
ModelData_Color White()
{
    ModelData_Color white;
    for (std::size_t i = 0; i < 4; ++i) {
        white.SetValue(i, 1.0f);
    }
    return white;
}

std::string BinaryBytes(std::size_t n)
{
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first of them.
    std::string bytes("\xFF\xD8\xFF\xE0\0\0", 6);
    for (std::size_t i = 0; bytes.size() < n; ++i) {
        // 7919 is odd, so the low byte runs through all 256 values before it repeats: 0, 239, 222
        // and so on. Zero bytes thus recur throughout the data, and a read that stops at one is
        // noticed.
        bytes += static_cast<char>((i * 7919) & 0xFF);
    }
    // Matters when n is below 6, where the loop adds nothing and the fixed start has to be cut.
    bytes.resize(n);
    return bytes;
}

class PreviewTest : public ::testing::Test
{
protected:
    // Also called by hand in the failure loop. It renews the script and the folder string but
    // leaves the captured messages, the progress status and files in the temporary folder as they
    // are.
    void SetUp() override
    {
        Script() = ViewScript();
        Script().grabBytes = BinaryBytes(70000);
        // The file name is appended to this string as it stands, so it has to end with a
        // separator.
        myFolder = Base_UTF16String(myTemp.File("").string());
    }

    // The enum values are given as cast numbers, and the success test compares the same numbers on
    // the other side. Tests change myProgress or myFolder beforehand to steer the call.
    std::string Generate()
    {
        return GeneratePreviewDataWith<StandInView>(
            myModel, 1920, 1080, myProgress, static_cast<ModelData_RepresentationMask>(0x71),
            static_cast<ModelPrs_DisplayMode>(1), static_cast<ModelPrs_CameraProjectionType>(0),
            static_cast<ModelPrs_CameraPositionType>(19), White(), myFolder);
    }

    fs::path TempFile() const { return myTemp.File("U3DtempImage.jpg"); }

    test::TempFolder myTemp;
    Base_UTF16String myFolder;
    ModelData_Model myModel;
    Base_ProgressStatus myProgress;
    LogCapture myLog;
};

TEST_F(PreviewTest, SuccessPassesTheValuesInOrderReturnsTheFileExactlyAndRemovesIt)
{
    const std::string bytes = Generate();
    EXPECT_EQ(bytes, Script().grabBytes); // zero bytes included
    EXPECT_FALSE(fs::exists(TempFile()));
    EXPECT_TRUE(myLog.messages.empty());

    // The whole list is compared, so a call added, dropped or moved in the preview step needs a
    // change here. The first 17 entries are work; the last five release the objects in the reverse
    // order of their making.
    const std::vector<std::string> expected = {
        "Factory", "CreateGraph", "SetDisplayMode", "NewSceneImpl", "Scene", "AddRoot", "ViewPort", "Resize",
        "SetCameraProjectionType", "SetCameraPositionType", "BackgroundStyle", "SetBackgroundStyle",
        "AttachToScene", "Update", "Wait", "FitAll", "GrabToImage",
        "~BackgroundStyle", "~ViewPort", "~Scene", "~Node", "~Factory"};
    EXPECT_EQ(Script().calls, expected);
    const ViewScript& s = Script();
    EXPECT_EQ(static_cast<std::uint32_t>(s.mask), 0x71u);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.projection, 0);
    EXPECT_EQ(s.position, 19);
    EXPECT_EQ(s.width, 1920u);
    EXPECT_EQ(s.height, 1080u);
    EXPECT_EQ(s.background, ModelData_Color(1, 1, 1, 1));
    EXPECT_EQ(s.grabPath, myFolder + Base_UTF16String("U3DtempImage.jpg"));
    // The scene is updated with a status of its own: the writer's cannot cancel the rendering.
    ASSERT_TRUE(s.updateStatus);
    EXPECT_FALSE(s.updateStatus->IsSameAs(myProgress));
    EXPECT_FALSE(s.updateStatus->WasCanceled());
}

TEST_F(PreviewTest, CancelledStatusOrNoTemporaryFolderMakesNoViewObject)
{
    myProgress.Cancel();
    EXPECT_TRUE(Generate().empty());
    // An empty list shows that the check comes before the factory, the first object of a normal
    // run, is made.
    EXPECT_TRUE(Script().calls.empty());

    Base_ProgressStatus fresh;
    // Replaces the cancelled status, so that the missing folder alone is the reason for the second
    // empty result.
    myProgress = fresh;
    myFolder = Base_UTF16String();
    EXPECT_TRUE(Generate().empty());
    EXPECT_TRUE(Script().calls.empty());
    EXPECT_TRUE(myLog.messages.empty());
}

TEST_F(PreviewTest, FailuresEndThePreviewAsEachHandlerSays)
{
    using F = ViewScript::Failure;
    // CoreLogged means empty bytes plus one warning. The two Passes outcomes mean that the
    // exception leaves Generate and nothing is logged.
    enum class Outcome { Empty, CoreLogged, OtherPasses, OutOfMemoryPasses };
    struct Case
    {
        const char* failAt;
        F failure;
        Outcome outcome;
        bool fileLeft; // GrabToImage wrote the file, but it was not reported as written
    };
    // The same failure ends differently by place: OtherError in AttachToScene gives empty bytes
    // without a message, while in Update it reaches the caller. Only a core error outside the
    // attach call is turned into a warning.
    const Case cases[] = {
        {"AttachToScene", F::ReturnFalse, Outcome::Empty, false},
        {"AttachToScene", F::OtherError, Outcome::Empty, false},
        {"AttachToScene", F::CoreError, Outcome::Empty, false}, // the attach handler takes everything
        {"AttachToScene", F::OutOfMemory, Outcome::Empty, false},
        {"GrabToImage", F::ReturnFalse, Outcome::Empty, true},
        {"GrabToImage", F::CoreError, Outcome::CoreLogged, true},
        {"CreateGraph", F::CoreError, Outcome::CoreLogged, false},
        {"Resize", F::CoreError, Outcome::CoreLogged, false},
        {"Update", F::CoreError, Outcome::CoreLogged, false},
        {"Update", F::OtherError, Outcome::OtherPasses, false},
        {"FitAll", F::OtherError, Outcome::OtherPasses, false},
        {"NewSceneImpl", F::OutOfMemory, Outcome::OutOfMemoryPasses, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failAt) + " failure " + std::to_string(static_cast<int>(c.failure)));
        // All cases share one fixture, so each starts by renewing the script. The messages and the
        // file need their own reset: the file left by the GrabToImage cases would otherwise break
        // the later ones that expect none.
        SetUp();
        myLog.messages.clear();
        fs::remove(TempFile());
        Script().failAt = c.failAt;
        Script().failure = c.failure;
        switch (c.outcome) {
        case Outcome::Empty:
        case Outcome::CoreLogged:
            EXPECT_TRUE(Generate().empty());
            break;
        case Outcome::OtherPasses:
            EXPECT_THROW(Generate(), std::runtime_error);
            break;
        case Outcome::OutOfMemoryPasses:
            EXPECT_THROW(Generate(), std::bad_alloc);
            break;
        }
        if (c.outcome == Outcome::CoreLogged) {
            ASSERT_EQ(myLog.messages.size(), 1u);
            const LoggedMessage& m = myLog.messages[0];
            EXPECT_EQ(m.level, 3);
            EXPECT_EQ(m.text, "A preview image of the 3D model was not generated. The 3D data is still present.");
            // LogPreviewWarning takes the line as an argument, so this checks the number the
            // preview step hands over.
            EXPECT_EQ(m.line, 157);
            // Searched for instead of compared whole, because the text around the qualified name,
            // such as the return type and arguments, is not the point here.
            EXPECT_NE(m.function.find("X3DPDFModelWG_ImageHelper::TempImageWrite"), std::string::npos);
            EXPECT_EQ(m.file, "X3DPDFModelWG_ImageHelper.hxx");
        } else {
            EXPECT_TRUE(myLog.messages.empty());
        }
        // Nothing after the failing call but the releases, which always come in reverse order.
        const std::vector<std::string>& calls = Script().calls;
        const auto failed = std::find(calls.begin(), calls.end(), std::string(c.failAt));
        // Has to stop the test: the steps below start at failed + 1, which does not exist when the
        // call was never made.
        ASSERT_NE(failed, calls.end());
        for (auto it = failed + 1; it != calls.end(); ++it) {
            EXPECT_EQ(it->front(), '~') << *it;
        }
        std::vector<std::string> releases(failed + 1, calls.end());
        std::vector<std::string> order = {"~BackgroundStyle", "~ViewPort", "~Scene", "~Node", "~Factory"};
        // Keeps only the tail of the full order, for objects that existed at the failure. When
        // Resize fails there are four releases, so 5 - 4 = 1 entry goes, "~BackgroundStyle"; when
        // CreateGraph fails only "~Factory" stays.
        order.erase(order.begin(), order.end() - static_cast<std::ptrdiff_t>(releases.size()));
        EXPECT_EQ(releases, order);
        EXPECT_EQ(fs::exists(TempFile()), c.fileLeft);
    }
}

TEST_F(PreviewTest, EmptyWrittenFileGivesEmptyBytesAndIsRemoved)
{
    Script().grabBytes.clear();
    // An empty file counts as written: it is read and removed like any other, and this step gives
    // no warning for it.
    EXPECT_TRUE(Generate().empty());
    EXPECT_FALSE(fs::exists(TempFile()));
    EXPECT_TRUE(myLog.messages.empty());
}

TEST_F(PreviewTest, ReadFailureAfterAWrittenFilePassesOutAndThePathIsRemoved)
{
    Script().grabWritesFolder = true;
    // An error from reading back reaches the caller, unlike the core error from a view call, which
    // ends as a warning and empty bytes. The path is still removed on the way out.
    EXPECT_THROW(Generate(), BaseError_FileSystem);
    EXPECT_FALSE(fs::exists(TempFile()));
}

TEST(PreviewWarning, LocationLevelTextAndTheLoggersLevel)
{
    {
        // Each capture has a block of its own, so the first restores the logger before the second
        // is installed.
        LogCapture log;
        LogPreviewWarning("std::string f(int)", 145);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].level, 3);
        EXPECT_EQ(log.messages[0].text, PreviewWarningText);
        EXPECT_EQ(log.messages[0].function, "std::string f(int)");
        EXPECT_EQ(log.messages[0].line, 145);
        EXPECT_EQ(log.messages[0].file, "X3DPDFModelWG_Preview_tests.cxx"); // the caller's file, no folders
    }
    {
        LogCapture log(Base_Logger::Error); // does not take warnings
        LogPreviewWarning("std::string f(int)", 145);
        EXPECT_TRUE(log.messages.empty());
    }
}

TEST(ReadFileBytes, EveryByteOfTheFileAndErrorsOfTheMapping)
{
    test::TempFolder folder;
    // Covers an empty file, a single byte, one byte less than a 4096-byte page, and a size
    // spanning many such pages.
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(70000)}) {
        const fs::path file = folder.File("bytes-" + std::to_string(n));
        // BinaryBytes(1) would give a nonzero byte; a lone zero byte is the harder case, since
        // reading it as a C string would yield nothing.
        const std::string bytes = n == 1 ? std::string(1, '\0') : BinaryBytes(n);
        test::WriteBytes(file, bytes);
        const std::string read = ReadFileBytes(Base_UTF16String(file.string()));
        EXPECT_EQ(read.size(), n);
        EXPECT_EQ(read, bytes);
    }
    EXPECT_THROW(ReadFileBytes(Base_UTF16String(folder.File("missing").string())), BaseError_FileSystem);
}

// The size and components of a JPEG from its frame header.
struct JpegFrame
{
    // Everything stays 0 when no frame header is found, so the marker check fails instead of
    // passing on stale values.
    int marker = 0, width = 0, height = 0, components = 0;
};

JpegFrame FrameOf(const std::string& jpeg)
{
    JpegFrame frame;
    // Skips the two-byte start marker. From there each segment is 0xFF, a marker byte and a
    // big-endian length.
    std::size_t i = 2;
    while (i + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[i + 1]);
        const std::size_t length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        // These are frame headers. The range stops at 0xC3 because 0xC4 marks Huffman tables,
        // which have to be stepped over like any other segment.
        if (marker >= 0xC0 && marker <= 0xC3) {
            frame.marker = marker;
            // One precision byte at i + 4 lies between length and height. Sizes are big-endian:
            // 0x04 0x38 is 4 * 256 + 56 = 1080. The last byte used is i + 9, which the loop
            // condition keeps inside the data.
            frame.height = (static_cast<unsigned char>(jpeg[i + 5]) << 8) | static_cast<unsigned char>(jpeg[i + 6]);
            frame.width = (static_cast<unsigned char>(jpeg[i + 7]) << 8) | static_cast<unsigned char>(jpeg[i + 8]);
            frame.components = static_cast<unsigned char>(jpeg[i + 9]);
            break;
        }
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 is followed by one at 20.
        i += 2 + length;
    }
    return frame;
}

ModelData_Model BlueCubeModel()
{
    // Eight corners at -1 and 1 around the origin and twelve triangles, two for each face, wound
    // counterclockwise as seen from outside. Keep that winding when changing the indices, so that
    // the faces point outwards.
    ModelData_IndexedTriangleSet cube({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1},
                                      {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                       1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7});
    ModelData_Part part(Base_UTF16String("cube"));
    part.AddRepresentation(ModelData_PolyRepresentation(cube));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.1f, 0.2f, 0.9f)));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

TEST(PreviewWithViewLibrary, WritersPreviewIsA1920x1080JpegOfTheModelOnWhite)
{
    LogCapture log;
    const ModelData_Model model = BlueCubeModel();
    X3DPDF_WriterImpl writer;
    const std::string bytes = writer.GeneratePreview(model, 1920, 1080);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(log.messages.empty());
    const JpegFrame frame = FrameOf(bytes);
    EXPECT_EQ(frame.marker, 0xC0); // baseline
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.height, 1080);
    EXPECT_EQ(frame.components, 3);
    EXPECT_FALSE(fs::exists(fs::path(Base_Helper::CreateMORVATempPath().ToUTF8().Data()) / "U3DtempImage.jpg"));

    // Decoded by QPDF's DCT decoder: white corners, the blue cube in the middle.
    Pl_Buffer pixels("pixels");
    // The decoder passes its output to pixels, which therefore has to be declared first and
    // outlive it.
    Pl_DCT decoder("decode", &pixels);
    decoder.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Decoding takes place here, after all the input has been collected; the buffer can be fetched
    // only afterwards.
    decoder.finish();
    // getBuffer hands ownership to the caller.
    std::unique_ptr<Buffer> buffer(pixels.getBuffer());
    // Three bytes per pixel make 6,220,800. The test stops on another size, because the lookups
    // below index by this layout.
    ASSERT_EQ(buffer->getSize(), std::size_t(1920) * 1080 * 3);
    const unsigned char* p = buffer->getBuffer();
    // Rows follow each other from the top: pixel (960, 540) starts at (540 * 1920 + 960) * 3 =
    // 3,113,280.
    auto at = [&](int x, int y) { return p + (std::size_t(y) * 1920 + x) * 3; };
    // Two pixels in from each edge, the last column being 1919 and the last row 1079. JPEG is
    // lossy, hence 250 and not 255.
    for (const auto& corner : {std::pair<int, int>{2, 2}, {1917, 2}, {2, 1077}, {1917, 1077}}) {
        const unsigned char* c = at(corner.first, corner.second);
        EXPECT_GE(c[0], 250);
        EXPECT_GE(c[1], 250);
        EXPECT_GE(c[2], 250);
    }
    const unsigned char* centre = at(960, 540);
    // Lighting and compression shift the part's colour, so the test asks only for clearly more
    // blue than red, not for exact values.
    EXPECT_GT(centre[2], centre[0] + 60);
    EXPECT_LT(centre[0], 120);
}

TEST(PreviewWithViewLibrary, WritersWarningsAndTheirLocations)
{
    const ModelData_Model model = BlueCubeModel();
    {
        // Cancelled: no picture, one warning from the writer.
        LogCapture log;
        X3DPDF_WriterImpl writer;
        // Cancels the writer's own status through the returned reference, before the preview is
        // asked for.
        writer.ProgressStatus().Cancel();
        EXPECT_TRUE(writer.GeneratePreview(model, 1920, 1080).empty());
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].line, 145);
        EXPECT_NE(log.messages[0].function.find("X3DPDF_WriterImpl::GeneratePreview"), std::string::npos);
    }
    {
        // A size the viewport refuses raises the core's error inside the preview: logged
        // there (157), then again by the writer (145).
        LogCapture log;
        X3DPDF_WriterImpl writer;
        EXPECT_TRUE(writer.GeneratePreview(model, -1, 1080).empty());
        ASSERT_EQ(log.messages.size(), 2u);
        EXPECT_EQ(log.messages[0].line, 157);
        EXPECT_EQ(log.messages[1].line, 145);
        EXPECT_EQ(log.messages[0].text, log.messages[1].text);
    }
}

} // namespace
} // namespace internal
} // namespace morva
