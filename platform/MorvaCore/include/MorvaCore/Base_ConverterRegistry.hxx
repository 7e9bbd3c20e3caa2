// The converter registry: loads format modules and asks their factories for readers and writers.
#ifndef MorvaCore_Base_ConverterRegistry_HeaderFile
#define MorvaCore_Base_ConverterRegistry_HeaderFile

#include <MorvaCore/Base_ConverterExportedFactory.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <memory>
#include <vector>

namespace morva {

class MORVACORE_EXPORT Base_ConverterRegistry
{
public:
    Base_ConverterRegistry();
    ~Base_ConverterRegistry();
    Base_ConverterRegistry(const Base_ConverterRegistry&) = delete;
    Base_ConverterRegistry& operator=(const Base_ConverterRegistry&) = delete;

    // Loads the shared library at `path` and takes the factory from its CreateConverterFactory.
    // Raises BaseError_FileSystem when the library cannot be loaded and BaseError_InvalidData
    // when it exports no factory function or the function gives none.
    Base_ConverterExportedFactory& LoadModule(const Base_UTF16String& path);

    // The first factory whose format recognises the path, or null.
    Base_ConverterExportedFactory* FindToRead(const Base_UTF16String& path) const;
    Base_ConverterExportedFactory* FindToWrite(const Base_UTF16String& path) const;

    std::size_t NumberOfModules() const noexcept { return myModules.size(); }

private:
    struct Module;
    std::vector<std::unique_ptr<Module>> myModules;
};

} // namespace morva

#endif
