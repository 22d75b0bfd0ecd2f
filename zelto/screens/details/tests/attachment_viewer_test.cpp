// The attachment viewer against the fake chat server, offscreen: the body of
// each kind, the PDF check on a cached and on a local file, the reader's
// refusal, the four actions with recording platform fakes, the message
// actions, and fetches that end after the viewer closed.
#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/attachment_viewer_state.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/details/detail_views.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/local_attachment_preview.h"
#include "zelto/widgets/pdf_document_view.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/fake_audio.h"
#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"
#include "testing/fake_video.h"
#include "testing/pdf_fixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Encodes a one-colour PNG in memory, so the tests need no picture files. The buffer writes
// straight into `bytes` and has to be open for writing before the image is saved to it.
QByteArray pngBytes(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(0x0E, 0xA5, 0xE9));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A file that cannot be opened reads as empty, so a comparison with the expected bytes fails like
// any other mismatch.
QByteArray contentsOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test registers answers with `serve`, puts a viewer on the navigator with `open`, and then
// looks up its widgets by object name. The platform fakes are members, so they outlive the window,
// which TearDown destroys first; what the viewer hands to the platform is read back from their
// recorded calls.
class AttachmentViewerTest : public ApiFixture {
protected:
    // The paths root, the language and the downloads directory are shared by the whole process.
    // Each is pointed at a value for this test before a viewer opens, and TearDown sets them
    // again.
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        lang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 900, 700);
        nav->makeRoot();
        host = new framework::ToastHost(window.get());
        // A page below the viewer, so that popping the viewer leaves the navigator with something
        // to show. The push is a task the test does not wait for, hence the detach.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
        savedDir = AttachmentDownload::downloadsDir;
        downloads = dir.filePath(QStringLiteral("Downloads"));
        // The lambda holds `this` and reads `downloads` at each call, so it must be replaced
        // before the fixture is destroyed; TearDown puts the saved function back.
        AttachmentDownload::downloadsDir = [this] { return std::optional<QString>(downloads); };
        pumpEvents();
    }
    void TearDown() override {
        // The navigator, the toast host and the pages go with the window, so `nav` and `host` must
        // not be used after this. The events pumped next let pending deletions and answers finish
        // while the test's settings still hold.
        window.reset();
        pumpEvents();
        AttachmentDownload::downloadsDir = savedDir;
        AppLang::code().set(lang);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }

    // Registers a GET answer with status 200 and returns its full address. The base already ends
    // in a slash, so the leading one of `path` is dropped: "/f/x.zip" is appended as "f/x.zip".
    // Calling it again for the same path makes later requests get the new answer, which the retry
    // test relies on. An answer with a delay is let through by `advance`.
    QString serve(const QString &path, const QByteArray &bytes, const QByteArray &type = "application/octet-stream",
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        FakeResponse r = FakeResponse::text(bytes, 200, type);
        r.delay = delay;
        chatServer.on("GET", path, std::move(r));
        return baseOf(chatServer, "localhost") + path.mid(1);
    }
    // Counts every request for exactly this path since the test began, not since the last opening.
    // A loop that wants a fresh count therefore needs a path of its own per pass.
    int fetchesOf(const QString &path) const {
        int n = 0;
        for (const RecordedRequest &r : chatServer.requests()) n += r.path == path ? 1 : 0;
        return n;
    }
    // Pushes a viewer and lets its first events run. The navigator owns it, so the pointer is good
    // only until the page is popped and events are pumped. Local paths are refused unless the
    // caller passes `OwnPending`, so a test that reads a file from disk has to ask for it.
    AttachmentViewerScreen *open(const QString &url, const QString &name, const QString &mime = {},
                                 std::function<void()> actions = {}, const QString &preview = {},
                                 LocalFile local = LocalFile::Refused) {
        auto *viewer = new AttachmentViewerScreen(url, name, mime, std::move(actions), preview, local);
        framework::detach(nav->push(viewer, QStringLiteral("attachment")));
        pumpEvents();
        return viewer;
    }
    // The first visible match below `root`, or null. Visibility is judged relative to `root`, and
    // hidden widgets are passed over because a viewer may hold several of the same name, such as a
    // body that has been replaced.
    template <typename T = QWidget>
    static T *shown(QWidget *root, const char *name) {
        for (T *w : root->findChildren<T *>(QLatin1String(name)))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    // Empty when no error box is visible, so waiting for a text that is not empty also waits for
    // the box to appear.
    static QString errorOf(QWidget *root) {
        auto *box = shown<ErrorBox>(root, "error-box");
        return box ? box->text() : QString();
    }
    // Finds hidden and disabled buttons too; null means the bar was built without that button.
    static IconBtn *barButton(AttachmentViewerScreen *v, const char *name) { return v->findChild<IconBtn *>(QLatin1String(name)); }

    QString lang;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    std::function<std::optional<QString>()> savedDir;
    QString downloads;
    testing_support::FakeLauncher launcher;
    testing_support::FakeShare share{true};
    testing_support::ScriptedFileDialog dialog;
};

// One row per kind of body. Besides the body's object name, the loop checks what it costs: a photo
// is fetched once, while a spreadsheet and a drawing are not fetched at all just to be shown.
TEST_F(AttachmentViewerTest, EachKindShowsItsBody) {
    // Both players are faked before the first viewer opens and stay until the last one has closed.
    testing_support::FakeVideo video;
    testing_support::FakeAudio audio;
    struct Case {
        const char *path, *name, *mime, *preview;
        QByteArray bytes;
        const char *subtitle, *body;
        // Opaque ARGB, as QColor::rgba() returns it. Only the photo expects the dark page; the
        // other kinds share one light colour.
        QRgb background;
    };
    const Case cases[] = {
        {"/f/photo.png", "photo.png", "", "", pngBytes({640, 480}), "Image", "viewer-zoom", 0xFF0F172A},
        {"/f/quote.pdf", "quote.pdf", "", "", testing_support::makePdf(2), "PDF document", "viewer-pdf", 0xFFF1F5F9},
        {"/f/clip.mp4", "clip.mp4", "video/mp4", "", QByteArray("video"), "Video", "local-preview-video", 0xFFF1F5F9},
        {"/f/memo.m4a", "memo.m4a", "", "", QByteArray("audio"), "Audio", "local-preview-audio", 0xFFF1F5F9},
        {"/f/budget.xlsx", "budget.xlsx", "", "", QByteArray("sheet"), "Attachment", "viewer-file-panel", 0xFFF1F5F9},
        {"/f/plan.dxf", "plan.dxf", "image/vnd.dxf", "/p/plan.png", QByteArray("0\nEOF\n"), "Attachment", "viewer-cad-preview",
         0xFFF1F5F9},
    };
    // The drawing's preview has a path of its own, so loading it leaves the count for
    // "/f/plan.dxf" at zero.
    serve(QStringLiteral("/p/plan.png"), pngBytes({1280, 800}), "image/png");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = serve(QLatin1String(c.path), c.bytes, "application/octet-stream");
        AttachmentViewerScreen *v = open(url, QLatin1String(c.name), QLatin1String(c.mime), {}, QLatin1String(c.preview));
        EXPECT_EQ(v->appBar()->title(), QLatin1String(c.name));
        EXPECT_EQ(v->appBar()->subtitle(), QLatin1String(c.subtitle));
        EXPECT_EQ(v->palette().color(QPalette::Window).rgba(), c.background);
        const QImage bar = v->appBar()->grab().toImage();
        // Matters most on the photo row: the page colour 0x0F172A has a grey value of about 23, so
        // a bar that took over the page's background would fall far below 200.
        EXPECT_GT(qGray(bar.pixel(bar.width() / 2, 2)), 200) << "the dark title needs a light bar";
        // ASSERT and not EXPECT, because the blocks below use the body's pointer without another
        // check.
        ASSERT_TRUE(pumpUntil([&] { return shown(v, c.body) != nullptr; })) << "body " << c.body;
        if (std::string(c.body) == "viewer-zoom") {
            auto *zoom = shown<PanZoomImage>(v, "viewer-zoom");
            ASSERT_TRUE(pumpUntil([&] { return zoom->hasPicture(); }));
            EXPECT_EQ(zoom->maxScale(), 6);
            // A request far past the limit: 20 must end at the maximum of 6, not be ignored or
            // taken as it is.
            zoom->zoomTo(20, zoom->rect().center());
            EXPECT_EQ(zoom->scale(), 6);
            EXPECT_EQ(fetchesOf(QLatin1String(c.path)), 1) << "the picture loads through the image view";
        }
        if (std::string(c.body) == "viewer-cad-preview") {
            auto *zoom = shown<PanZoomImage>(v, "viewer-cad-preview");
            ASSERT_TRUE(pumpUntil([&] { return zoom->hasPicture(); }));
            // A drawing may be enlarged further than a photo, 8 times against 6.
            EXPECT_EQ(zoom->maxScale(), 8);
            EXPECT_EQ(fetchesOf(QLatin1String(c.path)), 0) << "the drawing itself is not fetched to be shown";
        }
        if (std::string(c.body) == "viewer-pdf") {
            // The view is visible before its document has been read, so readiness needs a wait of
            // its own.
            EXPECT_TRUE(pumpUntil([&] { return shown<PdfDocumentView>(v, "viewer-pdf")->ready(); }));
        }
        if (std::string(c.body) == "viewer-file-panel") {
            auto *ext = shown<QLabel>(v, "viewer-file-ext");
            ASSERT_TRUE(ext);
            EXPECT_EQ(ext->text(), QStringLiteral("Extension: .XLSX"));
            EXPECT_EQ(fetchesOf(QLatin1String(c.path)), 0) << "a file panel fetches only for an action";
        }
        // The lookup would also find a hidden button, so this shows that none was made.
        EXPECT_FALSE(barButton(v, "viewer-actions")) << "no message actions were given";
        // The page goes before the next row, so two viewers never compete for the same checks.
        nav->pop();
        pumpEvents();
    }
}

// A cached copy that is not a PDF is deleted and "Try again" fetches it anew;
// the user's own file fails the same check but stays on disk.
TEST_F(AttachmentViewerTest, TheSignatureCheckOnACachedAndOnALocalFile) {
    // An HTML page with status 200: the fetch itself succeeds, and only the check of the bytes can
    // turn it down.
    const QString url = serve(QStringLiteral("/f/broken.pdf"), "<html>Not found</html>", "text/html");
    AttachmentViewerScreen *v = open(url, QStringLiteral("broken.pdf"));
    ASSERT_TRUE(pumpUntil([&] { return !errorOf(v).isEmpty(); }));
    EXPECT_EQ(errorOf(v), QStringLiteral("The file received is not a valid PDF."));
    EXPECT_FALSE(AttachmentFiles::cached(url, QStringLiteral("broken.pdf"))) << "the cached copy is gone";
    // The state has to forget the path along with the file, or a later action would start from a
    // copy that no longer exists.
    EXPECT_FALSE(v->state()->localFile());
    // The same address now answers with a real PDF. It is registered before the click, since the
    // retry sends its request from there.
    serve(QStringLiteral("/f/broken.pdf"), testing_support::makePdf(1), "application/pdf");
    auto *retry = shown<QPushButton>(v, "viewer-retry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(pumpUntil([&] { return shown<PdfDocumentView>(v, "viewer-pdf") != nullptr; }));
    // The refused fetch and the retry. A count of 1 would mean the bad copy had been used again.
    EXPECT_EQ(fetchesOf(QStringLiteral("/f/broken.pdf")), 2);
    nav->pop();

    const QString own = dir.filePath(QStringLiteral("notes.pdf"));
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a PDF");
    // Closed before the viewer opens it, so that the bytes are on disk and not still in the write
    // buffer.
    f.close();
    v = open(own, QString(), {}, {}, {}, LocalFile::OwnPending);
    ASSERT_TRUE(pumpUntil([&] { return !errorOf(v).isEmpty(); }));
    EXPECT_EQ(errorOf(v), QStringLiteral("The file received is not a valid PDF."));
    EXPECT_TRUE(QFileInfo::exists(own)) << "the user's own file is never deleted";
}

// The reader refuses a file that only looks like a PDF: the cached copy goes,
// the user's own stays; the reason is shown in short.
TEST_F(AttachmentViewerTest, AReaderRefusalForgetsTheCopy) {
    // It starts with "%PDF-", so it gets past the signature check and the refusal has to come from
    // the reader itself. That is why the error expected here differs from the one for the HTML
    // page.
    const QByteArray junk = "%PDF-1.7\nnot really a document\n";
    const QString url = serve(QStringLiteral("/f/junk.pdf"), junk, "application/pdf");
    AttachmentViewerScreen *v = open(url, QStringLiteral("junk.pdf"));
    ASSERT_TRUE(pumpUntil([&] { return !errorOf(v).isEmpty(); }));
    // Only the two ends of the sentence are compared; the reason between the brackets is the
    // reader's own wording.
    EXPECT_TRUE(errorOf(v).startsWith(QStringLiteral("Could not open this PDF here ("))) << errorOf(v).toStdString();
    EXPECT_TRUE(errorOf(v).endsWith(QStringLiteral(").")));
    EXPECT_FALSE(v->state()->localFile());
    // Waited for and not checked at once, as the copy may be removed a little after the error is
    // shown.
    EXPECT_TRUE(pumpUntil([&] { return !AttachmentFiles::cached(url, QStringLiteral("junk.pdf")); }));
    EXPECT_TRUE(shown<QPushButton>(v, "viewer-retry"));
    nav->pop();

    const QString own = dir.filePath(QStringLiteral("own.pdf"));
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    v = open(QStringLiteral("file://") + own, QStringLiteral("own.pdf"), {}, {}, {}, LocalFile::OwnPending);
    ASSERT_TRUE(pumpUntil([&] { return !errorOf(v).isEmpty(); }));
    // Nothing signals that a file was left alone, so events run first to give a mistaken deletion
    // the time to happen.
    pumpEvents();
    EXPECT_TRUE(QFileInfo::exists(own));
}

// An address that looks like a path of this machine, from anyone but the
// user's own outbox, names no file here.
TEST_F(AttachmentViewerTest, ALocalPathFromElsewhereIsNeverRead) {
    // A real, readable picture, so a missing image can only come from the refusal. The last lines
    // of the test open the same path as the user's own and expect the picture, which proves the
    // file was good.
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes({8, 8}));
    f.close();
    AttachmentViewerScreen *v = open(secret, QStringLiteral("secret.png"));
    ASSERT_TRUE(pumpUntil([&] { return shown(v, "viewer-image-failed") != nullptr; }));
    EXPECT_FALSE(shown<PanZoomImage>(v, "viewer-zoom")->hasPicture());
    // The refusal has to hold for actions as well as for showing: sharing ends in a toast, and
    // nothing reaches the platform's share.
    barButton(v, "viewer-share")->click();
    ASSERT_TRUE(pumpUntil([&] { return host->isShowing(); }));
    EXPECT_EQ(host->currentText(), QStringLiteral("Could not download the file. Local file not found."));
    EXPECT_TRUE(share.files.isEmpty());
    nav->pop();

    v = open(secret, QStringLiteral("secret.png"), {}, {}, {}, LocalFile::OwnPending);
    EXPECT_TRUE(pumpUntil([&] { return shown<PanZoomImage>(v, "viewer-zoom")->hasPicture(); }));
}

// The order matters: the download makes the only fetch, and saving, sharing and opening all work
// from the copy it left. The colon in "a:b.docx" checks the cleaned name as well, which must be
// "a_b.docx" in the downloads directory, in the save dialog and in the share.
TEST_F(AttachmentViewerTest, TheFourActionsOnOneLocalCopy) {
    const QString url = serve(QStringLiteral("/f/a:b.docx"), "DOCX BYTES");
    AttachmentViewerScreen *v = open(url, QStringLiteral("a:b.docx"));
    barButton(v, "viewer-download")->click();
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("a_b.docx"))); }));
    EXPECT_EQ(contentsOf(QDir(downloads).filePath(QStringLiteral("a_b.docx"))), QByteArray("DOCX BYTES"));

    const QString chosen = dir.filePath(QStringLiteral("chosen.docx"));
    // The scripted dialog needs its answer before the click that opens it.
    dialog.savePaths = {chosen};
    barButton(v, "viewer-save-as")->click();
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(chosen); }));
    // The outer brackets keep the macro from splitting its argument at the commas inside the
    // template and the braces.
    EXPECT_EQ(dialog.saveAsked, (QList<QPair<QString, QString>>{{QStringLiteral("Save as"), QStringLiteral("a_b.docx")}}));

    IconBtn *shareButton = barButton(v, "viewer-share");
    shareButton->click();
    ASSERT_TRUE(pumpUntil([&] { return !share.files.isEmpty(); }));
    // The share gets the viewer's own local copy, not the file in the downloads directory or the
    // one saved under a chosen name.
    EXPECT_EQ(share.files[0].path, *v->state()->localFile());
    EXPECT_EQ(share.files[0].mime, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    EXPECT_EQ(share.files[0].name, QStringLiteral("a_b.docx"));
    // The anchor is the pressed button's rectangle in screen coordinates, 36 by 36, so a share
    // popup can be placed beside it.
    EXPECT_EQ(share.files[0].anchor, QRect(shareButton->mapToGlobal(QPoint(0, 0)), QSize(36, 36)));

    barButton(v, "viewer-open")->click();
    ASSERT_TRUE(pumpUntil([&] { return !launcher.calls.isEmpty(); }));
    // The path is compared in its encoded form, since characters such as spaces are escaped in the
    // address given to the launcher.
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(*v->state()->localFile()).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(fetchesOf(QStringLiteral("/f/a:b.docx")), 1) << "one fetch serves every action";

    // The file panel's buttons do the same; a refusal to open says no app opens it.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    // This click comes from the panel and not from the bar, so it also checks that both lead to
    // the same action.
    shown<QPushButton>(v, "viewer-file-open")->click();
    ASSERT_TRUE(pumpUntil([&] { return host->isShowing(); }));
    EXPECT_EQ(host->currentText(), QStringLiteral("No app on this device can open this file type"));
}

// While a fetch runs every action is off and a second press does nothing:
// one request, whether the server answers later or at once.
TEST_F(AttachmentViewerTest, PressingShareTwiceStartsOneFetch) {
    // With 2000 ms the fetch stays under way long enough to look at the busy state; with 0 the
    // answer comes at once, and the kept copy is tested instead.
    for (const int delayMs : {2000, 0}) {
        SCOPED_TRACE(delayMs);
        // A path per pass, so the second pass does not find the first one's copy or requests.
        const QString path = QStringLiteral("/f/twice-%1.zip").arg(delayMs);
        const QString url = serve(path, "ZIP", "application/zip", std::chrono::milliseconds(delayMs));
        // The share fake lives through both passes, so its record is emptied before each.
        share.files.clear();
        AttachmentViewerScreen *v = open(url, QStringLiteral("twice.zip"));
        auto *shareButton = shown<QPushButton>(v, "viewer-file-share");
        shareButton->click();
        if (delayMs > 0) {
            // The request must have reached the server before the time is advanced below, as its
            // delay belongs to that answer.
            ASSERT_TRUE(pumpUntil([&] { return fetchesOf(path) == 1; }));
            EXPECT_TRUE(v->state()->busy());
            EXPECT_FALSE(barButton(v, "viewer-share")->isEnabled());
            EXPECT_FALSE(shareButton->isEnabled());
            EXPECT_TRUE(v->findChild<ProgressRing *>(QStringLiteral("viewer-busy"))->isVisibleTo(v));
            // Calls the state directly, past the disabled buttons: the state itself must refuse a
            // second action, not just the widgets.
            v->state()->share(std::nullopt);  // ignored while busy
            advance(std::chrono::milliseconds(delayMs));
        }
        ASSERT_TRUE(pumpUntil([&] { return !share.files.isEmpty(); }));
        // Gives a second share that was wrongly queued the chance to show up before the shares are
        // counted.
        pumpEvents();
        EXPECT_EQ(share.files.size(), 1);
        EXPECT_EQ(fetchesOf(path), 1);
        EXPECT_FALSE(v->state()->busy());
        EXPECT_TRUE(barButton(v, "viewer-share")->isEnabled());
        if (delayMs == 0) {
            shareButton->click();  // the copy is kept: no second fetch
            ASSERT_TRUE(pumpUntil([&] { return share.files.size() == 2; }));
            EXPECT_EQ(fetchesOf(path), 1);
        }
        nav->pop();
        pumpEvents();
    }
}

// The same 403 by two routes. A PDF is fetched on opening, so its error takes the place of the
// body; a text file is fetched only for an action, so its error goes to a toast, where the same
// sentence follows the download prefix.
TEST_F(AttachmentViewerTest, AFailedFetchEndsInTheDownloadToast) {
    chatServer.on("GET", QStringLiteral("/f/locked.pdf"), FakeResponse::json(Json{{"error", "forbidden"}}, 403));
    chatServer.on("GET", QStringLiteral("/f/locked.txt"), FakeResponse::json(Json{{"error", "forbidden"}}, 403));
    const QString base = baseOf(chatServer, "localhost");
    AttachmentViewerScreen *v = open(base + QStringLiteral("f/locked.pdf"), QStringLiteral("locked.pdf"));
    ASSERT_TRUE(pumpUntil([&] { return !errorOf(v).isEmpty(); }));
    EXPECT_EQ(errorOf(v), QStringLiteral("You do not have access to this file."));
    nav->pop();
    v = open(base + QStringLiteral("f/locked.txt"), QStringLiteral("locked.txt"));
    barButton(v, "viewer-download")->click();
    ASSERT_TRUE(pumpUntil([&] { return host->isShowing(); }));
    EXPECT_EQ(host->currentText(), QStringLiteral("Could not download the file. You do not have access to this file."));
    // A failure has to end the busy state too, or the actions would stay off and the user could
    // not try again.
    EXPECT_FALSE(v->state()->busy());
    EXPECT_TRUE(barButton(v, "viewer-download")->isEnabled());
    // Nothing may be left under the final name, where it would pass for a finished download.
    EXPECT_FALSE(QDir(downloads).exists(QStringLiteral("locked.txt")));
}

// A second opening finds the copy already fetched, so the player's body is
// ready at once: it is shown once, not a second time over the first.
TEST_F(AttachmentViewerTest, MediaAlreadyFetchedShowsOnePlayer) {
    testing_support::FakeVideo video;
    testing_support::FakeAudio audio;
    // `body` is a structured binding that the lambda below captures by reference, which the
    // language allows from C++20 on.
    for (const auto &[path, name, body] : {std::tuple{"/f/memo.m4a", "memo.m4a", "local-preview-audio"},
                                           std::tuple{"/f/clip.mp4", "clip.mp4", "local-preview-video"}}) {
        SCOPED_TRACE(name);
        const QString url = serve(QLatin1String(path), QByteArray("media"), "application/octet-stream");
        // The first opening fetches the file and the second finds the copy. The address is the
        // same in both, so the count of one request covers the two together.
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            AttachmentViewerScreen *v = open(url, QLatin1String(name));
            ASSERT_TRUE(pumpUntil([&] { return shown(v, body) != nullptr; }));
            // A second player would be added after the first one is visible, so the count waits
            // for the remaining events.
            pumpEvents();
            int players = 0;
            // Only visible widgets count. The container and the player's body inside it are
            // counted separately, so a doubled body within a single container is noticed as well.
            for (QWidget *w : v->findChildren<QWidget *>(QStringLiteral("viewer-media"))) players += w->isVisibleTo(v) ? 1 : 0;
            EXPECT_EQ(players, 1);
            int bodies = 0;
            for (QWidget *w : v->findChildren<QWidget *>(QLatin1String(body))) bodies += w->isVisibleTo(v) ? 1 : 0;
            EXPECT_EQ(bodies, 1);
            EXPECT_EQ(fetchesOf(QLatin1String(path)), 1) << "the second opening uses the copy";
            nav->pop();
            pumpEvents();
        }
    }
}

// The player's fetch fails, or the player cannot open the file: the file panel.
TEST_F(AttachmentViewerTest, MediaThatCannotPlayShowsTheFilePanel) {
    testing_support::FakeVideo video;
    // Set before the viewer opens, because it applies to the player made next. The fetch of the
    // file succeeds here; only the player fails.
    video.next.failOpen = true;
    const QString url = serve(QStringLiteral("/f/walk.mov"), "MOV");
    AttachmentViewerScreen *v = open(url, QStringLiteral("walk.mov"));
    // The player's container comes first and the panel later, so the two waits also check the
    // order.
    ASSERT_TRUE(pumpUntil([&] { return shown(v, "viewer-media") != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return shown(v, "viewer-file-panel") != nullptr; }));
    nav->pop();
    // The other way to fail: the server has no such file, so the player never gets anything to
    // open. The outcome must be the same panel, with the state marked as failed and no error box.
    chatServer.on("GET", QStringLiteral("/f/gone.mp3"), FakeResponse::text("", 404));
    v = open(baseOf(chatServer, "localhost") + QStringLiteral("f/gone.mp3"), QStringLiteral("gone.mp3"));
    ASSERT_TRUE(pumpUntil([&] { return shown(v, "viewer-file-panel") != nullptr; }));
    EXPECT_EQ(errorOf(v), QString()) << "a failed player fetch shows no error";
    EXPECT_EQ(v->state()->media(), AttachmentViewerState::Media::Failed);
}

// Answers that arrive after the viewer closed change nothing and show nothing.
TEST_F(AttachmentViewerTest, ALateFetchAfterTheViewerClosed) {
    testing_support::FakeAudio audio;
    // Three different starts of a fetch: the PDF on opening, the audio for its player, and the
    // archive only once an action is pressed, hence the extra click for "late.zip".
    for (const char *name : {"late.pdf", "late.zip", "late.ogg"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral("/f/") + QLatin1String(name);
        const QString url = serve(path, QByteArray("%PDF-1.4 late"), "application/octet-stream", std::chrono::milliseconds(5000));
        AttachmentViewerScreen *v = open(url, QLatin1String(name));
        if (QLatin1String(name) == QLatin1String("late.zip")) barButton(v, "viewer-open")->click();
        // The viewer may close only after the request is out; otherwise there would be no late
        // answer to test.
        ASSERT_TRUE(pumpUntil([&] { return fetchesOf(path) == 1; }));
        // It turns null when the page is deleted, so the test can prove the viewer is really gone
        // before the answer comes; `v` itself must not be used after that.
        QPointer<AttachmentViewerScreen> gone(v);
        nav->pop();
        pumpEvents();  // the popped page is deleted later
        ASSERT_TRUE(gone.isNull());
        advance(std::chrono::milliseconds(5000));
        // The fetch outlives its viewer and still stores the copy. Waiting for that shows that the
        // answer has arrived, without which the silence checked below would prove nothing.
        ASSERT_TRUE(pumpUntil([&] { return AttachmentFiles::cached(url, QLatin1String(name)).has_value(); }));
        pumpEvents();
        EXPECT_FALSE(host->isShowing());
        EXPECT_TRUE(launcher.calls.isEmpty()) << "no action runs for a closed viewer";
    }
}

// `runs` adds up over the whole test: the bar button makes it 1, the context menu 2 and the long
// press 3, and a press that moves away must leave it at 3.
TEST_F(AttachmentViewerTest, RightClickAndLongPressRunTheMessageActions) {
    int runs = 0;
    const QString url = serve(QStringLiteral("/f/x.zip"), "ZIP");
    AttachmentViewerScreen *v = open(url, QStringLiteral("x.zip"), {}, [&] { ++runs; });
    ASSERT_TRUE(barButton(v, "viewer-actions"));
    EXPECT_EQ(barButton(v, "viewer-actions")->toolTip(), QStringLiteral("Message actions"));
    barButton(v, "viewer-actions")->click();
    EXPECT_EQ(runs, 1);
    // The events go to a label deep inside the body, so the viewer has to notice gestures on its
    // children, not just on its own empty area.
    QWidget *name = shown(v, "viewer-file-name");
    ASSERT_TRUE(name);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), name->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(name, &menu);
    EXPECT_EQ(runs, 2);
    QTest::mousePress(name, Qt::LeftButton, {}, QPoint(4, 4));
    // The action runs while the button is still held, once the time is up, and does not wait for
    // the release.
    advance(AttachmentViewerScreen::kLongPress);
    EXPECT_EQ(runs, 3);
    // This release ends a press that has already run the actions, so it must not run them again.
    QTest::mouseRelease(name, Qt::LeftButton, {}, QPoint(4, 4));
    // A press that moves away is no long press.
    QTest::mousePress(name, Qt::LeftButton, {}, QPoint(4, 4));
    // A move carries no button of its own but lists the left one as held, as in a real drag. It
    // goes from x 4 to x 40, and those 36 pixels are enough to call off the long press.
    QMouseEvent away(QEvent::MouseMove, QPointF(40, 4), name->mapToGlobal(QPointF(40, 4)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(name, &away);
    advance(AttachmentViewerScreen::kLongPress);
    QTest::mouseRelease(name, Qt::LeftButton, {}, QPoint(40, 4));
    // Unchanged since the first long press: neither the releases nor the press that moved away
    // added a run.
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace zelto::test
