// The 3D PDF reader settings: defaults, sharing between handles, and their archive form.
#include "X3DPDF/X3DPDF_ReaderParameters.hxx"
#include "X3DPDF/X3DPDF_ReaderParametersImpl.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3D_ReaderParameters.hxx>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace morva;
using morva::internal::X3DPDF_ReaderParametersImpl;

namespace {

// Every common field changed from the core's default.
void ChangeEveryField(Base_ReaderParametersImpl& p)
{
    // The flags are toggled from their current values, so they differ from the defaults only when
    // p is freshly constructed. A second call on the same object would turn them back.
    p.myReadNormals = !p.myReadNormals;
    p.myReadVertexColors = !p.myReadVertexColors;
    p.myReadAppearances = !p.myReadAppearances;
    p.myReadNames = !p.myReadNames;
    p.myReadPolylines = !p.myReadPolylines;
    p.myReadPMI = !p.myReadPMI;
    p.mySkipEmptyParts = !p.mySkipEmptyParts;
    // The scale, tolerance and unit are set outright, so they count as changed only while the
    // core's defaults are other values.
    p.myScale = 25.4;
    p.myPositionTolerance = 1e-5;
    p.myLengthUnit = Base_LU_Feet;
    p.myStrict = !p.myStrict;
}

// Non-fatal checks, so one run reports each field that differs. A field added to the common object
// needs a line here and in ChangeEveryField, or the archive tests cannot notice its loss.
void ExpectSameFields(const Base_ReaderParametersImpl& a, const Base_ReaderParametersImpl& b)
{
    EXPECT_EQ(a.myReadNormals, b.myReadNormals);
    EXPECT_EQ(a.myReadVertexColors, b.myReadVertexColors);
    EXPECT_EQ(a.myReadAppearances, b.myReadAppearances);
    EXPECT_EQ(a.myReadNames, b.myReadNames);
    EXPECT_EQ(a.myReadPolylines, b.myReadPolylines);
    EXPECT_EQ(a.myReadPMI, b.myReadPMI);
    EXPECT_EQ(a.mySkipEmptyParts, b.mySkipEmptyParts);
    EXPECT_EQ(a.myScale, b.myScale);
    EXPECT_EQ(a.myPositionTolerance, b.myPositionTolerance);
    EXPECT_EQ(a.myLengthUnit, b.myLengthUnit);
    EXPECT_EQ(a.myStrict, b.myStrict);
}

// T is the static type of the argument: a derived object passed through a base reference is saved
// as the base part alone.
template <typename T>
std::string Saved(const T& object)
{
    std::ostringstream stream;
    {
        // The inner scope destroys the archive before the string is taken, so that whatever the
        // archive still has buffered reaches the stream first.
        boost::archive::binary_oarchive archive(stream);
        archive << object;
    }
    return stream.str();
}

TEST(X3DPDFReaderParameters, DefaultsAreTheCoresWithMetres)
{
    const X3DPDF_ReaderParameters parameters;
    EXPECT_EQ(parameters.LengthUnit(), Base_LU_Meters);
    // Fatal, because the pointer is dereferenced below. The cast also yields null for a handle
    // without an object.
    ASSERT_NE(dynamic_cast<X3DPDF_ReaderParametersImpl*>(parameters.Impl()), nullptr);

    Base_ReaderParametersImpl core;
    core.myLengthUnit = Base_LU_Meters;
    ExpectSameFields(*parameters.Impl(), core);
}

TEST(X3DPDFReaderParameters, CopiesShareOneObject)
{
    X3DPDF_ReaderParameters first;
    X3DPDF_ReaderParameters copy = first;
    copy.SetLengthUnit(Base_LU_Inches);
    EXPECT_EQ(first.LengthUnit(), Base_LU_Inches);
    EXPECT_EQ(first.Impl(), copy.Impl());

    // A handle made from the common base shares as well; other readers' settings are refused.
    const Base_ReaderParameters& base = first;
    const X3DPDF_ReaderParameters fromBase(base);
    EXPECT_EQ(fromBase.Impl(), first.Impl());
    EXPECT_THROW(X3DPDF_ReaderParameters{U3D_ReaderParameters()}, BaseError_InvalidArgument);
    EXPECT_THROW(X3DPDF_ReaderParameters{Base_ReaderParameters()}, BaseError_InvalidArgument);
}

TEST(X3DPDFReaderParameters, ArchiveRoundTripKeepsEveryField)
{
    X3DPDF_ReaderParametersImpl saved;
    ChangeEveryField(saved);
    std::istringstream stream(Saved(saved));
    // Starts at the defaults, while the saved object differs from them: a field left out of the
    // archive would keep its default and fail the comparison.
    X3DPDF_ReaderParametersImpl loaded;
    {
        boost::archive::binary_iarchive archive(stream);
        archive >> loaded;
    }
    ExpectSameFields(loaded, saved);
}

TEST(X3DPDFReaderParameters, ArchiveHoldsOnlyClassInformationAndTheCommonPart)
{
    X3DPDF_ReaderParametersImpl derived;
    ChangeEveryField(derived);
    // Same object, but the reference type makes Saved pick the base class's serialization.
    const Base_ReaderParametersImpl& base = derived;
    const std::string withDerived = Saved(derived);
    const std::string baseOnly = Saved(base);
    // header, the derived class's information (tracking byte, 4-byte version), then exactly
    // what the common part alone gives after the header
    const std::size_t header = 40;
    // Five extra bytes: one for tracking and four for the version.
    ASSERT_EQ(withDerived.size(), baseOnly.size() + 5);
    EXPECT_EQ(withDerived.substr(header, 5), std::string("\0\0\0\0\0", 5));
    EXPECT_EQ(withDerived.substr(header + 5), baseOnly.substr(header));
}

TEST(X3DPDFReaderParameters, ANewerClassVersionIsRefused)
{
    std::string bytes = Saved(X3DPDF_ReaderParametersImpl());
    // Offset 40 is the tracking byte, so 41 is the first version byte. On a little-endian machine
    // this turns version 0 into 1, higher than the class supports.
    bytes[40 + 1] = 1; // the derived class's version
    std::istringstream stream(bytes);
    boost::archive::binary_iarchive archive(stream);
    X3DPDF_ReaderParametersImpl loaded;
    try {
        archive >> loaded;
        // Reached only if the load succeeds; an exception of another type escapes the handler and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const boost::archive::archive_exception& e) {
        EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_class_version);
        EXPECT_STREQ(e.what(), "class version class morva::internal::X3DPDF_ReaderParametersImpl");
    }
}

} // namespace
