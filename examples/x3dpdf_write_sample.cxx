// Writes a 3D PDF of a built-in sample assembly, showing the writer's progress, and reads it back.
#include "SampleModel.hxx"

#include <X3DPDF/X3DPDF_Reader.hxx>
#include <X3DPDF/X3DPDF_Writer.hxx>
#include <X3DPDF/X3DPDF_WriterParameters.hxx>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

using namespace morva;

namespace {

void PrintUsage(const char* program)
{
    std::cout << "Usage: " << program << " [options] [output.pdf]\n"
              << "Writes a 3D PDF of a sample assembly (a bracket, a shaft and four bolts with two PMI labels).\n\n"
              << "  --paper A0|A1|A2|A3|A4   paper size (default A4)\n"
              << "  --portrait               turn the page a quarter turn (default landscape)\n"
              << "  --no-preview             leave out the rendered preview picture\n"
              << "  --no-watermark           leave out the watermark line\n"
              << "  --help                   show this text\n\n"
              << "The default output is sample-assembly.pdf in the current folder.\n";
}

// A one-line progress bar on standard error.
void DrawProgress(double value)
{
    // Width of the bar in characters. The value must lie in 0 to 100: above that, width - filled
    // can turn negative, which std::string takes as a huge length.
    const int width = 40;
    // Adding 0.5 before the cast rounds to the nearest cell: 99 gives 39.6 + 0.5, so 40 cells, and
    // 50 gives 20.
    const int filled = static_cast<int>(value / 100.0 * width + 0.5);
    // The carriage return goes back to the start of the line, so each call draws over the last
    // one. The padding and %3d keep the length constant, which leaves no old characters behind.
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 static_cast<int>(value + 0.5));
    std::fflush(stderr);
}

// The parts placed in a model (a part placed twice counts twice) and the distinct parts.
struct PartCount
{
    std::size_t placed = 0;
    std::size_t distinct = 0;
};
// Visits the model with a local visitor. A bracket, a shaft and one bolt placed four times give 6
// placed and 3 distinct.
PartCount CountParts(const ModelData_Model& model)
{
    struct Counter : ModelData_Model::ElementVisitor
    {
        std::size_t parts = 0;
        // Identity keys only; the pointers are compared and never dereferenced.
        std::set<const void*> distinct;
        void operator()(const ModelData_Part& part) override
        {
            ++parts;
            distinct.insert(part.Id());
        }
    } counter;
    model.Accept(counter);
    return {counter.parts, counter.distinct.size()};
}

} // namespace

// Exits with 0 on success or help, 1 when converting, writing or reading back fails, and 2 for a
// bad command line.
int main(int argc, char** argv)
{
    std::string output = "sample-assembly.pdf";
    int paper = 4;
    bool portrait = false, preview = true, watermark = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(argv[0]);
            return 0;
        } else if (arg == "--paper" && i + 1 < argc) {
            const std::string value = argv[++i];
            // The length is tested first, so both characters exist when they are read. A
            // lower-case "a3" is accepted too.
            if (value.size() != 2 || (value[0] != 'A' && value[0] != 'a') || value[1] < '0' || value[1] > '4') {
                std::cerr << "Unknown paper size \"" << value << "\": expected A0, A1, A2, A3 or A4\n";
                return 2;
            }
            // "A3" gives 3, which is later cast straight to PaperSizeType, so the enumerators must
            // follow the A numbers.
            paper = value[1] - '0';
        } else if (arg == "--portrait") {
            portrait = true;
        } else if (arg == "--landscape") {
            portrait = false;
        } else if (arg == "--no-preview") {
            preview = false;
        } else if (arg == "--no-watermark") {
            watermark = false;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "Unknown option \"" << arg << "\"\n";
            PrintUsage(argv[0]);
            return 2;
        } else {
            // The last plain argument wins.
            output = arg;
        }
    }

    try {
        const ModelData_Model model = sample::MakeShaftSupport();

        X3DPDF_Writer writer;
        // A reference, so the setters below change the writer's own parameters.
        X3DPDF_WriterParameters& parameters = writer.Parameters();
        parameters.SetPaperSize(static_cast<X3DPDF_WriterParameters::PaperSizeType>(paper));
        parameters.SetPaperOrientation(static_cast<X3DPDF_WriterParameters::PaperOrientationType>(portrait ? 1 : 0));
        parameters.SetGeneratePreview(preview);
        parameters.SetAddWatermark(watermark);
        writer.ProgressStatus().Register(DrawProgress);

        if (!writer.Transfer(model)) {
            // The leading newline ends the progress line, which may still be open.
            std::cerr << "\nThe model could not be converted\n";
            return 1;
        }
        if (!writer.WriteFile(Base_UTF16String(output))) {
            std::cerr << "\nThe file could not be written: " << output << "\n";
            return 1;
        }
        // Completes the bar whatever value was reported last; the newline then releases the line
        // for the summary.
        DrawProgress(100.0);
        std::fprintf(stderr, "\n");

        QPDF check;
        // Parses the written file with QPDF, independently of the project's own reader. A failure
        // throws and ends in the handler below.
        check.processFile(output.c_str());
        const auto pages = QPDFPageDocumentHelper(check).getAllPages().size();

        // Read the file back, as an application that opens it would.
        X3DPDF_Reader reader;
        ModelData_Model readBack;
        // Transfer runs only after ReadFile has succeeded.
        if (!reader.ReadFile(Base_UTF16String(output)) || !reader.Transfer(readBack)) {
            std::cerr << "The written file holds no model that could be read back: " << output << "\n";
            return 1;
        }
        const PartCount parts = CountParts(readBack);
        // The triangle counts before and after are printed for comparison; a difference does not
        // change the exit code.
        std::cout << "Written " << std::filesystem::absolute(output).string() << ": "
                  << std::filesystem::file_size(output) << " bytes, " << pages << (pages == 1 ? " page, " : " pages, ")
                  << sample::CountTriangles(model) << " triangles; read back " << parts.placed << " parts ("
                  << parts.distinct << " distinct), " << sample::CountTriangles(readBack) << " triangles\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "\nError: " << e.what() << "\n";
        return 1;
    }
}
