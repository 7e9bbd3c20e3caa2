// Runs a fuzz target's entry point over files, as the ordinary build's test of the seed
// corpora and of the reproducers of past findings: a crash or an undocumented exception
// fails the test, as it would stop the fuzzer.
//
//   replay [--ext .u3d]... [--max-size BYTES] PATH...
//
// Folders are walked recursively; with --ext only files of those endings are taken. Exits
// with 77 (a skipped test) when no file was found.
#include "MorvaFuzz_Support.hxx"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Selection
{
    std::vector<std::string> endings;
    std::uintmax_t maxSize = static_cast<std::uintmax_t>(-1);

    bool Takes(const std::filesystem::path& file) const
    {
        if (!std::filesystem::is_regular_file(file) || std::filesystem::file_size(file) > maxSize) {
            return false;
        }
        if (endings.empty()) {
            return true;
        }
        for (const std::string& ending : endings) {
            if (file.extension() == ending) {
                return true;
            }
        }
        return false;
    }
};

void Replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    Selection selection;
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--ext" && i + 1 < argc) {
            selection.endings.emplace_back(argv[++i]);
        } else if (argument == "--max-size" && i + 1 < argc) {
            selection.maxSize = std::stoull(argv[++i]);
        } else {
            roots.emplace_back(argument);
        }
    }
    std::vector<std::filesystem::path> files;
    for (const auto& root : roots) {
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (selection.Takes(entry.path())) {
                    files.push_back(entry.path());
                }
            }
        } else if (std::filesystem::exists(root) && selection.Takes(root)) {
            files.push_back(root);
        }
    }
    if (files.empty()) {
        std::printf("no input files found; skipped\n");
        return 77;
    }
    for (const auto& file : files) {
        try {
            Replay(file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: undocumented exception: %s\n", file.string().c_str(), e.what());
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
