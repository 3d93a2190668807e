// The failing operator new of FailingAlloc.h: malloc and free underneath,
// so the sanitizers see every block.
#include "FailingAlloc.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_countdown{0};
std::atomic<size_t> g_minBytes{0};
std::atomic<bool> g_fired{false};

bool ShouldFail(size_t bytes)
{
    long left = g_countdown.load(std::memory_order_relaxed);
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1))
        ;
    bool fail = left == 1;
    if (!fail && g_minBytes.load(std::memory_order_relaxed) != 0) {
        size_t min = g_minBytes.load();
        fail = min != 0 && bytes >= min && g_minBytes.compare_exchange_strong(min, 0);
    }
    if (fail)
        g_fired = true;
    return fail;
}

void* Allocate(size_t bytes, size_t alignment)
{
    if (ShouldFail(bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes == 0)
        bytes = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(bytes);
    void* p = nullptr;
    return posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
}

void* AllocateOrThrow(size_t bytes, size_t alignment)
{
    if (void* p = Allocate(bytes, alignment))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace testalloc {

void FailNth(long n)
{
    g_fired = false;
    g_minBytes = 0;
    g_countdown = n;
}

void FailNextOfAtLeast(size_t bytes)
{
    g_fired = false;
    g_countdown = 0;
    g_minBytes = bytes;
}

bool Disarm()
{
    g_countdown = 0;
    g_minBytes = 0;
    return g_fired.exchange(false);
}

} // namespace testalloc

void* operator new(size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<size_t>(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
