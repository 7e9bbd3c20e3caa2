// Memory of the core: morva_malloc/morva_free and a standard allocator over them.
#ifndef MorvaCore_Base_Allocator_HeaderFile
#define MorvaCore_Base_Allocator_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <limits>
#include <new>

extern "C" {
// Returns null when the memory is exhausted (never throws).
MORVACORE_EXPORT void* morva_malloc(std::size_t size) noexcept;
// Accepts null.
MORVACORE_EXPORT void morva_free(void* ptr) noexcept;
}

namespace morva {

// A standard allocator over morva_malloc/morva_free; raises std::bad_alloc when
// morva_malloc gives no memory.
template <typename T>
class Base_Allocator
{
public:
    using value_type = T;

    Base_Allocator() noexcept = default;
    template <typename U>
    Base_Allocator(const Base_Allocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* p = morva_malloc(n * sizeof(T));
        if (!p) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { morva_free(p); }

    template <typename U>
    bool operator==(const Base_Allocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const Base_Allocator<U>&) const noexcept { return false; }
};

// Constructs a T in memory from morva_malloc; std::bad_alloc when there is none.
template <typename T, typename... Args>
T* Base_New(Args&&... args)
{
    void* p = morva_malloc(sizeof(T));
    if (!p) {
        throw std::bad_alloc();
    }
    try {
        return new (p) T(static_cast<Args&&>(args)...);
    } catch (...) {
        morva_free(p);
        throw;
    }
}

// Destroys an object made by Base_New and gives its memory back.
template <typename T>
void Base_Delete(T* p) noexcept
{
    if (p) {
        p->~T();
        morva_free(const_cast<void*>(static_cast<const void*>(p)));
    }
}

// Deleter for std::shared_ptr / std::unique_ptr over Base_New objects.
struct Base_Deleter
{
    template <typename T>
    void operator()(T* p) const noexcept { Base_Delete(p); }
};

} // namespace morva

#endif
