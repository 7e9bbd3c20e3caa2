// A program built against the installed package only: writes a one-part model as a
// 3D PDF into the folder given as its argument and reads it back.
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Version.hxx>
#include <X3DPDF/X3DPDF_Reader.hxx>
#include <X3DPDF/X3DPDF_Writer.hxx>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

using namespace morva;

namespace {

// A part with one triangle.
ModelData_Model OneTriangle()
{
    std::vector<float> positions = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<std::int32_t> indices = {0, 1, 2};
    ModelData_Part part("Triangle");
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet(std::move(positions), std::move(indices), std::move(normals))));
    ModelData_Model model("Consumer");
    model.AddRoot(part);
    return model;
}

int Fail(const std::string& what)
{
    std::cerr << "consumer: " << what << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return Fail("usage: consumer <folder>");
    }
    if (std::string(MORVAX3DPDF_VERSION_STRING).empty()) {
        return Fail("the version header gives no version");
    }
    const std::string path = std::string(argv[1]) + "/consumer.pdf";

    X3DPDF_Writer writer;
    writer.Parameters().SetPaperSize(X3DPDF_WriterParameters::A4);
    if (!writer.Transfer(OneTriangle()) || !writer.WriteFile(Base_UTF16String(path))) {
        return Fail("the model could not be written to " + path);
    }

    X3DPDF_Reader reader;
    ModelData_Model readBack;
    if (!reader.ReadFile(Base_UTF16String(path)) || !reader.Transfer(readBack)) {
        return Fail("the written file could not be read back: " + path);
    }
    return 0;
}
