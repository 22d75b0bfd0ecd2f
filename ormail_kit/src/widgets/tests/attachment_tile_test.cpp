/*
 * Drives attachment tiles and their box from a tap to its visible result. A tap goes through the
 * scan verdict and, unless that is safe, the scan dialog; then the file is previewed, or
 * downloaded and opened, shown in its folder, shared or saved. The fixture's fakes record what was
 * asked of the service, the launcher, the share sheet and the save dialog, and the tests compare
 * those records with the toasts and the bytes on disk. Fake answers have to be set before the tap
 * that uses them.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/widgets/attachment_preview_page.h"
#include "ormail_kit/src/widgets/attachment_tile.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

namespace ormail_kit::test {
namespace {

TEST(MailAttachmentTile, PreviewKindsGlyphsAndCopyNamesAsTables) {
    struct KindCase {
        const char *name, *mime, *hint, *kind, *icon;
        QRgb colour;  // 0: the accent, 1: muted
    };
    const QTokens t = QTokens::forBrand(kitThemeBrand(), false);
    // Either the name, the type or the hint can decide the kind. "Report.PDF" is a pdf despite its
    // generic type, "image/PNG; name=x" counts without its parameter, and the hint "IMAGE" is
    // enough by itself, so case does not matter. The hint "text" gives no preview, and neither
    // does a heic image. The final dot in "a.pdf." leaves no usable extension.
    const KindCase kinds[] = {
        {"Report.PDF", "application/octet-stream", "", "pdf", "file", 0xFFD93025},
        {"photo.heic", "image/heic", "", "", "paperclip", 1},
        {"x.bin", "image/PNG; name=x", "", "image", "eye", 0xFF188038},
        {"shot.jpeg", "", "", "image", "eye", 0xFF188038},
        {"notes.txt", "text/plain", "text", "", "paperclip", 1},
        {"anything", "", "IMAGE", "image", "eye", 0xFF188038},
        {"plan.xlsx", "", "", "office", "file", 0},
        {"deck.pptx", "", "", "office", "file", 0},
        {"old.rtf", "", "", "office", "file", 0},
        {"a.pdf.", "", "", "", "paperclip", 1},
        {"bundle.7z", "", "", "", "archive", 1},
        {"invite.ics", "text/calendar", "", "", "calendar", 0},
        {"page.HTM", "", "", "", "globe", 1},
        {"fwd.eml", "", "", "", "mail", 1},
        {"long.abcdefghi", "", "", "", "paperclip", 1},
        {"", "", "", "", "paperclip", 1},
    };
    for (const KindCase &c : kinds) {
        const MailAttachment a = attachmentOf("2", c.name, c.mime, 1, c.hint);
        EXPECT_EQ(attachmentPreviewKind(a), QString::fromLatin1(c.kind)) << c.name;
        const AttachmentTile::Glyph g = AttachmentTile::_glyph(a, t);
        EXPECT_EQ(g.icon, QString::fromLatin1(c.icon)) << c.name;
        // 0 and 1 are markers for theme colours, not colours themselves; any other value is taken
        // as ARGB.
        const QColor want = c.colour == 0 ? t.accent : c.colour == 1 ? t.muted : QColor::fromRgba(c.colour);
        EXPECT_EQ(g.colour, want) << c.name;
    }

    struct NameCase {
        QString in, out;
    };
    // Characters outside the accepted set become one underscore each, so the three Japanese ones
    // give "___". Folders are cut at a slash or a backslash, and the spaces around what remains
    // are trimmed. A tab is kept, while the control character 1 is replaced. An empty or blank
    // name becomes "anexo_" and the uid.
    const NameCase names[] = {
        {QStringLiteral("見積書.pdf"), QStringLiteral("___.pdf")},
        {QStringLiteral(""), QStringLiteral("anexo_42")},
        {QStringLiteral("   "), QStringLiteral("anexo_42")},
        {QStringLiteral("dir/sub\\ report (v2) [final].pdf "), QStringLiteral("report (v2) [final].pdf")},
        {QStringLiteral("../../.."), QStringLiteral("..")},
        {QStringLiteral("a&b$c;d.txt"), QStringLiteral("a_b_c_d.txt")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there")},
        {QStringLiteral("ctl\x01x"), QStringLiteral("ctl_x")},
    };
    for (const NameCase &c : names) EXPECT_EQ(AttachmentTile::_safeName(c.in, 42), c.out) << c.in.toStdString();
}

class TileTest : public AttachmentViewTest {
protected:
    AttachmentTile *tile(qint64 uid, const MailAttachment &a, const QString &folder = QStringLiteral("INBOX")) {
        auto *t = mount(new AttachmentTile(uid, folder, a));
        // Waits for the tile's first verdict, so that a following tap does not race with the scan
        // started for the new tile.
        EXPECT_TRUE(eventually([&] { return t->scan().has_value(); }));
        return t;
    }
    // Answers the scan dialog, when it shows: ticks the acknowledgement when asked, then confirms or cancels.
    void answerDialog(bool confirm, bool tick = true) {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(eventually([] { return scanDialog() != nullptr; }));
        QDialog *d = scanDialog();
        // Only a danger dialog has the box, so for a warning ack is null and nothing is ticked.
        if (auto *ack = child<QCheckBox>(d, QStringLiteral("ormail-scan-ack")); ack && tick) ack->setChecked(true);
        if (confirm) child<QPushButton>(d, QStringLiteral("scan-confirm"))->click();
        else child<QPushButton>(d, QStringLiteral("ormail-scan-cancel"))->click();
        // Lets the tile carry on with the answer before the caller looks at the result.
        pumpEvents();
    }
    QByteArray bytesOf(const QString &path) {
        QFile f(path);
        // A file that cannot be opened reads as empty, so comparing with expected bytes also
        // proves that the file exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The launcher's record of an opened file is "open " and the fully encoded file URL, so spaces
    // and accents in a path have to be compared in encoded form. A folder record holds the plain
    // path instead.
    static QString openOf(const QString &path) { return QStringLiteral("open ") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }
};

TEST_F(TileTest, TheBoxCountsItsAttachmentsAndShowsNothingWithoutAny) {
    auto *none = mount(new AttachmentsBox(7, QStringLiteral("INBOX"), {}));
    EXPECT_FALSE(child<QLabel>(none, QStringLiteral("ormail-attachments-count")));
    // Without attachments the box takes up no room, so a message that has none shows no gap.
    EXPECT_EQ(none->height(), 0);
    auto *one = mount(new AttachmentsBox(7, QStringLiteral("INBOX"), {attachmentOf("2", "a.pdf")}));
    EXPECT_EQ(child<QLabel>(one, QStringLiteral("ormail-attachments-count"))->text(), QStringLiteral("1 attachment"));
    auto *two = mount(new AttachmentsBox(8, QStringLiteral("INBOX"), {attachmentOf("2", "a.pdf"), attachmentOf("3", "b.zip")}));
    EXPECT_EQ(child<QLabel>(two, QStringLiteral("ormail-attachments-count"))->text(), QStringLiteral("2 attachments"));
    auto *pdf = child<AttachmentTile>(two, QStringLiteral("ormail-att:2"));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(child<QWidget>(pdf, QStringLiteral("ormail-att-preview")));
    EXPECT_EQ(child<QLabel>(pdf, QStringLiteral("ormail-att-size"))->toolTip(), QStringLiteral("1.2 KB · open preview"));
    auto *zip = child<AttachmentTile>(two, QStringLiteral("ormail-att:3"));
    // A zip has no preview kind, so its tile lacks the preview button but still offers Save as.
    EXPECT_FALSE(child<QWidget>(zip, QStringLiteral("ormail-att-preview")));
    EXPECT_EQ(child<QWidget>(zip, QStringLiteral("att-save-as"))->toolTip(), QStringLiteral("Save as"));
    // The first scan answers set the chips (the fake has no verdict for these: the fallback).
    ASSERT_TRUE(eventually([&] { return zip->scan().has_value(); }));
    EXPECT_EQ(child<ScanChip>(zip, QStringLiteral("ormail-scan-chip"))->label(), QStringLiteral("Can’t verify"));
}

TEST_F(TileTest, TheGuardAsksForEverythingButASafeVerdict) {
    struct Case {
        const char *name;
        // The bytes, scan reply and scan status that the service holds for this row.
        FakeMailAttachment service;
        bool dialog;
        bool confirm;
        // The query is compared whole, so a missing or surplus "ack" fails the row.
        const char *download;  // the download's query, nullptr: none
    };
    auto with = [](Json scan, int status = 200) {
        FakeMailAttachment a;
        a.bytes = "FILE";
        a.scanReply = std::move(scan);
        a.scanStatus = status;
        return a;
    };
    // photo.heic has no preview, so a tap leads straight to the download. Only a confirmed danger
    // verdict adds "ack=1". A failed scan and a reply without a verdict are both asked about like
    // a warning, and declining sends no download request at all.
    const Case cases[] = {
        {"safe", with(scanReply("safe")), false, false, "folder=INBOX&part=2&filename=photo.heic"},
        {"warn", with(scanReply("warn")), true, true, "folder=INBOX&part=2&filename=photo.heic"},
        {"warn declined", with(scanReply("warn")), true, false, nullptr},
        {"danger", with(scanReply("danger")), true, true, "folder=INBOX&part=2&filename=photo.heic&ack=1"},
        {"danger declined", with(scanReply("danger")), true, false, nullptr},
        {"pending", with(scanReply("pending")), true, true, "folder=INBOX&part=2&filename=photo.heic"},
        {"scan failed", with(Json{{"error", "x"}}, 500), true, true, "folder=INBOX&part=2&filename=photo.heic"},
        {"no scan in the reply", with(Json::object()), true, true, "folder=INBOX&part=2&filename=photo.heic"},
    };
    qint64 uid = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Verdicts are kept per message, so a new uid for each row, starting at 101, prevents an
        // earlier row's verdict from answering. It also lets the requests be told apart further
        // down.
        ++uid;
        service->setAttachment(uid, QStringLiteral("2"), c.service);
        AttachmentTile *t = tile(uid, attachmentOf("2", "photo.heic", "image/heic"));
        launcher.calls.clear();
        tap(t);
        if (c.dialog) answerDialog(c.confirm);
        if (c.download) {
            ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
            EXPECT_EQ(launcher.calls, QStringList{openOf(t->copyPath())});
            EXPECT_EQ(bytesOf(t->copyPath()), QByteArray("FILE"));
            EXPECT_EQ(toastText(), QStringLiteral("Attachment saved."));
        } else {
            // Gives a download or a second dialog that should not come the time to appear before
            // its absence is checked.
            pumpEvents();
            EXPECT_FALSE(scanDialog());
        }
        QStringList downloads;
        // The question mark right after the uid picks out downloads alone: "attachment/101?" does
        // not match "attachment/101/scan?".
        for (const QString &r : attachmentRequests())
            if (r.startsWith(QStringLiteral("attachment/%1?").arg(uid))) downloads << r.section(QLatin1Char('?'), 1);
        EXPECT_EQ(downloads, c.download ? QStringList{QString::fromLatin1(c.download)} : QStringList());
        EXPECT_FALSE(t->busy());
        delete t;
        // The toast is hidden so that the next row cannot pass on this row's message.
        toasts->hideCurrent();
    }
}

TEST_F(TileTest, ADangerousPreviewableFileIsSavedNeverPreviewed) {
    FakeMailAttachment a;
    a.bytes = "%PDF-danger";
    a.scanReply = scanReply("danger");
    service->setAttachment(9, QStringLiteral("2"), a);
    AttachmentTile *t = tile(9, attachmentOf("2", "invoice.pdf", "application/pdf"));
    // The tile carries the same colour that the chip test expects as the outline of a danger chip.
    EXPECT_EQ(t->styleSheet().contains(QStringLiteral("#f4b4ae")), true);
    const QString target = dir.filePath(QStringLiteral("saved-invoice.pdf"));
    // The save dialog's answer is set before the tap: a dangerous file goes to a place chosen by
    // the user and is not opened by itself.
    fileDialog.savePaths = {target};
    tap(t);
    // The scan dialog's acknowledgement is needed: without it nothing is confirmed.
    ASSERT_TRUE(eventually([] { return scanDialog() != nullptr; }));
    EXPECT_FALSE(child<QPushButton>(scanDialog(), QStringLiteral("scan-confirm"))->isEnabled());
    answerDialog(true);
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Saved:")); }));
    EXPECT_EQ(toastText(), QStringLiteral("Saved: saved-invoice.pdf"));
    EXPECT_EQ(bytesOf(target), QByteArray("%PDF-danger"));
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("first"));  // no preview page
    EXPECT_TRUE(attachmentRequests().contains(QStringLiteral("attachment/9?folder=INBOX&part=2&filename=invoice.pdf&ack=1")));
    ASSERT_EQ(fileDialog.saveAsked.size(), 1);
    // The dialog is offered the attachment's own name, although the file is then saved under
    // another one.
    EXPECT_TRUE(fileDialog.saveAsked[0].second.endsWith(QStringLiteral("/invoice.pdf")));
    // The toast's Open action opens the saved file.
    auto *action = root->findChild<QPushButton *>(QStringLiteral("ormail-toast-action"));
    ASSERT_TRUE(action);
    // Up to here the launcher has not been checked; the recorded call must name the chosen target,
    // not the tile's own copy.
    action->click();
    ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{openOf(target)});
}

TEST_F(TileTest, AWarnedPreviewAsksToOpenThenSlidesThePageIn) {
    FakeMailAttachment a;
    a.scanReply = scanReply("warn");
    service->setAttachment(9, QStringLiteral("2"), a);
    AttachmentTile *t = tile(9, attachmentOf("2", "photo.png", "image/png"));
    // The first attempt uses the preview button and the second the tile itself; for a previewable
    // file both lead to the same question.
    tap(child<QWidget>(t, QStringLiteral("ormail-att-preview")));
    ASSERT_TRUE(eventually([] { return scanDialog() != nullptr; }));
    EXPECT_EQ(child<QPushButton>(scanDialog(), QStringLiteral("scan-confirm"))->text(), QStringLiteral("Open anyway"));
    answerDialog(false);
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("first"));
    // Declining is not remembered: the next tap asks again.
    tap(t);
    answerDialog(true);
    ASSERT_TRUE(eventually([&] { return qobject_cast<AttachmentPreviewPage *>(nav->currentPage()) != nullptr; }));
    // A guarded pointer, because the page may be deleted once it is popped; the checks below can
    // then see null and not a dangling pointer.
    QPointer<QWidget> page = nav->currentPage();
    // Half way in along the curve, then in place.
    advance(120ms);
    // The page enters from the right, so x falls from its width to 0. After 120 ms it is already
    // less than half a width away, which shows that the curve is faster at its start.
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(page->x(), page->width() / 2);
    // Time moves in 16 ms steps, and the events are pumped in between until the page rests at 0.
    // The exact length of the slide is not fixed here.
    ASSERT_TRUE(pumpUntil([&] {
        advance(16ms);
        return page && page->x() == 0;
    }));
    // The close button slides it back out, then pops it.
    tap(child<QWidget>(page, QStringLiteral("ormail-preview-close")));
    advance(120ms);
    ASSERT_TRUE(page);
    // While sliding out the page is still the current one; the route changes back to "first" only
    // when the slide has ended.
    EXPECT_EQ(nav->currentPage(), page.data());
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(page->x(), page->width());
    ASSERT_TRUE(pumpUntil([&] {
        advance(16ms);
        return nav->currentRouteName() == QLatin1String("first");
    }));
    // Only the download of the image itself; no save copy, no ack.
    for (const QString &r : attachmentRequests()) EXPECT_FALSE(r.contains(QStringLiteral("ack=1"))) << r.toStdString();
}

// Two attachments whose names reduce to the same safe name, downloaded at
// once: each opens its own bytes, whichever finishes first.
class SameNamedDownloads : public TileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SameNamedDownloads, EachOpensItsOwnCopy) {
    const bool firstEndsFirst = GetParam();
    FakeMailAttachment one, two;
    one.bytes = "first file";
    two.bytes = "second file";
    one.scanReply = two.scanReply = scanReply("safe");
    // The delays are 100 and 300 ms, swapped by the parameter, so either the first or the second
    // tap gets its answer first.
    one.delay = firstEndsFirst ? 100ms : 300ms;
    two.delay = firstEndsFirst ? 300ms : 100ms;
    service->setAttachment(7, QStringLiteral("2"), one);
    service->setAttachment(7, QStringLiteral("3"), two);
    AttachmentTile *a = tile(7, attachmentOf("2", "données.csv"));
    AttachmentTile *b = tile(7, attachmentOf("3", "donnåes.csv"));
    // "é" and "å" each become one underscore, so both names reduce to "donn_es.csv". With the same
    // uid as well, the copies would overwrite each other if the path were built from those two
    // alone.
    ASSERT_EQ(AttachmentTile::_safeName(a->attachment().filename, 7), AttachmentTile::_safeName(b->attachment().filename, 7));
    ASSERT_NE(a->copyPath(), b->copyPath());
    tap(a);
    tap(b);
    // Both requests are at the service before its clock moves; each answer is opened before the next is let out.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("attachment/7")) == 2; }));
    // 100 ms releases the quicker answer, and the 200 ms added below reach the 300 ms of the
    // slower one.
    advance(100ms);
    ASSERT_TRUE(pumpUntil([&] { return launcher.calls.size() == 1; }));
    advance(200ms);
    ASSERT_TRUE(pumpUntil([&] { return launcher.calls.size() == 2; }));
    const QStringList order = firstEndsFirst ? QStringList{openOf(a->copyPath()), openOf(b->copyPath())}
                                             : QStringList{openOf(b->copyPath()), openOf(a->copyPath())};
    EXPECT_EQ(launcher.calls, order);
    // Both copies are read after both downloads have ended, so a later one that overwrote the
    // earlier would be noticed.
    EXPECT_EQ(bytesOf(a->copyPath()), QByteArray("first file"));
    EXPECT_EQ(bytesOf(b->copyPath()), QByteArray("second file"));
}

// Bool() supplies false and true, so the test runs once for each order of finishing.
INSTANTIATE_TEST_SUITE_P(BothOrders, SameNamedDownloads, ::testing::Bool());

TEST_F(TileTest, ADownloadCutHalfWayLeavesNoCopyAndReportsProgress) {
    FakeMailAttachment a;
    a.bytes = QByteArray(100000, 'x');
    a.scanReply = scanReply("safe");
    service->setAttachment(7, QStringLiteral("2"), a);
    // The header promises 100000 bytes but the body has 5000 and the connection is then closed, so
    // the download ends with a body that is too short despite its status of 200.
    FakeResponse cut = FakeResponse::text(QByteArray(5000, 'x'), 200, "application/octet-stream");
    cut.withHeader("Content-Length", "100000").withHeader("Connection", "close");
    // The scripted reply takes precedence over the stored attachment for one request; the second
    // tap then gets the full file.
    service->script(QStringLiteral("GET"), QStringLiteral("attachment/7"), cut);
    AttachmentTile *t = tile(7, attachmentOf("2", "big.bin"));
    tap(t);
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_FALSE(t->busy());
    EXPECT_GT(t->progress(), 0.0);
    // Progress stays where the transfer broke off. 5000 of 100000 bytes is 0.05, and that is an
    // upper limit because not all of them need to have been counted.
    EXPECT_LE(t->progress(), 0.05);
    // A partial copy left at this path could later be opened as if it were whole.
    EXPECT_FALSE(QFile::exists(t->copyPath()));
    EXPECT_TRUE(launcher.calls.isEmpty());
    // Tried again, the whole file arrives and is the one opened.
    tap(t);
    ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(t->progress(), 1.0);
    EXPECT_EQ(bytesOf(t->copyPath()).size(), 100000);
}

TEST_F(TileTest, OpeningFallsBackAndFailsVisibly) {
    FakeMailAttachment safe;
    safe.bytes = "plain bytes";
    safe.scanReply = scanReply("safe");
    service->setAttachment(7, QStringLiteral("2"), safe);
    service->setAttachment(7, QStringLiteral("3"), safe);
    FakeMailAttachment refused = safe;
    // Only the download fails: the scan still answers safe, so no dialog comes between the tap and
    // the error.
    refused.status = 500;
    service->setAttachment(7, QStringLiteral("4"), refused);
    FakeMailAttachment expired = safe;
    expired.status = 401;
    service->setAttachment(7, QStringLiteral("5"), expired);

    // A program is shown in its folder, never opened.
    AttachmentTile *program = tile(7, attachmentOf("2", "setup.exe"));
    tap(program);
    ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("folder ") + program->copyPath()});

    // No application for it: the notice, then (no share sheet here) the save dialog.
    launcher.calls.clear();
    // The refusal stays in force through the share sheet checks below, until the launcher is set
    // back to success.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    AttachmentTile *odd = tile(7, attachmentOf("3", "data.xyz"));
    tap(odd);
    ASSERT_TRUE(eventually([&] { return fileDialog.saveAsked.size() == 1; }));
    EXPECT_TRUE(fileDialog.saveAsked[0].second.endsWith(QStringLiteral("/data.xyz")));
    EXPECT_EQ(toastText(), QStringLiteral("No app on this device can open this kind of file."));
    {
        // The block limits the lifetime of the fake sheet, so the checks after it run without one.
        testing_support::FakeShare sheet(true);
        tap(odd);
        ASSERT_TRUE(eventually([&] { return !sheet.files.isEmpty(); }));
        EXPECT_EQ(sheet.files[0].path, odd->copyPath());
        EXPECT_EQ(sheet.files[0].name, QStringLiteral("data.xyz"));
        // Still one from before: a sheet that accepts the file replaces the save dialog.
        EXPECT_EQ(fileDialog.saveAsked.size(), 1);
        // A sheet that does not open with a file: the save dialog after all.
        sheet.filesOpen = false;
        tap(odd);
        ASSERT_TRUE(eventually([&] { return fileDialog.saveAsked.size() == 2; }));
        // The sheet was asked a second time before the save dialog came up, so the order is
        // launcher, share sheet, save dialog.
        EXPECT_EQ(sheet.files.size(), 2);
    }
    launcher.next = testing_support::FakeLauncher::Answer::Success;

    // Failed downloads: the error toast, the tile idle again.
    struct Fail {
        const char *part;
        const char *toast;
    };
    // A 500 shows the general message with its code, "http_500", while a 401 has its own text
    // about the expired session.
    for (const Fail &f : {Fail{"4", "Failed: Couldn't finish. Please try again. (http_500)"},
                          Fail{"5", "Failed: Your session has expired. Please sign in again."}}) {
        AttachmentTile *t = tile(7, attachmentOf(f.part, "x.bin"));
        tap(t);
        ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed")); })) << f.part;
        EXPECT_EQ(toastText(), QString::fromUtf8(f.toast));
        EXPECT_FALSE(t->busy());
        // Without this the second round would find the first failure's toast and could compare the
        // wrong text.
        toasts->hideCurrent();
    }
}

TEST_F(TileTest, SaveAsCancelledShowsNothing) {
    FakeMailAttachment a;
    a.bytes = "Q3";
    a.scanReply = scanReply("safe");
    service->setAttachment(7, QStringLiteral("2"), a);
    AttachmentTile *t = tile(7, attachmentOf("2", "C:\\Users\\ana\\Q3 plan.xlsx"));
    tap(child<QWidget>(t, QStringLiteral("att-save-as")));
    // No save path has been set, so the fake dialog answers as cancelled.
    ASSERT_TRUE(eventually([&] { return fileDialog.saveAsked.size() == 1; }));
    pumpEvents();
    // The suggested name keeps the whole original and turns the colon and each backslash into an
    // underscore. This differs from _safeName(), which keeps only the part after the last
    // separator.
    EXPECT_TRUE(fileDialog.saveAsked[0].second.endsWith(QStringLiteral("/C__Users_ana_Q3 plan.xlsx")));
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(t->busy());
    // Saved: the toast names the chosen file alone, not its folders.
    fileDialog.savePaths = {dir.filePath(QStringLiteral("plan.xlsx"))};
    tap(child<QWidget>(t, QStringLiteral("att-save-as")));
    ASSERT_TRUE(eventually([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("Saved: plan.xlsx"));
}

} // namespace
} // namespace ormail_kit::test
