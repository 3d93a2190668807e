// This test program's operator new (all but the aligned forms, also as the
// image library it loads calls it) made to fail once on request, as when
// memory runs out: the throwing forms throw std::bad_alloc, the nothrow
// forms return null, errno is ENOMEM. Counting covers every thread.
#pragma once

#include <cstddef>

namespace testalloc {

// The nth allocation from now on (1: the next one) fails; the rest succeed.
void FailNth(long n);
// The next allocation of at least `bytes` fails; the rest succeed.
void FailNextOfAtLeast(size_t bytes);
// Leaves nothing armed; true when the armed failure happened.
bool Disarm();

// Runs `step` with the nth allocation failing; true when it failed there.
template <class Step>
bool WithNthFailing(long n, Step&& step)
{
    FailNth(n);
    step();
    return Disarm();
}

} // namespace testalloc
