// The U3D and PRC conversions: their results and what they do to the parameters given.
#include "ReadTestSupport.hxx"

#include "reading/X3DPDFRM_Parser.hxx"
#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3D_ReaderParameters.hxx>

#include <gtest/gtest.h>

using namespace morva;
using namespace morva::internal;
using morva::testsupport::TempFolder;

namespace {

// Runs the U3D and PRC conversions twice on one parsed model and compares the two results. Parsed
// takes the wanted model type out of the parser's result, and ChangeFields gives the parameters
// recognisable values. The U3D conversion has to overwrite these with its reader's defaults, while
// the PRC conversion has to leave them as they are. Either way, each call returns a new model with
// the same triangles and keeps no handle to its input.
template <typename Model>
std::shared_ptr<Model> Parsed(const std::string& path)
{
    X3DPDFRM_Parser parser;
    const X3DPDFRM_ParsedContent content = parser.Parse(Base_UTF16String(path));
    // Given a pointer, boost::get returns null when the content is of another type, where the
    // reference form would throw.
    const auto* model = boost::get<std::shared_ptr<Model>>(&content);
    // The parser and its content end with this function, which leaves the caller with the only
    // handle. The checks of use_count() rely on that.
    return model ? *model : nullptr;
}

// The PRC test compares with these same values, so a change here has to be made there too.
void ChangeFields(Base_ReaderParametersImpl& p)
{
    p.myReadNormals = false;
    p.myScale = 7.0;
    p.myLengthUnit = Base_LU_Feet;
    p.myStrict = true;
}

TEST(X3DPDFReaderHelper, U3DConversionTakesTheU3DReadersDefaults)
{
    TempFolder folder;
    ModelData_Part part("P");
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    ModelData_Model written;
    written.AddRoot(part);
    const auto path = folder.File("one.pdf");
    test::WriteModelPdf(written, path);
    const std::shared_ptr<U3DBase_Model> parsed = Parsed<U3DBase_Model>(path.string());
    ASSERT_TRUE(parsed);

    Base_ReaderParametersImpl parameters;
    ChangeFields(parameters);
    const ModelData_Model first = X3DPDF_ReaderHelper::U3DTransfer(parsed, parameters);
    const U3D_ReaderParameters defaults;
    // A reference into `defaults`, which therefore has to live until the last comparison.
    const Base_ReaderParametersImpl& d = *defaults.Impl();
    EXPECT_EQ(parameters.myReadNormals, d.myReadNormals);
    EXPECT_EQ(parameters.myScale, d.myScale);
    EXPECT_EQ(parameters.myLengthUnit, d.myLengthUnit);
    EXPECT_EQ(parameters.myStrict, d.myStrict);

    const ModelData_Model second = X3DPDF_ReaderHelper::U3DTransfer(parsed, parameters);
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_TRUE(first.Name().IsEmpty());
    // IsSameAs asks whether both are the same model, not whether they are equal. The contents are
    // compared on the next line.
    EXPECT_FALSE(first.IsSameAs(second));
    EXPECT_EQ(test::Summarize(first).partTriangles, test::Summarize(second).partTriangles);
    EXPECT_EQ(parsed.use_count(), 1); // the conversions hold no handle to the parsed model
}

TEST(X3DPDFReaderHelper, PRCConversionLeavesTheParametersAlone)
{
    MORVA_SAMPLE_OR_SKIP(path, "pdf/prc-annotations/cube_tess_3dannot.pdf");
    const std::shared_ptr<PRCBase_Model> parsed = Parsed<PRCBase_Model>(path);
    ASSERT_TRUE(parsed);

    Base_ReaderParametersImpl parameters;
    ChangeFields(parameters);
    const ModelData_Model first = X3DPDF_ReaderHelper::PRCTransfer(parsed, parameters);
    EXPECT_FALSE(parameters.myReadNormals);
    EXPECT_EQ(parameters.myScale, 7.0);
    EXPECT_EQ(parameters.myLengthUnit, Base_LU_Feet);
    EXPECT_TRUE(parameters.myStrict);

    const ModelData_Model second = X3DPDF_ReaderHelper::PRCTransfer(parsed, parameters);
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_TRUE(first.Name().IsEmpty());
    EXPECT_FALSE(first.IsSameAs(second));
    EXPECT_EQ(test::Summarize(first).triangleOccurrences, test::Summarize(second).triangleOccurrences);
    EXPECT_EQ(parsed.use_count(), 1);
}

} // namespace
