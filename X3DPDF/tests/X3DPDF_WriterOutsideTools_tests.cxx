// Written documents as outside tools see them: pdfinfo's page, pdftoppm's picture of the
// preview and the watermark, and the 3D stream read back by the U3D reader.
#include "TestModels.hxx"
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"

#include <MorvaCore/Base_ByteView.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <string>

using namespace morva;
using morva::internal::U3DBase_Model;
using morva::internal::U3DRM_Parser;
using morva::internal::U3DSchema_ModelResource;
using morva::internal::U3DSchema_NodeKind;

namespace {

// One red cube of 10 mm, with a billboard label when asked.
ModelData_Model RedCube(bool label)
{
    ModelData_Assembly root("Root");
    // The instance name "Cube" differs from the part name "Red cube"; the last test looks for the
    // instance name among the nodes of the written stream.
    root.AddInstance(test::BoxPart("Red cube", ModelData_Color(0.9f, 0.05f, 0.05f), 10.f), "Cube");
    if (label) {
        // The first two bytes are the UTF-8 form of the diameter sign. The literal is split
        // because a hex escape takes in all hex digits that follow, so the "12" would otherwise
        // become part of it.
        test::AddBillboardText(root, "diameter", "\xC3\x98" "12 H7", ModelData_Point(5, 5, 12), 0.002f);
    }
    ModelData_Model model("cube");
    model.AddRoot(root);
    return model;
}

std::string Write(const ModelData_Model& model, const test::TempFolder& folder, int orientation, bool preview = true)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetPaperOrientation(static_cast<X3DPDF_WriterParameters::PaperOrientationType>(orientation));
    writer.Parameters().SetGeneratePreview(preview);
    EXPECT_TRUE(writer.Transfer(model));
    // The orientation is part of the file name, so a test can write both into one folder. Two
    // writes with the same orientation and folder share a path.
    const std::string path = folder.File("out" + std::to_string(orientation) + ".pdf").string();
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    return path;
}

// The value of one "Key: value" line of pdfinfo's output.
std::string InfoField(const std::string& output, const std::string& key)
{
    const std::size_t at = output.find(key + ":");
    if (at == std::string::npos) {
        return std::string();
    }
    // For "Pages:   1" the search starts behind the colon at 6, finds the value at 9 and ends at
    // the line break, giving "1". A missing key returned an empty string above, which fails the
    // caller's comparison.
    const std::size_t begin = output.find_first_not_of(' ', at + key.size() + 1);
    return output.substr(begin, output.find('\n', begin) - begin);
}

// The cube's colour is about 230, 13, 13 in bytes. The limits leave room for darker shading and
// still keep out white, grey and black.
bool IsRed(const test::Pixel& p) { return p.r > 120 && p.g < 90 && p.b < 90; }
// Black or dark grey text; a pixel that counts as red has r above 120 and is never dark as well.
bool IsDark(const test::Pixel& p) { return p.r < 110 && p.g < 110 && p.b < 110; }

} // namespace

TEST(X3DPDF_WriterOutsideTools, PdfinfoReportsOnePageOfThePaperAndVersion16)
{
    if (!test::HaveTool("pdfinfo")) {
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    }
    test::TempFolder folder;
    for (int orientation : {0, 1}) {
        const auto info = test::RunCommand("pdfinfo '" + Write(RedCube(false), folder, orientation, false) + "'");
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(InfoField(info.output, "Pages"), "1");
        // The same for both orientations: portrait is written as a rotation of 90 degrees on the
        // landscape sheet, not as swapped width and height.
        EXPECT_EQ(InfoField(info.output, "Page size"), "842.4 x 597.6 pts (A4)");
        EXPECT_EQ(InfoField(info.output, "PDF version"), "1.6");
        EXPECT_EQ(InfoField(info.output, "Page rot"), orientation ? "90" : "0");
    }
}

TEST(X3DPDF_WriterOutsideTools, PreviewLiesInsideTheMarginsAndTheWatermarkBelowIt)
{
    if (!test::HaveTool("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    test::TempFolder folder;
    const std::string path = Write(RedCube(false), folder, 0);
    // At 36 dots per inch a point is half a pixel, so the A4 sheet becomes roughly 421 by 299
    // pixels. With -singlefile the output is page.ppm, without a page number in the name.
    const auto render = test::RunCommand("pdftoppm -r 36 -singlefile '" + path + "' '" + folder.File("page").string() + "'");
    ASSERT_EQ(render.status, 0) << render.output;
    const test::Ppm page = test::ParsePpm(test::ReadBytes(folder.File("page.ppm")));
    ASSERT_GT(page.width, 0);

    // The annotation covers the page less 6 % on each side; the preview's red cube lies
    // inside it and nothing red lies in the margins.
    int redInside = 0, redOutside = 0, darkInBottomMargin = 0;
    // Integer division rounds down: at that size the margins come to 25 and 17 pixels.
    const int mx = page.width * 6 / 100, my = page.height * 6 / 100;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const test::Pixel p = page.At(x, y);
            // The comparisons are strict, so pixels on the border itself count as outside, and red
            // there would fail the test.
            const bool inside = x > mx && x < page.width - mx && y > my && y < page.height - my;
            if (IsRed(p)) {
                (inside ? redInside : redOutside)++;
            }
            // Rows run from the top down, so large y values are the bottom of the page. Only the
            // left third is searched.
            if (y > page.height - my && x < page.width / 3 && IsDark(p)) {
                ++darkInBottomMargin;
            }
        }
    }
    EXPECT_GT(redInside, 100);
    EXPECT_EQ(redOutside, 0);
    EXPECT_GT(darkInBottomMargin, 5) << "the watermark line is drawn below the annotation";

    if (test::HaveTool("pdftotext")) {
        // The dash makes pdftotext write to standard output, where RunCommand picks it up.
        const auto text = test::RunCommand("pdftotext '" + path + "' -");
        EXPECT_NE(text.output.find("Created with Vardeko"), std::string::npos) << text.output;
    }
}

TEST(X3DPDF_WriterOutsideTools, TheThreeDStreamReadsBackAsTheModelWithItsLabels)
{
    test::TempFolder folder;
    const std::string bytes = test::ReadBytes(Write(RedCube(true), folder, 0, false));
    const test::ReadBack pdf = test::ReadPdf(bytes);
    QPDFObjectHandle page = QPDFPageDocumentHelper(*pdf.document).getAllPages().at(0).getObjectHandle();
    // The 3D annotation is expected first on the only page, and its /3DD entry leads to the
    // stream.
    QPDFObjectHandle stream = page.getKey("/Annots").getArrayItem(0).getKey("/3DD");
    ASSERT_TRUE(stream.getDict().getKey("/OnInstantiate").isStream());
    const auto data = stream.getStreamData(qpdf_dl_all); // undoes the Flate compression
    const std::string u3d(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());

    auto parsed = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(u3d.data(), u3d.size()), parsed);
    ASSERT_TRUE(parser.Parse());

    int labels = 0;
    // The nodes form a flat list in which each names its parents, so the children of a label are
    // found by going through the whole list again and comparing parent names.
    for (const auto& node : parsed->Nodes) {
        // The script drives the meshes under the group nodes that carry the prefix.
        if (node->Name.rfind("BILLBOARD_LABEL_", 0) != 0 || node->Kind() != U3DSchema_NodeKind::Group) {
            continue;
        }
        ++labels;
        // The label mesh is a direct child of the label node.
        bool hasMeshChild = false;
        for (const auto& child : parsed->Nodes) {
            for (const auto& link : child->Parents) {
                if (link.ParentName == node->Name && child->Kind() == U3DSchema_NodeKind::Model) {
                    const U3DSchema_ModelResource* mesh = parsed->FindResource(child->ResourceName);
                    // One child with vertices is enough. The null test comes first, since a node
                    // may name a resource that the lookup does not find.
                    hasMeshChild = hasMeshChild || (mesh && !mesh->Positions.empty());
                }
            }
        }
        EXPECT_TRUE(hasMeshChild) << node->Name;
    }
    // RedCube(true) adds a single label; without this count the loop would pass even if no label
    // had been written.
    EXPECT_EQ(labels, 1);
    EXPECT_NE(parsed->FindNode("Cube"), nullptr);
}
