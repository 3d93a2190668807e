// This test program's operator new, in every form and also as the image
// library it loads calls it, made to fail once on request: the throwing
// forms throw std::bad_alloc, the nothrow forms return null, and errno is
// ENOMEM, as when the system runs out. Counting covers every thread.
#pragma once

#include <cstddef>

namespace testalloc {

// The nth allocation from now on (1: the next one) fails; the rest succeed.
void FailNth(long n);
// The next allocation of at least `bytes` fails; the rest succeed.
void FailNextOfAtLeast(size_t bytes);
// Leaves nothing armed; true when the armed failure happened.
bool Disarm();

// Runs `step` with the nth allocation failing; true when it failed there
// (false: the step made fewer allocations and ran as usual).
template <class Step>
bool WithNthFailing(long n, Step&& step)
{
    FailNth(n);
    step();
    return Disarm();
}

} // namespace testalloc
