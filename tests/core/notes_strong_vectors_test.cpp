// SPDX-License-Identifier: GPL-3.0-or-later
// Known answers of the strong coding: a change of the format, of the key stretching or of how
// libsodium is called shows here first. Every strong file ever written must stay readable.

#include "core/NotesStrong.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <sodium.h>

using namespace sealbook;

namespace {

// libsodium's documented way to replace its generator, installed before it is first made ready:
// every request gets the bytes 0, 1, 2, ... so the salt and the stream header are fixed. The
// program itself never does this.
void fixedBytes(void* const buffer, const size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i);
}
uint32_t fixedRandom() {
    return 0x01020304;
}
uint32_t fixedUniform(const uint32_t upperBound) {
    return upperBound > 0 ? fixedRandom() % upperBound : 0;
}
const char* fixedName() {
    return "fixed for known answers";
}
randombytes_implementation fixedImplementation = {fixedName,    fixedRandom, nullptr,
                                                  fixedUniform, fixedBytes,  nullptr};
const bool fixedInstalled = randombytes_set_implementation(&fixedImplementation) == 0;

constexpr StrongParameters kParameters{2, 64, 16};
const QString kPassword = QStringLiteral("Passw\u00F6rd \U0001F511");
const QStringList kLines{QStringLiteral("Appunti di prova"), QString(),
                         QStringLiteral("caff\u00E8 \u20AC 3,50")};

// 62 header bytes, then three chunks of 16 + 17 bytes and a final one.
const QByteArray kFile =
    QByteArray::fromHex("53425354524f4e470110020000004000000010000000000102030405060708" // header
                        "090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f1011121314151617"
                        "9ec9630c13611decafb5ee01afbe8e5ce6276bb1413b4d94a0275a1a398a08e0b3"
                        "bb3a0640d594bbd56ba81e4bd2bfc7ad6802f48574e27a2249845a73a0c6d08b82"
                        "ee3314cdd43d0bde50db50a2e6131677fcea9a");

QByteArray encodeFixed() {
    QByteArray file;
    encodeStrongNotes(kLines, kPassword, kParameters,
                      [&file](QByteArrayView piece) { file.append(piece); });
    return file;
}

TEST(StrongVectors, TheGeneratorIsTheFixedOne) {
    ASSERT_TRUE(fixedInstalled);
    EXPECT_STREQ(randombytes_implementation_name(), fixedName());
}

TEST(StrongVectors, TheHeaderIsLaidOutAsDocumented) {
    const QByteArray file = encodeFixed();
    EXPECT_EQ(file.left(StrongHeaderBytes).toHex(),
              QByteArray("5342535452 4f4e47" // "SBSTRONG"
                         "01"                // version
                         "10"                // salt size
                         "02000000"          // passes
                         "40000000"          // memory in KiB
                         "10000000"          // chunk size
                         "000102030405060708090a0b0c0d0e0f"
                         "000102030405060708090a0b0c0d0e0f1011121314151617")
                  .replace(' ', ""));
}

TEST(StrongVectors, EncodingGivesTheKnownFile) {
    const QByteArray file = encodeFixed();
    EXPECT_EQ(file.toHex(), kFile.toHex());
}

TEST(StrongVectors, TheKnownFileDecodesToTheKnownLines) {
    QStringList lines;
    EXPECT_TRUE(decodeStrongNotes(kFile, kPassword,
                                  [&lines](QString&& line) { lines.append(std::move(line)); }));
    EXPECT_EQ(lines, kLines);
}

TEST(StrongVectors, TheKnownKey) {
    const StrongHeader header = parseStrongHeader(kFile);
    const GuardedBytes key = strongKey(kPassword, header);
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()))
            .toHex();
    EXPECT_EQ(hex, QByteArray("f64eaaa7afb1ad81929ab641dd231fe01cf6a423a63e1bb1df9b2cd364ac7657"));
}

} // namespace
