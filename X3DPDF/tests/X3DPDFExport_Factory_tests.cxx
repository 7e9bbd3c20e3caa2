// The converter factory as the registry sees it: the built module loaded with
// Base_ConverterRegistry, its readers, writers, recognizer, and the reader-parameter bytes.
#include "ReadTestSupport.hxx"
#include "TestReaderParameters.hxx"

#include "X3DPDF/X3DPDF_Reader.hxx"
#include "X3DPDF/X3DPDF_ReaderParameters.hxx"
#include "X3DPDF/X3DPDF_Writer.hxx"
#include "X3DPDF/X3DPDF_WriterParameters.hxx"

#include <MorvaCore/Base_ConverterRegistry.hxx>
#include <MorvaCore/Base_FileFormatRecognizer.hxx>
#include <MorvaCore/Base_Reader.hxx>
#include <MorvaCore/Base_Writer.hxx>
#include <MorvaU3D/U3D_ReaderParameters.hxx>
#include <MorvaU3D/U3D_WriterParameters.hxx>

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace morva;
using morva::testsupport::TempFolder;

namespace {

using ByteVector = Base_ConverterExportedFactory::ByteVector;

// The reference does not own the reader. On a temporary, as in AsX3DPDF(Factory().CreateReader()),
// it is good only to the end of that full expression, so tests that use a reader for longer keep
// its shared_ptr in a variable.
X3DPDF_Reader& AsX3DPDF(const std::shared_ptr<Base_Reader>& reader)
{
    auto* x3dpdf = dynamic_cast<X3DPDF_Reader*>(reader.get());
    EXPECT_NE(x3dpdf, nullptr);
    return *x3dpdf;
}

X3DPDF_Writer& AsX3DPDF(const std::shared_ptr<Base_Writer>& writer)
{
    auto* x3dpdf = dynamic_cast<X3DPDF_Writer*>(writer.get());
    EXPECT_NE(x3dpdf, nullptr);
    return *x3dpdf;
}

// The size is passed explicitly because the archive bytes are full of zeros, at which a plain C
// string would end.
std::string Text(const ByteVector& bytes) { return std::string(bytes.data(), bytes.size()); }

// Each test gets a new fixture, and with it a registry and a factory of its own. Tests change the
// factory's parameters freely and rely on the next test starting from the defaults again.
class X3DPDFExportFactory : public ::testing::Test
{
protected:
    void SetUp() override { myFactory = &myRegistry.LoadModule(Base_UTF16String(MORVA_X3DPDF_LIBRARY)); }

    Base_ConverterExportedFactory& Factory() { return *myFactory; }

    // The bytes of parameters whose every common field differs from the defaults.
    ByteVector ChangedBytes()
    {
        // The bytes come from a separate parameters object, so the factory's own parameters stay
        // at their defaults. The length unit serves as the marker in later tests: inches in these
        // bytes, metres in an untouched factory.
        ByteVector bytes;
        EXPECT_TRUE(Factory().SerializeReaderParameters(test::ChangedReaderParameters(), bytes));
        return bytes;
    }

    // The serialization library's message for `bytes`, or "" when they are read.
    std::string ErrorOf(const std::string& bytes)
    {
        try {
            // The returned flag is dropped, so bytes refused with false also give "". Tests of a
            // refusal call DeserializeReaderParameters themselves. Exceptions other than the
            // archive's pass through and fail the test.
            Factory().DeserializeReaderParameters(bytes.data(), bytes.size());
        } catch (const boost::archive::archive_exception& e) {
            return e.what();
        }
        return std::string();
    }

    Base_ConverterRegistry myRegistry;
    Base_ConverterExportedFactory* myFactory = nullptr;
};

TEST_F(X3DPDFExportFactory, EveryFactoryHasParametersOfItsOwn)
{
    // Loading the same library a second time must give a second factory, not the first one again;
    // otherwise the checks below would compare an object with itself.
    Base_ConverterExportedFactory& second = myRegistry.LoadModule(Base_UTF16String(MORVA_X3DPDF_LIBRARY));
    ASSERT_NE(&second, &Factory());
    // The reader dies at the end of this statement, but the unit stays set, because the reader
    // only shares the parameters that the factory holds. The same goes for the writer on the next
    // line.
    AsX3DPDF(Factory().CreateReader()).Parameters().SetLengthUnit(Base_LU_Feet);
    AsX3DPDF(Factory().CreateWriter()).Parameters().SetPaperSize(X3DPDF_WriterParameters::A0);
    EXPECT_EQ(AsX3DPDF(second.CreateReader()).Parameters().LengthUnit(), Base_LU_Meters);
    EXPECT_EQ(AsX3DPDF(second.CreateWriter()).Parameters().PaperSize(), X3DPDF_WriterParameters::A4);
}

TEST_F(X3DPDFExportFactory, ReadersAndWritersShareTheFactorysParameters)
{
    const std::shared_ptr<Base_Reader> first = Factory().CreateReader();
    const std::shared_ptr<Base_Reader> second = Factory().CreateReader();
    ASSERT_NE(first, second);
    EXPECT_EQ(AsX3DPDF(first).Parameters().LengthUnit(), Base_LU_Meters);
    // The change made through one reader must show both in a reader that already exists and in one
    // created afterwards.
    AsX3DPDF(first).Parameters().SetLengthUnit(Base_LU_Yards);
    EXPECT_EQ(AsX3DPDF(second).Parameters().LengthUnit(), Base_LU_Yards);
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().LengthUnit(), Base_LU_Yards);

    const std::shared_ptr<Base_Writer> writer = Factory().CreateWriter();
    // This reference is reached through `writer`, which therefore stays alive in a variable while
    // the defaults are checked.
    const X3DPDF_WriterParameters& defaults = AsX3DPDF(writer).Parameters();
    EXPECT_EQ(defaults.PaperSize(), X3DPDF_WriterParameters::A4);
    EXPECT_EQ(defaults.PaperOrientation(), X3DPDF_WriterParameters::Landscape);
    EXPECT_TRUE(defaults.GeneratePreview());
    EXPECT_TRUE(defaults.AddWatermark());
    EXPECT_EQ(defaults.LengthUnit(), Base_LU_Meters);
    AsX3DPDF(writer).Parameters().SetAddWatermark(false);
    EXPECT_FALSE(AsX3DPDF(Factory().CreateWriter()).Parameters().AddWatermark());
}

TEST_F(X3DPDFExportFactory, TakesOnlyParametersOfItsOwnFormat)
{
    const std::shared_ptr<Base_Reader> before = Factory().CreateReader();
    X3DPDF_ReaderParameters mine;
    mine.SetLengthUnit(Base_LU_Kilometers);
    ASSERT_TRUE(Factory().SetReaderParameters(mine));
    // Setting parameters makes the factory hold another object and leaves the former one
    // unchanged. A reader created earlier keeps metres, while one created later shares the very
    // object behind `mine`. Reading bytes works the other way: it changes the shared object in
    // place.
    EXPECT_EQ(AsX3DPDF(before).Parameters().LengthUnit(), Base_LU_Meters);
    const std::shared_ptr<Base_Reader> after = Factory().CreateReader();
    EXPECT_EQ(AsX3DPDF(after).Parameters().Impl(), mine.Impl());

    // Both another format's parameters and the plain base type are refused. The pointer comparison
    // after them shows that a refusal leaves the same object in place, not merely equal values.
    EXPECT_FALSE(Factory().SetReaderParameters(U3D_ReaderParameters()));
    EXPECT_FALSE(Factory().SetReaderParameters(Base_ReaderParameters()));
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().Impl(), mine.Impl());

    X3DPDF_WriterParameters writerParameters;
    writerParameters.SetPaperSize(X3DPDF_WriterParameters::A2);
    ASSERT_TRUE(Factory().SetWriterParameters(writerParameters));
    EXPECT_FALSE(Factory().SetWriterParameters(U3D_WriterParameters()));
    EXPECT_FALSE(Factory().SetWriterParameters(Base_WriterParameters()));
    EXPECT_EQ(AsX3DPDF(Factory().CreateWriter()).Parameters().PaperSize(), X3DPDF_WriterParameters::A2);
}

TEST_F(X3DPDFExportFactory, RecognisesPdfFilesByTheirExtension)
{
    // No such files exist, so the decision rests on the name alone, and the upper-case extension
    // shows that letter case does not count.
    for (const char* path : {"model.pdf", "/some/folder/Model.PDF"}) {
        EXPECT_TRUE(Factory().RecognizeFileToRead(Base_UTF16String(path))) << path;
        EXPECT_TRUE(Factory().RecognizeFileToWrite(Base_UTF16String(path))) << path;
    }
    // Only the last extension counts, so "model.pdf.u3d" is no PDF, and "pdf" without a dot has no
    // extension at all.
    for (const char* path : {"model.u3d", "model.pdf.u3d", "pdf"}) {
        EXPECT_FALSE(Factory().RecognizeFileToRead(Base_UTF16String(path))) << path;
        EXPECT_FALSE(Factory().RecognizeFileToWrite(Base_UTF16String(path))) << path;
    }
    EXPECT_EQ(myRegistry.FindToRead(Base_UTF16String("a.pdf")), &Factory());

    const std::shared_ptr<Base_FileFormatRecognizer> first = Factory().CreateFileFormatRecognizer();
    const std::shared_ptr<Base_FileFormatRecognizer> second = Factory().CreateFileFormatRecognizer();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    for (const auto& list : {first->ExtensionsToRead(), first->ExtensionsToWrite()}) {
        // This check must stop the test when it fails, since the next line reads the first
        // element.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(std::string(list[0].c_str()), ".pdf");
    }
}

TEST_F(X3DPDFExportFactory, WritesAndReadsThroughTheRegistry)
{
    X3DPDF_WriterParameters quick;
    // Without a preview the writer has less to do, and the preview plays no part in what is read
    // back.
    quick.SetGeneratePreview(false);
    ASSERT_TRUE(Factory().SetWriterParameters(quick));

    ModelData_Part part("Wedge");
    // Twelve coordinates make 4 vertices and twelve indices make 4 triangles, the faces of a
    // tetrahedron. That is the 4 expected after the round trip.
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3})));
    ModelData_Model model;
    model.AddRoot(part);

    TempFolder folder;
    const Base_UTF16String path(folder.File("through-registry.pdf").string());
    // The file is not written yet, so the registry has to choose by the path. The only module
    // loaded into it is the fixture's, which is how the quick parameters reach this writer.
    Base_ConverterExportedFactory* writing = myRegistry.FindToWrite(path);
    ASSERT_NE(writing, nullptr);
    const std::shared_ptr<Base_Writer> writer = writing->CreateWriter();
    // The two directions run in opposite order: a writer takes the model first and then writes the
    // file, while a reader reads the file first and then hands over the model.
    ASSERT_TRUE(writer->Transfer(model));
    ASSERT_TRUE(writer->WriteFile(path));

    const std::shared_ptr<Base_Reader> reader = myRegistry.FindToRead(path)->CreateReader();
    ASSERT_TRUE(reader->ReadFile(path));
    ModelData_Model back;
    ASSERT_TRUE(reader->Transfer(back));
    EXPECT_EQ(test::Summarize(back).triangleOccurrences, 4u);
}

// The bytes: Boost binary archive header as on 64-bit Windows, the class name, class
// information of both classes, then the common fields.
TEST_F(X3DPDFExportFactory, ParameterBytesFollowTheArchiveLayout)
{
    const X3DPDF_ReaderParameters parameters;
    ByteVector bytes;
    ASSERT_TRUE(Factory().SerializeReaderParameters(parameters, bytes));

    std::string expected;
    // Lengths are 64-bit with the low byte first: 0x16 is 22, the size of the signature that
    // follows. The explicit count in these calls keeps the zeros inside the literals.
    expected.append("\x16\0\0\0\0\0\0\0", 8);
    expected.append("serialization::archive");
    expected.append("\x14\0", 2);         // library version 20
    // The size of long is recorded as 4 although it is 8 on 64-bit Linux, so these values are
    // written out and not taken from sizeof.
    expected.append("\x04\x04\x04\x08", 4); // int, long, float, double
    expected.append("\x01\0\0\0", 4);       // byte order
    // 0x32 is 50, the length of the class name below, which starts at offset 48 and ends before
    // offset 98.
    expected.append("\x32\0\0\0\0\0\0\0", 8);
    expected.append("class morva::internal::X3DPDF_ReaderParametersImpl");
    expected.append(std::string("\0\0\0\0\0", 5)); // X3DPDF_ReaderParametersImpl: not tracked, version 0
    expected.append(std::string("\0\0\0\0\0", 5)); // Base_ReaderParametersImpl: the same
    // 8 + 22 + 2 + 4 + 4 + 8 + 50 + 5 + 5 = 108. The later tests patch bytes by fixed offsets into
    // this header, such as 30 for the library version and 99 for the class version, so a change of
    // layout has to be carried over to them.
    ASSERT_EQ(expected.size(), 108u);

    // The common fields in the order of the core's serialize: seven bools, two doubles, the
    // 32-bit length unit and one bool.
    const Base_ReaderParametersImpl& p = *parameters.Impl();
    for (bool b : {p.myReadNormals, p.myReadVertexColors, p.myReadAppearances, p.myReadNames, p.myReadPolylines,
                   p.myReadPMI, p.mySkipEmptyParts}) {
        expected.push_back(b ? 1 : 0);
    }
    for (double d : {p.myScale, p.myPositionTolerance}) {
        char raw[8];
        std::memcpy(raw, &d, 8);
        expected.append(raw, 8);
    }
    // The default unit, metres, is stored as the number 2. Writing it as a literal pins the stored
    // value, so renumbering the enumeration would fail here. With the last flag the whole comes to
    // 108 + 7 + 16 + 4 + 1 = 136 bytes.
    expected.append("\x02\0\0\0", 4);
    expected.push_back(p.myStrict ? 1 : 0);
    EXPECT_EQ(Text(bytes), expected);

    // The same bytes every time, and the former content of the output is gone.
    ByteVector again(1000, 'x');
    ASSERT_TRUE(Factory().SerializeReaderParameters(parameters, again));
    EXPECT_EQ(Text(again), Text(bytes));
}

TEST_F(X3DPDFExportFactory, ReadBytesChangeTheSharedParametersInPlace)
{
    const std::shared_ptr<Base_Reader> before = Factory().CreateReader();
    const ByteVector bytes = ChangedBytes();
    // `before` was created ahead of this call and must still see the new values, because reading
    // fills the object that existing readers share.
    ASSERT_TRUE(Factory().DeserializeReaderParameters(bytes.data(), bytes.size()));

    const Base_ReaderParametersImpl& p = *AsX3DPDF(before).Parameters().Impl();
    EXPECT_FALSE(p.myReadNormals);
    // ChangedReaderParameters leaves this field at its default of true. Standing between changed
    // flags, it shows that each byte lands in its own field.
    EXPECT_TRUE(p.myReadVertexColors);
    EXPECT_FALSE(p.myReadPMI);
    EXPECT_TRUE(p.mySkipEmptyParts);
    // 0.5 and 0.25 are exact in binary and the archive stores the raw eight bytes, so exact
    // comparison is right here.
    EXPECT_EQ(p.myScale, 0.5);
    EXPECT_EQ(p.myPositionTolerance, 0.25);
    EXPECT_EQ(p.myLengthUnit, Base_LU_Inches);
    EXPECT_TRUE(p.myStrict);
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().Impl(), &p);

    // Bytes after the object are ignored.
    std::string longer = Text(ChangedBytes()) + "trailing bytes";
    EXPECT_TRUE(Factory().DeserializeReaderParameters(longer.data(), longer.size()));
}

TEST_F(X3DPDFExportFactory, DamagedBytesRaiseTheArchiveErrorsAndChangeNothing)
{
    const std::string good = Text(ChangedBytes());
    // Replaces as many bytes as it is given, so the total length and the offsets of everything
    // behind the patch stay the same.
    const auto patched = [&good](std::size_t offset, const std::string& replacement) {
        std::string bytes = good;
        bytes.replace(offset, replacement.size(), replacement);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Offsets used: 0 signature length, 8 signature, 30 library version, 32 to 35 type sizes, 36
    // byte order, 40 class name length, 99 low byte of the class version, after the tracking byte
    // at 98. The two oversized lengths must end in an archive error, not in an attempt to allocate
    // that much.
    const std::vector<Case> cases = {
        {"no bytes", "", "input stream error"},
        {"signature length 21", patched(0, "\x15"), "invalid signature"},
        {"a huge signature length", patched(0, std::string(8, '\xff')), "invalid signature"},
        {"another signature", patched(8, "S"), "invalid signature"},
        {"library version 21", patched(30, "\x15"), "unsupported version"},
        {"size of int 8", patched(32, "\x08"), "incompatible native format - size of int"},
        {"size of long 8", patched(33, "\x08"), "incompatible native format - size of long"},
        {"size of float 8", patched(34, "\x08"), "incompatible native format - size of float"},
        {"size of double 4", patched(35, "\x04"), "incompatible native format - size of double"},
        {"big-endian", patched(36, std::string("\0\0\0\x01", 4)), "incompatible native format - endian setting"},
        {"a class name longer than the bytes", patched(40, std::string(8, '\x7f')), "input stream error"},
        {"class version 1", patched(99, "\x01"), "class version class morva::internal::X3DPDF_ReaderParametersImpl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.bytes), c.message);
        EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().LengthUnit(), Base_LU_Meters);
    }

    // Cut anywhere: the bytes end inside an item, except right after the signature, where
    // the missing version counts as one above every known version.
    for (std::size_t length = 1; length < good.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        // 30 is 8 length bytes plus 22 signature bytes. At 31 one byte of the version is there,
        // and the cut counts as an ordinary read error.
        EXPECT_EQ(ErrorOf(good.substr(0, length)), length == 30 ? "unsupported version" : "input stream error");
    }
    // One check after the loop is enough, since a change made at any cut would remain. The longest
    // cut, 135 of 136 bytes, lacks only the last flag and still contains inches, so the values
    // must not reach the shared object until all of them are read.
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().LengthUnit(), Base_LU_Meters);
}

TEST_F(X3DPDFExportFactory, BytesOfAnotherClassOrFormatAreRefused)
{
    const std::string good = Text(ChangedBytes());
    std::string otherClass = good;
    // The name starts at 48 and "class morva::internal::" takes 23 characters, so this is the X of
    // X3DPDF. The length still fits, and a readable but different name gives false instead of an
    // exception.
    otherClass[48 + 23] = 'Y'; // "class morva::internal::Y3DPDF_..."
    EXPECT_FALSE(Factory().DeserializeReaderParameters(otherClass.data(), otherClass.size()));
    // A shorter name, with the rest of the bytes after it.
    std::string shorter = good;
    // With the length cut from 50 to 5 the name reads as "class", which must be refused before the
    // remaining characters are taken for class information.
    shorter.replace(40, 8, std::string("\x05\0\0\0\0\0\0\0", 8));
    EXPECT_FALSE(Factory().DeserializeReaderParameters(shorter.data(), shorter.size()));
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().LengthUnit(), Base_LU_Meters);

    // Parameters of another format are not written, and the output is left as it was.
    ByteVector output(3, 'k');
    EXPECT_FALSE(Factory().SerializeReaderParameters(U3D_ReaderParameters(), output));
    EXPECT_EQ(Text(output), "kkk");
}

TEST_F(X3DPDFExportFactory, OlderArchiveVersionsAreRead)
{
    std::string older = Text(ChangedBytes());
    // The version takes two bytes, low byte first, and the high one at 31 is already zero. All
    // else keeps the layout of version 20, so 17 has to be read with the same field widths.
    older[30] = 17;
    EXPECT_TRUE(Factory().DeserializeReaderParameters(older.data(), older.size()));
    EXPECT_EQ(AsX3DPDF(Factory().CreateReader()).Parameters().LengthUnit(), Base_LU_Inches);
}

// Every byte of valid bytes replaced by a few values: the read either succeeds, refuses the
// class name, or raises the archive's error; nothing else, and nothing crashes. Flag bytes
// other than 0 and 1 are among them: they are refused with the archive's error.
TEST_F(X3DPDFExportFactory, AnyDamagedByteGivesAResultOrAnArchiveError)
{
    const std::string good = Text(ChangedBytes());
    // 136 offsets with 6 values each make 816 reads. Each starts from a new copy of the good
    // bytes, so only one byte is ever damaged.
    for (std::size_t offset = 0; offset < good.size(); ++offset) {
        for (const char value : {'\x00', '\x01', '\x02', '\x7f', '\x80', '\xff'}) {
            std::string bytes = good;
            bytes[offset] = value;
            try {
                // The result is ignored because both true and false are acceptable here. Reads
                // that succeed do change the factory's parameters, so no values are checked
                // afterwards.
                Factory().DeserializeReaderParameters(bytes.data(), bytes.size());
            } catch (const boost::archive::archive_exception&) {
            } catch (const std::exception& e) {
                // Reached by standard exceptions outside the archive's own, such as a failed
                // allocation. Value 0xff at offset 47, the top byte of the name length, would
                // provoke one if that length were used unchecked. The archive's exception also
                // derives from std::exception, so its handler has to come first.
                ADD_FAILURE() << "offset " << offset << ", value " << int(value) << ": " << e.what();
            }
        }
    }
}

} // namespace
