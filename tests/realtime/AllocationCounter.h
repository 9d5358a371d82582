#pragma once

#include <cstddef>

// Counts heap traffic on the calling thread while armed. Every form of the
// global operator new and delete is replaced, and on glibc the C allocation
// functions too (JUCE's containers allocate with malloc and realloc, not new).
// Other threads (JUCE's timer thread, say) are never counted.
namespace allocation
{
    struct Counts
    {
        std::size_t news = 0;      // every operator new / new[] form
        std::size_t deletes = 0;   // every operator delete / delete[] form, null excluded
        std::size_t mallocs = 0;   // malloc, calloc, realloc, aligned forms
        std::size_t frees = 0;     // free of a non-null pointer

        std::size_t total() const noexcept { return news + deletes + mallocs + frees; }
    };

    void arm() noexcept;
    Counts disarm() noexcept;

    // False where the C functions cannot be replaced (sanitizer builds, other
    // C libraries); only operator new and delete are counted there.
    bool countsCAllocations() noexcept;

    // Arms for its lifetime; the counts are read with finish().
    class Scope
    {
    public:
        Scope() noexcept { arm(); }
        ~Scope() { if (! finished) disarm(); }
        Counts finish() noexcept { finished = true; return disarm(); }

    private:
        bool finished = false;
    };
}
