// What WriteFile does with each kind of path: new and existing files, links, hard links,
// FIFOs, devices and files the caller may not write.
#include "TestModels.hxx"
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"

#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDFSystemError.hh>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morva;
namespace fs = std::filesystem;

namespace {

// The user the read-only case switches to when the tests run as root.
constexpr uid_t theUnprivilegedId = 65534;

bool IsPdf(const std::string& bytes)
{
    // The search from position 0 backwards matches only at the very start. The size test also
    // protects the next line, where size() - 8 would wrap around for shorter input. The end mark
    // has five characters, so at most three may follow it.
    return bytes.rfind("%PDF-1.6", 0) == 0 && bytes.size() > 1000 &&
           bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
}

class WriterPathsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One writer with one transferred model serves the whole suite, so WriteFile has to work
        // repeatedly after a single Transfer.
        theWriter = new X3DPDF_Writer;
        theWriter->Parameters().SetGeneratePreview(false);
        ModelData_Assembly root("Root");
        root.AddInstance(test::BoxPart("Cube", ModelData_Color(0.2f, 0.4f, 0.8f)), "Cube");
        ModelData_Model model("paths");
        model.AddRoot(root);
        ASSERT_TRUE(theWriter->Transfer(model));
    }
    static void TearDownTestSuite()
    {
        delete theWriter;
        theWriter = nullptr;
    }

    static bool Write(const fs::path& path) { return theWriter->WriteFile(Base_UTF16String(path.string())); }

    // Static because the suite setup runs before any fixture object exists. The folder below is an
    // ordinary member, so each test gets its own.
    static X3DPDF_Writer* theWriter;
    test::TempFolder folder;
};

X3DPDF_Writer* WriterPathsTest::theWriter = nullptr;

struct StatResult
{
    struct stat info {};
    bool exists = false;
};

StatResult LinkStat(const fs::path& path)
{
    // lstat reports a symbolic link itself, not its target. If the call fails, info keeps its
    // initial zeros and the file type checks come out false.
    StatResult r;
    r.exists = ::lstat(path.c_str(), &r.info) == 0;
    return r;
}

} // namespace

TEST_F(WriterPathsTest, FilesAndLinksAreReplacedWhole)
{
    struct Case
    {
        const char* name;
        // Makes what is at the path; returns the file that must receive the document.
        std::function<fs::path(const fs::path& path)> make;
        // Checks what is at the path afterwards.
        std::function<void(const fs::path& path)> check;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path& p) { return p; },
         [](const fs::path& p) { EXPECT_TRUE(S_ISREG(LinkStat(p).info.st_mode)); }},
        {"regular file keeps mode, owner and group",
         [](const fs::path& p) {
             test::WriteBytes(p, "old");
             ::chmod(p.c_str(), 0640);
             // Normally only root may give a file away, so other users check the mode alone. The
             // odd ids would expose a new file that simply took the owner of the running process.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(p.c_str(), 1234, 4321), 0);
             }
             return p;
         },
         [](const fs::path& p) {
             const auto s = LinkStat(p).info;
             EXPECT_EQ(s.st_mode & 07777, 0640u);
             if (::geteuid() == 0) {
                 EXPECT_EQ(s.st_uid, 1234u);
                 EXPECT_EQ(s.st_gid, 4321u);
             }
         }},
        {"symbolic link to a file",
         [](const fs::path& p) {
             // If the writer replaced the link itself, this file would still hold the old text and
             // fail the PDF check.
             const fs::path target = p.parent_path() / "target.pdf";
             test::WriteBytes(target, "old");
             fs::create_symlink(target, p);
             return target;
         },
         [](const fs::path& p) { EXPECT_TRUE(S_ISLNK(LinkStat(p).info.st_mode)); }},
        {"relative chain of links to nothing",
         [](const fs::path& p) {
             fs::create_directory(p.parent_path() / "sub");
             fs::create_symlink("sub/second", p);
             // A relative link is resolved from its own folder: out.pdf leads to sub/second, and
             // from sub the ".." leads back to made.pdf beside out.pdf. That file does not exist
             // yet, so the writer has to create it at the end of the chain.
             fs::create_symlink("../made.pdf", p.parent_path() / "sub" / "second");
             return p.parent_path() / "made.pdf";
         },
         [](const fs::path& p) { EXPECT_TRUE(S_ISLNK(LinkStat(p).info.st_mode)); }},
        {"file with a second hard link",
         [](const fs::path& p) {
             test::WriteBytes(p, "old");
             // Returning the other name demands that the shared file itself is rewritten. Renaming
             // a new file over the path would leave the old text under this name and drop the link
             // count to 1.
             fs::create_hard_link(p, p.parent_path() / "other-name.pdf");
             return p.parent_path() / "other-name.pdf";
         },
         [](const fs::path& p) { EXPECT_EQ(LinkStat(p).info.st_nlink, 2u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps their files apart and limits the leftover count to
        // this case.
        test::TempFolder local;
        const fs::path path = local.File("out.pdf");
        const fs::path receiver = c.make(path);
        ASSERT_TRUE(Write(path));
        EXPECT_TRUE(IsPdf(test::ReadBytes(receiver)));
        c.check(path);
        // Nothing is left beside the file.
        std::size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(local.File(""))) {
            leftovers += entry.path().filename().string().find(".tmp") != std::string::npos;
        }
        EXPECT_EQ(leftovers, 0u);
    }
}

TEST_F(WriterPathsTest, AFifoOrADeviceIsWrittenIntoDirectly)
{
    const fs::path fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits for a reader, so the reader must already be running in its
    // own thread before Write is called.
    std::thread reader([&] { received = test::ReadBytes(fifo); });
    // The result is only asserted after the join: a failing ASSERT returns at once, and destroying
    // a thread that is still joinable ends the program.
    const bool written = Write(fifo);
    reader.join();
    ASSERT_TRUE(written);
    EXPECT_TRUE(IsPdf(received));
    EXPECT_TRUE(S_ISFIFO(LinkStat(fifo).info.st_mode));

    if (::access("/dev/null", W_OK) == 0) {
        ASSERT_TRUE(Write("/dev/null"));
        // Still a character device: a writer that renamed a file over the path would have replaced
        // the node.
        EXPECT_TRUE(S_ISCHR(LinkStat("/dev/null").info.st_mode));
    }
}

TEST_F(WriterPathsTest, AFileTheCallerMayNotWriteIsRefusedAndKept)
{
    // Root may write any file, so the case runs as an unprivileged user in a child process.
    const bool switchUser = ::geteuid() == 0;
    // The folder is opened to everyone so that the refusal has to come from the file's own mode. A
    // rename needs write permission on the folder only, and could otherwise replace a read-only
    // file.
    if (switchUser) {
        ::chmod(folder.File("").c_str(), 0777);
    }
    const fs::path path = folder.File("read-only.pdf");
    test::WriteBytes(path, "keep me");
    ::chmod(path.c_str(), 0444);

    // Returns an empty string on success and otherwise the reason. Plain text can cross the pipe,
    // whereas an expectation failing in the child would not reach the parent's test results.
    auto attempt = [&]() -> std::string {
        try {
            Write(path);
            return "no exception";
        } catch (const QPDFSystemError& e) {
            if (e.getDescription() != "open " + path.string()) {
                return "description: " + e.getDescription();
            }
        }
        return test::ReadBytes(path) == "keep me" ? "" : "content changed";
    };
    if (!switchUser) {
        EXPECT_EQ(attempt(), "");
        return;
    }
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so the parent's temporary folder
    // is not removed under it.
    if (child == 0) {
        ::close(channel[0]);
        std::string result = "cannot switch user";
        // The group goes first, because after giving up root the process may no longer change it.
        if (::setgid(theUnprivilegedId) == 0 && ::setuid(theUnprivilegedId) == 0) {
            result = attempt();
        }
        static_cast<void>(::write(channel[1], result.data(), result.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[256];
    // Reading ends when no write end is open, which is why the parent closed its own copy first.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (result == "cannot switch user") {
        GTEST_SKIP() << "cannot switch to user " << theUnprivilegedId;
    }
    EXPECT_EQ(result, "");
    // Checked again from the parent, together with the mode, once the child has ended.
    EXPECT_EQ(test::ReadBytes(path), "keep me");
    EXPECT_EQ(LinkStat(path).info.st_mode & 07777, 0444u);
}
