// The C# wrapper entry points, called through the C interface that the C# proxies use:
// construction, the accessors, flag values, sharing and the null-argument report.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using ArgumentCallback = void (*)(const char* message, const char* parameter);

// The tests load the wrapper library at run time, look up its exported C functions by name and
// call them with untyped handles, as the C# proxies do. The fixture registers the error callbacks
// before a test body runs; the one for null arguments stores its message in this string, which a
// test clears before the call and reads after it. Handles that a constructor or a Parameters
// function returns belong to the caller and go to the matching delete function once. Several
// handles can share one settings object, which lives on while one of them is left.
std::string theNullMessage;
// A plain C function pointer carries no context, so the message has to go to a global. The
// assignment copies the text, which therefore need not stay valid after the callback returns.
void RecordNull(const char* message, const char*) { theNullMessage = message; }
void Ignore(const char*, const char*) {}

// The wrapper library, opened once, and its functions by name.
class CSharpEntryPoints : public ::testing::Test
{
protected:
    // A skip or a failed assertion in here keeps the test body from running, so the bodies can
    // rely on a loaded library and registered callbacks.
    void SetUp() override
    {
#ifndef MORVA_X3DPDF_CSHARP_LIBRARY
        GTEST_SKIP() << "the C# wrapper entry points are not built (MORVA_BUILD_WRAPPERS is OFF)";
#else
        // RTLD_NOW resolves the library's symbols at once, so an unresolved function fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for
        // other libraries.
        myLibrary = ::dlopen(MORVA_X3DPDF_CSHARP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(myLibrary, nullptr) << ::dlerror();
        using Register = void (*)(ArgumentCallback, ArgumentCallback, ArgumentCallback);
        // The null-argument callback is the second of the three, hence the position of RecordNull.
        Function<Register>("SWIGRegisterExceptionArgumentCallbacks_MorvaX3DPDF")(Ignore, RecordNull, Ignore);
#endif
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when the handle is still null.
        if (myLibrary) {
            ::dlclose(myLibrary);
        }
    }

    // Looks up an exported function and casts it to F. Nothing checks the signature, so F must
    // match the C function exactly. A missing name is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value.
    template <typename F>
    F Function(const char* name)
    {
        void* symbol = ::dlsym(myLibrary, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

    void* myLibrary = nullptr;
};

} // namespace

// Flags cross the C interface as unsigned integers and the paper size as an int, so the function
// types below use these instead of bool and an enumeration.
TEST_F(CSharpEntryPoints, AccessorsFlagsAndSharing)
{
    auto newParameters = Function<void* (*)()>("CSharp_morva_new_X3DPDF_WriterParameters");
    auto deleteParameters = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_WriterParameters");
    auto paperSize = Function<int (*)(void*)>("CSharp_morva_X3DPDF_WriterParameters_PaperSize");
    auto setPaperSize = Function<void (*)(void*, int)>("CSharp_morva_X3DPDF_WriterParameters_SetPaperSize");
    auto preview = Function<unsigned (*)(void*)>("CSharp_morva_X3DPDF_WriterParameters_GeneratePreview");
    auto setPreview = Function<void (*)(void*, unsigned)>("CSharp_morva_X3DPDF_WriterParameters_SetGeneratePreview");
    auto watermark = Function<unsigned (*)(void*)>("CSharp_morva_X3DPDF_WriterParameters_AddWatermark");
    auto setWatermark = Function<void (*)(void*, unsigned)>("CSharp_morva_X3DPDF_WriterParameters_SetAddWatermark");
    auto newWriter = Function<void* (*)()>("CSharp_morva_new_X3DPDF_Writer");
    auto deleteWriter = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_Writer");
    auto writerParameters = Function<void* (*)(void*)>("CSharp_morva_X3DPDF_Writer_Parameters");
    auto setWriterParameters = Function<void (*)(void*, void*)>("CSharp_morva_X3DPDF_Writer_SetParameters");

    void* parameters = newParameters();
    // The default differs from the value 1 set further down, so a setter without effect would be
    // noticed.
    EXPECT_EQ(paperSize(parameters), 4);
    EXPECT_EQ(preview(parameters), 1u);
    // Any non-zero value stores true.
    setPreview(parameters, 0);
    EXPECT_EQ(preview(parameters), 0u);
    setPreview(parameters, 5);
    EXPECT_EQ(preview(parameters), 1u);
    // Clearing the flag first makes sure that the final 1 comes from the next call. That value has
    // only its top bit set, so a conversion that kept just the low byte would give 0.
    setWatermark(parameters, 0);
    setWatermark(parameters, 0x80000000u);
    EXPECT_EQ(watermark(parameters), 1u);

    void* writer = newWriter();
    setWriterParameters(writer, parameters);
    // The change is made through the first handle after the writer got the settings, so the writer
    // can show it only if it shares the object.
    setPaperSize(parameters, 1);
    void* fromWriter = writerParameters(writer);
    EXPECT_EQ(paperSize(fromWriter), 1); // shared, not copied
    deleteParameters(fromWriter);        // a handle of its own, which the proxy deletes

    // An earlier message would otherwise satisfy the check even if this call reported nothing.
    theNullMessage.clear();
    setWriterParameters(writer, nullptr);
    EXPECT_EQ(theNullMessage, "morva::X3DPDF_WriterParameters & is null");
    fromWriter = writerParameters(writer);
    EXPECT_EQ(paperSize(fromWriter), 1); // the writer keeps its parameters
    deleteParameters(fromWriter);

    deleteWriter(writer);
    deleteParameters(parameters);
}

TEST_F(CSharpEntryPoints, ParametersOfAWriterOrReaderOutliveIt)
{
    auto deleteParameters = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_WriterParameters");
    auto paperSize = Function<int (*)(void*)>("CSharp_morva_X3DPDF_WriterParameters_PaperSize");
    auto setPaperSize = Function<void (*)(void*, int)>("CSharp_morva_X3DPDF_WriterParameters_SetPaperSize");
    auto newWriter = Function<void* (*)()>("CSharp_morva_new_X3DPDF_Writer");
    auto deleteWriter = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_Writer");
    auto writerParameters = Function<void* (*)(void*)>("CSharp_morva_X3DPDF_Writer_Parameters");
    auto newReader = Function<void* (*)()>("CSharp_morva_new_X3DPDF_Reader");
    auto deleteReader = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_Reader");
    auto readerParameters = Function<void* (*)(void*)>("CSharp_morva_X3DPDF_Reader_Parameters");
    auto setReaderParameters = Function<void (*)(void*, void*)>("CSharp_morva_X3DPDF_Reader_SetParameters");
    auto deleteReaderParameters = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_ReaderParameters");

    // The proxy's sequence: take the parameters, dispose of the writer, go on using them.
    // The sanitizer build reports any use of freed memory here.
    void* writer = newWriter();
    void* parameters = writerParameters(writer);
    // Two handles are taken so that one can be deleted while the other is still in use.
    void* second = writerParameters(writer);
    setPaperSize(parameters, 2);
    EXPECT_EQ(paperSize(second), 2); // both share the writer's settings object
    deleteWriter(writer);
    setPaperSize(parameters, 3);
    EXPECT_EQ(paperSize(parameters), 3);
    EXPECT_EQ(paperSize(second), 3);
    deleteParameters(parameters);
    // With the writer and the first handle gone, this last handle alone keeps the settings alive.
    EXPECT_EQ(paperSize(second), 3);
    deleteParameters(second);

    void* reader = newReader();
    void* fromReader = readerParameters(reader);
    deleteReader(reader);
    void* other = newReader();
    // No getter of the reader settings is used here, so handing them to a second reader is what
    // exercises them after the first reader is gone.
    setReaderParameters(other, fromReader); // still a valid settings object
    // The second reader holds its own share, so this handle can go before the reader does.
    deleteReaderParameters(fromReader);
    deleteReader(other);
}

TEST_F(CSharpEntryPoints, ReaderReportsANullArgument)
{
    auto newReader = Function<void* (*)()>("CSharp_morva_new_X3DPDF_Reader");
    auto deleteReader = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_Reader");
    auto setReaderParameters = Function<void (*)(void*, void*)>("CSharp_morva_X3DPDF_Reader_SetParameters");
    auto readerParameters = Function<void* (*)(void*)>("CSharp_morva_X3DPDF_Reader_Parameters");

    auto deleteReaderParameters = Function<void (*)(void*)>("CSharp_morva_delete_X3DPDF_ReaderParameters");

    void* reader = newReader();
    theNullMessage.clear();
    // Only the settings argument is null; the reader handle is valid, so the message must name the
    // parameters type.
    setReaderParameters(reader, nullptr);
    EXPECT_EQ(theNullMessage, "morva::X3DPDF_ReaderParameters & is null");
    // The reader keeps its parameters.
    void* parameters = readerParameters(reader);
    EXPECT_NE(parameters, nullptr);
    deleteReaderParameters(parameters);
    deleteReader(reader);
}
