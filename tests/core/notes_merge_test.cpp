// SPDX-License-Identifier: GPL-3.0-or-later
// The notes' side of the merge: marker lines, the conflict copies beside a notes file, moving a
// merged copy aside, and the choice of a backup as the common base.

#include "FileHelpers.h"
#include "core/FileError.h"
#include "core/NotesCodec.h"
#include "core/NotesMerge.h"
#include "core/NotesStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Labels for the two sides: ours goes into the start marker, theirs into the middle one.
const QString kOurs = QStringLiteral("questa finestra");
const QString kTheirs = QStringLiteral("Vuvuzir.dat del 18/12 10:15");

// --- Marker lines ----------------------------------------------------------------------------

struct MergeCase {
    const char* name;
    // When false, mergeNotes gets a null base and compares the two sides directly; the base field
    // is then unused.
    bool withBase;
    QStringList base, ours, theirs;
    QStringList merged; // "<", "=", ">" stand for the three marker lines
    int conflicts;
    // Zero-based index into the merged lines, or -1 when the merge has no marker.
    int firstMarkerLine;
};

// Shows the case name in failures; without it GoogleTest would dump the bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeNotes : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeNotes, WritesMarkerLinesAroundEachConflict) {
    const MergeCase& c = GetParam();
    const NotesMergeResult result =
        mergeNotes(c.withBase ? &c.base : nullptr, c.ours, c.theirs, kOurs, kTheirs);
    QStringList expected;
    for (const QString& line : c.merged)
        expected.append(line == u"<"   ? conflictStartMarker(kOurs)
                        : line == u"=" ? conflictMiddleMarker(kTheirs)
                        : line == u">" ? conflictEndMarker()
                                       : line);
    // Joined into one string, a failure prints both results in full. No case line contains '|', so
    // the joined form stays unambiguous.
    EXPECT_EQ(result.lines.join(u'|').toStdString(), expected.join(u'|').toStdString());
    EXPECT_EQ(result.conflicts, c.conflicts);
    EXPECT_EQ(result.firstMarkerLine, c.firstMarkerLine);
    EXPECT_FALSE(result.tooDifferent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeNotes,
    ::testing::Values(MergeCase{"CombinedWithoutMarkers",
                                true,
                                {"Spesa", "latte", "pane", "Lavoro", "lunedi"},
                                {"Spesa", "latte intero", "pane", "Lavoro", "lunedi"},
                                {"Spesa", "latte", "pane", "Lavoro", "martedi"},
                                {"Spesa", "latte intero", "pane", "Lavoro", "martedi"},
                                0,
                                -1},
                      MergeCase{"TwoConflictsEachBetweenMarkers",
                                true,
                                {"Spesa", "latte", "pane", "Lavoro", "lunedi"},
                                {"Spesa", "latte intero", "pane", "Lavoro", "lunedi mattina"},
                                {"Spesa", "latte scremato", "pane", "Lavoro", "lunedi sera"},
                                {"Spesa", "<", "latte intero", "=", "latte scremato", ">", "pane",
                                 "Lavoro", "<", "lunedi mattina", "=", "lunedi sera", ">"},
                                2,
                                1},
                      MergeCase{"TwoWayMarksEveryDifference",
                                false,
                                {},
                                {"Spesa", "latte", "pane"},
                                {"Spesa", "pane", "uova"},
                                {"Spesa", "<", "latte", "=", ">", "pane", "<", "=", "uova", ">"},
                                2,
                                1},
                      MergeCase{"TwoWayOfTheSameNotesHasNoMarkers",
                                false,
                                {},
                                {"Spesa", "", "latte"},
                                {"Spesa", "", "latte"},
                                {"Spesa", "", "latte"},
                                0,
                                -1}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The cases above build their expected lines with these same functions and would not notice a
// changed text, so the exact wording is pinned here.
TEST(MergeNotesMarkers, AreTheProgramsItalianLines) {
    EXPECT_EQ(conflictStartMarker(QStringLiteral("A")), QStringLiteral("<<<<<<< Versione di A"));
    EXPECT_EQ(conflictMiddleMarker(QStringLiteral("B")), QStringLiteral("======= Versione di B"));
    EXPECT_EQ(conflictEndMarker(),
              QStringLiteral("Fine delle due versioni: tenere quella giusta e cancellare queste "
                             "righe")
                  .prepend(QStringLiteral(">>>>>>> ")));
}

// The two sides share no line and one is very long, so the merge gives up on a fine comparison. It
// sets tooDifferent and still returns all lines of both sides inside a single conflict.
TEST(MergeNotesBudget, UnrelatedNotesAreOneWholeConflict) {
    QStringList ours;
    for (int i = 0; i < 25000; ++i)
        ours.append(QStringLiteral("riga %1").arg(i));
    const QStringList theirs{QStringLiteral("altro"), QStringLiteral("testo")};
    const NotesMergeResult result = mergeNotes(nullptr, ours, theirs, kOurs, kTheirs);
    EXPECT_TRUE(result.tooDifferent);
    EXPECT_EQ(result.conflicts, 1);
    EXPECT_EQ(result.firstMarkerLine, 0);
    // Three markers are added to 25,000 and 2 lines, 25,005 in all. The start marker is at 0, our
    // lines at 1 to 25,000 and the middle marker at 25,001. The size is asserted because the
    // checks below index into the list.
    ASSERT_EQ(result.lines.size(), ours.size() + theirs.size() + 3);
    EXPECT_EQ(result.lines.at(ours.size() + 1), conflictMiddleMarker(kTheirs));
    EXPECT_EQ(result.lines.last(), conflictEndMarker());
}

// --- Conflict copies -------------------------------------------------------------------------

struct NameCase {
    const char* notes;
    const char* name;
    // Whether name counts as a conflict copy of notes.
    bool copy;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.notes << " / " << c.name;
}

class CopyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CopyNames, MatchOnlyTheirOwnNotesFile) {
    const NameCase& c = GetParam();
    // The notes file is given with its folder, the candidate as a bare name. Both are read as
    // UTF-8 because one name in the table has a typographic apostrophe.
    EXPECT_EQ(isConflictCopyName(QStringLiteral("/notes/") + QString::fromUtf8(c.notes),
                                 QString::fromUtf8(c.name)),
              c.copy);
}

// The false rows guard the borders of the match. A copy of group 1 belongs neither to the file
// without a number nor to group 10, and the ending must be .dat, so backups, lock files and copies
// already set aside with .unita are left out.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyNames,
    ::testing::Values(
        NameCase{"Vuvuzir1.dat", "Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.dat", true},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1 (conflicted copy 2026-12-18 101500).dat", true},
        // As Syncthing 1.19 named a real conflict between two instances.
        NameCase{"Vuvuzir.dat", "Vuvuzir.sync-conflict-20261218-053327-2LHP3PZ.dat", true},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1 (Laptop’s conflicted copy 2026-12-18).dat", true},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1 (Laptop's conflicted copy 2026-12-18).dat", true},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1 (conflicted copy mario 2026-12-18 101500).dat", true},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1_conflict-20261218-101500.dat", true},
        NameCase{"Vuvuzir.dat", "Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.dat", false},
        NameCase{"Vuvuzir.dat", "Vuvuzir1 (conflicted copy 2026-12-18 101500).dat", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir.sync-conflict-20261218-101500-ABCDEF7.dat", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir10.sync-conflict-20261218-101500-ABCDEF7.dat", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.Old", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.dat.unita", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1.dat", false},
        NameCase{"Vuvuzir1.dat", "Vuvuzir1.Sv3", false},
        NameCase{"Vuvuzir1.dat", ".Vuvuzir1.dat.lock", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so other bytes
        // become '_'. The cast is needed because isalnum is undefined for negative char values,
        // which UTF-8 bytes can give.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        // Some names occur in two rows, once for their own notes file and once for another, so the
        // index keeps the test names unique.
        return std::to_string(info.index) + "_" + name;
    });

// Gives each test an empty folder of its own. BackupBaseTest builds on it too.
class ConflictCopiesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Keeps the order of the names, so the result can be compared with an ordered list of found
    // copies.
    QStringList paths(const QStringList& names) const {
        QStringList out;
        for (const QString& name : names)
            out.append(path(name));
        return out;
    }
    QTemporaryDir m_dir;
};

TEST_F(ConflictCopiesTest, FindsEachGroupsOwnCopiesWithTheirTimes) {
    const QString syncthing = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.dat");
    const QString nextcloud = QStringLiteral("Vuvuzir1 (conflicted copy 2026-12-17 090000).dat");
    const QString dropbox = QStringLiteral("Vuvuzir1 (Laptop's conflicted copy 2026-12-16).dat");
    const QString groupZero = QStringLiteral("Vuvuzir.sync-conflict-20261201-080000-ZZZZZZZ.dat");
    // Quotes and a line break are legal in a file name on Linux, and the match must not stop at
    // them.
    const QString quoted =
        QStringLiteral("Vuvuzir1 (\"Mario\"\n's conflicted copy 2026-12-15 070000).dat");
    for (const QString& name :
         {QStringLiteral("Vuvuzir1.dat"), QStringLiteral("Vuvuzir.dat"), syncthing, nextcloud,
          dropbox, groupZero, quoted, QStringLiteral("Vuvuzir1.Old")})
        writePlain(path(name), "x");
    // The Dropbox name has only a day: the time comes from the file.
    const QDateTime dropboxTime(QDate(2026, 12, 16), QTime(18, 30));
    // The first entry is the access time, the second the modification time; both get the same
    // value.
    const timespec times[2] = {{dropboxTime.toSecsSinceEpoch(), 0},
                               {dropboxTime.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(dropbox)).constData(), times, 0), 0);

    const ConflictCopies group1 = findConflictCopies(path(QStringLiteral("Vuvuzir1.dat")));
    EXPECT_TRUE(group1.refused.isEmpty());
    QStringList found;
    QList<QDateTime> when;
    for (const ConflictCopy& copy : group1.copies) {
        found.append(copy.path);
        when.append(copy.when);
    }
    // The copies come oldest first, from 15 to 18 December. They were written in another order, so
    // neither creation order nor the order of this list in the code can pass by chance.
    EXPECT_EQ(found, paths({quoted, dropbox, nextcloud, syncthing}));
    // The times in the names are taken as local time. "2026-12-17 090000" becomes 9:00 on the
    // 17th, while the Dropbox copy shows the 18:30 set on its file.
    EXPECT_EQ(when, (QList<QDateTime>{QDateTime(QDate(2026, 12, 15), QTime(7, 0)), dropboxTime,
                                      QDateTime(QDate(2026, 12, 17), QTime(9, 0)),
                                      QDateTime(QDate(2026, 12, 18), QTime(10, 15))}));

    // The same folder asked for the other group gives its single copy and none of the four that
    // belong to group 1.
    const ConflictCopies group0 = findConflictCopies(path(QStringLiteral("Vuvuzir.dat")));
    ASSERT_EQ(group0.copies.size(), 1);
    EXPECT_EQ(group0.copies.first().path, path(groupZero));
}

TEST_F(ConflictCopiesTest, RefusesLinksPipesFoldersAndHugeFilesWithoutOpeningThem) {
    const QString notes = path(QStringLiteral("Vuvuzir1.dat"));
    writePlain(notes, "x");
    const QString link = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-AAAAAAA.dat");
    const QString pipe = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-BBBBBBB.dat");
    const QString folder = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-CCCCCCC.dat");
    const QString huge = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-DDDDDDD.dat");
    const QString good = QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-EEEEEEE.dat");
    // The link leads to a regular file that could be read, so it is refused only if the link
    // itself is examined and not its target.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(path(link)).constData()),
        0);
    // Opening a pipe for reading blocks until somebody opens it for writing, so its type has to be
    // known before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(pipe)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(folder));
    {
        QFile file(path(huge));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(file.resize(conflictCopyLimit() + 1)); // sparse: no disk used
    }
    writePlain(path(good), "x");

    const ConflictCopies found = findConflictCopies(notes); // a pipe opened would hang here
    // The refused entries must not keep the good copy from being found.
    ASSERT_EQ(found.copies.size(), 1);
    EXPECT_EQ(found.copies.first().path, path(good));
    ASSERT_EQ(found.refused.size(), 4);
    // The names carry the same time and differ in their last part, AAAAAAA to DDDDDDD; the
    // refusals are expected in that order.
    const QList<std::pair<QString, CopyRefusal>> expected{{link, CopyRefusal::Link},
                                                          {pipe, CopyRefusal::NotRegular},
                                                          {folder, CopyRefusal::Folder},
                                                          {huge, CopyRefusal::TooLarge}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found.refused.at(i).path, path(expected.at(i).first));
        EXPECT_EQ(found.refused.at(i).kind, expected.at(i).second);
        EXPECT_FALSE(found.refused.at(i).reason.isEmpty());
    }
    EXPECT_TRUE(found.refused.at(3).reason.contains(QStringLiteral("troppo grande")));
}

TEST_F(ConflictCopiesTest, AFolderThatCannotBeListedHasNoCopies) {
    // The folder does not exist. The search answers with two empty lists instead of throwing.
    const ConflictCopies found = findConflictCopies(path(QStringLiteral("nowhere/Vuvuzir.dat")));
    EXPECT_TRUE(found.copies.isEmpty());
    EXPECT_TRUE(found.refused.isEmpty());
}

TEST_F(ConflictCopiesTest, MovedAsideInItsFolderNeverOverAnotherFile) {
    const QString notes = path(QStringLiteral("Vuvuzir1.dat"));
    const QString copy = path(QStringLiteral("Vuvuzir1 (conflicted copy 2026-12-18 101500).dat"));
    writePlain(notes, "notes");
    writePlain(copy, "the copy");
    // Takes the name that a copy set aside would normally get, so the move has to choose another
    // one.
    writePlain(copy + QStringLiteral(".unita"), "merged before");

    const QString moved = moveMergedCopyAside(copy);
    EXPECT_EQ(QFileInfo(moved).absolutePath(), QFileInfo(copy).absolutePath());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(bytesOf(moved), QByteArray("the copy"));
    // The file from the earlier merge keeps its content, so the move replaced nothing.
    EXPECT_EQ(bytesOf(copy + QStringLiteral(".unita")), QByteArray("merged before"));
    // If the new name still matched, the merged copy would be found as a conflict again at the
    // next search.
    EXPECT_FALSE(isConflictCopyName(notes, QFileInfo(moved).fileName()));
    EXPECT_TRUE(findConflictCopies(notes).copies.isEmpty());
}

TEST_F(ConflictCopiesTest, MovingAsideRefusesWhatIsNoRegularFile) {
    const QString notes = path(QStringLiteral("Vuvuzir1.dat"));
    writePlain(notes, "notes");
    const QString link = path(QStringLiteral("Vuvuzir1.sync-conflict-20261218-101500-AAAAAAA.dat"));
    ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(link).constData()),
              0);
    // The link has a valid copy name and a readable target, yet it must be refused. A missing file
    // is reported by the same exception type.
    EXPECT_THROW(moveMergedCopyAside(link), FileError);
    EXPECT_THROW(moveMergedCopyAside(path(QStringLiteral("missing.dat"))), FileError);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // QDir::System also lists special files and broken links. Two entries, the notes and the link,
    // mean that the refused moves left nothing new behind.
    EXPECT_EQ(
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
        2);
}

// --- The base from the backups ---------------------------------------------------------------

class BackupBaseTest : public ConflictCopiesTest {
protected:
    // A notes file coded with password, its time set so the backups have an order.
    void writeNotes(const QString& name, const QString& password, const QStringList& lines,
                    int minutesAgo) {
        // EncodeNotes takes its password from the global CodeKey, so this has to come first.
        // CodeKey keeps the password of the last file written, also after this helper returns.
        replaceSecret(CodeKey, password);
        writePlain(path(name), EncodeNotes(lines));
        // A larger minutesAgo makes an older file: 3 puts it 180 seconds back. The times are set
        // explicitly because files written within one test would otherwise be almost equally old.
        const std::time_t when = std::time(nullptr) - minutesAgo * 60;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, 0), 0);
    }

    const QString m_password = QStringLiteral("segreto");
    const QStringList m_base{"Spesa", "latte", "pane", "Lavoro", "lunedi"};
    const QStringList m_ours{"Spesa", "latte intero", "pane", "Lavoro", "lunedi"};
    const QStringList m_theirs{"Spesa", "latte", "pane", "Lavoro", "martedi"};
    const QStringList m_merged{"Spesa", "latte intero", "pane", "Lavoro", "martedi"};
};

TEST_F(BackupBaseTest, TakesTheNewestBackupThatOpensAndGivesFewestConflicts) {
    writeNotes(QStringLiteral("Vuvuzir.dat"), m_password, m_ours, 0);
    // Newest, but another password: not a base.
    writeNotes(QStringLiteral("Vuvuzir.Old"), QStringLiteral("altra"), m_base, 1);
    // Opens, newer than the good base, but gives a conflict.
    writeNotes(QStringLiteral("Vuvuzir.Sv5"), m_password, {"Spesa", "latte", "pane", "Lavoro"}, 2);
    // The expected base. It wins over the newer Sv5 because it gives no conflict: Sv5 lacks the
    // last line, so "lunedi" and "martedi" look like two rival additions. It wins over Sv7, which
    // gives the same result, because it is newer.
    writeNotes(QStringLiteral("Vuvuzir.Sv3"), m_password, m_base, 3);
    // As good, but older.
    writeNotes(QStringLiteral("Vuvuzir.Sv7"), m_password, m_base, 4);
    // Not a coded notes file. Its time stays at the present, so it is newer than the other backups
    // and has to be passed over without ending the search.
    writePlain(path(QStringLiteral("Vuvuzir.Sv8")), "damaged");
    // A known value in the global ReadPassword, so the last check can tell that trying the backups
    // leaves it as it was.
    replaceSecret(ReadPassword, QStringLiteral("letta prima"));

    const NotesMergeResult result = mergeWithBackupBase(
        path(QStringLiteral("Vuvuzir.dat")), m_password, m_ours, m_theirs, kOurs, kTheirs);
    EXPECT_EQ(result.basePath, path(QStringLiteral("Vuvuzir.Sv3")));
    EXPECT_EQ(result.conflicts, 0);
    EXPECT_EQ(result.lines, m_merged);
    EXPECT_EQ(ReadPassword, QStringLiteral("letta prima"));
}

TEST_F(BackupBaseTest, WithoutABackupThatOpensEveryDifferenceIsAConflict) {
    writeNotes(QStringLiteral("Vuvuzir.dat"), m_password, m_ours, 0);
    // Written last, so CodeKey still holds "altra" when the merge starts. The backup must stay
    // closed all the same, because the password passed as an argument decides.
    writeNotes(QStringLiteral("Vuvuzir.Old"), QStringLiteral("altra"), m_base, 1);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("Vuvuzir.Sv1"))).constData(), 0600),
              0); // never opened: it would hang

    const NotesMergeResult result = mergeWithBackupBase(
        path(QStringLiteral("Vuvuzir.dat")), m_password, m_ours, m_theirs, kOurs, kTheirs);
    // An empty path tells the caller that no backup served as base and the two sides were compared
    // directly.
    EXPECT_TRUE(result.basePath.isEmpty());
    // The second and the last line differ, which makes two conflicts. "Spesa" is common to both,
    // so the first marker follows it at index 1.
    EXPECT_EQ(result.conflicts, 2);
    EXPECT_EQ(result.firstMarkerLine, 1);
}

} // namespace
