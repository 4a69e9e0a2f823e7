// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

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

// Makes libsodium ready (once, from any thread). Throws std::runtime_error when it cannot be.
void initSodium();

// Memory for a password or a key: libsodium's guarded allocation (guard pages and a canary
// around it), locked so that it never reaches swap, wiped and given back when let go. When the
// system refuses to lock it (the limit on locked memory), it is used all the same and the
// refusal is told once on standard error and by secretsLockRefused(), as GnuPG tells of
// insecure memory: a password that may reach swap is better than notes that cannot be read.
class GuardedBytes final {
public:
    // size bytes, zeroed; throws std::bad_alloc when libsodium cannot give them.
    explicit GuardedBytes(std::size_t size);
    ~GuardedBytes();
    GuardedBytes(GuardedBytes&& other) noexcept;
    GuardedBytes& operator=(GuardedBytes&& other) noexcept;
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    // The bytes in use: at most what was allocated (see setSize).
    std::size_t size() const { return m_size; }
    // Uses only the first size bytes of the allocation, e.g. once a text's UTF-8 form is known.
    void setSize(std::size_t size);
    // Whether this memory is locked against swapping.
    bool locked() const { return m_locked; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    bool m_locked = false;
};

// The text as UTF-8 (a lone surrogate as U+FFFD) in guarded memory: how a password reaches the
// key stretching without a copy in ordinary memory.
GuardedBytes guardedUtf8(QStringView text);

// True once some guarded memory of this run could not be locked against swapping.
bool secretsLockRefused();

} // namespace sealbook
