// SPDX-License-Identifier: GPL-3.0-or-later
// These files were written once and are committed: they pin the notes file format. If a test
// here fails, CheckModulus, CheckTable, CheckOffset or the coding itself has changed, and every
// notes file that users already keep would become unreadable. Restore the format; never
// regenerate these files.

#include "core/NotesCodec.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sealbook;

namespace {

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(SEALBOOK_TEST_DATA "/notes/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

QString goldenPassword() {
    const QByteArray bytes = fixture("golden.password");
    return QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
}

QStringList goldenLines() {
    QStringList lines = QString::fromUtf8(fixture("golden.txt")).split(QLatin1Char('\n'));
    lines.removeLast(); // the final line break starts no line
    return lines;
}

// One line per residue: a single unit at position 1 meets CheckTable[r], so the stored check
// values pin every entry of the table and the offset.
QStringList checkTableLines() {
    QStringList lines;
    for (int r = 0; r < CheckModulus; ++r)
        lines.append(QString(QChar(static_cast<char16_t>(2 * CheckModulus + r))));
    return lines;
}

QStringList decode(const QString& password, const QByteArray& file, bool& verified) {
    CodeKey = password;
    QStringList lines;
    verified = DecodeNotes(file, [&](QString&& line) { lines.append(line); });
    return lines;
}

} // namespace

TEST(GoldenNotesFile, CoversWhatItMustFreeze) {
    const QString password = goldenPassword();
    const QStringList lines = goldenLines();
    ASSERT_FALSE(password.isEmpty());
    EXPECT_TRUE(lines.contains(QString())) << "an empty line";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return !l.isEmpty() &&
               std::all_of(l.begin(), l.end(), [](QChar c) { return c.unicode() < 0x80; });
    })) << "an ASCII line";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QChar(u'\u00E8'));
    })) << "accented letters";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return std::any_of(l.begin(), l.end(), [](QChar c) { return c.isHighSurrogate(); });
    })) << "a surrogate pair";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
        return l.size() > 2 * password.size();
    })) << "a line longer than the password";
}

TEST(GoldenNotesFile, DecodesToItsLinesAndReEncodesToTheSameBytes) {
    const QByteArray golden = fixture("golden.dat");
    bool verified = false;
    const QStringList lines = decode(goldenPassword(), golden, verified);
    EXPECT_TRUE(verified) << "the committed notes no longer pass their checks: users' notes "
                             "would read as a wrong password";
    EXPECT_EQ(lines, goldenLines());

    CodeKey = goldenPassword();
    EXPECT_EQ(EncodeNotes(goldenLines()), golden)
        << "the writer no longer produces the committed bytes: the file format has changed";
}

TEST(GoldenNotesFile, CheckTableFileFreezesEveryTableEntry) {
    const QByteArray golden = fixture("check_table.dat");
    bool verified = false;
    const QStringList lines = decode(goldenPassword(), golden, verified);
    EXPECT_TRUE(verified) << "CheckTable or CheckOffset changed: every user's notes would become "
                             "unreadable";
    EXPECT_EQ(lines, checkTableLines());

    CodeKey = goldenPassword();
    EXPECT_EQ(EncodeNotes(checkTableLines()), golden);
}

TEST(GoldenNotesFile, WrongPasswordDoesNotOpenIt) {
    bool verified = true;
    const QStringList lines = decode(QStringLiteral("chiave"), fixture("golden.dat"), verified);
    EXPECT_FALSE(verified);
    EXPECT_LT(lines.size(), goldenLines().size());
}
