/*
 * Checks the attachment preview page against the fake mail service, from the request it sends to
 * what the user sees. A test registers an attachment under a uid and part, pushes a page through
 * PreviewTest::open() and waits for the answer. It then compares the recorded requests, the local
 * copy, the launcher's calls and the visible panel. The failure texts are also checked as a plain
 * table without a page. The service, launcher, share sheet and file dialog come from the fixture,
 * so their answers must be set before the step that uses them.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/attachment_preview_page.h"

#include "testing/pdf_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QUrl>

namespace ormail_kit::test {
namespace {

// Really encoded, so the image view can decode it and report the size given here.
QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Calls _msg() directly with an exception pointer, so no window or service is needed. The server's
// own message is shown for 503 but not for 404, where "gone" gives way to the general text. Status
// 0 reads as no connection, whatever the error code says.
TEST(MailAttachmentPreview, FailureMessagesAsATable) {
    const L en;
    auto api = [](int status, const char *message = "") {
        return std::make_exception_ptr(ApiError(status, QStringLiteral("x"), QString::fromUtf8(message)));
    };
    const QString notGenerated = QStringLiteral("The preview could not be generated.\nUse the download button.");
    struct Case {
        const char *name;
        std::exception_ptr failure;
        QString text;
    };
    const Case cases[] = {
        {"offline", api(0), QStringLiteral("No connection. Check your internet and try again.")},
        {"empty answer", std::make_exception_ptr(ApiError(0, QStringLiteral("empty"))), QStringLiteral("No connection. Check your internet and try again.")},
        {"404", api(404, "gone"), notGenerated},
        {"413", api(413), QStringLiteral("The attachment is too large to preview. Download the file to open it.")},
        {"415", api(415), QStringLiteral("No preview available for this type.\nUse the download button.")},
        {"502", api(502), QStringLiteral("The document converter did not answer. Try again in a moment or download the file.")},
        {"504", api(504), QStringLiteral("The document converter did not answer. Try again in a moment or download the file.")},
        {"503 with message", api(503, "Converter busy."), QStringLiteral("Converter busy.")},
        {"503 without", api(503), notGenerated},
        {"not an ApiError", std::make_exception_ptr(std::runtime_error("disk")), notGenerated},
    };
    // The row's name is printed on a mismatch, as the loop alone would not tell which one failed.
    for (const Case &c : cases) EXPECT_EQ(AttachmentPreviewPage::_msg(en, c.failure), c.text) << c.name;
}

class PreviewTest : public AttachmentViewTest {
protected:
    // Returns once the page is on screen, not once its attachment has arrived: a delayed answer is
    // still under way. Callers therefore wait on loading(), error() or the image themselves.
    AttachmentPreviewPage *open(qint64 uid, const MailAttachment &a) {
        auto *page = new AttachmentPreviewPage(uid, QStringLiteral("INBOX"), a);
        framework::detach(nav->push(page));
        pumpEvents();
        return page;
    }
    // Names the panel on screen by the end of its object name, or gives empty text if none is
    // visible. The image is looked at first because its fallback is a nested
    // "ormail-preview-fail": found on its own it would pass for the page's failure panel, so it is
    // reported as "image-fallback".
    static QString bodyState(QWidget *page) {
        for (const char *name : {"ormail-preview-image", "ormail-preview-loading", "ormail-preview-fail", "ormail-preview-doc"})
            if (auto *w = page->findChild<QWidget *>(QString::fromLatin1(name)); w && w->isVisible()) {
                if (QString::fromLatin1(name) == QLatin1String("ormail-preview-image")) {
                    auto *fail = w->findChild<QWidget *>(QStringLiteral("ormail-preview-fail"));
                    return fail && fail->isVisible() ? QStringLiteral("image-fallback") : QStringLiteral("image");
                }
                // "ormail-preview-" has 15 characters, so "ormail-preview-doc" becomes "doc".
                return QString::fromLatin1(name).mid(15);
            }
        return {};
    }
    // Empty for a hidden label too, so a text left over from an earlier state does not count.
    static QString message(QWidget *page) {
        auto *l = page->findChild<QLabel *>(QStringLiteral("ormail-preview-message"));
        return l && l->isVisible() ? l->text() : QString();
    }
    static bool shareShown(QWidget *page) {
        auto *s = page->findChild<QWidget *>(QStringLiteral("ormail-preview-share"));
        return s && s->isVisible();
    }
};

// Follows an office file all the way: loading text, converted answer, copy on disk, launcher call.
TEST_F(PreviewTest, AnOfficeDocumentIsConvertedSavedAsPdfAndHandedToTheSystem) {
    FakeMailAttachment a;
    a.preview = testing_support::makePdf(1);
    // Holds the answer back long enough for the loading state to be seen.
    a.delay = 200ms;
    service->setAttachment(7, QStringLiteral("2"), a);
    AttachmentPreviewPage *page = open(7, attachmentOf("2", "Budget.xlsx"));
    EXPECT_EQ(page->kind(), QStringLiteral("office"));
    ASSERT_TRUE(pumpUntil([&] { return page->loading(); }));
    EXPECT_EQ(bodyState(page), QStringLiteral("loading"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("ormail-preview-loading-text"))->text(),
              QStringLiteral("Converting the document to PDF…"));
    ASSERT_TRUE(eventually([&] { return !page->loading(); }));
    // An office file is asked for under "/preview"; the PDF and image tests below expect the plain
    // attachment path with inline=1. Comparing the whole list also proves that one request was
    // enough.
    EXPECT_EQ(attachmentRequests(), QStringList{QStringLiteral("attachment/7/preview?folder=INBOX&part=2&filename=Budget.xlsx")});
    // The copy's name is "pv_", the uid, the attachment's name and an added ".pdf", so the system
    // picks a PDF application and not one for spreadsheets.
    EXPECT_EQ(QFileInfo(page->localPath()).fileName(), QStringLiteral("pv_7_Budget.xlsx.pdf"));
    QFile f(page->localPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), a.preview);
    // The page has opened the copy by itself; no button was clicked so far.
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(page->localPath()).toString(QUrl::FullyEncoded)});
    pumpEvents();
    EXPECT_EQ(bodyState(page), QStringLiteral("doc"));
    EXPECT_TRUE(shareShown(page));
    // "Open" opens the copy again.
    page->findChild<QPushButton *>(QStringLiteral("ormail-preview-open"))->click();
    ASSERT_TRUE(eventually([&] { return launcher.calls.size() == 2; }));
}

// Runs the page through failures that _msg() words, here with real answers, and checks that the
// message in a JSON body reaches the panel.
TEST_F(PreviewTest, FetchFailuresBecomeThePanelWithTheDownloadButton) {
    struct Case {
        int status;
        Json body;
        const char *text;
    };
    const Case cases[] = {
        {415, Json::object(), "No preview available for this type.\nUse the download button."},
        {503, Json{{"message", "Converter busy."}}, "Converter busy."},
        {503, Json::object(), "The preview could not be generated.\nUse the download button."},
    };
    qint64 uid = 20;
    for (const Case &c : cases) {
        FakeMailAttachment a;
        a.previewStatus = c.status;
        a.previewError = c.body;
        // Each case gets its own uid, 21 to 23, and so its own entry in the service.
        service->setAttachment(++uid, QStringLiteral("2"), a);
        AttachmentPreviewPage *page = open(uid, attachmentOf("2", "deck.pptx"));
        ASSERT_TRUE(eventually([&] { return !page->error().isEmpty(); })) << c.status;
        pumpEvents();
        EXPECT_EQ(bodyState(page), QStringLiteral("fail"));
        EXPECT_EQ(message(page), QString::fromUtf8(c.text));
        EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("ormail-preview-download-labelled")));
        // Nothing was fetched, so there is no copy to share.
        EXPECT_FALSE(shareShown(page));
        nav->pop();
        pumpEvents();
    }
}

// The fetch succeeds and the launcher refuses, so the page has an error text and a copy at the
// same time. That is why the share button is expected here but not after a failed fetch.
TEST_F(PreviewTest, WithoutAPdfApplicationThePageSaysSoAndOffersTheCopy) {
    FakeMailAttachment a;
    a.bytes = testing_support::makePdf(2);
    service->setAttachment(7, QStringLiteral("2"), a);
    // Must be set before open(), because the page hands the copy to the launcher as soon as it has
    // it.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    AttachmentPreviewPage *page = open(7, attachmentOf("2", "manual.pdf", "application/pdf"));
    ASSERT_TRUE(eventually([&] { return !page->error().isEmpty(); }));
    pumpEvents();
    EXPECT_EQ(attachmentRequests(), QStringList{QStringLiteral("attachment/7?folder=INBOX&part=2&filename=manual.pdf&inline=1")});
    EXPECT_EQ(message(page), QStringLiteral("No app on this device can open this kind of file."));
    EXPECT_TRUE(shareShown(page));
    // No share sheet on this system: sharing offers to save the copy.
    fileDialog.savePaths = {dir.filePath(QStringLiteral("m.pdf"))};
    page->_share();
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Saved: m.pdf"); }));
    // A sheet that is there but does not open with the file: the save dialog too.
    testing_support::FakeShare sheet(true);
    sheet.filesOpen = false;
    const QString again = dir.filePath(QStringLiteral("n.pdf"));
    fileDialog.savePaths = {again};
    page->_share();
    ASSERT_TRUE(eventually([&] { return QFile::exists(again); }));
    // The sheet was tried first and given one file before the save dialog took over.
    EXPECT_EQ(sheet.files.size(), 1);
}

// The system opens the copy by its name: a PDF called "x.html" must open as
// a PDF, not in the browser, and is offered for saving as one.
TEST_F(PreviewTest, APdfPreviewIsCopiedUnderAPdfNameWhateverItIsCalled) {
    // The three rows are recognised as PDF by MIME type, by preview hint and by file name. With
    // uid 41 the first copy is "pv_41_x.html.pdf"; "Manual.PDF" gets no second ending, since its
    // own is accepted in capitals.
    const struct {
        const char *name;
        const char *mime;
        const char *hint;
        const char *copy;
    } cases[] = {
        {"x.html", "application/pdf", "", "pv_%1_x.html.pdf"},
        {"invoice.htm", "text/html", "pdf", "pv_%1_invoice.htm.pdf"},
        {"Manual.PDF", "application/octet-stream", "", "pv_%1_Manual.PDF"},
    };
    qint64 uid = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMailAttachment a;
        a.bytes = testing_support::makePdf(1);
        service->setAttachment(++uid, QStringLiteral("2"), a);
        // The launcher lives as long as the test, and the check below expects exactly one call per
        // case.
        launcher.calls.clear();
        AttachmentPreviewPage *page = open(uid, attachmentOf("2", c.name, c.mime, 1234, c.hint));
        EXPECT_EQ(page->kind(), QStringLiteral("pdf"));
        ASSERT_TRUE(eventually([&] { return !page->loading() && !page->localPath().isEmpty(); }));
        EXPECT_EQ(QFileInfo(page->localPath()).fileName(), QString::fromLatin1(c.copy).arg(uid));
        EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(page->localPath()).toString(QUrl::FullyEncoded)});
        page->_share();
        ASSERT_TRUE(eventually([&] { return !fileDialog.saveAsked.isEmpty(); }));
        // Taking the entry out leaves the list empty again, so the wait in the next round cannot
        // be met by this one.
        EXPECT_TRUE(fileDialog.saveAsked.takeLast().second.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
        nav->pop();
        pumpEvents();
    }
}

// An image has no loading panel: its fallback stands in until the bytes are decoded, which the
// delay makes visible.
TEST_F(PreviewTest, AnImageShowsTheFallbackUntilItArrivesAndZoomsOneToSixTimes) {
    FakeMailAttachment a;
    a.bytes = png(40, 30);
    a.delay = 300ms;
    service->setAttachment(7, QStringLiteral("2"), a);
    AttachmentPreviewPage *page = open(7, attachmentOf("2", "photo.png", "image/png"));
    EXPECT_EQ(bodyState(page), QStringLiteral("image-fallback"));
    EXPECT_EQ(message(page), QStringLiteral("The preview could not be generated.\nUse the download button."));
    auto *view = page->findChild<AuthImageView *>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(eventually([&] { return view->hasImage(); }));
    pumpEvents();
    EXPECT_EQ(bodyState(page), QStringLiteral("image"));
    EXPECT_EQ(view->image().size(), QSize(40, 30));
    EXPECT_EQ(attachmentRequests(), QStringList{QStringLiteral("attachment/7?folder=INBOX&part=2&filename=photo.png&inline=1")});
    // Values outside the range are brought to its nearest end: 10 becomes 6 and 0.2 becomes 1.
    view->setZoom(10);
    EXPECT_EQ(view->zoom(), 6.0);
    view->setZoom(0.2);
    EXPECT_EQ(view->zoom(), 1.0);
    // Bytes that are no image keep the fallback.
    FakeMailAttachment junk;
    junk.bytes = "not a picture";
    service->setAttachment(8, QStringLiteral("2"), junk);
    AttachmentPreviewPage *bad = open(8, attachmentOf("2", "broken.png", "image/png"));
    // hasImage() would stay false here, so the wait is for the request to reach the service.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("attachment/8")) == 1; }));
    pumpEvents();
    EXPECT_EQ(bodyState(bad), QStringLiteral("image-fallback"));
}

// Starts the download control directly and follows it to the saved file. The bytes need not be a
// picture, since they are written as they come.
TEST_F(PreviewTest, TheDownloadControlSavesWithoutAck) {
    FakeMailAttachment a;
    a.bytes = "DATA";
    // Keeps the download running while busy() is checked.
    a.delay = 100ms;
    service->setAttachment(7, QStringLiteral("2"), a);
    AttachmentPreviewPage *page = open(7, attachmentOf("2", "photo.png", "image/png"));
    auto *control = page->findChild<DownloadAction *>(QStringLiteral("ormail-preview-download"));
    ASSERT_TRUE(control);
    const QString target = dir.filePath(QStringLiteral("p.png"));
    fileDialog.savePaths = {target};
    // The task runs up to its first suspension inside this call, so busy() can be checked right
    // after it.
    framework::detach(control->_run());
    EXPECT_TRUE(control->busy());
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Saved: p.png"); }));
    EXPECT_FALSE(control->busy());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("DATA"));
    // The page fetches the same attachment for display with inline=1, so the list holds more than
    // this request. The entry must match in full, which shows that the download adds no further
    // parameter.
    EXPECT_TRUE(attachmentRequests().contains(QStringLiteral("attachment/7?folder=INBOX&part=2&filename=photo.png")));
}

} // namespace
} // namespace ormail_kit::test
