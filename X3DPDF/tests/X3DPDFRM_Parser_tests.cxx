// The 3D stream scan: which stream of which annotation is parsed, how U3D and PRC are told
// apart, and the errors for documents without usable 3D data.
#include "ReadTestSupport.hxx"

#include "reading/X3DPDFRM_Parser.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>

#include <qpdf/QPDFExc.hh>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using namespace morva;
using namespace morva::internal;
using morva::testsupport::TempFolder;
using morva::test::TestAnnotation;
using morva::test::TestPage;

namespace {

ModelData_Model OnePartModel(const char* partName)
{
    ModelData_Part part(partName);
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

// The U3D bytes that our writer makes for a one-part model, made once per part name.
const std::string& U3DOf(const char* partName)
{
    static std::map<std::string, std::string> theBytes;
    std::string& bytes = theBytes[partName];
    if (bytes.empty()) {
        TempFolder folder;
        const auto path = folder.File("u3d.pdf");
        test::WriteModelPdf(OnePartModel(partName), path);
        bytes = test::First3DStream(path.string());
    }
    return bytes;
}

TestAnnotation U3DAnnotation(const char* partName, bool flate = false)
{
    TestAnnotation a;
    a.data = U3DOf(partName);
    a.flate = flate;
    return a;
}

TestAnnotation DataAnnotation(const std::string& data)
{
    TestAnnotation a;
    a.data = data;
    return a;
}

TestAnnotation NoDataAnnotation()
{
    TestAnnotation a;
    a.hasData = false;
    return a;
}

// A PRC stream from the sample files, or empty when the samples are missing.
std::string PRCSample()
{
    const std::string path = test::SamplePath("pdf/prc-annotations/cube_tess_3dannot.pdf");
    return path.empty() ? std::string() : test::First3DStream(path);
}

bool HasNodeNamed(const U3DBase_Model& model, const std::string& prefix)
{
    for (const auto& node : model.Nodes) {
        if (node->Name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

class X3DPDFRMParser : public ::testing::Test
{
protected:
    X3DPDFRM_ParsedContent ParsePages(const std::vector<TestPage>& pages)
    {
        const auto path = myFolder.File("test" + std::to_string(myCount++) + ".pdf");
        test::WriteTestPdf(path, pages);
        X3DPDFRM_Parser parser;
        return parser.Parse(Base_UTF16String(path.string()));
    }

    // The U3D model of the content; fails the test for anything else.
    static const U3DBase_Model& U3D(const X3DPDFRM_ParsedContent& content)
    {
        const auto* model = boost::get<std::shared_ptr<U3DBase_Model>>(&content);
        EXPECT_TRUE(model && *model) << "expected a U3D model";
        static const U3DBase_Model theEmpty;
        return model && *model ? **model : theEmpty;
    }

    TempFolder myFolder;
    int myCount = 0;
};

TEST_F(X3DPDFRMParser, FindsTheU3DStreamOfOurDocuments)
{
    for (const bool flate : {false, true}) {
        SCOPED_TRACE(flate ? "FlateDecode" : "unfiltered");
        const X3DPDFRM_ParsedContent content = ParsePages({TestPage{{U3DAnnotation("Alpha", flate)}}});
        EXPECT_TRUE(HasNodeNamed(U3D(content), "Alpha"));
    }
}

TEST_F(X3DPDFRMParser, DocumentsWithoutUsableDataRaiseMissingModel)
{
    TestAnnotation square = U3DAnnotation("Alpha");
    square.subtype = "/Square";
    const std::vector<std::pair<const char*, std::vector<TestPage>>> cases = {
        {"no page", {}},
        {"a page without annotations", {TestPage{}}},
        {"only an annotation of another subtype", {TestPage{{square}}}},
        {"a 3D annotation without /3DD", {TestPage{{NoDataAnnotation()}}}},
        // the first 3D annotation without data ends the walk over its page
        {"data after an annotation without /3DD", {TestPage{{NoDataAnnotation(), U3DAnnotation("Alpha")}}}},
        {"U3D data that the U3D parser rejects", {TestPage{{DataAnnotation("U3D!not a U3D file at all")}}}},
    };
    for (const auto& [what, pages] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(ParsePages(pages), BaseError_MissingModel);
    }
}

TEST_F(X3DPDFRMParser, TheMissingModelErrorNamesTheFile)
{
    const auto path = myFolder.File("empty-page.pdf");
    test::WriteTestPdf(path, {TestPage{}});
    X3DPDFRM_Parser parser;
    try {
        parser.Parse(Base_UTF16String(path.string()));
        FAIL() << "no error";
    } catch (const BaseError_MissingModel& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

TEST_F(X3DPDFRMParser, DataThatIsNeitherU3DNorPRCIsAnUnknownFormat)
{
    const std::vector<std::pair<const char*, std::vector<TestPage>>> cases = {
        {"empty data", {TestPage{{DataAnnotation("")}}}},
        {"two bytes", {TestPage{{DataAnnotation("U3")}}}},
        {"lower-case u", {TestPage{{DataAnnotation("u3D" + U3DOf("Alpha").substr(3))}}}},
        {"lower-case d", {TestPage{{DataAnnotation("U3d" + U3DOf("Alpha").substr(3))}}}},
        {"P and R followed by another letter", {TestPage{{DataAnnotation("PRX....")}}}},
        {"prc in lower case", {TestPage{{DataAnnotation("prc....")}}}},
        // the first examined stream decides, even with valid data after it
        {"unknown first, valid after on the page", {TestPage{{DataAnnotation("%PDF"), U3DAnnotation("Alpha")}}}},
        {"unknown first, valid on the next page",
         {TestPage{{DataAnnotation("JPEG")}}, TestPage{{U3DAnnotation("Alpha")}}}},
    };
    for (const auto& [what, pages] : cases) {
        SCOPED_TRACE(what);
        try {
            ParsePages(pages);
            ADD_FAILURE() << "no error";
        } catch (const BaseError_UnsupportedFileVariant& e) {
            EXPECT_EQ(e.Supported(), "3D data inside PDF stored as U3D or PRC");
            EXPECT_EQ(e.Found(), "3D data inside PDF stored as Unknown format");
        }
    }
}

TEST_F(X3DPDFRMParser, AnUnreadU3DVersionIsAnUnsupportedVariant)
{
    // The file header's version field (after the 12-byte block header): major version 2.
    std::string bytes = U3DOf("Alpha");
    bytes[12] = 2;
    bytes[13] = 0;
    try {
        ParsePages({TestPage{{DataAnnotation(bytes), U3DAnnotation("Beta")}}});
        FAIL() << "no error";
    } catch (const BaseError_UnsupportedFileVariant& e) {
        EXPECT_EQ(e.Supported(), "3D data inside PDF stored as U3D 1st edition");
        EXPECT_EQ(e.Found(), "3D data inside PDF stored as U3D 3rd edition");
    }
}

TEST_F(X3DPDFRMParser, TheFirstStreamThatParsesWins)
{
    // Page order first, then /Annots order.
    EXPECT_TRUE(HasNodeNamed(U3D(ParsePages({TestPage{{U3DAnnotation("Alpha"), U3DAnnotation("Beta")}}})), "Alpha"));
    EXPECT_TRUE(HasNodeNamed(U3D(ParsePages({TestPage{{U3DAnnotation("Beta")}}, TestPage{{U3DAnnotation("Alpha")}}})),
                             "Beta"));
    // A page cut short by an annotation without data: the next page is still examined.
    EXPECT_TRUE(HasNodeNamed(
        U3D(ParsePages({TestPage{{NoDataAnnotation(), U3DAnnotation("Alpha")}}, TestPage{{U3DAnnotation("Beta")}}})),
        "Beta"));
    // Rejected U3D data: the next annotation of the page is tried.
    EXPECT_TRUE(HasNodeNamed(U3D(ParsePages({TestPage{{DataAnnotation("U3D?"), U3DAnnotation("Beta")}}})), "Beta"));
    // Only the first three bytes decide, not the stream's /Subtype.
    TestAnnotation labelledPRC = U3DAnnotation("Alpha");
    labelledPRC.streamSubtype = "/PRC";
    EXPECT_TRUE(HasNodeNamed(U3D(ParsePages({TestPage{{labelledPRC}}})), "Alpha"));
}

TEST_F(X3DPDFRMParser, PRCStreamsGiveAPRCModelOrNoModel)
{
    const std::string prc = PRCSample();
    if (prc.empty()) {
        GTEST_SKIP() << "PRC sample not found under " << MORVA_SAMPLES_DIR;
    }
    // Rejected U3D data, then PRC on the same page: the PRC model.
    const X3DPDFRM_ParsedContent found = ParsePages({TestPage{{DataAnnotation("U3D?"), DataAnnotation(prc)}}});
    ASSERT_EQ(found.which(), 1);
    EXPECT_TRUE(boost::get<std::shared_ptr<PRCBase_Model>>(found));

    // PRC data that does not parse: no model and no error; what follows is not examined.
    const X3DPDFRM_ParsedContent none =
        ParsePages({TestPage{{DataAnnotation("PRC but nothing after it"), U3DAnnotation("Alpha")}},
                    TestPage{{U3DAnnotation("Beta")}}});
    ASSERT_EQ(none.which(), 0);
    EXPECT_FALSE(boost::get<std::shared_ptr<U3DBase_Model>>(none));
}

TEST_F(X3DPDFRMParser, QPDFErrorsPassThrough)
{
    // A 3D reference dictionary, not a stream: QPDF's type error, as QPDF raises it.
    TestAnnotation reference;
    reference.dataAsDictionary = true;
    try {
        ParsePages({TestPage{{reference}}});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_STREQ(e.what(), "operation for stream attempted on object of type dictionary");
    }
    // Data that its filter cannot decode: QPDF's error for the stream.
    TestAnnotation undecodable = DataAnnotation("U3D but not deflated data");
    undecodable.damagedFlate = true;
    try {
        ParsePages({TestPage{{undecodable}}});
        ADD_FAILURE() << "no error";
    } catch (const QPDFExc& e) {
        EXPECT_EQ(e.getMessageDetail(), "getStreamData called on unfilterable stream");
        EXPECT_EQ(e.getFilename(), myFolder.File("test" + std::to_string(myCount - 1) + ".pdf").string());
    }

    const auto notPdf = myFolder.File("not.pdf");
    test::WriteBytes(notPdf, "just text");
    X3DPDFRM_Parser parser;
    EXPECT_THROW(parser.Parse(Base_UTF16String(notPdf.string())), QPDFExc);
    EXPECT_ANY_THROW(parser.Parse(Base_UTF16String(myFolder.File("absent.pdf").string())));
}

TEST_F(X3DPDFRMParser, EachParseGivesANewModelAndAFailureKeepsNothing)
{
    const auto good = myFolder.File("good.pdf");
    test::WriteTestPdf(good, {TestPage{{U3DAnnotation("Alpha")}}});
    const auto bad = myFolder.File("bad.pdf");
    test::WriteTestPdf(bad, {TestPage{{DataAnnotation("PRC?")}}});

    X3DPDFRM_Parser parser;
    const X3DPDFRM_ParsedContent first = parser.Parse(Base_UTF16String(good.string()));
    const X3DPDFRM_ParsedContent second = parser.Parse(Base_UTF16String(good.string()));
    EXPECT_NE(&U3D(first), &U3D(second));
    // A scan that gives no model returns the "no model" value, not the earlier model.
    const X3DPDFRM_ParsedContent third = parser.Parse(Base_UTF16String(bad.string()));
    ASSERT_EQ(third.which(), 0);
    EXPECT_FALSE(boost::get<std::shared_ptr<U3DBase_Model>>(third));
}

TEST(X3DPDFRMParserSamples, ReadsTheStreamsOfOtherPrograms)
{
    MORVA_SAMPLE_OR_SKIP(dice, "pdf/dice3d.pdf");
    X3DPDFRM_Parser parser;
    const X3DPDFRM_ParsedContent content = parser.Parse(Base_UTF16String(dice));
    ASSERT_EQ(content.which(), 0);
    const auto& model = boost::get<std::shared_ptr<U3DBase_Model>>(content);
    ASSERT_TRUE(model);
    EXPECT_NE(model->FindNode("object44"), nullptr);

    MORVA_SAMPLE_OR_SKIP(prc, "pdf/prc-annotations/scene_tess_3dannot.pdf");
    const X3DPDFRM_ParsedContent prcContent = parser.Parse(Base_UTF16String(prc));
    ASSERT_EQ(prcContent.which(), 1);
    EXPECT_TRUE(boost::get<std::shared_ptr<PRCBase_Model>>(prcContent));
}

} // namespace
