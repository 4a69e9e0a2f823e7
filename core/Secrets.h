// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace sealbook {

// Keeps the process's memory, where passwords and notes live, out of reach of other processes
// of the same user and out of core files: no core file is written and the process cannot be
// traced or read through /proc/PID/mem. Call first thing in main. Throws std::system_error when
// the system refuses. (The sanitizers' leak check at exit still works: it makes the process
// dumpable for the moment it attaches to it.)
void protectProcess();

// Overwrites memory in a way the compiler may not leave out.
void wipe(void* data, std::size_t size) noexcept;

// Overwrites the text's characters when this string is their only holder and leaves it empty. A
// string that shares its characters only lets go of them: the last holder's wipe overwrites
// them, so every holder of a secret wipes its own.
void wipe(QString& text) noexcept;
void wipe(QByteArray& bytes) noexcept;
// Each line as above, then the list left empty.
void wipe(QStringList& lines) noexcept;

// Replaces a secret with a copy of value that the secret holds alone (so that wiping it later
// reaches the characters), wiping what it held before.
void replaceSecret(QString& secret, const QString& value);

// Wipes a variable when the scope that declares it ends, however it ends.
template <class T> class WipedOnExit final {
public:
    explicit WipedOnExit(T& secret) : m_secret(secret) {}
    ~WipedOnExit() { wipe(m_secret); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    T& m_secret;
};

// An allocator whose memory is wiped before it is given back, so that a buffer of key or text
// leaves nothing behind when it grows or is freed.
template <class T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U> explicit WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        wipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

template <class T> using WipedVector = std::vector<T, WipingAllocator<T>>;

} // namespace sealbook
