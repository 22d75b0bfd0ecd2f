// The story photo codec on generated pictures: decode sizes, the JPEG caps
// and quality steps, the thumbnail, transparency flattened onto black.

#include "zelto/api/story_upload.h"

#include "platform/app_paths.h"
#include "testing/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Random pixels hardly compress, which pushes the encoder over its size caps. The fixed seed gives
// the same picture on each call, so sizes and bytes can be compared between runs of the codec.
QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // The top byte is the alpha and stays at full; only the 24 colour bits are random.
        for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return img;
}

// Reference encoder for the size checks: plain Qt JPEG output at one given quality, without a cap
// or steps.
QByteArray jpegAt(const QImage &img, int quality) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(quality);
    w.write(img);
    return out;
}

// Builds the job's input by hand, as tightly packed RGBA with four bytes per pixel. Rows are
// copied one by one, so that only width * 4 bytes of each are taken, whatever the image's own line
// length is.
StoryImageTools::EncodeArgs argsOf(const QImage &img, bool hd) {
    const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
    StoryImageTools::EncodeArgs a;
    a.width = rgba.width();
    a.height = rgba.height();
    for (int y = 0; y < rgba.height(); ++y) a.rgba.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
    // Start quality and cap have to match what encode uses for the same hd flag, because the last
    // test compares the two results byte by byte.
    a.quality = hd ? 80 : 70;
    a.maxKb = hd ? 700 : 240;
    return a;
}

class StoryImageToolsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("home")));
    }
    void TearDown() override {
        // The root is reset before the base class tears down; the directory it pointed to goes
        // away with the fixture.
        platform::AppPaths::setRoot(QString());
        FakeClockTest::TearDown();
    }
    // PNG by default, so the picture reaches the decoder without loss.
    QString save(const QString &name, const QImage &img, const char *format = "png") {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, format));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(StoryImageToolsTest, DecodesAtMost2048OnTheLongerSide) {
    struct Case {
        QSize original, decoded;
    };
    // 4000x3000 shrinks by 2048/4000 to 2048x1536. 3000 * 2048 / 4001 is about 1535.6 and gives
    // 1536, so sides are rounded, not cut. A side of exactly 2048 stays as it is, and 5000x3 keeps
    // a height of 1.
    const std::vector<Case> cases{{{4000, 3000}, {2048, 1536}}, {{2048, 100}, {2048, 100}}, {{3000, 4001}, {1536, 2048}}, {{5000, 3}, {2048, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.original.width());
        QImage img(c.original, QImage::Format_RGB32);
        img.fill(Qt::red);
        const auto decoded = testing_support::await(StoryImageTools::decodeFile(save(QStringLiteral("p.png"), img)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.decoded);
    }
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    // Opening for writing creates the file, and the temporary object closes it again at once,
    // which leaves zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // An empty file, one that is no picture and a missing one all end the same way, with no value.
    EXPECT_FALSE(testing_support::await(StoryImageTools::decodeFile(empty)));
    EXPECT_FALSE(testing_support::await(StoryImageTools::decodeFile(junk.fileName())));
    EXPECT_FALSE(testing_support::await(StoryImageTools::decodeFile(dir.filePath(QStringLiteral("gone.png")))));
}

TEST_F(StoryImageToolsTest, EncodesUnderTheCapOrAtTheLowestQuality) {
    struct Case {
        const char *name;
        QImage image;
        bool hd;
    };
    QImage flat(1200, 900, QImage::Format_RGB32);
    flat.fill(QColor(30, 120, 200));
    const std::vector<Case> cases{{"noise normal", noise(1400, 1000), false},
                                  {"noise hd", noise(1400, 1000), true},
                                  {"flat normal", flat, false},
                                  {"long and thin", noise(4000, 6), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto args = argsOf(c.image, c.hd);
        const auto out = StoryImageTools::encodeJob(args);
        ASSERT_FALSE(out.jpeg.isEmpty());
        // Kilobytes of 1024: 240 gives 245,760 bytes and 700 gives 716,800.
        const qsizetype cap = qsizetype(args.maxKb) * 1024;
        // Going over the cap is allowed only after the last step. A result that fits after some
        // steps down is checked against the cap alone.
        if (out.jpeg.size() > cap) {
            EXPECT_EQ(out.jpeg.size(), jpegAt(c.image, 40).size());  // 40 is the last quality tried
        } else if (jpegAt(c.image, args.quality).size() <= cap) {
            EXPECT_EQ(out.jpeg.size(), jpegAt(c.image, args.quality).size());  // no step when the first fits
        }
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(out.jpeg, "jpeg"));
        // Only the quality may give way to the cap, never the width or height.
        EXPECT_EQ(decoded.size(), c.image.size());
        if (!out.thumb.isEmpty()) {
            ASSERT_TRUE(out.thumb.startsWith(u"data:image/jpeg;base64,"));
            // The prefix "data:image/jpeg;base64," is 23 characters long; the limit below applies
            // to the decoded bytes, not to the longer text.
            const QByteArray thumb = QByteArray::fromBase64(out.thumb.mid(23).toLatin1());
            EXPECT_LE(thumb.size(), 2800);
            QImage small;
            ASSERT_TRUE(small.loadFromData(thumb, "jpeg"));
            EXPECT_EQ(small.width(), 48);
            // For the 4000x6 picture a width of 48 gives a height of 0.07, which has to be raised
            // to 1 or there would be nothing to encode.
            EXPECT_GE(small.height(), 1);
        }
    }
    // The flat picture compresses well: the first quality fits, the thumbnail is sent.
    EXPECT_FALSE(StoryImageTools::encodeJob(argsOf(flat, false)).thumb.isEmpty());
    // A tall noisy strip stays above the thumbnail limit even at quality 15: no thumbnail.
    EXPECT_TRUE(StoryImageTools::encodeJob(argsOf(noise(48, 3000), false)).thumb.isEmpty());
}

TEST_F(StoryImageToolsTest, ATransparentPhotoBecomesBlackAndTheFileLandsInTheTemporaryFolder) {
    QImage clear(200, 100, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto prepared = testing_support::await(StoryImageTools::encode(clear, false));
    ASSERT_TRUE(prepared);
    // The name carries the wall time in microseconds; with the test clock standing still it can be
    // predicted exactly.
    EXPECT_EQ(prepared->file, platform::AppPaths::temporary() + "/story_" + QString::number(clock.wallMicros()) + ".jpg");
    QImage back(prepared->file);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(200, 100));
    const QColor c = back.pixelColor(100, 50);
    // JPEG is lossy, so the check allows a trace of colour instead of asking for pure black.
    EXPECT_LT(c.red() + c.green() + c.blue(), 10);
    EXPECT_FALSE(prepared->thumb.isEmpty());
    EXPECT_FALSE(testing_support::await(StoryImageTools::encode(QImage(), true)));

    // An opaque photo takes the short way, to the same bytes as the job's.
    for (const QImage &opaque : {noise(900, 700), noise(900, 700).convertToFormat(QImage::Format_RGB888)}) {
        const auto fast = testing_support::await(StoryImageTools::encode(opaque, true));
        ASSERT_TRUE(fast);
        QFile file(fast->file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Equal bytes here mean that both ways must keep the same start quality, cap and steps; a
        // change to one alone fails this test.
        const auto job = StoryImageTools::encodeJob(argsOf(opaque, true));
        EXPECT_EQ(file.readAll(), job.jpeg);
        EXPECT_EQ(fast->thumb, job.thumb);
    }
}

} // namespace
} // namespace zelto::test
