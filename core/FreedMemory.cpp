// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FreedMemory.h"

#include <malloc.h>

namespace sealbook {

namespace {

// Freed blocks are filled with this byte, new ones with its complement: neither is text.
constexpr int kPerturbByte = 0xA5;

} // namespace

bool overwriteFreedMemory() noexcept {
#if defined(__GLIBC__) && defined(M_PERTURB)
    return ::mallopt(M_PERTURB, kPerturbByte) == 1;
#else
    return false;
#endif
}

} // namespace sealbook

// Under the address sanitizer its own allocator serves every block and mallopt does not reach
// it: it is asked to fill freed blocks, whole, the same way. The sanitizer reads this at start.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name is the sanitizer's
extern "C" const char* __asan_default_options();
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_free_fill_size=2147483647:free_fill_byte=165";
}
