/*
 * Checks the document viewer in two ways: its static rules, zoom maths and picture decoding are
 * called directly, and the whole screen is run on a navigator against a local HTTP server that
 * plays the back office. A screen test first gives the server a document and, where needed, a
 * fault such as a stall, a cut or a scripted status, then opens a viewer and pumps events until it
 * has a file or an error. After that it compares the labels, the cache files, the recorded
 * requests and what the fake launcher and share received. The language and the paths root are
 * process-wide, so the fixture sets them for each test and puts them back once the window is gone.
 */
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/document_viewer_views.h"

#include "zelto/api/document_cache.h"
#include "zelto/core/format.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/pdf_document_view.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"
#include "testing/pdf_fixtures.h"
#include "testing/ranged_file_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::RangedFileServer;
using testing_support::pumpEvents;

// Gives repeatable letters from 'a' to 'w': offsets 0 to 4 give a, h, o, v, f. The i / 251 term
// shifts the pattern by one every 251 bytes, so it does not simply repeat every 23, and a download
// resumed at a wrong offset is very likely to differ from the original.
QByteArray viewerBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) b[i] = static_cast<char>('a' + (i * 7 + i / 251) % 23);
    return b;
}

// Encodes a one-colour picture in memory. The buffer writes straight into `bytes`, so the result
// is complete as soon as save() returns.
QByteArray viewerPicture(QSize size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x05, 0x96, 0x69));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Makes the parent folders first, because the cache path of a fresh test root may not exist yet.
// The file is closed and flushed when `f` goes out of scope, so a caller can read it back right
// away.
bool writeViewerFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---- the file's kind, and which files are never opened

TEST(DocumentViewerKindsTest, TheServersKindWinsThenExtensionThenMime) {
    // The extension is the given one, else what follows the last dot of the name, in lower case
    // either way: "a.b.STEP" gives "step". A viewer named by the server beats both extension and
    // MIME type, so "pdf" stands even for a dwg, which still counts as CAD; with no hint at all
    // the kind is "file".
    struct Case {
        const char *viewer, *ext, *name, *mime;
        const char *wantExt, *wantViewer;
        bool cad;
    } cases[] = {
        {"pdf", "", "plan.dwg", "", "dwg", "pdf", true},
        {"", "", "plan.dwg", "", "dwg", "file", true},
        {"", "PNG", "x", "", "png", "image", false},
        {"", "", "Photo.JPEG", "", "jpeg", "image", false},
        {"", "", "README", "", "", "file", false},
        {"", "tif", "scan.tif", "image/tiff", "tif", "image", false},
        {"", "", "quote", "application/pdf", "", "pdf", false},
        {"", "", "a.b.STEP", "", "step", "file", true},
        {"", "heic", "", "", "heic", "image", false},
        {"image", "pdf", "a.pdf", "application/pdf", "pdf", "image", false},
    };
    for (const Case &c : cases) {
        // The derived extension feeds the two checks below, so a wrong one shows up as several
        // failures for the same case.
        const QString ext = DocumentViewerScreen::fileExt(QString::fromUtf8(c.ext), QString::fromUtf8(c.name));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ext, QString::fromUtf8(c.wantExt));
        EXPECT_EQ(DocumentViewerScreen::isCadExt(ext), c.cad);
        EXPECT_EQ(DocumentViewerScreen::effectiveViewer(QString::fromUtf8(c.viewer), ext, QString::fromUtf8(c.mime)),
                  QString::fromUtf8(c.wantViewer));
    }
}

// Two separate grounds for refusal are covered: the extension, whatever its case, and the file on
// disk. The first part passes an empty path so that the extension alone decides; the second passes
// an empty extension so that the file alone does.
TEST(DocumentViewerKindsTest, ProgramsScriptsAndShortcutsAreNeverOpened) {
    struct Case {
        const char *ext;
        bool refused;
    } cases[] = {{"exe", true}, {"BAT", true}, {"cmd", true}, {"js", true},   {"vbs", true},
                 {"ps1", true}, {"lnk", true}, {"msi", true}, {"scr", true},  {"sh", true},
                 {"pdf", false}, {"png", false}, {"dxf", false}, {"docx", false}, {"", false}};
    for (const Case &c : cases)
        EXPECT_EQ(DocumentViewerScreen::refusesOpening(QString(), QString::fromUtf8(c.ext)), c.refused) << c.ext;

    // By what the file is, whatever its name says: an executable file here.
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(writeViewerFile(tool, "#!/bin/sh\necho hi\n"));
    // A path with nothing behind it and no extension gives no ground to refuse.
    EXPECT_FALSE(DocumentViewerScreen::refusesOpening(dir.filePath(QStringLiteral("missing")), QString()));
    // The owner's execute permission makes this an executable although "report" has no extension
    // to give it away.
    QFile(tool).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(DocumentViewerScreen::refusesOpening(tool, QString()));
}

// ---- zoom maths and decoding

TEST(DocumentZoomTest, DoubleClickTargetsAndTheirInterpolation) {
    // A double click zooms in up to a scale of 1.15 and goes back to identity from 1.2 on, so a
    // view that is barely zoomed still zooms in.
    const QPointF p(100, 40);
    struct Case {
        double scale;
        bool zoomsIn;
    } cases[] = {{1.0, true}, {1.1, true}, {1.15, true}, {1.2, false}, {8.0, false}};
    for (const Case &c : cases) {
        const QTransform from = QTransform::fromScale(c.scale, c.scale);
        const QTransform to = docZoomToggleTarget(from, p);
        SCOPED_TRACE(c.scale);
        if (c.zoomsIn) {
            // The target is 2.5 itself, not 2.5 times the current scale: starting from 1.0, 1.1 or
            // 1.15 gives the same transform. Keeping (100, 40) fixed needs an offset of 100 - 250
            // = -150 across and 40 - 100 = -60 down.
            EXPECT_DOUBLE_EQ(docMaxAxisScale(to), 2.5);
            EXPECT_EQ(to.map(p), p);  // the clicked point stays put
            // Ten units right of the fixed point become 25: 110 * 2.5 - 150 = 125.
            EXPECT_EQ(to.map(QPointF(110, 40)), QPointF(125, 40));
        } else {
            EXPECT_TRUE(to.isIdentity());
        }
    }
    const QTransform zoomed = docZoomToggleTarget(QTransform(), p);
    const QTransform half = docLerpTransform(QTransform(), zoomed, 0.5);
    // Scale and offset both move linearly: halfway from 1 to 2.5 is 1.75, and the offset across is
    // -75, half of -150.
    EXPECT_DOUBLE_EQ(docMaxAxisScale(half), 1.75);
    EXPECT_DOUBLE_EQ(half.dx(), zoomed.dx() / 2);
    // At 1.0 the result must be the target itself, not something near it; the identity check after
    // zooming out again depends on that.
    EXPECT_EQ(docLerpTransform(QTransform(), zoomed, 1.0), zoomed);
    EXPECT_TRUE(docLerpTransform(zoomed, QTransform(), 1.0).isIdentity());
}

TEST(DocumentZoomTest, PicturesDecodeWithinTheCaps) {
    // The decode width is three times the physical width, held between 1 and 8192: 400 * 1 * 3 =
    // 1200, while 2000 * 2 * 3 = 12000 is cut to 8192. A view without a width yet still asks for
    // one pixel instead of none.
    struct WidthCase {
        double logical, ratio;
        int want;
    } widths[] = {{400, 1, 1200}, {1000, 2, 6000}, {2000, 2, 8192}, {0, 1, 1}, {0.2, 1, 1}};
    for (const WidthCase &c : widths) EXPECT_EQ(docDecodeWidth(c.logical, c.ratio), c.want) << c.logical;

    // The picture keeps its proportions and shrinks until it meets both the wanted width and the
    // height cap. For the strip the height decides: 8192 / 40000 * 1000 = 204.8, rounded to 205.
    struct SizeCase {
        QSize natural;
        int width;
        QSize want;
    } sizes[] = {
        {{6000, 4000}, 3000, {3000, 2000}},
        {{800, 600}, 3000, {800, 600}},        // never enlarged
        {{20000, 20000}, 8192, {8192, 8192}},  // square at the width cap
        {{1000, 40000}, 8192, {205, 8192}},    // a tall strip: the height is capped too
    };
    for (const SizeCase &c : sizes) EXPECT_EQ(docDecodeSize(c.natural, c.width), c.want);

    QTemporaryDir dir;
    // The same limits on real files, decoded for a width of 1200. The tall picture is already
    // narrower than that, so only the height cap shrinks it: 40 * 8192 / 9000 is about 36. The
    // broken file starts with JPEG's marker bytes but has no picture behind them.
    struct FileCase {
        const char *name;
        QByteArray bytes;
        QSize want;  // empty: a decode error
    } files[] = {
        {"wide.png", viewerPicture({3000, 200}, "PNG"), {1200, 80}},
        {"photo.jpg", viewerPicture({2400, 1600}, "JPEG"), {1200, 800}},
        {"tall.png", viewerPicture({40, 9000}, "PNG"), {36, 8192}},
        {"broken.jpg", QByteArray("\xFF\xD8\xFF garbage", 12), {}},
    };
    for (const FileCase &c : files) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeViewerFile(path, c.bytes));
        const DocPicture picture = decodeDocPicture(path, 1200);
        SCOPED_TRACE(c.name);
        // A decode gives either an image or an error text, never both and never neither.
        if (c.want.isEmpty()) {
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_FALSE(picture.error.isEmpty());
        } else {
            EXPECT_EQ(picture.image.size(), c.want);
            EXPECT_TRUE(picture.error.isEmpty());
        }
    }
}

// ---- the screen against the back office

class DocumentViewerTest : public ApiFixture {
protected:
    // The order matters: the language is saved before it is overwritten, and the server must be
    // running before its address can become the back office base. The paths root moves to a
    // temporary folder so that cached copies of one test cannot serve another. English is set
    // because the tests compare texts literally.
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        lang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ASSERT_TRUE(server.start());
        qputenv("ZELTO_REVAVE_BASE", server.url("/"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 900, 700);
        nav->makeRoot();
        host = new framework::ToastHost(window.get());
        // A page under the viewer, so that popping the viewer has somewhere to return to.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
        pumpEvents();
    }
    // The window goes first, taking the navigator, the toast host and any open viewer with it, so
    // no screen is alive when the language and the paths are put back. Transfers get time to end
    // before that too, since they write below the paths root.
    void TearDown() override {
        window.reset();
        pumpEvents();
        testing_support::pumpUntil([] { return DocumentCache::transfersRunning() == 0; });
        server.release();
        AppLang::code().set(lang);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }

    QString address(const char *path = "/api/mobile/file.php?kind=ticket&id=5&att=0") const {
        return QString::fromUtf8(server.url(path));
    }
    // Pushes a viewer and returns it at once, with the download still to come, so a caller can
    // check the first state before pumping events. The pointer dangles once the page has been
    // closed; a test that closes it has to hold a QPointer.
    DocumentViewerScreen *open(DocumentViewerScreen::Input input) {
        auto *viewer = new DocumentViewerScreen(std::move(input));
        // Connected before the push so that early changes are caught as well. Each body change
        // adds an entry, even one without new progress, so equal entries can follow each other.
        // The viewer is the context object, which ends the connection with it.
        QObject::connect(viewer, &DocumentViewerScreen::bodyChanged, viewer, [this, viewer] { reports << viewer->progress(); });
        framework::detach(nav->push(viewer, QStringLiteral("attachment")));
        return viewer;
    }
    bool waitFor(const std::function<bool()> &done) { return testing_support::pumpUntil(done); }
    // findChildren also returns hidden widgets, so the first one that is not hidden below `root`
    // is taken. isVisibleTo() does not require `root` itself to be on screen. Returns null when
    // there is none.
    template <typename T = QWidget>
    static T *shown(QWidget *root, const char *name) {
        for (T *w : root->findChildren<T *>(QLatin1String(name)))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    static QString textOf(QWidget *root, const char *name) {
        auto *label = shown<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Lists the Range headers in request order with neighbouring repeats merged. A request without
    // the header counts as an empty entry, so a full download followed by a resume gives two
    // entries.
    QList<QByteArray> ranges() const {
        QList<QByteArray> out;
        for (const auto &r : server.requests)
            if (out.isEmpty() || out.back() != r.header("range")) out << r.header("range");
        return out;
    }

    RangedFileServer server;
    QString lang;
    std::unique_ptr<QWidget> window;
    // Owned by `window` as its child, like `host`; both pointers are invalid after the window is
    // reset.
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    // Filled by every viewer that open() creates in a test, in the order the changes come.
    QList<DocProgress> reports;
    testing_support::FakeLauncher launcher;
    // Built with false: files are recorded but sharing reports that no share sheet exists, which
    // leads to the toast.
    testing_support::FakeShare share{false};
};

TEST_F(DocumentViewerTest, ACompleteCachedCopyShowsAtOnceWithoutARequest) {
    const QByteArray doc = testing_support::makePdf(3);
    // The copy is put at the very path the cache derives from this address and name; another name
    // in the input below could miss it.
    ASSERT_TRUE(writeViewerFile(DocumentCache::cacheFile(address(), QStringLiteral("Quote.pdf")), doc));
    auto *viewer = open({address(), QStringLiteral("Quote.pdf"), {}, {}, doc.size(), {}});
    ASSERT_TRUE(waitFor([&] { return viewer->file().has_value(); }));
    EXPECT_TRUE(server.requests.isEmpty());
    // The one report the cache gives for a complete copy.
    EXPECT_EQ(viewer->progress(), (DocProgress{doc.size(), doc.size()}));
    // Repeats are fine here, but a report of zero or partial progress would mean that a transfer
    // had started.
    for (const DocProgress &p : reports) EXPECT_EQ(p, (DocProgress{doc.size(), doc.size()}));
    auto *pdf = viewer->findChild<PdfDocumentView *>();
    ASSERT_NE(pdf, nullptr);
    // The PDF loads after the view exists, so the page count is only meaningful once it is ready.
    ASSERT_TRUE(waitFor([&] { return pdf->ready(); }));
    EXPECT_EQ(pdf->pageCount(), 3);
    EXPECT_TRUE(shown(viewer, "document-share") && shown(viewer, "document-open"));
    EXPECT_EQ(viewer->findChild<QAppBar *>()->subtitle(), formatBytes(doc.size()));
}

TEST_F(DocumentViewerTest, AFirstDownloadShowsItsProgressThenTheNoPreviewMessage) {
    const QByteArray doc = viewerBytes(300 * 1024);
    server.setDocument(doc);
    server.contentType = "application/octet-stream";
    // The answer stops past the first step until released, so the step's
    // report comes even where the rest would arrive in the same read.
    server.stallAfter = DocumentCache::kProgressStepBytes + 20 * 1024;
    auto *viewer = open({address(), QStringLiteral("plan.dxf"), {}, {}, doc.size(), {}});
    // No events have been pumped since open(), so this and the next check see the state before any
    // byte has arrived.
    EXPECT_FALSE(shown(viewer, "document-share"));  // not before the file is there
    EXPECT_EQ(textOf(viewer, "document-progress-text"), QStringLiteral("Downloading 0 B of %1").arg(formatBytes(doc.size())));
    // Both conditions are needed: the server may have stopped sending before the client has read
    // and reported what was sent.
    ASSERT_TRUE(waitFor([&] { return server.stalled() && viewer->progress().received >= DocumentCache::kProgressStepBytes; }));
    server.release();
    ASSERT_TRUE(waitFor([&] { return viewer->file().has_value(); }));
    // Releasing the stall lets the same answer go on, so no second request may appear.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("authorization"), QByteArray("Bearer tok-1"));
    // At the start, every 128 KiB and at the end.
    QList<qint64> received;
    // Drops the repeats that body changes without new progress leave in the list.
    for (const DocProgress &p : reports)
        if (received.isEmpty() || received.back() != p.received) received << p.received;
    ASSERT_GE(received.size(), 3);
    EXPECT_EQ(received.front(), 0);
    EXPECT_EQ(received.back(), doc.size());
    // The last gap is left out because the end is reported wherever it falls. With 300 KiB and
    // reports at 128 and 256 KiB, only 44 KiB would remain for it.
    for (qsizetype i = 1; i + 1 < received.size(); ++i)
        EXPECT_GE(received[i] - received[i - 1], DocumentCache::kProgressStepBytes);

    EXPECT_EQ(textOf(viewer, "document-message-title"), QStringLiteral("plan.dxf"));
    EXPECT_TRUE(textOf(viewer, "document-message-body").startsWith(QStringLiteral("CAD files (DXF) are not rendered")));
    // Sharing: the file, its type and the pressed control as the anchor;
    // no share sheet here gives the toast.
    auto *shareButton = shown<QPushButton>(viewer, "document-message-share");
    ASSERT_NE(shareButton, nullptr);
    QTest::mouseClick(shareButton, Qt::LeftButton);
    ASSERT_EQ(share.files.size(), 1);
    EXPECT_EQ(share.files[0].path, *viewer->file());
    // The anchor is in screen coordinates, hence the mapping from the button's own origin.
    EXPECT_EQ(share.files[0].anchor, QRect(shareButton->mapToGlobal(QPoint(0, 0)), shareButton->size()));
    EXPECT_EQ(host->currentText(), QStringLiteral("No app on this device can open this file type"));
    // Opening: handed to the system.
    QTest::mouseClick(shown<QPushButton>(viewer, "document-message-open"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(*viewer->file()).toString(QUrl::FullyEncoded)});
}

TEST_F(DocumentViewerTest, ACutTransferFailsWithTheResumeHintAndTryAgainContinues) {
    const QByteArray doc = viewerBytes(200 * 1024);
    server.setDocument(doc);
    server.closeAfter = 50000;
    // Without a name the title is a dash and the cache uses "document". A size of 0 means unknown:
    // the subtitle stays empty and the progress text shows no amounts.
    auto *viewer = open({address(), QString(), QStringLiteral("bin"), {}, 0, {}});
    EXPECT_EQ(viewer->findChild<QAppBar *>()->title(), QStringLiteral("—"));
    EXPECT_TRUE(viewer->findChild<QAppBar *>()->subtitle().isEmpty());
    EXPECT_EQ(textOf(viewer, "document-progress-text"), QStringLiteral("Downloading…"));
    ASSERT_TRUE(waitFor([&] { return viewer->error().has_value(); }));
    EXPECT_EQ(textOf(viewer, "document-message-title"), QStringLiteral("Could not open the file"));
    EXPECT_TRUE(viewer->error()->endsWith(QStringLiteral("\nTap retry: the download resumes where it stopped.")))
        << viewer->error()->toStdString();
    EXPECT_FALSE(shown(viewer, "document-share"));
    const QString partial = DocumentCache::cacheFile(address(), QStringLiteral("document")) + QStringLiteral(".part");
    // Exactly the bytes sent before the cut are kept; the resume offset is taken from this length.
    EXPECT_EQ(QFileInfo(partial).size(), 50000);

    QTest::mouseClick(shown<QPushButton>(viewer, "document-retry"), Qt::LeftButton);
    // The click clears the error at once, before the new request has been answered.
    EXPECT_FALSE(viewer->error().has_value());
    ASSERT_TRUE(waitFor([&] { return viewer->file().has_value(); }));
    // The first request asks for everything. The second starts at offset 50000, which is the first
    // missing byte because offsets count from 0.
    EXPECT_EQ(ranges(), (QList<QByteArray>{QByteArray(), QByteArray("bytes=50000-")}));
    QFile f(*viewer->file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the whole content also checks the join between the kept part and the resumed one.
    EXPECT_EQ(f.readAll(), doc);
    EXPECT_EQ(textOf(viewer, "document-message-body"),
              QStringLiteral("The app cannot display BIN files here. Open it in another app on your device."));
}

TEST_F(DocumentViewerTest, AFailureWithAStatusShowsTheServersTextAndAnExpiredSessionNothing) {
    server.setDocument(viewerBytes(1000));
    server.script.push_back({500, "boom", "text/plain", {}});
    auto *viewer = open({address(), QStringLiteral("a.pdf"), {}, {}, 1000, {}});
    ASSERT_TRUE(waitFor([&] { return viewer->error().has_value(); }));
    // The resume hint belongs to a transfer that was cut; an answer with an error status gets
    // none.
    EXPECT_FALSE(viewer->error()->contains(QStringLiteral("Tap retry")));

    server.script.push_back({401, "no", "text/plain", {}});
    auto *second = open({address(), QStringLiteral("b.pdf"), {}, {}, 1000, {}});
    // An expired session changes nothing in the viewer, so there is no file or error to wait for.
    // The end of the transfer is the signal instead, and the pump after it lets a wrongly raised
    // error appear.
    ASSERT_TRUE(waitFor([&] { return server.requests.size() >= 2 && DocumentCache::transfersRunning() == 0; }));
    pumpEvents();
    EXPECT_FALSE(second->error().has_value());
    EXPECT_FALSE(second->file().has_value());
    EXPECT_TRUE(shown(second, "document-progress"));
}

TEST_F(DocumentViewerTest, ClosingMidDownloadCancelsAndKeepsThePartialFile) {
    const QByteArray doc = viewerBytes(300 * 1024);
    server.setDocument(doc);
    // Stalls below the first progress step, so the download is certain to be unfinished when the
    // page closes.
    server.stallAfter = 64 * 1024;
    // Becomes null when the page is deleted, which is what the loop after the pop waits for.
    QPointer<DocumentViewerScreen> viewer = open({address(), QStringLiteral("big.pdf"), {}, {}, doc.size(), {}});
    ASSERT_TRUE(waitFor([&] { return server.stalled(); }));
    ASSERT_TRUE(waitFor([&] { return DocumentCache::transfersRunning() == 1; }));
    // The server stopped sending; the client has written some of what came (a loaded machine
    // may not have read any yet when the server stalls).
    const QString partial = DocumentCache::cacheFile(address(), QStringLiteral("big.pdf")) + QStringLiteral(".part");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(partial).size() > 0; }));
    nav->pop();
    // The page goes once its closing transition has run on the clock.
    for (int i = 0; i < 200 && viewer; ++i) {
        // Moves the fixture's clock by 50 ms a round, at most 10 s in all, so a page that never
        // closes fails the check below instead of hanging the test.
        advance(std::chrono::milliseconds(50));
        pumpEvents();
    }
    ASSERT_TRUE(viewer.isNull());
    // The cache looks at the cancellation on its clock.
    for (int i = 0; i < 100 && DocumentCache::transfersRunning() > 0; ++i) {
        // Each round moves the clock by one check interval; without that the transfer would not
        // notice that it was cancelled.
        advance(DocumentCache::kCancelCheck);
        pumpEvents();
    }
    EXPECT_EQ(DocumentCache::transfersRunning(), 0);
    pumpEvents();
    EXPECT_TRUE(QFileInfo::exists(partial));
    EXPECT_GT(QFileInfo(partial).size(), 0);
    // Closing the page is not a failure, so no toast may follow it.
    EXPECT_TRUE(host->currentText().isEmpty());
}

TEST_F(DocumentViewerTest, TheTokenAndCookieGoOnlyToTheBackOffice) {
    RangedFileServer foreign;
    // A different loopback address makes this server a foreign host, unlike the one set as the
    // base in SetUp().
    ASSERT_TRUE(foreign.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    foreign.setDocument(viewerBytes(100));
    // The cookie has to be in the session before the viewers open, or the request to the back
    // office would go out without it.
    settle(Session::I().setRevaveCookie(QStringLiteral("PHPSESSID=abc")));
    server.setDocument(viewerBytes(100));
    auto *own = open({address(), QStringLiteral("a.txt"), {}, {}, 100, {}});
    auto *other = open({QString::fromUtf8(foreign.url("/a.txt")), QStringLiteral("a.txt"), {}, {}, 100, {}});
    ASSERT_TRUE(waitFor([&] { return own->file() && other->file(); }));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].header("cookie").contains("PHPSESSID=abc"));
    EXPECT_FALSE(server.requests[0].header("authorization").isEmpty());
    ASSERT_EQ(foreign.requests.size(), 1);
    // Looks the name up in the header map, because header() gives an empty value for an absent
    // header and could not tell it from one sent empty.
    EXPECT_FALSE(foreign.requests[0].headers.contains("authorization"));
    EXPECT_FALSE(foreign.requests[0].headers.contains("cookie"));
}

TEST_F(DocumentViewerTest, AProgramCanOnlyBeShared) {
    server.setDocument("MZ\x90\x00 program");
    server.contentType = "application/octet-stream";
    auto *viewer = open({address(), QStringLiteral("setup.exe"), {}, {}, 0, {}});
    ASSERT_TRUE(waitFor([&] { return viewer->file().has_value(); }));
    EXPECT_FALSE(shown(viewer, "document-message-open"));
    EXPECT_TRUE(shown(viewer, "document-message-share"));
    // The bar keeps its open button for a refused type, but a press only explains the refusal; the
    // button in the body is left out altogether.
    auto *openButton = shown<IconBtn>(viewer, "document-open");
    ASSERT_NE(openButton, nullptr);
    EXPECT_EQ(openButton->toolTip(), QStringLiteral("This file type cannot be opened here"));
    QTest::mouseClick(openButton, Qt::LeftButton);
    // Opening runs asynchronously, so events are pumped before the launcher is checked for having
    // received nothing.
    pumpEvents();
    EXPECT_TRUE(launcher.calls.isEmpty());
    EXPECT_EQ(host->currentText(), QStringLiteral("This file type cannot be opened here"));
}

TEST_F(DocumentViewerTest, PicturesZoomAroundTheClickAndBrokenFilesShowTheirError) {
    server.setDocument(viewerPicture({1200, 800}, "PNG"));
    server.contentType = "image/png";
    auto *viewer = open({address(), QStringLiteral("site.png"), {}, {}, 0, QStringLiteral("image")});
    ASSERT_TRUE(waitFor([&] { return viewer->file().has_value(); }));
    auto *image = viewer->findChild<ZoomableImage *>();
    ASSERT_NE(image, nullptr);
    // Waits for the end of decoding, not for success, so a failed decode is reported by the next
    // line at once instead of as a timeout.
    ASSERT_TRUE(waitFor([&] { return image->state() != ZoomableImage::State::Decoding; }));
    ASSERT_EQ(image->state(), ZoomableImage::State::Shown);
    EXPECT_LE(image->picture().width(), 8192);

    image->doubleTap();  // no position recorded: nothing
    EXPECT_FALSE(image->animating());
    const QPoint at(200, 150);
    QTest::mouseDClick(image, Qt::LeftButton, {}, at);
    EXPECT_TRUE(image->animating());
    ASSERT_TRUE(waitFor([&] { return !image->animating(); }));
    EXPECT_DOUBLE_EQ(docMaxAxisScale(image->transform()), 2.5);
    // The zoom is anchored at the click: the offset is (200 - 500, 150 - 375) = (-300, -225),
    // which maps (200, 150) onto itself.
    EXPECT_EQ(image->transform().map(QPointF(at)), QPointF(at));
    QTest::mouseDClick(image, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return !image->animating(); }));
    EXPECT_TRUE(image->transform().isIdentity());
    // The wheel stays within 1..8.
    for (int i = 0; i < 20; ++i) image->zoomBy(1.25, QPointF(at));
    // Nine steps of 1.25 reach about 7.45 and the tenth would give 9.3, so from there on the scale
    // is held at 8.
    EXPECT_DOUBLE_EQ(docMaxAxisScale(image->transform()), 8.0);

    // A broken picture and a broken PDF: the message in the body, the bar's actions stay.
    struct Broken {
        const char *name, *viewer;
        QByteArray bytes;
    } broken[] = {{"x.jpg", "image", QByteArray("\xFF\xD8\xFF nope", 9)}, {"x.pdf", "pdf", testing_support::brokenPdf()}};
    for (const Broken &b : broken) {
        RangedFileServer other;
        ASSERT_TRUE(other.start());
        other.setDocument(b.bytes);
        auto *v = open({QString::fromUtf8(other.url("/f")), QString::fromUtf8(b.name), {}, {}, 0, QString::fromUtf8(b.viewer)});
        ASSERT_TRUE(waitFor([&] { return textOf(v, "document-message-title") == QStringLiteral("Could not open the file"); }))
            << b.name;
        EXPECT_FALSE(textOf(v, "document-message-body").contains(QStringLiteral("Exception: ")));
        // Tells a broken document from a failed download, which has the same title: the share
        // button is there only once a file has arrived.
        EXPECT_TRUE(shown(v, "document-share"));
    }
}

TEST(DocumentZoomTest, ALargePictureIsPaintedFromACopyMadeForItsView) {
    // The copy is the picture fitted into the view with its proportions kept: for 3840 x 2560 in
    // 1280 x 800 the height decides, 800 / 2560 = 0.3125, giving 1200 x 800. A view without a size
    // gets no copy either.
    struct Case {
        QSize picture, view, want;  // want empty: no copy
    } cases[] = {
        {{3840, 2560}, {1280, 800}, {1200, 800}},
        {{3000, 200}, {600, 400}, {600, 40}},
        {{800, 600}, {1280, 800}, {}},  // no larger than the view: painted as it is
        {{800, 600}, {0, 0}, {}},
    };
    for (const Case &c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QImage shown = docShownPicture(picture, c.view);
        EXPECT_EQ(shown.isNull(), c.want.isEmpty()) << c.picture.width();
        if (!c.want.isEmpty()) EXPECT_EQ(shown.size(), c.want);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(writeViewerFile(path, viewerPicture({3000, 2000}, "JPEG")));
    ZoomableImage view(path, 3000);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view.state() == ZoomableImage::State::Shown; }));
    // The copy is made separately from the decoding, so a shown picture does not yet mean that its
    // copy is ready.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view.shownPicture().size() == QSize(600, 400); }));
    // The full picture is kept next to the copy, because zooming in needs its detail.
    EXPECT_EQ(view.picture().size(), QSize(3000, 2000));
    EXPECT_FALSE(view.grab().isNull());
    view.resize(300, 300);  // a new copy for the new size
    // The width decides now: 300 / 3000 = 0.1 gives 300 x 200, made from the full picture's
    // proportions.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view.shownPicture().size() == QSize(300, 200); }));
    view.zoomBy(2.0, QPointF(150, 150));  // zoomed: the whole picture is painted
    EXPECT_FALSE(view.grab().isNull());
}

} // namespace
} // namespace zelto::test
