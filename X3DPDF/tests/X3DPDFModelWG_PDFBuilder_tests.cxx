// Tests of the page that the PDF document builder makes, read back through QPDF and
// checked with qpdf, pdftotext, pdfinfo and pdftoppm.
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_ContentNumber.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_PDFBuilder.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_SceneJavaScript.hxx"

#include <gtest/gtest.h>

#include <qpdf/QPDFObjGen.hh>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace morva {
namespace internal {
namespace {

using test::Names;
using test::Numbers;

using Keys = std::set<std::string>;

// The keys of a dictionary (or of a stream's dictionary) besides the "/Length" that QPDF
// keeps on every stream.
Keys KeysOf(QPDFObjectHandle object)
{
    // The keys come back as a sorted set and the tests compare the whole set, so an unexpected key
    // fails a test just as a missing one does. A stream has to be asked through its dictionary;
    // another object is taken as it is.
    Keys keys = (object.isStream() ? object.getDict() : object).getKeys();
    if (object.isStream()) {
        keys.erase("/Length");
    }
    return keys;
}

// The stream's bytes as they are stored, with no filter undone. This suits the page content, the
// form and the script, which the builder leaves unfiltered, and the JPEG, whose stored bytes are
// the image itself. The string is built from pointer and size, so zero bytes do not cut it short.
std::string RawData(QPDFObjectHandle stream)
{
    const std::shared_ptr<Buffer> data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The bytes after the general-purpose filters such as Flate are undone. The "generalized" level
// leaves lossy image filters out, and QPDF throws for a stream that it cannot decode at the asked
// level, so a JPEG stream must not be passed here.
std::string DecodedData(QPDFObjectHandle stream)
{
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// "%f" in the C locale, for expected values that are computed rather than written out.
std::string CFormat(double value)
{
    // The longest finite double takes a sign, 309 digits, the point and 6 decimals, 317 characters
    // plus the final zero, so 400 is enough. The call follows the process locale, so the text is
    // that of the C locale only while no other locale is set.
    char text[400];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

std::string U3DBytes()
{
    // The length is given because the text holds a zero byte; without it the string would end
    // after three characters.
    std::string bytes("U3D\0", 4);
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

// The place follows from the page of 842.4 by 597.6: x is the side margin, 842.4 * 0.06 = 50.544,
// and y is half of the bottom margin, 597.6 * 0.06 / 2 = 17.928. The numbers carry six decimals,
// as "%f" writes them.
const char* const A4Watermark = "BT\n/F1 17 Tf\n50.544000 17.928000 Td\n(Created with Vardeko)Tj\nET\n";
// The 1920 by 1080 picture fills the width of the A4 rectangle and is centred in its height.
const char* const A4Appearance =
    "q\n741.312000 0.000000 0.000000 416.988000 50.544000 90.306000 cm\n/Im0 Do\nQ\n";

// A rectangle given by its lower left and upper right corners. The sizes are plain differences, so
// whoever makes a box must put the smaller coordinate first; otherwise they come out negative.
struct Box
{
    double x0, y0, x1, y1;
    double Wide() const { return x1 - x0; }
    double High() const { return y1 - y0; }
};

// Where a viewer shows the picture that the appearance form draws, and the frame of the
// annotation, in screen coordinates (x right, y up) after the page's rotation: the image's
// unit square goes through the form's "cm", then the form's "/Matrix"; the box that the
// matrix makes of "/BBox" is fitted onto "/Rect"; a page turned by 90 shows page y as
// screen x and page x as screen -y.
struct Shown
{
    Box picture;
    Box frame;
};

// Needs a form whose content starts with "q" and a "cm" line, and a rectangle with an area,
// because the fit below divides by the size of the transformed box. It therefore suits neither a
// form without a preview nor a page of size zero.
Shown ShownOnScreen(QPDFObjectHandle annotation, std::int32_t rotation)
{
    QPDFObjectHandle form = annotation.getKey("/AP").getKey("/N");
    // Zeroed so that a content which does not match leaves defined values: the expectation below
    // is not fatal, and the computation goes on after it fails.
    double cm[6] = {};
    const std::string content = RawData(form);
    EXPECT_EQ(std::sscanf(content.c_str(), "q\n%lf %lf %lf %lf %lf %lf cm", &cm[0], &cm[1], &cm[2], &cm[3], &cm[4],
                          &cm[5]),
              6)
        << content;
    const std::vector<double> m = Numbers(form.getDict().getKey("/Matrix"));
    const std::vector<double> bbox = Numbers(form.getDict().getKey("/BBox"));
    const std::vector<double> rect = Numbers(annotation.getKey("/Rect"));
    // A PDF matrix [a b c d e f] takes (x, y) to (a*x + c*y + e, b*x + d*y + f). With 0 1 -1 0 0 0
    // that is (-y, x), a quarter turn to the left.
    auto apply = [&m](double x, double y) { return std::make_pair(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]); };
    // All four corners are transformed because a turn changes which of them are the extremes. The
    // A4 rectangle, x 50.544 to 791.856 and y 35.856 to 561.744, becomes x -561.744 to -35.856 and
    // y 50.544 to 791.856 under the turned matrix.
    auto bounds = [&apply](double x0, double y0, double x1, double y1) {
        // Starts inside out, so that the first corner replaces both the minimum and the maximum.
        Box b{1e300, 1e300, -1e300, -1e300};
        for (auto [x, y] : {apply(x0, y0), apply(x1, y0), apply(x0, y1), apply(x1, y1)}) {
            b = Box{std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
        }
        return b;
    };
    const Box formBox = bounds(bbox[0], bbox[1], bbox[2], bbox[3]);
    // The unit square spans (e, f) to (e + a, f + d). The two skew numbers of the "cm" are not
    // used here, as the builder places the picture by scale and offset alone and writes them as
    // zero.
    const Box drawn = bounds(cm[4], cm[5], cm[4] + cm[0], cm[5] + cm[3]);
    // The two axes are scaled independently. For the turned form the box is 525.888 wide and
    // 741.312 high but has to fill 741.312 by 525.888, so x is stretched by about 1.41 and y
    // shrunk by about 0.71. The builder has to make up for this in its "cm".
    auto onPage = [&](const Box& b) {
        const double sx = (rect[2] - rect[0]) / formBox.Wide();
        const double sy = (rect[3] - rect[1]) / formBox.High();
        return Box{rect[0] + (b.x0 - formBox.x0) * sx, rect[1] + (b.y0 - formBox.y0) * sy,
                   rect[0] + (b.x1 - formBox.x0) * sx, rect[1] + (b.y1 - formBox.y0) * sy};
    };
    // Page (x, y) goes to screen (y, -x). Negating x swaps its ends, so -x1 becomes the lower
    // bound and the box stays ordered. The result may be negative, which does not matter as the
    // picture is compared only with the frame.
    auto onScreen = [rotation](const Box& b) { return rotation == 90 ? Box{b.y0, -b.x1, b.y1, -b.x0} : b; };
    return Shown{onScreen(onPage(drawn)), onScreen(onPage(formBox))};
}

// A builder filled as the writer fills it for the default A4 page, with a preview, the
// watermark and no billboard labels.
class PDFBuilderTest : public ::testing::Test
{
protected:
    // Besides running before each test, this is called again inside the loops of several tests to
    // begin a new case. Build adds its page to the document, so each case needs a new document,
    // and a field that a case changes has to be set here to be put back. The progress is not
    // touched.
    void SetUp() override
    {
        myBuilder.document = test::NewEmptyDocument();
        // The paper size and the page's width and height are separate inputs of the builder; a
        // test that changes one must change the others to match.
        myBuilder.paperSize = X3DPDF_WriterParameters::A4;
        myBuilder.pageWidth = 842.4;
        myBuilder.pageHeight = 597.6;
        myBuilder.rotation = 0;
        myBuilder.previewWidth = 1920;
        myBuilder.previewHeight = 1080;
        myBuilder.generatePreview = true;
        myBuilder.addWatermark = true;
        myBuilder.u3dData = U3DBytes();
        // Never decoded by the builder, so its pixel size need not match.
        myBuilder.previewData = test::TwoColourJpeg(32, 18, {255, 0, 0}, {0, 0, 255});
        myBuilder.hasBillboards = false;
    }

    // Builds and checks that the result is the very document that was handed in, not a copy, which
    // is why the accessors below can read from the builder's document. A failing ASSERT here
    // leaves this helper only; the calling test still runs on.
    void Build()
    {
        std::shared_ptr<QPDF> out;
        ASSERT_TRUE(myBuilder.Build(out));
        ASSERT_EQ(out, myBuilder.document);
    }

    // These accessors walk down from the catalog at each call, so they give the state of the
    // current document even after SetUp has replaced it. Those below the page tree need a finished
    // Build, since the new document has no page yet.
    QPDFObjectHandle PageTree() { return myBuilder.document->getRoot().getKey("/Pages"); }
    QPDFObjectHandle Page() { return PageTree().getKey("/Kids").getArrayItem(0); }
    QPDFObjectHandle Annotation() { return Page().getKey("/Annots").getArrayItem(0); }
    QPDFObjectHandle Form() { return Annotation().getKey("/AP").getKey("/N"); }
    std::string PageContent() { return RawData(Page().getKey("/Contents").getArrayItem(0)); }

    X3DPDFModelWG_PDFBuilder myBuilder;
};

// In doubles 1 - 0.94 gives 0.06000000000000005, because 0.94 is itself rounded and the error
// shows in the small difference. The comparison is exact, so writing the constant as 0.06 fails
// here, although the six decimals of the page content would hide the change.
TEST(PDFBuilderMargin, IsOneLessNinetyFourHundredthsNotTheNearestDouble)
{
    EXPECT_EQ(X3DPDFModelWG_PDFBuilder::MarginFactor, 0.06000000000000005);
    EXPECT_NE(X3DPDFModelWG_PDFBuilder::MarginFactor, 0.06);
}

TEST_F(PDFBuilderTest, PageHasItsBoxesRotationContentsAnnotationAndResources)
{
    Build();
    QPDFObjectHandle page = Page();
    ASSERT_TRUE(page.isIndirect());
    EXPECT_EQ(KeysOf(page), (Keys{"/Type", "/MediaBox", "/CropBox", "/BleedBox", "/TrimBox",
                                  "/ArtBox", "/Rotate", "/Contents", "/Annots", "/Resources",
                                  "/Parent"}));
    EXPECT_EQ(page.getKey("/Type").getName(), "/Page");
    const char* const boxes[] = {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"};
    for (const char* box : boxes) {
        // Exact equality works here because the page sizes are short decimals: 842.4 written as
        // text reads back as the same double. The annotation's rectangle is a computed product and
        // needs a tolerance.
        EXPECT_EQ(Numbers(page.getKey(box)), (std::vector<double>{0.0, 0.0, 842.4, 597.6})) << box;
    }
    // Five arrays of their own: changing one leaves the others alone.
    page.getKey("/MediaBox").setArrayItem(2, QPDFObjectHandle::newInteger(1));
    for (const char* box : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        EXPECT_EQ(page.getKey(box).getArrayItem(2).getNumericValue(), 842.4) << box;
    }
    // The type is asserted before the value because QPDF gives 0, with a warning, for something
    // that is not an integer, and 0 is just what is expected on this page.
    ASSERT_TRUE(page.getKey("/Rotate").isInteger());
    EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 0);

    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 1);
    EXPECT_TRUE(contents.getArrayItem(0).isStream());
    EXPECT_TRUE(contents.getArrayItem(0).isIndirect());
    // No key besides the length means no filter, which is what lets PageContent compare the raw
    // bytes with plain text.
    EXPECT_EQ(KeysOf(contents.getArrayItem(0)), Keys{});

    QPDFObjectHandle annots = page.getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 1);
    EXPECT_TRUE(annots.getArrayItem(0).isIndirect());
    EXPECT_EQ(annots.getArrayItem(0).getKey("/Subtype").getName(), "/3D");

    QPDFObjectHandle resources = page.getKey("/Resources");
    EXPECT_FALSE(resources.isIndirect());
    EXPECT_EQ(KeysOf(resources), (Keys{"/ProcSet", "/Font"}));
    EXPECT_EQ(Names(resources.getKey("/ProcSet")),
              (std::vector<std::string>{"/PDF", "/Text", "/ImageB", "/ImageC", "/ImageI"}));
    QPDFObjectHandle fonts = resources.getKey("/Font");
    EXPECT_FALSE(fonts.isIndirect());
    EXPECT_EQ(KeysOf(fonts), Keys{"/F1"});
    QPDFObjectHandle font = fonts.getKey("/F1");
    ASSERT_TRUE(font.isIndirect());
    EXPECT_EQ(KeysOf(font), (Keys{"/Type", "/Subtype", "/Name", "/BaseFont", "/Encoding"}));
    EXPECT_EQ(font.getKey("/Type").getName(), "/Font");
    EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type1");
    EXPECT_EQ(font.getKey("/Name").getName(), "/F1");
    EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(font.getKey("/Encoding").getName(), "/StandardEncoding");
}

TEST_F(PDFBuilderTest, PageIsTheOnlyKidOfTheCatalogsPageTree)
{
    Build();
    QPDFObjectHandle tree = PageTree();
    EXPECT_EQ(tree.getKey("/Count").getIntValue(), 1);
    ASSERT_EQ(tree.getKey("/Kids").getArrayNItems(), 1);
    // The object numbers are compared, so the parent has to be this very page tree object and not
    // an equal dictionary.
    EXPECT_EQ(Page().getKey("/Parent").getObjGen(), tree.getObjGen());
}

TEST_F(PDFBuilderTest, AnnotationHoldsTheU3DStreamInsideTheMargins)
{
    Build();
    QPDFObjectHandle annotation = Annotation();
    ASSERT_TRUE(annotation.isIndirect());
    EXPECT_EQ(KeysOf(annotation), (Keys{"/Type", "/Subtype", "/Rect", "/AP", "/BS", "/3DD", "/3DA",
                                        "/NM", "/Contents"}));
    EXPECT_EQ(annotation.getKey("/Type").getName(), "/Annot");
    EXPECT_EQ(annotation.getKey("/Subtype").getName(), "/3D");
    ASSERT_TRUE(annotation.getKey("/NM").isString());
    EXPECT_EQ(annotation.getKey("/NM").getStringValue(), "3D1");
    ASSERT_TRUE(annotation.getKey("/Contents").isString());
    EXPECT_EQ(annotation.getKey("/Contents").getStringValue(), "3D Model");

    // QPDF keeps reals as text, so the rectangle is checked to the precision it writes.
    const std::vector<double> rect = Numbers(annotation.getKey("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    // The margins are 6 percent of each side: 842.4 * 0.06 = 50.544 and 597.6 * 0.06 = 35.856. The
    // upper right corner is the page size less the same margins, 791.856 and 561.744.
    EXPECT_NEAR(rect[0], 50.544, 5e-4);
    EXPECT_NEAR(rect[1], 35.856, 5e-4);
    EXPECT_NEAR(rect[2], 791.856, 5e-4);
    EXPECT_NEAR(rect[3], 561.744, 5e-4);

    QPDFObjectHandle border = annotation.getKey("/BS");
    EXPECT_EQ(KeysOf(border), (Keys{"/Type", "/W", "/S"}));
    EXPECT_EQ(border.getKey("/Type").getName(), "/Border");
    EXPECT_TRUE(border.getKey("/W").isInteger());
    // In PDF a border of width 0 is not drawn, so the picture stands on the page without a line
    // around it.
    EXPECT_EQ(border.getKey("/W").getIntValue(), 0);
    EXPECT_EQ(border.getKey("/S").getName(), "/S");
    EXPECT_EQ(KeysOf(annotation.getKey("/3DA")), Keys{"/Style"});
    EXPECT_EQ(annotation.getKey("/3DA").getKey("/Style").getName(), "/Embedded");
    EXPECT_EQ(KeysOf(annotation.getKey("/AP")), Keys{"/N"});

    QPDFObjectHandle stream3D = annotation.getKey("/3DD");
    ASSERT_TRUE(stream3D.isStream());
    EXPECT_TRUE(stream3D.isIndirect());
    EXPECT_EQ(KeysOf(stream3D), (Keys{"/Type", "/Subtype", "/Filter"}));
    EXPECT_EQ(stream3D.getDict().getKey("/Type").getName(), "/3D");
    EXPECT_EQ(stream3D.getDict().getKey("/Subtype").getName(), "/U3D");
    // Flate-encoded by the builder, so that writing the file only copies it.
    EXPECT_EQ(stream3D.getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(DecodedData(stream3D), myBuilder.u3dData);
}

TEST_F(PDFBuilderTest, AppearanceDrawsThePreviewOverTheRectangle)
{
    Build();
    QPDFObjectHandle form = Form();
    ASSERT_TRUE(form.isStream());
    EXPECT_TRUE(form.isIndirect());
    EXPECT_EQ(KeysOf(form), (Keys{"/Type", "/Subtype", "/BBox", "/Matrix", "/Resources"}));
    QPDFObjectHandle dict = form.getDict();
    EXPECT_EQ(dict.getKey("/Type").getName(), "/XObject");
    EXPECT_EQ(dict.getKey("/Subtype").getName(), "/Form");
    // With the box equal to the rectangle and the identity as matrix, a viewer's fit changes
    // nothing, so the coordinates in the form's content are page coordinates.
    EXPECT_EQ(Numbers(dict.getKey("/BBox")), Numbers(Annotation().getKey("/Rect")));
    EXPECT_EQ(Numbers(dict.getKey("/Matrix")), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    // The frame is 741.312 by 525.888. At full width the picture is 741.312 * 1080 / 1920 =
    // 416.988 high, which leaves 108.9; half of that above the bottom margin gives 35.856 + 54.45
    // = 90.306.
    EXPECT_EQ(RawData(form), A4Appearance);

    QPDFObjectHandle resources = dict.getKey("/Resources");
    EXPECT_FALSE(resources.isIndirect());
    EXPECT_EQ(KeysOf(resources), (Keys{"/ExtGState", "/ProcSet", "/XObject"}));
    EXPECT_EQ(Names(resources.getKey("/ProcSet")), (std::vector<std::string>{"/PDF", "/ImageC"}));
    EXPECT_EQ(KeysOf(resources.getKey("/ExtGState")), Keys{"/GS0"});
    QPDFObjectHandle state = resources.getKey("/ExtGState").getKey("/GS0");
    ASSERT_TRUE(state.isIndirect());
    EXPECT_EQ(KeysOf(state), (Keys{"/Type", "/CA", "/ca"}));
    EXPECT_EQ(state.getKey("/Type").getName(), "/ExtGState");
    // Stroking and filling opacity, both 1, so the picture is drawn opaque.
    for (const char* key : {"/CA", "/ca"}) {
        ASSERT_TRUE(state.getKey(key).isInteger()) << key;
        EXPECT_EQ(state.getKey(key).getIntValue(), 1) << key;
    }

    EXPECT_EQ(KeysOf(resources.getKey("/XObject")), Keys{"/Im0"});
    QPDFObjectHandle image = resources.getKey("/XObject").getKey("/Im0");
    ASSERT_TRUE(image.isStream());
    EXPECT_TRUE(image.isIndirect());
    EXPECT_EQ(KeysOf(image), (Keys{"/Type", "/Subtype", "/Width", "/Height", "/ColorSpace",
                                   "/BitsPerComponent", "/Filter"}));
    QPDFObjectHandle imageDict = image.getDict();
    EXPECT_EQ(imageDict.getKey("/Type").getName(), "/XObject");
    EXPECT_EQ(imageDict.getKey("/Subtype").getName(), "/Image");
    EXPECT_EQ(imageDict.getKey("/Width").getIntValue(), 1920);
    EXPECT_EQ(imageDict.getKey("/Height").getIntValue(), 1080);
    EXPECT_EQ(imageDict.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(imageDict.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(imageDict.getKey("/Filter").getName(), "/DCTDecode");
    // The JPEG is stored byte for byte under its own filter; decoding and encoding it again would
    // change the bytes and fail here.
    EXPECT_EQ(RawData(image), myBuilder.previewData);
}

TEST_F(PDFBuilderTest, WatermarkLineIsExactText)
{
    Build();
    EXPECT_EQ(PageContent(), A4Watermark);
}

TEST_F(PDFBuilderTest, WithoutWatermarkTheContentIsEmptyButTheFontStays)
{
    myBuilder.addWatermark = false;
    Build();
    // The content stream is still there, only empty, so the page has the same structure with and
    // without the watermark.
    ASSERT_EQ(Page().getKey("/Contents").getArrayNItems(), 1);
    EXPECT_EQ(PageContent(), "");
    EXPECT_EQ(Page().getKey("/Resources").getKey("/Font").getKey("/F1").getKey("/BaseFont").getName(),
              "/Helvetica");
}

// Switches the process (C and C++) locale to one with a decimal comma for one test.
class CommaLocale
{
public:
    // The members are initialised before the body runs, so both locales are saved before either is
    // changed. The C locale's name is copied into a string because a later setlocale call may
    // overwrite the text that the pointer refers to.
    CommaLocale() : mySaved(std::setlocale(LC_ALL, nullptr)), myGlobal(std::locale())
    {
        // Systems spell the same locale differently; the first name that setlocale accepts is
        // used. If none is installed, the locale stays as it was and the name stays empty.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                myName = name;
                break;
            }
        }
        if (!myName.empty()) {
            // The C++ global locale is what newly made streams take their number format from, so
            // both ways of formatting numbers are exposed to the comma.
            std::locale::global(std::locale(myName.c_str()));
        }
    }
    // Runs on each way out of the test, also after a skip or a failed ASSERT, so that later tests,
    // among them those that use CFormat, find the decimal point again.
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, mySaved.c_str());
        std::locale::global(myGlobal);
    }
    // A copy would restore the locale a second time, at a moment of its own.
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return !myName.empty(); }

private:
    std::string mySaved;
    std::locale myGlobal;
    // Empty when no candidate was accepted, in which case the test has to be skipped.
    std::string myName;
};

TEST_F(PDFBuilderTest, NumbersKeepThePointUnderACommaLocale)
{
    CommaLocale locale;
    if (!locale.Active()) {
        GTEST_SKIP() << "no German locale installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    char probe[32];
    std::snprintf(probe, sizeof(probe), "%f", 0.5);
    // Proves that the comma is really in force. Without this the test could pass under a locale
    // that does not affect the numbers at all.
    ASSERT_STREQ(probe, "0,500000") << "the locale does not use a decimal comma";

    Build();
    EXPECT_EQ(PageContent(), A4Watermark);
    EXPECT_EQ(RawData(Form()), A4Appearance);
}

TEST_F(PDFBuilderTest, RotatedPageKeepsItsBoxesAndTurnsTheAppearance)
{
    myBuilder.rotation = 90;
    Build();
    QPDFObjectHandle page = Page();
    for (const char* box : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        EXPECT_EQ(Numbers(page.getKey(box)), (std::vector<double>{0.0, 0.0, 842.4, 597.6})) << box;
    }
    EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(PageContent(), A4Watermark);

    const std::vector<double> rect = Numbers(Annotation().getKey("/Rect"));
    EXPECT_NEAR(rect[0], 50.544, 5e-4);
    EXPECT_NEAR(rect[3], 561.744, 5e-4);
    QPDFObjectHandle dict = Form().getDict();
    // The page is shown turned 90 degrees clockwise, so the form is turned a quarter the other way
    // and the picture stands upright on the screen.
    EXPECT_EQ(Numbers(dict.getKey("/Matrix")), (std::vector<double>{0, 1, -1, 0, 0, 0}));
    EXPECT_EQ(Numbers(dict.getKey("/BBox")), rect);
    // On the screen the frame is 525.888 wide, so the picture is 525.888 by 295.812. The viewer's
    // fit stretches its height by 741.312 / 525.888, so the form draws it only 209.849538 high. It
    // is centred from 35.856 + (525.888 - 209.849538) / 2 = 193.875231.
    EXPECT_EQ(RawData(Form()), "q\n741.312000 0.000000 0.000000 209.849538 50.544000 193.875231 cm\n/Im0 Do\nQ\n");
}

TEST_F(PDFBuilderTest, PreviewShowsUndistortedAndCentredInTheFrame)
{
    struct Case
    {
        std::int32_t rotation;
        std::int32_t pixelsWide, pixelsHigh;
    };
    // Wider and narrower than the frame, on an unturned and a turned page.
    const Case cases[] = {{0, 1920, 1080}, {90, 1920, 1080}, {0, 400, 1000}, {90, 400, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + " " + std::to_string(c.pixelsWide) + "x" + std::to_string(c.pixelsHigh));
        SetUp();
        myBuilder.rotation = c.rotation;
        myBuilder.previewWidth = c.pixelsWide;
        myBuilder.previewHeight = c.pixelsHigh;
        Build();
        const Shown shown = ShownOnScreen(Annotation(), c.rotation);
        const Box& p = shown.picture;
        const Box& f = shown.frame;
        EXPECT_NEAR(p.Wide() / p.High(), double(c.pixelsWide) / c.pixelsHigh, 1e-6);
        // The sum of two opposite edges is twice the centre, so equal sums mean equal centres.
        EXPECT_NEAR(p.x0 + p.x1, f.x0 + f.x1, 1e-6);
        EXPECT_NEAR(p.y0 + p.y1, f.y0 + f.y1, 1e-6);
        // As large as the frame allows: it touches two opposite sides.
        EXPECT_TRUE(std::abs(p.Wide() - f.Wide()) < 1e-6 || std::abs(p.High() - f.High()) < 1e-6);
        EXPECT_LE(p.Wide(), f.Wide() + 1e-6);
        EXPECT_LE(p.High(), f.High() + 1e-6);
    }
}

// The angle is written to the page unchanged, -90 too, which is not turned into 270. The
// appearance has just two forms, one for 90 and one for everything else.
TEST_F(PDFBuilderTest, RotationOtherThanNinetyIsDrawnAsUnturned)
{
    for (std::int32_t rotation : {180, 270, -90}) {
        SetUp();
        myBuilder.rotation = rotation;
        Build();
        EXPECT_EQ(Page().getKey("/Rotate").getIntValue(), rotation);
        EXPECT_EQ(Numbers(Form().getDict().getKey("/Matrix")), (std::vector<double>{1, 0, 0, 1, 0, 0}))
            << rotation;
        EXPECT_EQ(RawData(Form()), A4Appearance) << rotation;
    }
}

// One paper size with the page that should come of it. The last two fields are the lower left
// corner of the annotation's rectangle; the upper right one follows, as opposite margins are
// equal.
struct PaperRow
{
    // A plain integer, so that numbers outside the known sheets can be listed as well.
    std::int32_t paperSize;
    double width;
    double height;
    std::int32_t fontSize;
    const char* watermarkXY;
    double llx;
    double lly;
};

// GoogleTest finds this by the type's namespace, so it must stay in the same one as the struct;
// otherwise a failing case is printed as raw bytes.
void PrintTo(const PaperRow& row, std::ostream* os)
{
    *os << "paper size " << row.paperSize;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class PDFBuilderPaperTest : public PDFBuilderTest, public ::testing::WithParamInterface<PaperRow>
{};

TEST_P(PDFBuilderPaperTest, PageFontSizeWatermarkAndRectangleFollowThePaperSize)
{
    const PaperRow row = GetParam();
    const auto paperSize = static_cast<X3DPDF_WriterParameters::PaperSizeType>(row.paperSize);
    const X3DPDF_PageSize page = X3DPDF_WriterParametersImpl::PageSizeOf(paperSize);
    // Fatal, because the builder is fed with these sizes below, and with other sizes the remaining
    // comparisons would say nothing about it.
    ASSERT_EQ(page.Width, row.width);
    ASSERT_EQ(page.Height, row.height);

    myBuilder.paperSize = paperSize;
    myBuilder.pageWidth = page.Width;
    myBuilder.pageHeight = page.Height;
    Build();

    EXPECT_EQ(Numbers(Page().getKey("/MediaBox")), (std::vector<double>{0, 0, row.width, row.height}));
    EXPECT_EQ(PageContent(), "BT\n/F1 " + std::to_string(row.fontSize) + " Tf\n" + row.watermarkXY +
                                 " Td\n(Created with Vardeko)Tj\nET\n");
    const std::vector<double> rect = Numbers(Annotation().getKey("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_NEAR(rect[0], row.llx, 5e-4);
    EXPECT_NEAR(rect[1], row.lly, 5e-4);
    EXPECT_NEAR(rect[2], row.width - row.llx, 5e-4);
    EXPECT_NEAR(rect[3], row.height - row.lly, 5e-4);
}

// For the first sheet the margins are 3369.6 * 0.06 = 202.176 and 2383.2 * 0.06 = 142.992, and the
// text stands at half the lower one, 71.496. On the five sheets the font size equals 2 percent of
// the width, rounded: 67.392 gives 67 and 47.664 gives 48. The numbers 5, -1 and 1000 give a page
// of size zero and size 12.
INSTANTIATE_TEST_SUITE_P(
    AllSheets, PDFBuilderPaperTest,
    ::testing::Values(PaperRow{0, 3369.6, 2383.2, 67, "202.176000 71.496000", 202.176, 142.992},
                      PaperRow{1, 2383.2, 1684.8, 48, "142.992000 50.544000", 142.992, 101.088},
                      PaperRow{2, 1684.8, 1188.0, 34, "101.088000 35.640000", 101.088, 71.280},
                      PaperRow{3, 1188.0, 842.4, 24, "71.280000 25.272000", 71.280, 50.544},
                      PaperRow{4, 842.4, 597.6, 17, "50.544000 17.928000", 50.544, 35.856},
                      PaperRow{5, 0, 0, 12, "0.000000 0.000000", 0, 0},
                      PaperRow{-1, 0, 0, 12, "0.000000 0.000000", 0, 0},
                      PaperRow{1000, 0, 0, 12, "0.000000 0.000000", 0, 0}));

// With no area, a ratio of the frame's sides would be 0 / 0, and a "nan" in the content is not a
// PDF number. Plain zeros must come out for both rotations, since the turned page is where the
// sides are set against each other.
TEST_F(PDFBuilderTest, ZeroPageGivesAZeroRectangleAndZeroImagePlacementWithEitherRotation)
{
    for (std::int32_t rotation : {0, 90}) {
        SetUp();
        myBuilder.paperSize = static_cast<X3DPDF_WriterParameters::PaperSizeType>(9);
        myBuilder.pageWidth = 0.0;
        myBuilder.pageHeight = 0.0;
        myBuilder.rotation = rotation;
        Build();
        EXPECT_EQ(Numbers(Annotation().getKey("/Rect")), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(RawData(Form()),
                  "q\n0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 cm\n/Im0 Do\nQ\n")
            << rotation;
    }
}

TEST_F(PDFBuilderTest, SceneScriptIsAttachedOnlyWithBillboards)
{
    myBuilder.hasBillboards = true;
    Build();
    QPDFObjectHandle stream3D = Annotation().getKey("/3DD");
    EXPECT_EQ(KeysOf(stream3D), (Keys{"/Type", "/Subtype", "/Filter", "/OnInstantiate"}));
    QPDFObjectHandle script = stream3D.getDict().getKey("/OnInstantiate");
    ASSERT_TRUE(script.isStream());
    EXPECT_TRUE(script.isIndirect());
    EXPECT_EQ(KeysOf(script), Keys{});
    // Guards the comparison below, which an empty script would pass without proving anything.
    ASSERT_FALSE(SceneJavaScriptText.empty());
    EXPECT_EQ(RawData(script), SceneJavaScriptText);

    // Read back from the written file, decoded.
    const test::ReadBack written = test::ReadPdf(test::WritePdf(*myBuilder.document));
    QPDFObjectHandle page = written.document->getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
    QPDFObjectHandle writtenScript =
        page.getKey("/Annots").getArrayItem(0).getKey("/3DD").getDict().getKey("/OnInstantiate");
    EXPECT_EQ(DecodedData(writtenScript), SceneJavaScriptText);
}

TEST_F(PDFBuilderTest, WithoutBillboardsTheWrittenFileHoldsNoScript)
{
    Build();
    const test::ReadBack written = test::ReadPdf(test::WritePdf(*myBuilder.document));
    // The search goes over the whole file rather than the one dictionary key, so a script that
    // some other object refers to would be found as well.
    for (QPDFObjectHandle object : written.document->getAllObjects()) {
        // The JPEG (DCT) is the one stream that QPDF does not decode here.
        if (object.isStream() && !object.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode")) {
            EXPECT_NE(DecodedData(object), SceneJavaScriptText) << object.unparse();
        }
    }
}

// Without a preview, and with a preview wanted but no image bytes (a failed rendering), the
// appearance is an empty form without resources, and the image, though made, is not written.
struct NoPreviewCase
{
    // Also becomes the last part of the test's name, so it must be unique and hold nothing but
    // letters, digits and underscores.
    const char* name;
    bool generatePreview;
    bool emptyBytes;
};

void PrintTo(const NoPreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class PDFBuilderNoPreviewTest : public PDFBuilderTest,
                                public ::testing::WithParamInterface<NoPreviewCase>
{};

TEST_P(PDFBuilderNoPreviewTest, AppearanceIsEmptyAndTheImageIsNotWritten)
{
    // The three cases cover each combination of the two switches except preview on with bytes
    // present, which the other tests use.
    myBuilder.generatePreview = GetParam().generatePreview;
    if (GetParam().emptyBytes) {
        myBuilder.previewData.clear();
    }
    Build();

    QPDFObjectHandle form = Form();
    EXPECT_EQ(RawData(form), "");
    EXPECT_EQ(KeysOf(form), (Keys{"/Type", "/Subtype", "/BBox", "/Matrix"}));
    // The annotation keeps its nine keys, the appearance included, so a form is there even when it
    // draws nothing.
    EXPECT_EQ(KeysOf(Annotation()).size(), 9u);

    int images = 0;
    // In memory QPDF lists objects that nothing refers to as well, so the unused image is counted
    // here. The writer starts from the trailer and leaves such objects out, which the second half
    // of the test relies on.
    for (QPDFObjectHandle object : myBuilder.document->getAllObjects()) {
        images += object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image");
    }
    EXPECT_EQ(images, 1) << "the image XObject is made all the same";

    const test::ReadBack written = test::ReadPdf(test::WritePdf(*myBuilder.document));
    for (QPDFObjectHandle object : written.document->getAllObjects()) {
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        // Numbers, arrays and names are objects too; asking them for a key is a type error, so
        // they are passed over.
        if (dict.isDictionary()) {
            EXPECT_FALSE(dict.getKey("/Subtype").isNameAndEquals("/Image")) << object.unparse();
            EXPECT_FALSE(dict.getKey("/Type").isNameAndEquals("/ExtGState")) << object.unparse();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PDFBuilderNoPreviewTest,
                         ::testing::Values(NoPreviewCase{"PreviewOff", false, false},
                                           NoPreviewCase{"PreviewOffNoBytes", false, true},
                                           NoPreviewCase{"PreviewWithoutBytes", true, true}),
                         [](const ::testing::TestParamInfo<NoPreviewCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PDFBuilderTest, CancelBeforeBuildMakesNothingAndKeepsOut)
{
    myBuilder.progress.Cancel();
    const std::size_t objectsBefore = myBuilder.document->getObjectCount();

    // Both states of the output pointer are tried, holding a document and null, as a cancelled
    // Build must leave either one alone. The second call also shows that a cancel outlasts one
    // Build.
    const auto earlier = test::NewEmptyDocument();
    std::shared_ptr<QPDF> out = earlier;
    EXPECT_FALSE(myBuilder.Build(out));
    EXPECT_EQ(out, earlier);

    std::shared_ptr<QPDF> empty;
    EXPECT_FALSE(myBuilder.Build(empty));
    EXPECT_EQ(empty, nullptr);

    // An equal object count shows that nothing was made and then abandoned; the page tree alone
    // would not reveal an object without a reference.
    EXPECT_EQ(myBuilder.document->getObjectCount(), objectsBefore);
    EXPECT_EQ(PageTree().getKey("/Count").getIntValue(), 0);
    EXPECT_EQ(PageTree().getKey("/Kids").getArrayNItems(), 0);
}

TEST_F(PDFBuilderTest, SuccessfulBuildReplacesTheEarlierDocumentInOut)
{
    std::shared_ptr<QPDF> out = test::NewEmptyDocument();
    // A weak pointer watches the earlier document without keeping it alive, so it expires exactly
    // when Build overwrites the last reference.
    const std::weak_ptr<QPDF> earlier = out;
    ASSERT_TRUE(myBuilder.Build(out));
    EXPECT_EQ(out, myBuilder.document);
    EXPECT_TRUE(earlier.expired());
    // The two owners are the builder's field and the output; a third would mean that Build left
    // another reference behind.
    EXPECT_EQ(myBuilder.document.use_count(), 2);
}

TEST(PDFBuilderContentText, OperatorsAndNumbersAreExact)
{
    // The arguments come in another order than the operands: offset, then the two scales, then the
    // two skews. The six values all differ, so swapping any two shows in the text.
    EXPECT_EQ(X3DPDFModelWG_PDFBuilder::CreateImageDrawContent("Im0", 5.0, 6.0, 1.0, 4.0, 2.5, -3.0),
              "1.000000 2.500000 -3.000000 4.000000 5.000000 6.000000 cm\n/Im0 Do\n");
    // The wrapper puts no line break after the content, so the content must bring its own, or the
    // closing "Q" would run into its last operator.
    EXPECT_EQ(X3DPDFModelWG_PDFBuilder::WrapInGraphicsState("x\n"), "q\nx\nQ\n");
    EXPECT_EQ(X3DPDFModelWG_PDFBuilder::WrapInGraphicsState(""), "q\nQ\n");
    EXPECT_EQ(X3DPDFModelWG_PDFBuilder::CreateWatermarkContent("F7", -5, -1.25, 1e6, "a b"),
              "BT\n/F7 -5 Tf\n-1.250000 1000000.000000 Td\n(a b)Tj\nET\n");
}

TEST(PDFBuilderContentText, NumbersAreFormattedAsPercentFInTheCLocale)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{0.0, "0.000000"},           {1.0, "1.000000"},
                 {-71.856, "-71.856000"},     {0.1, "0.100000"},
                 {123456789.123456789, "123456789.123457"},
                 {1e-7, "0.000000"},          {0.0000006, "0.000001"},
                 {1e20, "100000000000000000000.000000"}};
    for (const auto& c : cases) {
        // Checked against written text and against snprintf. 0.0000006 rounds up to the last
        // decimal while 1e-7 vanishes, and 1e20 appears with all its digits, because PDF numbers
        // have no exponent form.
        EXPECT_EQ(FormatContentNumber(c.value), c.text) << c.value;
        EXPECT_EQ(FormatContentNumber(c.value), CFormat(c.value)) << c.value;
    }
    // The largest double has 309 digits before the point, then come the point and 6 decimals, 316
    // characters in all, so a short fixed buffer would not do.
    EXPECT_EQ(FormatContentNumber(1.7976931348623157e308).size(), 309u + 7u);
}

// The document written as the writer writes it passes qpdf's check, shows the watermark as
// text, and renders the preview inside the frame.
TEST_F(PDFBuilderTest, WrittenDocumentPassesOutsideTools)
{
    if (!test::HaveTool("qpdf") || !test::HaveTool("pdftotext") || !test::HaveTool("pdfinfo") ||
        !test::HaveTool("pdftoppm")) {
        GTEST_SKIP() << "qpdf and poppler-utils are needed";
    }
    for (std::int32_t rotation : {0, 90}) {
        SCOPED_TRACE(rotation);
        SetUp();
        myBuilder.rotation = rotation;
        // Unlike in SetUp, the pixel size must agree with the width and height given to the
        // builder, because a real renderer decodes the image here.
        myBuilder.previewData = test::TwoColourJpeg(1920, 1080, {255, 0, 0}, {0, 0, 255});
        Build();
        const std::string bytes = test::WritePdf(*myBuilder.document);
        test::TempFolder folder;
        const std::string path = folder.File("built.pdf").string();
        test::WriteBytes(path, bytes);

        const test::CommandResult check = test::RunCommand("qpdf --check '" + path + "'");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
            << check.output;

        const test::CommandResult text = test::RunCommand("pdftotext '" + path + "' -");
        EXPECT_EQ(text.status, 0) << text.output;
        EXPECT_NE(text.output.find("Created with Vardeko"), std::string::npos) << text.output;

        const test::CommandResult info = test::RunCommand("pdfinfo '" + path + "'");
        EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("PDF version:     1.6\n"), std::string::npos) << info.output;
        // The size is the same for both rotations, because the page's boxes are not swapped; the
        // turn is reported on a line of its own.
        EXPECT_NE(info.output.find("Page size:       842.4 x 597.6 pts"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Page rot:        " + std::to_string(rotation) + "\n"),
                  std::string::npos)
            << info.output;

        // Read back: one page under the catalog's page tree, the U3D bytes and the JPEG
        // bytes as they were given.
        const test::ReadBack written = test::ReadPdf(bytes);
        QPDFObjectHandle tree = written.document->getRoot().getKey("/Pages");
        ASSERT_EQ(tree.getKey("/Kids").getArrayNItems(), 1);
        QPDFObjectHandle page = tree.getKey("/Kids").getArrayItem(0);
        EXPECT_EQ(page.getKey("/Parent").getObjGen(), tree.getObjGen());
        ASSERT_EQ(page.getKey("/Annots").getArrayNItems(), 1);
        QPDFObjectHandle annotation = page.getKey("/Annots").getArrayItem(0);
        EXPECT_EQ(DecodedData(annotation.getKey("/3DD")), myBuilder.u3dData);
        QPDFObjectHandle image =
            annotation.getKey("/AP").getKey("/N").getDict().getKey("/Resources").getKey("/XObject").getKey("/Im0");
        EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
        EXPECT_EQ(RawData(image), myBuilder.previewData);

        // Rendered: the preview stands upright (red above blue) and undistorted, centred in
        // the frame, on either page, and the margin stays white.
        const std::string prefix = folder.File("page").string();
        // At 36 dots per inch a point is half a pixel, so the page comes out at about 421 by 299.
        // With "-singlefile" no page number is added to the name, which is why the file is read as
        // the prefix plus ".ppm".
        const test::CommandResult render =
            test::RunCommand("pdftoppm -r 36 -singlefile '" + path + "' '" + prefix + "'");
        ASSERT_EQ(render.status, 0) << render.output;
        EXPECT_EQ(render.output.find("Error"), std::string::npos) << render.output;
        const test::Ppm ppm = test::ParsePpm(test::ReadBytes(prefix + ".ppm"));
        ASSERT_GT(ppm.width, 0);
        EXPECT_EQ(ppm.width > ppm.height, rotation == 0);
        // The box starts inside out. If no coloured pixel is found, right stays -1 and the
        // ASSERT_GE below stops the test before it computes with an empty box.
        int left = ppm.width, right = -1, top = ppm.height, bottom = -1;
        for (int y = 0; y < ppm.height; ++y) {
            for (int x = 0; x < ppm.width; ++x) {
                const test::Pixel p = ppm.At(x, y);
                // Red or blue, not the black watermark text.
                if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, left);
        // Both edge pixels belong to the picture, hence the 1.
        const double wide = right - left + 1;
        const double high = bottom - top + 1;
        // The picture is about 371 by 208 pixels on the unturned page and 263 by 148 on the turned
        // one. One row more or less changes the smaller ratio by about 0.012, so 0.03 allows for
        // edge pixels but not for a visible distortion.
        EXPECT_NEAR(wide / high, 1920.0 / 1080.0, 0.03) << wide << " x " << high;
        EXPECT_NEAR((left + right) * 0.5, ppm.width * 0.5, 1.5);
        EXPECT_NEAR((top + bottom) * 0.5, ppm.height * 0.5, 1.5);
        // A quarter and three quarters down lie in the middle of the two colour halves, well away
        // from the line where JPEG blends them. The limits of 60 and 200 leave room for the loss
        // in compression.
        const test::Pixel upper = ppm.At((left + right) / 2, top + static_cast<int>(high / 4));
        EXPECT_GT(upper.r, 200);
        EXPECT_LT(upper.g, 60);
        EXPECT_LT(upper.b, 60);
        const test::Pixel lower = ppm.At((left + right) / 2, top + static_cast<int>(high * 3 / 4));
        EXPECT_LT(lower.r, 60);
        EXPECT_LT(lower.g, 60);
        EXPECT_GT(lower.b, 200);
        // The narrowest margin is 35.856 points, about 18 pixels, so this pixel lies well outside
        // the frame.
        const test::Pixel corner = ppm.At(1, 1);
        EXPECT_GT(corner.r, 240);
        EXPECT_GT(corner.g, 240);
        EXPECT_GT(corner.b, 240);
    }
}

TEST_F(PDFBuilderTest, PreviewWithoutBytesRendersWithoutImageErrors)
{
    if (!test::HaveTool("pdftoppm") || !test::HaveTool("qpdf")) {
        GTEST_SKIP() << "qpdf and poppler-utils are needed";
    }
    // The preview is still wanted, as SetUp asks for it; only its bytes are missing, as after a
    // failed rendering.
    myBuilder.previewData.clear();
    Build();
    test::TempFolder folder;
    const std::string path = folder.File("no-image.pdf").string();
    test::WriteBytes(path, test::WritePdf(*myBuilder.document));
    const test::CommandResult check = test::RunCommand("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    // A very low resolution is enough, since the picture itself is not looked at, only the exit
    // status and the messages.
    const test::CommandResult render =
        test::RunCommand("pdftoppm -r 12 -singlefile '" + path + "' '" + folder.File("page").string() + "'");
    EXPECT_EQ(render.status, 0) << render.output;
    // A renderer may complain about an image and still exit with 0, so it must also have printed
    // nothing.
    EXPECT_EQ(render.output, "");
}

} // namespace
} // namespace internal
} // namespace morva
