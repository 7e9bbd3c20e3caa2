// Tests of the 3D PDF writer settings: defaults, sharing through handles, the page table.
#include "X3DPDF/X3DPDF_WriterParameters.hxx"
#include "X3DPDF/X3DPDF_WriterParametersImpl.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <gtest/gtest.h>

#include <utility>

namespace morva {
namespace {

using internal::X3DPDF_PageSize;
using internal::X3DPDF_WriterParametersImpl;
using PaperSize = X3DPDF_WriterParameters::PaperSizeType;
using Orientation = X3DPDF_WriterParameters::PaperOrientationType;

// The handle, not the settings object, brings in length unit 2: a directly built object is
// expected to keep the core's unit in the next test.
TEST(X3DPDFWriterParameters, NewHandleHasTheDocumentDefaultsAndMetres)
{
    const X3DPDF_WriterParameters parameters;
    // The bare 4 pins the number and the next line ties it to A4, so renumbering the enumeration
    // fails here.
    EXPECT_EQ(parameters.PaperSize(), 4);
    EXPECT_EQ(parameters.PaperSize(), X3DPDF_WriterParameters::A4);
    EXPECT_EQ(parameters.PaperOrientation(), 0);
    EXPECT_TRUE(parameters.GeneratePreview());
    EXPECT_TRUE(parameters.AddWatermark());
    EXPECT_EQ(static_cast<int>(parameters.LengthUnit()), 2);

    // The rest of the common settings keep the core's defaults.
    const Base_WriterParametersImpl coreDefaults;
    // Compared with a fresh core object instead of literals, so a changed core default needs no
    // edit here.
    EXPECT_EQ(parameters.WriteNormals(), coreDefaults.myWriteNormals);
    EXPECT_EQ(parameters.Scale(), coreDefaults.myScale);
    EXPECT_NE(dynamic_cast<X3DPDF_WriterParametersImpl*>(parameters.Impl()), nullptr);
}

TEST(X3DPDFWriterParameters, ImplementationObjectKeepsTheCoresLengthUnit)
{
    const X3DPDF_WriterParametersImpl impl;
    EXPECT_EQ(impl.myLengthUnit, Base_WriterParametersImpl().myLengthUnit);
    EXPECT_EQ(impl.myPaperSize, X3DPDF_WriterParameters::A4);
    EXPECT_EQ(impl.myPaperOrientation, X3DPDF_WriterParameters::Landscape);
    EXPECT_TRUE(impl.myGeneratePreview);
    EXPECT_TRUE(impl.myAddWatermark);
}

TEST(X3DPDFWriterParameters, CopiesShareOneObject)
{
    X3DPDF_WriterParameters first;
    X3DPDF_WriterParameters copy = first;
    X3DPDF_WriterParameters assigned;
    // The assigned handle already had its own settings object and gives it up for the one of
    // first.
    assigned = first;
    EXPECT_EQ(copy.Impl(), first.Impl());
    EXPECT_EQ(assigned.Impl(), first.Impl());

    // Changes go in through two handles and are read through the third, which a deep copy would
    // fail. The page and flag values differ from the defaults (A1 against A4, false against true),
    // so untouched settings cannot pass.
    copy.SetPaperSize(X3DPDF_WriterParameters::A1);
    copy.SetPaperOrientation(X3DPDF_WriterParameters::Portrait);
    assigned.SetGeneratePreview(false);
    assigned.SetAddWatermark(false);
    copy.SetLengthUnit(Base_LU_Inches);
    EXPECT_EQ(first.PaperSize(), X3DPDF_WriterParameters::A1);
    EXPECT_EQ(first.PaperOrientation(), X3DPDF_WriterParameters::Portrait);
    EXPECT_FALSE(first.GeneratePreview());
    EXPECT_FALSE(first.AddWatermark());
    EXPECT_EQ(first.LengthUnit(), Base_LU_Inches);

    // Separately made handles do not share.
    const X3DPDF_WriterParameters other;
    EXPECT_NE(other.Impl(), first.Impl());
    EXPECT_EQ(other.PaperSize(), X3DPDF_WriterParameters::A4);
}

TEST(X3DPDFWriterParameters, AMoveHandsTheObjectOverAndLeavesDefaults)
{
    X3DPDF_WriterParameters source;
    source.SetPaperSize(X3DPDF_WriterParameters::A2);
    // This pointer only identifies the object and owns nothing. The object lives on because some
    // handle holds it at every moment, passing from source to target and back at the end of each
    // round.
    const auto* object = source.Impl();
    for (bool assign : {false, true}) {
        SCOPED_TRACE(assign ? "move assignment" : "move construction");
        X3DPDF_WriterParameters target;
        if (assign) {
            target = std::move(source);
        } else {
            // The constructed handle ends with this block. Copying it to target keeps the object
            // alive, so the checks below serve both rounds.
            X3DPDF_WriterParameters constructed(std::move(source));
            target = constructed;
        }
        EXPECT_EQ(target.Impl(), object);
        EXPECT_EQ(target.PaperSize(), X3DPDF_WriterParameters::A2);
        // The source holds a settings object of its own with the defaults, and can be used.
        ASSERT_NE(source.Impl(), nullptr);
        EXPECT_NE(source.Impl(), object);
        EXPECT_NE(dynamic_cast<X3DPDF_WriterParametersImpl*>(source.Impl()), nullptr);
        EXPECT_EQ(source.PaperSize(), X3DPDF_WriterParameters::A4);
        EXPECT_EQ(static_cast<int>(source.LengthUnit()), 2);
        // A change made through the emptied source must not show in target, which proves the two
        // objects are separate.
        source.SetAddWatermark(false);
        EXPECT_TRUE(target.AddWatermark());
        source = target; // back to the moved object for the next round
    }
}

TEST(X3DPDFWriterParameters, ValuesOutsideTheEnumerationsAreStoredUnchanged)
{
    X3DPDF_WriterParameters parameters;
    // The setters neither clamp nor reject. 5 is the first number past A4, and the page table
    // answers it with a 0 by 0 page.
    for (std::int32_t value : {9, -1, 5, 1000}) {
        parameters.SetPaperSize(static_cast<PaperSize>(value));
        EXPECT_EQ(parameters.PaperSize(), value);
        parameters.SetPaperOrientation(static_cast<Orientation>(value));
        EXPECT_EQ(parameters.PaperOrientation(), value);
    }
}

TEST(X3DPDFWriterParameters, SharingFromTheCommonHandleNeedsThreeDPdfSettings)
{
    X3DPDF_WriterParameters original;
    // Going through a reference to the base type picks the constructor that takes the common
    // handle, instead of the copy constructor.
    const Base_WriterParameters& common = original;
    X3DPDF_WriterParameters shared(common);
    EXPECT_EQ(shared.Impl(), original.Impl());
    shared.SetPaperSize(X3DPDF_WriterParameters::A0);
    EXPECT_EQ(original.PaperSize(), X3DPDF_WriterParameters::A0);

    const Base_WriterParameters foreign;
    // The braces matter: with parentheses the statement would declare a new variable called
    // foreign, and nothing would be thrown.
    EXPECT_THROW(X3DPDF_WriterParameters{foreign}, BaseError_InvalidArgument);
}

TEST(X3DPDFWriterParameters, PageTableGivesLandscapeSheetsInPoints)
{
    // Sizes are tenths of an inch times 72: A4 is 11.7 by 8.3 inches, giving 842.4 by 597.6. Each
    // sheet's height is the next sheet's width. Numbers without a sheet give 0 by 0.
    const struct
    {
        std::int32_t paperSize;
        double width;
        double height;
    } rows[] = {{0, 3369.6, 2383.2}, {1, 2383.2, 1684.8}, {2, 1684.8, 1188.0}, {3, 1188.0, 842.4},
                {4, 842.4, 597.6},   {5, 0.0, 0.0},       {-1, 0.0, 0.0},      {9, 0.0, 0.0}};
    for (const auto& row : rows) {
        const X3DPDF_PageSize page =
            X3DPDF_WriterParametersImpl::PageSizeOf(static_cast<PaperSize>(row.paperSize));
        // The comparison is exact, so a table computed another way could fail by a last-bit
        // difference.
        EXPECT_EQ(page.Width, row.width) << row.paperSize;
        EXPECT_EQ(page.Height, row.height) << row.paperSize;
    }
}

TEST(X3DPDFWriterParameters, OnlyPortraitTurnsThePage)
{
    EXPECT_EQ(X3DPDF_WriterParametersImpl::RotationOf(X3DPDF_WriterParameters::Landscape), 0);
    EXPECT_EQ(X3DPDF_WriterParametersImpl::RotationOf(X3DPDF_WriterParameters::Portrait), 90);
    // 90 is here as an orientation number, not an angle: code that passed its argument through
    // would return 90 instead of 0.
    for (std::int32_t value : {2, -1, 90}) {
        EXPECT_EQ(X3DPDF_WriterParametersImpl::RotationOf(static_cast<Orientation>(value)), 0) << value;
    }
}

} // namespace
} // namespace morva
