// One attachment and its actions: references from messages, notification
// photos, file-system names, free targets, and save / save as / share / open
// against the fake chat server, dialogs, share sheet and launcher.
#include "zelto/core/attachment_download.h"

#include "zelto/core/tests/api_fixture.h"

#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

namespace zelto::test {
namespace {

// Starts from a sent JPEG message, and each key in extra replaces the default of the same name.
// Tests drop a value by passing it empty, not by leaving it out.
Message refMsg(Json extra) {
    Json m = {{"id", 11}, {"conversation_id", 5}, {"sender_id", 3}, {"body", ""}, {"created_at", "2026-03-04 10:00:00"},
              {"attachment_url", "/files/a.jpg"}, {"attachment_name", "a.jpg"}, {"attachment_mime", "image/jpeg"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so the tests
// compare with contents that are not empty.
QByteArray contentsOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AttachmentDownloadRules, FileSystemNames) {
    struct Case {
        const char *name, *out;
    };
    // Each forbidden character becomes one underscore and runs are not merged: in a<b>"|*.txt the
    // last four give four. Leading dots and outer spaces are dropped, but only the first run of
    // dots, so " . . x" keeps its second dot. If nothing is left, the name is "arquivo". Letters
    // of other scripts pass unchanged.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..\\..\\Windows\\win.ini", "_.._Windows_win.ini"},
        {"C:\\Users\\x\\evil.exe", "C__Users_x_evil.exe"},
        {"a:b?c.txt", "a_b_c.txt"},
        {"a<b>\"|*.txt", "a_b____.txt"},
        {"tab\tname\n.txt", "tab_name_.txt"},
        {"...hidden", "hidden"},
        {" . . x", ". x"},
        {"..", "arquivo"},
        {"....", "arquivo"},
        {"", "arquivo"},
        {"   ", "arquivo"},
        {"写真.jpg", "写真.jpg"},
        // Bidirectional controls would show "invoice_cod.pdf" for a program.
        {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
        {"a\u2066b\u2069\u200F.txt", "a_b__.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentDownload::fileSystemName(QString::fromUtf8(c.name)), QString::fromUtf8(c.out)) << c.name;
    // 200 characters are cut to 180 by shortening the part before the extension: 176 letters plus
    // the four of ".pdf", so the file still opens as its type.
    const QString pdf = QString(196, u'a') + QStringLiteral(".pdf");
    EXPECT_EQ(AttachmentDownload::fileSystemName(pdf), QString(176, u'a') + QStringLiteral(".pdf"));
    // A nine-letter ending is too long to be kept as an extension, so the name is simply cut at
    // 180 characters and the ending is lost.
    const QString longExt = QString(190, u'b') + QStringLiteral(".extension");
    EXPECT_EQ(AttachmentDownload::fileSystemName(longExt), longExt.left(180));
}

TEST(AttachmentDownloadRules, FreeTargetsAndNamesFromAddresses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    QStringList got;
    for (const char *name : {"a.pdf", "a.pdf", "a.pdf", "notes", "notes"}) {
        const QString target = AttachmentDownload::uniqueTarget(dir.path(), QLatin1String(name));
        // Creates the file so that the next call finds the name taken; the numbering comes from
        // what is in the folder. The number goes before the extension, or at the end if there is
        // none.
        QFile(target).open(QIODevice::WriteOnly);
        got << QFileInfo(target).fileName();
        EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }
    EXPECT_EQ(got, (QStringList{"a.pdf", "a (1).pdf", "a (2).pdf", "notes", "notes (1)"}));
    // A name from someone else stays inside the folder.
    EXPECT_EQ(QFileInfo(AttachmentDownload::uniqueTarget(dir.path(), QStringLiteral("../../x"))).absolutePath(),
              QFileInfo(dir.path()).absoluteFilePath());

    struct Url {
        const char *address, *name;
    };
    // The name is the last part of the path, or of the "path" query item when there is one, split
    // first and then decoded once. Escapes that are malformed or not valid UTF-8 stay as written.
    // A decoded %2F puts a slash into the result, so it is not yet a file name and has to go
    // through fileSystemName or uniqueTarget before it is used on disk.
    for (const Url &u : {Url{"https://h/files/My%20Report.pdf?sig=1", "My Report.pdf"},
                         Url{"https://h/dl.php?path=a/b/c%20d.txt&x=1", "c d.txt"},
                         Url{"https://h/files/", "files"}, Url{"https://h/", ""}, Url{"https://h/f/100%25.txt", "100%.txt"},
                         Url{"https://h/f/bad%ZZ.txt", "bad%ZZ.txt"}, Url{"", ""},
                         // decoded once: an escaped percent sign stays a percent sign
                         Url{"https://h/f/a%2541.pdf", "a%41.pdf"}, Url{"https://h/dl.php?path=x/a%2541.pdf", "a%41.pdf"},
                         Url{"https://h/f/relat%C3%B3rio.pdf", "relatório.pdf"}, Url{"https://h/f/a%2Fb.pdf", "a/b.pdf"},
                         Url{"https://h/f/%FF.bin", "%FF.bin"}})
        EXPECT_EQ(AttachmentDownload::nameFromUrl(QLatin1String(u.address)), QString::fromUtf8(u.name)) << u.address;
}

TEST(AttachmentDownloadRules, ReferencesFromMessages) {
    struct Case {
        const char *name;
        Json extra;
        const char *refName, *kind;
    };
    // The name is looked for in the message, then in the address, and last comes a fixed name
    // chosen by the kind of file. The kind goes by the stated type, or by the name's extension
    // when the type is empty. What is not image, video or audio counts as "download", whether the
    // type is known, like a zip, or not.
    const Case cases[] = {
        {"own name, trimmed", {{"attachment_name", "  a.jpg "}}, "a.jpg", "image"},
        {"name from the address", {{"attachment_name", ""}, {"attachment_url", "/files/photo%201.png?sig=x"}}, "photo 1.png", "image"},
        {"photo fallback", {{"attachment_name", ""}, {"attachment_url", "https://h/"}}, "imagem.jpg", "image"},
        {"video fallback", {{"attachment_name", ""}, {"attachment_url", "https://h/"}, {"attachment_mime", "video/mp4"}}, "video.mp4", "video"},
        {"audio fallback", {{"attachment_name", ""}, {"attachment_url", "https://h/"}, {"attachment_mime", "audio/mp4"}}, "audio.m4a", "audio"},
        {"file fallback", {{"attachment_name", ""}, {"attachment_url", "https://h/"}, {"attachment_mime", "application/zip"}}, "arquivo", "download"},
        {"type from the name", {{"attachment_name", "clip.mp4"}, {"attachment_mime", ""}}, "clip.mp4", "video"},
        {"unknown type", {{"attachment_name", "x.zzqq"}, {"attachment_mime", ""}}, "x.zzqq", "download"},
    };
    for (const Case &c : cases) {
        const AttachmentRef ref = AttachmentRef::fromMessage(refMsg(c.extra), 0);
        EXPECT_EQ(ref.name, QString::fromUtf8(c.refName)) << c.name;
        EXPECT_EQ(ref.kind(), QLatin1String(c.kind)) << c.name;
        // These messages all have a server address, so none of them may be taken for the user's
        // own file.
        EXPECT_FALSE(ref.ownFile) << c.name;
    }
    // With neither a stated type nor a known extension, the general binary type is used, so
    // callers never get an empty one.
    EXPECT_EQ(AttachmentRef::fromMessage(refMsg({{"attachment_mime", ""}, {"attachment_name", "x.zzqq"}}), 0).effectiveMime(),
              QStringLiteral("application/octet-stream"));
    // A message still being sent names the user's own file.
    Message pending = refMsg({{"attachment_url", ""}, {"attachment_name", ""}});
    // While a message is being sent it has no address, only this local path. The reference then
    // points straight at the file, takes its name from the last part of the path and is marked as
    // the user's own.
    pending.localAttachmentPath = QStringLiteral("/home/u/Pictures/cat.png");
    const AttachmentRef own = AttachmentRef::fromMessage(pending, 0);
    EXPECT_TRUE(own.ownFile);
    EXPECT_EQ(own.address, pending.localAttachmentPath);
    EXPECT_EQ(own.name, QStringLiteral("cat.png"));
}

// Runs single downloads, saves, opens and shares for a signed-in user, with its own folder root
// and a window for the toasts. The launcher member records what would be opened, so no real
// application starts.
class AttachmentDownloadTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        signIn();
        window.resize(600, 400);
        host = new framework::ToastHost(&window);
        window.show();
        // downloadsDir is a static function that tests replace, so the original is kept here and
        // put back in TearDown. Without that, a later test would save into a folder that is gone.
        savedDir = AttachmentDownload::downloadsDir;
    }
    void TearDown() override {
        AttachmentDownload::downloadsDir = savedDir;
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    // An address that counts as a notification photo: the right server and exactly this file name.
    // The tests below change one part of it at a time.
    QString notificationUrl() const { return baseOf(revaveServer, "127.0.0.1") + QStringLiteral("notification_object_media.php?o=1"); }
    // Registers a reply and builds the reference by hand, without a message, leaving its type
    // unset.
    AttachmentRef chatFile(const QString &path, const QString &name, const QByteArray &bytes, const QByteArray &type = "application/pdf") {
        chatServer.on("GET", path, FakeResponse::text(bytes, 200, type));
        AttachmentRef ref;
        // baseOf ends in a slash and path starts with one, so the first character is dropped to
        // avoid a double slash. /files/q.pdf is added as files/q.pdf.
        ref.address = baseOf(chatServer, "localhost") + path.mid(1);
        ref.name = name;
        return ref;
    }

    QWidget window;
    framework::ToastHost *host = nullptr;
    std::function<std::optional<QString>()> savedDir;
    testing_support::FakeLauncher launcher;
};

TEST_F(AttachmentDownloadTest, NotificationPhotoAccessAsTheRulesSay) {
    // Satisfies all the conditions at once, and the refused cases further down are built on it.
    const Json good = {{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}, {"attachment_path", "notification-image:3.jpg"}};
    // The second argument is the user's id; it comes back below as cache_user_id, which makes the
    // address differ from user to user.
    const auto access = notificationPhotoAccess(refMsg(good), 7);
    ASSERT_TRUE(access);
    const QUrl thumb(access->thumbnailUrl);
    EXPECT_EQ(thumb.path(), QStringLiteral("/api/mobile/chat_media.php"));
    const QUrlQuery q(thumb);
    QStringList names;
    for (const auto &item : q.queryItems()) names << item.first;
    // Compares the whole list, so an added, missing or reordered item fails. An address that
    // varied for the same photo would no longer match as the same one.
    EXPECT_EQ(names, (QStringList{"kind", "message_id", "conversation_id", "path", "cache_user_id"}));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("kind")), QStringLiteral("notification_image"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("path")), QStringLiteral("notification-image:3.jpg"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("cache_user_id")), QStringLiteral("7"));
    // A second kind of source is accepted as well, and attachment_path may be absent altogether.
    EXPECT_TRUE(notificationPhotoAccess(refMsg({{"source", "qeli-humanize:x"}, {"attachment_url", notificationUrl().toStdString()}}), 7));
    Json noPath = good;
    noPath["attachment_path"] = "";
    // An empty path does not refuse the photo; the item is just left out of the thumbnail address.
    EXPECT_FALSE(QUrlQuery(QUrl(notificationPhotoAccess(refMsg(noPath), 7)->thumbnailUrl)).hasQueryItem(QStringLiteral("path")));

    // The file name is right but the server is the chat server, so only the comparison of hosts
    // can refuse it.
    const QString other = baseOf(chatServer, "localhost") + QStringLiteral("notification_object_media.php");
    struct Case {
        const char *name;
        Json extra;
    };
    // Each case spoils the accepted message in one respect, so a failure points at a single rule.
    // The last one changes type and name together, since the type may also be read from the name.
    // The number in the path must be in plain form: 3 passes and 03 does not.
    const Case refused[] = {
        {"not a notification", {{"source", "chat"}}},
        {"deleted", {{"deleted", true}}},
        {"no server id", {{"id", 0}}},
        {"another host", {{"attachment_url", other.toStdString()}}},
        {"another path", {{"attachment_url", (baseOf(revaveServer, "127.0.0.1") + "media.php").toStdString()}}},
        {"a user part", {{"attachment_url", QString(notificationUrl()).replace("http://", "http://u:p@").toStdString()}}},
        {"a fragment", {{"attachment_url", (notificationUrl() + "#x").toStdString()}}},
        {"a foreign path", {{"attachment_path", "../secret.jpg"}}},
        {"a leading zero", {{"attachment_path", "notification-image:03.jpg"}}},
        {"not an image", {{"attachment_mime", "application/pdf"}, {"attachment_name", "a.pdf"}}},
    };
    for (const Case &c : refused) {
        // The case is laid over the good message first, and refMsg then lays the result over its
        // own defaults.
        Json m = good;
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) m[it.key()] = it.value();
        EXPECT_FALSE(notificationPhotoAccess(refMsg(m), 7)) << c.name;
    }
    const Message object = refMsg({{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}, {"attachment_name", "object"}});
    const AttachmentRef named = AttachmentRef::fromMessage(object, 7);
    // The reference uses the thumbnail address from the chat API in place of the one in the
    // message, so later fetches go there.
    EXPECT_EQ(named.address, notificationPhotoAccess(object, 7)->thumbnailUrl);
    EXPECT_EQ(named.name, QStringLiteral("object"));
    // Without a name, a fixed one is used and not the last part of the address, which would name
    // the photo after a PHP script.
    EXPECT_EQ(AttachmentRef::fromMessage(refMsg({{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}, {"attachment_name", ""}}), 7).name,
              QStringLiteral("notification-image.jpg"));
}

TEST_F(AttachmentDownloadTest, DownloadCopiesIntoTheDownloadsFolderWithTheSavedNotice) {
    const QString downloads = dir.filePath(QStringLiteral("Downloads"));
    // Takes the folder by value, because the function stays in a static member until TearDown,
    // after this scope has ended.
    AttachmentDownload::downloadsDir = [downloads] { return std::optional<QString>(downloads); };
    const AttachmentRef ref = chatFile(QStringLiteral("/files/q.pdf"), QStringLiteral("quote.pdf"), "QUOTE");
    const QString first = settle(AttachmentDownload::download(ref));
    // The folder already holds quote.pdf by now, so the second copy must be numbered and not
    // overwrite the first.
    const QString second = settle(AttachmentDownload::download(ref));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("quote.pdf"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("quote (1).pdf"));
    EXPECT_EQ(contentsOf(second), QByteArray("QUOTE"));
    // One transfer: the second save copies the cached file.
    EXPECT_EQ(chatServer.requests().size(), 1u);
    // The cache is looked up by address and name together, so both must be the ones used for the
    // download.
    ASSERT_TRUE(AttachmentFiles::cached(ref.address, ref.name));

    // The notice: its text, and "Show in folder" / "Open" reach the launcher.
    EXPECT_EQ(host->currentText(), AttachmentDownload::savedText(QStringLiteral("quote (1).pdf"), QDir::toNativeSeparators(downloads)));
    auto *reveal = host->findChild<QPushButton *>(QStringLiteral("download-reveal"));
    ASSERT_TRUE(reveal);
    // The notice on show is the one from the second save, so the launcher must be given the path
    // ending in quote (1).pdf.
    reveal->click();
    // The click only starts the work; pumping events lets it reach the launcher before the calls
    // are compared.
    testing_support::pumpEvents();
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("folder ") + second});
}

TEST_F(AttachmentDownloadTest, OpeningNeverStartsAProgram) {
    const AttachmentRef pdf = chatFile(QStringLiteral("/files/o.pdf"), QStringLiteral("o.pdf"), "%PDF-1.4");
    settle(AttachmentDownload::openExternal(pdf));
    ASSERT_EQ(launcher.calls.size(), 1);
    // The launcher gets a file address and not a bare path.
    EXPECT_TRUE(launcher.calls[0].startsWith(QStringLiteral("open file://"))) << launcher.calls[0].toStdString();
    // A program, whatever its verdict or type, is shown in its folder.
    const AttachmentRef exe = chatFile(QStringLiteral("/files/setup.exe"), QStringLiteral("setup.pdf.exe"), "MZ...", "application/pdf");
    settle(AttachmentDownload::openExternal(exe));
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_TRUE(launcher.calls[1].startsWith(QStringLiteral("folder "))) << launcher.calls[1].toStdString();
    // A refusal says no app opens it.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    // Opens the copy that openExternal cached above; value() relies on that earlier step. The
    // launcher now refuses, and the user must be told instead of nothing happening.
    settle(AttachmentDownload::openFile(AttachmentFiles::cached(pdf.address, pdf.name).value()));
    EXPECT_EQ(host->currentText(), QStringLiteral("No app on this device can open this file type"));
    // "Show in folder" falls back to the folder's address.
    launcher.calls.clear();
    settle(AttachmentDownload::revealInFolder(dir.filePath(QStringLiteral("x/y.txt"))));
    // The order matters: the file is tried first, so that it can be shown selected, and only then
    // is its parent folder x opened by address.
    EXPECT_EQ(launcher.calls, (QStringList{QStringLiteral("folder ") + dir.filePath(QStringLiteral("x/y.txt")),
                                           QStringLiteral("open ") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("x"))).toString()}));
}

TEST_F(AttachmentDownloadTest, SaveAsAndShareAndTheirFailures) {
    testing_support::ScriptedFileDialog dialog;
    testing_support::FakeShare share(true);
    const AttachmentRef ref = chatFile(QStringLiteral("/files/s.pdf"), QStringLiteral("a:b.pdf"), "SAVED");
    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    // Answers for the dialog in the order it is asked: a path for the first call, then an empty
    // one that stands for cancelling.
    dialog.savePaths = {chosen, QString()};
    settle(AttachmentDownload::saveAs(ref));
    // The dialog is offered a name already made fit for the file system: the colon in a:b.pdf has
    // become an underscore.
    EXPECT_EQ(dialog.saveAsked, (QList<QPair<QString, QString>>{{QStringLiteral("Save as"), QStringLiteral("a_b.pdf")}}));
    EXPECT_EQ(contentsOf(chosen), QByteArray("SAVED"));
    EXPECT_TRUE(host->findChild<QFrame *>(QStringLiteral("download-saved")));
    // Cancelled: nothing more.
    host->hideCurrent();
    settle(AttachmentDownload::saveAs(ref));
    EXPECT_FALSE(host->isShowing());

    // No downloads folder: the save dialog instead.
    AttachmentDownload::downloadsDir = [] { return std::optional<QString>(); };
    dialog.savePaths = {dir.filePath(QStringLiteral("other.pdf"))};
    settle(AttachmentDownload::download(ref));
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("other.pdf"))), QByteArray("SAVED"));

    settle(AttachmentDownload::share(ref, QRect(1, 2, 3, 4)));
    ASSERT_EQ(share.files.size(), 1);
    // The cached file itself is handed over, not a further copy. Only the name shown to the
    // receiver is cleaned up, so the path and the name may differ.
    EXPECT_EQ(share.files[0].path, AttachmentFiles::cached(ref.address, ref.name).value());
    EXPECT_EQ(share.files[0].name, QStringLiteral("a_b.pdf"));
    EXPECT_EQ(share.files[0].mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(share.files[0].anchor, QRect(1, 2, 3, 4));

    // A failed fetch: the toast with the reason, nothing saved or shared.
    AttachmentRef missing = ref;
    missing.address = baseOf(chatServer, "localhost") + QStringLiteral("files/none.pdf");
    chatServer.on("GET", "/files/none.pdf", FakeResponse::json(Json{{"error", "x"}}, 404));
    settle(AttachmentDownload::share(missing));
    // Still the one file from the successful share above; the failed fetch added nothing.
    EXPECT_EQ(share.files.size(), 1);
    // A fixed opening followed by the reason, here the wording for status 404 and not the error
    // text in the reply.
    EXPECT_EQ(host->currentText(), QStringLiteral("Could not download the file. File not found on the server."));
}

} // namespace
} // namespace zelto::test
