// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded into a program, makes the system refuse what prctl() is asked, as a sandbox that
// filters it does: the program must then say so and stop, not crash or run unprotected.

#include <cerrno>
#include <sys/prctl.h>

extern "C" int prctl(int, ...) noexcept {
    errno = EPERM;
    return -1;
}
