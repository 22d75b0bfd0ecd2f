/*
 * Checks how mail attachments reach the disk: the cleaning of file names, the private folder for
 * local copies, saving a copy elsewhere and opening the result. Several tests write a copy at the
 * path that copyPath gives and pass that path on to saveAs, openLocalFile or openSaved, while
 * fakes for the file dialog and the launcher answer and record what was asked. The function
 * saveFile, through which saveAs hands over the bytes, is one replaceable value shared by all
 * tests, so the fixture restores it after each of them.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/mail_api.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ormail_kit::test {
namespace {

TEST(MailAttachmentSave, FileSystemNamesAsATable) {
    // 195 letters and a five-character extension make 200; the limit is 180, so the stem is cut to
    // 175 and ".xlsx" survives.
    const QString longXlsx = QString(195, QLatin1Char('a')) + QStringLiteral(".xlsx");
    // Also 200 characters, but the part from the dot on takes 50. That is too long to be kept as
    // an extension, so the name is simply cut at 180, leaving 150 b, the dot and 29 c.
    const QString longOddExt = QString(150, QLatin1Char('b')) + QStringLiteral(".") + QString(49, QLatin1Char('c'));
    const QString longNoExt = QString(200, QLatin1Char('d'));
    struct Case {
        const char *name;
        QString in, out;
    };
    // Forbidden characters are replaced one for one, so five reserved ones give five underscores.
    // Dots and blanks at the front are dropped instead, and a name with nothing left becomes
    // "anexo". An inner ".." may stay, as in "_.._etc_passwd", because without a separator it
    // cannot climb out of a folder.
    const Case cases[] = {
        {"dots and blanks", QStringLiteral("  ..secret.txt  "), QStringLiteral("secret.txt")},
        {"colon and question mark", QStringLiteral("a:b?.txt"), QStringLiteral("a_b_.txt")},
        {"separators", QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {"backslash path", QStringLiteral("C:\\Users\\x\\a.doc"), QStringLiteral("C__Users_x_a.doc")},
        {"reserved characters", QStringLiteral("*\"<>|.txt"), QStringLiteral("_____.txt")},
        {"control characters", QStringLiteral("a\tb\nc\x01.txt"), QStringLiteral("a_b_c_.txt")},
        {"empty", QString(), QStringLiteral("anexo")},
        {"only dots", QStringLiteral(" ... "), QStringLiteral("anexo")},
        {"unicode kept", QStringLiteral("見積書.pdf"), QStringLiteral("見積書.pdf")},
        {"long with extension", longXlsx, QString(175, QLatin1Char('a')) + QStringLiteral(".xlsx")},
        {"long, extension too long", longOddExt, longOddExt.left(180)},
        {"long without extension", longNoExt, longNoExt.left(180)},
        {"exactly 180", QString(180, QLatin1Char('e')), QString(180, QLatin1Char('e'))},
    };
    for (const Case &c : cases) EXPECT_EQ(AttachmentSave::fileSystemName(c.in), c.out) << c.name;
    // Both kinds of slash count as separators, whatever the platform the test runs on.
    EXPECT_EQ(AttachmentFiles::baseName(QStringLiteral("/tmp/x/a.pdf")), QStringLiteral("a.pdf"));
    EXPECT_EQ(AttachmentFiles::baseName(QStringLiteral("C:\\x\\b.pdf")), QStringLiteral("b.pdf"));
    EXPECT_EQ(AttachmentFiles::baseName(QStringLiteral("c.pdf")), QStringLiteral("c.pdf"));
}

class AttachmentFilesTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
    }
    // A test may have left a closure in saveFile that refers to its own local variables. Those are
    // gone by now, so a later save through it would touch dead objects.
    void TearDown() override {
        AttachmentSave::saveFile = &AttachmentSave::_platformSave;
        MailKitTest::TearDown();
    }
    // Writes the bytes to a fixed place (7, INBOX, part 2, a.pdf), so a second call in the same
    // test gets the same path. QFile creates no folders, so copyPath must already have made the
    // parent. The file is closed when f goes out of scope, before the caller uses the path.
    QString writeCopy(const QByteArray &bytes) {
        const QString path = AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), MailAttachment{.part = QStringLiteral("2")},
                                                       QStringLiteral("a.pdf"));
        QFile f(path);
        // An ASSERT would not compile here, since it returns without a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    testing_support::FakeLauncher launcher;
    testing_support::ScriptedFileDialog fileDialog;
};

// Folder and part select the directory, while the number, the optional prefix and the cleaned name
// make up the file name. Two attachments both called "scan.pdf" therefore never overwrite each
// other, and the same arguments give the same path again.
TEST_F(AttachmentFilesTest, EachAttachmentHasItsOwnPrivatePlaceInsideTheFolder) {
    const QString root = AttachmentFiles::dir();
    EXPECT_TRUE(root.startsWith(platform::AppPaths::temporary()));
    EXPECT_EQ(QFileInfo(root).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    const MailAttachment two{.part = QStringLiteral("2")};
    const MailAttachment three{.part = QStringLiteral("3")};
    const QString a = AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), two, QStringLiteral("scan.pdf"));
    const QString b = AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), three, QStringLiteral("scan.pdf"));
    const QString c = AttachmentFiles::copyPath(7, QStringLiteral("INBOX.Sent"), two, QStringLiteral("scan.pdf"));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), two, QStringLiteral("scan.pdf")));
    EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("7_scan.pdf"));
    EXPECT_EQ(QFileInfo(AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), two, QStringLiteral("x.pdf"), QStringLiteral("pv_"))).fileName(),
              QStringLiteral("pv_7_x.pdf"));
    // Whatever the name, the copy stays inside the folder.
    for (const char *name : {"../../evil", "..", "/etc/passwd", "..\\..\\x"}) {
        // cleanPath resolves any ".." in the result, so a name that climbed out would show up in
        // the comparison.
        const QString p = QDir::cleanPath(AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), two, QString::fromLatin1(name)));
        // The added slash keeps a sibling folder whose name merely begins like the root from
        // passing.
        EXPECT_TRUE(p.startsWith(QDir::cleanPath(root) + QLatin1Char('/'))) << name << " " << p.toStdString();
        EXPECT_EQ(QFileInfo(p).dir().dirName(), QFileInfo(a).dir().dirName()) << name;
    }
}

// Covers two ways out, a sign-out and a direct wipe. A new start lies between them because the
// second copy has to belong to a signed-in session.
TEST_F(AttachmentFilesTest, CopiesGoWhenTheIdentityChanges) {
    const QString path = writeCopy("bytes");
    ASSERT_TRUE(QFile::exists(path));
    finish(OrmailKit::signOut());
    EXPECT_FALSE(QFile::exists(path));
    finish(OrmailKit::start(&host));
    ASSERT_TRUE(state().signedIn());
    const QString again = writeCopy("more");
    finish(state().wipeEmbedded());
    EXPECT_FALSE(QFile::exists(again));
}

// The kind follows from the returned address alone: none means cancelled, a file URL means
// savedFile, and another scheme such as content means savedElsewhere. The address itself is passed
// on unchanged.
TEST_F(AttachmentFilesTest, SaveAsReportsWhereTheFileWent) {
    const QString copy = writeCopy("PDF-BYTES");
    struct Case {
        std::optional<QString> uri;
        AttachmentSaveKind kind;
    };
    const Case cases[] = {{std::nullopt, AttachmentSaveKind::cancelled},
                          {QStringLiteral("file:///home/u/a.pdf"), AttachmentSaveKind::savedFile},
                          {QStringLiteral("content://docs/1"), AttachmentSaveKind::savedElsewhere}};
    for (const Case &c : cases) {
        QByteArray gotBytes;
        QString gotTitle, gotName;
        // A coroutine keeps its parameters in its own frame but not the captures of its lambda,
        // which stay in the closure held by saveFile. The closure must therefore outlive the task;
        // finish completes it before the next round assigns a new one.
        AttachmentSave::saveFile = [&, uri = c.uri](QByteArray bytes, QString title, QString name) -> QCoro::Task<std::optional<QString>> {
            gotBytes = bytes;
            gotTitle = title;
            gotName = name;
            co_return uri;
        };
        // The proposed name is cleaned on the way: " ..a:b.pdf" loses its blank and dots, and the
        // colon becomes an underscore.
        const AttachmentSaveResult r = finish(AttachmentSave::saveAs(QStringLiteral("Save as"), QStringLiteral(" ..a:b.pdf"), copy));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.uri, c.uri);
        EXPECT_EQ(gotBytes, QByteArray("PDF-BYTES"));
        EXPECT_EQ(gotTitle, QStringLiteral("Save as"));
        EXPECT_EQ(gotName, QStringLiteral("a_b.pdf"));
    }
}

TEST_F(AttachmentFilesTest, ThePlatformDialogWritesTheChosenFile) {
    const QString copy = writeCopy("PDF-BYTES");
    const QString target = dir.filePath(QStringLiteral("chosen.pdf"));
    // Answers are used up in order: the first save gets a path, the second an empty string, which
    // counts as a dismissed dialog.
    fileDialog.savePaths = {target, QString()};
    const AttachmentSaveResult saved = finish(AttachmentSave::saveAs(QStringLiteral("Save as"), QStringLiteral("a.pdf"), copy));
    ASSERT_EQ(saved.kind, AttachmentSaveKind::savedFile);
    EXPECT_EQ(QUrl(*saved.uri).toLocalFile(), target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PDF-BYTES"));
    ASSERT_EQ(fileDialog.saveAsked.size(), 1);
    EXPECT_EQ(fileDialog.saveAsked[0].first, QStringLiteral("Save as"));
    EXPECT_TRUE(fileDialog.saveAsked[0].second.endsWith(QStringLiteral("/a.pdf")));
    // Dismissed.
    EXPECT_EQ(finish(AttachmentSave::saveAs(QStringLiteral("Save as"), QStringLiteral("a.pdf"), copy)).kind, AttachmentSaveKind::cancelled);
}

// The last extension decides, so "setup.pdf.exe" counts as runnable despite the ".pdf" in its
// name. Such a file is only shown in its folder, both when opened directly and when opened after a
// save.
TEST_F(AttachmentFilesTest, OpeningARunnableFileShowsItsFolder) {
    const QString copy = writeCopy("x");
    const QString program = AttachmentFiles::copyPath(7, QStringLiteral("INBOX"), MailAttachment{.part = QStringLiteral("5")},
                                                      QStringLiteral("setup.pdf.exe"));
    QFile(program).open(QIODevice::WriteOnly);
    EXPECT_TRUE(finish(openLocalFile(copy)));
    EXPECT_TRUE(finish(openLocalFile(program)));
    // A saved file opens itself; a failure to open it is ignored; anything else opens the copy.
    launcher.next = testing_support::FakeLauncher::Answer::Throw;
    finish(AttachmentSave::openSaved({AttachmentSaveKind::savedFile, QUrl::fromLocalFile(QStringLiteral("/home/u/b.pdf")).toString()}, copy));
    launcher.next = testing_support::FakeLauncher::Answer::Success;
    finish(AttachmentSave::openSaved({AttachmentSaveKind::savedElsewhere, QStringLiteral("content://x")}, copy));
    finish(AttachmentSave::openSaved({AttachmentSaveKind::savedFile, QUrl::fromLocalFile(program).toString()}, copy));
    // The order matters: these are the five opens above, one entry each. Files are opened by
    // encoded URL, while a folder is shown for a plain path.
    EXPECT_EQ(launcher.calls, (QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded),
                                           QStringLiteral("folder ") + program, QStringLiteral("open file:///home/u/b.pdf"),
                                           QStringLiteral("open ") + QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded),
                                           QStringLiteral("folder ") + program}));
}

} // namespace
} // namespace ormail_kit::test
