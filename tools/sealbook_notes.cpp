// SPDX-License-Identifier: GPL-3.0-or-later
// sealbook-notes: checks, exports and restores notes files and their backups from the command
// line, through the same store the desktop program uses.

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/FolderTrust.h"
#include "core/FreedMemory.h"
#include "core/NotesMerge.h"
#include "core/NotesStore.h"
#include "core/NotesStrong.h"
#include "core/RegularFile.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "tools/NotesStream.h"
#include "tools/NotesText.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::notes_text;
using namespace sealbook::notes_stream;

namespace {

enum ExitCode : int {
    Done = 0,
    UsageError = 1,
    InputOutputError = 2,
    WrongPassword = 3,
    Conflicts = 4,
};

constexpr std::string_view kHelp =
    "Usage: sealbook-notes COMMAND [--password-file F] FILE\n"
    "  or:  sealbook-notes encode [--coding strong|classic] [--password-file F] FILE\n"
    "  or:  sealbook-notes merge [--password-file F] [--base B] [--stdout] FILE OTHER\n"
    "  or:  sealbook-notes where\n"
    "  or:  sealbook-notes --help | --version\n"
    "\n"
    "Checks, exports and restores SealBook notes files and their backups.\n"
    "\n"
    "Commands:\n"
    "  decode   write the notes in FILE to standard output as UTF-8, one line per line\n"
    "  encode   code the UTF-8 text on standard input with the password and write it to FILE\n"
    "           (after copying the old FILE to its .Old and one .Sv0-.Sv9 backup)\n"
    "  check    print FILE's coding (classic or strong); exit 0 when the password opens\n"
    "           FILE, 3 when it does not; list the conflict copies sync programs left\n"
    "           beside FILE\n"
    "  backups  list FILE and its backups: size, time, and whether the password opens them\n"
    "  merge    merge OTHER (a conflict copy or any other version, same password) into FILE\n"
    "           line by line; FILE is written only when nothing conflicts, and a conflict\n"
    "           copy of FILE merged into it is renamed with .unita\n"
    "  where    print the folder in which SealBook keeps your notes and settings\n"
    "\n"
    "Options:\n"
    "  --password-file F  use the first line of F (UTF-8) as the password; without it the\n"
    "                     password is asked on the terminal without echo\n"
    "  --coding C         with encode: write FILE in the strong or the classic coding;\n"
    "                     without it FILE keeps its own coding, and a new FILE is classic\n"
    "  --base B           merge: the common version of FILE and OTHER; without it, the\n"
    "                     newest backup of FILE that gives the fewest conflicts\n"
    "  --stdout           merge: write the merged text, with marker lines around each\n"
    "                     conflict, to standard output instead of FILE\n"
    "  -h, --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "FILE is taken as given, relative to the current folder. SealBook keeps its files beside\n"
    "the program when you may write there, else in $XDG_DATA_HOME/SealBook\n"
    "(~/.local/share/SealBook by default).\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input/output error or invalid input,\n"
    "3 wrong password or damaged file, 4 merge found conflicts (nothing written).\n"
    "\n"
    "Full documentation: man sealbook-notes\n";

constexpr std::string_view kVersion =
    "sealbook-notes (SealBook) " SEALBOOK_VERSION "\n"
    "Copyright (C) 2026 the SealBook developers.\n"
    "The classic coding of the notes keeps casual eyes out; it is not strong encryption.\n"
    "The strong coding (encode --coding strong) stretches the password with Argon2id and\n"
    "encrypts with authentication (libsodium's XChaCha20-Poly1305 secretstream).\n";

// An error that ends the run with a message on standard error and an exit code.
struct Failure {
    ExitCode code;
    QString message;
};

void writeStderr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

Failure outputFailure() {
    return Failure{InputOutputError, QStringLiteral("cannot write standard output: ") +
                                         FileError::systemReason(errno)};
}

Failure inputFailure() {
    return Failure{InputOutputError,
                   QStringLiteral("cannot read standard input: ") + FileError::systemReason(errno)};
}

qsizetype readRetrying(int fd, char* buffer, qsizetype capacity) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(capacity));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Notes handed over on a pipe, whole. They are private: readAll wipes what it outgrows, and
// the caller what it is given.
QByteArray readAllFrom(int fd) {
    QByteArray data;
    if (const int error = readAll(fd, data)) {
        wipe(data);
        errno = error;
        throw inputFailure();
    }
    return data;
}

QString invalidUtf8Message(const QString& what, qsizetype line, qsizetype offset) {
    return what +
           QStringLiteral(" is not valid UTF-8 (line %1, byte %2)").arg(line).arg(offset + 1);
}

QString invalidUtf8Message(const QString& what, QByteArrayView bytes, qsizetype offset) {
    return invalidUtf8Message(what, QByteArrayView(bytes.data(), offset).count('\n') + 1, offset);
}

// --- Password -------------------------------------------------------------------------------

// A password file is read up to the end of its first line and never further than this: no
// password comes near it, and a file without end (/dev/zero) ends here.
constexpr qsizetype kPasswordLineLimit = 4096;

QString passwordFromFile(const QString& givenPath) {
    const QString path = printableName(givenPath);
    const auto failure = [&path](int error) {
        return Failure{InputOutputError,
                       path + QStringLiteral(": ") + FileError::systemReason(error)};
    };
    // A pipe is fine (a password handed over by another program); its writer ends the wait.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(givenPath).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw failure(errno);
    const FdGuard descriptor(fd);

    // As ssh does for a key: a word, not a refusal, since the file is the user's to keep.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRGRP | S_IROTH)))
        writeStderr(QStringLiteral("sealbook-notes: warning: other users can read the password "
                                   "file %1 (permissions %2); 'chmod 600' keeps it to you\n")
                        .arg(path)
                        .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));

    // Read straight into room reserved for the whole bound: a growing buffer or a buffer on the
    // stack would leave copies of the password behind that nothing wipes.
    constexpr qsizetype kPiece = 1024;
    QByteArray bytes;
    const WipedOnExit wipeBytes(bytes);
    bytes.reserve(kPasswordLineLimit + kPiece + 1);
    qsizetype end = -1;
    while (end < 0 && bytes.size() <= kPasswordLineLimit) {
        const qsizetype used = bytes.size();
        bytes.resize(used + kPiece);
        const qsizetype got = readRetrying(fd, bytes.data() + used, kPiece);
        const int error = errno;
        bytes.resize(used + std::max<qsizetype>(got, 0));
        if (got < 0)
            throw failure(error);
        if (got == 0)
            break;
        end = bytes.indexOf('\n', used);
    }
    if ((end < 0 ? bytes.size() : end) > kPasswordLineLimit)
        throw Failure{InputOutputError,
                      QStringLiteral("the first line of the password file %1 is longer than %2 "
                                     "bytes; no password is that long")
                          .arg(path)
                          .arg(kPasswordLineLimit)};
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    const WipedOnExit wipeLine(line);
    if (end >= 0 && line.endsWith('\r'))
        line.chop(1);
    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the password.
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    QString password;
    if (const auto bad = decodeUtf8(line, password))
        throw Failure{InputOutputError,
                      invalidUtf8Message(QStringLiteral("the password file ") + path, line, *bad)};
    return password;
}

// The signals that interrupt the password prompt: each is noted, the terminal is put back as it
// was, and then the signal has its usual effect. A stop (Ctrl+Z, or reading from or writing to
// the terminal from the background) comes back with fg to a fresh prompt, the echo off again;
// the others end the program. A signal the caller ignores (nohup) stays ignored.
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
volatile std::sig_atomic_t s_promptSignal = 0;

void notePromptSignal(int signalNumber) {
    s_promptSignal = signalNumber;
}

// Writes to the terminal until done or until a prompt signal is noted: written from the
// background with "stty tostop", every try would be stopped again.
void writePrompt(int fd, QByteArrayView text) {
    while (!text.isEmpty() && s_promptSignal == 0) {
        const ssize_t written = ::write(fd, text.data(), static_cast<size_t>(text.size()));
        if (written < 0 && errno != EINTR)
            return;
        if (written > 0)
            text = text.sliced(written);
    }
}

QString passwordFromTerminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Failure{InputOutputError,
                      QStringLiteral("no terminal to ask for the password on; use "
                                     "--password-file")};
    const FdGuard descriptor(fd);
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0)
        throw Failure{InputOutputError, QStringLiteral("cannot switch off the terminal's echo")};

    // Without SA_RESTART, so that the signal interrupts the read.
    struct sigaction noting {};
    noting.sa_handler = notePromptSignal;
    sigemptyset(&noting.sa_mask);
    constexpr std::size_t kSignals = std::size(kPromptSignals);
    struct sigaction previous[kSignals] = {};
    for (std::size_t i = 0; i < kSignals; ++i) {
        ::sigaction(kPromptSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN)
            ::sigaction(kPromptSignals[i], &noting, nullptr);
    }

    // Room for the longest line taken, reserved once: a buffer that grew would leave copies of
    // the password behind that nothing wipes.
    QByteArray line;
    const WipedOnExit wipeLine(line);
    line.reserve(kPasswordLineLimit);
    bool tooLong = false;
    bool entered = false; // ended with Enter, not by the terminal's end or an error
    for (;;) {
        s_promptSignal = 0;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        quiet.c_lflag |= ICANON;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
        writePrompt(fd, "Password: ");
        line.clear();
        tooLong = false;
        bool ended = false;
        while (!ended && s_promptSignal == 0) {
            char c = 0;
            const ssize_t got = ::read(fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            entered = got > 0 && c == '\n';
            if (got <= 0 || c == '\n')
                ended = true;
            else if (line.size() < kPasswordLineLimit)
                line.append(c);
            else
                tooLong = true;
        }
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        const int signalNumber = s_promptSignal;
        if (signalNumber == 0)
            break;
        writePrompt(fd, "\n");
        const std::size_t index = static_cast<std::size_t>(
            std::find(std::begin(kPromptSignals), std::end(kPromptSignals), signalNumber) -
            std::begin(kPromptSignals));
        ::sigaction(signalNumber, &previous[index], nullptr);
        std::raise(signalNumber); // stops here until fg, or ends the program
        ::sigaction(signalNumber, &noting, nullptr);
    }
    for (std::size_t i = 0; i < kSignals; ++i)
        ::sigaction(kPromptSignals[i], &previous[i], nullptr);
    writePrompt(fd, "\n");
    // What came before the terminal closed (a hangup) or failed is no password the user gave.
    if (!entered && !line.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("the terminal closed before the password "
                                                       "was ended with Enter")};
    if (tooLong)
        throw Failure{
            InputOutputError,
            QStringLiteral("the password is longer than %1 bytes").arg(kPasswordLineLimit)};
    if (line.endsWith('\r'))
        line.chop(1);

    QString password;
    if (const auto bad = decodeUtf8(line, password))
        throw Failure{InputOutputError,
                      invalidUtf8Message(QStringLiteral("the password"), line, *bad)};
    return password;
}

QString askPassword(const std::optional<QString>& passwordFile) {
    QString password = passwordFile ? passwordFromFile(*passwordFile) : passwordFromTerminal();
    if (password.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("an empty password is refused")};
    return password;
}

// --- Folders and files others can reach ----------------------------------------------------

// As OpenSSH's strict modes: a folder that another user owns, or may write without the sticky
// bit, can have a link planted at FILE's name. Reading is only warned about; a write there is
// refused, since it could go wherever such a link points.
void checkFolderOf(const QString& file, bool writes) {
    const qsizetype slash = file.lastIndexOf(u'/');
    const QString folder =
        slash < 0 ? QStringLiteral(".") : file.left(std::max<qsizetype>(slash, 1));
    const std::optional<FolderRisk> risk = folderRisk(folder);
    if (!risk)
        return;
    const QString why =
        printableName(folder) +
        (risk->writableByOthers()
             ? QStringLiteral(" may be written by other users (permissions %1)")
                   .arg(risk->permissions, 4, 8, QLatin1Char('0'))
             : QStringLiteral(" belongs to the user ") + printableName(risk->owner));
    if (writes)
        throw Failure{InputOutputError,
                      why +
                          QStringLiteral("; nothing is written there, where another user could "
                                         "have put a link at ") +
                          printableName(file)};
    writeStderr(QStringLiteral("sealbook-notes: warning: ") + why +
                QStringLiteral("; what is read there may have been put there by them\n"));
}

// Notes that other users may read (a loose umask, a stick whose file system has no owners): a
// word, as for a password file.
void warnIfOthersMayRead(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & (S_IRGRP | S_IROTH)))
        writeStderr(QStringLiteral("sealbook-notes: warning: other users can read the notes "
                                   "file %1 (permissions %2); 'chmod 600' keeps it to you, where "
                                   "its file system has permissions\n")
                        .arg(printableName(file))
                        .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
}

// --- Commands -------------------------------------------------------------------------------

Failure fileFailure(const FileError& error) {
    return Failure{InputOutputError,
                   printableName(error.fileName()) + QStringLiteral(": ") + error.reason()};
}

Failure busyFailure(const FileBusyError& error) {
    if (!error.owner().isEmpty())
        return Failure{InputOutputError, printableName(error.fileName()) +
                                             QStringLiteral(": locked by a program of the user ") +
                                             printableName(error.owner())};
    return Failure{InputOutputError,
                   printableName(error.fileName()) +
                       QStringLiteral(": in use by another program (a save or a read holds its "
                                      "lock); try again in a moment")};
}

Failure wrongPassword(const QString& file) {
    return Failure{WrongPassword,
                   QStringLiteral("wrong password or damaged file: ") + printableName(file)};
}

// A mapped file cut short by another program while it is read raises SIGBUS at the first page
// beyond its new end: reported like any other read error instead of a crash. Nothing has been
// written to standard output at that point.
const char* s_shrunkMessage = nullptr;
size_t s_shrunkLength = 0;

void reportShrunkFile(int) {
    if (s_shrunkMessage) [[maybe_unused]]
        const ssize_t written = ::write(STDERR_FILENO, s_shrunkMessage, s_shrunkLength);
    ::_exit(InputOutputError);
}

// A notes file opened for reading only, handed over piece by piece: a plain file through a
// window mapped from the page cache (no copy), moved along the file and unmapped behind, so
// memory stays bounded; anything else (a pipe) through read().
class NotesInput final {
public:
    // filesOnly: a pipe or a device is refused, and opening it never waits for a writer.
    explicit NotesInput(const QString& path, bool filesOnly = false) : m_path(path) {
        const QByteArray name = QFile::encodeName(path);
        do {
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | (filesOnly ? O_NONBLOCK : 0));
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            fail(errno);
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            fail(errno);
        if (S_ISDIR(info.st_mode))
            fail(EISDIR);
        if (filesOnly && !S_ISREG(info.st_mode))
            throw Failure{InputOutputError,
                          printableName(path) + QStringLiteral(": not a plain file (a pipe or a "
                                                               "device is not read)")};
        if (S_ISREG(info.st_mode))
            m_size = static_cast<qsizetype>(info.st_size);
        m_mapped = m_size > 0;
        if (m_mapped) {
            m_shrunkMessage = (QStringLiteral("sealbook-notes: ") + printableName(path) +
                               QStringLiteral(": the file shrank while it was read\n"))
                                  .toUtf8();
            s_shrunkMessage = m_shrunkMessage.constData();
            s_shrunkLength = static_cast<size_t>(m_shrunkMessage.size());
            std::signal(SIGBUS, reportShrunkFile);
        }
    }
    ~NotesInput() {
        unmap();
        if (m_mapped) {
            std::signal(SIGBUS, SIG_DFL);
            s_shrunkMessage = nullptr;
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NotesInput(const NotesInput&) = delete;
    NotesInput& operator=(const NotesInput&) = delete;

    // The size of a plain file; 0 for a pipe, whose size is not known before it is read.
    qsizetype size() const { return m_size; }

    QByteArrayView next() {
        if (m_mapped)
            return nextWindow();
        m_buffer.resize(kPieceBytes);
        const qsizetype got = readRetrying(m_fd, m_buffer.data(), kPieceBytes);
        if (got < 0)
            fail(errno);
        return QByteArrayView(m_buffer.constData(), got);
    }

private:
    static constexpr qsizetype kPieceBytes = qsizetype{256} << 10;
    static constexpr qsizetype kWindowBytes = qsizetype{2} << 20;

    QByteArrayView nextWindow() {
        unmap();
        // A file that shrank meanwhile ends where it ends now; one that grew, at the size seen
        // when it was opened.
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            fail(errno);
        const qsizetype end = std::min(m_size, static_cast<qsizetype>(info.st_size));
        if (m_offset >= end)
            return {};
        m_windowSize = std::min(kWindowBytes, end - m_offset);
        void* window = ::mmap(nullptr, static_cast<size_t>(m_windowSize), PROT_READ,
                              MAP_PRIVATE | MAP_POPULATE, m_fd, static_cast<off_t>(m_offset));
        if (window == MAP_FAILED)
            fail(errno);
        m_window = static_cast<const char*>(window);
        m_offset += m_windowSize;
        return QByteArrayView(m_window, m_windowSize);
    }

    void unmap() {
        if (m_window)
            ::munmap(const_cast<char*>(m_window), static_cast<size_t>(m_windowSize));
        m_window = nullptr;
    }

    [[noreturn]] void fail(int errorNumber) {
        throw fileFailure(FileError(m_path, FileError::systemReason(errorNumber)));
    }

    QString m_path;
    int m_fd = -1;
    qsizetype m_size = 0;
    bool m_mapped = false;
    qsizetype m_offset = 0;
    const char* m_window = nullptr;
    qsizetype m_windowSize = 0;
    QByteArray m_buffer;
    QByteArray m_shrunkMessage;
};

// The input's first piece tells its coding; the pieces, that one again first.
struct CodedInput {
    NotesCoding coding = NotesCoding::Classic;
    PieceFn next;
};

CodedInput codedInput(NotesInput& input) {
    CodedInput coded;
    auto first = std::make_shared<std::optional<QByteArrayView>>(input.next());
    coded.coding = notesCodingOf(**first);
    coded.next = [&input, first] {
        if (*first) {
            const QByteArrayView piece = **first;
            first->reset();
            return piece;
        }
        return input.next();
    };
    return coded;
}

// A strong header that asks for what this program does not grant: damage as far as the user is
// concerned (exit status 3), with its reason.
Failure refusedHeader(const QString& file, const StrongHeaderError& error) {
    return Failure{WrongPassword,
                   file + QStringLiteral(": refused: ") + QString::fromUtf8(error.what())};
}

// True when every line of the file passes its check with the password, or, for a strong file,
// all of it is authenticated.
bool opens(const QString& file, const QString& password, bool filesOnly = false) {
    NotesInput input(file, filesOnly);
    const CodedInput coded = codedInput(input);
    if (coded.coding == NotesCoding::Strong) {
        try {
            return decodeStrong(coded.next, password, nullptr);
        } catch (const StrongHeaderError& error) {
            throw refusedHeader(file, error);
        }
    }
    replaceSecret(CodeKey, password);
    return decodeToUtf8(coded.next, nullptr).verified;
}

// Whoever read the output has gone (decode ... | head): the command ends as cat does, killed by
// SIGPIPE, without a word. Only a real write error is reported.
[[noreturn]] void endByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE); // what a shell would show, should the signal not end the program
}

void writeStdout(QByteArrayView bytes) {
    if (const int error = writeAll(STDOUT_FILENO, bytes)) {
        if (error == EPIPE)
            endByBrokenPipe();
        errno = error;
        throw outputFailure();
    }
}

// The notes lock, shared with other readers, for as long as a command reads FILE: a save under
// way finishes first.
FileLock readLock(const QString& file) {
    try {
        return FileLock(file, FileLock::Mode::Shared);
    } catch (const FileBusyError& error) {
        throw busyFailure(error);
    } catch (const FileError& error) {
        throw fileFailure(error);
    }
}

// A strong file streams: each chunk is written once it is authenticated, so the output holds
// at most the authenticated beginning of the notes when a later chunk fails.
void decodeStrongCommand(const QString& file, const QString& password, const PieceFn& next) {
    bool wrote = false;
    const WriteFn write = [&wrote](QByteArrayView bytes) {
        writeStdout(bytes);
        wrote = true;
    };
    bool verified = false;
    try {
        verified = decodeStrong(next, password, &write);
    } catch (const StrongHeaderError& error) {
        throw refusedHeader(file, error);
    }
    if (!verified) {
        Failure failure = wrongPassword(file);
        if (wrote)
            failure.message += QStringLiteral(" (what was written is only the authenticated "
                                              "beginning of the notes)");
        throw failure;
    }
}

void decodeCommand(const QString& file, const QString& password) {
    const FileLock lock = readLock(file);
    NotesInput input(file);
    const CodedInput coded = codedInput(input);
    if (coded.coding == NotesCoding::Strong)
        return decodeStrongCommand(file, password, coded.next);
    replaceSecret(CodeKey, password);
    const PieceFn& next = coded.next;
    // Nothing may be printed unless every line passes, so the output is gathered first. Each
    // stored value gives at most 4 bytes of UTF-8, so the file's size bounds the output; only
    // the pages the output fills are ever touched.
    QByteArray out;
    try {
        refuseBeyondMemory(file, input.size());
        out.reserve(input.size() + 1);
    } catch (const FileError& error) {
        throw fileFailure(error);
    } catch (const std::bad_alloc&) {
        throw Failure{InputOutputError,
                      printableName(file) +
                          QStringLiteral(": File too large: %1, more than the memory free now")
                              .arg(sizeInWords(input.size()))};
    }
    // Only what was written: the output only grows, and the room reserved beyond it was never
    // touched, so wiping all of it would bring every reserved page into memory.
    const auto wipeOut =
        qScopeGuard([&out] { wipe(out.data(), static_cast<std::size_t>(out.size())); });
    // In pages of 2 MB where the system offers them: thousands of page faults fewer.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(out.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(out.data()) +
                       static_cast<std::uintptr_t>(out.capacity())) &
                      ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), // NOLINT(performance-no-int-to-ptr): page bounds
                  last - first, MADV_HUGEPAGE);
    const WriteFn write = [&](QByteArrayView bytes) { out.append(bytes); };
    const DecodeOutcome outcome = decodeToUtf8(next, &write);
    if (!outcome.verified)
        throw wrongPassword(file);
    writeStdout(out);
    if (outcome.replaced > 0)
        writeStderr(QStringLiteral("sealbook-notes: warning: %1 code unit(s) that UTF-8 cannot "
                                   "carry (lone surrogates) written as U+FFFD\n")
                        .arg(outcome.replaced));
}

void encodeCommand(const QString& file, const std::optional<QString>& passwordFile,
                   std::optional<NotesCoding> coding) {
    // Without a choice the file keeps its own coding; a new file is classic.
    if (!coding)
        coding = notesFileCoding(file);
    // The notes file as encode starts: it is replaced only while it is still that one, so a save
    // another program made meanwhile is never lost without a word. What keeps it from being
    // examined is reported where the target's problems are.
    std::optional<FileIdentity> before;
    std::optional<Failure> targetProblem;
    try {
        before = notesFileIdentity(file);
    } catch (const FileError& error) {
        targetProblem = fileFailure(error);
    } catch (const FileBusyError& error) {
        targetProblem = busyFailure(error);
    }
    // Refused input leaves the file and its backups as they were, and is reported before any
    // other problem: before the password is asked on the terminal, and before a password file
    // or the target that cannot be used. Input that can be read twice is read again where needed;
    // a pipe is held in memory.
    const auto refused = [](const Utf8Error& error) {
        return Failure{InputOutputError, invalidUtf8Message(QStringLiteral("standard input"),
                                                            error.line, error.offset) +
                                             QStringLiteral("; nothing was written")};
    };
    struct stat info {};
    const off_t start = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)
                            ? ::lseek(STDIN_FILENO, 0, SEEK_CUR)
                            : off_t{-1};
    QByteArray held;
    const WipedOnExit wipeHeld(held);
    qsizetype heldRead = 0;
    ReadFn read;
    if (start >= 0) {
        read = [](char* buffer, qsizetype capacity) {
            const qsizetype got = readRetrying(STDIN_FILENO, buffer, capacity);
            if (got < 0)
                throw inputFailure();
            return got;
        };
    } else {
        held = readAllFrom(STDIN_FILENO);
        read = [&](char* buffer, qsizetype capacity) {
            const qsizetype got = std::min(capacity, held.size() - heldRead);
            std::memcpy(buffer, held.constData() + heldRead, static_cast<size_t>(got));
            heldRead += got;
            return got;
        };
    }
    const auto rewind = [&] {
        if (start >= 0 && ::lseek(STDIN_FILENO, start, SEEK_SET) != start)
            throw inputFailure();
        heldRead = 0;
    };
    // Only checks the input; a refusal wins over whatever else went wrong.
    const auto checkInput = [&] {
        if (const auto bad = encodeFromUtf8(read, nullptr))
            throw refused(*bad);
        rewind();
    };

    // A password file gives the password without asking anyone, so the input is checked while
    // it is coded, in one reading; what went wrong with the password file or the target is
    // only reported once the input has been found valid.
    std::optional<QString> password;
    std::optional<Failure> passwordProblem;
    if (passwordFile) {
        try {
            password = askPassword(passwordFile);
        } catch (const Failure& failure) {
            passwordProblem = failure;
        }
    }
    if (!password) {
        checkInput();
        if (passwordProblem)
            throw *passwordProblem;
        password = askPassword(passwordFile);
    }
    replaceSecret(CodeKey, *password);
    wipe(*password);

    std::optional<AtomicFileWriter> writer;
    try {
        if (targetProblem)
            throw *targetProblem;
        writer.emplace(file);
    } catch (const FileError& error) {
        checkInput();
        throw fileFailure(error);
    } catch (const Failure&) {
        checkInput();
        throw;
    }
    try {
        const WriteFn write = [&](QByteArrayView bytes) { writer->write(bytes); };
        // The writer leaves no trace when it is not committed.
        const auto bad = *coding == NotesCoding::Strong
                             ? encodeStrongFromUtf8(read, CodeKey, StrongSaveParameters, write)
                             : encodeFromUtf8(read, &write);
        if (bad)
            throw refused(*bad);
        // The backups are taken only now, with the new file complete: a failed save leaves
        // them as they were.
        if (commitNotesFile(*writer, file, &*before) == Backups::NoneKept)
            writeStderr(QStringLiteral("sealbook-notes: warning: ") + file +
                        QStringLiteral(": saved, but no backup of the previous file could be "
                                       "kept (every backup name is unusable)\n"));
    } catch (const FileError& error) {
        throw fileFailure(error);
    } catch (const FileBusyError& error) {
        throw busyFailure(error);
    } catch (const NotesFileChanged&) {
        throw Failure{InputOutputError,
                      printableName(file) +
                          QStringLiteral(": changed by another program while encode ran; "
                                         "nothing was written (run encode again to replace "
                                         "that version)")};
    }
}

void listConflictCopies(const QString& file);

void checkCommand(const QString& file, const QString& password) {
    warnIfOthersMayRead(file);
    const FileLock lock = readLock(file);
    writeStdout(notesFileCoding(file) == NotesCoding::Strong ? QByteArrayView("coding: strong\n")
                                                             : QByteArrayView("coding: classic\n"));
    listConflictCopies(file);
    if (!opens(file, password))
        throw wrongPassword(file);
}

void backupsCommand(const QString& file, const QString& password) {
    QStringList rows;
    for (const QString& path : QStringList{file} + backupFileNames(file)) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        QString verdict;
        try {
            // A backup is a file; anything else planted at its name is never waited on.
            verdict = opens(path, password, true) ? QStringLiteral("password opens it")
                                                  : QStringLiteral("wrong password or damaged");
        } catch (const Failure& failure) {
            verdict = QStringLiteral("cannot be read: ") + failure.message;
        }
        rows.append(QStringLiteral("%1  %2 bytes  %3  %4\n")
                        .arg(printableName(path))
                        .arg(info.size(), 10)
                        .arg(info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(verdict));
    }
    if (rows.isEmpty())
        throw Failure{InputOutputError,
                      QStringLiteral("no notes file or backup found: ") + printableName(file)};
    writeStdout(rows.join(QString()).toUtf8());
}

// --- Conflict copies and merge --------------------------------------------------------------

QString refusalText(const RefusedCopy& refused) {
    switch (refused.kind) {
    case CopyRefusal::Link:
        return QStringLiteral("a symbolic link, not followed");
    case CopyRefusal::Folder:
        return QStringLiteral("a folder");
    case CopyRefusal::NotRegular:
        return QStringLiteral("not a regular file (a pipe, device or socket), not opened");
    case CopyRefusal::TooLarge:
        return QStringLiteral("larger than %1 MB, not read").arg(conflictCopyLimit() >> 20);
    case CopyRefusal::Unreadable:
        break;
    }
    return QStringLiteral("cannot be examined: ") + refused.reason;
}

void listConflictCopies(const QString& file) {
    const ConflictCopies found = findConflictCopies(file);
    QString rows;
    for (const ConflictCopy& copy : found.copies)
        rows += QStringLiteral("conflict copy: %1  (%2)\n")
                    .arg(printableName(copy.path),
                         copy.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (const RefusedCopy& refused : found.refused)
        rows += QStringLiteral("conflict copy refused: %1: %2\n")
                    .arg(printableName(refused.path), refusalText(refused));
    if (!found.copies.isEmpty())
        rows += QStringLiteral("merge each into the notes with: sealbook-notes merge FILE COPY\n");
    if (!rows.isEmpty())
        writeStdout(rows.toUtf8());
}

// Decoded notes, wiped when let go.
struct WipedLines {
    QStringList lines;
    WipedLines() = default;
    WipedLines(const WipedLines&) = delete;
    WipedLines& operator=(const WipedLines&) = delete;
    ~WipedLines() {
        for (QString& line : lines)
            wipe(line);
    }
};

void readVersion(const QString& path, const QString& password, WipedLines& into,
                 FileIdentity* identity = nullptr) {
    // Another version is read whole: one beyond any notes is refused before it is read.
    struct stat info {};
    if (!identity && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
        S_ISREG(info.st_mode) && info.st_size > conflictCopyLimit())
        throw Failure{
            InputOutputError,
            printableName(path) +
                QStringLiteral(": larger than %1 MB, not read").arg(conflictCopyLimit() >> 20)};
    bool passed = false;
    try {
        passed = readNotesFile(
            path, password, [&into](QString&& line) { into.lines.append(std::move(line)); },
            identity);
    } catch (const FileError& error) {
        throw fileFailure(error);
    } catch (const FileBusyError& error) {
        throw busyFailure(error);
    }
    if (!passed)
        throw wrongPassword(path);
}

// Whether other is one of file's conflict copies, lying in its folder: only such a copy is
// moved aside after the merge, so nothing outside the notes' folder is ever touched.
bool isConflictCopyOf(const QString& file, const QString& other) {
    const QString folder = QFileInfo(file).absoluteDir().canonicalPath();
    const QFileInfo otherInfo(other);
    return !folder.isEmpty() && otherInfo.absoluteDir().canonicalPath() == folder &&
           isConflictCopyName(file, otherInfo.fileName());
}

struct MergeOptions {
    QString other;
    std::optional<QString> base;
    bool toStdout = false;
};

int mergeCommand(const QString& file, const MergeOptions& options, const QString& password) {
    FileIdentity seen;
    WipedLines ours, theirs;
    readVersion(file, password, ours, &seen);
    readVersion(options.other, password, theirs);

    // Marker lines name the two versions; the other one with its time, as the window does.
    const QFileInfo fileInfo(file), otherInfo(options.other);
    const bool sameName = fileInfo.fileName() == otherInfo.fileName();
    const QString oursName = printableName(sameName ? file : fileInfo.fileName());
    const QString theirsName =
        printableName(sameName ? options.other : otherInfo.fileName()) + QStringLiteral(" del ") +
        otherInfo.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));

    NotesMergeResult merged;
    if (options.base) {
        WipedLines base;
        readVersion(*options.base, password, base);
        merged = mergeNotes(&base.lines, ours.lines, theirs.lines, oursName, theirsName);
        merged.basePath = *options.base;
    } else {
        merged =
            mergeWithBackupBase(file, password, ours.lines, theirs.lines, oursName, theirsName);
    }
    WipedLines result;
    result.lines = std::move(merged.lines);

    const QString how =
        merged.basePath.isEmpty()
            ? QStringLiteral("without a common version (no backup of FILE opens "
                             "with the password), so every difference conflicts")
            : QStringLiteral("from the common version ") + printableName(merged.basePath);
    const QString what = merged.tooDifferent
                             ? QStringLiteral("the two versions are too different to merge line "
                                              "by line: all of each is kept, between marker lines")
                             : QStringLiteral("%1 place(s) changed in both versions need a "
                                              "decision, kept between marker lines (merged %2)")
                                   .arg(merged.conflicts)
                                   .arg(how);
    if (options.toStdout) {
        qsizetype replaced = 0;
        QByteArray bytes = notes_text::joinLinesUtf8(result.lines, replaced);
        const WipedOnExit wipeBytes(bytes);
        writeStdout(bytes);
        if (replaced > 0)
            writeStderr(QStringLiteral("sealbook-notes: warning: %1 code unit(s) that UTF-8 "
                                       "cannot carry (lone surrogates) written as U+FFFD\n")
                            .arg(replaced));
        if (merged.conflicts == 0)
            return Done;
        writeStderr(QStringLiteral("sealbook-notes: ") + what + QLatin1Char('\n'));
        return Conflicts;
    }
    if (merged.conflicts > 0)
        throw Failure{Conflicts, what + QStringLiteral("; nothing was written (see them with "
                                                       "merge --stdout)")};

    QString done;
    if (result.lines == ours.lines) {
        done = QStringLiteral("%1 already holds everything in %2: nothing to write")
                   .arg(printableName(file), printableName(options.other));
    } else {
        try {
            saveNotesFile(file, password, result.lines, &seen);
        } catch (const FileError& error) {
            throw fileFailure(error);
        } catch (const FileBusyError& error) {
            throw busyFailure(error);
        } catch (const NotesFileChanged&) {
            throw Failure{InputOutputError,
                          printableName(file) +
                              QStringLiteral(": changed by another program while merge ran; "
                                             "nothing was written (run merge again)")};
        }
        done = QStringLiteral("merged %1 into %2 (%3)")
                   .arg(printableName(options.other), printableName(file), how);
    }
    if (isConflictCopyOf(file, options.other)) {
        try {
            done += QStringLiteral("; the conflict copy is now ") +
                    printableName(moveMergedCopyAside(options.other));
        } catch (const FileError& error) {
            throw Failure{InputOutputError, done +
                                                QStringLiteral(", but the conflict copy could "
                                                               "not be moved aside: ") +
                                                error.reason()};
        }
    }
    writeStderr(QStringLiteral("sealbook-notes: ") + done + QLatin1Char('\n'));
    return Done;
}

// The same rule as the desktop program's start-up, without creating the folder: asking is no
// reason to make one.
void whereCommand() {
    const QString executable = runningExecutablePath();
    if (executable.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("cannot tell where this program lies")};
    QString folder = appFolderFor(executable.left(executable.lastIndexOf(u'/') + 1));
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    writeStdout(QFile::encodeName(folder) + '\n');
}

// --- Command line ---------------------------------------------------------------------------

struct Arguments {
    QString command;
    QString file;
    std::optional<QString> passwordFile;
    MergeOptions merge;
    std::optional<NotesCoding> coding;
    bool help = false;
    bool version = false;
};

Failure usage(const QString& message) {
    return Failure{UsageError, message + QStringLiteral("\nTry 'sealbook-notes --help'.")};
}

Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    std::optional<QString> file;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        if (!optionsEnded && (argument == u"-h" || argument == u"--help")) {
            arguments.help = true;
            return arguments;
        }
        if (!optionsEnded && argument == u"--version") {
            arguments.version = true;
            return arguments;
        }
        if (!optionsEnded && argument == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == u"--password-file") {
            if (++i >= argc)
                throw usage(QStringLiteral("--password-file needs a file name"));
            arguments.passwordFile = QFile::decodeName(argv[i]);
        } else if (!optionsEnded && argument.startsWith(u"--password-file=")) {
            arguments.passwordFile = argument.mid(QStringLiteral("--password-file=").size());
        } else if (!optionsEnded && argument == u"--base") {
            if (++i >= argc)
                throw usage(QStringLiteral("--base needs a file name"));
            arguments.merge.base = QFile::decodeName(argv[i]);
        } else if (!optionsEnded && argument.startsWith(u"--base=")) {
            arguments.merge.base = argument.mid(QStringLiteral("--base=").size());
        } else if (!optionsEnded && argument == u"--stdout") {
            arguments.merge.toStdout = true;
        } else if (!optionsEnded &&
                   (argument == u"--coding" || argument.startsWith(u"--coding="))) {
            QString value;
            if (argument == u"--coding") {
                if (++i >= argc)
                    throw usage(QStringLiteral("--coding needs strong or classic"));
                value = QFile::decodeName(argv[i]);
            } else {
                value = argument.mid(QStringLiteral("--coding=").size());
            }
            if (value == u"strong")
                arguments.coding = NotesCoding::Strong;
            else if (value == u"classic")
                arguments.coding = NotesCoding::Classic;
            else
                throw usage(QStringLiteral("--coding takes strong or classic, not ") + value);
        } else if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            throw usage(QStringLiteral("unknown option ") + printableName(argument));
        } else if (arguments.command.isEmpty()) {
            arguments.command = argument;
        } else if (!file) {
            file = argument;
        } else if (arguments.command == u"merge" && arguments.merge.other.isEmpty()) {
            arguments.merge.other = argument;
        } else {
            throw usage(QStringLiteral("only one FILE, please: ") + printableName(argument));
        }
    }
    if (arguments.command.isEmpty())
        throw usage(QStringLiteral("a command is missing"));
    static const QStringList commands{"decode", "encode", "check", "backups", "merge", "where"};
    if (!commands.contains(arguments.command))
        throw usage(QStringLiteral("unknown command ") + printableName(arguments.command));
    if (arguments.command != u"merge" && (arguments.merge.base || arguments.merge.toStdout))
        throw usage(QStringLiteral("--base and --stdout belong to merge"));
    if (arguments.command == u"merge" && arguments.merge.other.isEmpty())
        throw usage(QStringLiteral("merge needs FILE and OTHER"));
    if (arguments.merge.base && arguments.merge.base->isEmpty())
        throw usage(QStringLiteral("--base needs a file name"));
    if (arguments.coding && arguments.command != u"encode")
        throw usage(QStringLiteral("--coding goes with encode only"));
    if (arguments.command == u"where") {
        if (file || arguments.passwordFile)
            throw usage(QStringLiteral("where takes no FILE and no password"));
        return arguments;
    }
    if (!file || file->isEmpty())
        throw usage(QStringLiteral("FILE is missing"));
    if (arguments.passwordFile && arguments.passwordFile->isEmpty())
        throw usage(QStringLiteral("--password-file needs a file name"));
    arguments.file = *file;
    return arguments;
}

int run(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    if (arguments.help || arguments.version) {
        const std::string_view text = arguments.help ? kHelp : kVersion;
        writeStdout(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        return Done;
    }
    if (arguments.command == u"where") {
        whereCommand();
        return Done;
    }
    checkFolderOf(arguments.file, arguments.command == u"encode");
    if (arguments.command == u"encode") {
        encodeCommand(arguments.file, arguments.passwordFile, arguments.coding);
        return Done;
    }
    QString password = askPassword(arguments.passwordFile);
    const WipedOnExit wipePassword(password);
    if (arguments.command == u"decode")
        decodeCommand(arguments.file, password);
    else if (arguments.command == u"merge")
        return mergeCommand(arguments.file, arguments.merge, password);
    else if (arguments.command == u"check")
        checkCommand(arguments.file, password);
    else
        backupsCommand(arguments.file, password);
    return Done;
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe is seen where it is written to: standard output ends the program as cat
    // does (writeStdout), anything else is reported.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        protectProcess();
        overwriteFreedMemory(); // where it is not offered, the wiped buffers still are
        return run(argc, argv);
    } catch (const Failure& failure) {
        writeStderr(QStringLiteral("sealbook-notes: ") + failure.message + QLatin1Char('\n'));
        return failure.code;
    } catch (const std::exception& error) {
        writeStderr(QStringLiteral("sealbook-notes: ") + QString::fromLocal8Bit(error.what()) +
                    QLatin1Char('\n'));
        return InputOutputError;
    }
}
