// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileError.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <limits>
#include <string>
#include <string_view>

#include <unistd.h>

using namespace sealbook;
using namespace std::string_view_literals;

namespace {

// The group editor as tests see it: a plain string.
class StringGroups final : public GroupList {
public:
    // Keeps text exactly as it was set, without normalising breaks, so the tests see what
    // LoadSysData passed in and SaveSysData gets what the test wrote.
    explicit StringGroups(QString text = {}) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

// The marker line in Windows-1252, and the values a file of the default groups carries.
#define MARKER "fG4\xA3$%r"
// One value a line, in the order of the SysDataValues fields from AutoClose to PanelHeight. These
// are macros so that they can be joined with neighbouring literals at compile time.
#define DEFAULT_VALUES "1\r\n180\r\n100\r\n100\r\n579\r\n444\r\n1\r\n8\r\n0\r\n"

// A plain literal converts to a view that ends at its first NUL, so content with zero bytes must
// be passed with the sv suffix.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns a recognisable text instead of failing, so a comparison with the expected content shows
// in its message that the file could not be opened.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Must return void because it uses ASSERT macros, which leave only this function and not the test
// that called it. The file is closed, and so flushed, when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// SEALBOOK_TEST_DATA has to be a string literal given by the build, since it is joined to the next
// literal by the compiler. Names are taken as Latin-1.
QString fixture(const char* name) {
    return QStringLiteral(SEALBOOK_TEST_DATA "/settings/") + QLatin1String(name);
}

// Values chosen so that none equals its start value or its default.
constexpr SysDataValues kUnusual{false, 33, -5, 7, 800, 600, false, 14, 77};

// Gives each test its own empty program folder. SysData, the folder and the remembered encoding
// are shared by the whole program, so they are set up again for every test; otherwise one test's
// load would decide the encoding of the next one's save.
class SettingsFile : public testing::Test {
protected:
    // The reset concerns values and encoding but not the folder: tests call it halfway and go on
    // with the same file.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        setAppFolder(m_dir.path() + u'/');
        resetSettingsState();
    }
    void TearDown() override { resetSettingsState(); }

    // Stays in the temporary folder even when a test has moved the program folder with
    // setAppFolder; faultPath in Failures follows the move instead.
    QString settingsPath() const { return m_dir.path() + QStringLiteral("/DatiSys.dat"); }
    QByteArray savedBytes() const { return readFile(settingsPath()); }
    void writeSettings(const QByteArray& content) const { writeFile(settingsPath(), content); }
    // Copies raw bytes, so the mark and the line breaks of the fixture arrive as they are.
    void copyFixture(const char* name) const { writeSettings(readFile(fixture(name))); }

    // Owns the folder and deletes it with its content when the test object is destroyed, after
    // TearDown.
    QTemporaryDir m_dir;
    StringGroups m_groups;
};

} // namespace

// Rows print as their names in failure messages (found by argument-dependent lookup, so here).
template <class Row>
requires requires(const Row& row) {
    row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

namespace sealbook {
// Declared in the namespace of SysDataValues because argument-dependent lookup searches there. A
// new field has to be added here too, or a mismatch in it prints two identical lines.
void PrintTo(const SysDataValues& v, std::ostream* out) {
    *out << "{AutoClose " << v.AutoClose << ", CloseSeconds " << v.CloseSeconds << ", FormTop "
         << v.FormTop << ", FormLeft " << v.FormLeft << ", FormWidth " << v.FormWidth
         << ", FormHeight " << v.FormHeight << ", ShowInfo " << v.ShowInfo << ", FontSize "
         << v.FontSize << ", PanelHeight " << v.PanelHeight << "}";
}
} // namespace sealbook

// The file every user ends up with after the first run: it must keep this exact form.
TEST_F(SettingsFile, DefaultGroupsAndDefaultsGiveTheKnownFile) {
    const QByteArray known = readFile(fixture("defaults.dat"));
    // Checks the fixture before it is used as the standard; the text readFile returns for an
    // unreadable file would stop here. The marker is spelled in hex, apart from the MARKER macro,
    // so a change to the macro alone is noticed.
    ASSERT_TRUE(known.contains(bytes("\r\n\x66\x47\x34\xA3\x24\x25\x72\r\n"sv)));
    // Four groups, the marker and nine values, each closed by a break, make 14.
    ASSERT_EQ(known.count("\r\n"), 14);

    DefaultGroups(m_groups);
    // Set explicitly because the start values differ from the defaults: PanelHeight starts at 120,
    // while the default is 0.
    SysData = kSysDataDefaults;
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), known);

    // Back to start values and an empty list, so what the load is expected to show can come only
    // from the file.
    resetSettingsState();
    m_groups.setText(QString());
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QString::fromUtf16(kDefaultGroupText));
    EXPECT_EQ(SysData, kSysDataDefaults);
    // Saving what was just loaded must give the same bytes, so repeated runs do not change the
    // file.
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), known);
}

// The group selector's list when there is none is the same default list, a group a line.
TEST(DefaultGroupNames, AreTheDefaultListsLines) {
    // The parentheses around the list keep the commas inside the braces from being taken as
    // separate macro arguments.
    EXPECT_EQ(defaultGroupNames(),
              (QStringList{QStringLiteral("Personali"), QStringLiteral("Lavoro"),
                           QStringLiteral("Casa"), QStringLiteral("Hobby")}));
}

// A missing file and an empty one differ: here only the groups are replaced and SysData stays as
// it is, while an empty file also sets the values to their defaults (the EmptyFile row of
// LoadCases).
TEST_F(SettingsFile, MissingFileGivesDefaultGroupsAndKeepsValues) {
    EXPECT_EQ(SysData, SysDataValues{}) << "start values";
    EXPECT_FALSE(SysData.AutoClose);
    EXPECT_EQ(SysData.PanelHeight, 120);

    m_groups.setText(QStringLiteral("cancelled edit\r\n"));
    // Neither start values nor defaults, so a load that wrote either of them would be noticed.
    SysData = kUnusual;
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QString::fromUtf16(kDefaultGroupText));
    EXPECT_EQ(SysData, kUnusual);
    EXPECT_FALSE(QFile::exists(settingsPath())) << "a load never creates the file";
}

// One file content with the groups and values it must produce.
struct LoadRow {
    const char* name;
    std::string_view file;
    std::u16string groups;
    SysDataValues values;
};

// Takes the parameter through WithParamInterface because SettingsFile is already a testing::Test;
// TestWithParam would bring in a second Test base.
class LoadCases : public SettingsFile, public testing::WithParamInterface<LoadRow> {};

TEST_P(LoadCases, GroupsAndValuesFromFile) {
    const LoadRow& row = GetParam();
    writeSettings(bytes(row.file));
    // Text that no row expects, so a load that left the list alone would fail.
    m_groups.setText(QStringLiteral("old\r\n"));
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QString::fromStdU16String(row.groups));
    EXPECT_EQ(SysData, row.values);
}

// Differs from kSysDataDefaults in every field, so a value that was not read but defaulted shows
// up.
constexpr SysDataValues kFromFile{false, 250, 10, -20, 600, 400, false, 12, 90};
// The same nine values as kFromFile, in file form; the two must be changed together, and the
// encoding fixtures hold these values as well.
#define FILE_VALUES "0\r\n250\r\n10\r\n-20\r\n600\r\n400\r\n0\r\n12\r\n90\r\n"
#define DEFAULTS u"Personali\r\nLavoro\r\nCasa\r\nHobby\r\n"

// The last literal's sv suffix covers the whole joined literal, hence the empty ""sv after the
// macros. Values belong to fields by line position: in EmptyValueLineTakesDefaultOthersStay the
// blank second line gives CloseSeconds 180 and "abc" in the sixth gives FormHeight 444, while the
// lines after them keep their places. With only three value lines, FormLeft and the fields after
// it take their defaults. "A\r\rB\n\rC\r\n" splits into A, an empty group, B, an empty group and
// C.
INSTANTIATE_TEST_SUITE_P(
    , LoadCases,
    testing::Values(
        LoadRow{"EmptyFile", ""sv, DEFAULTS, kSysDataDefaults},
        LoadRow{"MarkerFirstLine", MARKER "\r\n" FILE_VALUES ""sv, DEFAULTS, kFromFile},
        LoadRow{"Groups", "A\r\nB\r\n" MARKER "\r\n" FILE_VALUES ""sv, u"A\r\nB\r\n", kFromFile},
        LoadRow{"NoMarkerAllLinesAreGroups", "A\r\n1\r\n"sv, u"A\r\n1\r\n", kSysDataDefaults},
        LoadRow{"NoMarkerUnclosedLastLine", "A\r\nB"sv, u"A\r\nB\r\n", kSysDataDefaults},
        LoadRow{"BlankLinesAreGroups", "\r\nA\r\n\r\n" MARKER "\r\n" FILE_VALUES ""sv,
                u"\r\nA\r\n\r\n", kFromFile},
        LoadRow{"OnlyABreak", "\r\n"sv, u"\r\n", kSysDataDefaults},
        LoadRow{"LfBreaks", "A\nB\n" MARKER "\n0\n250\n10\n-20\n600\n400\n0\n12\n90\n"sv,
                u"A\r\nB\r\n", kFromFile},
        LoadRow{"CrBreaks", "A\rB\r" MARKER "\r0\r250\r10\r-20\r600\r400\r0\r12\r90\r"sv,
                u"A\r\nB\r\n", kFromFile},
        // LF then CR are two breaks, CR then LF one.
        LoadRow{"MixedBreaks",
                "A\r\rB\n\rC\r\n" MARKER "\n0\r\n250\r10\n-20\r\n600\n400\r0\n12\r\n90"sv,
                u"A\r\n\r\nB\r\n\r\nC\r\n", kFromFile},
        LoadRow{"NoFinalBreak",
                "A\r\n" MARKER "\r\n0\r\n250\r\n10\r\n-20\r\n600\r\n400\r\n0\r\n12\r\n90"sv,
                u"A\r\n", kFromFile},
        LoadRow{"MissingValueLines", "A\r\n" MARKER "\r\n0\r\n250\r\n10\r\n"sv, u"A\r\n",
                SysDataValues{false, 250, 10, 100, 579, 444, true, 8, 0}},
        LoadRow{"EmptyValueLineTakesDefaultOthersStay",
                "A\r\n" MARKER "\r\n0\r\n\r\n10\r\n-20\r\n600\r\nabc\r\n0\r\n12\r\n90\r\n"sv,
                u"A\r\n", SysDataValues{false, 180, 10, -20, 600, 444, false, 12, 90}},
        LoadRow{"LinesAfterNinthValueIgnored",
                "A\r\n" MARKER "\r\n" FILE_VALUES "7\r\n" MARKER "\r\nzzz\r\n"sv, u"A\r\n",
                kFromFile},
        // Only the whole line, case and all, is the marker.
        LoadRow{"NearMarkersAreGroups",
                "fG4\xA3$%r \r\n fG4\xA3$%r\r\nFG4\xA3$%r\r\n" MARKER "\r\n" FILE_VALUES ""sv,
                u"fG4£$%r \r\n fG4£$%r\r\nFG4£$%r\r\n", kFromFile},
        LoadRow{"CodePageCharacters",
                "Citt\xE0\r\n\x80uro \x93x\x94\r\n" MARKER "\r\n" FILE_VALUES ""sv,
                u"Città\r\n€uro “x”\r\n", kFromFile},
        LoadRow{"DamagedUtf8StillLoads",
                "\xEF\xBB\xBF"
                "A\xFF\r\n"
                "fG4\xC2\xA3$%r\r\n" FILE_VALUES ""sv,
                u"A\uFFFD\r\n", kFromFile},
        LoadRow{"OddLengthUtf16StillLoads",
                "\xFF\xFE"
                "A\0\r\0\n\0Z"sv,
                u"A\r\n\uFFFD\r\n", kSysDataDefaults}),
    [](const auto& info) { return std::string(info.param.name); });

struct BreakRow {
    const char* name;
    std::string_view file;
};

// Rows differ only in their line breaks, so a single expected file serves them all.
class ForeignBreaks : public SettingsFile, public testing::WithParamInterface<BreakRow> {};

// Breaks are not remembered from the loaded file, unlike its encoding. The Cr row ends without a
// break, yet the saved file has one after the last value, because the loaded group text always
// ends closed here.
TEST_P(ForeignBreaks, NextSaveWritesCrLf) {
    writeSettings(bytes(GetParam().file));
    LoadSysData(m_groups);
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), bytes("A\r\nB\r\n" MARKER "\r\n" FILE_VALUES ""sv));
}

INSTANTIATE_TEST_SUITE_P(
    , ForeignBreaks,
    testing::Values(BreakRow{"Lf", "A\nB\n" MARKER "\n0\n250\n10\n-20\n600\n400\n0\n12\n90\n"sv},
                    BreakRow{"Cr", "A\rB\r" MARKER "\r0\r250\r10\r-20\r600\r400\r0\r12\r90"sv},
                    BreakRow{"Mixed",
                             "A\rB\n" MARKER "\r\n0\n250\r10\r\n-20\n600\r400\n0\r12\r\n90\r"sv}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerRow {
    const char* name;
    std::string_view text;
    std::int32_t value;
};

// Tests the number rules through a whole load, on a single value line, so the splitting into lines
// is covered too.
class IntegerLines : public SettingsFile, public testing::WithParamInterface<IntegerRow> {};

TEST_P(IntegerLines, ReadsIntegerOrDefault) {
    const IntegerRow& row = GetParam();
    // The line of CloseSeconds, whose default is 180; the next value must still come from its line.
    writeSettings(bytes(MARKER "\r\n1\r\n") + bytes(row.text) + bytes("\r\n55\r\n"));
    LoadSysData(m_groups);
    EXPECT_EQ(SysData.CloseSeconds, row.value) << '"' << row.text << '"';
    EXPECT_EQ(SysData.FormTop, 55);
}

// Repeats the default of CloseSeconds; if kSysDataDefaults changes, this must follow.
constexpr std::int32_t kDefault = 180;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The accepted form is leading spaces, at most one sign, then decimal digits, or "$", "0x" or "0X"
// with at least one hex digit, up to the very end of the line. Whatever departs from it, or does
// not fit in 32 bits, gives the default and not a partial or clamped number. The sign counts
// before the range is checked: -$80000000 is -2147483648 and fits, $80000000 is 2147483648 and
// does not. Leading zeros are free, so the number of digits says nothing about overflow.
INSTANTIATE_TEST_SUITE_P(
    , IntegerLines,
    testing::Values(
        IntegerRow{"Decimal", "250"sv, 250}, IntegerRow{"Zero", "0"sv, 0},
        IntegerRow{"LeadingZeros", "007"sv, 7}, IntegerRow{"LeadingSpaces", "   250"sv, 250},
        IntegerRow{"Plus", "+250"sv, 250}, IntegerRow{"Minus", "-250"sv, -250},
        IntegerRow{"SpacesThenSign", "  -3"sv, -3}, IntegerRow{"Largest", "2147483647"sv, kMax},
        IntegerRow{"Smallest", "-2147483648"sv, kMin},
        IntegerRow{"TooLarge", "2147483648"sv, kDefault},
        IntegerRow{"TooSmall", "-2147483649"sv, kDefault},
        IntegerRow{"ManyDigits", "99999999999999999999999"sv, kDefault},
        IntegerRow{"TrailingSpace", "250 "sv, kDefault},
        IntegerRow{"TrailingLetter", "250a"sv, kDefault},
        IntegerRow{"LeadingLetter", "a250"sv, kDefault}, IntegerRow{"Empty", ""sv, kDefault},
        IntegerRow{"OnlySpaces", "   "sv, kDefault}, IntegerRow{"OnlyMinus", "-"sv, kDefault},
        IntegerRow{"OnlyPlus", "+"sv, kDefault}, IntegerRow{"TwoSigns", "+-5"sv, kDefault},
        IntegerRow{"SpaceAfterSign", "- 5"sv, kDefault},
        IntegerRow{"LeadingTab", "\t250"sv, kDefault}, IntegerRow{"InnerSpace", "2 50"sv, kDefault},
        IntegerRow{"Exponent", "1e3"sv, kDefault}, IntegerRow{"Fraction", "2.5"sv, kDefault},
        IntegerRow{"DollarHex", "$FA"sv, 250}, IntegerRow{"DollarHexLower", "$fa"sv, 250},
        IntegerRow{"ZeroXHex", "0xFA"sv, 250}, IntegerRow{"ZeroCapitalXHex", "0XfA"sv, 250},
        IntegerRow{"SpacesThenHex", "  $10"sv, 16}, IntegerRow{"MinusHex", "-$10"sv, -16},
        IntegerRow{"PlusZeroXHex", "+0x10"sv, 16}, IntegerRow{"HexLargest", "$7FFFFFFF"sv, kMax},
        IntegerRow{"HexSmallest", "-$80000000"sv, kMin},
        // A hexadecimal value must fit in 32 signed bits as well; it is not a bit pattern.
        IntegerRow{"HexTooLarge", "$80000000"sv, kDefault},
        IntegerRow{"HexAllOnes", "0xFFFFFFFF"sv, kDefault},
        IntegerRow{"HexLeadingZeros", "$000000000000FA"sv, 250},
        IntegerRow{"DollarAlone", "$"sv, kDefault}, IntegerRow{"ZeroXAlone", "0x"sv, kDefault},
        IntegerRow{"HexBadDigit", "$FG"sv, kDefault},
        IntegerRow{"HexDigitsWithoutPrefix", "FA"sv, kDefault},
        IntegerRow{"BareX", "x10"sv, kDefault}, IntegerRow{"SignAfterDollar", "$-10"sv, kDefault},
        IntegerRow{"SpaceAfterDollar", "$ 10"sv, kDefault},
        IntegerRow{"DoublePrefix", "0x0x1"sv, kDefault},
        IntegerRow{"ZeroBeforeZeroX", "00x10"sv, kDefault},
        IntegerRow{"HexTrailingSpace", "$10 "sv, kDefault},
        // Superscript two in the code page is no digit.
        IntegerRow{"NonAsciiDigit", "1\xB2"sv, kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoolRow {
    const char* name;
    std::string_view text;
    bool value;
};

// Booleans are read by the integer rules above and then compared with zero, so hex, signs and
// leading spaces work here as well.
class BoolLines : public SettingsFile, public testing::WithParamInterface<BoolRow> {};

// Puts the tested text in the first and the seventh value line, the two boolean fields, with
// different numbers in the others, so a shifted line would show.
TEST_P(BoolLines, AnyNonZeroIsTrueAndSavedAsOne) {
    const BoolRow& row = GetParam();
    // AutoClose (default true) and ShowInfo (default true) hold the same text.
    writeSettings(bytes(MARKER "\r\n") + bytes(row.text) + bytes("\r\n1\r\n2\r\n3\r\n4\r\n5\r\n") +
                  bytes(row.text) + bytes("\r\n6\r\n7\r\n"));
    LoadSysData(m_groups);
    EXPECT_EQ(SysData.AutoClose, row.value);
    EXPECT_EQ(SysData.ShowInfo, row.value);
    EXPECT_EQ(SysData.FontSize, 6);

    SaveSysData(m_groups);
    // The original spelling is lost: "2", "-1" and "0x1" are all written back as "1", and "$0" as
    // "0".
    const char* stored = row.value ? "1" : "0";
    // The file began with the marker, so the load filled in the default groups and the save writes
    // them out.
    EXPECT_EQ(savedBytes(), bytes("Personali\r\nLavoro\r\nCasa\r\nHobby\r\n" MARKER "\r\n") +
                                stored + "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n" + stored +
                                "\r\n6\r\n7\r\n");
}

// "false" and the empty line give true only because they are no numbers and the default of both
// fields is true.
INSTANTIATE_TEST_SUITE_P(, BoolLines,
                         testing::Values(BoolRow{"One", "1"sv, true}, BoolRow{"Zero", "0"sv, false},
                                         BoolRow{"Two", "2"sv, true},
                                         BoolRow{"MinusOne", "-1"sv, true},
                                         BoolRow{"NegativeLarge", "-2147483648"sv, true},
                                         BoolRow{"HexZero", "$0"sv, false},
                                         BoolRow{"HexOne", "0x1"sv, true},
                                         BoolRow{"SpacesZero", "  0"sv, false},
                                         BoolRow{"WordFalseIsNoNumber", "false"sv, true},
                                         BoolRow{"EmptyTakesDefault", ""sv, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the group text in the editor, the exact file it must give, and the group text after
// reading that file again.
struct JoinRow {
    const char* name;
    std::u16string groups;
    std::string_view file;
    // Differs from groups where the list was empty, its last line was not closed, or its breaks
    // were not CR LF.
    std::u16string reloaded;
};

class SaveJoining : public SettingsFile, public testing::WithParamInterface<JoinRow> {};

// The save works on its own copy of the text: marker and values go to the file, and must not
// appear in the editor afterwards.
TEST_P(SaveJoining, AppendsLikeTheEditorAndReloads) {
    const JoinRow& row = GetParam();
    const QString groupText = QString::fromStdU16String(row.groups);
    m_groups.setText(groupText);
    SysData = kSysDataDefaults;
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), bytes(row.file));
    EXPECT_EQ(m_groups.text(), groupText) << "the editor keeps the group list alone";

    // Without this the values would already equal the defaults, and the load would prove nothing
    // about them.
    resetSettingsState();
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QString::fromStdU16String(row.reloaded));
    EXPECT_EQ(SysData, kSysDataDefaults);
}

// The tail of a file whose group text did not end with a break. The breaks then stand before each
// added line instead of after it, so "A\r\nB" is followed by a break, the marker, a break, "1" and
// so on, and the last "0" stays unclosed.
#define UNCLOSED_VALUES "\r\n1\r\n180\r\n100\r\n100\r\n579\r\n444\r\n1\r\n8\r\n0"

// An empty list does not survive: its file starts with the marker, which loads as the default
// groups. A list of one empty group does survive, because its break stands before the marker.
INSTANTIATE_TEST_SUITE_P(
    , SaveJoining,
    testing::Values(
        JoinRow{"EmptyListBeginsWithMarker", u"", MARKER "\r\n" DEFAULT_VALUES ""sv, DEFAULTS},
        JoinRow{"ClosedLastLine", u"A\r\nB\r\n", "A\r\nB\r\n" MARKER "\r\n" DEFAULT_VALUES ""sv,
                u"A\r\nB\r\n"},
        JoinRow{"UnclosedLastLine", u"A\r\nB", "A\r\nB\r\n" MARKER UNCLOSED_VALUES ""sv,
                u"A\r\nB\r\n"},
        JoinRow{"OneEmptyGroup", u"\r\n", "\r\n" MARKER "\r\n" DEFAULT_VALUES ""sv, u"\r\n"},
        JoinRow{"LfBreaksWrittenCrLf", u"A\nB\n", "A\r\nB\r\n" MARKER "\r\n" DEFAULT_VALUES ""sv,
                u"A\r\nB\r\n"},
        JoinRow{"CrBreaksWrittenCrLf", u"A\rB", "A\r\nB\r\n" MARKER UNCLOSED_VALUES ""sv,
                u"A\r\nB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A group named like the marker cannot be stored: at the next load it ends the group list, and
// the lines after it are read as the values.
TEST_F(SettingsFile, GroupNamedLikeMarkerEndsTheList) {
    m_groups.setText(QStringLiteral(u"A\r\nfG4£$%r\r\n5\r\n"));
    SysData = kUnusual;
    SaveSysData(m_groups);
    // The file now has two marker lines, the group's own and the one added by the save.
    EXPECT_EQ(savedBytes(), bytes("A\r\n" MARKER "\r\n5\r\n" MARKER
                                  "\r\n0\r\n33\r\n-5\r\n7\r\n800\r\n600\r\n0\r\n14\r\n77\r\n"sv));
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QStringLiteral("A\r\n"));
    // Reading starts after the first marker: "5" makes AutoClose true, the second marker is no
    // number and gives CloseSeconds 180, then 0, 33, -5 and 7 go to the four form fields, 800
    // makes ShowInfo true, 600 is FontSize and 0 is PanelHeight. The remaining 14 and 77 come
    // after the ninth line and are ignored.
    EXPECT_EQ(SysData, (SysDataValues{true, 180, 0, 33, -5, 7, true, 600, 0}));
}

// A save must not leave its marker in the group list, or the next save would add a second one and
// the values of the first would be read back as current.
TEST_F(SettingsFile, TwoSavesWithoutLoadEachWriteOneMarker) {
    m_groups.setText(QStringLiteral("A\r\n"));
    SysData = kSysDataDefaults;
    SaveSysData(m_groups);
    SysData.FormTop = 321;
    // The second save replaces the file instead of adding to it, so the changed FormTop, 321,
    // appears in its place.
    SaveSysData(m_groups);
    const QByteArray file = savedBytes();
    EXPECT_EQ(file.count(MARKER), 1);
    EXPECT_EQ(file, bytes("A\r\n" MARKER
                          "\r\n1\r\n180\r\n321\r\n100\r\n579\r\n444\r\n1\r\n8\r\n0\r\n"sv));
}

TEST_F(SettingsFile, WideGroupNameStaysOneGroup) {
    // 10001 characters with one space in the middle, the place where a word-wrapping editor would
    // break the line in two.
    const QString wide = QString(5000, u'w') + u' ' + QString(5000, u'x');
    m_groups.setText(wide + QStringLiteral("\r\nB\r\n"));
    SaveSysData(m_groups);
    m_groups.setText(QString());
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), wide + QStringLiteral("\r\nB\r\n"));
}

// Each fixture holds the same groups and values in another encoding, so one set of expectations
// serves all rows.
struct EncodingRow {
    const char* name;
    const char* fixture;
};

class EncodingRoundTrip : public SettingsFile, public testing::WithParamInterface<EncodingRow> {};

// The encoding found by the load is remembered and used by the next save; comparing all the bytes
// covers the mark, the marker line and the breaks as well.
TEST_P(EncodingRoundTrip, LoadsAndSavesInTheSameEncoding) {
    copyFixture(GetParam().fixture);
    const QByteArray original = savedBytes();
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QStringLiteral(u"Città\r\n€uro\r\n"));
    EXPECT_EQ(SysData, kFromFile);
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(, EncodingRoundTrip,
                         testing::Values(EncodingRow{"Windows1252", "windows1252.dat"},
                                         EncodingRow{"Utf8", "utf8.dat"},
                                         EncodingRow{"Utf16LE", "utf16le.dat"},
                                         EncodingRow{"Utf16BE", "utf16be.dat"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoding is state that lives between calls: a load that finds a file sets it, a load without
// a file leaves it, and resetSettingsState returns it to the code page.
TEST_F(SettingsFile, LastLoadThatFoundAFileDecidesTheEncoding) {
    copyFixture("utf16be.dat");
    LoadSysData(m_groups);
    ASSERT_TRUE(QFile::remove(settingsPath()));
    LoadSysData(m_groups); // no file: the encoding stays
    SaveSysData(m_groups);
    // The second load replaced the groups with the defaults, which would fit the code page, so
    // this mark can come only from the remembered encoding.
    EXPECT_TRUE(savedBytes().startsWith("\xFE\xFF"));

    copyFixture("windows1252.dat");
    LoadSysData(m_groups);
    SaveSysData(m_groups);
    EXPECT_EQ(savedBytes(), readFile(fixture("windows1252.dat")));

    copyFixture("utf8.dat");
    LoadSysData(m_groups);
    resetSettingsState();
    SaveSysData(m_groups);
    // The groups still hold the text loaded from the UTF-8 file; only the encoding was forgotten,
    // so the accented letter is now the single byte E0.
    EXPECT_EQ(savedBytes().left(5), bytes("Citt\xE0"sv)) << "after a reset, no mark";
}

// Mend: a character the code page cannot hold must not turn into "?".
TEST_F(SettingsFile, GreekGroupIsSavedAsUtf8WithMark) {
    // No file has been loaded, so the save starts from the code page and has to leave it because
    // Greek letters have no byte there.
    const QString greek = QStringLiteral(u"Προσωπικά\r\nLavoro\r\n");
    m_groups.setText(greek);
    SysData = kSysDataDefaults;
    SaveSysData(m_groups);
    const QByteArray file = savedBytes();
    // The marker is written out here because MARKER holds the code page byte A3, while in UTF-8
    // the pound sign is the two bytes C2 A3.
    EXPECT_EQ(file,
              bytes("\xEF\xBB\xBF") + greek.toUtf8() + bytes("fG4\xC2\xA3$%r\r\n" DEFAULT_VALUES));

    m_groups.setText(QString());
    // Forgets that the save chose UTF-8, so the load has to recognise it from the mark in the
    // file.
    resetSettingsState();
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), greek);
    EXPECT_EQ(SysData, kSysDataDefaults);

    // Once written as UTF-8 the file stays UTF-8, even when the Greek group is gone.
    m_groups.setText(QStringLiteral("Lavoro\r\n"));
    SaveSysData(m_groups);
    EXPECT_TRUE(savedBytes().startsWith("\xEF\xBB\xBFLavoro\r\n"));
}

// The switch also happens when the code page was found in a loaded file, and the characters that
// came from it must survive the change of encoding.
TEST_F(SettingsFile, GreekGroupAfterCodePageFileSwitchesToUtf8) {
    copyFixture("windows1252.dat");
    LoadSysData(m_groups);
    m_groups.setText(m_groups.text() + QStringLiteral(u"Οικογένεια\r\n"));
    SaveSysData(m_groups);
    LoadSysData(m_groups);
    EXPECT_EQ(m_groups.text(), QStringLiteral(u"Città\r\n€uro\r\nΟικογένεια\r\n"));
    EXPECT_TRUE(savedBytes().startsWith("\xEF\xBB\xBF"));
}

TEST_F(SettingsFile, Utf16FileKeepsItsEncodingForGreek) {
    copyFixture("utf16le.dat");
    LoadSysData(m_groups);
    m_groups.setText(QStringLiteral(u"Οικογένεια\r\n"));
    SaveSysData(m_groups);
    // After the mark FF FE comes U+039F, the first letter of the group, low byte first. UTF-16 can
    // hold the name, so there is no reason to switch to UTF-8.
    EXPECT_TRUE(savedBytes().startsWith(bytes("\xFF\xFE\x9F\x03"sv)));
}

TEST_F(SettingsFile, ResetRestoresStartValues) {
    copyFixture("utf8.dat");
    LoadSysData(m_groups);
    resetSettingsState();
    // A default-constructed SysDataValues, not kSysDataDefaults, which is used for lines missing
    // from a file.
    EXPECT_EQ(SysData, SysDataValues{});
}

// Faults that hold even for a user (root) who ignores permission bits.
enum class Fault { FolderNamedLikeFile, SymlinkLoop, ProgramFolderIsAFile, ProgramFolderMissing };

struct FaultRow {
    const char* name;
    Fault fault;
    int reason; // the system's error number, or 0 when the operation has nothing to fail on
};

// Prepares one fault per row. The load and the save tests share it under two aliases, which give
// GoogleTest two suites, each with its own expected reasons.
class Failures : public SettingsFile, public testing::WithParamInterface<FaultRow> {
protected:
    void SetUp() override {
        // Has to come first: it checks the temporary folder and points the program folder to it,
        // which the faults below build on or replace.
        SettingsFile::SetUp();
        switch (GetParam().fault) {
        case Fault::FolderNamedLikeFile:
            // The inner folder keeps DatiSys.dat from being empty, so it cannot simply be removed
            // to make room for a file.
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("DatiSys.dat/inside")));
            break;
        case Fault::SymlinkLoop:
            // The link's target is its own name in the same folder, so following it never ends and
            // the system reports ELOOP.
            ASSERT_EQ(::symlink("DatiSys.dat", QFile::encodeName(settingsPath()).constData()), 0);
            break;
        case Fault::ProgramFolderIsAFile:
            // The path becomes "plain/DatiSys.dat" with a regular file in the place of a folder,
            // which the system refuses with ENOTDIR.
            writeFile(m_dir.path() + QStringLiteral("/plain"), "x");
            setAppFolder(m_dir.path() + QStringLiteral("/plain/"));
            break;
        case Fault::ProgramFolderMissing:
            setAppFolder(m_dir.path() + QStringLiteral("/gone/"));
            break;
        }
    }
    // Follows the folder set last, so it names the file that the load or save really tried, also
    // for the rows that move the folder.
    QString faultPath() const { return BuildAppPath(QStringLiteral("DatiSys.dat")); }
};

using LoadFailures = Failures;

TEST_P(LoadFailures, FailNamingTheFileAndChangeNothing) {
    const FaultRow& row = GetParam();
    m_groups.setText(QStringLiteral("kept\r\n"));
    SysData = kUnusual;
    if (row.reason == 0) {
        // No file of that name exists there (a folder is no file): the first run's defaults.
        LoadSysData(m_groups);
        EXPECT_EQ(m_groups.text(), QString::fromUtf16(kDefaultGroupText));
        EXPECT_EQ(SysData, kUnusual);
        return;
    }
    try {
        LoadSysData(m_groups);
        // Records the failure without leaving the test, so the checks of groups and values below
        // still run.
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), faultPath());
        // Compared through systemReason, since the wording of the system's message is not the same
        // everywhere.
        EXPECT_EQ(error.reason(), FileError::systemReason(row.reason));
        EXPECT_NE(std::string(error.what()).find(faultPath().toStdString()), std::string::npos);
    }
    // The error must come before the editor or SysData is touched, so the user keeps the current
    // state after a failed load.
    EXPECT_EQ(m_groups.text(), QStringLiteral("kept\r\n"));
    EXPECT_EQ(SysData, kUnusual);
}

// Only the loop is an error for a load. In the other rows there is no file to be found, which
// counts as a first run.
INSTANTIATE_TEST_SUITE_P(
    , LoadFailures,
    testing::Values(FaultRow{"FolderNamedLikeFile", Fault::FolderNamedLikeFile, 0},
                    FaultRow{"SymlinkLoop", Fault::SymlinkLoop, ELOOP},
                    FaultRow{"ProgramFolderIsAFile", Fault::ProgramFolderIsAFile, 0},
                    FaultRow{"ProgramFolderMissing", Fault::ProgramFolderMissing, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using SaveFailures = Failures;

// Every fault is an error for a save, even those a load takes for a missing file, because here a
// file has to be written.
TEST_P(SaveFailures, FailNamingTheFileAndChangeNothing) {
    const FaultRow& row = GetParam();
    // Greek text would switch a good save to UTF-8; a failed one must not.
    m_groups.setText(QStringLiteral(u"Ελλάδα\r\n"));
    SysData = kUnusual;
    try {
        SaveSysData(m_groups);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), faultPath());
        EXPECT_EQ(error.reason(), FileError::systemReason(row.reason));
    }
    EXPECT_EQ(m_groups.text(), QStringLiteral(u"Ελλάδα\r\n"));
    EXPECT_EQ(SysData, kUnusual);
    // What the setup itself put in the folder. The row with a folder named DatiSys.dat expects
    // nothing, since only files are listed.
    const QStringList left = row.fault == Fault::ProgramFolderIsAFile ? QStringList{"plain"}
                             : row.fault == Fault::SymlinkLoop        ? QStringList{"DatiSys.dat"}
                                                                      : QStringList{};
    // Hidden is needed to see a temporary file whose name begins with a dot, and System to have a
    // link listed whose target cannot be reached.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), left)
        << "no temporary file left behind";

    // Moves to a folder where saving works, without a reset in between, so the encoding left by
    // the failed save is the one used.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("good")));
    setAppFolder(m_dir.path() + QStringLiteral("/good/"));
    m_groups.setText(QStringLiteral("A\r\n"));
    SaveSysData(m_groups);
    EXPECT_TRUE(readFile(BuildAppPath(QStringLiteral("DatiSys.dat"))).startsWith("A\r\n"))
        << "still the code page, without a mark";
}

// The reasons are those of the first obstacle: the name is a folder, the link loops, a part of the
// path is no folder, or the folder does not exist.
INSTANTIATE_TEST_SUITE_P(
    , SaveFailures,
    testing::Values(FaultRow{"FolderNamedLikeFile", Fault::FolderNamedLikeFile, EISDIR},
                    FaultRow{"SymlinkLoop", Fault::SymlinkLoop, ELOOP},
                    FaultRow{"ProgramFolderIsAFile", Fault::ProgramFolderIsAFile, ENOTDIR},
                    FaultRow{"ProgramFolderMissing", Fault::ProgramFolderMissing, ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file linked from elsewhere (a synced folder, say) stays linked after a save.
TEST_F(SettingsFile, SaveThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("synced")));
    const QString target = m_dir.path() + QStringLiteral("/synced/DatiSys.dat");
    // Has no value lines, so the load gives the defaults, and the numbers expected at the end can
    // come only from kUnusual.
    writeFile(target, "Uno\r\n" MARKER "\r\n");
    // The link is absolute and stands where the program looks for its settings; names go through
    // encodeName because symlink takes the system's bytes.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(settingsPath()).constData()),
              0);
    LoadSysData(m_groups);
    m_groups.setText(QStringLiteral("Due\r\n"));
    SysData = kUnusual;

    SaveSysData(m_groups);

    // If the save put a new file in the place of the link, this target would be empty and the file
    // in the other folder would keep its old content.
    EXPECT_EQ(QFileInfo(settingsPath()).symLinkTarget(), target);
    EXPECT_EQ(readFile(target),
              bytes("Due\r\n" MARKER "\r\n0\r\n33\r\n-5\r\n7\r\n800\r\n600\r\n0\r\n14\r\n77\r\n"));
}

struct PathRow {
    const char* name;
    const char* folder;
    const char* expected;
};

class AppPaths : public testing::TestWithParam<PathRow> {
protected:
    // These tests do not use SettingsFile, so they clear the program-wide folder themselves.
    void TearDown() override { setAppFolder(QString()); }
};

TEST_P(AppPaths, BuildAppPathJoinsFolderAndName) {
    setAppFolder(QString::fromUtf8(GetParam().folder));
    EXPECT_EQ(BuildAppPath(QStringLiteral("DatiSys.dat")), QString::fromUtf8(GetParam().expected));
}

// A separator is added only when the folder is not empty and does not end with one. An empty
// folder must give the bare name, a relative path, and not "/DatiSys.dat", which would point to
// the root.
INSTANTIATE_TEST_SUITE_P(
    , AppPaths,
    testing::Values(PathRow{"EmptyFolder", "", "DatiSys.dat"},
                    PathRow{"TrailingSeparator", "/opt/SealBook/", "/opt/SealBook/DatiSys.dat"},
                    PathRow{"NoTrailingSeparator", "/opt/SealBook", "/opt/SealBook/DatiSys.dat"},
                    PathRow{"Root", "/", "/DatiSys.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExecutableRow {
    const char* name;
    const char* executable;
    // Ends with a separator unless it is empty, so the file name can be added directly.
    const char* folder;
};

class AppFolderFromExecutable : public testing::TestWithParam<ExecutableRow> {
protected:
    void TearDown() override { setAppFolder(QString()); }
};

TEST_P(AppFolderFromExecutable, KeepsFolderWithItsSeparator) {
    setAppFolderFromExecutable(QString::fromUtf8(GetParam().executable));
    EXPECT_EQ(AppFolder(), QString::fromUtf8(GetParam().folder));
}

// The folder is everything up to and including the last slash: "/sealbook" gives "/", and a name
// without a slash gives an empty folder. The accented row goes through UTF-8 in both directions
// and must keep its characters.
INSTANTIATE_TEST_SUITE_P(
    , AppFolderFromExecutable,
    testing::Values(ExecutableRow{"Absolute", "/home/u/SealBook/sealbook", "/home/u/SealBook/"},
                    ExecutableRow{"AtRoot", "/sealbook", "/"},
                    ExecutableRow{"BareName", "sealbook", ""},
                    ExecutableRow{"Accented", "/media/Città/sealbook", "/media/Città/"}),
    [](const auto& info) { return std::string(info.param.name); });
