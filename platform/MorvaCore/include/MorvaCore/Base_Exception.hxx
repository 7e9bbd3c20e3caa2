// The core's error classes. Every error the libraries raise for bad input or a
// failed operation derives from Base_Exception and names what was expected and found.
#ifndef MorvaCore_Base_Exception_HeaderFile
#define MorvaCore_Base_Exception_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

#include <exception>
#include <string>

namespace morva {

class MORVACORE_EXPORT Base_Exception : public std::exception
{
public:
    explicit Base_Exception(std::string message);
    ~Base_Exception() override;
    const char* what() const noexcept override;

private:
    std::string myMessage;
};

// No model to work on: a reader transfer before a successful read, a file without 3D data.
class MORVACORE_EXPORT BaseError_MissingModel : public Base_Exception
{
public:
    explicit BaseError_MissingModel(std::string message = "No model available");
    ~BaseError_MissingModel() override;
};

// A file variant that the reader does not read: what is supported and what was found.
class MORVACORE_EXPORT BaseError_UnsupportedFileVariant : public Base_Exception
{
public:
    BaseError_UnsupportedFileVariant(std::string supported, std::string found);
    ~BaseError_UnsupportedFileVariant() override;
    const std::string& Supported() const noexcept { return mySupported; }
    const std::string& Found() const noexcept { return myFound; }

private:
    std::string mySupported;
    std::string myFound;
};

// A format version that the reader does not read.
class MORVACORE_EXPORT BaseError_UnsupportedVersion : public Base_Exception
{
public:
    BaseError_UnsupportedVersion(std::string supported, std::string found);
    ~BaseError_UnsupportedVersion() override;
    const std::string& Supported() const noexcept { return mySupported; }
    const std::string& Found() const noexcept { return myFound; }

private:
    std::string mySupported;
    std::string myFound;
};

// Input data that break the rules of their format (truncated, out of range, inconsistent).
class MORVACORE_EXPORT BaseError_InvalidData : public Base_Exception
{
public:
    explicit BaseError_InvalidData(std::string message);
    ~BaseError_InvalidData() override;
};

// A file or folder operation that failed; the message names the path and the system's reason.
class MORVACORE_EXPORT BaseError_FileSystem : public Base_Exception
{
public:
    explicit BaseError_FileSystem(std::string message);
    ~BaseError_FileSystem() override;
};

// An argument outside what the operation accepts.
class MORVACORE_EXPORT BaseError_InvalidArgument : public Base_Exception
{
public:
    explicit BaseError_InvalidArgument(std::string message);
    ~BaseError_InvalidArgument() override;
};

} // namespace morva

#endif
