// sealbook-notes: checks, exports and restores notes files and their backups from the command
// line, through the same store the desktop program uses.

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/Settings.h"
#include "tools/NotesText.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <termios.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::notes_text;

namespace {

enum ExitCode : int { Done = 0, UsageError = 1, InputOutputError = 2, WrongPassword = 3 };

constexpr std::string_view kHelp =
    "Usage: sealbook-notes COMMAND [--password-file F] FILE\n"
    "  or:  sealbook-notes where\n"
    "  or:  sealbook-notes --help | --version\n"
    "\n"
    "Checks, exports and restores SealBook notes files and their backups.\n"
    "\n"
    "Commands:\n"
    "  decode   write the notes in FILE to standard output as UTF-8, one line per line\n"
    "  encode   code the UTF-8 text on standard input with the password and write it to FILE\n"
    "           (after copying the old FILE to its .Old and one .Sv0-.Sv9 backup)\n"
    "  check    exit 0 when the password opens FILE, 3 when it does not\n"
    "  backups  list FILE and its backups: size, time, and whether the password opens them\n"
    "  where    print the folder in which SealBook keeps your notes and settings\n"
    "\n"
    "Options:\n"
    "  --password-file F  use the first line of F (UTF-8) as the password; without it the\n"
    "                     password is asked on the terminal without echo\n"
    "  -h, --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "FILE is taken as given, relative to the current folder. SealBook keeps its files beside\n"
    "the program when you may write there, else in $XDG_DATA_HOME/SealBook\n"
    "(~/.local/share/SealBook by default).\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input/output error or invalid input,\n"
    "3 wrong password or damaged file.\n"
    "\n"
    "Full documentation: man sealbook-notes\n";

constexpr std::string_view kVersion =
    "sealbook-notes (SealBook) " SEALBOOK_VERSION "\n"
    "Copyright (C) 2026 the SealBook developers.\n"
    "The coding of the notes keeps casual eyes out; it is not strong encryption.\n";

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

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

QByteArray readAllFrom(int fd) {
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Failure{InputOutputError, QStringLiteral("cannot read standard input: ") +
                                                FileError::systemReason(errno)};
        }
        if (got == 0)
            return data;
        data.append(buffer, got);
    }
}

QString invalidUtf8Message(const QString& what, QByteArrayView bytes, qsizetype offset) {
    const qsizetype line = QByteArrayView(bytes.data(), offset).count('\n') + 1;
    return what +
           QStringLiteral(" is not valid UTF-8 (line %1, byte %2)").arg(line).arg(offset + 1);
}

// --- Password -------------------------------------------------------------------------------

QString passwordFromFile(const QString& path) {
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const FileError& error) {
        throw Failure{InputOutputError, error.fileName() + QStringLiteral(": ") + error.reason()};
    }
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (end >= 0 && line.endsWith('\r'))
        line.chop(1);
    QString password;
    if (const auto bad = decodeUtf8(line, password))
        throw Failure{InputOutputError,
                      invalidUtf8Message(QStringLiteral("the password file ") + path, line, *bad)};
    return password;
}

// The terminal whose echo is off while the password is typed; put back on every way out,
// including Ctrl+C.
int g_terminal = -1;
termios g_savedTerminal{};

void restoreTerminal() {
    if (g_terminal >= 0)
        ::tcsetattr(g_terminal, TCSAFLUSH, &g_savedTerminal);
}

void restoreTerminalAndDie(int signalNumber) {
    restoreTerminal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

QString passwordFromTerminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Failure{InputOutputError,
                      QStringLiteral("no terminal to ask for the password on; use "
                                     "--password-file")};
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        throw Failure{InputOutputError, QStringLiteral("cannot switch off the terminal's echo")};
    }
    g_terminal = fd;
    g_savedTerminal = settings;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        std::signal(signalNumber, restoreTerminalAndDie);

    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    settings.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &settings);
    const std::string_view prompt = "Password: ";
    writeAll(fd, prompt.data(), static_cast<qsizetype>(prompt.size()));

    QByteArray line;
    bool ended = false;
    while (!ended) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            ended = true;
        else
            line.append(c);
    }
    restoreTerminal();
    writeAll(fd, "\n", 1);
    g_terminal = -1;
    ::close(fd);
    if (line.endsWith('\r'))
        line.chop(1);

    QString password;
    if (const auto bad = decodeUtf8(line, password))
        throw Failure{InputOutputError,
                      invalidUtf8Message(QStringLiteral("the password"), line, *bad)};
    return password;
}

QString askPassword(const std::optional<QString>& passwordFile) {
    const QString password =
        passwordFile ? passwordFromFile(*passwordFile) : passwordFromTerminal();
    if (password.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("an empty password is refused")};
    return password;
}

// --- Commands -------------------------------------------------------------------------------

Failure fileFailure(const FileError& error) {
    return Failure{InputOutputError, error.fileName() + QStringLiteral(": ") + error.reason()};
}

Failure wrongPassword(const QString& file) {
    return Failure{WrongPassword, QStringLiteral("wrong password or damaged file: ") + file};
}

// Reads the file through the store; nullopt when a line fails its check.
std::optional<QStringList> readNotes(const QString& file, const QString& password) {
    QStringList lines;
    bool verified = false;
    try {
        verified = ReadNotesFile(file, password, [&](QString&& line) { lines.append(line); });
    } catch (const FileError& error) {
        throw fileFailure(error);
    }
    if (!verified)
        return std::nullopt;
    return lines;
}

void decodeCommand(const QString& file, const QString& password) {
    const std::optional<QStringList> lines = readNotes(file, password);
    if (!lines)
        throw wrongPassword(file);

    QByteArray out;
    qsizetype replaced = 0;
    for (const QString& line : *lines) {
        appendUtf8(line, out, replaced);
        out.append('\n');
    }
    if (replaced > 0)
        writeStderr(QStringLiteral("sealbook-notes: warning: %1 code unit(s) that UTF-8 cannot "
                                   "carry (lone surrogates) written as U+FFFD\n")
                        .arg(replaced));
    if (!writeAll(STDOUT_FILENO, out.constData(), out.size()))
        throw Failure{InputOutputError, QStringLiteral("cannot write standard output: ") +
                                            FileError::systemReason(errno)};
}

void encodeCommand(const QString& file, const std::optional<QString>& passwordFile) {
    // Everything is read and checked before the password is asked and before anything is
    // written, so refused input leaves the file and its backups as they were.
    const QByteArray input = readAllFrom(STDIN_FILENO);
    QString text;
    if (const auto bad = decodeUtf8(input, text))
        throw Failure{InputOutputError,
                      invalidUtf8Message(QStringLiteral("standard input"), input, *bad) +
                          QStringLiteral("; nothing was written")};
    const QString password = askPassword(passwordFile);
    try {
        SaveNotesFile(file, password, splitLines(text));
    } catch (const FileError& error) {
        throw fileFailure(error);
    }
}

void checkCommand(const QString& file, const QString& password) {
    if (!readNotes(file, password))
        throw wrongPassword(file);
}

void backupsCommand(const QString& file, const QString& password) {
    QStringList rows;
    for (const QString& path : QStringList{file} + BackupFileNames(file)) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        QString verdict;
        try {
            verdict = readNotes(path, password) ? QStringLiteral("password opens it")
                                                : QStringLiteral("wrong password or damaged");
        } catch (const Failure& failure) {
            verdict = QStringLiteral("cannot be read: ") + failure.message;
        }
        rows.append(QStringLiteral("%1  %2 bytes  %3  %4\n")
                        .arg(path)
                        .arg(info.size(), 10)
                        .arg(info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(verdict));
    }
    if (rows.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("no notes file or backup found: ") + file};
    const QByteArray out = rows.join(QString()).toUtf8();
    if (!writeAll(STDOUT_FILENO, out.constData(), out.size()))
        throw Failure{InputOutputError, QStringLiteral("cannot write standard output: ") +
                                            FileError::systemReason(errno)};
}

// The same rule as the desktop program's start-up, without creating the folder: asking is no
// reason to make one.
void whereCommand() {
    const QString executable = RunningExecutablePath();
    if (executable.isEmpty())
        throw Failure{InputOutputError, QStringLiteral("cannot tell where this program lies")};
    QString folder = AppFolderFor(executable.left(executable.lastIndexOf(u'/') + 1));
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QByteArray out = QFile::encodeName(folder) + '\n';
    if (!writeAll(STDOUT_FILENO, out.constData(), out.size()))
        throw Failure{InputOutputError, QStringLiteral("cannot write standard output: ") +
                                            FileError::systemReason(errno)};
}

// --- Command line ---------------------------------------------------------------------------

struct Arguments {
    QString command;
    QString file;
    std::optional<QString> passwordFile;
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
        } else if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            throw usage(QStringLiteral("unknown option ") + argument);
        } else if (arguments.command.isEmpty()) {
            arguments.command = argument;
        } else if (!file) {
            file = argument;
        } else {
            throw usage(QStringLiteral("only one FILE, please: ") + argument);
        }
    }
    if (arguments.command.isEmpty())
        throw usage(QStringLiteral("a command is missing"));
    static const QStringList commands{"decode", "encode", "check", "backups", "where"};
    if (!commands.contains(arguments.command))
        throw usage(QStringLiteral("unknown command ") + arguments.command);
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
        if (!writeAll(STDOUT_FILENO, text.data(), static_cast<qsizetype>(text.size())))
            throw Failure{InputOutputError, QStringLiteral("cannot write standard output: ") +
                                                FileError::systemReason(errno)};
        return Done;
    }
    if (arguments.command == u"where") {
        whereCommand();
        return Done;
    }
    if (arguments.command == u"encode") {
        encodeCommand(arguments.file, arguments.passwordFile);
        return Done;
    }
    const QString password = askPassword(arguments.passwordFile);
    if (arguments.command == u"decode")
        decodeCommand(arguments.file, password);
    else if (arguments.command == u"check")
        checkCommand(arguments.file, password);
    else
        backupsCommand(arguments.file, password);
    return Done;
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output is an output error to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    try {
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
