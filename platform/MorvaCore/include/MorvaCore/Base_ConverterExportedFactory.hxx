// The interface through which the converter registry uses a format module.
#ifndef MorvaCore_Base_ConverterExportedFactory_HeaderFile
#define MorvaCore_Base_ConverterExportedFactory_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <memory>
#include <vector>

namespace morva {

class Base_Reader;
class Base_Writer;
class Base_ReaderParameters;
class Base_WriterParameters;
class Base_FileFormatRecognizer;

class MORVACORE_EXPORT Base_ConverterExportedFactory
{
public:
    using ByteVector = std::vector<char>;

    virtual ~Base_ConverterExportedFactory();

    // Factories live in the core's memory, whichever library made them, so that the
    // registry can destroy them with delete.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    virtual bool RecognizeFileToRead(const Base_UTF16String& path) = 0;
    virtual bool RecognizeFileToWrite(const Base_UTF16String& path) = 0;
    virtual std::shared_ptr<Base_Reader> CreateReader() = 0;
    virtual std::shared_ptr<Base_Writer> CreateWriter() = 0;
    virtual bool SetReaderParameters(const Base_ReaderParameters& parameters) = 0;
    virtual bool SerializeReaderParameters(const Base_ReaderParameters& parameters, ByteVector& bytes) = 0;
    virtual bool DeserializeReaderParameters(const char* data, std::size_t length) = 0;
    virtual bool SetWriterParameters(const Base_WriterParameters& parameters) = 0;
    virtual std::shared_ptr<Base_FileFormatRecognizer> CreateFileFormatRecognizer() = 0;
};

// The plain name under which a module exports its factory function.
constexpr const char* Base_ConverterFactoryEntryName = "CreateConverterFactory";
using Base_CreateConverterFactoryFunction = Base_ConverterExportedFactory* (*)();

} // namespace morva

#endif
