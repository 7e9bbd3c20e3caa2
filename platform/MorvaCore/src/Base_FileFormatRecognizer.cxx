// Extension-based file recognition and the registry that loads format modules.
#include <MorvaCore/Base_ConverterRegistry.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_FileFormatRecognizer.hxx>

#include <dlfcn.h>
#include <new>

namespace morva {
namespace {

// Picks a converter for a path by comparing the path's ending with the extensions that each loaded
// module's factory lists. The registry opens a shared library, asks its entry function for a
// factory and keeps library and factory together as one module. Lookups then go through the
// modules in load order, and the first factory that recognizes the path is used. File contents are
// not read for this. Factories belong to the registry, so callers must not delete them or use them
// after it is gone.
bool EndsWithExtension(const std::string& path, const Base_FileFormatRecognizer::StringType& extension)
{
    if (extension.empty() || path.size() < extension.size()) {
        return false;
    }
    const std::size_t offset = path.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        // Only ASCII letters are folded, independent of the locale. For "PART.STP" and ".stp" the
        // offset is 8 - 4 = 4, and the four characters from there match.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(path[offset + i]) != lower(extension[i])) {
            return false;
        }
    }
    return true;
}

bool Matches(const Base_UTF16String& path, const Base_FileFormatRecognizer::ExtensionList& extensions)
{
    const std::string text = path.ToStdString();
    for (const auto& extension : extensions) {
        if (EndsWithExtension(text, extension)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Base_FileFormatRecognizer::RecognizeFileToRead(const Base_UTF16String& path) const
{
    return Matches(path, ExtensionsToRead());
}

bool Base_FileFormatRecognizer::RecognizeFileToWrite(const Base_UTF16String& path) const
{
    return Matches(path, ExtensionsToWrite());
}

Base_FileFormatRecognizer::~Base_FileFormatRecognizer() = default;
Base_ConverterExportedFactory::~Base_ConverterExportedFactory() = default;

void* Base_ConverterExportedFactory::operator new(std::size_t size)
{
    // Factories take their memory from morva_malloc, so operator delete has to hand it back to
    // morva_free.
    void* p = morva_malloc(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void Base_ConverterExportedFactory::operator delete(void* p) noexcept { morva_free(p); }

struct Base_ConverterRegistry::Module
{
    void* handle = nullptr;
    std::unique_ptr<Base_ConverterExportedFactory> factory;
    ~Module()
    {
        // Members are destroyed only after this body has run, which would be after dlclose, hence
        // the explicit reset.
        factory.reset(); // the factory's code lives in the library: destroy it first
        if (handle) {
            ::dlclose(handle);
        }
    }
};

Base_ConverterRegistry::Base_ConverterRegistry() = default;
Base_ConverterRegistry::~Base_ConverterRegistry() = default;

Base_ConverterExportedFactory& Base_ConverterRegistry::LoadModule(const Base_UTF16String& path)
{
    const std::string file = path.ToStdString();
    // From here on the module owns what is loaded: each throw below destroys it, which closes a
    // library that was opened.
    auto module = std::make_unique<Module>();
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and not
    // in a later call; RTLD_LOCAL keeps its symbols from being used to resolve libraries loaded
    // later.
    module->handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        const char* reason = ::dlerror();
        throw BaseError_FileSystem("Cannot load the module \"" + file + "\": " + (reason ? reason : "unknown error"));
    }
    void* symbol = ::dlsym(module->handle, Base_ConverterFactoryEntryName);
    if (!symbol) {
        throw BaseError_InvalidData("The module \"" + file + "\" exports no " + Base_ConverterFactoryEntryName);
    }
    auto create = reinterpret_cast<Base_CreateConverterFactoryFunction>(symbol);
    module->factory.reset(create());
    if (!module->factory) {
        throw BaseError_InvalidData("The module \"" + file + "\" gave no converter factory");
    }
    myModules.push_back(std::move(module));
    // The list holds pointers to modules, so this reference stays valid when later loads make the
    // list grow.
    return *myModules.back()->factory;
}

// Null when no loaded module recognizes the path. If two modules list the same extension, the one
// loaded first wins.
Base_ConverterExportedFactory* Base_ConverterRegistry::FindToRead(const Base_UTF16String& path) const
{
    for (const auto& module : myModules) {
        if (module->factory->RecognizeFileToRead(path)) {
            return module->factory.get();
        }
    }
    return nullptr;
}

Base_ConverterExportedFactory* Base_ConverterRegistry::FindToWrite(const Base_UTF16String& path) const
{
    for (const auto& module : myModules) {
        if (module->factory->RecognizeFileToWrite(path)) {
            return module->factory.get();
        }
    }
    return nullptr;
}

} // namespace morva
