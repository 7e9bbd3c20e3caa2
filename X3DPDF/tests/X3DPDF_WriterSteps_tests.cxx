// The writer's steps as a user meets them: the poster shows the model without its labels,
// the streams are Flate-compressed, the preview keeps its background colour, and a document
// that cannot be moved to its path is a failure that leaves nothing behind.
#include "TestModels.hxx"
#include "TestPdf.hxx"

#include "X3DPDF/X3DPDF_Writer.hxx"
#include "X3DPDFModelWG/X3DPDFModelWG_ImageHelper.hxx"

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaCore/ModelData_PMI.hxx>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace morva;
namespace fs = std::filesystem;

namespace {

// A cube of 10 mm; with `label`, a billboard text above it that the 3D view shows.
ModelData_Model LabelledCube(bool label)
{
    ModelData_Assembly root("Root");
    root.AddInstance(test::BoxPart("Cube", ModelData_Color(0.1f, 0.6f, 0.2f), 10.f), "CubeInstance");
    if (label) {
        test::AddBillboardText(root, "note", "SEE NOTE 4", ModelData_Point(30, 5, 12), 0.004f);
    }
    ModelData_Model model("cube");
    model.AddRoot(root);
    return model;
}

std::string WriteDocument(const ModelData_Model& model, const fs::path& path, bool preview)
{
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(preview);
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path.string())));
    return test::ReadBytes(path);
}

// The stored (still compressed) bytes of every image of the document.
std::vector<std::string> ImageBytes(const test::ReadBack& pdf)
{
    std::vector<std::string> images;
    for (QPDFObjectHandle object : pdf.document->getAllObjects()) {
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
            const auto data = object.getRawStreamData();
            images.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    return images;
}

TEST(X3DPDF_WriterSteps, ThePreviewShowsTheModelWithoutItsLabels)
{
    test::TempFolder folder;
    const test::ReadBack plain = test::ReadPdf(WriteDocument(LabelledCube(false), folder.File("plain.pdf"), true));
    const test::ReadBack labelled = test::ReadPdf(WriteDocument(LabelledCube(true), folder.File("labels.pdf"), true));
    const std::vector<std::string> plainImages = ImageBytes(plain), labelledImages = ImageBytes(labelled);
    ASSERT_EQ(plainImages.size(), 1u);
    ASSERT_EQ(labelledImages.size(), 1u);
    // The labels are in the 3D stream only: the poster is the same picture.
    EXPECT_TRUE(plainImages[0] == labelledImages[0]) << "the preview of the labelled model differs";
}

TEST(X3DPDF_WriterSteps, TheThreeDStreamAndItsScriptAreFlateCompressed)
{
    test::TempFolder folder;
    const test::ReadBack pdf = test::ReadPdf(WriteDocument(LabelledCube(true), folder.File("flate.pdf"), false));
    QPDFObjectHandle page = QPDFPageDocumentHelper(*pdf.document).getAllPages().at(0).getObjectHandle();
    QPDFObjectHandle stream = page.getKey("/Annots").getArrayItem(0).getKey("/3DD");
    ASSERT_TRUE(stream.isStream());
    QPDFObjectHandle script = stream.getDict().getKey("/OnInstantiate");
    ASSERT_TRUE(script.isStream());
    for (QPDFObjectHandle s : {stream, script}) {
        EXPECT_TRUE(s.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"))
            << s.getDict().getKey("/Filter").unparse();
        const auto raw = s.getRawStreamData();
        const auto plain = s.getStreamData(qpdf_dl_all);
        EXPECT_LT(raw->getSize(), plain->getSize());
    }
    const auto u3d = stream.getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u3d->getBuffer()), 4), std::string("U3D\0", 4));
}

TEST(X3DPDF_WriterSteps, APathThatCannotTakeTheDocumentIsAFailureThatLeavesNothing)
{
    test::TempFolder folder;
    X3DPDF_Writer writer;
    writer.Parameters().SetGeneratePreview(false);
    ASSERT_TRUE(writer.Transfer(LabelledCube(false)));
    // The path is a folder with a file in it: the finished document cannot be moved there.
    const fs::path target = folder.File("taken.pdf");
    fs::create_directory(target);
    test::WriteBytes(target / "keep.txt", "kept");

    bool written = false;
    try {
        written = writer.WriteFile(Base_UTF16String(target.string()));
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(test::ReadBytes(target / "keep.txt"), "kept");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.File(""))) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"taken.pdf"}) << "a half-written document was left behind";
}

TEST(X3DPDF_WriterSteps, ThePreviewKeepsAColouredBackground)
{
    // Red and blue apart, so that a swap of the two shows; the corners are background.
    const ModelData_Color orange(1.f, 0.5f, 0.f);
    ModelData_Model model;
    model.AddRoot(test::BoxPart("Cube", ModelData_Color(0.1f, 0.6f, 0.2f)));
    const std::string jpeg = internal::GeneratePreviewData(
        model, 64, 48, Base_ProgressStatus(), ModelData_RM_Any, ModelPrs_DM_Shaded, ModelPrs_CPT_Orthographic,
        ModelPrs_CMT_Front, orange);
    ASSERT_FALSE(jpeg.empty());

    Pl_Buffer pixels("pixels");
    Pl_DCT decoder("decode", &pixels);
    decoder.write(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    decoder.finish();
    const std::unique_ptr<Buffer> buffer(pixels.getBuffer());
    ASSERT_EQ(buffer->getSize(), std::size_t(64) * 48 * 3);
    for (const auto& corner : {std::pair<int, int>{1, 1}, {62, 1}, {1, 46}, {62, 46}}) {
        const unsigned char* c = buffer->getBuffer() + (std::size_t(corner.second) * 64 + corner.first) * 3;
        EXPECT_NEAR(c[0], 255, 8) << corner.first << ", " << corner.second;
        EXPECT_NEAR(c[1], 128, 8) << corner.first << ", " << corner.second;
        EXPECT_NEAR(c[2], 0, 8) << corner.first << ", " << corner.second;
    }
}

} // namespace
