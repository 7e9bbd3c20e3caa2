// Test helpers: write a QPDF document as the writer does, read it back, run outside tools.
#ifndef X3DPDF_Tests_TestPdf_HeaderFile
#define X3DPDF_Tests_TestPdf_HeaderFile

#include "MorvaTest_Files.hxx"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <cctype>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace morva {
namespace test {

using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::WriteBytes;

// QPDF's empty PDF: a catalog and a page tree without pages.
inline std::shared_ptr<QPDF> NewEmptyDocument()
{
    auto document = std::make_shared<QPDF>();
    document->emptyPDF();
    return document;
}

// The bytes of the document written as the writer writes it: linearized, PDF 1.6 at
// least, streams without a filter compressed.
inline std::string WritePdf(QPDF& document)
{
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setLinearization(true);
    writer.setMinimumPDFVersion("1.6");
    writer.setCompressStreams(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// A document parsed from bytes; the bytes must outlive it, so they are kept with it.
struct ReadBack
{
    std::shared_ptr<std::string> bytes;
    std::shared_ptr<QPDF> document;
};

inline ReadBack ReadPdf(const std::string& bytes)
{
    ReadBack result;
    result.bytes = std::make_shared<std::string>(bytes);
    result.document = std::make_shared<QPDF>();
    result.document->processMemoryFile("test document", result.bytes->data(), result.bytes->size());
    return result;
}

inline std::set<std::string> Keys(QPDFObjectHandle dictionary)
{
    return dictionary.getKeys();
}

// The numbers of an array of numbers (integers or reals).
inline std::vector<double> Numbers(QPDFObjectHandle array)
{
    std::vector<double> values;
    for (QPDFObjectHandle item : array.getArrayAsVector()) {
        values.push_back(item.getNumericValue());
    }
    return values;
}

// The names of an array of names, in order.
inline std::vector<std::string> Names(QPDFObjectHandle array)
{
    std::vector<std::string> names;
    for (QPDFObjectHandle item : array.getArrayAsVector()) {
        names.push_back(item.getName());
    }
    return names;
}

struct Rgb
{
    unsigned char r = 0, g = 0, b = 0;
};

// A baseline JPEG, made with QPDF's DCT encoder, whose upper half has one colour and whose
// lower half another, so that a rendering shows which way up the image stands.
inline std::string TwoColourJpeg(unsigned width, unsigned height, Rgb top, Rgb bottom)
{
    Pl_Buffer sink("jpeg");
    Pl_DCT encoder("dct", &sink, width, height, 3, JCS_RGB);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (unsigned y = 0; y < height; ++y) {
        const Rgb colour = y < height / 2 ? top : bottom;
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = colour.r;
            row[3 * x + 1] = colour.g;
            row[3 * x + 2] = colour.b;
        }
        encoder.write(row.data(), row.size());
    }
    encoder.finish();
    const std::unique_ptr<Buffer> buffer(sink.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Exit status and standard output (with standard error appended) of a shell command.
struct CommandResult
{
    int status = -1;
    std::string output;
};

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), count);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool HaveTool(const std::string& name)
{
    return RunCommand("command -v " + name).status == 0;
}

// One pixel of a binary PPM (P6, maxval 255) as written by pdftoppm.
struct Pixel
{
    int r = 0, g = 0, b = 0;
};

struct Ppm
{
    int width = 0;
    int height = 0;
    std::string data;

    Pixel At(int x, int y) const
    {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                static_cast<unsigned char>(data[i + 2])};
    }
};

inline Ppm ParsePpm(const std::string& bytes)
{
    Ppm image;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) {
            ++pos;
        }
        std::string text;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) {
            text += bytes[pos++];
        }
        return text;
    };
    if (token() != "P6") {
        return image;
    }
    const int width = std::stoi(token());
    const int height = std::stoi(token());
    if (token() != "255") {
        return image;
    }
    ++pos; // the single white space after maxval
    if (bytes.size() - pos < std::size_t(width) * std::size_t(height) * 3) {
        return image;
    }
    image.width = width;
    image.height = height;
    image.data = bytes.substr(pos);
    return image;
}

} // namespace test
} // namespace morva

#endif
