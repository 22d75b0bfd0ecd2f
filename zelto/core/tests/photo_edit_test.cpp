#include "zelto/core/attachment_scan.h"
#include "zelto/core/cad.h"
#include "zelto/core/in_chat_open.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/core/photo_edit.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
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
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    return img;
}

// The stored picture whose orientation tag `o` turns it into `upright`.
QImage storedFor(const QImage &upright, int o) {
    const QTransform cw = QTransform().rotate(90);
    switch (o) {
    case 2: return upright.mirrored(true, false);
    case 3: return upright.transformed(QTransform().rotate(180));
    case 4: return upright.mirrored(false, true);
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
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\x00", 2);                                    // one entry
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8);            // orientation, SHORT, 1
    tiff += static_cast<char>(orientation);
    tiff += QByteArray("\0\0\0", 3);
    tiff += QByteArray("\0\0\0\0", 4);                                    // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int len = static_cast<int>(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += static_cast<char>(len >> 8);
    app1 += static_cast<char>(len & 0xFF);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

bool reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

class PhotoEditTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(out.isValid());
        setPhotoEditDirectory(out.path());
    }
    void TearDown() override {
        setPhotoEditDirectory({});
        FakeClockTest::TearDown();
    }
    QStringList made() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir dir, out;
};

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
        EXPECT_TRUE(reddish(got.pixel(5, 5))) << o;
        EXPECT_TRUE(bluish(got.pixel(34, 5))) << o;
        EXPECT_TRUE(bluish(got.pixel(5, 15))) << o;
    }
    EXPECT_EQ(made().size(), 8);  // one new file each, even within the same microsecond
}

TEST_F(PhotoEditTest, TurnsCropsAndLimitsPngAndWebp) {
    struct Case {
        const char *format;
        QSize size;
        std::optional<CropFractions> crop;
        int turns;
        QSize expected;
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
        ASSERT_TRUE(QImageWriter(&buf, c.format).write(uprightPhoto(c.size.width(), c.size.height()))) << c.format;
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

TEST_F(PhotoEditTest, UndecodableGivesNothingAndAWriteFailureIsPassedOn) {
    const QString junk = writeFile(dir, QStringLiteral("bad.jpg"), "not a picture");
    EXPECT_FALSE(testing_support::await(editPhoto(junk, std::nullopt, 1)));
    const QString cut = writeFile(dir, QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_FALSE(testing_support::await(editPhoto(cut, std::nullopt, 1)));
    EXPECT_TRUE(made().isEmpty());
    EXPECT_TRUE(readPicture(junk, 120).isNull());

    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    uprightPhoto().save(&buf, "png");
    const QString good = writeFile(dir, QStringLiteral("good.png"), png);
    setPhotoEditDirectory(dir.filePath(QStringLiteral("missing/folder")));
    EXPECT_THROW(testing_support::await(editPhoto(good, std::nullopt, 1)), std::runtime_error);
}

TEST(PhotoEditRules, EditableTypesAndCropPixels) {
    for (const char *m : {"image/jpeg", "image/png", "image/webp"}) EXPECT_TRUE(isEditablePhoto(QLatin1String(m)));
    for (const char *m : {"image/gif", "image/svg+xml", "image/heic", "application/pdf", ""})
        EXPECT_FALSE(isEditablePhoto(QLatin1String(m)));
    EXPECT_EQ(cropPixels({100, 50}, {0.1, 0.2, 0.6, 0.8}), QRect(10, 10, 50, 30));
    EXPECT_EQ(cropPixels({100, 50}, {0, 0, 1, 1}), std::nullopt);
    EXPECT_EQ(cropPixels({100, 50}, {0, 0, 1, 0.5}), QRect(0, 0, 100, 25));  // smaller in one direction
    EXPECT_EQ(cropPixels({100, 50}, {1, 1, 1, 1}), QRect(99, 49, 1, 1));
}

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
    EXPECT_EQ(PendingAttachment::baseName(QStringLiteral("C:\\docs\\report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_FALSE(PendingAttachment::fromPath(dir.filePath(QStringLiteral("gone.pdf"))));
}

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
    EXPECT_EQ(scan->reasons, (QList<ScanReason>{{"exec_ext", ".exe", ""}, {"x", "", "3"}}));
    EXPECT_EQ(scan->entries, (QList<ScanEntry>{{"b.js", true}, {"c", false}}));
    EXPECT_EQ(scan->engine, QStringLiteral("clam"));
    struct Case {
        const char *status;
        const char *url;
        const char *out;
    };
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
    EXPECT_EQ(docPreviewKindFor(QStringLiteral("pdf"), QStringLiteral("A.PDF")), QString());
    EXPECT_EQ(docPreviewKindFor(QStringLiteral("pdf"), QStringLiteral("pdf")), QStringLiteral("pdf"));
}

} // namespace
} // namespace zelto::test
