#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/core/contacts_files.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/settings/general_backup_page.h"
#include "ormail_kit/src/screens/settings/general_sync_page.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_share.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

namespace ormail_kit::test {
namespace {

using Backup = testing_support::FakeMailSettingsPages::Backup;

// Owns the settings controller that the pages borrow as a raw pointer. The open helpers return
// only after a page's first read has settled, so tests start from a known state.
class GeneralFilesTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // The address must be set before the controller loads, as load() reads it once here. Its
        // plus sign later shows up as an underscore in backup file names.
        service->setSettings(Json{{"email", "ana+work@mail.test"}, {"displayName", "Ana"}});
        ctl = std::make_unique<SettingsCtl>();
        finish(ctl->load());
    }
    void TearDown() override {
        // Released before the base class tears down, the reverse of SetUp. Without this the
        // controller would live on until the fixture object itself is destroyed.
        ctl.reset();
        SettingsPageTest::TearDown();
    }
    SyncPage *openSync() {
        auto *page = push(new SyncPage(ctl.get()));
        // cardDav() is empty until the service has answered, then holds true or false. Waiting for
        // a value therefore covers an unreadable answer too.
        EXPECT_TRUE(eventually([&] { return page->cardDav().has_value(); }));
        pumpEvents();
        return page;
    }
    BackupPage *openBackup() {
        auto *page = push(new BackupPage(ctl.get()));
        // Either outcome ends the wait, so the same helper serves the test in which the preview
        // fails.
        EXPECT_TRUE(eventually([&] { return page->preview() || page->previewFailed(); }));
        pumpEvents();
        return page;
    }
    // Hidden entries are listed as well, so that a partial file with a leading dot would not go
    // unnoticed.
    static QStringList filesIn(const QString &dir) {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) const { return child<QPushButton>(QString::fromLatin1(name)); }

    std::unique_ptr<SettingsCtl> ctl;
};

// Follows a first setup from an empty form to two syncs. The sync button depends on stored
// settings, so it stays disabled until the save has gone through and the page has read the
// settings again.
TEST_F(GeneralFilesTest, CardDavSaveThenSyncAsATranscript) {
    auto *page = openSync();
    EXPECT_FALSE(button("sync-cd-sync")->isEnabled()) << "nothing stored yet";
    EXPECT_EQ(field("sync-cd-password")->placeholderText(), QStringLiteral("app password"));
    EXPECT_FALSE(child(QStringLiteral("sync-cd-last")));
    field("sync-cd-url")->setText(QStringLiteral(" https://dav.test/card/ "));
    field("sync-cd-user")->setText(QStringLiteral(" ana "));
    field("sync-cd-password")->setText(QStringLiteral(" pw "));
    // One save makes at least two requests, the save and the read after it, which is why the total
    // must grow by more than one.
    const size_t before = service->received().size();
    finish(page->cdSave());
    ASSERT_EQ(posted(QStringLiteral("carddav/save")).size(), 1u);
    // Address and user are trimmed, but the password keeps its spaces because they may be part of
    // it.
    EXPECT_EQ(posted(QStringLiteral("carddav/save"))[0], (Json{{"url", "https://dav.test/card/"}, {"user", "ana"}, {"password", " pw "}}));
    EXPECT_EQ(service->received()[service->received().size() - 1].path, FakeMailService::kPrefix + QStringLiteral("carddav"))
        << "read again after the save";
    EXPECT_GT(service->received().size(), before + 1);
    EXPECT_EQ(toastText(), QStringLiteral("CardDAV saved"));
    EXPECT_TRUE(field("sync-cd-password")->text().isEmpty());
    // The stored password is never shown again. The field is emptied and its placeholder says that
    // leaving it blank keeps the old one.
    EXPECT_EQ(field("sync-cd-password")->placeholderText(), QStringLiteral("•••••• (keep)"));
    ASSERT_TRUE(button("sync-cd-sync")->isEnabled());

    finish(page->cdSync());
    ASSERT_EQ(posted(QStringLiteral("carddav/sync")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("carddav/sync"))[0], (Json{{"push", false}}));
    EXPECT_EQ(toastText(), QStringLiteral("CardDAV: 2 new, 1 updated"));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("sync-cd-last"))->text().startsWith(QStringLiteral("last: ")));

    // With no figures for the pull, the toast has to fall back to 0 and 0 instead of failing.
    service->settingsPages().setPulled(std::nullopt);
    finish(page->cdSync());
    EXPECT_EQ(toastText(), QStringLiteral("CardDAV: 0 new, 0 updated"));
    EXPECT_FALSE(page->cdBusy());
}

TEST_F(GeneralFilesTest, UnreadableCardDavShowsTheWebmailBoxAndAFailedSaveKeepsTheFields) {
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Not here."}}, 500);
    service->script(QStringLiteral("GET"), QStringLiteral("carddav"), refused);
    auto *page = openSync();
    // The optional holds false, meaning an answer came but was not usable. An empty optional would
    // mean the read is still running.
    EXPECT_EQ(page->cardDav(), std::optional<bool>(false));
    EXPECT_TRUE(child(QStringLiteral("sync-cd-web")));
    // The field may be missing or merely hidden, so the pointer is tested before its visibility.
    EXPECT_FALSE(field("sync-cd-url") && field("sync-cd-url")->isVisible());
    EXPECT_TRUE(button("sync-import")->isEnabled()) << "the other sections work";

    // The refusal was scripted for one read, so this second page gets a normal answer and shows
    // its fields.
    auto *again = openSync();
    field("sync-cd-password")->setText(QStringLiteral("pw"));
    service->script(QStringLiteral("POST"), QStringLiteral("carddav/save"), refused);
    finish(again->cdSave());
    EXPECT_TRUE(toastText().contains(QStringLiteral("Not here.")));
    // Only a successful save clears the password. After a failure the user can try again without
    // typing it a second time.
    EXPECT_EQ(field("sync-cd-password")->text(), QStringLiteral("pw"));
    EXPECT_FALSE(again->cdBusy());
}

TEST_F(GeneralFilesTest, ImportAndExportThroughTheSharedCode) {
    testing_support::ScriptedFileDialog files;
    testing_support::FakeShare share(true);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("book.vcf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes FF and FE cannot occur in UTF-8, so decoding must replace them with U+FFFD and
    // still send the card. A hex escape takes in every hex digit that follows it, and the
    // backslash after each one ends it here.
    f.write("BEGIN:VCARD\nFN:Jo\xff\xfe\nEND:VCARD\n");
    f.close();
    auto *page = openSync();
    files.queuePaths({path});
    int bumps = 0;
    // The connection is tied to this object, which is declared after the counter and so destroyed
    // first. The lambda can then never touch a counter that is gone.
    QObject guard;
    QObject::connect(&state(), &AppState::changed, &guard, [&bumps] { ++bumps; });
    finish(page->importFile());
    EXPECT_EQ(files.asked, QList<platform::FileKind>{platform::FileKind::Any});
    const auto imported = posted(QStringLiteral("contacts/import"));
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(imported[0].value("content", "")).contains(QChar(0xFFFD))) << "malformed bytes replaced";
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Imported: ")));
    EXPECT_GT(bumps, 0) << "contact lists reload";

    finish(page->exportAs(QStringLiteral("csv")));
    ASSERT_EQ(share.files.size(), 1);
    EXPECT_EQ(share.files[0].name, QStringLiteral("ormail-contatos.csv"));
    EXPECT_EQ(share.files[0].text, QStringLiteral("OrMail · ana+work@mail.test"));
    EXPECT_TRUE(share.files[0].path.startsWith(ContactsFiles::dir()));
    EXPECT_EQ(query(service->requestsTo(QStringLiteral("contacts/export"))[0]), QStringLiteral("format=csv"));
    EXPECT_EQ(toastText(), QStringLiteral("Contacts exported."));
    EXPECT_EQ(filesIn(ContactsFiles::dir()), QStringList{QStringLiteral("ormail-contatos.csv")})
        << "kept for the receiving app to read";
}

// Each character other than a letter, digit, dot, hyphen or underscore becomes one underscore, and
// accented letters count as others. In "jo ão/../@x" the space and the ã give two underscores, and
// the slash and the @ before x give two more. An empty address leaves an empty part, while a
// missing one is replaced by "ormail".
TEST(BackupName, SanitisedAddressAndDay) {
    struct Case {
        std::optional<QString> address;
        const char *name;
    };
    // One minute before midnight, a shift to another time zone could move the name to the next
    // day, so the given day must be used as it is.
    const QDateTime day(QDate(2026, 12, 14), QTime(23, 59));
    const std::vector<Case> cases{{QStringLiteral("ana+work@mail.test"), "ormail-backup-ana_work_mail.test-2026-12-14.zip"},
                                  {QStringLiteral("a-b_c@x.jp"), "ormail-backup-a-b_c_x.jp-2026-12-14.zip"},
                                  {QStringLiteral("jo ão/../@x"), "ormail-backup-jo__o_..__x-2026-12-14.zip"},
                                  {QString(), "ormail-backup--2026-12-14.zip"},
                                  {std::nullopt, "ormail-backup-ormail-2026-12-14.zip"}};
    for (const Case &c : cases) EXPECT_EQ(BackupPage::fileName(c.address, day), QString::fromUtf8(c.name)) << c.name;
}

// Runs the same download with and without an announced length and looks at it half way. Only a
// known total allows a percentage and a "received / total" text.
TEST_F(GeneralFilesTest, BackupProgressIsDeterminateOnlyWithALength) {
    testing_support::FakeShare share(true);
    for (const bool announce : {true, false}) {
        service->settingsPages().setBackup(Backup{QByteArray(40000, 0x62), 4, std::chrono::milliseconds(1000), announce, false});
        auto *page = openBackup();
        ASSERT_TRUE(child(QStringLiteral("bk-figure-1")));
        EXPECT_EQ(child(QStringLiteral("bk-figure-1"))->findChild<QLabel *>(QStringLiteral("bk-value"))->text(), humanBytes(5242880));
        // Started but not awaited, so the test can step the clock and inspect the page while the
        // download is still running.
        auto running = testing_support::start(page->download());
        // The first pieces arrive as the clock moves on.
        for (int i = 0; i < 3 && page->received() == 0; ++i) {
            advance(std::chrono::milliseconds(1000));
            pumpUntil([&] { return page->received() > 0; }, std::chrono::milliseconds(300));
        }
        ASSERT_GT(page->received(), 0) << announce;
        ASSERT_FALSE(running.done());
        auto *bar = child<QProgressBar>(QStringLiteral("bk-progress"));
        ASSERT_TRUE(bar);
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so a maximum
        // above 0 means a known total.
        EXPECT_EQ(bar->maximum() > 0, announce) << "determinate only with Content-Length";
        EXPECT_EQ(child<QLabel>(QStringLiteral("bk-progress-text"))->text().contains(QStringLiteral(" / ")), announce);
        EXPECT_FALSE(button("bk-download")->isEnabled());
        EXPECT_EQ(button("bk-download")->text(), QStringLiteral("Preparing the backup… the download starts in a moment."));
        for (int i = 0; i < 4 && !running.done(); ++i) {
            advance(std::chrono::milliseconds(1000));
            pumpUntil([&] { return running.done(); }, std::chrono::milliseconds(200));
        }
        settle(running);
        ASSERT_EQ(share.files.size(), 1);
        EXPECT_EQ(share.files[0].text, QStringLiteral("OrMail backup · ana+work@mail.test"));
        EXPECT_TRUE(share.files[0].name.startsWith(QStringLiteral("ormail-backup-ana_work_mail.test-")));
        EXPECT_TRUE(share.files[0].path.startsWith(BackupPage::dir() + QLatin1Char('/'))) << "in the kit's private folder";
        EXPECT_EQ(toastText(), QStringLiteral("Backup ready — choose where to save it."));
        EXPECT_FALSE(child(QStringLiteral("bk-progress")));
        // The archive is removed once it has been handed over, unlike a contacts export, which
        // stays in its folder.
        EXPECT_TRUE(filesIn(BackupPage::dir()).isEmpty());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_FALSE(QFile::permissions(BackupPage::dir()) & others) << "a folder of this user alone";
        share.files.clear();
        page->close(false);
        pumpEvents();
    }
}

// Covers two ways for a download to end early: the transfer breaks off, with or without a known
// length, and the page is closed while data still arrives. Neither may share anything or leave a
// file behind.
TEST_F(GeneralFilesTest, ABackupCutOffOrLeftBehindLeavesNoFile) {
    testing_support::FakeShare share(true);
    for (const bool announce : {true, false}) {
        service->settingsPages().setBackup(Backup{QByteArray(40000, 'b'), 4, std::chrono::milliseconds(10), announce, true});
        auto *page = openBackup();
        auto running = testing_support::start(page->download());
        for (int i = 0; i < 20 && !running.done(); ++i) {
            advance(std::chrono::milliseconds(10));
            pumpUntil([&] { return running.done(); }, std::chrono::milliseconds(100));
        }
        settle(running);
        EXPECT_TRUE(share.files.isEmpty()) << announce;
        EXPECT_FALSE(toastText().isEmpty());
        EXPECT_NE(toastText(), QStringLiteral("Backup ready — choose where to save it."));
        EXPECT_TRUE(filesIn(BackupPage::dir()).isEmpty()) << announce;
        // The search covers the whole temporary folder with a pattern open at both ends, so a
        // partial file under a decorated name or in another folder is found too.
        QDirIterator anywhere(platform::AppPaths::temporary(), {QStringLiteral("*ormail-backup*")}, QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
        EXPECT_FALSE(anywhere.hasNext()) << "no partial archive anywhere in the temporary folder";
        EXPECT_TRUE(button("bk-download")->isEnabled());
        page->close(false);
        pumpEvents();
    }
    // The page closes half way: the download stops and nothing stays.
    service->settingsPages().setBackup(Backup{QByteArray(40000, 'b'), 4, std::chrono::milliseconds(1000), true, false});
    auto *page = openBackup();
    // Nobody waits for this download, as its page is about to close under it.
    framework::detach(page->download());
    for (int i = 0; i < 3 && page->received() == 0; ++i) {
        advance(std::chrono::milliseconds(1000));
        pumpUntil([&] { return page->received() > 0; }, std::chrono::milliseconds(300));
    }
    // Without this check the test could pass trivially, by closing the page before any data had
    // arrived.
    ASSERT_GT(page->received(), 0);
    page->close(false);
    pumpEvents();
    // Gives a download that had wrongly survived the close enough clock time to go on and write
    // its file.
    for (int i = 0; i < 4; ++i) {
        advance(std::chrono::milliseconds(1000));
        pumpEvents();
    }
    // The condition never holds, so this simply keeps events running for the full 100 ms.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(share.files.isEmpty());
    EXPECT_TRUE(filesIn(BackupPage::dir()).isEmpty());
}

TEST_F(GeneralFilesTest, BackupPreviewFiguresAndFailure) {
    // Two of the four figures are left out. Missing counts show as 0, whereas a size of 0 bytes
    // shows as a dash.
    service->settingsPages().setBackupPreview(Json{{"ok", true}, {"messages", 3}, {"bytes", 0}});
    openBackup();
    QStringList values;
    for (int i = 0; i < 4; ++i) values << child(QStringLiteral("bk-figure-%1").arg(i))->findChild<QLabel *>(QStringLiteral("bk-value"))->text();
    EXPECT_EQ(values, (QStringList{"3", "—", "0", "0"}));
    service->script(QStringLiteral("GET"), QStringLiteral("backup/preview"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 503));
    openBackup();
    EXPECT_TRUE(child(QStringLiteral("bk-noest")));
    // The estimate is only informative, so its failure must not block the backup itself.
    EXPECT_TRUE(button("bk-download")->isEnabled());
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

// Both cases must end in the save dialog with the same result: no share sheet at all, and a sheet
// that reports itself present but does not open with files.
TEST_F(GeneralFilesTest, WithoutAShareSheetTheSaveDialogTakesTheFiles) {
    // No sheet on this system, or one that is there but does not open with a file.
    for (const bool sheetThere : {false, true}) {
        testing_support::FakeShare share(sheetThere);
        share.filesOpen = false;
        testing_support::ScriptedFileDialog files;
        QTemporaryDir out;
        service->settingsPages().setBackup(Backup{QByteArray(3000, 'k'), 1, std::chrono::milliseconds(0), true, false});
        auto *page = openBackup();
        // The dialog's answer is queued before the download starts, because the dialog is asked
        // during it.
        files.savePaths << out.filePath(QStringLiteral("mine.zip"));
        finish(page->download());
        ASSERT_EQ(files.saveAsked.size(), 1) << sheetThere;
        EXPECT_TRUE(files.saveAsked[0].second.startsWith(QStringLiteral("ormail-backup-ana_work_mail.test-")));
        QFile saved(out.filePath(QStringLiteral("mine.zip")));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << sheetThere;
        // Comparing all 3000 bytes shows that the chosen file is complete, not just created.
        EXPECT_EQ(saved.readAll(), QByteArray(3000, 'k'));
        EXPECT_TRUE(filesIn(BackupPage::dir()).isEmpty());
        EXPECT_EQ(toastText(), QStringLiteral("Backup ready — choose where to save it.")) << sheetThere;
        page->close(false);
        pumpEvents();
    }
}

TEST_F(GeneralFilesTest, WithoutAShareSheetACancelledSaveDialogReportsNoExport) {
    testing_support::FakeShare share(false);
    testing_support::ScriptedFileDialog files;
    auto *page = openSync();
    finish(page->exportAs(QStringLiteral("vcf")));
    ASSERT_EQ(files.saveAsked.size(), 1);
    EXPECT_EQ(toastText(), QString()) << "nothing was exported";
    EXPECT_FALSE(page->fileBusy());
    EXPECT_TRUE(filesIn(ContactsFiles::dir()).isEmpty());

    const QString chosen = dir.filePath(QStringLiteral("book.vcf"));
    files.savePaths << chosen;
    finish(page->exportAs(QStringLiteral("vcf")));
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(toastText(), QStringLiteral("Contacts exported."));
}

TEST_F(GeneralFilesTest, AnExportWhosePageClosedIsNotHandedOn) {
    testing_support::FakeShare share(true);
    auto *page = openSync();
    service->delayNext(QStringLiteral("contacts/export"), {1000ms});
    framework::detach(page->exportAs(QStringLiteral("vcf")));
    // The request has to be out before the page closes, otherwise the test would not cover an
    // answer that arrives late.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts/export")) == 1; }));
    page->close(false);
    pumpEvents();
    // Releases the delayed answer now that the page is gone. The pump after it gives any leftover
    // work time to share or write a file.
    advance(1000ms);
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(share.files.isEmpty());
    EXPECT_TRUE(filesIn(ContactsFiles::dir()).isEmpty());
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

// The backup folder's place is taken by a link that leads elsewhere. The page must notice this
// before it contacts the service, so no request is made and nothing lands in the link's target.
TEST_F(GeneralFilesTest, AFolderOfThatNameThatIsNotOursTakesNoBackup) {
    testing_support::FakeShare share(true);
    QTemporaryDir elsewhere;
    const QString planted = platform::AppPaths::temporary() + QStringLiteral("/ormail_backup");
    // Whatever an earlier test left under this name has to go first, since QFile::link does not
    // replace an existing entry.
    QDir(planted).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere.path(), planted));
    service->settingsPages().setBackup(Backup{QByteArray(3000, 'k'), 1, std::chrono::milliseconds(0), true, false});
    auto *page = openBackup();
    finish(page->download());
    EXPECT_TRUE(share.files.isEmpty());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing written through the link";
    EXPECT_NE(toastText(), QStringLiteral("Backup ready — choose where to save it."));
    EXPECT_EQ(service->count(QStringLiteral("backup")), 0) << "not even asked";
    // Removes the link itself and not the folder it points to, so that later tests can create the
    // backup folder again.
    QFile::remove(planted);
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

// The page does not check for empty fields but posts them as empty strings and reports the save.
// What decides about syncing is the read that follows: with nothing stored, configured() stays
// false and the button stays disabled.
TEST_F(GeneralFilesTest, AnEmptyCardDavFormIsSentAsItIs) {
    auto *page = openSync();
    finish(page->cdSave());
    ASSERT_EQ(posted(QStringLiteral("carddav/save")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("carddav/save"))[0], (Json{{"url", ""}, {"user", ""}, {"password", ""}}));
    EXPECT_EQ(toastText(), QStringLiteral("CardDAV saved"));
    EXPECT_FALSE(page->configured());
    EXPECT_FALSE(button("sync-cd-sync")->isEnabled());
}

} // namespace
} // namespace ormail_kit::test
