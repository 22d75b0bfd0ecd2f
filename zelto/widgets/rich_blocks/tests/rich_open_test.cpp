/*
 * Checks what happens when someone opens an image or file from a rich block: the name it gets, the
 * screen it lands on, and the addresses that are refused. The first two tests feed tables of
 * inputs to the naming and routing functions alone. The others run openRichFile, openRichImage and
 * downloadRichFile against a real Navigator and ToastHost, with downloads sent to a temporary
 * directory. The fixture pushes one page first, so depth 1 means that nothing opened and depth 2
 * that one screen did; events are pumped before either is read.
 */
#include "zelto/widgets/rich_blocks/rich_open.h"

#include "zelto/core/attachment_download.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/screens/details/detail_screens.h"

#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelto::rich::test {
namespace {

TEST(RichOpen, ImageTitles) {
    // Slashes, line breaks and control characters turn into spaces, and the ends are trimmed. An
    // extension that is not an image's stays as part of the name and .png follows it, so plan.DXF
    // becomes plan.DXF.png. Long names are cut at 80 characters: 79 letters plus " yy" would be
    // cut just after the space, and that space goes too, leaving 79.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  Q3/sales\nchart  "), QStringLiteral("Q3 sales chart.png")},
        {QString(), QStringLiteral("image.png")},
        {QStringLiteral("   "), QStringLiteral("image.png")},
        {QStringLiteral("plan.DXF"), QStringLiteral("plan.DXF.png")},
        {QStringLiteral("model.glb"), QStringLiteral("model.glb.png")},
        {QStringLiteral("photo.jpeg"), QStringLiteral("photo.jpeg")},
        {QStringLiteral("notes.backup"), QStringLiteral("notes.backup.png")},
        {QStringLiteral("a\\b\x7f" "c"), QStringLiteral("a b c.png")},
        {QString(100, u'x'), QString(80, u'x') + QStringLiteral(".png")},
        {QString(79, u'x') + QStringLiteral(" yy.png"), QString(79, u'x') + QStringLiteral(".png")},
    };
    for (const auto &[in, want] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(imageTitle(in), want);
    }
    // A blank alt gives way to the caption, a usable alt wins over it, and a number is spelled out
    // as text.
    EXPECT_EQ(richImageName(Json{{"alt", "   "}, {"caption", "Front view"}}), QStringLiteral("Front view.png"));
    EXPECT_EQ(richImageName(Json{{"alt", "Side.jpg"}, {"caption", "Front view"}}), QStringLiteral("Side.jpg"));
    EXPECT_EQ(richImageName(Json{{"alt", 5}}), QStringLiteral("5.png"));
}

TEST(RichOpen, FileRoutesByMimeThenExtension) {
    struct Case {
        const char *mime, *name, *url, *route;
    };
    // The MIME type is matched as spelled: IMAGE/PNG on "scan" falls back, and on "scan.PNG" the
    // extension decides, its case ignored. A name goes before the address, so b.zip falls back
    // although its address ends in .png. Text in the query does not count, as download?f=a.pdf
    // shows.
    const Case cases[] = {
        {"image/webp", "x.bin", "", "image"},
        {"IMAGE/PNG", "scan", "https://h.test/scan", "fallback"},
        {"IMAGE/PNG", "scan.PNG", "", "image"},
        {"application/octet-stream", "scan.PDF", "", "pdf"},
        {"application/pdf", "scan", "", "pdf"},
        {"", "", "https://h.test/download?f=a.pdf", "fallback"},
        {"video/quicktime", "", "https://h.test/download?x=1", "video"},
        {"", "a.mov", "", "video"},
        {"", "", "https://h.test/v/clip.MKV#t=1", "video"},
        {"", "b.zip", "https://h.test/b.png", "fallback"},
        {"", "", "/files.old/report", "fallback"},
        {"", "pic.svg", "", "image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.url);
        EXPECT_EQ(richFileRoute(QString::fromLatin1(c.mime), QString::fromLatin1(c.name), QString::fromLatin1(c.url)),
                  QString::fromLatin1(c.route));
    }
    // The text after the last dot of the whole path is taken, even when the dot sits in a folder
    // name. "old/report" matches no route, which is why this address falls back in the table
    // above.
    EXPECT_EQ(richExt(QStringLiteral("/files.old/report")), QStringLiteral("old/report"));
    EXPECT_EQ(richExt(QStringLiteral("https://h.test/a.PDF?x=y.zip")), QStringLiteral("pdf"));
    EXPECT_EQ(richExt(QStringLiteral("noext")), QString());
}

class RichOpenTest : public ::zelto::test::LanguageRestoringTest {
protected:
    void SetUp() override {
        ::zelto::test::LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        nav.resize(800, 600);
        page = new QWidget;
        // This page stays at the bottom of the stack, and the tests open their blocks from it.
        framework::detach(nav.push(page));
        ASSERT_TRUE(downloads.isValid());
        // downloadsDir is shared beyond this fixture, so the old function is kept for TearDown.
        // The replacement captures this and must not stay installed once the fixture is gone.
        saved = AttachmentDownload::downloadsDir;
        AttachmentDownload::downloadsDir = [this] { return std::optional<QString>(downloads.path()); };
    }
    void TearDown() override {
        AttachmentDownload::downloadsDir = saved;
        ::zelto::test::LanguageRestoringTest::TearDown();
    }
    // An empty text stands for no toast at all, so one comparison can also check for silence.
    QString shownToast() const { return host.isShowing() ? host.currentText() : QString(); }

    // Declared before host, which is given its address: members are built in this order and
    // destroyed in reverse.
    QWidget window;
    framework::ToastHost host{&window};
    framework::Navigator nav;
    QWidget *page = nullptr;
    // Deletes its directory when destroyed, so files saved by a test do not pile up.
    QTemporaryDir downloads;
    std::function<std::optional<QString>()> saved;
};

// The route each file kind takes, with the name and MIME type the viewer gets.
TEST_F(RichOpenTest, FilesOpenTheViewerOrTheFallbackPage) {
    struct Case {
        Json block;
        const char *route, *name, *mime;
    };
    // Without a MIME type the route supplies one: photo.JPG gets image/png and a.mov gets
    // video/mp4. A given type is kept, as video/quicktime is, while the name "download" still
    // gains .mp4. An empty route stands for the fallback page.
    const Case cases[] = {
        {{{"url", "https://h.test/a"}, {"name", "photo.JPG"}}, "attachment", "photo.JPG", "image/png"},
        {{{"url", "https://h.test/s"}, {"name", "scan"}, {"mime", "application/pdf"}}, "attachment", "scan.pdf", "application/pdf"},
        {{{"url", "https://h.test/r.PDF"}}, "attachment", "r.PDF", "application/pdf"},
        {{{"url", "https://h.test/download?x=1"}, {"mime", "video/quicktime"}}, "attachment", "download.mp4", "video/quicktime"},
        {{{"url", "https://h.test/a.mov"}}, "attachment", "a.mov", "video/mp4"},
        {{{"url", "https://h.test/b.zip"}, {"size_bytes", "2048"}}, "", "b.zip", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block.dump());
        while (nav.depth() > 1) nav.pop();
        // Lets the pops finish, so that the depth of 2 below comes from this case alone.
        testing_support::pumpEvents();
        openRichFile(page, c.block);
        testing_support::pumpEvents();
        ASSERT_EQ(nav.depth(), 2);
        EXPECT_EQ(nav.currentRouteName(), QString::fromLatin1(c.route));
        if (auto *viewer = dynamic_cast<AttachmentViewerScreen *>(nav.currentPage())) {
            EXPECT_EQ(viewer->fileName(), QString::fromLatin1(c.name));
            EXPECT_EQ(viewer->mime(), QString::fromLatin1(c.mime));
        } else {
            auto *fallback = dynamic_cast<RichFileFallbackScreen *>(nav.currentPage());
            ASSERT_NE(fallback, nullptr);
            EXPECT_EQ(fallback->objectName(), QStringLiteral("rich-file-fallback"));
            EXPECT_NE(fallback->findChild<QPushButton *>(QStringLiteral("rich-fallback-download")), nullptr);
            EXPECT_NE(fallback->findChild<QPushButton *>(QStringLiteral("rich-fallback-external")), nullptr);
        }
    }
    while (nav.depth() > 1) nav.pop();
    // A missing or empty address is ignored quietly, with neither a screen nor a toast.
    openRichFile(page, Json{{"name", "x.pdf"}});
    openRichImage(page, QString(), QStringLiteral("x"));
    testing_support::pumpEvents();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(shownToast(), QString());
}

// Addresses from a payload never make a file of this machine the attachment.
TEST_F(RichOpenTest, LocalAddressesAreRefused) {
    // The file really exists, so a refusal must come from the form of the address and not from a
    // failed lookup.
    QFile secret(downloads.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    const QString local = QFileInfo(secret).absoluteFilePath();
    const QString addresses[] = {QStringLiteral("file://") + local, QStringLiteral("FILE:") + local, local,
                                 QStringLiteral("C:\\Users\\a\\secret.txt"), QStringLiteral("c:/x.pdf"),
                                 QStringLiteral("\\\\server\\share\\x.pdf")};
    const QString refused = QStringLiteral("Could not download the file. Local file not found.");
    for (const QString &a : addresses) {
        SCOPED_TRACE(a.toStdString());
        EXPECT_TRUE(isLocalAddress(a));
        // Clears the toast of the step before; the same text left over would let the next check
        // pass by itself.
        host.hideCurrent();
        openRichFile(page, Json{{"url", a.toStdString()}, {"name", "secret.pdf"}});
        testing_support::pumpEvents();
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_EQ(shownToast(), refused);
        host.hideCurrent();
        // The url is an ordinary web address, so the refusal shows that download_url is examined
        // in its own right.
        testing_support::await(downloadRichFile(Json{{"url", "https://h.test/ok.pdf"}, {"download_url", a.toStdString()}}));
        EXPECT_EQ(shownToast(), refused);
    }
    // Nothing was copied under another name either: the directory holds just the file made above.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList{QStringLiteral("secret.txt")});
    EXPECT_FALSE(isLocalAddress(QStringLiteral("https://h.test/x")));
    EXPECT_FALSE(isLocalAddress(QStringLiteral("files/x.pdf")));
}

} // namespace
} // namespace zelto::rich::test
