// Test helpers of the reading side: PDF documents with chosen 3D annotations, model summaries.
#ifndef X3DPDF_Tests_ReadTestSupport_HeaderFile
#define X3DPDF_Tests_ReadTestSupport_HeaderFile

#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"

#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morva {
namespace test {

inline std::string SamplesDir() { return MORVA_SAMPLES_DIR; }

// The path of a sample file, or empty when the samples are not there.
inline std::string SamplePath(const std::string& relative)
{
    const std::filesystem::path path = std::filesystem::path(SamplesDir()) / relative;
    return std::filesystem::exists(path) ? path.string() : std::string();
}

#define MORVA_SAMPLE_OR_SKIP(variable, relative)                                                    \
    const std::string variable = ::morva::test::SamplePath(relative);                             \
    if (variable.empty()) {                                                                         \
        GTEST_SKIP() << "sample file " << (relative) << " not found under " << MORVA_SAMPLES_DIR; \
    }

inline std::string Deflate(const std::string& bytes)
{
    if (bytes.empty()) {
        // zlib's stream of no data (the pipeline writes nothing when given nothing)
        return std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    }
    Pl_Buffer sink("deflated");
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    flate.finish();
    const std::unique_ptr<Buffer> buffer(sink.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// One annotation of a test page.
struct TestAnnotation
{
    std::string subtype = "/3D";
    // The /3DD value: a stream of `data` (Flate-compressed when `flate`), a dictionary
    // (a 3D reference) when `dataAsDictionary`, or missing when `hasData` is false.
    bool hasData = true;
    bool dataAsDictionary = false;
    std::string data;
    bool flate = false;
    // `data` stored as it is but labelled /FlateDecode: a stream that does not decode.
    bool damagedFlate = false;
    std::string streamSubtype = "/U3D";
    // Appearance: /AP << /N stream >> with these stored bytes, or /N as a dictionary of states.
    std::optional<std::string> appearance;
    bool appearanceFlate = false;
    bool appearanceStates = false;
};

struct TestPage
{
    TestPage() = default;
    TestPage(std::vector<TestAnnotation> pageAnnotations) : annotations(std::move(pageAnnotations)) {}

    std::vector<TestAnnotation> annotations;
    // The page's content streams, stored as given (Flate-compressed when `contentFlate`).
    std::vector<std::string> contents;
    bool contentFlate = false;
};

inline QPDFObjectHandle NewStream(QPDF& document, const std::string& bytes, bool flate)
{
    if (!flate) {
        return QPDFObjectHandle::newStream(&document, bytes);
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document);
    stream.replaceStreamData(Deflate(bytes), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

// Writes a document of the given pages; streams are stored exactly as described (QPDF
// adds no compression of its own), so tests control what lies in the file.
inline void WriteTestPdf(const std::filesystem::path& path, const std::vector<TestPage>& pages)
{
    QPDF document;
    document.emptyPDF();
    QPDFPageDocumentHelper pageHelper(document);
    // Two annotations that share one stream are described by one data text; streams of
    // equal content are made once per annotation.
    for (const TestPage& page : pages) {
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
        QPDFObjectHandle annots = QPDFObjectHandle::newArray();
        for (const TestAnnotation& a : page.annotations) {
            QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
            annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
            annot.replaceKey("/Subtype", QPDFObjectHandle::newName(a.subtype));
            annot.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(10, 10, 600, 780)));
            if (a.hasData) {
                if (a.dataAsDictionary) {
                    QPDFObjectHandle ref = QPDFObjectHandle::newDictionary();
                    ref.replaceKey("/Type", QPDFObjectHandle::newName("/3DRef"));
                    annot.replaceKey("/3DD", document.makeIndirectObject(ref));
                } else {
                    QPDFObjectHandle stream = NewStream(document, a.data, a.flate);
                    if (a.damagedFlate) {
                        stream.replaceStreamData(a.data, QPDFObjectHandle::newName("/FlateDecode"),
                                                 QPDFObjectHandle::newNull());
                    }
                    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/3D"));
                    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName(a.streamSubtype));
                    annot.replaceKey("/3DD", stream);
                }
            }
            if (a.appearance || a.appearanceStates) {
                QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
                if (a.appearanceStates) {
                    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
                    states.replaceKey("/On", NewStream(document, "q Q", false));
                    ap.replaceKey("/N", states);
                } else {
                    QPDFObjectHandle form = NewStream(document, *a.appearance, a.appearanceFlate);
                    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
                    form.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 1, 1)));
                    ap.replaceKey("/N", form);
                }
                annot.replaceKey("/AP", ap);
            }
            annots.appendItem(document.makeIndirectObject(annot));
        }
        dict.replaceKey("/Annots", annots);
        if (page.contents.size() == 1) {
            dict.replaceKey("/Contents", NewStream(document, page.contents.front(), page.contentFlate));
        } else if (!page.contents.empty()) {
            QPDFObjectHandle contents = QPDFObjectHandle::newArray();
            for (const std::string& content : page.contents) {
                contents.appendItem(NewStream(document, content, page.contentFlate));
            }
            dict.replaceKey("/Contents", contents);
        }
        pageHelper.addPage(QPDFPageObjectHelper(document.makeIndirectObject(dict)), false);
    }
    const std::string fileName = path.string(); // QPDFWriter keeps the pointer
    QPDFWriter writer(document, fileName.c_str());
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

// What a model holds, for comparisons.
struct ModelSummary
{
    std::size_t roots = 0;
    std::size_t partOccurrences = 0;
    std::size_t triangleOccurrences = 0; // triangles summed over every placed part
    std::map<std::string, std::size_t> partTriangles; // unique parts: name -> triangles
    std::vector<std::pair<std::string, std::size_t>> occurrences; // every placed part: name, triangles
    std::vector<std::string> assemblies;
    std::vector<std::string> instances;
    std::vector<ModelData_Color> colours; // of the parts, in walk order
    double coordinateSum = 0;             // over the vertices of every placed part
};

class SummaryVisitor : public ModelData_Model::ElementVisitor
{
public:
    explicit SummaryVisitor(ModelSummary& summary) : mySummary(summary) {}

    void operator()(const ModelData_Part& part) override
    {
        std::size_t triangles = 0;
        for (const ModelData_PolyRepresentation& rep : part.PolyRepresentations()) {
            triangles += rep.NumberOfTriangles();
            for (const ModelData_PolyVertexSet& set : rep.Sets()) {
                for (float c : set.Coordinates()) {
                    mySummary.coordinateSum += c;
                }
            }
        }
        ++mySummary.partOccurrences;
        mySummary.triangleOccurrences += triangles;
        mySummary.partTriangles[part.Name().ToStdString()] = triangles;
        mySummary.occurrences.emplace_back(part.Name().ToStdString(), triangles);
        const ModelData_Appearance appearance = part.Appearance();
        if (!appearance.IsNull()) {
            mySummary.colours.push_back(appearance.Color());
        }
    }
    bool VisitEnter(const ModelData_Instance& instance) override
    {
        mySummary.instances.push_back(instance.Name().ToStdString());
        return true;
    }
    bool VisitEnter(const ModelData_Assembly& assembly) override
    {
        mySummary.assemblies.push_back(assembly.Name().ToStdString());
        return true;
    }

private:
    ModelSummary& mySummary;
};

inline ModelSummary Summarize(const ModelData_Model& model)
{
    ModelSummary summary;
    summary.roots = model.NumberOfRoots();
    SummaryVisitor visitor(summary);
    model.Accept(visitor);
    return summary;
}

// The decoded bytes of the first 3D stream of a document (empty when there is none).
inline std::string First3DStream(const std::string& path)
{
    QPDF document;
    document.processFile(path.c_str());
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(document).getAllPages()) {
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations("/3D")) {
            QPDFObjectHandle data = annotation.getObjectHandle().getKey("/3DD");
            if (data.isStream()) {
                const std::shared_ptr<Buffer> buffer = data.getStreamData(qpdf_dl_generalized);
                return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            }
        }
    }
    return std::string();
}

// Writes `model` with the 3D PDF writer (no preview: faster, and not what is read back).
inline void WriteModelPdf(const ModelData_Model& model, const std::filesystem::path& path, bool watermark = true,
                          bool preview = false)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(preview);
    writer.Parameters().SetAddWatermark(watermark);
    ASSERT_TRUE(writer.Transfer(model));
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
}

} // namespace test
} // namespace morva

#endif
