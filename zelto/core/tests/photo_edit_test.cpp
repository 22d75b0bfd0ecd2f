/*
 * Runs photo editing and upload reduction on real files: pictures are painted, encoded, written to
 * a temporary folder, passed to editPhoto, preparePhotoUpload or reducePortableJpeg, and judged by
 * their size and a few sampled pixels. Most pictures are red in the upright top-left quarter and
 * blue elsewhere, so a wrong turn or mirror shows as a wrong colour. The fixture points the edit
 * folder at a second temporary folder and resets it afterwards, because that setting outlives a
 * test. The later tests need no pictures: they run tables through the rules for attachment names,
 * CAD previews, scan results and in-chat routes.
 */
#include "zelto/core/attachment_scan.h"
#include "zelto/core/cad.h"
#include "zelto/core/in_chat_open.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/core/photo_edit.h"
#include "zelto/core/photo_prep.h"

#include "platform/app_paths.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>

#include <stdexcept>

namespace zelto::test {
namespace {

// 40 x 20 upright: red top-left quarter, blue elsewhere.
QImage uprightPhoto(int w = 40, int h = 20) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter p(&img);
    // Integer halves: at 40 x 20 red covers x 0 to 19 and y 0 to 9, so samples near the middle
    // lines are best avoided once a picture has been through JPEG.
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    return img;
}

// The stored picture whose orientation tag `o` turns it into `upright`.
QImage storedFor(const QImage &upright, int o) {
    // Qt turns clockwise for positive angles because y runs downwards. Tags 2, 3, 4, 5 and 7 undo
    // themselves, so the stored picture is made by the same operation the tag asks for; 6 and 8
    // are each other's inverse and must be made by the opposite turn.
    const QTransform cw = QTransform().rotate(90);
    switch (o) {
    case 2: return upright.mirrored(true, false);
    case 3: return upright.transformed(QTransform().rotate(180));
    case 4: return upright.mirrored(false, true);
    // A clockwise turn moves (x, y) to (h-1-y, x), and the left-right flip then gives (y, x): rows
    // and columns swapped. Flipping top to bottom instead, as in case 7, swaps them over the other
    // diagonal.
    case 5: return upright.transformed(cw).mirrored(true, false);    // transpose
    case 6: return upright.transformed(QTransform().rotate(270));    // the tag turns it clockwise
    case 7: return upright.transformed(cw).mirrored(false, true);    // transverse
    case 8: return upright.transformed(cw);
    default: return upright;
    }
}

// A JPEG with an EXIF APP1 segment holding only the orientation tag.
QByteArray jpegWithOrientation(const QImage &stored, int orientation) {
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(stored));
    // The lengths are passed explicitly throughout because the data holds zero bytes, at which a
    // plain string constructor would stop. "II" means little-endian, and 8 is the offset of the
    // directory that follows directly.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\x00", 2);                                    // one entry
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8);            // orientation, SHORT, 1
    // The value field is four bytes wide and little-endian, so a tag from 1 to 8 goes in the first
    // byte and three zeros fill the rest.
    tiff += static_cast<char>(orientation);
    tiff += QByteArray("\0\0\0", 3);
    tiff += QByteArray("\0\0\0\0", 4);                                    // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 bytes of Exif header and
    // 26 of TIFF make 32, plus 2 is 34. JPEG lengths are big-endian, unlike the TIFF data inside,
    // so the high byte is written first.
    const int len = static_cast<int>(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += static_cast<char>(len >> 8);
    app1 += static_cast<char>(len & 0xFF);
    app1 += payload;
    // The segment goes right after the two-byte start-of-image marker, where readers look for
    // EXIF; the rest of the JPEG follows unchanged.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The file is closed when f goes out of scope, so the bytes are on disk before the caller uses the
// path. An existing file of that name is truncated, which lets loops reuse a name.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Wide margins, because JPEG shifts colours and noisyPhoto adds noise: with amplitude 40, red
// stays at 215 or more and blue at 40 or less before encoding, well inside 180 and 90.
bool reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

// Sources go into dir and results into out, so that made() counts only what the code under test
// wrote. A test that changes the edit folder itself need not restore it, since TearDown does.
class PhotoEditTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(out.isValid());
        setPhotoEditDirectory(out.path());
    }
    void TearDown() override {
        // An empty path brings back the default folder. Without this, later tests would be left
        // with a folder that is deleted together with the fixture.
        setPhotoEditDirectory({});
        FakeClockTest::TearDown();
    }
    QStringList made() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir dir, out;
};

// For tags 5 to 8 the stored picture is 20 x 40, so both the reported size and the result must
// have width and height swapped back to 40 x 20.
TEST_F(PhotoEditTest, EveryOrientationComesOutUprightAndNamedAsAnEdit) {
    const QImage upright = uprightPhoto();
    for (int o = 1; o <= 8; ++o) {
        const QString src = writeFile(dir, QStringLiteral("o%1.jpg").arg(o), jpegWithOrientation(storedFor(upright, o), o));
        EXPECT_EQ(uprightImageSize(src), QSize(40, 20)) << o;
        const auto path = testing_support::await(editPhoto(src, std::nullopt, 0));
        ASSERT_TRUE(path) << o;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^zelto-edit-\\d+\\.jpg$")).match(QFileInfo(*path).fileName()).hasMatch())
            << path->toStdString();
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
        const QImage got(*path);
        ASSERT_EQ(got.size(), QSize(40, 20)) << o;
        // A left-right flip would put red at (34, 5) and an up-down flip at (5, 15), so these
        // three points tell the upright picture from its mirrored and upside-down forms.
        EXPECT_TRUE(reddish(got.pixel(5, 5))) << o;
        EXPECT_TRUE(bluish(got.pixel(34, 5))) << o;
        EXPECT_TRUE(bluish(got.pixel(5, 15))) << o;
    }
    EXPECT_EQ(made().size(), 8);  // one new file each, even within the same microsecond
}

// Each row encodes a fresh picture, edits it and checks the final size and one point. The edits
// run without an orientation tag here, so that a failure points at the crop, the turn or the size
// limit.
TEST_F(PhotoEditTest, TurnsCropsAndLimitsPngAndWebp) {
    struct Case {
        const char *format;
        QSize size;
        // The four numbers are the left, top, right and bottom edges as fractions of the picture,
        // not a width and height. Edges outside 0 to 1 are clamped: -1 and 2 in the fifth row
        // select the full height of 20.
        std::optional<CropFractions> crop;
        // Quarter turns clockwise. One turn moves the red quarter of a 40 x 20 picture to the top
        // right of a 20 x 40 one, hence (15, 5); 6 modulo 4 is 2, half a turn, which puts it at
        // the bottom right.
        int turns;
        QSize expected;
        // A negative x means that no point is checked: the crop of zero area yields a single pixel
        // that lies outside the red quarter.
        QPoint red;  // a pixel that must be red afterwards
    };
    const Case cases[] = {
        {"png", {40, 20}, std::nullopt, 3, {20, 40}, {5, 35}},        // a quarter turn counter-clockwise
        {"png", {40, 20}, std::nullopt, 1, {20, 40}, {15, 5}},
        {"png", {40, 20}, std::nullopt, 6, {40, 20}, {34, 15}},       // taken modulo 4
        {"webp", {40, 20}, CropFractions{0, 0, 0.5, 0.5}, 0, {20, 10}, {10, 5}},
        {"png", {40, 20}, CropFractions{0.26, -1, 0.74, 2}, 0, {20, 20}, {2, 2}},  // 10.4 -> 10, 29.6 -> 30
        {"png", {40, 20}, CropFractions{0.5, 0.5, 0.5, 0.5}, 0, {1, 1}, {-1, -1}},    // at least 1 px
        {"png", {40, 20}, CropFractions{0, 0, 1, 1}, 0, {40, 20}, {5, 5}},           // no crop, still a copy
        {"png", {3000, 1000}, std::nullopt, 0, {2560, 853}, {100, 100}},             // the longer side limit
    };
    int n = 0;
    for (const Case &c : cases) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // WebP is written by a Qt image plugin; where that is not installed the test stops here,
        // with the format in the message, and not later in the edit.
        ASSERT_TRUE(QImageWriter(&buf, c.format).write(uprightPhoto(c.size.width(), c.size.height()))) << c.format;
        // n goes up while the source is being named, so the messages below count the cases from 1
        // while the file names count from 0.
        const QString src = writeFile(dir, QStringLiteral("p%1.%2").arg(n++).arg(QLatin1String(c.format)), bytes);
        const auto path = testing_support::await(editPhoto(src, c.crop, c.turns));
        ASSERT_TRUE(path);
        const QImage got(*path);
        EXPECT_EQ(got.size(), c.expected) << n;
        if (c.red.x() >= 0) {
            EXPECT_TRUE(reddish(got.pixel(c.red))) << n;
        }
    }
}

// The two kinds of failure must stay apart for the caller: a picture that can't be decoded gives
// an empty result, a result that can't be saved throws.
TEST_F(PhotoEditTest, UndecodableGivesNothingAndAWriteFailureIsPassedOn) {
    const QString junk = writeFile(dir, QStringLiteral("bad.jpg"), "not a picture");
    EXPECT_FALSE(testing_support::await(editPhoto(junk, std::nullopt, 1)));
    // The eight signature bytes of a PNG and two zeros: the format is recognised, but the header
    // chunk is cut off. This takes a later way to failure than the plain text above, which matches
    // no format.
    const QString cut = writeFile(dir, QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_FALSE(testing_support::await(editPhoto(cut, std::nullopt, 1)));
    // Neither failed edit may leave an empty or partial file in the edit folder.
    EXPECT_TRUE(made().isEmpty());
    EXPECT_TRUE(readPicture(junk, 120).isNull());

    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    uprightPhoto().save(&buf, "png");
    const QString good = writeFile(dir, QStringLiteral("good.png"), png);
    // Neither level of this path exists and editPhoto does not create it, so decoding succeeds and
    // the save is what fails.
    setPhotoEditDirectory(dir.filePath(QStringLiteral("missing/folder")));
    EXPECT_THROW(testing_support::await(editPhoto(good, std::nullopt, 1)), std::runtime_error);
}

// ---- reduction before upload

// `upright` with a fixed noise over it, so that a JPEG of it is large.
QImage noisyPhoto(int w, int h, int amplitude) {
    QImage img = uprightPhoto(w, h).convertToFormat(QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A linear congruential generator with a fixed seed: the unsigned arithmetic wraps at
            // 32 bits, and every run yields the same picture and so comparable file sizes.
            seed = seed * 1664525u + 1013904223u;
            // The high byte is used because the low bits of such a generator repeat quickly. For
            // amplitude 40 it is taken modulo 81, giving 0 to 80, and shifted to -40 to 40.
            const int n = static_cast<int>((seed >> 24) % (2 * amplitude + 1)) - amplitude;
            const QRgb c = line[x];
            // qRgb keeps only the low eight bits of a channel, so without the clamp 255 + 20 would
            // turn into 19 and red areas would get dark specks.
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

// Same encoder as in jpegWithOrientation but without an EXIF segment, and with a free quality, so
// tests can produce both wasteful and tightly packed files.
QByteArray jpegOf(const QImage &img, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(img));
    return bytes;
}

// A file that can't be opened gives the same empty array as an empty file, so the tests that care
// about absence ask QFileInfo::exists instead.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The limit for JPEG is exclusive: exactly 512 KiB (524288 bytes) is left alone and one byte more
// is a candidate. HEIC and HEIF qualify at any size, even 0, while PNG, WebP and an unknown type
// do not, however large.
TEST(PhotoPrep, WhichPhotosAreCandidates) {
    struct Case {
        const char *mime;
        qint64 size;
        bool reduce;
    };
    const Case cases[] = {{"image/jpeg", 524288, false}, {"image/jpeg", 524289, true}, {"image/jpeg", 10, false},
                          {"image/heic", 1, true},       {"image/heif", 0, true},      {"image/png", 9000000, false},
                          {"image/webp", 9000000, false}, {"", 9000000, false}};
    for (const Case &c : cases) EXPECT_EQ(shouldReducePhoto(QLatin1String(c.mime), c.size), c.reduce) << c.mime << ' ' << c.size;
}

TEST_F(PhotoEditTest, LargeJpegsComeOutUprightAt1600AndSmaller) {
    const QImage upright = noisyPhoto(2000, 1200, 40);
    for (int o = 1; o <= 8; ++o) {
        const QByteArray bytes = jpegWithOrientation(storedFor(upright, o), o);
        const QString src = writeFile(dir, QStringLiteral("big%1.jpg").arg(o), bytes);
        // Guards the test itself: a source at or below the limit would not be a candidate, and the
        // checks that follow would then fail for the wrong reason.
        ASSERT_GT(bytes.size(), kPhotoReduceAbove) << o;
        const QString target = out.filePath(QStringLiteral("c%1.jpg").arg(o));
        const auto reduced = testing_support::await(preparePhotoUpload(src, target, QStringLiteral("image/jpeg")));
        ASSERT_EQ(reduced, target) << o;
        const QByteArray written = fileBytes(target);
        EXPECT_LT(written.size(), bytes.size()) << o;
        EXPECT_LE(written.size(), kPhotoReducedMaxBytes) << o;
        QImageReader reader(target);
        // QImageReader does not apply an orientation unless told to, so the pixels read below are
        // the ones stored. Together with the missing tag this shows that the turn was made in the
        // pixels and will not be applied twice.
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone) << "no orientation left to apply, " << o;
        const QImage got = reader.read();
        // The longer side goes from 2000 to 1600, a factor of 0.8, and 1200 x 0.8 is 960. The red
        // quarter then ends at x 800 and y 480, far from the sampled points.
        ASSERT_EQ(got.size(), QSize(1600, 960)) << o;
        EXPECT_TRUE(reddish(got.pixel(100, 100))) << o;
        EXPECT_TRUE(bluish(got.pixel(1500, 100))) << o;
        EXPECT_TRUE(bluish(got.pixel(100, 900))) << o;
        EXPECT_EQ(fileBytes(src), bytes) << "the user's file is never written, " << o;
    }
}

// A photo of 72 megapixels is more than the decoder holds whole; it still
// comes out upright at 1600 pixels (whichever way the camera stored it).
TEST_F(PhotoEditTest, AHugePhotoIsReducedToo) {
    const int w = 10000, h = 7200;
    for (int o : {1, 6}) {
        // Declared outside the inner block so that only the encoded bytes survive it: the picture
        // itself takes 10000 x 7200 x 3 bytes, 216 MB, and is freed before the reduction starts.
        QByteArray bytes;
        {
            // Red in the upright picture's top-left quarter, blue elsewhere;
            // orientation 6 stores it turned a quarter against the clock.
            QImage stored(o == 6 ? h : w, o == 6 ? w : h, QImage::Format_RGB888);
            stored.fill(Qt::blue);
            // For orientation 6 the stored picture is 7200 wide and 10000 high, and red fills x 0
            // to 3599 and y 5000 to 9999, its bottom left. The clockwise turn brings that to the
            // top left. The temporary painter ends with the statement, before the picture is
            // encoded.
            QPainter(&stored).fillRect(o == 6 ? QRect(0, w / 2, h / 2, w / 2) : QRect(0, 0, w / 2, h / 2), Qt::red);
            bytes = jpegWithOrientation(stored, o);
        }
        const auto reduced = reducePortableJpeg(bytes);
        ASSERT_TRUE(reduced) << o;
        EXPECT_LT(reduced->size(), bytes.size()) << o;
        const QImage got = QImage::fromData(*reduced);
        // 1600 / 10000 is 0.16, and 7200 x 0.16 is 1152.
        ASSERT_EQ(got.size(), QSize(1600, 1152)) << o;
        EXPECT_TRUE(reddish(got.pixel(100, 100))) << o;
        EXPECT_TRUE(bluish(got.pixel(1500, 100))) << o;
        EXPECT_TRUE(bluish(got.pixel(100, 1100))) << o;
    }
}

TEST_F(PhotoEditTest, ReductionKeepsSmallSidesAndSendsTheSourceWhenNothingPays) {
    // 1200 x 900 of more than 512 KiB: the same size, re-encoded at 88.
    const QByteArray fine = jpegOf(noisyPhoto(1200, 900, 60), 100);
    ASSERT_GT(fine.size(), kPhotoReduceAbove);
    const auto kept = reducePortableJpeg(fine);
    ASSERT_TRUE(kept);
    EXPECT_EQ(QImage::fromData(*kept).size(), QSize(1200, 900));
    const QImage at88 = QImage::fromData(fine);
    // The same decoded pixels encoded at 88 give the same number of bytes, which shows that the
    // picture was not scaled and that no lower quality was used. The comparison holds only while
    // both sides go through the same encoder.
    EXPECT_EQ(kept->size(), jpegOf(at88, 88).size());

    // Already strongly compressed: every quality of the ladder gives more bytes.
    const QByteArray tight = jpegOf(noisyPhoto(1600, 1600, 120), 35);
    ASSERT_GT(tight.size(), kPhotoReduceAbove);
    // Both sides are already at 1600, so scaling can't save anything, and encoding again would not
    // make the file smaller. An empty result tells the caller to keep what it has.
    EXPECT_FALSE(reducePortableJpeg(tight));
    const QString tightSrc = writeFile(dir, QStringLiteral("tight.jpg"), tight);
    const QString tightOut = out.filePath(QStringLiteral("tight-out.jpg"));
    // The file version passes the same verdict on as no path, and the target must not appear at
    // all, not even empty.
    EXPECT_EQ(testing_support::await(preparePhotoUpload(tightSrc, tightOut, QStringLiteral("image/jpeg"))), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(tightOut));

    // Corrupt or cut short: sent as it is, nothing left behind, the source untouched.
    QByteArray corrupt = fine.left(fine.size() / 3);
    // The first third of a real JPEG keeps its valid start, and the padding lifts the file over
    // the size limit; a shorter one would be left alone for its size and never reach the decoder.
    // The second sample is not a JPEG from its first byte.
    corrupt.append(QByteArray(kPhotoReduceAbove, '\x5a'));
    for (const QByteArray &bad : {corrupt, QByteArray(kPhotoReduceAbove + 1, 'x')}) {
        const QString src = writeFile(dir, QStringLiteral("bad.jpg"), bad);
        const QString target = out.filePath(QStringLiteral("bad-out.jpg"));
        EXPECT_EQ(testing_support::await(preparePhotoUpload(src, target, QStringLiteral("image/jpeg"))), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(fileBytes(src), bad);
    }

    // HEIC stays; an existing target is neither read nor replaced; a missing source fails.
    const QString src = writeFile(dir, QStringLiteral("fine.jpg"), fine);
    // The type passed in decides, not the content: this file is a JPEG large enough to be reduced,
    // yet as image/heic it yields nothing and no file is written.
    EXPECT_EQ(testing_support::await(preparePhotoUpload(src, out.filePath("h.jpg"), QStringLiteral("image/heic"))), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("h.jpg")));
    const QString taken = writeFile(out, QStringLiteral("taken.jpg"), "keep me");
    EXPECT_EQ(testing_support::await(preparePhotoUpload(src, taken, QStringLiteral("image/jpeg"))), std::nullopt);
    EXPECT_EQ(fileBytes(taken), "keep me");
    // The source given as its own target counts as an existing target, which keeps the user's
    // picture from being overwritten by its reduced copy.
    EXPECT_EQ(testing_support::await(preparePhotoUpload(src, src, QStringLiteral("image/jpeg"))), std::nullopt);
    EXPECT_EQ(fileBytes(src), fine);
    // A source that can't be read is an error and throws, unlike one that can be read but not
    // decoded, which gives an empty result as above.
    EXPECT_THROW(testing_support::await(preparePhotoUpload(dir.filePath("gone.jpg"), out.filePath("g.jpg"), QStringLiteral("image/jpeg"))),
                 std::runtime_error);
}

// An edited photo is the user's alone: by default it is written in the
// app's temporary folder, not in the system's shared one, readable by no one else.
TEST_F(PhotoEditTest, AnEditedPhotoIsTheUsersAlone) {
    setPhotoEditDirectory({});
    const QString src = writeFile(dir, QStringLiteral("mine.jpg"), jpegWithOrientation(uprightPhoto(), 1));
    const auto path = testing_support::await(editPhoto(src, std::nullopt, 1));
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(platform::AppPaths::temporary()).absolutePath());
    EXPECT_FALSE(QFileInfo(*path).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    // This result lies outside the fixture's temporary folders, which clean up after themselves,
    // so it has to be removed by hand.
    QFile::remove(*path);
}

// The result is a JPEG, which has no alpha channel. Transparent pixels here hold zero in every
// channel, so just dropping alpha would make them black; they have to be laid over white first.
TEST_F(PhotoEditTest, TransparentPixelsBecomeWhiteNotBlack) {
    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QPainter(&clear).fillRect(0, 0, 10, 10, Qt::red);
    int n = 0;
    for (const char *format : {"png", "webp"}) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buf, format).write(clear)) << format;
        const QString src = writeFile(dir, QStringLiteral("clear%1.%2").arg(n++).arg(QLatin1String(format)), bytes);
        const auto path = testing_support::await(editPhoto(src, std::nullopt, 0));
        ASSERT_TRUE(path) << format;
        const QImage got(*path);
        // (30, 15) lies in the transparent part and (4, 4) well inside the 10 x 10 red square,
        // away from its edge, where JPEG mixes neighbouring colours.
        EXPECT_GT(qGray(got.pixel(30, 15)), 240) << format;
        EXPECT_TRUE(reddish(got.pixel(4, 4))) << format;
    }
}

TEST(PhotoEditRules, EditableTypesAndCropPixels) {
    for (const char *m : {"image/jpeg", "image/png", "image/webp"}) EXPECT_TRUE(isEditablePhoto(QLatin1String(m)));
    for (const char *m : {"image/gif", "image/svg+xml", "image/heic", "application/pdf", ""})
        EXPECT_FALSE(isEditablePhoto(QLatin1String(m)));
    // The edges are 0.1 x 100 = 10, 0.2 x 50 = 10, 0.6 x 100 = 60 and 0.8 x 50 = 40, so the
    // rectangle is 50 wide and 30 high.
    EXPECT_EQ(cropPixels({100, 50}, {0.1, 0.2, 0.6, 0.8}), QRect(10, 10, 50, 30));
    // A crop that covers the whole picture counts as no crop.
    EXPECT_EQ(cropPixels({100, 50}, {0, 0, 1, 1}), std::nullopt);
    EXPECT_EQ(cropPixels({100, 50}, {0, 0, 1, 0.5}), QRect(0, 0, 100, 25));  // smaller in one direction
    // The start at (100, 50) would be just outside the picture; it is moved back to the last
    // pixel, so that the result is never empty.
    EXPECT_EQ(cropPixels({100, 50}, {1, 1, 1, 1}), QRect(99, 49, 1, 1));
}

// The given name is trimmed and wins over the file's own; an empty or blank one falls back to the
// path. The type follows the name first, so x.bin sent as photo.jpg is an image, and an unknown
// ending gives application/octet-stream.
TEST(PendingAttachmentRules, NamesAndTypesFromPath) {
    QTemporaryDir dir;
    struct Case {
        const char *file;      // created in the folder
        const char *given;     // the name passed
        const char *name;
        const char *mime;
        bool image;
        bool video;
    };
    const Case cases[] = {
        {"report.pdf", "", "report.pdf", "application/pdf", false, false},
        {"x.bin", "  photo.jpg  ", "photo.jpg", "image/jpeg", true, false},
        {"clip.mp4", "   ", "clip.mp4", "video/mp4", false, true},
        {"logo.svg", "", "logo.svg", "image/svg+xml", false, false},   // SVG is a document here
        {"pic.webp", "", "pic.webp", "image/webp", true, false},
        {"scan.png", "scan", "scan", "image/png", true, false},        // no type by the name: the path's
        {"data.zzz9", "", "data.zzz9", "application/octet-stream", false, false},
    };
    for (const Case &c : cases) {
        // Each file holds the same five digits, whatever its ending, so the types expected here
        // can only come from the names.
        const QString path = writeFile(dir, QLatin1String(c.file), "12345");
        const auto a = PendingAttachment::fromPath(path, QLatin1String(c.given));
        ASSERT_TRUE(a) << c.file;
        EXPECT_EQ(a->name, QLatin1String(c.name)) << c.file;
        EXPECT_EQ(a->mime, QLatin1String(c.mime)) << c.file;
        EXPECT_EQ(a->isImage(), c.image) << c.file;
        EXPECT_EQ(a->isVideo(), c.video) << c.file;
        EXPECT_EQ(a->size, 5);
        EXPECT_FALSE(a->temporary);
    }
    // Backslashes separate folders on every platform, not only on Windows.
    EXPECT_EQ(PendingAttachment::baseName(QStringLiteral("C:\\docs\\report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_FALSE(PendingAttachment::fromPath(dir.filePath(QStringLiteral("gone.pdf"))));
}

// The kind comes from the last ending, in any case and with a query ignored, or else from the
// type: m.glb.txt is not a model. The preview address gets preview=1280, replacing the first such
// parameter where there is one and appended with ? or & otherwise; an empty address stays empty.
TEST(CadRules, KindsAndPreviewAddresses) {
    struct Kind {
        const char *name;
        const char *mime;
        const char *kind;
    };
    for (const Kind &k : {Kind{"plan.DXF", "", "dxf"}, Kind{"https://h/f/plan.dxf?x=1", "", "dxf"},
                          Kind{"a.bin", "image/vnd.dxf", "dxf"}, Kind{"a.bin", "application/dxf", "dxf"},
                          Kind{"m.glb", "", "glb"}, Kind{"m", "model/gltf-binary", "glb"},
                          Kind{"m.glb.txt", "", ""}, Kind{"x.dxf.zip", "application/zip", ""}})
        EXPECT_EQ(cadKind(QLatin1String(k.name), QLatin1String(k.mime)), QLatin1String(k.kind)) << k.name;
    struct Url {
        const char *in;
        const char *out;
    };
    for (const Url &u : {Url{"", ""}, Url{"https://h/p.png", "https://h/p.png?preview=1280"},
                         Url{"https://h/p?a=1", "https://h/p?a=1&preview=1280"},
                         Url{"https://h/p?preview=160&a=1", "https://h/p?preview=1280&a=1"},
                         Url{"https://h/p?a=1&preview=2&preview=3", "https://h/p?a=1&preview=1280&preview=3"}})
        EXPECT_EQ(cadPreviewUrl(QLatin1String(u.in)), QLatin1String(u.out)) << u.in;
}

// Only the exact lower-case statuses danger, warn and safe give a result. Other values, a missing
// status and JSON that is not an object give none, so callers must handle the absence of a scan.
TEST(AttachmentScanRules, StatusesAndAcknowledgedAddresses) {
    EXPECT_FALSE(AttachmentScan::fromJson(Json::object()));
    EXPECT_FALSE(AttachmentScan::fromJson(Json{{"status", "pending"}}));
    EXPECT_FALSE(AttachmentScan::fromJson(Json{{"status", "DANGER"}}));
    EXPECT_FALSE(AttachmentScan::fromJson(Json::array({1})));
    // Reasons and entries are maps; anything else in the lists is skipped.
    const auto scan = AttachmentScan::fromJson(
        Json{{"status", "danger"},
             {"reasons", Json::array({"macro", {{"code", "exec_ext"}, {"detail", ".exe"}}, {{"code", "x"}, {"where", 3}}})},
             {"entries", Json::array({"a.exe", {{"name", "b.js"}, {"encrypted", true}}, {{"name", "c"}, {"encrypted", "true"}}})},
             {"engine", "clam"}});
    ASSERT_TRUE(scan);
    // The bare string "macro" is dropped, a missing field becomes empty, and the number 3 is kept
    // as the text "3".
    EXPECT_EQ(scan->reasons, (QList<ScanReason>{{"exec_ext", ".exe", ""}, {"x", "", "3"}}));
    // Only a real boolean counts as encrypted; the string "true" is read as false.
    EXPECT_EQ(scan->entries, (QList<ScanEntry>{{"b.js", true}, {"c", false}}));
    EXPECT_EQ(scan->engine, QStringLiteral("clam"));
    struct Case {
        const char *status;
        const char *url;
        const char *out;
    };
    // Only a dangerous file needs an acknowledgement, and only on an absolute http or https
    // address; a relative path stays as it is even for danger.
    for (const Case &c : {Case{"danger", "https://h/f.zip", "https://h/f.zip?ack=1"},
                          Case{"danger", "http://h/f.zip?k=2", "http://h/f.zip?k=2&ack=1"},
                          Case{"danger", "/files/f.zip", "/files/f.zip"},
                          Case{"warn", "https://h/f.zip", "https://h/f.zip"},
                          Case{"safe", "https://h/f.zip", "https://h/f.zip"}}) {
        const auto s = AttachmentScan::fromJson(Json{{"status", c.status}});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ackUrl(QLatin1String(c.url)), QLatin1String(c.out)) << c.status << " " << c.url;
    }
}

// The order of the checks matters: a glb by name or type wins even over a pdf preview, a dxf needs
// a thumbnail that is not blank, and only then does the document preview count. An empty route
// means that the attachment has no in-chat view.
TEST(InChatOpenRules, RouteByKindPreviewAndName) {
    struct Case {
        const char *name;
        const char *mime;
        const char *thumb;
        const char *preview;
        const char *route;
    };
    const Case cases[] = {
        {"model.glb", "", "", "", "glb"},
        {"x", "model/gltf-binary", "", "pdf", "glb"},
        {"plan.dxf", "", "/thumbs/plan.png", "", "dxf"},
        {"plan.dxf", "", "", "", ""},
        {"plan.dxf", "", " ", "pdf", "pdf"},          // no rendered picture: the document preview
        {"report.pdf", "application/pdf", "", "pdf", ""},
        {"report.docx", "", "", " PDF ", "pdf"},
        {"pack.zip", "", "", "zip", "zip"},
        {"notes.txt", "", "", "Text", "text"},
        {"mail.eml", "", "", "email", "email"},
        {"movie.mp4", "", "", "video", ""},
    };
    for (const Case &c : cases) {
        Message m;
        m.attachmentName = QLatin1String(c.name);
        m.attachmentMime = QLatin1String(c.mime);
        m.attachmentThumbnailUrl = QLatin1String(c.thumb);
        m.attachmentPreview = QLatin1String(c.preview);
        EXPECT_EQ(inChatOpenRoute(m), QLatin1String(c.route)) << c.name << " " << c.preview;
    }
    // A file that is a PDF by its ending, in any case, gets no separate pdf preview. A name that
    // is just "pdf" has no ending, so the preview stays.
    EXPECT_EQ(docPreviewKindFor(QStringLiteral("pdf"), QStringLiteral("A.PDF")), QString());
    EXPECT_EQ(docPreviewKindFor(QStringLiteral("pdf"), QStringLiteral("pdf")), QStringLiteral("pdf"));
}

} // namespace
} // namespace zelto::test
