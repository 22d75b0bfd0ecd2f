/*
 * Drives ClipboardAttachments through replaceable hooks instead of the real clipboard. One test
 * covers the signature check alone; the others use a fixture whose hooks return its own members,
 * so a test changes files, image or text and calls read again to see the effect. Results are
 * judged by the returned items and by the files left in zelto-paste below a temporary directory.
 * The hooks are static and capture the fixture, so TearDown must reset them before it is
 * destroyed.
 */
#include "zelto/core/clipboard_attachments.h"

#include "testing/fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using testing_support::await;

// A single-colour picture is enough, since the tests look at signature, size and bytes. save
// returns false when Qt has no writer for the format, and that is reported here with the format's
// name.
QByteArray encoded(const char *format, QSize size = {5, 4}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x0D, 0x6E, 0xFD));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return out;
}

// Takes int because signature bytes above 127, such as 137 or 255, would be a narrowing error in a
// braced list of signed char.
QByteArray bytes(std::initializer_list<int> v) {
    QByteArray out;
    for (int c : v) out.append(static_cast<char>(c));
    return out;
}

TEST(ClipboardAttachmentsTest, SniffsTheSignaturesInOrder) {
    // The 16-byte RIFF rows pass their length because they contain zero bytes: without it
    // QByteArray would stop at the first zero and lose the word at offset 8 that tells WEBP from
    // WAVE.
    const struct {
        QByteArray data;
        const char *ext;
    } cases[] = {
        {bytes({137, 80, 78, 71, 13, 10}), "png"},
        {bytes({255, 216, 255}), "jpg"},  // three bytes are enough for the three-byte signature
        {QByteArray("GIF89a"), "gif"},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
        {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},  // RIFF without WEBP is no image
        {QByteArray("RIFF"), ""},
        {QByteArray("BM\x10\0"), "bmp"},
        {bytes({73, 73, 42, 0}), "tiff"},
        {bytes({77, 77, 0, 42}), "tiff"},
        {bytes({137, 80, 78}), ""},  // shorter than the PNG signature
        {bytes({73, 73, 42}), ""},
        {QByteArray(), ""},
        {QByteArray("%PDF-1.7"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipboardAttachments::sniffImage(c.data), QLatin1String(c.ext)) << c.data.toHex().toStdString();
}

class ClipboardIntakeTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(tmp.isValid());
        ClipboardAttachments::readFiles = [this] { return files; };
        ClipboardAttachments::readImage = [this] { return image; };
        ClipboardAttachments::hasText = [this] { return text; };
        ClipboardAttachments::tempDir = [this] { return tmp.path(); };
    }
    void TearDown() override {
        ClipboardAttachments::resetHooks();
        FakeClockTest::TearDown();
    }
    // A directory that does not exist lists as empty, so this also works before anything has been
    // pasted.
    QStringList pasted() const { return QDir(tmp.filePath(QStringLiteral("zelto-paste"))).entryList(QDir::Files); }

    QTemporaryDir tmp;
    QStringList files;
    QByteArray image;
    bool text = false;
};

// Each stage removes what won the one before: first all three sources are filled, then the
// existing file goes, then the text, then the image is valid no longer.
TEST_F(ClipboardIntakeTest, FilesFirstThenTextThenTheImage) {
    const QString notes = tmp.filePath(QStringLiteral("notes.txt"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    files = {notes, tmp.filePath(QStringLiteral("gone.txt"))};
    text = true;
    image = encoded("PNG");
    const auto fromFiles = await(ClipboardAttachments::read());
    ASSERT_EQ(fromFiles.size(), 1) << "only files that exist, even with text and an image beside them";
    EXPECT_EQ(fromFiles[0].name, QStringLiteral("notes.txt"));
    EXPECT_FALSE(fromFiles[0].temporary);

    // With only a missing file left, the file stage yields nothing and the text is asked next.
    files = {tmp.filePath(QStringLiteral("gone.txt"))};
    EXPECT_TRUE(await(ClipboardAttachments::read()).isEmpty()) << "text wins over the image";
    EXPECT_TRUE(pasted().isEmpty());

    text = false;
    image = QByteArray("plain words, no image");
    EXPECT_TRUE(await(ClipboardAttachments::read()).isEmpty());
    EXPECT_TRUE(pasted().isEmpty()) << "nothing is written for bytes that are no image";
    // Replaces the fixture's hook for the rest of this test; read has to absorb the exception
    // itself.
    ClipboardAttachments::readImage = []() -> QByteArray { throw std::runtime_error("clipboard gone"); };
    EXPECT_TRUE(await(ClipboardAttachments::read()).isEmpty()) << "a failing hook ends in nothing";
}

TEST_F(ClipboardIntakeTest, PngKeptByteForByteBmpAndTiffBecomePng) {
    const QByteArray png = encoded("PNG");
    image = png;
    const auto first = await(ClipboardAttachments::read());
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].temporary);
    // The fake clock's wall time, in local time.
    const QDateTime local = framework::Clock::I().wallNow().toLocalTime();
    EXPECT_EQ(first[0].name, ClipboardAttachments::pastedName(local, QStringLiteral("png")));
    EXPECT_TRUE(first[0].name.startsWith(QStringLiteral("print-%1").arg(local.date().year())));
    EXPECT_EQ(QFileInfo(first[0].path).dir().path(), QDir(tmp.filePath(QStringLiteral("zelto-paste"))).path());
    EXPECT_FALSE(QFileInfo(first[0].path).fileName().contains(u'\\'));
    QFile saved(first[0].path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
    EXPECT_EQ(first[0].size, png.size());

    // The same second again: another path, the same display name.
    const auto second = await(ClipboardAttachments::read());
    ASSERT_EQ(second.size(), 1);
    // The clock has not moved, so both pastes share a name; with a shared path the second would
    // write over the first.
    EXPECT_NE(second[0].path, first[0].path);
    EXPECT_EQ(second[0].name, first[0].name);

    for (const char *format : {"BMP", "TIFF"}) {
        // 7 by 3 is neither square nor the default size, so swapped sides or a leftover from the
        // earlier paste would show.
        const QByteArray raw = encoded(format, {7, 3});
        ASSERT_FALSE(raw.isEmpty()) << format << " needs its image plugin";
        auto item = await(ClipboardAttachments::saveImageBytes(raw));
        ASSERT_TRUE(item) << format;
        EXPECT_TRUE(item->name.endsWith(QLatin1String(".png"))) << format;
        QFile out(item->path);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray written = out.readAll();
        EXPECT_EQ(ClipboardAttachments::sniffImage(written), QStringLiteral("png")) << format;
        EXPECT_EQ(QImage::fromData(written).size(), QSize(7, 3)) << format;
    }
    // A BMP header over garbage cannot be converted: nothing written.
    const int before = pasted().size();
    // The leading BM passes the signature check, so it is the decoding that refuses these bytes.
    // The file count shows that no partial file stays behind.
    EXPECT_FALSE(await(ClipboardAttachments::saveImageBytes(QByteArray("BM garbage that no reader takes"))));
    EXPECT_EQ(pasted().size(), before);
}

} // namespace
} // namespace zelto::test
