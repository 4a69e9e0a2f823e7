// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Secrets.h"

#include <cerrno>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <system_error>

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

} // namespace sealbook
