// The core's error classes.
#include <MorvaCore/Base_Exception.hxx>

#include <utility>

namespace morva {

// Carries the core's errors as exceptions that own their message text. The base class stores the
// string, and the derived types let a catch clause tell the causes apart. The two errors for
// unsupported input build the message from the expected and found values and keep both as well.
// The pointer from what() leads into the stored string, so it must not outlive the exception
// object.
Base_Exception::Base_Exception(std::string message) : myMessage(std::move(message)) {}
Base_Exception::~Base_Exception() = default;
const char* Base_Exception::what() const noexcept { return myMessage.c_str(); }

BaseError_MissingModel::BaseError_MissingModel(std::string message)
    : Base_Exception(std::move(message))
{}
BaseError_MissingModel::~BaseError_MissingModel() = default;

// The base is initialized before the members, so the message is composed while both arguments
// still hold their text.
BaseError_UnsupportedFileVariant::BaseError_UnsupportedFileVariant(std::string supported,
                                                                   std::string found)
    : Base_Exception("Unsupported file variant: expected " + supported + ", found " + found),
      mySupported(std::move(supported)), myFound(std::move(found))
{}
BaseError_UnsupportedFileVariant::~BaseError_UnsupportedFileVariant() = default;

// With "2" supported and "3" found, the message reads "Unsupported version: expected 2, found 3".
BaseError_UnsupportedVersion::BaseError_UnsupportedVersion(std::string supported, std::string found)
    : Base_Exception("Unsupported version: expected " + supported + ", found " + found),
      mySupported(std::move(supported)), myFound(std::move(found))
{}
BaseError_UnsupportedVersion::~BaseError_UnsupportedVersion() = default;

BaseError_InvalidData::BaseError_InvalidData(std::string message) : Base_Exception(std::move(message)) {}
BaseError_InvalidData::~BaseError_InvalidData() = default;

BaseError_FileSystem::BaseError_FileSystem(std::string message) : Base_Exception(std::move(message)) {}
BaseError_FileSystem::~BaseError_FileSystem() = default;

BaseError_InvalidArgument::BaseError_InvalidArgument(std::string message)
    : Base_Exception(std::move(message))
{}
BaseError_InvalidArgument::~BaseError_InvalidArgument() = default;

} // namespace morva
