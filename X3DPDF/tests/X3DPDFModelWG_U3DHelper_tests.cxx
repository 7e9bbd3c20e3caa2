// Tests of the U3D bytes step: the writer it runs, the settings it hands on, the
// analytics blocker and the temporary file, with a stand-in writer in place of the U3D one.
#include "X3DPDFModelWG/X3DPDFModelWG_U3DHelper.hxx"

#include "TestPdf.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Metadata.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PolyRepresentation.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace morva {
namespace internal {
namespace {

namespace fs = std::filesystem;

// What the stand-in writer does when asked to write, and what it saw.
struct StandInLog
{
    // BytesThenFail and Fail both report false but differ in whether a file exists afterwards.
    // Folder reports success for a path that cannot be read.
    enum class WriteMode { Bytes, BytesThenFail, Fail, Folder };

    bool transferResult = true;
    bool transferThrows = false;
    WriteMode writeMode = WriteMode::Bytes;
    std::string bytes;

    int constructed = 0;
    int transfers = 0;
    int writes = 0;
    bool blockedInTransfer = false;
    bool blockedInWrite = false;
    bool blockedAtDestruction = false;
    // Kept for comparing addresses, to show that the caller's own model arrived and not a copy.
    const ModelData_Model* model = nullptr;
    Base_ProgressStatus status;
    // Null until Transfer runs. It is a copy, because the writer and its parameters are gone by
    // the time a test looks.
    std::unique_ptr<U3D_WriterParameters> parameters;
    Base_UTF16String path;
};

// The writer is created inside the conversion, out of the tests' reach, so both sides meet in this
// one object.
StandInLog& Log()
{
    static StandInLog log;
    return log;
}

// Reads the state of the global collector, so it shows whether a blocker is in force at the moment
// of the call.
bool Blocked() { return Base_AnalyticsCollector::GlobalInstance().IsBlocked(); }

// Offers what the conversion uses of U3D_Writer.
class StandInWriter
{
public:
    StandInWriter() { ++Log().constructed; }
    // Sampled in the destructor to show that the blocker outlives the writer, not just its calls.
    ~StandInWriter() { Log().blockedAtDestruction = Blocked(); }
    StandInWriter(const StandInWriter&) = delete;
    StandInWriter& operator=(const StandInWriter&) = delete;

    Base_ProgressStatus& ProgressStatus() { return myStatus; }
    U3D_WriterParameters& Parameters() { return myParameters; }

    bool Transfer(const ModelData_Model& model)
    {
        StandInLog& log = Log();
        ++log.transfers;
        log.blockedInTransfer = Blocked();
        log.model = &model;
        // Status and parameters are recorded here and not in the constructor, because the
        // conversion sets them between construction and Transfer.
        log.status = myStatus;
        log.parameters = std::make_unique<U3D_WriterParameters>(myParameters);
        // Thrown after everything is recorded, so a test can still examine what the writer had
        // been given.
        if (log.transferThrows) {
            throw std::runtime_error("stand-in transfer failed");
        }
        return log.transferResult;
    }

    bool WriteFile(const Base_UTF16String& path)
    {
        StandInLog& log = Log();
        ++log.writes;
        log.blockedInWrite = Blocked();
        log.path = path;
        const fs::path file(path.ToStdString());
        switch (log.writeMode) {
        case StandInLog::WriteMode::Bytes:
            test::WriteBytes(file, log.bytes);
            return true;
        case StandInLog::WriteMode::BytesThenFail:
            test::WriteBytes(file, log.bytes);
            return false;
        case StandInLog::WriteMode::Fail:
            return false;
        case StandInLog::WriteMode::Folder:
            // Something that exists at the path but cannot be read as a file.
            fs::create_directory(file);
            return true;
        }
        // Not reached for the enum's own values, as each case above returns.
        return false;
    }

private:
    Base_ProgressStatus myStatus;
    U3D_WriterParameters myParameters;
};

class U3DHelperTest : public ::testing::Test
{
protected:
    // Some tests call this again between two runs. It renews the log and the folder string but
    // leaves files in the temporary folder alone.
    void SetUp() override
    {
        Log() = StandInLog();
        // The length is given because the literal contains zero bytes and would otherwise end
        // after three characters. With the loop below the content is 70008 bytes, with further
        // zeros among them.
        Log().bytes = std::string("U3D\0\0\0\x18\0", 8);
        for (int i = 0; i < 70000; ++i) {
            Log().bytes += static_cast<char>((i * 7919) & 0xFF);
        }
        // Needs its trailing separator, since the file name is appended to it directly.
        myFolder = Base_UTF16String(myTemp.File("").string());
    }

    std::string Generate()
    {
        return GenerateU3DDataWith<StandInWriter>(myModel, myParameters, myProgress, myFolder);
    }

    fs::path TempFile() const { return myTemp.File("U3DtempModel.u3d"); }

    test::TempFolder myTemp;
    Base_UTF16String myFolder;
    ModelData_Model myModel;
    X3DPDF_WriterParameters myParameters;
    Base_ProgressStatus myProgress;
};

TEST_F(U3DHelperTest, ReturnsTheWrittenBytesExactlyAndRemovesTheFile)
{
    const std::string bytes = Generate();
    EXPECT_EQ(bytes, Log().bytes);
    EXPECT_FALSE(fs::exists(TempFile()));

    EXPECT_EQ(Log().constructed, 1);
    EXPECT_EQ(Log().model, &myModel);
    EXPECT_EQ(Log().path, myFolder + Base_UTF16String("U3DtempModel.u3d"));
    // Shares the caller's status, so a cancellation by the caller reaches the U3D writer.
    EXPECT_TRUE(Log().status.IsSameAs(myProgress));
    // The blocker covers the U3D writer's whole life and ends with the call.
    EXPECT_TRUE(Log().blockedInTransfer);
    EXPECT_TRUE(Log().blockedInWrite);
    EXPECT_TRUE(Log().blockedAtDestruction);
    EXPECT_FALSE(Blocked());
}

TEST_F(U3DHelperTest, CancelledOrWithoutTemporaryFolderNoWriterIsMadeAndNoFileTouched)
{
    // Serves as a witness: had either run written or removed the file, the comparison at the end
    // of the loop would fail.
    test::WriteBytes(TempFile(), "left by an earlier call");
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "no temporary folder");
        // Sets the counters back to 0 for the second run; the witness file is not affected.
        SetUp();
        Base_UTF16String folder = myFolder;
        Base_ProgressStatus progress;
        if (cancelled) {
            progress.Cancel();
        } else {
            folder = Base_UTF16String();
        }
        // Called directly and not through Generate, because progress and folder differ from the
        // fixture's in each run.
        EXPECT_EQ(GenerateU3DDataWith<StandInWriter>(myModel, myParameters, progress, folder), "");
        EXPECT_EQ(Log().constructed, 0);
        EXPECT_FALSE(Blocked());
        EXPECT_EQ(test::ReadBytes(TempFile()), "left by an earlier call");
    }
}

TEST_F(U3DHelperTest, FailedTransferSkipsWriteFile)
{
    Log().transferResult = false;
    EXPECT_EQ(Generate(), "");
    EXPECT_EQ(Log().transfers, 1);
    EXPECT_EQ(Log().writes, 0);
    EXPECT_FALSE(fs::exists(TempFile()));
}

TEST_F(U3DHelperTest, FileOfAFailedWriteIsNotRemoved)
{
    Log().writeMode = StandInLog::WriteMode::BytesThenFail;
    EXPECT_EQ(Generate(), "");
    // Only a file that WriteFile reported as written is removed, so the partial one stays, with
    // its full content here.
    EXPECT_EQ(test::ReadBytes(TempFile()), Log().bytes);

    // Removed by hand, so that the check for a missing file below speaks for the second call
    // alone.
    fs::remove(TempFile());
    SetUp();
    Log().writeMode = StandInLog::WriteMode::Fail;
    EXPECT_EQ(Generate(), "");
    EXPECT_FALSE(fs::exists(TempFile()));
}

TEST_F(U3DHelperTest, EmptyWrittenFileGivesEmptyBytesAndIsRemoved)
{
    Log().bytes.clear();
    EXPECT_EQ(Generate(), "");
    // An empty file still counts as written, so it goes through the same read and removal.
    EXPECT_FALSE(fs::exists(TempFile()));
}

TEST_F(U3DHelperTest, ReadBackFailureReachesTheCallerAndTheWrittenPathIsRemoved)
{
    Log().writeMode = StandInLog::WriteMode::Folder;
    // WriteFile returned true, so the conversion goes on to read the path, which is a folder. The
    // error passes to the caller, while the path is removed and the blocker released on the way.
    EXPECT_THROW(Generate(), BaseError_FileSystem);
    EXPECT_FALSE(fs::exists(TempFile()));
    EXPECT_FALSE(Blocked());
}

TEST_F(U3DHelperTest, WriterExceptionPassesOutAndReleasesTheBlocker)
{
    Log().transferThrows = true;
    EXPECT_THROW(Generate(), std::runtime_error);
    // The release has to come from unwinding here, since the exception leaves the conversion
    // before its normal end.
    EXPECT_FALSE(Blocked());
    EXPECT_EQ(Log().writes, 0);
}

TEST_F(U3DHelperTest, WriterGetsTheCommonSettingsWithTheMetadataShared)
{
    auto metadata = std::make_shared<Base_MetadataTable>();
    metadata->Set("key", "value");
    // A reference into myParameters, so the assignments below change the settings that Generate
    // passes on.
    Base_WriterParametersImpl& common = *myParameters.Impl();
    common.myWriteNormals = false;
    common.myWriteVertexColors = false;
    common.myWriteAppearances = false;
    common.myWriteNames = false;
    common.myWritePolylines = false;
    common.myWritePMI = false;
    common.mySkipEmptyParts = true;
    common.myLengthUnit = Base_LU_Inches;
    common.myPositionPrecision = 1e-3;
    common.myMetadata = metadata;
    common.myAuthor = "Author";
    common.myOrganization = "Organization";
    common.myApplication = "Application";
    common.myScale = 2.5;
    // Set on the PDF parameters themselves and not in the common block; the checks below do not
    // look for it on the U3D side.
    myParameters.SetPaperSize(X3DPDF_WriterParameters::A0);

    ASSERT_EQ(Generate(), Log().bytes);
    // Stops the test when Transfer never ran, as the next line dereferences the pointer.
    ASSERT_TRUE(Log().parameters);
    const Base_WriterParametersImpl& seen = *Log().parameters->Impl();
    EXPECT_NE(&seen, &common) << "the U3D writer has settings of its own";
    // The object still has its U3D type, so the common values were assigned into it and did not
    // replace it.
    EXPECT_NE(dynamic_cast<const U3D_WriterParametersImpl*>(&seen), nullptr);
    EXPECT_FALSE(seen.myWriteNormals);
    EXPECT_FALSE(seen.myWriteVertexColors);
    EXPECT_FALSE(seen.myWriteAppearances);
    EXPECT_FALSE(seen.myWriteNames);
    EXPECT_FALSE(seen.myWritePolylines);
    EXPECT_FALSE(seen.myWritePMI);
    EXPECT_TRUE(seen.mySkipEmptyParts);
    EXPECT_EQ(seen.myLengthUnit, Base_LU_Inches);
    // Exact comparison is right for a floating-point value that is copied and never computed.
    EXPECT_EQ(seen.myPositionPrecision, 1e-3);
    EXPECT_EQ(seen.myMetadata.get(), metadata.get()) << "shared, not copied";
    EXPECT_EQ(seen.myAuthor, Base_UTF16String("Author"));
    EXPECT_EQ(seen.myOrganization, Base_UTF16String("Organization"));
    EXPECT_EQ(seen.myApplication, Base_UTF16String("Application"));
    EXPECT_EQ(seen.myScale, 2.5);
}

TEST(U3DHelperSettings, AssignmentReleasesTheMetadataTheTargetHeld)
{
    U3D_WriterParameters target;
    auto old = std::make_shared<Base_MetadataTable>();
    target.Impl()->myMetadata = old;
    const std::weak_ptr<Base_MetadataTable> watch = old;
    // Drops the test's own reference, leaving target as the only holder. The weak pointer then
    // expires exactly when the assignment lets the old table go.
    old.reset();

    X3DPDF_WriterParameters source;
    auto shared = std::make_shared<Base_MetadataTable>();
    source.Impl()->myMetadata = shared;
    AssignCommonWriterSettings(target, source);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(target.Impl()->myMetadata, shared);
    // One reference each for the local variable, source and target; a copied table would leave the
    // count at 2.
    EXPECT_EQ(shared.use_count(), 3);
    // Only the values were assigned: the two keep their own objects.
    EXPECT_NE(static_cast<Base_WriterParametersImpl*>(target.Impl()), source.Impl());
}

} // namespace
} // namespace internal
} // namespace morva

namespace morva {
namespace internal {
namespace {

// With the U3D library's own writer: the bytes are a U3D file that the independent
// checker accepts, and the temporary file is gone afterwards.
TEST(U3DHelperWithU3DWriter, OneTrianglePartGivesACheckedU3DFile)
{
    ModelData_Model model("triangle");
    ModelData_Part part("Triangle");
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet(
        {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}, {0, 1, 2})));
    model.AddRoot(part);

    const X3DPDF_WriterParameters parameters;
    const Base_ProgressStatus progress;
    // No folder is passed in this form; the file goes to the library's own temporary path, which
    // is why that path is asked for below.
    const std::string bytes = GenerateU3DData(model, parameters, progress);
    ASSERT_GE(bytes.size(), 4u);
    // The length of 4 includes the zero byte, which a plain literal would lose.
    EXPECT_EQ(bytes.substr(0, 4), std::string("U3D\0", 4));
    const std::string temp = Base_Helper::CreateMORVATempPath().ToStdString();
    EXPECT_FALSE(fs::exists(temp + "U3DtempModel.u3d"));

    // The checker is optional. The checks above have already run by then, so a skip leaves out
    // only the independent one.
    const std::string checker = std::string(MORVA_TOOLS_DIR) + "/u3d-inspect.py";
    if (!fs::exists(checker) || !test::HaveTool("python3")) {
        GTEST_SKIP() << "the U3D checker " << checker << " is not available";
    }
    test::TempFolder folder;
    // The conversion has removed its own file, so the bytes are written out again for the checker
    // to read.
    test::WriteBytes(folder.File("model.u3d"), bytes);
    const test::CommandResult check =
        test::RunCommand("python3 '" + checker + "' '" + folder.File("model.u3d").string() + "' --quiet");
    // The checker reports its verdict through the exit status; its output is shown when that is
    // not 0.
    EXPECT_EQ(check.status, 0) << check.output;
}

} // namespace
} // namespace internal
} // namespace morva
