#include "RealtimeCheck.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sched.h>
#include <unistd.h>

#if VELMAR_REALTIME_CHECK

// The C library's own entry points, which stay reachable under these names
// when malloc and free are replaced.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

namespace
{
std::atomic<std::size_t> totalAllocations { 0 };

// The innermost watch of this thread. A plain pointer in static thread-local
// storage: reading it allocates nothing and calls nothing.
thread_local realtime::Watch* current = nullptr;
thread_local realtime::Counts* currentCounts = nullptr;

enum class Kind { allocation, release, lock, wait };

void note(Kind kind) noexcept
{
    if (kind == Kind::allocation)
        totalAllocations.fetch_add(1, std::memory_order_relaxed);

    if (realtime::Counts* c = currentCounts)
    {
        switch (kind)
        {
            case Kind::allocation: ++c->allocations; break;
            case Kind::release:    ++c->frees; break;
            case Kind::lock:       ++c->locks; break;
            case Kind::wait:       ++c->waits; break;
        }
    }
}

// The next definition of a function in the search order (the C library's),
// looked up on first use. No function-local static: its guard could itself
// take a lock and come back here.
template <typename Function>
Function next(std::atomic<void*>& slot, const char* name) noexcept
{
    void* found = slot.load(std::memory_order_acquire);
    if (found == nullptr)
    {
        found = dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}

#define VELMAR_FORWARD(kind, name, Result, Parameters, Arguments)                         \
    static std::atomic<void*> name##Original { nullptr };                                      \
    extern "C" Result name Parameters                                                     \
    {                                                                                     \
        const auto original = next<Result(*) Parameters>(name##Original, #name);          \
        note(kind);                                                                       \
        return original Arguments;                                                        \
    }
} // namespace

extern "C" void* malloc(std::size_t size)
{
    note(Kind::allocation);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    note(Kind::allocation);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    note(Kind::allocation);
    return __libc_realloc(p, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size)
{
    note(Kind::allocation);
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note(Kind::allocation);
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    note(Kind::allocation);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void free(void* p)
{
    if (p != nullptr)
        note(Kind::release);
    __libc_free(p);
}

VELMAR_FORWARD(Kind::lock, pthread_mutex_lock, int, (pthread_mutex_t* m), (m))
VELMAR_FORWARD(Kind::lock, pthread_mutex_trylock, int, (pthread_mutex_t* m), (m))
VELMAR_FORWARD(Kind::lock, pthread_mutex_timedlock, int, (pthread_mutex_t* m, const timespec* t), (m, t))
VELMAR_FORWARD(Kind::lock, pthread_rwlock_rdlock, int, (pthread_rwlock_t* l), (l))
VELMAR_FORWARD(Kind::lock, pthread_rwlock_wrlock, int, (pthread_rwlock_t* l), (l))
VELMAR_FORWARD(Kind::lock, pthread_rwlock_tryrdlock, int, (pthread_rwlock_t* l), (l))
VELMAR_FORWARD(Kind::lock, pthread_rwlock_trywrlock, int, (pthread_rwlock_t* l), (l))
VELMAR_FORWARD(Kind::lock, pthread_spin_lock, int, (pthread_spinlock_t* l), (l))
VELMAR_FORWARD(Kind::lock, pthread_spin_trylock, int, (pthread_spinlock_t* l), (l))
VELMAR_FORWARD(Kind::wait, pthread_cond_wait, int, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
VELMAR_FORWARD(Kind::wait, pthread_cond_timedwait, int, (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t), (c, m, t))
VELMAR_FORWARD(Kind::wait, pthread_cond_clockwait, int, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const timespec* t), (c, m, k, t))
VELMAR_FORWARD(Kind::wait, pthread_join, int, (pthread_t t, void** r), (t, r))
VELMAR_FORWARD(Kind::wait, sem_wait, int, (sem_t* s), (s))
VELMAR_FORWARD(Kind::wait, sem_timedwait, int, (sem_t* s, const timespec* t), (s, t))
VELMAR_FORWARD(Kind::wait, nanosleep, int, (const timespec* t, timespec* r), (t, r))
VELMAR_FORWARD(Kind::wait, clock_nanosleep, int, (clockid_t c, int f, const timespec* t, timespec* r), (c, f, t, r))
VELMAR_FORWARD(Kind::wait, usleep, int, (useconds_t u), (u))
VELMAR_FORWARD(Kind::wait, sleep, unsigned, (unsigned s), (s))
VELMAR_FORWARD(Kind::wait, sched_yield, int, (), ())

#else

namespace
{
thread_local realtime::Watch* current = nullptr;
thread_local realtime::Counts* currentCounts = nullptr;
std::atomic<std::size_t> totalAllocations { 0 };
} // namespace

#endif

realtime::Watch::Watch() noexcept : outer(current)
{
    current = this;
    currentCounts = &seen;
}

realtime::Watch::~Watch()
{
    current = outer;
    currentCounts = outer != nullptr ? &outer->seen : nullptr;
    if (outer != nullptr)
        outer->seen += seen;
}

std::size_t realtime::allocationCount() noexcept
{
    return totalAllocations.load(std::memory_order_relaxed);
}
