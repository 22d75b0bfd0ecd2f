// The file card's tables and actions, the CAD card's fall back, the local
// preview per type, and the link media card's forms, offscreen.

#include "zelto/widgets/attachment_card.h"
#include "zelto/widgets/cad_card.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/link_media_card.h"
#include "zelto/widgets/local_attachment_preview.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/scan_chip.h"
#include "zelto/widgets/video_card.h"
#include "zelto/widgets/voice_player.h"
#include "zelto/widgets/waveform_bars.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"

#include "zelto/core/attachment_files.h"
#include "zelto/core/cad.h"
#include "zelto/core/nav.h"
#include "zelto/core/format.h"
#include "zelto/l10n/app_lang.h"

#include "framework/image_cache.h"
#include "framework/task.h"
#include "testing/fake_server.h"
#include "testing/fake_video.h"
#include "testing/fixtures.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using framework::Duration;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

class EnglishTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
};

// ---- the file card

TEST(AttachmentFactsTest, ExtensionsNamesAndKinds) {
    // This test has no fixture to set the language, and an earlier one may have left another in
    // place.
    AppLang::code().set(QStringLiteral("en"));
    // The extension comes from the name, or from the address when the name is empty, in lower case
    // and without the query, so the dot in sig=a.b does not count. "numbers" is seven characters
    // long and yields no extension, which leaves its MIME type to make it a spreadsheet.
    const struct {
        const char *name, *url, *mime;
        const char *ext;
        FileKind::Kind kind;
    } cases[] = {
        {"", "https://x/files/report.PDF?sig=a.b", "", "pdf", FileKind::Kind::Pdf},
        {"Budget.xlsx", "", "", "xlsx", FileKind::Kind::Spreadsheet},
        {"data.csv", "", "", "csv", FileKind::Kind::Spreadsheet},
        {"sheet.numbers", "", "application/vnd.apple.numbers", "", FileKind::Kind::Spreadsheet},
        {"letter.docx", "", "", "docx", FileKind::Kind::Text},
        {"notes.md", "", "", "md", FileKind::Kind::Text},
        {"deck.key", "", "", "key", FileKind::Kind::Presentation},
        {"old.lzh", "", "", "lzh", FileKind::Kind::Archive},
        {"film.mov", "", "video/quicktime", "mov", FileKind::Kind::Video},
        {"song.flac", "", "audio/flac", "flac", FileKind::Kind::Audio},
        {"name.", "", "", "", FileKind::Kind::Other},             // a final dot
        {"db.backup", "", "", "", FileKind::Kind::Other},         // six characters
        {"db.backup", "", "video/mp4", "", FileKind::Kind::Video}, // then by MIME type
        {"README", "", "", "", FileKind::Kind::Other},
        {"scan", "", "application/pdf", "", FileKind::Kind::Pdf},
    };
    for (const auto &c : cases) {
        // The extension found here is handed on to kindOf, so each row checks the pair:
        // "db.backup" gives an empty one, and then video/mp4 alone decides.
        const QString ext = AttachmentFacts::ext(QLatin1String(c.name), QLatin1String(c.url));
        EXPECT_EQ(ext, QLatin1String(c.ext)) << c.name << c.url;
        EXPECT_EQ(AttachmentFacts::kindOf(ext, QLatin1String(c.mime)).kind, c.kind) << c.name;
    }
    EXPECT_EQ(AttachmentFacts::kindOf("pdf", {}).color, 0xFFEF4444u);
    EXPECT_EQ(AttachmentFacts::kindOf("zip", {}).color, 0xFFB45309u);
    EXPECT_EQ(AttachmentFacts::fileName({}), QStringLiteral("file"));
    // The size is left out when it is 0, and with no extension either the line is empty. The other
    // expectation calls formatBytes itself, so this test does not fix how sizes are written.
    EXPECT_EQ(AttachmentFacts::metaLine("pdf", 0), QStringLiteral("PDF"));
    EXPECT_EQ(AttachmentFacts::metaLine("pdf", 2516582), QStringLiteral("PDF · ") + formatBytes(2516582));
    EXPECT_EQ(AttachmentFacts::metaLine({}, 0), QString());

    const AttachmentScan danger{QStringLiteral("danger"), {}, {}, {}};
    const QString url = QStringLiteral("https://x/a.pdf");
    // The size limit is inclusive: the exact maximum passes and one byte more does not. A false
    // first argument, a danger verdict or an empty address each rules the preview out alone, even
    // at 10 bytes.
    EXPECT_TRUE(AttachmentFacts::previewable(true, std::nullopt, "pdf", {}, url, kAttachmentThumbMaxBytes));
    EXPECT_FALSE(AttachmentFacts::previewable(true, std::nullopt, "pdf", {}, url, kAttachmentThumbMaxBytes + 1));
    EXPECT_TRUE(AttachmentFacts::previewable(true, std::nullopt, "pdf", {}, url, 0)) << "a missing size passes";
    EXPECT_FALSE(AttachmentFacts::previewable(true, danger, "pdf", {}, url, 10));
    EXPECT_FALSE(AttachmentFacts::previewable(false, std::nullopt, "pdf", {}, url, 10));
    EXPECT_FALSE(AttachmentFacts::previewable(true, std::nullopt, "pdf", {}, {}, 10));
}

// Puts recording coroutines into the card's static slots, so a test can see which downloads,
// questions and thumbnail jobs a card starts and choose what they return.
class AttachmentCardTest : public EnglishTest {
protected:
    void SetUp() override {
        EnglishTest::SetUp();
        // A coroutine made from a lambda reads its captures through the lambda object, not its own
        // frame. That object sits in the static slot until TearDown, so a download started by a
        // test has to end before then.
        AttachmentCard::download() = [this](AttachmentRef ref) -> QCoro::Task<QString> {
            downloads << ref.address;
            // One second of fake time keeps the card busy until the test advances the clock, which
            // leaves room to look at it and press again.
            co_await framework::sleepFor(Duration(1000));
            co_return QStringLiteral("/downloads/") + ref.name;
        };
        AttachmentCard::scanDialog() = [this](QWidget *, QString name, AttachmentScan) -> QCoro::Task<bool> {
            asked << name;
            co_return answer;
        };
        // Completes at once with thumbFile; left unset, the job is still counted but yields no
        // picture.
        AttachmentCard::pdfThumb() = [this](QString, QString, qint64) -> QCoro::Task<std::optional<QString>> {
            ++thumbJobs;
            co_return thumbFile;
        };
    }
    void TearDown() override {
        AttachmentCard::download() = [](AttachmentRef r) { return AttachmentDownload::download(std::move(r)); };
        AttachmentCard::scanDialog() = {};
        AttachmentCard::pdfThumb() = [](QString a, QString n, qint64 s) { return AttachmentFiles::pdfThumb(a, n, s); };
        EnglishTest::TearDown();
    }
    QStringList downloads, asked;
    bool answer = true;
    int thumbJobs = 0;
    std::optional<QString> thumbFile;
};

TEST_F(AttachmentCardTest, DownloadIsGuardedBusyOnceAndAcknowledgedForDangerousFiles) {
    AttachmentCard::Config cfg;
    cfg.url = QStringLiteral("https://chat.example/f/tool.zip");
    cfg.name = QStringLiteral("tool.zip");
    cfg.scan = AttachmentScan{QStringLiteral("danger"), {}, {}, {}};
    AttachmentCard card(cfg);
    answer = false;
    // Awaiting is fine here: a declined question ends save() before the download, so nothing waits
    // on the fake clock.
    testing_support::await(card.save());
    EXPECT_EQ(asked, QStringList{QStringLiteral("tool.zip")});
    EXPECT_TRUE(downloads.isEmpty()) << "declined: nothing is downloaded";

    answer = true;
    // Detached, not awaited, because the download sleeps until the clock is advanced further down
    // and the busy state has to be read in between.
    framework::detach(card.save());
    pumpEvents();
    EXPECT_TRUE(card.busy());
    EXPECT_TRUE(card.look().busy);
    framework::detach(card.save());  // a second press while busy does nothing
    pumpEvents();
    // Advancing makes the sleep due, and the pump after it lets the coroutine resume and clear the
    // busy state.
    advance(Duration(1000));
    pumpEvents();
    EXPECT_FALSE(card.busy());
    // One entry shows that the second press started nothing. The ack=1 in the address is what the
    // accepted warning added.
    EXPECT_EQ(downloads, QStringList{QStringLiteral("https://chat.example/f/tool.zip?ack=1")});

    // Without onOpen a tap does nothing; with it, the guard runs first.
    int opened = 0;
    testing_support::await(card.open());
    EXPECT_EQ(opened, 0);
    cfg.onOpen = [&] { ++opened; };
    card.setConfig(cfg);
    answer = false;
    // The warning is asked again for opening, although the same file was accepted for download
    // just before; declining it keeps onOpen from running.
    testing_support::await(card.open());
    EXPECT_EQ(opened, 0);
    answer = true;
    testing_support::await(card.open());
    EXPECT_EQ(opened, 1);
}

TEST_F(AttachmentCardTest, APdfThumbnailOnlyWhenWantedAndPaintedWithItsTag) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("thumb.png"));
    // A portrait page in a single colour, so the pixel read later is the same green wherever the
    // page is cropped to fill the wide area.
    QImage page(480, 640, QImage::Format_RGB32);
    page.fill(QColor(0x22, 0xC5, 0x5E));
    ASSERT_TRUE(page.save(png));
    thumbFile = png;
    AttachmentCard::Config cfg;
    cfg.url = QStringLiteral("https://chat.example/f/big.pdf");
    cfg.name = QStringLiteral("big.pdf");
    // One byte over the limit, so the card must not start a thumbnail job although autoDownload is
    // on.
    cfg.size = kAttachmentThumbMaxBytes + 1;
    cfg.autoDownload = true;
    AttachmentCard big(cfg);
    EXPECT_EQ(thumbJobs, 0);
    QImage shot(big.size(), QImage::Format_ARGB32);
    // Starts transparent, so a white pixel can only have come from the card's own painting.
    shot.fill(Qt::transparent);
    big.render(&shot);
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::white)) << "the plain area";
    EXPECT_EQ(big.look().previewable, false);

    cfg.size = 1000;
    AttachmentCard small(cfg);
    // The job returns only a file path; the picture still has to be loaded into the look, so the
    // test pumps until it is there.
    pumpUntil([&] { return !small.look().thumb.isNull(); });
    EXPECT_EQ(thumbJobs, 1);
    EXPECT_GT(small.height(), big.height()) << "132 high instead of 92";
    QImage s2(small.size(), QImage::Format_ARGB32);
    s2.fill(Qt::transparent);
    small.render(&s2);
    EXPECT_EQ(s2.pixelColor(60, 40).green(), 0xC5) << "the page covers the area";
    // The point (228, 121) is 8 in from the right and bottom edges of the 240 by 132 picture area,
    // then 4 and 3 further into the tag.
    const QColor tag = s2.pixelColor(240 - 8 - 4, 132 - 8 - 3);
    EXPECT_GT(tag.red(), 200);
    EXPECT_LT(tag.green(), 100) << "the red PDF tag";
    // A refreshed signature of the same file keeps its job.
    cfg.url += QStringLiteral("?sig=new&expires=9");
    // Only the query differs from the previous address, so the file counts as the same and the job
    // count stays at 1.
    small.setConfig(cfg);
    EXPECT_EQ(thumbJobs, 1);
}

TEST(AttachmentCardPaint, TheKindColourAndTheScanChip) {
    AttachmentCardLook l;
    // The height stays 0 until the look is filled in, because attachmentCardHeight works it out
    // from the finished look.
    l.box = QRectF(0, 0, 240, 0);
    l.fileName = QStringLiteral("Budget 2026.xlsx");
    l.ext = QStringLiteral("xlsx");
    l.kind = AttachmentFacts::kindOf(l.ext, {});
    l.meta = AttachmentFacts::metaLine(l.ext, 2048);
    l.scan = AttachmentScan{QStringLiteral("safe"), {}, {}, {}};
    l.box.setHeight(attachmentCardHeight(l));
    QImage img(l.box.size().toSize(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintAttachmentCard(p, l);
    p.end();
    // A glyph has gaps, so no single pixel is sure to be inked. The loops search the middle of the
    // 240 wide card, x 100 to 139 and y 20 to 69, and both stop at the first exact match.
    bool green = false;
    for (int x = 100; x < 140 && !green; ++x)
        for (int y = 20; y < 70 && !green; ++y) green = img.pixelColor(x, y) == QColor(0x05, 0x96, 0x69);
    EXPECT_TRUE(green) << "the spreadsheet glyph in its colour";
    // Measured from the card's lower left corner: 10 of margin each way, then 20 along and 11 up
    // into the chip.
    const QColor chip = img.pixelColor(10 + 20, int(l.box.height()) - 10 - 11);
    EXPECT_EQ(chip, QColor::fromRgba(scanChipLook(QStringLiteral("safe")).background)) << "the green chip";
}

// ---- drawings

TEST(ScanChipPaint, TheChipKeepsItsOwnBackgroundWhateverBrushThePainterHolds) {
    // The drawing card paints its dark kind tag just before the chip.
    QImage img(120, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setBrush(QColor(0x0F, 0x17, 0x2A));
    const AttachmentScan safe{QStringLiteral("safe"), {}, {}, {}};
    paintScanChip(p, QRectF(QPointF(4, 4), scanChipSize(safe)), safe);
    p.end();
    // Three pixels in from the chip's left edge, where its background shows; a chip filled with
    // the brush set above would be dark here.
    EXPECT_EQ(img.pixelColor(4 + 3, 4 + 11), QColor::fromRgba(scanChipLook("safe").background));
}

TEST(CadFactsTest, KindsAndPreviewAddresses) {
    // The name's extension is read without regard to case or query, and it wins over the MIME
    // type. "step" is not a drawing kind, so there the MIME type decides; when neither fits, the
    // result is empty.
    EXPECT_EQ(cadKind("Plan.DXF?v=2", "text/plain"), "dxf");
    EXPECT_EQ(cadKind("model.glb", "image/vnd.dxf"), "dxf");
    EXPECT_EQ(cadKind("part.step", "model/gltf-binary"), "glb");
    EXPECT_EQ(cadKind("notes.txt", "text/plain"), "");
    // An existing preview size is replaced in place and the other parameters keep their order.
    // Without one it is appended, after "?" or after "&" when a query is already there; an empty
    // address stays empty.
    const struct {
        const char *in, *out;
    } urls[] = {
        {"", ""},
        {"https://x/t.png?preview=320", "https://x/t.png?preview=1280"},
        {"https://x/t.png?a=1&preview=64&x=1", "https://x/t.png?a=1&preview=1280&x=1"},
        {"https://x/t.png", "https://x/t.png?preview=1280"},
        {"https://x/t.png?a=1", "https://x/t.png?a=1&preview=1280"},
    };
    for (const auto &u : urls) EXPECT_EQ(cadPreviewUrl(QLatin1String(u.in)), QLatin1String(u.out)) << u.in;
}

TEST(CadCardTest, AMissingPreviewTurnsIntoTheFileCardAndANewPreviewTriesAgain) {
    AppLang::code().set(QStringLiteral("en"));
    QTemporaryDir dir;
    // A fresh folder means no picture cached by an earlier test can answer in place of the server.
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    FakeServer server;
    ASSERT_TRUE(server.start());
    // Every request gets a 404, so the preview fails by a real answer and not by a timeout.
    server.setFallback([](const testing_support::RecordedRequest &) { return FakeResponse::text("gone", 404); });
    CadAttachmentCard::Config cfg;
    cfg.kind = QStringLiteral("glb");
    cfg.url = server.baseUrl().toString() + QStringLiteral("f/part.glb");
    cfg.previewUrl = server.baseUrl().toString() + QStringLiteral("f/part.png?preview=1280");
    cfg.name = QStringLiteral("part.glb");
    cfg.size = 1200000;
    CadAttachmentCard card(cfg);
    card.show();
    ASSERT_TRUE(card.findChild<QWidget *>(QStringLiteral("cad-card-glb")));
    EXPECT_EQ(card.findChild<QPushButton *>(QStringLiteral("cad-open"))->text(), QStringLiteral("Open 3D"));
    EXPECT_TRUE(pumpUntil([&] { return card.previewFailed(); }));
    // previewFailed() can turn true before the children are swapped, so the event loop gets
    // another turn before they are looked up.
    pumpEvents();
    EXPECT_TRUE(card.findChild<AttachmentCard *>(QStringLiteral("cad-fallback")));
    EXPECT_FALSE(card.findChild<QWidget *>(QStringLiteral("cad-card-glb")));

    // A changed preview address clears the failure and brings the drawing card back at once,
    // without pumping. With the same address there would be no new picture to try.
    cfg.previewUrl += QStringLiteral("&v=2");
    card.setConfig(cfg);
    EXPECT_FALSE(card.previewFailed()) << "another preview address is tried";
    EXPECT_TRUE(card.findChild<QWidget *>(QStringLiteral("cad-card-glb")));
    // The cache was pointed at a folder that QTemporaryDir deletes when the test returns, so it is
    // reset first.
    framework::ImageCache::I().resetForTesting();
}

// ---- local preview

class LocalPreviewTest : public EnglishTest {
protected:
    // The preview reads from disk, so the bytes are written to a real file, and it is closed
    // first: until then part of them may still sit in QFile's buffer when fromPath looks at it.
    PendingAttachment write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        return *PendingAttachment::fromPath(path);
    }
    // A factory and not a widget: every call makes a new label without a parent, for the preview
    // to place. Tests recognise it by its object name.
    std::function<QWidget *()> fallback() {
        return [] {
            auto *w = new QLabel(QStringLiteral("generic"));
            w->setObjectName(QStringLiteral("fallback"));
            return w;
        };
    }
    // Belongs to the fixture, so the files outlast the previews created in a test body.
    QTemporaryDir dir;
    // Stands in for the video player. Tests set how long the next open takes and count the players
    // made and still alive.
    testing_support::FakeVideo video;
};

TEST_F(LocalPreviewTest, TextIsCutAt128KiBAndDecodedWithReplacement) {
    // 131,071 ASCII bytes, then "é" (two bytes) across the limit.
    QByteArray bytes(kLocalPreviewTextBytes - 1, 'a');
    // The limit is 131,072 bytes, so C3 is the last byte read and A9 the first one cut off.
    bytes += "\xC3\xA9 and more";
    const PendingAttachment log = write(QStringLiteral("server.LOG"), bytes);
    LocalAttachmentPreview preview(log, fallback());
    ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
    ASSERT_TRUE(preview.textContent());
    // 131,071 letters and one replacement character make 131,072 characters, the same number as
    // the byte limit although the last character stands for half of an "é".
    EXPECT_EQ(preview.textContent()->size(), kLocalPreviewTextBytes);
    EXPECT_EQ(preview.textContent()->back(), QChar(0xFFFD)) << "the cut character is replaced";
    pumpEvents();
    EXPECT_TRUE(preview.findChild<QPlainTextEdit *>(QStringLiteral("local-preview-text")));

    // E9 and E8 are accented letters in Latin-1. In UTF-8 each would open a longer sequence that
    // the next byte does not continue, so each becomes one replacement character and the text
    // around it survives.
    const PendingAttachment latin = write(QStringLiteral("old.txt"), QByteArray("caf\xE9 cr\xE8me"));
    preview.setFile(latin);
    ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
    EXPECT_EQ(*preview.textContent(), QString::fromUtf8("caf\xEF\xBF\xBD cr\xEF\xBF\xBDme")) << "not UTF-8: still shown";

    const PendingAttachment empty = write(QStringLiteral("empty.csv"), {});
    preview.setFile(empty);
    ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
    // An empty file gives a value holding an empty string; no value at all would mean that the
    // file was not shown as text.
    EXPECT_EQ(preview.textContent(), std::optional<QString>(QString()));
}

TEST_F(LocalPreviewTest, OtherFilesShowTheFallback) {
    // Without a dot the whole name comes back in lower case, unlike AttachmentFacts::ext, which
    // returns nothing for README.
    EXPECT_EQ(localPreviewExt(QStringLiteral("README")), QStringLiteral("readme"));
    EXPECT_EQ(localPreviewExt(QStringLiteral("notes.TXT")), QStringLiteral("txt"));
    for (const auto &[name, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {QStringLiteral("README"), "read me"},
             {QStringLiteral("logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>"},
             {QStringLiteral("tool.exe"), "MZ"}}) {
        LocalAttachmentPreview preview(write(name, bytes), fallback());
        ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); })) << name.toStdString();
        pumpEvents();
        EXPECT_TRUE(preview.findChild<QLabel *>(QStringLiteral("fallback"))) << name.toStdString();
        // A type that cannot be previewed is not a failure: the fallback shows without an error
        // text.
        EXPECT_FALSE(preview.errorText()) << name.toStdString();
    }
    // 75 * 60 + 3 is 4503 s, written as 75:03: minutes run past 59 and no hours appear.
    EXPECT_EQ(stamp(Duration((75 * 60 + 3) * 1000)), QStringLiteral("75:03"));
}

TEST_F(LocalPreviewTest, TwoLoadsInARowShowOnlyTheNewerFile) {
    // Set before the preview is built, since its constructor already starts loading. The clip then
    // stays half open while the second file arrives.
    video.next.openDelay = Duration(5000);
    const PendingAttachment clip = write(QStringLiteral("clip.mp4"), "not really a video");
    const PendingAttachment notes = write(QStringLiteral("notes.md"), "# newer");
    LocalAttachmentPreview preview(clip, fallback());
    pumpEvents();
    ASSERT_EQ(video.made(), 1);
    EXPECT_TRUE(preview.loading());
    preview.setFile(notes);
    ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
    EXPECT_EQ(video.alive(), 0) << "the older load's player is released";
    // Moves past the moment at which the clip would have opened. If the older load still delivered
    // its result, the checks below would find a player or lose the text.
    advance(Duration(5000));
    pumpEvents();
    EXPECT_EQ(preview.textContent(), std::optional<QString>(QStringLiteral("# newer")));
    EXPECT_FALSE(preview.errorText());
    EXPECT_FALSE(preview.videoPlayer());
}

TEST_F(LocalPreviewTest, AVideoOpensOrFailsUnderTheFallback) {
    const PendingAttachment clip = write(QStringLiteral("clip.mp4"), "frames");
    {
        LocalAttachmentPreview preview(clip, fallback());
        ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
        ASSERT_TRUE(preview.videoPlayer());
        pumpEvents();
        EXPECT_TRUE(preview.findChild<QWidget *>(QStringLiteral("local-preview-video")));
    }
    // Far longer than the preview is willing to wait, so the time limit ends this load and not the
    // player.
    video.next.openDelay = Duration(30000);
    LocalAttachmentPreview slow(clip, fallback());
    pumpEvents();
    // Advancing by the limit itself must be enough to give up. The fallback then appears together
    // with the failure line.
    advance(kLocalPreviewOpenLimit);
    ASSERT_TRUE(pumpUntil([&] { return !slow.loading(); }));
    EXPECT_EQ(slow.errorText(), std::optional<QString>(QStringLiteral("Could not load preview.")));
    pumpEvents();
    EXPECT_TRUE(slow.findChild<QLabel *>(QStringLiteral("fallback")));
    EXPECT_TRUE(slow.findChild<QLabel *>(QStringLiteral("local-preview-failed")));
}

TEST_F(LocalPreviewTest, ATruncatedPdfShowsThePageViewsOwnFailure) {
    // Has a valid PDF header but breaks off inside its first object, so the type is recognised
    // while the document cannot be read.
    const PendingAttachment pdf = write(QStringLiteral("cut.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog");
    LocalAttachmentPreview preview(pdf, fallback());
    ASSERT_TRUE(pumpUntil([&] { return !preview.loading(); }));
    pumpEvents();
    EXPECT_TRUE(preview.findChild<QWidget *>(QStringLiteral("local-preview-pdf")));
    // The preview itself reports no error here, since the PDF view is in place and has taken the
    // file over.
    EXPECT_FALSE(preview.errorText());
}

// ---- link media

LinkPreview linkWith(const char *kind, const char *playUrl, bool isShort = false) {
    // The media differs between callers only in kind, play address and the short flag. Provider
    // and open address stay unset, so a test that needs them adds them.
    LinkPreview p;
    p.url = QStringLiteral("https://site.example/watch?v=1");
    p.title = QStringLiteral("A title");
    p.description = QStringLiteral("A description");
    p.siteName = QStringLiteral("Site");
    LinkMedia m;
    m.kind = QLatin1String(kind);
    m.playUrl = QLatin1String(playUrl);
    m.isShort = isShort;
    // 83,000 ms is 1 min 23 s, which gives the poster a length to show in its badge.
    m.durationMs = 83000;
    p.media = m;
    return p;
}

TEST(LinkMediaFactsTest, FormsSizesAndBadges) {
    // The play address decides: with one, audio and video play inline; without one, both fall back
    // to the poster.
    EXPECT_EQ(linkMediaForm(*linkWith("audio", "https://a/x.mp3").media), LinkMediaForm::Audio);
    EXPECT_EQ(linkMediaForm(*linkWith("audio", "").media), LinkMediaForm::Poster);
    EXPECT_EQ(linkMediaForm(*linkWith("video", "https://a/x.mp4").media), LinkMediaForm::Video);
    EXPECT_EQ(linkMediaForm(*linkWith("video", "").media), LinkMediaForm::Poster);
    EXPECT_EQ(linkPlayBadgeColor(*linkWith("video", "").media), 0xFF1AB7EAu);
    const LinkMedia shortYt = *linkWith("youtube", "", true).media;
    EXPECT_EQ(linkPosterWidth(shortYt), 190);
    // A short is upright, 9 wide to 16 high, so 190 wide gives a picture about 337.8 high.
    EXPECT_DOUBLE_EQ(linkPosterPictureHeight(shortYt), 190.0 * 16 / 9);
    EXPECT_EQ(linkPlayBadgeColor(shortYt), 0xFFFF0033u);
    LinkPreview p = linkWith("youtube", "");
    // The source is the provider, or the site name when there is none, in capitals; with neither
    // it is empty.
    EXPECT_EQ(linkMediaSource(p), QStringLiteral("SITE"));
    p.media->provider = QStringLiteral("YouTube");
    EXPECT_EQ(linkMediaSource(p), QStringLiteral("YOUTUBE"));
    p.media->provider.clear();
    p.siteName.clear();
    EXPECT_EQ(linkMediaSource(p), QString());
}

TEST(LinkMediaCardTest, EachFormAndWhatATapOpens) {
    QStringList opened;
    // Records addresses so that nothing is really opened. The lambda refers to a local list, so
    // the slot has to be given its real function back before the test returns.
    LinkMediaCard::openExternal() = [&](const QString &a) { opened << a; };
    QString builtFor;
    // The card calls this builder from its constructor, with the play address and the page title,
    // so builtFor can be read on the next line.
    LinkMediaCard audio(linkWith("audio", "https://a/x.mp3"), false, [&](const QString &url, const QString &title) {
        builtFor = url + QStringLiteral(" ") + title;
        return new QLabel(QStringLiteral("player"));
    });
    EXPECT_EQ(builtFor, QStringLiteral("https://a/x.mp3 A title"));
    EXPECT_FALSE(audio.findChild<QLabel *>(QStringLiteral("link-media-title"))) << "no text block for audio";

    LinkMediaCard video(linkWith("video", "https://a/x.mp4"), false, {});
    auto *inline_ = video.findChild<VideoMessageCard *>();
    ASSERT_TRUE(inline_);
    EXPECT_EQ(inline_->source(), QStringLiteral("https://a/x.mp4"));
    EXPECT_EQ(inline_->width(), 260);

    LinkPreview yt = linkWith("youtube", "", true);
    yt.media->openUrl = QStringLiteral("https://youtube.example/shorts/1");
    LinkMediaCard poster(yt, true, {});
    poster.show();
    auto *box = poster.findChild<QWidget *>(QStringLiteral("link-media-poster"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width(), 190);
    // A click near the corner, away from the play badge, shows that the whole poster reacts. It
    // opens the media's open address, not the page address that linkWith set.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://youtube.example/shorts/1")});

    QImage img(260, 147, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // A width of 260 at 16:9 gives a height of 146.25, which the image rounds up to 147. The
    // picture is null, so only the ground and the badges are painted.
    paintLinkPosterPicture(p, QRectF(0, 0, 260, 146.25), QImage(), *linkWith("vimeo", "").media);
    p.end();
    // The point (110, 58) lies off the centre, so it meets the badge's colour and not the play
    // sign in its middle.
    EXPECT_EQ(img.pixelColor(130 - 20, 73 - 15), QColor(0x1A, 0xB7, 0xEA)) << "the sky-blue badge";
    EXPECT_LT(img.pixelColor(260 - 12, 146 - 12).lightness(), 60) << "the length badge";
    LinkMediaCard::openExternal() = [](const QString &a) { framework::detach(Nav::openExternal(a)); };
}


// The description and the source line end in an ellipsis inside the room the
// card gives them (a poster's link glyph takes part of it), whatever its width.
TEST(LinkMediaCardTest, LongLinesEndInAnEllipsisInsideTheCard) {
    for (const bool isShort : {false, true}) {
        SCOPED_TRACE(isShort);
        LinkPreview p = linkWith("vimeo", "", isShort);
        p.media->provider = QStringLiteral("a video platform with a rather long name");
        p.description = QStringLiteral("Fifteen minutes on harnesses, edges and the ladders of the north site");
        LinkMediaCard card(p, false, {});
        card.show();
        // Lets the layout settle first, since the cut text depends on the width each label finally
        // gets.
        QCoreApplication::processEvents();
        auto *box = card.findChild<QWidget *>(QStringLiteral("link-media-poster"));
        ASSERT_TRUE(box);
        for (const char *name : {"link-media-description", "link-media-source"}) {
            auto *line = card.findChild<ElidedLabel *>(QLatin1String(name));
            ASSERT_TRUE(line) << name;
            const QString shown = line->shownText();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name << ": " << shown.toStdString();
            // Two separate limits: the text must fit its label, and the label must end inside the
            // poster. A label wider than the card would pass the first check and still be clipped.
            EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width()) << name;
            EXPECT_LE(line->mapTo(box, QPoint(line->width(), 0)).x(), box->width()) << name;
        }
    }
}

// ---- the cards painted in a message row

namespace {

// Pictures answered from a table of addresses (unknown ones still load).
class RowImages : public BubbleImages {
public:
    QHash<QString, State> states;
    // The requested fit is ignored, because a shown picture is one flat colour that tests can find
    // at any point of the box.
    Picture picture(const QString &url, QSize box, ImageFit, bool) override {
        const State st = states.value(url, State::Loading);
        if (st != State::Shown) return {st, {}};
        // An empty box would make a null image, so each side is at least one pixel.
        QImage img(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0x10, 0xB9, 0x81));
        return {st, img};
    }
};

// The image is 720 wide for rows laid out at 700, and 10 higher than the row. The images may be
// null, as the poster test does to see its badge without a picture.
QImage renderRow(const BubbleLayout &l, BubbleImages *images) {
    QImage img(QSize(720, int(l.size.height()) + 10), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    MessageBubble::paint(p, l, images);
    p.end();
    return img;
}

BubbleLayout rowLayout(Json extra, bool cadFailed = false, const QMap<QString, LinkPreview> *previews = nullptr) {
    Json m{{"id", 5}, {"conversation_id", 1}, {"sender_id", 7}, {"sender_name", "Aiko"}, {"is_mine", false},
           {"created_at", "2026-12-10 09:00:00"}, {"body", ""}};
    // Keys in extra replace or extend the defaults, which describe an empty message from someone
    // else, so a case names only what it is about.
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    BubbleParams p;
    p.message = Message::fromJson(m);
    p.cadPreviewFailed = cadFailed;
    // Only the pointer is stored, so the caller's map has to live until the layout is made.
    p.accessories.linkPreviews = previews;
    return MessageBubble::layout(p, 700, 900);
}

} // namespace

TEST_F(EnglishTest, ADrawingWithAPreviewIsTheCadCardInItsRowUntilThePreviewFails) {
    // 1,258,291 bytes divided by 1,048,576 is 1.2, which the card must show as "DXF · 1.2 MB".
    const Json dxf{{"attachment_url", "https://chat.test/f/plan.dxf"}, {"attachment_name", "plan.dxf"}, {"attachment_mime", "image/vnd.dxf"},
                   {"attachment_size_bytes", 1258291}, {"attachment_thumbnail_url", "https://chat.test/f/plan.png"},
                   {"attachment", {{"scan", {{"status", "warn"}}}}}};
    struct Case {
        const char *name;
        Json without;  // keys taken out of the drawing
        bool failed;
        bool cad;
    };
    for (const Case &c : {Case{"with preview", nullptr, false, true}, Case{"no preview address", "attachment_thumbnail_url", false, false},
                          Case{"preview failed", nullptr, true, false}}) {
        SCOPED_TRACE(c.name);
        Json m = dxf;
        if (c.without.is_string()) m.erase(c.without.get<std::string>());
        const BubbleLayout l = rowLayout(m, c.failed);
        // Exactly one of the two cards is laid out. The last case still has its preview address,
        // and the failed flag alone turns it into a file card.
        EXPECT_EQ(l.cadCard != nullptr, c.cad);
        EXPECT_EQ(l.fileCard != nullptr, !c.cad) << "else the plain file card";
        if (!c.cad) continue;
        EXPECT_EQ(l.card, BubbleLayout::Card::Cad);
        EXPECT_EQ(l.cadCard->meta, "DXF · 1.2 MB");
        EXPECT_DOUBLE_EQ(l.attachment.width(), kCadCardWidth);
        // The rectangle functions work from the look's box, so a copy gets the attachment's place
        // in the row. Their results are then in the same coordinates that hitAt takes.
        CadCardLook look = *l.cadCard;
        look.box = l.attachment;
        EXPECT_DOUBLE_EQ(cadPreviewRect(look).height(), kCadCardWidth / 1.6);
        EXPECT_LE(cadDownloadRect(look).bottom(), l.attachment.bottom());
        EXPECT_LE(l.attachment.bottom(), l.frame.bottom());
        // The preview and "Open" open it; "Download" saves it.
        for (const QPointF at : {cadPreviewRect(look).center(), cadOpenRect(look).center()}) {
            const BubbleHit h = MessageBubble::hitAt(l, at);
            EXPECT_EQ(h.part, BubbleHit::Part::Attachment);
            EXPECT_EQ(h.url, "https://chat.test/f/plan.dxf");
        }
        EXPECT_EQ(MessageBubble::hitAt(l, cadDownloadRect(look).center()).part, BubbleHit::Part::Download);

        // Loading: the spinner on white; shown: the picture; failed: white that frame, and the row knows.
        RowImages images;
        const QPoint centre = cadPreviewRect(look).center().toPoint();
        EXPECT_FALSE(MessageBubble::cadPreviewFailed(l, &images));
        // Read 30 below the centre, because the spinner occupies the middle while the picture
        // loads.
        EXPECT_EQ(renderRow(l, &images).pixelColor(centre + QPoint(0, 30)), QColor(Qt::white));
        images.states.insert("https://chat.test/f/plan.png", BubbleImages::State::Shown);
        EXPECT_EQ(renderRow(l, &images).pixelColor(centre), QColor(0x10, 0xB9, 0x81));
        images.states.insert("https://chat.test/f/plan.png", BubbleImages::State::Failed);
        EXPECT_EQ(renderRow(l, &images).pixelColor(centre), QColor(Qt::white));
        // Painting leaves this layout a drawing card. The failure is reported here, and a row laid
        // out anew with that flag becomes the file card, as in the last case.
        EXPECT_TRUE(MessageBubble::cadPreviewFailed(l, &images));
    }
}

TEST_F(EnglishTest, LinkMediaInARowPlaysInlineOrOpensItsPoster) {
    const QString url = QStringLiteral("https://links.test/x");
    auto previewOf = [&](Json media) {
        return LinkPreview::fromJson(Json{{"url", url.toStdString()}, {"title", "Site walk"}, {"site_name", "links.test"}, {"media", media}},
                                     url);
    };
    struct Case {
        const char *name;
        Json media;
        LinkMediaForm form;
        qreal width;
        QRgb badge;  // the poster's play badge, 0: none
    };
    const Case cases[] = {
        {"video", {{"kind", "video"}, {"play_url", "https://m.test/walk.mp4"}, {"duration_ms", 10000}}, LinkMediaForm::Video, 260, 0},
        {"video without play address", {{"kind", "video"}, {"open_url", "https://m.test/page"}}, LinkMediaForm::Poster, 260, 0xFF1AB7EA},
        {"short youtube", {{"kind", "youtube"}, {"is_short", true}, {"open_url", "https://yt.test/s"}}, LinkMediaForm::Poster, 190, 0xFFFF0033},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The map is keyed by the address in the message text, which is how the row finds its
        // preview.
        QMap<QString, LinkPreview> previews{{url, previewOf(c.media)}};
        const BubbleLayout l = rowLayout({{"body", "look " + url.toStdString()}}, false, &previews);
        ASSERT_TRUE(l.acc.link.mediaLook);
        const LinkMediaLook &m = *l.acc.link.mediaLook;
        EXPECT_EQ(m.form, c.form);
        EXPECT_DOUBLE_EQ(l.acc.link.box.width(), c.width);
        // The media names no provider, so the site name is used, in capitals.
        EXPECT_EQ(m.source, "LINKS.TEST");
        EXPECT_LE(l.frame.top() + l.acc.link.box.bottom(), l.frame.bottom()) << "inside the bubble";
        // The picture is placed relative to the link box, and that box relative to the bubble
        // frame, so both corners are added to reach row coordinates.
        const QPointF picture = m.picture.translated(l.frame.topLeft() + l.acc.link.box.topLeft()).center();
        const BubbleHit h = MessageBubble::hitAt(l, picture);
        if (c.form == LinkMediaForm::Video) {
            EXPECT_EQ(h.part, BubbleHit::Part::VideoPlay);
            EXPECT_EQ(h.name, "link-play");
            EXPECT_EQ(h.url, "https://m.test/walk.mp4");
        } else {
            EXPECT_EQ(h.part, BubbleHit::Part::LinkPreview);
            EXPECT_EQ(h.url, QString::fromStdString(c.media.value("open_url", std::string())));
            // Twenty to the right of the centre is inside the play badge but beyond its sign. A
            // video row expects 0 and does not get here.
            EXPECT_EQ(renderRow(l, nullptr).pixelColor((picture + QPointF(20, 0)).toPoint()).rgba(), c.badge);
        }
    }
}

TEST_F(EnglishTest, AFileRowScrolledAwayLeavesNoPlayerPaintedBeforeTheEventLoopDeletesIt) {
    // A song at the bottom of the room gets its player over the row; scrolled out of
    // sight in the same turn of the event loop, the player no longer paints over the list.
    QList<Message> messages;
    for (int i = 1; i <= 40; ++i)
        messages << Message::fromJson(Json{{"id", i}, {"conversation_id", 1}, {"sender_id", 7}, {"sender_name", "Aiko"},
                                           {"created_at", "2026-12-10 09:00:00"}, {"body", "line " + std::to_string(i)}});
    messages << Message::fromJson(Json{{"id", 41}, {"conversation_id", 1}, {"sender_id", 7}, {"sender_name", "Aiko"},
                                      {"created_at", "2026-12-10 09:01:00"}, {"body", ""}, {"attachment_url", "/f/41/song.flac"},
                                      {"attachment_name", "song.flac"}, {"attachment_mime", "audio/flac"}, {"attachment_size", 42000}});
    ChatListView view;
    ChatListModel model;
    view.resize(480, 400);
    view.setModel(&model);
    model.setMessages(messages, false);
    // Rendering builds the rows in sight. The list starts at its newest end, so the song in
    // message 41 is visible and gets its player.
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
    // A QPointer turns null when the widget is deleted, so the checks below can tell a hidden
    // player from a deleted one.
    const QPointer<AudioBubble> player = view.playerOf(QStringLiteral("m:41"));
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isHidden());
    // The largest offset is the oldest end, 40 lines away from the song. No events are pumped
    // before the checks, so a deferred deletion cannot have run yet.
    view.setOffset(view.maxOffset());
    view.render(&frame);
    EXPECT_EQ(view.playerOf(QStringLiteral("m:41")), nullptr);
    EXPECT_TRUE(!player || player->isHidden()) << "a dropped player waiting for deletion is not painted";
    pumpEvents();
    EXPECT_FALSE(player) << "and is deleted once the event loop runs";
}

TEST(WaveBarsPaint, KeptBarsLandWhereTheDirectPaintPutsThem) {
    // Returns the largest difference in any colour or alpha channel over all pixels, so one
    // misplaced bar is enough to show. Both images must have the same size.
    auto maxDifference = [](const QImage &a, const QImage &b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                 std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
            }
        return most;
    };
    // Includes 0.0 and a 1.2 above full level, so both ways of painting must treat the extremes
    // alike.
    const std::vector<double> levels{0.1, 0.5, 1.0, 0.3, 0.8, 0.0, 0.65, 0.9, 0.2, 0.45, 0.7, 1.2};
    const QColor played(0x0D, 0x6E, 0xFD), rest(0x0D, 0x6E, 0xFD, 90);
    struct Case {
        QPointF at;
        qreal scale;
        double progress;
    };
    // Fractional positions and scales, because a kept stamp lands on whole device pixels more
    // easily than where the direct paint puts its bars.
    const Case cases[] = {{{0, 0}, 1, 0.4}, {{10.25, 7.6}, 1, 0.4}, {{3.9, 20.03}, 1, 0.95}, {{5.5, 2.25}, 1.5, 0.0}, {{1.3, 4.7}, 2, 0.6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " x" << c.scale << " at " << c.progress);
        const QRectF box(c.at + QPointF(4, 3), QSizeF(57, 30));
        // Both functions take the same arguments, so only the choice between them differs. The
        // scale is set on the painter and the box stays unscaled; at scale 2 it ends near (124.6,
        // 75.4), inside the image.
        auto paint = [&](bool kept, double progress) {
            QImage img(180, 120, QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0xF1, 0xF5, 0xF9));
            QPainter p(&img);
            p.scale(c.scale, c.scale);
            (kept ? paintKeptWaveBars : paintWaveBars)(p, box, levels, progress, played, rest);
            return img;
        };
        const QImage direct = paint(false, c.progress), kept = paint(true, c.progress);
        // Only the rounding of the stamp's premultiplied pixels and of its place tells them apart.
        EXPECT_LE(maxDifference(direct, kept), 6);
        // No tolerance here: two paints from one stamp must match exactly, though up to 6 in 255
        // is allowed against the direct paint.
        EXPECT_EQ(maxDifference(kept, paint(true, c.progress)), 0) << "drawn again from the kept stamp";
        // Another played count is another stamp.
        const double later = c.progress >= 0.9 ? 0.1 : 1.0;
        EXPECT_LE(maxDifference(paint(false, later), paint(true, later)), 6);
        // Guards against a stamp kept for the earlier progress being used again: the image must
        // change clearly, by more than 60 in some channel.
        EXPECT_GT(maxDifference(kept, paint(true, later)), 60);
    }
}

} // namespace
} // namespace zelto::test
