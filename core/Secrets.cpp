// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Secrets.h"

#include "text/Utf8.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sealbook {

void protectProcess() {
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot turn off core files");
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot keep other processes out of this one's memory");
}

void wipe(void* data, std::size_t size) noexcept {
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

namespace {

// A string that holds its characters alone keeps its allocation, overwritten, with no characters
// in it; one that shares them lets go of them.
template <class Text> void wipeText(Text& text) noexcept {
    if (!text.isDetached()) {
        text = Text();
        return;
    }
    // The whole allocation: characters removed from either end earlier are still there.
    typename Text::DataPointer& d = text.data_ptr();
    wipe(d.data() - d.freeSpaceAtBegin(),
         static_cast<std::size_t>(d.constAllocatedCapacity()) * sizeof(*d.data()));
    text.resize(0);
}

} // namespace

void wipe(QString& text) noexcept {
    wipeText(text);
}

void wipe(QByteArray& bytes) noexcept {
    wipeText(bytes);
}

void wipe(QStringList& lines) noexcept {
    for (QString& line : lines)
        wipeText(line);
    lines.clear();
}

void replaceSecret(QString& secret, const QString& value) {
    // A copy of its own: value's characters may be shared with the control it came from.
    QString own(value.constData(), value.size());
    wipe(secret);
    secret = std::move(own);
}

namespace {

std::atomic<bool> lockRefused{false};

void noteLockRefused() {
    if (!lockRefused.exchange(true))
        std::fputs("sealbook: warning: the system refused to lock the memory that holds the "
                   "password and the key (its limit on locked memory, ulimit -l): they may be "
                   "written to swap\n",
                   stderr);
}

} // namespace

void initSodium() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = ::sodium_init() >= 0; });
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

GuardedBytes::GuardedBytes(std::size_t size) : m_capacity(size), m_size(size) {
    initSodium();
    // sodium_malloc tries to lock the pages itself but says nothing when it cannot: the lock is
    // asked for again here, so that a refusal is known; through the system call itself, since
    // a sanitizer's mlock wrapper reports success without locking.
    m_data = static_cast<unsigned char*>(::sodium_malloc(std::max<std::size_t>(size, 1)));
    if (!m_data)
        throw std::bad_alloc();
    ::sodium_memzero(m_data, std::max<std::size_t>(size, 1));
    m_locked = ::syscall(SYS_mlock, m_data, std::max<std::size_t>(size, 1)) == 0;
    if (!m_locked)
        noteLockRefused();
}

GuardedBytes::~GuardedBytes() {
    // sodium_free wipes and unlocks the memory before it gives it back.
    if (m_data)
        ::sodium_free(m_data);
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0)), m_locked(std::exchange(other.m_locked, false)) {}

GuardedBytes& GuardedBytes::operator=(GuardedBytes&& other) noexcept {
    if (this != &other) {
        if (m_data)
            ::sodium_free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_size = std::exchange(other.m_size, 0);
        m_locked = std::exchange(other.m_locked, false);
    }
    return *this;
}

void GuardedBytes::setSize(std::size_t size) {
    m_size = std::min(size, m_capacity);
}

GuardedBytes guardedUtf8(QStringView text) {
    const auto units = static_cast<std::size_t>(text.size());
    GuardedBytes bytes(units * 3);
    const utf8::Encoded encoded = utf8::encode(reinterpret_cast<const char16_t*>(text.utf16()),
                                               units, reinterpret_cast<char*>(bytes.data()));
    bytes.setSize(encoded.produced);
    return bytes;
}

bool secretsLockRefused() {
    return lockRefused.load();
}

} // namespace sealbook
