// The PRC streams of 3D PDF annotations written by another program parse and convert.
#include "PRCTestHelpers.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <fstream>

using namespace morva;
using namespace morva::internal;

namespace {

// The decoded /3DD stream of the first /3D annotation, or an empty string.
std::string Extract3DStream(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Only annotations whose subtype is /3D are returned, so links and other kinds on the page
        // never reach the loop body.
        for (auto& annotation : page.getAnnotations("/3D")) {
            QPDFObjectHandle dictionary = annotation.getObjectHandle();
            // An annotation without /3DD does not end the search; the next one, or the next page,
            // is tried.
            if (!dictionary.hasKey("/3DD")) {
                continue;
            }
            // The generalized decode level undoes general-purpose filters such as Flate, so the
            // caller gets the PRC bytes rather than the compressed ones.
            auto data = dictionary.getKey("/3DD").getStreamData(qpdf_dl_generalized);
            // Copied with an explicit size, because the data is binary and may hold zero bytes,
            // and the buffer is released on return.
            return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    return std::string();
}

} // namespace

TEST(PRC_PDFStreams, AnnotationStreamsParseAndConvert)
{
    struct Case
    {
        const char* File;
        // Expected totals over the whole file, not per part: the scene file has 24 triangles in 2
        // parts together.
        std::size_t Triangles;
        std::size_t Parts;
    };
    const Case cases[] = {
        {"pdf/prc-annotations/cube_tess_3dannot.pdf", 12, 1},
        {"pdf/prc-annotations/scene_tess_3dannot.pdf", 24, 2},
        {"pdf/prc-annotations/sphere_tess_3dannot.pdf", 256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = test::SamplePath(c.File);
        if (!std::ifstream(path).good()) {
            // The skip returns from the test body, so one absent sample also leaves the files
            // after it unchecked.
            GTEST_SKIP() << "sample " << path << " not found";
        }
        const std::string stream = Extract3DStream(path);
        // An empty result of the extraction stops here, before the parser sees it.
        ASSERT_GE(stream.size(), 3u);
        ASSERT_EQ(stream.substr(0, 3), "PRC");
        PRCRM_Parser parser(Base_ByteView(stream.data(), stream.size()));
        const auto parsed = parser.Parse();
        ASSERT_TRUE(parsed);

        const ModelData_Model model = test::ConvertParsed(*parsed);

        // Count parts and triangles over the scene graph.
        struct Counter : ModelData_Model::ElementVisitor
        {
            void operator()(const ModelData_Part& part) override
            {
                // Counted before the representations are looked at, so a part without any still
                // adds to Parts.
                ++Parts;
                for (const auto& rep : part.PolyRepresentations()) {
                    Triangles += rep.NumberOfTriangles();
                }
            }
            std::size_t Parts = 0;
            std::size_t Triangles = 0;
        } counter;
        model.Accept(counter);
        // A wrong count does not stop the loop, unlike the ASSERT checks above, so the remaining
        // files are still compared.
        EXPECT_EQ(counter.Parts, c.Parts);
        EXPECT_EQ(counter.Triangles, c.Triangles);
    }
}
