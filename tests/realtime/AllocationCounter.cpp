// Replacement global allocation functions that count while the calling thread
// is armed. Deliberately free of <cstdlib>: this file defines malloc and
// friends itself on glibc.

#include "AllocationCounter.h"

#include <cerrno>
#include <new>

namespace
{
    // Plain thread-locals with constant initialisers: reading them needs no
    // allocation, so they are safe inside malloc itself.
    thread_local bool armed = false;
    // The counts are reset by arm() and read by disarm(). They are per thread, so allocations on
    // other threads never show up.
    thread_local allocation::Counts counts;

    // Each note is taken before the allocation is attempted, so a failing request is counted too.
    inline void noteNew() noexcept    { if (armed) ++counts.news; }
    inline void noteDelete() noexcept { if (armed) ++counts.deletes; }
    inline void noteMalloc() noexcept { if (armed) ++counts.mallocs; }
    inline void noteFree() noexcept   { if (armed) ++counts.frees; }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
 // Under a sanitizer the C functions are left to its runtime; only new and delete are counted, and
 // countsCAllocations() reports false.
 #define DRAVONE_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define DRAVONE_SANITIZED 1
 #endif
#endif

#if defined(__GLIBC__) && ! defined(DRAVONE_SANITIZED)
 // This flag is read by countsCAllocations().
 #define DRAVONE_COUNT_C_ALLOCATIONS 1

// glibc's own allocator under its internal names: the replacements below only
// count and forward, so memory from either side may be freed by the other.
extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    // Each C allocation entry counts as one malloc, whatever the size, zero included.
    void* malloc (std::size_t size) noexcept
    {
        noteMalloc();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteMalloc();
        return __libc_calloc (count, size);
    }

    // realloc counts as one malloc in every case, also when it only resizes the block.
    void* realloc (void* p, std::size_t size) noexcept
    {
        noteMalloc();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteMalloc();
        return __libc_memalign (alignment, size);
    }

    // This forwards to memalign as is, with no check of the size against the alignment.
    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteMalloc();
        return __libc_memalign (alignment, size);
    }

    // Alignments below pointer size, or not a power of two, return EINVAL and leave *result
    // untouched; the call is still counted. For example, 24 & 23 = 16, so an alignment of 24 is
    // rejected.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteMalloc();

        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    // free (nullptr) is not counted, matching release() for delete.
    void free (void* p) noexcept
    {
        if (p != nullptr)
            noteFree();
        __libc_free (p);
    }
}

namespace
{
    // A zero-size request becomes one byte, so new (0) still gets a distinct non-null pointer.
    void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
    void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept { return __libc_memalign (alignment, size == 0 ? 1 : size); }
    void rawFree (void* p) noexcept { __libc_free (p); }
}
#else
// Without these definitions, malloc and free are the library's own and are not counted, so only
// new and delete show up.
extern "C"
{
    void* malloc (std::size_t) noexcept;
    void* aligned_alloc (std::size_t, std::size_t) noexcept;
    void free (void*) noexcept;
}

namespace
{
    void* rawAllocate (std::size_t size) noexcept { return malloc (size == 0 ? 1 : size); }

    // For example, size 10 with alignment 16 gives (10 + 15) / 16 * 16 = 16, and size 0 also
    // becomes 16.
    void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
    {
        // aligned_alloc wants a size that is a multiple of the alignment.
        const std::size_t rounded = ((size == 0 ? 1 : size) + alignment - 1) / alignment * alignment;
        return aligned_alloc (alignment, rounded);
    }

    void rawFree (void* p) noexcept { free (p); }
}
#endif

namespace
{
    // The throwing forms turn a null result into std::bad_alloc; the nothrow forms below pass the
    // null on.
    void* allocateOrThrow (std::size_t size)
    {
        noteNew();
        if (void* p = rawAllocate (size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteNew();
        if (void* p = rawAllocateAligned (size, static_cast<std::size_t> (alignment)))
            return p;
        throw std::bad_alloc();
    }

    void* allocateOrNull (std::size_t size) noexcept
    {
        noteNew();
        return rawAllocate (size);
    }

    void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteNew();
        return rawAllocateAligned (size, static_cast<std::size_t> (alignment));
    }

    // delete on nullptr returns before counting, so it never adds to deletes.
    void release (void* p) noexcept
    {
        if (p == nullptr)
            return;
        noteDelete();
        rawFree (p);
    }
}

// Every form of new and delete funnels into the helpers above. Sized and aligned deletes ignore
// the extra argument, since rawFree releases blocks from both raw allocators.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

namespace allocation
{
    // Counts are reset before arming, so a second arm() discards what the first one gathered.
    void arm() noexcept
    {
        counts = {};
        armed = true;
    }

    // Counting stops before the counts are read; the result covers everything since the last arm()
    // on this thread.
    Counts disarm() noexcept
    {
        armed = false;
        return counts;
    }

    // When this is false, the malloc and free counts stay zero whatever the code does, so tests
    // may only rely on news and deletes.
    bool countsCAllocations() noexcept
    {
       #if DRAVONE_COUNT_C_ALLOCATIONS
        return true;
       #else
        return false;
       #endif
    }
}
