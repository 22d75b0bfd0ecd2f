// The document preview: its address and kind helpers as tables, then the
// screen against the fake chat server through each outcome (the four forms,
// no preview, blocked and acknowledged, failures), answers that arrive after
// a retry or after the screen closed, the archive listing and its entries.
#include "zelto/screens/details/doc_preview.h"

#include "zelto/core/attachment_files.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/code_view.h"
#include "zelto/screens/details/glb_viewer.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "platform/clipboard.h"
#include "testing/fake_previews.h"
#include "testing/file_modes.h"
#include "testing/pdf_fixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace zelto::test {
namespace {

using testing_support::Previews;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

// These tables need no server or window: each row is one call with its exact result, so a new edge
// case is added as a new row.
TEST(DocPreviewHelpers, AddressesAndKindsAsTables) {
    // The parameter is joined with ? when the address has no query yet and with & when it has one.
    // The value is encoded as form data: a space becomes +, a slash %2F, and é its two UTF-8
    // bytes, %C3%A9. A key that is already present is not replaced: ?entry=x stays and a second
    // entry follows it.
    const struct {
        const char *url, *key, *value, *want;
    } params[] = {
        {"https://c.test/f/a.zip", "list", "1", "https://c.test/f/a.zip?list=1"},
        {"https://c.test/f/a.zip?sig=x", "entry", "docs/plan one.docx", "https://c.test/f/a.zip?sig=x&entry=docs%2Fplan+one.docx"},
        {"https://c.test/f/a.zip?entry=x", "entry", "y&z=1", "https://c.test/f/a.zip?entry=x&entry=y%26z%3D1"},
        {"https://c.test/f/a.txt", "q", "é", "https://c.test/f/a.txt?q=%C3%A9"},
    };
    for (const auto &c : params)
        EXPECT_EQ(withParam(QString::fromUtf8(c.url), QLatin1String(c.key), QString::fromUtf8(c.value)), QLatin1String(c.want));

    // The acknowledgement is added once, and just a whole ack=1 parameter counts as already there.
    // So ack=10 and back=1, which merely contain similar text, still get &ack=1 appended, and so
    // does a value with a line break after the 1.
    const struct {
        const char *url, *want;
    } acks[] = {
        {"https://c.test/f?ack=1", "https://c.test/f?ack=1"},
        {"https://c.test/f?a=2&ack=1&b=3", "https://c.test/f?a=2&ack=1&b=3"},
        {"https://c.test/f?ack=10", "https://c.test/f?ack=10&ack=1"},
        {"https://c.test/f?back=1", "https://c.test/f?back=1&ack=1"},
        {"https://c.test/f", "https://c.test/f?ack=1"},
        {"https://c.test/f?ack=1\n", "https://c.test/f?ack=1\n&ack=1"},
    };
    for (const auto &c : acks) EXPECT_EQ(withAck(QLatin1String(c.url)), QLatin1String(c.want)) << c.url;

    // A renewed signature keeps asking for the preview of the same entry.
    EXPECT_EQ(withPreviewParamsOf(QStringLiteral("https://c.test/a.zip?sig=1&expires=2&entry=d%2Fx.docx&preview=pdf"),
                                  QStringLiteral("https://c.test/a.zip?sig=9&expires=99")),
              QStringLiteral("https://c.test/a.zip?sig=9&expires=99&entry=d%2Fx.docx&preview=pdf"));
    // The renewed address already carries list=1, so it must not come out with the parameter
    // twice.
    EXPECT_EQ(withPreviewParamsOf(QStringLiteral("https://c.test/a.zip?sig=1&list=1"), QStringLiteral("https://c.test/a.zip?sig=2&list=1")),
              QStringLiteral("https://c.test/a.zip?sig=2&list=1"));
    // An address without preview parameters passes through unchanged.
    EXPECT_EQ(withPreviewParamsOf(QStringLiteral("https://c.test/a?x=1"), QStringLiteral("https://c.test/a?x=1")),
              QStringLiteral("https://c.test/a?x=1"));

    // The extension is what follows the last dot once the query is cut off, in lower case. In
    // a.b/c?x=y.z the query goes first, which leaves a.b/c; a slash does not end the search, so
    // the result is b/c. No dot, or a dot at the very end, gives an empty extension, while .env
    // counts as env.
    const struct {
        const char *text, *ext;
    } exts[] = {{"Report.XLSX", "xlsx"}, {"scan.PDF?sig=1", "pdf"}, {"a.b/c?x=y.z", "b/c"}, {"noext", ""},
                {"dot.", ""},           {"archive.tar.gz", "gz"},  {".env", "env"},            {"x.verylongext", "verylongext"}};
    for (const auto &c : exts) EXPECT_EQ(extOf(QLatin1String(c.text)), QLatin1String(c.ext)) << c.text;

    // The kind is trimmed and lower-cased before it is compared. A pdf kind is dropped when the
    // name itself ends in pdf, query or not, but it stays for report.xlsx, where the PDF is a
    // converted form. Other kinds do not look at the name this way: text with a.pdf stays text. An
    // unknown kind such as image gives an empty string, meaning no document preview.
    const struct {
        const char *kind, *name, *want;
    } kinds[] = {{" PDF ", "report.xlsx", "pdf"}, {"pdf", "scan.PDF?sig=1", ""}, {"image", "a.png", ""},
                 {"Zip", "a.zip", "zip"},         {"email", "m.eml", "email"},   {"text", "a.pdf", "text"}};
    for (const auto &c : kinds)
        EXPECT_EQ(docPreviewKindFor(QLatin1String(c.kind), QLatin1String(c.name)), QLatin1String(c.want)) << c.kind << c.name;

    // Three helpers read the same name and need not agree: data.csv gets the Excel label like
    // budget.ods, yet its preview is text where the other's is pdf. An empty entryKind means the
    // entry has no document preview; photos and models get their own viewers in
    // ListingRowsOpenTheirEntries.
    const struct {
        const char *name, *label, *entryKind;
        char32_t icon;
    } names[] = {
        {"budget.ods", "Open in Excel", "pdf", 0xe0c0},   {"data.csv", "Open in Excel", "text", 0xe0c3},
        {"deck.PPTX", "Open in PowerPoint", "pdf", 0xe0c0}, {"letter.rtf", "Open in Word", "pdf", 0xe0c0},
        {"mail.eml", "Open in another app", "email", 0xe0c3}, {"main.cpp", "Open in another app", "text", 0xe0c3},
        {"photo.heic", "Open in another app", "", 0xe0f6},  {"plan.pdf", "Open in another app", "", 0xe0cc},
        {"model.glb", "Open in another app", "", 0xe061},   {"tool.exe", "Open in another app", "", 0xe0c0},
    };
    // The labels follow the app language, which is global state, so it is fixed before the loop
    // compares English text.
    AppLang::code().set(QStringLiteral("en"));
    for (const auto &c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(officeAppLabel(QLatin1String(c.name)), QLatin1String(c.label));
        EXPECT_EQ(entryPreviewKind(QLatin1String(c.name)), QLatin1String(c.entryKind));
        EXPECT_EQ(zipEntryIcon(QLatin1String(c.name), false), c.icon);
    }
    // The folder flag decides the icon here, as the path has no extension to go by.
    EXPECT_EQ(zipEntryIcon(QStringLiteral("a/"), true), char32_t(0xe0d7));
}

TEST(DocPreviewHelpers, ListingRowsOfAnyShape) {
    // Six rows go in and five come out. The bare string is dropped, while the map without a path
    // is kept as a nameless row. Sizes may arrive as text: "77" is read as 77 and "many" falls
    // back to 0.
    const Json answer = {{"entries",
                          {{{"path", "a/b/c.txt"}, {"size", 1200}},
                           {{"path", "a/"}, {"size", 5}},
                           {{"path", "top.txt"}, {"size", "77"}},
                           {{"path", "d"}, {"dir", true}},
                           "not a map",
                           {{"size", "many"}}}},
                         {"truncated", true},
                         {"extractable", false},
                         {"format", "rar"}};
    const ZipListing l = ZipListing::of(answer);
    EXPECT_TRUE(l.truncated);
    EXPECT_FALSE(l.extractable);
    EXPECT_EQ(l.format, QStringLiteral("rar"));
    // An assertion rather than an expectation, because the loop below indexes five rows and must
    // not run past a shorter list.
    ASSERT_EQ(l.entries.size(), 5);
    // A row is a folder when its path ends in a slash, as a/ does without any dir flag, or when
    // dir is true, as for d. The name is the last part without the closing slash, and the depth
    // counts the parts above it: a/b/c.txt has depth 2, and a/ has depth 0.
    const struct {
        const char *path, *name;
        bool folder;
        qint64 size;
        int depth;
    } want[] = {{"a/b/c.txt", "c.txt", false, 1200, 2}, {"a/", "a", true, 5, 0}, {"top.txt", "top.txt", false, 77, 0},
                {"d", "d", true, 0, 0},                 {"", "", false, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.entries[i].path, QLatin1String(want[i].path));
        EXPECT_EQ(l.entries[i].name, QLatin1String(want[i].name));
        EXPECT_EQ(l.entries[i].folder, want[i].folder);
        EXPECT_EQ(l.entries[i].size, want[i].size);
        EXPECT_EQ(l.entries[i].depth, want[i].depth);
    }
    // No entries, entries of the wrong shape, an answer that is no map: an empty listing, extractable.
    for (const Json &odd : {Json::object(), Json{{"entries", "x"}}, Json{{"entries", {{"a", 1}}}}, Json::array()}) {
        const ZipListing e = ZipListing::of(odd);
        EXPECT_TRUE(e.entries.isEmpty());
        EXPECT_TRUE(e.extractable);
        EXPECT_FALSE(e.truncated);
    }
    AppLang::code().set(QStringLiteral("en"));
    // The text is built in the language current at the time of the call, so the language is set
    // before each check.
    EXPECT_EQ(notExtractableText(QString()), QStringLiteral("This format (archive) only shows the list. Download it to open the items."));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(notExtractableText(QString()), QStringLiteral("この形式（）は一覧のみ表示できます。中身を開くにはダウンロードしてください。"));
    AppLang::code().set(QStringLiteral("en"));
}

// Fixture for the screen tests. It puts a real navigator and toast host in a visible window, signs
// in against the fake chat server, and answers preview requests from a table that each test fills.
// The app paths, the language and the PDF view builder are global, so SetUp changes them and
// TearDown has to put them back.
class DocPreviewTest : public ApiFixture {
protected:
    // The base fixture comes first, since the sign-in and the server answers rely on it. The
    // language and the PDF builder are saved before they are replaced.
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
        // A home page lies at the bottom, so popping a preview has a page to return to. The result
        // of the push is detached, as nobody waits for it.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
        savedPdfView = DocPreviewScreen::pdfView;
        // The reader itself is the PDF view's concern: a plain widget stands in.
        DocPreviewScreen::pdfView = [this](const QString &path) {
            // The path is recorded so that a test can find the file the screen wrote.
            pdfPaths << path;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("test-pdf-view"));
            return w;
        };
        // A request that the table does not know gets a 404. Tests that need delays or answers
        // depending on the query replace this fallback as a whole.
        chatServer.setFallback([this](const RecordedRequest &r) {
            return previews.answer(r).value_or(FakeResponse::text("not found", 404));
        });
        pumpEvents();
    }
    // The window goes first, while the server and the replaced builder still exist for its
    // screens, and the pumped events let pending deletions run. The builder captures this fixture,
    // so it must not stay installed once the fixture is gone.
    void TearDown() override {
        window.reset();
        pumpEvents();
        DocPreviewScreen::pdfView = savedPdfView;
        AppLang::code().set(lang);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    // The server base ends in a slash, so the leading one of the path is cut off.
    QString urlOf(const QString &path) const { return baseOf(chatServer, "localhost") + path.mid(1); }
    // Pushes a preview and returns it while its load may still be under way; callers wait with
    // settled. The pointer is good only until the page is closed, because the navigator lets go of
    // the screen then.
    DocPreviewScreen *open(const QString &path, const QString &name, const QString &kind) {
        auto *screen = new DocPreviewScreen(urlOf(path), name, kind);
        framework::detach(nav->push(screen, QStringLiteral("attachment_preview")));
        pumpEvents();
        return screen;
    }
    // Waits until the phase leaves loading. Both ready and failed end the wait, so a test still
    // has to check which one it got. False means the time ran out.
    bool settled(DocPreviewScreen *s) {
        return pumpUntil([s] { return s->phase() != DocPreviewScreen::Phase::loading; });
    }
    // Searches the whole window, including pages that are covered, so a hidden widget of the same
    // name has to be skipped. Null when none is visible.
    template <typename T = QWidget>
    T *shown(const char *name) const {
        for (T *w : window->findChildren<T *>(QLatin1String(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QString failedText() const {
        auto *l = shown<QLabel>("doc-failed");
        return l ? l->text() : QString();
    }
    // The names come out in this fixed order, not in layout order, so expected lists must be
    // written as acknowledge, retry, download.
    QStringList failureButtons() const {
        QStringList out;
        for (const char *b : {"doc-ack", "doc-retry", "doc-failed-download"})
            if (shown(b)) out << QLatin1String(b);
        return out;
    }
    void closeTop() {
        nav->pop();
        pumpEvents();
    }

    QString lang;
    // Owns the navigator and the toast host as child widgets, which is why those two are plain
    // pointers.
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    DocPreviewScreen::PdfViewBuilder savedPdfView;
    // One entry for each PDF view built, in order, so last() is the newest.
    QStringList pdfPaths;
    // Answers by path and preview kind. Adding the same pair again replaces the earlier answer,
    // which the retry test uses to turn a failure into a success.
    Previews previews;
};

TEST_F(DocPreviewTest, EachFormIsAskedForAndShown) {
    const QByteArray pdf = testing_support::makePdf(1);
    previews.add(QStringLiteral("/f/budget.xlsx"), QStringLiteral("pdf"), FakeResponse::text(pdf, 200, "application/pdf"));
    previews.add(QStringLiteral("/f/site.zip"), QStringLiteral("list"),
                 Previews::listing(Json::array({Json{{"path", "a/b.txt"}, {"size", 3}}, Json{{"path", "a/"}, {"dir", true}}})));
    previews.add(QStringLiteral("/f/mail.eml"), QStringLiteral("email"),
                 FakeResponse::json(Json{{"from", "Aiko"}, {"subject", "Plan"}, {"body", "Hello"}}));
    // The mixed line ends and the byte 0xff, which is never valid in UTF-8, are there for the text
    // checks at the end of this test.
    previews.add(QStringLiteral("/f/app.py"), QStringLiteral("text"), FakeResponse::text("def f():\r\n    return 1\n\xff"));
    // The query column shows that an archive is asked for with list=1, while the other kinds use
    // preview= and their own name.
    const struct {
        const char *path, *name, *kind, *query, *subtitle, *body;
    } cases[] = {
        {"/f/budget.xlsx", "budget.xlsx", "pdf", "preview=pdf", "Preview", "doc-pdf"},
        {"/f/site.zip", "site.zip", "zip", "list=1", "Archive", "zip-list"},
        {"/f/mail.eml", "mail.eml", "email", "preview=email", "Email", "doc-email"},
        {"/f/app.py", "app.py", "text", "preview=text", "Text", "code-view"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Cleared for each form, so that the count below proves one request per screen.
        chatServer.clearRequests();
        DocPreviewScreen *s = open(QLatin1String(c.path), QLatin1String(c.name), QLatin1String(c.kind));
        EXPECT_EQ(s->appBar()->title(), QLatin1String(c.name));
        EXPECT_EQ(s->appBar()->subtitle(), QLatin1String(c.subtitle));
        EXPECT_TRUE(shown("doc-loading"));
        // The copy button exists for text alone, and it is there from the start, before the answer
        // has come.
        EXPECT_EQ(shown("doc-copy") != nullptr, std::string(c.kind) == "text");
        ASSERT_TRUE(settled(s));
        ASSERT_EQ(s->phase(), DocPreviewScreen::Phase::ready);
        EXPECT_TRUE(shown(c.body)) << c.body;
        // Exactly one request: opening a preview must not load it twice.
        ASSERT_EQ(chatServer.requests().size(), 1u);
        const RecordedRequest &r = chatServer.requests()[0];
        EXPECT_EQ(r.path, QLatin1String(c.path));
        EXPECT_EQ(r.query.size(), 1);
        EXPECT_EQ(r.query.value(0).first + u'=' + r.query.value(0).second, QLatin1String(c.query));
        EXPECT_EQ(r.header("Accept"), "*/*");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << "the chat server is the app's own host";
        closeTop();
    }
    // The PDF went to the temporary folder under the preview address's key, whole.
    ASSERT_EQ(pdfPaths.size(), 1);
    // The file name is keyed by the address that was requested, including ?preview=pdf, not by the
    // bare attachment address.
    const QString pdfUrl = urlOf(QStringLiteral("/f/budget.xlsx")) + QStringLiteral("?preview=pdf");
    EXPECT_EQ(pdfPaths[0], platform::AppPaths::temporary() + QStringLiteral("/zelto-preview-") + AttachmentFiles::key(pdfUrl) + QStringLiteral(".pdf"));
    QFile written(pdfPaths[0]);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pdf);
    written.close();
    QFile::remove(pdfPaths[0]);

    // The text: line ends made single, malformed bytes replaced, and the copy action.
    DocPreviewScreen *t = open(QStringLiteral("/f/app.py"), QStringLiteral("app.py"), QStringLiteral("text"));
    auto *copy = t->findChild<IconBtn *>(QStringLiteral("doc-copy"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEnabled()) << "nothing to copy while the text loads";
    ASSERT_TRUE(settled(t));
    auto *code = t->findChild<CodeView *>(QStringLiteral("code-view"));
    ASSERT_TRUE(code);
    // The view gets single line ends, but the clipboard check below expects the first line's \r\n
    // as it was sent. The replacement character appears in both, since decoding happens before
    // either use.
    EXPECT_EQ(code->text(), QStringLiteral("def f():\n    return 1\n\uFFFD"));
    EXPECT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("def f():\r\n    return 1\n\uFFFD"));
    EXPECT_EQ(host->currentText(), QStringLiteral("Copied"));
}

TEST_F(DocPreviewTest, ThePreviewPdfIsReadableByItsUserAlone) {
    // With this mask a file created in the ordinary way gets mode 644. Finding 600 later therefore
    // shows that the screen restricts the file itself and does not depend on the user's mask.
    testing_support::ScopedUmask umask(022);
    const struct {
        const char *path;
        bool earlierFile;  // one others can read already lies at the preview's path
    } cases[] = {{"/f/fresh.docx", false}, {"/f/again.docx", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray pdf = testing_support::makePdf(1);
        previews.add(QLatin1String(c.path), QStringLiteral("pdf"), FakeResponse::text(pdf, 200, "application/pdf"));
        const QString target = platform::AppPaths::temporary() + QStringLiteral("/zelto-preview-") +
                               AttachmentFiles::key(urlOf(QLatin1String(c.path)) + QStringLiteral("?preview=pdf")) +
                               QStringLiteral(".pdf");
        QFile::remove(target);
        // Writing into an existing file keeps its old mode, so this case fails if the screen
        // merely opens the path and overwrites it. The mode is checked first to make sure that the
        // starting point really is readable by others.
        if (c.earlierFile) {
            QFile earlier(target);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("old");
            earlier.close();
            ASSERT_EQ(testing_support::modeOf(target), "644");
        }
        DocPreviewScreen *s = open(QLatin1String(c.path), QStringLiteral("file.docx"), QStringLiteral("pdf"));
        ASSERT_TRUE(settled(s));
        ASSERT_EQ(s->phase(), DocPreviewScreen::Phase::ready);
        EXPECT_EQ(pdfPaths.last(), target);
        EXPECT_EQ(testing_support::modeOf(target), "600");
        // Qt reports the rights of the current user beside those of the owner, so mode 600 shows
        // up as both pairs.
        EXPECT_EQ(QFile::permissions(target),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The whole PDF is compared, so nothing of the earlier content may remain.
        EXPECT_EQ(written.readAll(), pdf);
        written.close();
        QFile::remove(target);
        closeTop();
    }
}

TEST_F(DocPreviewTest, FailuresShowTheirMessageAndButtons) {
    previews.add(QStringLiteral("/f/none.docx"), QStringLiteral("pdf"), Previews::unavailable());
    previews.add(QStringLiteral("/f/err.docx"), QStringLiteral("pdf"), FakeResponse::text("boom", 500));
    // The redirect is not followed: it counts as an ordinary failure, with a retry button.
    previews.add(QStringLiteral("/f/moved.docx"), QStringLiteral("pdf"),
                 FakeResponse::text("", 302).withHeader("Location", "https://elsewhere.test/x"));
    // An answer with ok false, or valid JSON that is not a map, means there is no preview, and a
    // retry is not offered. A body that cannot be parsed, like the garbled one below, may be a
    // passing fault and can be tried again.
    previews.add(QStringLiteral("/f/refused.zip"), QStringLiteral("list"), FakeResponse::json(Json{{"ok", false}}));
    previews.add(QStringLiteral("/f/list.zip"), QStringLiteral("list"), FakeResponse::json(Json::array({1, 2})));
    previews.add(QStringLiteral("/f/garbled.zip"), QStringLiteral("list"), FakeResponse::text("{entries: oops"));
    previews.add(QStringLiteral("/f/empty.zip"), QStringLiteral("list"), FakeResponse::json(Json{{"ok", true}}));
    previews.add(QStringLiteral("/f/bad.eml"), QStringLiteral("email"), FakeResponse::text("<html>", 200, "text/html"));
    // Status 409 alone marks the file as blocked; the body need not be readable.
    previews.add(QStringLiteral("/f/blocked.txt"), QStringLiteral("text"), FakeResponse::text("not json", 409));
    const QString unavailable = QStringLiteral("No preview for this file.");
    const QString other = QStringLiteral("Could not load the preview.");
    const QString blocked = QStringLiteral("The safety check flagged this file as dangerous. Read the warning before opening it.");
    const QStringList onlyDownload{QStringLiteral("doc-failed-download")};
    const QStringList retry{QStringLiteral("doc-retry"), QStringLiteral("doc-failed-download")};
    const QStringList ack{QStringLiteral("doc-ack"), QStringLiteral("doc-failed-download")};
    // Each outcome has its own set of buttons: no preview leaves just the download, other failures
    // add a retry, and a blocked file offers the acknowledgement in place of the retry.
    const struct {
        const char *path, *kind;
        QString message;
        QStringList buttons;
    } cases[] = {
        {"/f/none.docx", "pdf", unavailable, onlyDownload}, {"/f/err.docx", "pdf", other, retry},
        {"/f/moved.docx", "pdf", other, retry},             {"/f/refused.zip", "zip", unavailable, onlyDownload},
        {"/f/list.zip", "zip", unavailable, onlyDownload},  {"/f/garbled.zip", "zip", other, retry},
        {"/f/bad.eml", "email", other, retry},              {"/f/blocked.txt", "text", blocked, ack},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        DocPreviewScreen *s = open(QLatin1String(c.path), QStringLiteral("file"), QLatin1String(c.kind));
        ASSERT_TRUE(settled(s));
        EXPECT_EQ(s->phase(), DocPreviewScreen::Phase::failed);
        EXPECT_EQ(failedText(), c.message);
        EXPECT_EQ(failureButtons(), c.buttons);
        // Only the text kind has this button, and after a failure there is no text to copy.
        if (auto *copy = s->findChild<IconBtn *>(QStringLiteral("doc-copy"))) EXPECT_FALSE(copy->isEnabled());
        closeTop();
    }
    // A listing without entries is an empty archive, not a failure.
    DocPreviewScreen *e = open(QStringLiteral("/f/empty.zip"), QStringLiteral("empty.zip"), QStringLiteral("zip"));
    ASSERT_TRUE(settled(e));
    EXPECT_TRUE(shown("zip-empty"));
    closeTop();

    // "Try again" asks anew and shows the spinner until the answer.
    previews.add(QStringLiteral("/f/err.docx"), QStringLiteral("pdf"), FakeResponse::text(testing_support::makePdf(1), 200));
    DocPreviewScreen *r = open(QStringLiteral("/f/err.docx"), QStringLiteral("err.docx"), QStringLiteral("pdf"));
    ASSERT_TRUE(settled(r));
    previews.add(QStringLiteral("/f/err.docx"), QStringLiteral("pdf"), FakeResponse::text("boom", 500));
    // Retry is called on a screen that is already showing its PDF, so a ready screen must also be
    // able to fall back to the failure view. The wait below works because retry sets the phase to
    // loading at once; otherwise settled would return with the old phase.
    r->retry();
    ASSERT_TRUE(settled(r));
    ASSERT_TRUE(shown<QPushButton>("doc-retry"));
    previews.add(QStringLiteral("/f/err.docx"), QStringLiteral("pdf"), FakeResponse::text(testing_support::makePdf(1), 200));
    shown<QPushButton>("doc-retry")->click();
    EXPECT_EQ(r->phase(), DocPreviewScreen::Phase::loading);
    ASSERT_TRUE(settled(r));
    EXPECT_EQ(r->phase(), DocPreviewScreen::Phase::ready);
    // Both successful loads used the same address and so the same path; removing it a second time
    // does nothing.
    for (const QString &p : pdfPaths) QFile::remove(p);
}

TEST_F(DocPreviewTest, ABlockedPreviewOpensOnceTheWarningIsRead) {
    // Each case is a scan result, the button pressed in the warning dialog and whether the preview
    // opens afterwards.
    const struct {
        const char *what;
        Json scan;           // null: a 409 whose body is not JSON
        const char *answer;  // the dialog's button; nullptr: no dialog expected
        bool opens;
    } cases[] = {
        {"a body that is not JSON: danger with no reasons, cancelled", nullptr, "scan-dialog-cancel", false},
        {"danger, opened", Json{{"status", "danger"}, {"reasons", Json::array({Json{{"code", "macro"}}})}}, "scan-confirm", true},
        {"an unrecognised status acknowledges at once", Json{{"status", "quarantined"}}, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy for the server's handler, which stays installed after this round of the loop has
        // ended.
        const Json scan = c.scan;
        // The server lets the content through only with ack=1; without it the answer is a 409,
        // with the scan as JSON or with an HTML page when the scan is null.
        chatServer.setFallback([scan](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("ack")) == u"1") return FakeResponse::text("Sub AutoOpen()");
            return scan.is_null() ? FakeResponse::text("<h1>blocked</h1>", 409, "text/html") : Previews::blocked(scan);
        });
        chatServer.clearRequests();
        DocPreviewScreen *s = open(QStringLiteral("/f/macro.docm"), QStringLiteral("macro.docm"), QStringLiteral("text"));
        ASSERT_TRUE(settled(s));
        ASSERT_TRUE(shown<QPushButton>("doc-ack"));
        shown<QPushButton>("doc-ack")->click();
        pumpEvents();
        if (c.answer) {
            ASSERT_TRUE(pumpUntil([&] { return shown<QPushButton>(c.answer) != nullptr; }));
            // When the dialog has a checkbox, it is ticked before confirming. Cancelling must work
            // without it.
            if (auto *tick = shown<QCheckBox>("scan-dialog-ack"); tick && std::string(c.answer) == "scan-confirm") tick->click();
            shown<QPushButton>(c.answer)->click();
            // The dialog has to be gone before the screen's state is checked, since the
            // acknowledgement follows from its result.
            ASSERT_TRUE(pumpUntil([&] { return !shown("scan-dialog-cancel"); }));
        } else {
            EXPECT_FALSE(shown("scan-dialog-cancel"));
        }
        pumpEvents();
        EXPECT_EQ(s->acknowledged(), c.opens);
        if (c.opens) {
            ASSERT_TRUE(settled(s));
            EXPECT_EQ(s->phase(), DocPreviewScreen::Phase::ready);
            EXPECT_EQ(s->result().text, QStringLiteral("Sub AutoOpen()"));
            const RecordedRequest &last = chatServer.requests().back();
            // The repeated request carries both parameters: the acknowledgement must not push out
            // the preview kind, or the server would be asked for the raw file.
            EXPECT_EQ(last.queryValue(QStringLiteral("ack")), QStringLiteral("1"));
            EXPECT_EQ(last.queryValue(QStringLiteral("preview")), QStringLiteral("text"));
            // The acknowledgement becomes part of the base address, while the preview parameter is
            // added for the request alone.
            EXPECT_EQ(s->base(), urlOf(QStringLiteral("/f/macro.docm")) + QStringLiteral("?ack=1"));
        } else {
            EXPECT_EQ(s->phase(), DocPreviewScreen::Phase::failed);
            // Cancelling sends nothing: the only request is the one that was blocked.
            EXPECT_EQ(chatServer.requests().size(), 1u);
        }
        closeTop();
    }
}

// A retry replaces the load under way, whichever answer comes first; a
// screen closed before its answer drops it.
TEST_F(DocPreviewTest, OnlyTheNewestLoadOfAShownScreenIsDrawn) {
    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "the older answer first" : "the newer answer first");
        int asked = 0;
        chatServer.setFallback([&](const RecordedRequest &) {
            ++asked;
            FakeResponse r = FakeResponse::text(asked == 1 ? "old" : "new");
            // With the older answer first, request 1 waits 1000 ms and request 2 waits 3000 ms; in
            // the second round the two are swapped. The bodies follow the order of asking, so
            // "new" must win in both.
            r.delay = std::chrono::milliseconds((asked == 1) == olderFirst ? 1000 : 3000);
            return r;
        });
        DocPreviewScreen *s = open(QStringLiteral("/f/a.txt"), QStringLiteral("a.txt"), QStringLiteral("text"));
        // The first request has to reach the server before the retry, or the counter could give
        // the "old" body to the wrong load.
        ASSERT_TRUE(chatServer.waitForRequests(1));
        s->retry();
        ASSERT_TRUE(pumpUntil([&] { return asked == 2; }));
        pumpEvents();
        // The clock moves in two steps, to 1000 ms and then to 3000 ms, so the two answers are
        // released one after the other in the intended order.
        advance(std::chrono::milliseconds(1000));
        pumpEvents();
        advance(std::chrono::milliseconds(2000));
        ASSERT_TRUE(settled(s));
        // Time for the other answer to reach the client too.
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(s->result().text, QStringLiteral("new"));
        EXPECT_EQ(window->findChild<CodeView *>(QStringLiteral("code-view"))->text(), QStringLiteral("new"));
        closeTop();
        chatServer.clearRequests();
    }

    chatServer.setFallback([](const RecordedRequest &) {
        FakeResponse r = FakeResponse::text("late");
        r.delay = std::chrono::milliseconds(1000);
        return r;
    });
    // The guarded pointer turns null when the screen is deleted, which lets the test wait for that
    // without touching a dead object.
    QPointer<DocPreviewScreen> s = open(QStringLiteral("/f/b.txt"), QStringLiteral("b.txt"), QStringLiteral("text"));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    closeTop();
    // The answer is released only after the screen is really gone. Otherwise a screen that was
    // still alive might take it and the test would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return s.isNull(); }));
    advance(std::chrono::milliseconds(1000));
    pumpEvents();
    EXPECT_FALSE(window->findChild<CodeView *>());
}

TEST_F(DocPreviewTest, ListingRowsOpenTheirEntries) {
    const Json entries = Json::array({Json{{"path", "docs/plan.docx"}, {"size", 2048}}, Json{{"path", "mail.eml"}, {"size", 10}},
                                      Json{{"path", "model.glb"}, {"size", 900}}, Json{{"path", "photo.png"}, {"size", 0}},
                                      Json{{"path", "docs/"}, {"dir", true}}});
    previews.add(QStringLiteral("/f/site.zip"), QStringLiteral("list"), Previews::listing(entries));
    // The same rows, but in a listing that is cut short and cannot be extracted, which the banner
    // and the truncation note below reflect.
    previews.add(QStringLiteral("/f/locked.rar"), QStringLiteral("list"), Previews::listing(entries, true, false, QStringLiteral("rar")));
    DocPreviewScreen *s = open(QStringLiteral("/f/site.zip"), QStringLiteral("site.zip"), QStringLiteral("zip"));
    ASSERT_TRUE(settled(s));
    auto *list = window->findChild<ZipEntryList *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->list());
    EXPECT_EQ(list->list()->count(), 5);
    // The row keeps its full path in a data role, so it can be told apart from an entry of the
    // same name in another folder.
    EXPECT_EQ(list->list()->item(0)->data(Qt::UserRole + 2).toString(), QStringLiteral("zip-entry-docs/plan.docx"));
    EXPECT_FALSE(shown("zip-not-extractable"));
    EXPECT_FALSE(shown("zip-truncated"));

    const QString archive = urlOf(QStringLiteral("/f/site.zip"));
    // Expected page, name and address for each row, put together as one string. Documents and mail
    // open a further preview with both entry and preview parameters, the model and the photo open
    // their viewers with the entry alone, and the folder opens nothing.
    const struct {
        int row;
        const char *opened;
    } taps[] = {
        {0, "preview pdf plan.docx ?entry=docs%2Fplan.docx&preview=pdf"},
        {1, "preview email mail.eml ?entry=mail.eml&preview=email"},
        {2, "glb model.glb ?entry=model.glb"},
        {3, "viewer photo.png ?entry=photo.png"},
        {4, ""},
    };
    for (const auto &t : taps) {
        SCOPED_TRACE(t.row);
        chatServer.clearRequests();
        QWidget *before = nav->currentPage();
        list->activate(t.row);
        pumpEvents();
        QString opened;
        QWidget *top = nav->currentPage();
        // The listing is itself a DocPreviewScreen, so the type is not enough: without the
        // comparison with the page before, a row that opens nothing would be read as a new
        // preview.
        if (auto *p = qobject_cast<DocPreviewScreen *>(top); p && top != before) {
            opened = QStringLiteral("preview ") + p->kind() + u' ' + p->attachmentName() + u' ';
            ASSERT_TRUE(chatServer.waitForRequests(1));
            const RecordedRequest &r = chatServer.requests()[0];
            QStringList q;
            // The recorded query is already decoded, so the values are encoded again to compare
            // them in address form: docs/plan.docx becomes docs%2Fplan.docx, and a space would
            // become +.
            for (const auto &kv : r.query) q << kv.first + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(kv.second)).replace(QLatin1String("%20"), QLatin1String("+"));
            opened += u'?' + q.join(u'&');
        } else if (auto *g = qobject_cast<GlbViewerScreen *>(top)) {
            // Cutting off the archive's address leaves the query that was added for the entry.
            opened = QStringLiteral("glb ") + g->fileName() + u' ' + g->url().mid(archive.size());
        } else if (auto *v = qobject_cast<AttachmentViewerScreen *>(top)) {
            opened = QStringLiteral("viewer ") + v->fileName() + u' ' + v->url().mid(archive.size());
        }
        EXPECT_EQ(opened, QLatin1String(t.opened));
        // Back to the listing before the next row. The folder pushed no page, so a pop there would
        // close the listing itself.
        if (nav->currentPage() != before) closeTop();
    }
    closeTop();

    // An archive whose items cannot be opened: the banner names its format, no row opens.
    DocPreviewScreen *locked = open(QStringLiteral("/f/locked.rar"), QStringLiteral("locked.rar"), QStringLiteral("zip"));
    ASSERT_TRUE(settled(locked));
    auto *banner = shown<QLabel>("zip-not-extractable");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), QStringLiteral("This format (rar) only shows the list. Download it to open the items."));
    EXPECT_TRUE(shown("zip-truncated"));
    auto *lockedList = locked->findChild<ZipEntryList *>();
    // Every kind of row is tried, as the block must hold for viewers and nested previews alike;
    // the locked listing has to stay the current page.
    for (int row = 0; row < 5; ++row) lockedList->activate(row);
    pumpEvents();
    EXPECT_EQ(nav->currentPage(), locked);
}

} // namespace
} // namespace zelto::test
