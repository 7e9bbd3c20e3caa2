// Where WriteFile puts a document, chosen by what is at the path.
#ifndef X3DPDF_OutputFile_HeaderFile
#define X3DPDF_OutputFile_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdio>
#include <string>

namespace morva {
namespace internal {

// The open output of one WriteFile call.
//
// - Nothing at the path, or a regular file with one link: the document goes to a new file
//   beside it and is renamed over the path by Commit, so a failed write leaves the old
//   file as it was. An existing file must be writable by the caller (checked as opening
//   it would check); the new file gets its mode, and its owner and group where
//   the process may set them, and its access control list.
// - A symbolic link: followed to its final target, which is then treated as above; the
//   link stays a link.
// - A regular file with further hard links: written in place, so every name keeps seeing
//   one file.
// - Anything else (a device, a FIFO, a socket): written directly, with no rename.
//
// Failures to open are QPDFSystemError with the description "open " and the path as given.
class MORVAX3DPDF_EXPORT X3DPDF_OutputFile
{
public:
    explicit X3DPDF_OutputFile(const std::string& path);
    // Without Commit: a new file beside the target is removed; a file written in place
    // keeps what was written.
    ~X3DPDF_OutputFile();
    X3DPDF_OutputFile(const X3DPDF_OutputFile&) = delete;
    X3DPDF_OutputFile& operator=(const X3DPDF_OutputFile&) = delete;

    // The stream to write the document into; owned by this object.
    FILE* Stream() const noexcept { return myStream; }
    // True when the document goes to a new file that Commit renames over the target.
    bool Replaces() const noexcept { return !myTemporary.empty(); }
    // The file that receives the document: the path, or the final target of a link.
    const std::string& Target() const noexcept { return myTarget; }

    // Flushes and closes the stream and, for a replacement, renames the new file over the
    // target. QPDFSystemError ("write " or "rename to " and the path) on failure.
    void Commit();

private:
    void OpenReplacement();
    void OpenInPlace();

    std::string myPath;
    std::string myTarget;
    std::string myTemporary;
    FILE* myStream = nullptr;
};

} // namespace internal
} // namespace morva

#endif
