// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Making file permissions bind in tests that run as root (CI does), as they bind a normal user.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sealbook::testing {

// While it lives, file permissions bind this thread even when the tests run as root: the
// capabilities that bypass them are dropped from the effective set and given back afterwards.
// So "no permission" and "read-only folder" are real faults in every test run.
class PermissionsEnforced final {
public:
    PermissionsEnforced() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~PermissionsEnforced() {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace sealbook::testing
