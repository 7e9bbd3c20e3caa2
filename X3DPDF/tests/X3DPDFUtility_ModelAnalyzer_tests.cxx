// The document analyzer on our own documents and on documents made for each of its rules.
#include "ReadTestSupport.hxx"

#include "reading/X3DPDFUtility_ModelAnalyzer.hxx"

#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace morva;
using morva::internal::X3DPDFUtility_ModelAnalyzer;
using morva::testsupport::TempFolder;
using morva::test::TestAnnotation;
using morva::test::TestPage;

namespace {

// Each test writes a small PDF into a temporary folder, opens it with QPDF here and hands the open
// document over to an analyzer. The analyzer's answers are then compared with what was put into
// the file: the PDF version, the number of 3D streams, whether a 3D annotation has an appearance,
// and whether the page content holds the watermark line. The small builders below set just the
// parts of a page that one rule looks at. Tables of cases reuse one file name, because the
// analyzer of a case is gone before the next case writes its file.
std::unique_ptr<QPDF> Open(const std::filesystem::path& path)
{
    auto document = std::make_unique<QPDF>();
    document->processFile(path.string().c_str());
    return document;
}

// One part with a single triangle, its three points joined by the indices 0, 1, 2, and one colour:
// enough for the writer to make a complete document.
ModelData_Model Triangle()
{
    ModelData_Part part("Triangle");
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    part.SetAppearance(ModelData_Appearance(ModelData_Color(0.1f, 0.7f, 0.2f)));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

// Three bytes are enough here: a stream is counted without having to hold a readable U3D model.
TestAnnotation With3DStream()
{
    TestAnnotation a;
    a.data = "U3D";
    return a;
}

// There is no 3D data on purpose, so a positive HasAppearance cannot come from a 3D stream. With
// flate set, the given bytes are stored compressed.
TestAnnotation WithAppearance(const std::string& stored, bool flate = false)
{
    TestAnnotation a;
    a.hasData = false;
    a.appearance = stored;
    a.appearanceFlate = flate;
    return a;
}

// A page with one content stream per string and no annotation added. The flate flag holds for all
// streams of the page.
TestPage Content(std::vector<std::string> streams, bool flate = false)
{
    TestPage page;
    page.contents = std::move(streams);
    page.contentFlate = flate;
    return page;
}

TEST(X3DPDFUtilityModelAnalyzer, DescribesOurOwnDocuments)
{
    TempFolder folder;
    struct Case
    {
        bool watermark;
        bool preview;
    };
    // All four combinations are written, so that each answer is seen to follow its own switch and
    // not the other one.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string("watermark ") + (c.watermark ? "on" : "off") + ", preview " + (c.preview ? "on" : "off"));
        const auto path = folder.File("written.pdf");
        test::WriteModelPdf(Triangle(), path, c.watermark, c.preview);
        const X3DPDFUtility_ModelAnalyzer analyzer(Open(path));
        EXPECT_EQ(std::string(analyzer.PdfVersion().c_str()), "1.6");
        EXPECT_EQ(analyzer.Count3DStreams(), 1);
        // The page content is stored Flate-compressed; the line is still found.
        EXPECT_EQ(analyzer.ProducedWithWatermark(), c.watermark);
        // The appearance form comes with the preview image.
        EXPECT_EQ(analyzer.HasAppearance(), c.preview);
    }
}

TEST(X3DPDFUtilityModelAnalyzer, CountsThe3DAnnotationsThatCarryAStream)
{
    // Here /3DD holds a dictionary. The analyzer just does not count it, while the parser's scan
    // lets QPDF's type error through for the same kind of annotation.
    TestAnnotation reference;
    reference.dataAsDictionary = true;
    TestAnnotation noData;
    noData.hasData = false;
    // This annotation has both a stream and a non-empty appearance, so its subtype alone must keep
    // it out of Count3DStreams and HasAppearance.
    TestAnnotation otherSubtype = With3DStream();
    otherSubtype.subtype = "/Widget";
    otherSubtype.appearance = "q Q";

    struct Case
    {
        const char* what;
        std::vector<TestPage> pages;
        int streams;
    };
    const std::vector<Case> cases = {
        {"no page", {}, 0},
        {"two pages, three streams", {TestPage({With3DStream(), With3DStream()}), TestPage({With3DStream()})}, 3},
        // unlike the reader's scan, an annotation without data does not end the page
        {"no /3DD, then a stream", {TestPage({noData, With3DStream()})}, 1},
        {"a 3D reference dictionary", {TestPage({reference})}, 0},
        {"another subtype", {TestPage({otherSubtype})}, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.File("case.pdf");
        test::WriteTestPdf(path, c.pages);
        const X3DPDFUtility_ModelAnalyzer analyzer(Open(path));
        EXPECT_EQ(analyzer.Count3DStreams(), c.streams);
        // No case puts an appearance on a 3D annotation or a watermark into a page, so these
        // answers stay false whatever the stream count is.
        EXPECT_FALSE(analyzer.HasAppearance());
        EXPECT_FALSE(analyzer.ProducedWithWatermark());
        EXPECT_FALSE(analyzer.PdfVersion().empty());
    }
}

TEST(X3DPDFUtilityModelAnalyzer, TwoAnnotationsSharingOneStreamCountTwice)
{
    TempFolder folder;
    const auto path = folder.File("shared.pdf");
    test::WriteTestPdf(path, {TestPage({With3DStream(), With3DStream()})});
    // Make the second annotation refer to the first one's stream.
    {
        // The inner scope closes the source document and the writer before the analyzer opens the
        // result. The result needs a second file, because QPDF still reads objects from the source
        // while the writer runs.
        QPDF document;
        document.processFile(path.string().c_str());
        QPDFObjectHandle page = document.getAllPages().at(0);
        QPDFObjectHandle annots = page.getKey("/Annots");
        // Object handles refer to the document's own objects, so this changes the annotation in
        // place. Both /3DD entries now refer to one stream, and a count of 2 can only come from
        // counting annotations, not distinct streams.
        annots.getArrayItem(1).replaceKey("/3DD", annots.getArrayItem(0).getKey("/3DD"));
        const std::string fileName = folder.File("shared2.pdf").string(); // QPDFWriter keeps the pointer
        QPDFWriter writer(document, fileName.c_str());
        writer.write();
    }
    const X3DPDFUtility_ModelAnalyzer analyzer(Open(folder.File("shared2.pdf")));
    EXPECT_EQ(analyzer.Count3DStreams(), 2);
}

TEST(X3DPDFUtilityModelAnalyzer, AppearanceNeedsStoredBytesInItsNormalStream)
{
    struct Case
    {
        const char* what;
        TestAnnotation annotation;
        bool expected;
    };
    // The appearance bytes are not empty, so only the /Square subtype can make the answer false.
    TestAnnotation on3DOnly = WithAppearance("q Q");
    on3DOnly.subtype = "/Square";
    const std::vector<Case> cases = {
        {"a normal appearance stream", WithAppearance("q 1 0 0 1 0 0 cm Q"), true},
        {"an empty normal appearance stream", WithAppearance(""), false},
        // deflating nothing still stores a few bytes
        {"an empty stream stored compressed", WithAppearance("", true), true},
        {"an appearance on another subtype", on3DOnly, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.File("ap.pdf");
        test::WriteTestPdf(path, {TestPage({c.annotation})});
        const X3DPDFUtility_ModelAnalyzer analyzer(Open(path));
        EXPECT_EQ(analyzer.HasAppearance(), c.expected);
    }

    // A dictionary of appearance states in /N is not a stream: QPDF's type error.
    TestAnnotation states;
    states.hasData = false;
    states.appearanceStates = true;
    const auto path = folder.File("states.pdf");
    test::WriteTestPdf(path, {TestPage({states})});
    // No accessor is called: constructing the analyzer is enough to raise the error, so
    // appearances are examined at that point.
    EXPECT_ANY_THROW(X3DPDFUtility_ModelAnalyzer{Open(path)});
}

TEST(X3DPDFUtilityModelAnalyzer, FindsTheWatermarkLineInThePageContent)
{
    // The searched text "Created with Vardeko" is 20 characters long and begins at index 23 of
    // this line, after the text operators and the opening bracket.
    const std::string line = "BT /F1 12 Tf 10 10 Td (Created with Vardeko) Tj ET";
    struct Case
    {
        const char* what;
        TestPage page;
        bool expected;
    };
    // Not const, because the loop below appends the border cases. The zero-byte case passes the
    // length 4 explicitly; without it the string would end after "q". The split case expects false
    // because each content stream is searched on its own.
    std::vector<Case> cases = {
        {"stored as it is", Content({line}), true},
        {"stored compressed", Content({line}, true), true},
        {"after a zero byte", Content({std::string("q\0Q ", 4) + line}), true},
        {"in the second content stream", Content({"q Q", line}), true},
        {"another text", Content({"BT (Created with something else) Tj ET"}), false},
        {"in other letter case", Content({"BT (created with vardeko) Tj ET"}), false},
        {"split across two content streams", Content({"BT (Created with ", "Vardeko) Tj ET"}), false},
    };
    // The content is searched in the pieces that the decoding gives (QPDF reads stored
    // data 10240 bytes at a time and inflates 65536 at a time): the line across the border
    // of two pieces is found too.
    for (const std::size_t border : {10240, 65536}) {
        // the watermark text begins 10 bytes before the border
        const std::string across = std::string(border - line.find("Created") - 10, ' ') + line;
        // For the border 10240 the padding is 10240 - 23 - 10 = 10207 spaces, so the text starts
        // at byte 10230: "Created wi" lies before the border and "th Vardeko" after it. Both
        // borders are tried with both ways of storing, since the piece size depends on the
        // decoding.
        cases.push_back({"across a piece border, stored as it is", Content({across}), true});
        cases.push_back({"across a piece border, stored compressed", Content({across}, true), true});
    }
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.File("content.pdf");
        test::WriteTestPdf(path, {c.page});
        const X3DPDFUtility_ModelAnalyzer analyzer(Open(path));
        EXPECT_EQ(analyzer.ProducedWithWatermark(), c.expected);
    }
}

} // namespace
