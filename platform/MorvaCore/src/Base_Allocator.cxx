// morva_malloc/morva_free: the core's allocation functions.
#include <MorvaCore/Base_Allocator.hxx>

#include <cstdlib>

// Wraps malloc and free; a zero-byte request asks for one byte, so null means failure.
extern "C" void* morva_malloc(std::size_t size) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

extern "C" void morva_free(void* ptr) noexcept
{
    std::free(ptr);
}
