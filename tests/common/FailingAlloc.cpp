// The failing operator new of FailingAlloc.h, over malloc and free so that
// the sanitizers see every block.
#include "FailingAlloc.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_countdown{0};
std::atomic<size_t> g_minBytes{0};
std::atomic<bool> g_fired{false};

void* Allocate(size_t bytes)
{
    long left = g_countdown.load(std::memory_order_relaxed);
    // The loop takes one tick only while the count is positive; when the exchange fails,
    // compare_exchange_weak reloads `left`, so threads racing here each take their own tick and
    // only one of them reads 1. Example: after FailNth(2) the first call reads 2 and stores 1, the
    // second reads 1, stores 0 and fails, and later calls read 0 and pass.
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1))
        ;
    size_t min = g_minBytes.load(std::memory_order_relaxed);
    // The size trigger fires once: compare_exchange_strong clears g_minBytes only for the thread
    // that still sees the value it loaded, so of two large requests racing, one fails.
    if (left == 1 || (min != 0 && bytes >= min && g_minBytes.compare_exchange_strong(min, 0))) {
        g_fired = true;
        errno = ENOMEM;
        return nullptr;
    }
    // Zero bytes become one, so operator new still returns a block of its own for a zero-size
    // request.
    return std::malloc(bytes ? bytes : 1);
}

void* AllocateOrThrow(size_t bytes)
{
    if (void* p = Allocate(bytes))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace testalloc {

void FailNth(long n) { g_fired = false, g_minBytes = 0, g_countdown = n; }
void FailNextOfAtLeast(size_t bytes) { g_fired = false, g_countdown = 0, g_minBytes = bytes; }
// Both triggers are cleared before the flag is read and reset, so the next arming starts with it
// false.
bool Disarm() { return g_countdown = 0, g_minBytes = 0, g_fired.exchange(false); }

} // namespace testalloc

// The aligned forms stay the C++ runtime's: they allocate and free among themselves.
using std::nothrow_t;
void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const nothrow_t&) noexcept { std::free(p); }
