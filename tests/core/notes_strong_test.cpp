// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileHelpers.h"
#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/NotesStrong.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Quick stretching and small chunks, so that a short text spans several chunks and a test can
// try every byte of a file.
constexpr StrongParameters kSmall{1, 8, 16};
const QString kPassword = QStringLiteral("parola d'ordine");

// The encoder hands the file over in pieces, which are joined here. Unless told otherwise it uses
// kSmall, whose chunks hold 16 bytes of text.
QByteArray encode(const QStringList& lines, const QString& password = kPassword,
                  const StrongParameters& parameters = kSmall) {
    QByteArray file;
    encodeStrongNotes(lines, password, parameters,
                      [&file](QByteArrayView piece) { file.append(piece); });
    return file;
}

// Keeps two kinds of refusal apart: a header that can't be accepted sets refusedHeader, while a
// wrong password or damaged data leaves both flags false.
struct Decoded {
    bool verified = false;
    bool refusedHeader = false;
    QStringList lines;
};

// Turns StrongHeaderError into a flag, so that loops over many damaged files can go on. Any other
// exception passes through and fails the test.
Decoded decode(QByteArrayView file, const QString& password = kPassword) {
    Decoded result;
    try {
        result.verified = decodeStrongNotes(
            file, password, [&result](QString&& line) { result.lines.append(std::move(line)); });
    } catch (const StrongHeaderError&) {
        result.refusedHeader = true;
    }
    return result;
}

// Writes the lowest byte first, whatever the machine's own order: 4u << 20 is 0x00400000 and is
// stored as 00 00 40 00. All four bytes from offset on must lie within the file.
void setLittle32(QByteArray& file, qsizetype offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Offsets of the header's fields.
constexpr qsizetype kVersionAt = 8;
// Version and salt size take one byte each, followed by three 32-bit numbers at 10, 14 and 18. The
// salt therefore begins at 22.
constexpr qsizetype kSaltSizeAt = 9;
constexpr qsizetype kPassesAt = 10;
constexpr qsizetype kMemoryAt = 14;
constexpr qsizetype kChunkAt = 18;

// ---- Round trips ----

struct RoundTrip {
    const char* name;
    QStringList lines;
};

class StrongRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(StrongRoundTrip, GivesBackTheLinesExactly) {
    const QByteArray file = encode(GetParam().lines);
    // The coding is recognised from the bytes alone, before any password comes into play.
    EXPECT_EQ(notesCodingOf(file), NotesCoding::Strong);
    const Decoded back = decode(file);
    EXPECT_TRUE(back.verified);
    EXPECT_EQ(back.lines, GetParam().lines);
}

QStringList longNotes() {
    // About 20 MB of UTF-8 in lines of varied length, non-ASCII included.
    QStringList lines;
    qsizetype bytes = 0;
    // The loop ends on the byte count, not on i. A line repeats its text between 1 and 40 times,
    // so line ends fall at varied places within the chunks.
    for (int i = 0; bytes < 20'000'000; ++i) {
        QString line =
            QStringLiteral("riga %1 città perché \U0001F600 ").arg(i).repeated(1 + i % 40);
        // Counted before the move, which leaves line without dependable contents; the 1 stands for
        // the newline that ends a line.
        bytes += line.toUtf8().size() + 1;
        lines.append(std::move(line));
    }
    return lines;
}

// No lines and one empty line must stay distinct: the first is an empty text, the second a single
// newline. The no-break spaces and the closing \r in NonAscii would show any trimming.
INSTANTIATE_TEST_SUITE_P(
    Notes, StrongRoundTrip,
    ::testing::Values(
        RoundTrip{"Empty", {}}, RoundTrip{"OneEmptyLine", {QString()}},
        RoundTrip{"OneLine", {QStringLiteral("Una riga sola")}},
        RoundTrip{"NonAscii",
                  {QStringLiteral("perché è così"), QString(), QStringLiteral("€ \U0001F512 ñ"),
                   QStringLiteral("\u00A0spazio\u00A0duro\r")}},
        RoundTrip{"ExactlyOneChunk", {QStringLiteral("quindici byte!")}}, // 15 + "\n" = 16
        RoundTrip{"TwentyMegabytes", longNotes()}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(StrongCoding, TheDefaultParametersRoundTripToo) {
    const QStringList lines{QStringLiteral("con i parametri di ogni giorno")};
    // The other tests run with the quick settings, so this one covers a key stretched at the
    // default cost.
    const QByteArray file = encode(lines, kPassword, StrongParameters{});
    EXPECT_EQ(decode(file).lines, lines);
}

TEST(StrongCoding, TwoCodingsOfTheSameTextDifferThroughout) {
    const QStringList lines{QStringLiteral("lo stesso testo"), QStringLiteral("due volte")};
    const QByteArray first = encode(lines);
    const QByteArray second = encode(lines);
    // Equal text and parameters give equal sizes, so the slices below compare the same fields: 16
    // bytes of salt from 22 and 24 bytes of stream header from 38.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first.mid(22, 16), second.mid(22, 16)) << "the salt";
    EXPECT_NE(first.mid(38, 24), second.mid(38, 24)) << "the stream header";
    EXPECT_NE(first.mid(StrongHeaderBytes), second.mid(StrongHeaderBytes)) << "the chunks";
    // Each file still opens with the password alone, because it carries its own salt and stream
    // header.
    EXPECT_EQ(decode(first).lines, lines);
    EXPECT_EQ(decode(second).lines, lines);
}

TEST(StrongCoding, ALoneSurrogateIsStoredAsTheReplacementCharacter) {
    // 0xD800 is the first half of a surrogate pair, here without its second half. UTF-8 has no
    // form for it, so the text comes back altered rather than being refused.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    EXPECT_EQ(decode(encode({lone})).lines, QStringList{QStringLiteral("\uFFFDx")});
}

// ---- Refusals ----

const QStringList kSample{QStringLiteral("Prima riga degli appunti"),
                          QStringLiteral("è la seconda"), QString(),
                          QStringLiteral("e una terza, un po' più lunga delle altre")};

TEST(StrongCoding, AWrongPasswordHandsOverNothing) {
    // Differs from the right password just in the case of its last letter. The header itself is
    // valid, so this must not count as a header refusal.
    const Decoded back = decode(encode(kSample), QStringLiteral("parola d'ordinE"));
    EXPECT_FALSE(back.verified);
    EXPECT_FALSE(back.refusedHeader);
    EXPECT_TRUE(back.lines.isEmpty());
}

TEST(StrongCoding, EverySingleChangedByteIsRefusedAndNothingHandedOver) {
    const QByteArray file = encode(kSample);
    // Makes sure that more than three chunks are there to damage. kSample comes to 83 bytes with
    // its newlines: five full chunks of 16 and a last one of 3.
    ASSERT_GT(file.size(), StrongHeaderBytes + 3 * (16 + StrongTagBytes));
    for (qsizetype at = 0; at < file.size(); ++at) {
        // Flips the lowest and the highest bit in turn. XOR with a nonzero mask can't leave the
        // byte as it was, so every round tests a real change.
        for (const char mask : {'\x01', '\x80'}) {
            QByteArray changed = file;
            changed[at] = static_cast<char>(changed[at] ^ mask);
            const Decoded back = decode(changed);
            EXPECT_FALSE(back.verified) << "byte " << at;
            EXPECT_TRUE(back.lines.isEmpty()) << "byte " << at;
        }
    }
}

TEST(StrongCoding, AFileCutAnywhereIsRefused) {
    const QByteArray file = encode(kSample);
    // Among the sizes are 0 and those that end exactly between two chunks. There, what remains
    // consists of whole chunks, and the absence of the final one has to be noticed.
    for (qsizetype size = 0; size < file.size(); ++size) {
        const Decoded back = decode(file.left(size));
        EXPECT_FALSE(back.verified) << "cut at " << size;
        EXPECT_TRUE(back.lines.isEmpty()) << "cut at " << size;
    }
    EXPECT_FALSE(decode(file + QByteArray(1, '\0')).verified) << "a byte after the final chunk";
}

TEST(StrongCoding, SwappedOrRepeatedChunksAreRefused) {
    const QByteArray file = encode(kSample);
    const qsizetype chunk = 16 + StrongTagBytes;
    const QByteArray header = file.left(StrongHeaderBytes);
    QList<QByteArray> chunks;
    // The last chunk is shorter than the step; mid() returns what is left instead of padding it.
    for (qsizetype at = StrongHeaderBytes; at < file.size(); at += chunk)
        chunks.append(file.mid(at, chunk));
    ASSERT_GE(chunks.size(), 4);
    // Stops one short so that i + 1 stays valid. The final chunk is thus swapped but not repeated
    // or dropped here; its absence is covered by the test that cuts the file.
    for (qsizetype i = 0; i + 1 < chunks.size(); ++i) {
        QList<QByteArray> swapped = chunks;
        swapped.swapItemsAt(i, i + 1);
        EXPECT_FALSE(decode(header + swapped.join()).verified) << "chunks " << i << ", " << i + 1;
        QList<QByteArray> repeated = chunks;
        repeated.insert(i, chunks[i]);
        EXPECT_FALSE(decode(header + repeated.join()).verified) << "chunk " << i << " twice";
        QList<QByteArray> dropped = chunks;
        dropped.removeAt(i);
        EXPECT_FALSE(decode(header + dropped.join()).verified) << "chunk " << i << " left out";
    }
}

// The streaming decoder, as the tool feeds it: the same text in pieces of any size, and after
// damage only the chunks before the damaged one, whole.
TEST(StrongCoding, TheStreamingDecoderHandsOnOnlyAuthenticatedChunksInPiecesOfAnySize) {
    const QByteArray file = encode(kSample);
    QByteArray whole;
    for (const QString& line : kSample)
        whole += line.toUtf8() + '\n';
    QByteArray damaged = file;
    // Start of the third chunk: past the header and two full chunks, each with its tag. The two
    // before it stay intact, hence the 32 bytes of text expected after damage.
    const qsizetype third = StrongHeaderBytes + 2 * (16 + StrongTagBytes);
    damaged[third + 5] = static_cast<char>(damaged[third + 5] ^ 0x10);
    // Pieces from a single byte up to the whole file make the cuts fall inside the header, inside
    // chunks and on their borders.
    for (qsizetype piece = 1; piece <= file.size(); ++piece) {
        for (const bool intact : {true, false}) {
            const QByteArray& input = intact ? file : damaged;
            StrongDecoder decoder(kPassword);
            QByteArray text;
            const StrongDecoder::Sink sink = [&text](QByteArrayView plain) { text.append(plain); };
            bool going = true;
            // Feeding ends at the first refusal, so nothing is asked of the decoder after it has
            // said no.
            for (qsizetype at = 0; going && at < input.size(); at += piece)
                going = decoder.feed(input.mid(at, piece), sink);
            // finish() is called only if every feed succeeded, and its answer counts too, since
            // only the end of the input can show that a file stopped early.
            going = going && decoder.finish(sink);
            EXPECT_EQ(going, intact) << "pieces of " << piece;
            EXPECT_EQ(text, intact ? whole : whole.left(32)) << "pieces of " << piece;
        }
    }
}

TEST(StrongCoding, AChunkOfAnotherFileWithTheSamePasswordIsRefused) {
    const QByteArray first = encode(kSample);
    const QByteArray second = encode(kSample);
    const qsizetype chunk = 16 + StrongTagBytes;
    QByteArray mixed = first;
    // The chunk taken over has the same place, length and text as the one it replaces. What
    // differs is the salt and stream header of the file it was made for.
    mixed.replace(StrongHeaderBytes + chunk, chunk, second.mid(StrongHeaderBytes + chunk, chunk));
    EXPECT_FALSE(decode(mixed).verified);
}

struct BadHeader {
    const char* name;
    qsizetype offset;
    std::uint32_t value;
    int width; // 1 or 4 bytes
    // A part of the expected message, not the whole of it.
    const char* reason;
};

class StrongHeaderRefusal : public ::testing::TestWithParam<BadHeader> {};

TEST_P(StrongHeaderRefusal, IsRefusedWithItsReason) {
    const BadHeader& bad = GetParam();
    // Starts from a valid file and alters one field, so the reason given must come from that
    // field.
    QByteArray file = encode(kSample);
    if (bad.width == 1)
        file[bad.offset] = static_cast<char>(bad.value);
    else
        setLittle32(file, bad.offset, bad.value);
    try {
        // FAIL inside the callback returns from the callback alone; it still marks the test as
        // failed.
        decodeStrongNotes(file, kPassword, [](QString&&) { FAIL() << "a line was handed over"; });
        FAIL() << "not refused";
    } catch (const StrongHeaderError& error) {
        EXPECT_NE(std::string(error.what()).find(bad.reason), std::string::npos) << error.what();
    }
}

// Memory is counted in KiB and chunks in bytes: 4u << 20 KiB is 4096 MiB, (1u << 20) + 1 KiB is
// one KiB above the ceiling, and the same number as a chunk size is 1048577 bytes.
INSTANTIATE_TEST_SUITE_P(
    Ceilings, StrongHeaderRefusal,
    ::testing::Values(BadHeader{"UnknownVersion", kVersionAt, 2, 1, "unknown format version 2"},
                      BadHeader{"VersionZero", kVersionAt, 0, 1, "unknown format version 0"},
                      BadHeader{"TinySalt", kSaltSizeAt, 4, 1, "a salt of 4 bytes"},
                      BadHeader{"FourGibibytes", kMemoryAt, 4u << 20, 4, "4096 MiB of memory"},
                      BadHeader{"JustOverOneGibibyte", kMemoryAt, (1u << 20) + 1, 4,
                                "beyond the ceiling of 1024 MiB"},
                      BadHeader{"TooLittleMemory", kMemoryAt, 4, 4, "below libsodium's least"},
                      BadHeader{"NoPasses", kPassesAt, 0, 4, "0 passes"},
                      BadHeader{"EndlessPasses", kPassesAt, 0xFFFFFFFF, 4, "4294967295 passes"},
                      BadHeader{"NoChunk", kChunkAt, 0, 4, "chunks of 0 bytes"},
                      BadHeader{"HugeChunks", kChunkAt, (1u << 20) + 1, 4, "chunks of 1048577"}),
    [](const ::testing::TestParamInfo<BadHeader>& info) { return std::string(info.param.name); });

TEST(StrongCoding, PassesTimesMemoryHasACeiling) {
    QByteArray file = encode(kSample);
    setLittle32(file, kMemoryAt, 1u << 20); // 1 GiB, allowed alone
    setLittle32(file, kPassesAt, 3);
    // Parses the header directly rather than decoding, so the accepted case below doesn't have to
    // stretch a key over 1 GiB.
    EXPECT_THROW(parseStrongHeader(file), StrongHeaderError);
    setLittle32(file, kPassesAt, 2);
    EXPECT_NO_THROW(parseStrongHeader(file)) << "1 GiB twice is within the ceiling";
}

// A header asking for 4 GiB is refused before anything is allocated: the peak memory of a child
// that decodes it stays where it was.
TEST(StrongCoding, APlantedHeaderAskingForGigabytesAllocatesNothing) {
    QByteArray file = encode(kSample);
    setLittle32(file, kMemoryAt, 4u << 20);
    // One pass keeps the product with the memory as low as it can be, leaving the memory itself as
    // the reason to refuse.
    setLittle32(file, kPassesAt, 1);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Decoded back = decode(file);
        ::_exit(back.refusedHeader && back.lines.isEmpty() ? 0 : 1);
    }
    int status = 0;
    rusage used{};
    // wait4 reports the usage of this very child, whereas RUSAGE_CHILDREN would give the largest
    // peak among all children waited for so far.
    ASSERT_EQ(::wait4(child, &status, 0, &used), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "refused as a header";
    // ru_maxrss in KiB: the child started with the parent's pages; 64 MiB more would already be
    // far more than refusing takes, and far less than a stretching over 4 GiB.
    EXPECT_LT(used.ru_maxrss, before.ru_maxrss + 64 * 1024);
}

// ---- Guarded memory ----

TEST(GuardedMemory, HoldsAPasswordAsUtf8AndIsLocked) {
    const GuardedBytes bytes = guardedUtf8(QStringLiteral("però"));
    // Three ASCII letters and two bytes for the accented one; no terminating zero is counted,
    // hence memcmp with a length.
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(std::memcmp(bytes.data(), "per\xC3\xB2", 5), 0);
    EXPECT_TRUE(bytes.locked());
    EXPECT_FALSE(secretsLockRefused());
}

// With no locked memory allowed (and the capability that passes over the limit dropped, for
// runs as root), the coding still works and the refusal is known.
TEST(GuardedMemory, WorksOnAndSaysSoWhenLockingIsRefused) {
    // Encoded before the fork, under the normal limit, so the child's result depends on decoding
    // alone.
    const QByteArray file = encode(kSample);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        ::syscall(SYS_capget, &header, caps);
        // The capability sets come as two 32-bit words, and CAP_IPC_LOCK has a number below 32, so
        // its bit is in the first.
        caps[0].effective &= ~(1u << CAP_IPC_LOCK);
        ::syscall(SYS_capset, &header, caps);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_MEMLOCK, &none);
        // Allocated after the limit was lowered, so that the attempt to lock it is the one
        // refused.
        const GuardedBytes bytes(64);
        const bool works = decode(file).lines == kSample;
        ::_exit((bytes.locked() ? 1 : 0) | (secretsLockRefused() ? 0 : 2) | (works ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The codes are bits and may add up: 6 would mean that the refusal was not known and that
    // decoding failed as well.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: locked anyway, 2: refusal not known, 4: failed";
}

// ---- The notes store ----

class StrongStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        setAppFolder(m_dir.path() + QLatin1Char('/'));
        ReadPassword.clear();
        // StrongSaveParameters is global, so its value is kept here and put back in TearDown;
        // otherwise later tests in the process would save with the small settings.
        m_saved = StrongSaveParameters;
        StrongSaveParameters = kSmall;
    }
    void TearDown() override {
        StrongSaveParameters = m_saved;
        setAppFolder(QString());
    }

    // Unlike decode(), this leaves refusedHeader false: the store reports a refused header as a
    // FileError, which passes through to the test.
    static Decoded read(int group, const QString& password, NotesCoding* coding = nullptr) {
        Decoded result;
        result.verified = ReadNotes(
            group, password, [&result](QString&& line) { result.lines.append(std::move(line)); },
            nullptr, coding);
        return result;
    }

    QTemporaryDir m_dir;
    StrongParameters m_saved;
};

TEST_F(StrongStoreTest, ASavedStrongFileReadsBackAndSaysItsCoding) {
    SaveNotes(0, kPassword, kSample, nullptr, nullptr, NotesCoding::Strong);
    EXPECT_EQ(notesFileCoding(NotesFileName(0)), NotesCoding::Strong);
    // Starts at the opposite value, so the check below passes only if the read sets it.
    NotesCoding coding = NotesCoding::Classic;
    const Decoded back = read(0, kPassword, &coding);
    EXPECT_TRUE(back.verified);
    EXPECT_EQ(back.lines, kSample);
    EXPECT_EQ(coding, NotesCoding::Strong);
    EXPECT_EQ(ReadPassword, kPassword);
}

TEST_F(StrongStoreTest, SavingKeepsWhatTheCallerAsksAndClassicIsTheDefault) {
    SaveNotes(1, kPassword, kSample);
    EXPECT_EQ(notesFileCoding(NotesFileName(1)), NotesCoding::Classic);
    NotesCoding coding = NotesCoding::Strong;
    EXPECT_EQ(read(1, kPassword, &coding).lines, kSample);
    EXPECT_EQ(coding, NotesCoding::Classic);

    SaveNotes(1, kPassword, kSample, nullptr, nullptr, NotesCoding::Strong);
    EXPECT_EQ(notesFileCoding(NotesFileName(1)), NotesCoding::Strong);
    // The backup is a byte copy of what was there: the classic file.
    EXPECT_EQ(notesFileCoding(backupFileName(NotesFileName(1), u"Old")), NotesCoding::Classic);

    // The existing file is strong, yet the new one must be classic: the coding follows the
    // argument, not what is already on disk.
    SaveNotes(1, kPassword, kSample, nullptr, nullptr, NotesCoding::Classic);
    EXPECT_EQ(notesFileCoding(NotesFileName(1)), NotesCoding::Classic);
    EXPECT_EQ(notesFileCoding(backupFileName(NotesFileName(1), u"Old")), NotesCoding::Strong);
    EXPECT_EQ(read(1, kPassword).lines, kSample);
}

TEST_F(StrongStoreTest, ADamagedStrongFileShowsNothing) {
    SaveNotes(0, kPassword, kSample, nullptr, nullptr, NotesCoding::Strong);
    QByteArray bytes = bytesOf(NotesFileName(0));
    // Damages the last byte, so the chunks before it are intact. StrongDecoder would already have
    // handed those on, but a read through the store must give no line at all.
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
    writePlain(NotesFileName(0), bytes);
    const Decoded back = read(0, kPassword);
    EXPECT_FALSE(back.verified);
    EXPECT_TRUE(back.lines.isEmpty());
    EXPECT_EQ(ReadPassword, kPassword) << "a failed check counts as opening, as for classic";
}

TEST_F(StrongStoreTest, ARefusedHeaderIsAFileErrorWithTheReasonAndTouchesNothing) {
    SaveNotes(0, kPassword, kSample, nullptr, nullptr, NotesCoding::Strong);
    QByteArray bytes = bytesOf(NotesFileName(0));
    setLittle32(bytes, kMemoryAt, 4u << 20);
    writePlain(NotesFileName(0), bytes);
    // Set after the save, which had put kPassword there; a marker of its own shows whether the
    // refused read touched it.
    ReadPassword = QStringLiteral("prima");
    try {
        read(0, kPassword);
        FAIL() << "not refused";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), NotesFileName(0));
        EXPECT_TRUE(error.reason().contains(QStringLiteral("4096 MiB"))) << error.what();
    }
    EXPECT_EQ(ReadPassword, QStringLiteral("prima"));
}

TEST_F(StrongStoreTest, AMissingFileOrAShortOneCountsAsClassic) {
    // The folder is new and group 3 was never saved, so a missing file must give an answer here
    // rather than an exception.
    EXPECT_EQ(notesFileCoding(NotesFileName(3)), NotesCoding::Classic);
    // Four bytes don't even reach the version field at offset 8, so the file is too short to be
    // told as strong.
    writePlain(NotesFileName(3), QByteArray("SBST"));
    EXPECT_EQ(notesFileCoding(NotesFileName(3)), NotesCoding::Classic);
}

} // namespace
