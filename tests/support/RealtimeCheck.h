#pragma once

#include <cstddef>
#include <ostream>

// Sanitizer runtimes interpose the same calls for their own bookkeeping;
// there the check stands aside and the tests that rely on it are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMAR_REALTIME_CHECK 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VELMAR_REALTIME_CHECK 0
 #endif
#endif
#ifndef VELMAR_REALTIME_CHECK
 #define VELMAR_REALTIME_CHECK 1
#endif

// For tests that need the check: skips them in sanitizer builds.
#define VELMAR_REQUIRE_REALTIME_CHECK()                                                    \
    do                                                                                     \
    {                                                                                      \
        if (! VELMAR_REALTIME_CHECK)                                                       \
            GTEST_SKIP() << "a sanitizer runtime interposes allocation and locking here"; \
    } while (false)

// Interposes the C library's allocation functions and the POSIX calls that
// can block (mutex and read-write locks, spin locks, condition and semaphore
// waits, sleeps, yields and joins) for the test binary that links it.
namespace realtime
{
struct Counts
{
    std::size_t allocations = 0;   // malloc, calloc, realloc, aligned allocation (and so every operator new)
    std::size_t frees = 0;         // free (and so every operator delete)
    std::size_t locks = 0;         // mutex, read-write and spin locks, tried or taken
    std::size_t waits = 0;         // condition and semaphore waits, sleeps, yields, joins

    Counts& operator+=(const Counts& other) noexcept
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
        waits += other.waits;
        return *this;
    }

    bool operator==(const Counts& other) const noexcept
    {
        return allocations == other.allocations && frees == other.frees && locks == other.locks
               && waits == other.waits;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << c.allocations << " allocations, " << c.frees << " frees, " << c.locks << " locks, " << c.waits
              << " waits";
}

// Counts the calls made on the constructing thread while it lives. Watches
// nest; each counts what happens during its own lifetime.
class Watch
{
public:
    Watch() noexcept;
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    const Counts& counts() const noexcept { return seen; }

private:
    Counts seen;
    Watch* outer;
};

// Allocations made by every thread since the program started.
std::size_t allocationCount() noexcept;
} // namespace realtime
