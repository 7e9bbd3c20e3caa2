// The converter factory of a format module, made once for any format from its reader, writer,
// parameter and recognizer classes, with the byte form of its reader parameters.
#ifndef MorvaCore_Base_ReaderWriterExportedFactory_HeaderFile
#define MorvaCore_Base_ReaderWriterExportedFactory_HeaderFile

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_ConverterExportedFactory.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/Base_WriterParameters.hxx>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/core/demangle.hpp>
#include <boost/interprocess/streams/bufferstream.hpp>
#include <boost/interprocess/streams/vectorstream.hpp>

#include <cstdint>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <memory>
#include <string>
#include <typeinfo>

namespace morva {

namespace internal {

// The header of the parameter bytes: the header of a Boost binary archive as the 64-bit
// Windows build writes it (library version 20; int, long, float and double of 4, 4, 4 and
// 8 bytes; little-endian), written and checked here so that the bytes are the same on
// every platform. The library's own header would record this platform's sizes instead,
// and its reader takes string lengths from the bytes without a bound.
class Base_ParameterBytesHeader
{
public:
    static constexpr const char* Signature = "serialization::archive";
    static constexpr std::size_t SignatureLength = 22;
    static constexpr std::uint16_t LibraryVersion = 20;
    static constexpr std::size_t Size = 40;

    // The 40 header bytes.
    static std::string Bytes()
    {
        std::string bytes;
        AppendUnsigned(bytes, SignatureLength, 8);
        bytes.append(Signature, SignatureLength);
        AppendUnsigned(bytes, LibraryVersion, 2);
        bytes.push_back(4); // int
        bytes.push_back(4); // long, as on the platform that defines the format
        bytes.push_back(4); // float
        bytes.push_back(8); // double
        AppendUnsigned(bytes, 1, 4);
        return bytes;
    }

    // A string item as the archive writes it: an 8-byte length, then the characters.
    static void AppendString(std::string& bytes, const std::string& text)
    {
        AppendUnsigned(bytes, text.size(), 8);
        bytes.append(text);
    }

    // Reads and checks the header, raising the serialization library's errors for it.
    // Returns the library version that the rest of the bytes are to be read with.
    // `position` moves past the header.
    static boost::serialization::library_version_type Check(const char* data, std::size_t length,
                                                            std::size_t& position)
    {
        using boost::archive::archive_exception;
        const std::uint64_t signatureLength = ReadUnsigned(data, length, position, 8);
        if (signatureLength != SignatureLength) {
            throw archive_exception(archive_exception::invalid_signature);
        }
        if (length - position < SignatureLength) {
            throw archive_exception(archive_exception::input_stream_error);
        }
        if (std::memcmp(data + position, Signature, SignatureLength) != 0) {
            throw archive_exception(archive_exception::invalid_signature);
        }
        position += SignatureLength;

        // The library version in the forms that the library reads: one byte, followed by a
        // zero byte from version 8 on (version 6 always has a second byte, version 7 only
        // sometimes). No byte at all counts as a version above every known one.
        if (position == length) {
            throw archive_exception(archive_exception::unsupported_version);
        }
        const unsigned version = static_cast<unsigned char>(data[position++]);
        if (version == 6 || version >= 8) {
            if (position < length) {
                ++position;
            }
        } else if (version == 7 && position < length && data[position] == 0) {
            ++position;
        }
        if (version > LibraryVersion) {
            throw archive_exception(archive_exception::unsupported_version);
        }

        static const char* const theSizeNames[] = {"size of int", "size of long", "size of float", "size of double"};
        static const unsigned char theSizes[] = {4, 4, 4, 8};
        for (int i = 0; i < 4; ++i) {
            const auto size = static_cast<unsigned char>(ReadUnsigned(data, length, position, 1));
            if (size != theSizes[i]) {
                throw archive_exception(archive_exception::incompatible_native_format, theSizeNames[i]);
            }
        }
        if (ReadUnsigned(data, length, position, 4) != 1) {
            throw archive_exception(archive_exception::incompatible_native_format, "endian setting");
        }

        // Versions after the installed library's read the items of these bytes in the same
        // forms as the installed one; older versions in their own forms.
        const unsigned installed = boost::archive::BOOST_ARCHIVE_VERSION();
        return boost::serialization::library_version_type(version < installed ? version : installed);
    }

    // A string item; its length is checked against the bytes that remain before anything
    // is kept.
    static std::string ReadString(const char* data, std::size_t length, std::size_t& position)
    {
        const std::uint64_t size = ReadUnsigned(data, length, position, 8);
        if (size > length - position) {
            throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
        }
        std::string text(data + position, static_cast<std::size_t>(size));
        position += static_cast<std::size_t>(size);
        return text;
    }

private:
    static void AppendUnsigned(std::string& bytes, std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }

    static std::uint64_t ReadUnsigned(const char* data, std::size_t length, std::size_t& position, int size)
    {
        if (length - position < static_cast<std::size_t>(size)) {
            throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[position + i])) << (8 * i);
        }
        position += static_cast<std::size_t>(size);
        return value;
    }
};

// The name under which the parameter bytes record a class: "class " and the fully
// qualified name, the same text on every compiler.
template <typename T>
std::string Base_SerializedClassName()
{
    return "class " + boost::core::demangle(typeid(T).name());
}

} // namespace internal

// Implements the registry's interface for one format:
//   Reader, ReaderParameters, ReaderParametersImpl: the public reader (a Base_Reader with
//     SetParameters), its parameters handle (constructible from a Base_ReaderParameters
//     that holds a ReaderParametersImpl) and the implementation class (serializable);
//   Writer, WriterParameters, WriterParametersImpl: the same for writing;
//   Recognizer: the format's Base_FileFormatRecognizer.
// The factory holds one reader and one writer parameters object; every reader and writer
// that it makes shares them, so values set through the factory are seen by all of them.
// Calls that replace the parameters must not overlap with other calls on one factory.
template <typename Reader, typename ReaderParameters, typename ReaderParametersImpl, typename Writer,
          typename WriterParameters, typename WriterParametersImpl, typename Recognizer>
class Base_ReaderWriterExportedFactory : public Base_ConverterExportedFactory
{
public:
    Base_ReaderWriterExportedFactory() = default;
    ~Base_ReaderWriterExportedFactory() override = default;

    bool RecognizeFileToRead(const Base_UTF16String& path) override
    {
        const Recognizer recognizer;
        return recognizer.RecognizeFileToRead(path);
    }

    bool RecognizeFileToWrite(const Base_UTF16String& path) override
    {
        const Recognizer recognizer;
        return recognizer.RecognizeFileToWrite(path);
    }

    // A new reader (count and object in one block of the core's memory) that shares the
    // factory's reader parameters.
    std::shared_ptr<Base_Reader> CreateReader() override
    {
        std::shared_ptr<Reader> reader = std::allocate_shared<Reader>(Base_Allocator<Reader>());
        reader->SetParameters(myReaderParameters);
        return reader;
    }

    std::shared_ptr<Base_Writer> CreateWriter() override
    {
        std::shared_ptr<Writer> writer = std::allocate_shared<Writer>(Base_Allocator<Writer>());
        writer->SetParameters(myWriterParameters);
        return writer;
    }

    // Shares `parameters` from now on when they are this format's; false otherwise.
    bool SetReaderParameters(const Base_ReaderParameters& parameters) override
    {
        if (!IsOwnReaderParameters(parameters)) {
            return false;
        }
        myReaderParameters = ReaderParameters(parameters);
        return true;
    }

    bool SetWriterParameters(const Base_WriterParameters& parameters) override
    {
        if (!dynamic_cast<const WriterParametersImpl*>(parameters.Impl())) {
            return false;
        }
        myWriterParameters = WriterParameters(parameters);
        return true;
    }

    // The bytes of `parameters` (not of the factory's own): archive header, class name,
    // then the object. False, with `bytes` untouched, for another format's parameters.
    bool SerializeReaderParameters(const Base_ReaderParameters& parameters, ByteVector& bytes) override
    {
        if (!IsOwnReaderParameters(parameters)) {
            return false;
        }
        using VectorStream = boost::interprocess::basic_vectorstream<ByteVector>;
        VectorStream stream(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        std::string prefix = internal::Base_ParameterBytesHeader::Bytes();
        internal::Base_ParameterBytesHeader::AppendString(prefix, internal::Base_SerializedClassName<ReaderParametersImpl>());
        stream.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
        {
            boost::archive::binary_oarchive archive(static_cast<std::ostream&>(stream), boost::archive::no_header);
            archive << static_cast<const ReaderParametersImpl&>(*parameters.Impl());
        }
        if (!stream) {
            throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error);
        }
        ByteVector written;
        stream.swap_vector(written);
        bytes.swap(written);
        return true;
    }

    // Reads bytes made by SerializeReaderParameters into the factory's reader parameters,
    // in place, so every reader that shares them sees the values. False when the bytes
    // name another class; the serialization library's archive_exception for damaged or
    // truncated bytes. The factory's values change only after a complete read; bytes after
    // the object are ignored.
    bool DeserializeReaderParameters(const char* data, std::size_t length) override
    {
        if (!data) {
            length = 0;
        }
        std::size_t position = 0;
        const boost::serialization::library_version_type version =
            internal::Base_ParameterBytesHeader::Check(data, length, position);
        const std::string className = internal::Base_ParameterBytesHeader::ReadString(data, length, position);
        if (className != internal::Base_SerializedClassName<ReaderParametersImpl>()) {
            return false;
        }

        boost::interprocess::basic_ibufferstream<char> stream(data + position, length - position,
                                                              std::ios_base::in | std::ios_base::binary);
        ReaderParametersImpl loaded;
        {
            boost::archive::binary_iarchive archive(static_cast<std::istream&>(stream), boost::archive::no_header);
            archive.set_library_version(version);
            archive >> loaded;
        }
        static_cast<Base_ReaderParametersImpl&>(*myReaderParameters.Impl()) =
            static_cast<const Base_ReaderParametersImpl&>(loaded);
        return true;
    }

    std::shared_ptr<Base_FileFormatRecognizer> CreateFileFormatRecognizer() override
    {
        return std::make_shared<Recognizer>();
    }

private:
    static bool IsOwnReaderParameters(const Base_ReaderParameters& parameters)
    {
        return dynamic_cast<const ReaderParametersImpl*>(parameters.Impl()) != nullptr;
    }

    ReaderParameters myReaderParameters;
    WriterParameters myWriterParameters;
};

} // namespace morva

#endif
