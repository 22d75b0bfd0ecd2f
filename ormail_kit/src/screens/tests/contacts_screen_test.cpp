#include "ormail_kit/src/core/contacts_files.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/contact_pages.h"
#include "ormail_kit/src/screens/contacts_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/widgets/common.h"

#include "platform/share.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/fake_share.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

namespace ormail_kit::test {
namespace {

using namespace std::chrono_literals;

// The defaults describe a personal, editable contact without a phone, so a call names just what
// differs from that. The address doubles as the contact's key, which is why a contact without
// email carries a "tel:" value there.
Json contactRecord(const char *email, const char *name, const char *group = "personal", bool readonly = false,
                   const char *phone = "") {
    return Json{{"email", email}, {"name", name},         {"phone", phone},     {"photo", ""},
                {"sourceGroup", group}, {"readonly", readonly}, {"saved", true}};
}

// A share sheet that reads the file while it is being shared.
class ReadingShare final : public platform::Share {
public:
    // Installs itself for as long as the object lives; the destructor puts null back, so a later
    // test does not reach a destroyed share sheet.
    ReadingShare() { platform::Share::install(this); }
    ~ReadingShare() override { platform::Share::install(nullptr); }
    bool available() const override { return true; }
    bool shareText(const QString &, const QString &) override { return false; }
    // Reads the file during the call rather than afterwards, so a test can tell that the export
    // was complete on disk by the time it was handed over. The path, name and type are recorded
    // even if the file cannot be opened.
    bool shareFile(const QString &path, const QString &mime, const QString &name, const QString &, const QRect &) override {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        paths << path;
        names << name;
        mimes << mime;
        return answer;
    }
    QStringList paths, names, mimes;
    QByteArray bytes;
    // What shareFile reports back. Setting it to false plays a sheet that did not open, which
    // sends the export on to the save dialog.
    bool answer = true;
};

// Awaits the push of `page` and keeps what it closed with.
QCoro::Task<void> awaitPush(framework::Navigator *nav, QWidget *page, QVariant *result, bool *closed) {
    *result = co_await nav->push(page);
    *closed = true;
}

class MailContactsTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        // The five contacts differ where the pages branch: a plain one, a name with a comma, a
        // read-only directory entry with a phone, a nameless entry with a "tel:" key, and a name
        // starting with an accented letter.
        service->contacts().set({contactRecord("ana@x.test", "Ana Souza"), contactRecord("bo@x.test", "Souza, Bo"),
                                 contactRecord("dan@zelto.test", "Dan Park", "revave", true, "+81 90-1234-5678"),
                                 contactRecord("tel:+5511977776666", "", "personal", false, "(11) 97777-6666"),
                                 contactRecord("eve@x.test", "Évora Lima")});
    }
    // Pushes the list and waits until it has settled, which a failed load also counts as, so a
    // test that scripts an error can use this too. EXPECT is used because a gtest ASSERT cannot
    // stand in a function that returns a value.
    ContactsScreen *openList() {
        auto *page = push(new ContactsScreen);
        EXPECT_TRUE(eventually([&] { return page->settled(); }));
        pumpEvents();
        return page;
    }
    ContactDetailPage *openDetail(const char *email) {
        auto *page = push(new ContactDetailPage(QString::fromLatin1(email)));
        // Either outcome ends the wait, so a caller that needs the record must still check for it.
        EXPECT_TRUE(eventually([&] { return page->record() || page->error(); }));
        pumpEvents();
        return page;
    }
    // Clicks the middle of the widget with a real mouse event. The ASSERT leaves just this helper
    // on a null widget; the calling test is marked failed but carries on.
    static void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Returns the path of a file in the test's own directory. The QFile closes as it goes out of
    // scope, so the bytes are flushed before the path is handed to the caller.
    QString writeFile(const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would show
    // up in the comparisons.
    static QStringList filesIn(const QString &path) { return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_F(MailContactsTest, TheListShowsChipsWithCountsSectionsAndTheRail) {
    ContactsScreen *page = openList();
    ASSERT_EQ(service->count(QStringLiteral("contacts/all")), 1);
    QStringList chips;
    for (const QString &key : contacts::filterKeys()) {
        auto *chip = child<QChip>(QStringLiteral("ormail-contacts-chip-") + key);
        ASSERT_TRUE(chip) << key.toStdString();
        // Collected in the order of filterKeys(), so the comparison below pins the order of the
        // chips along with their counts.
        chips << QString::number(page->list().chipCounts().at(key));
    }
    EXPECT_EQ(chips, QStringList({"5", "4", "1", "4", "1"}));
    // In the service's order (Évora last): five letters, so the rail shows.
    QStringList letters;
    for (const auto &[letter, offset] : page->list().sections().offsets) letters << letter;
    // One letter for each contact: Ana gives A, Dan D, "Souza, Bo" S, and É is filed under E. The
    // nameless contact gives T, from its "tel:" key and not from its phone number, which starts
    // with a bracket.
    EXPECT_EQ(letters, QStringList({"A", "D", "S", "T", "E"}));
    EXPECT_TRUE(child(QStringLiteral("ormail-contacts-rail"))->isVisible());

    // A query narrows the list, not the counts; no match shows "No contact found.".
    child<QLineEdit>(QStringLiteral("ormail-contacts-search"))->setText(QStringLiteral("souza"));
    // "souza" matches "Ana Souza" and "Souza, Bo", so case is ignored and the match may lie
    // anywhere in the name.
    EXPECT_EQ(page->list().visible().size(), 2u);
    EXPECT_FALSE(child(QStringLiteral("ormail-contacts-rail"))->isVisible());
    EXPECT_EQ(page->list().chipCounts().at(QStringLiteral("all")), 5);
    child<QLineEdit>(QStringLiteral("ormail-contacts-search"))->setText(QStringLiteral("zzz"));
    ASSERT_TRUE(child(QStringLiteral("ormail-contacts-empty")));
    EXPECT_EQ(child(QStringLiteral("ormail-contacts-empty"))->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(),
              QStringLiteral("No contact found."));

    // A chip tap filters.
    child<QLineEdit>(QStringLiteral("ormail-contacts-search"))->clear();
    // The search must be cleared first, since "zzz" would still hide the one contact this chip
    // lets through.
    tap(child(QStringLiteral("ormail-contacts-chip-noemail")));
    pumpEvents();
    ASSERT_EQ(page->list().visible().size(), 1u);
    EXPECT_EQ(page->list().visible()[0].email, QStringLiteral("tel:+5511977776666"));
}

TEST_F(MailContactsTest, AnEmptyBookSaysSoAndAFailedLoadOffersARetry) {
    service->contacts().set({});
    // The scripted 500 answers the first load. The retry then reaches the fake service's ordinary
    // answer, which is the empty book set above, so one test sees both the error and the empty
    // state.
    service->script(QStringLiteral("GET"), QStringLiteral("contacts/all"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    ContactsScreen *page = openList();
    ASSERT_TRUE(page->error());
    QWidget *retry = child(QStringLiteral("ormail-retry"));
    ASSERT_TRUE(retry);
    qobject_cast<QPushButton *>(retry)->click();
    // Waits for both conditions, because the error may be cleared as the retry starts, before the
    // list has arrived.
    ASSERT_TRUE(eventually([&] { return !page->error() && child(QStringLiteral("ormail-contacts-empty")); }));
    EXPECT_EQ(child(QStringLiteral("ormail-contacts-empty"))->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(),
              QStringLiteral("No contacts yet."));
}

// A comma separates addresses in a recipient field, so an unquoted "Souza, Bo" would read as two
// recipients. The quotes keep the name and its address together as one.
TEST_F(MailContactsTest, ComposeAddressesTheContactWithItsNameQuoted) {
    ContactsScreen *page = openList();
    Contact bo;
    bo.email = QStringLiteral("bo@x.test");
    bo.name = QStringLiteral("Souza, Bo");
    page->_compose(bo);
    pumpEvents();
    auto *compose = qobject_cast<ComposeScreen *>(nav->currentPage());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->args().to.value_or(QString()), QStringLiteral("\"Souza, Bo\" <bo@x.test>"));
    EXPECT_EQ(compose->args().mode, ComposeMode::newMail);
}

TEST_F(MailContactsTest, ImportSendsTheFileTextWithReplacementCharactersAndReloads) {
    testing_support::ScriptedFileDialog files;
    ContactsScreen *page = openList();
    // The bytes 0xFF and 0xFE can never occur in UTF-8. Each one becomes its own U+FFFD, so the
    // rest of the card still goes out and the request stays valid JSON text.
    const QString path = writeFile("bad.vcf", QByteArray("BEGIN:VCARD\nFN:Jo\xff\xfe Lee\nEMAIL:jo@x.test\nEND:VCARD\n"));
    files.queuePaths({path});
    // Triggers the action directly, so the menu need not be open. The path has to be queued
    // beforehand, as the scripted dialog answers with what it was given.
    child<QMenu>(QStringLiteral("ormail-contacts-menu"))->findChild<QAction *>(QStringLiteral("ormail-contacts-import"))->trigger();
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Imported")); }));
    EXPECT_EQ(toastText(), QStringLiteral("Imported: 1 new, 0 updated"));
    ASSERT_EQ(files.asked, QList<platform::FileKind>{platform::FileKind::Contacts});
    const QString content = QString::fromStdString(posted(QStringLiteral("contacts/import")).at(0)["content"].get<std::string>());
    EXPECT_EQ(content, QStringLiteral("BEGIN:VCARD\nFN:Jo\uFFFD\uFFFD Lee\nEMAIL:jo@x.test\nEND:VCARD\n"));
    // Five seeded contacts and the imported one make six. The request count of two below is the
    // first load plus the reload after the import.
    ASSERT_TRUE(eventually([&] { return !page->busy() && page->list().contacts().size() == 6; }));
    EXPECT_EQ(service->count(QStringLiteral("contacts/all")), 2);

    // An empty file still goes; a refusal is a red "Failed: " toast and no reload.
    files.queuePaths({writeFile("empty.csv", {})});
    service->script(QStringLiteral("POST"), QStringLiteral("contacts/import"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "invalid"}, {"message", "Not a contacts file."}}, 400));
    page->_import();
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_EQ(posted(QStringLiteral("contacts/import")).at(1)["content"], "");
    EXPECT_TRUE(eventually([&] { return !page->busy(); }));
    // Still two: a refused import has changed nothing on the service, so the list is not fetched
    // again.
    EXPECT_EQ(service->count(QStringLiteral("contacts/all")), 2);
}

TEST_F(MailContactsTest, ExportIsWrittenPrivatelySharedOrSaved) {
    ReadingShare share;
    ContactsExport what;
    what.format = QStringLiteral("vcf");
    // The date is passed in rather than read from the clock, so the file name can be compared
    // exactly: 15 January 2026 gives "contatos-2026-01-15.vcf".
    what.fileName = ContactsFiles::exportName(QDate(2026, 1, 15), QStringLiteral("vcf"));
    finish(ContactsFiles::exportAndShare(what));
    ASSERT_EQ(share.names, QStringList{QStringLiteral("contatos-2026-01-15.vcf")});
    EXPECT_EQ(share.paths[0], ContactsFiles::dir() + QStringLiteral("/contatos-2026-01-15.vcf"));
    EXPECT_TRUE(share.bytes.startsWith("BEGIN:VCARD"));
    EXPECT_TRUE(share.bytes.contains("EMAIL:ana@x.test"));
    EXPECT_EQ(share.mimes[0], QStringLiteral("text/vcard"));
    // Masks out the group and other read bits. The directory holds personal addresses, so other
    // accounts on the device must not be able to read it.
    EXPECT_EQ(QFile::permissions(ContactsFiles::dir()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The receiving app reads the shared file later: it stays.
    const QStringList shared{QStringLiteral("contatos-2026-01-15.vcf")};
    EXPECT_EQ(filesIn(ContactsFiles::dir()), shared);
    EXPECT_EQ(service->requestsTo(QStringLiteral("contacts/export"))[0].queryValue(QStringLiteral("format")), QStringLiteral("vcf"));

    // A failed download leaves no partial file behind.
    service->script(QStringLiteral("GET"), QStringLiteral("contacts/export"), FakeResponse::text("half", 500));
    // The failed download would have had the same file name as the one shared before. The listing
    // must therefore still show that single name: no extra partial file, and the earlier export
    // not removed.
    EXPECT_THROW(finish(ContactsFiles::exportAndShare(what)), ApiError);
    EXPECT_EQ(filesIn(ContactsFiles::dir()), shared);

    // A sheet that does not open: the save dialog offers the file instead, and the copy goes.
    testing_support::ScriptedFileDialog files;
    const QString chosen = dir.filePath(QStringLiteral("mine.vcf"));
    // Queues the answer to the save dialog before the export starts, as the dialog is asked while
    // the export runs.
    files.savePaths << chosen;
    share.answer = false;
    EXPECT_TRUE(finish(ContactsFiles::exportAndShare(what)));
    ASSERT_EQ(files.saveAsked.size(), 1);
    EXPECT_TRUE(files.saveAsked[0].second.endsWith(QStringLiteral("/contatos-2026-01-15.vcf")));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("BEGIN:VCARD"));
    // The directory ends up empty although a shared file was there before, because this export
    // reused that file's name and its copy is removed once saved.
    EXPECT_TRUE(filesIn(ContactsFiles::dir()).isEmpty());
}

// Runs the export from the list's menu instead of calling the helper. With no sheet to offer, the
// file goes straight to the save dialog, and no toast is shown on success since the user has just
// chosen the place.
TEST_F(MailContactsTest, WithoutAShareSheetTheExportGoesToTheSaveDialog) {
    testing_support::FakeShare share(false);
    testing_support::ScriptedFileDialog files;
    const QString chosen = dir.filePath(QStringLiteral("mine.csv"));
    files.savePaths << chosen;
    ContactsScreen *page = openList();
    child<QMenu>(QStringLiteral("ormail-contacts-menu"))->findChild<QAction *>(QStringLiteral("ormail-contacts-csv"))->trigger();
    // Checks the file as well as the busy flag, so the wait cannot end before the export has
    // written anything.
    ASSERT_TRUE(eventually([&] { return !page->busy() && QFile::exists(chosen); }));
    ASSERT_EQ(files.saveAsked.size(), 1);
    EXPECT_TRUE(files.saveAsked[0].second.endsWith(QStringLiteral("/contatos-2026-01-15.csv")));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("name,email,phone"));
    EXPECT_TRUE(filesIn(ContactsFiles::dir()).isEmpty());
    EXPECT_EQ(toastText(), QString());

    // A cancelled dialog is no failure and no export: nothing is said.
    child<QMenu>(QStringLiteral("ormail-contacts-menu"))->findChild<QAction *>(QStringLiteral("ormail-contacts-vcf"))->trigger();
    // No second path was queued, so this dialog comes back as cancelled. The count of two proves
    // that it was asked at all; without it the empty toast would say nothing.
    ASSERT_TRUE(eventually([&] { return files.saveAsked.size() == 2 && !page->busy(); }));
    EXPECT_EQ(toastText(), QString());
    EXPECT_TRUE(filesIn(ContactsFiles::dir()).isEmpty());
}

// Which buttons appear follows from the record: a real address gives the send button, a phone
// number the call button, and a record that is not read-only gives both edit and delete. A contact
// without a name is titled by its phone number, as written, and not by its "tel:" key.
TEST_F(MailContactsTest, TheDetailPageShowsWhereTheContactComesFrom) {
    struct Case {
        const char *email;
        const char *title, *badge;
        bool readonly, send, call, edit;
    };
    const Case cases[] = {
        {"dan@zelto.test", "Dan Park", "REVAVE directory · shared", true, true, true, false},
        {"ana@x.test", "Ana Souza", "Personal contact · only you", false, true, false, true},
        {"tel:+5511977776666", "(11) 97777-6666", "Personal contact · only you", false, false, true, true},
    };
    for (const Case &c : cases) {
        openDetail(c.email);
        EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-contact-title"))->text(), QString::fromUtf8(c.title)) << c.email;
        EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-contact-badge"))->text(), QString::fromUtf8(c.badge)) << c.email;
        EXPECT_EQ(child(QStringLiteral("ormail-contact-readonly")) != nullptr, c.readonly) << c.email;
        EXPECT_EQ(child(QStringLiteral("ormail-contact-send")) != nullptr, c.send) << c.email;
        EXPECT_EQ(child(QStringLiteral("ormail-contact-call")) != nullptr, c.call) << c.email;
        EXPECT_EQ(child(QStringLiteral("ormail-contact-edit")) != nullptr, c.edit) << c.email;
        EXPECT_EQ(child(QStringLiteral("ormail-contact-delete")) != nullptr, c.edit) << c.email;
        // Each page is popped before the next is pushed, so that a lookup by object name cannot
        // find a button of the previous contact.
        nav->pop();
        pumpEvents();
    }
    // The three spellings are tried until one is not blank after trimming: "  " and "" are passed
    // over, and " Chef " comes back as "Chef".
    EXPECT_EQ(contactJobTitle(Json{{"jobTitle", "  "}, {"job_title", ""}, {"title", " Chef "}}), QStringLiteral("Chef"));
}

// Spaces, brackets and the hyphen are dropped and the leading plus is kept, so "+81 (90)
// 1234-5678" becomes "tel:+819012345678". The launcher refuses but still records the call, so both
// the link and the message can be checked.
TEST_F(MailContactsTest, CallOpensATelLinkOfTheDigitsAndSaysWhenNothingTookIt) {
    testing_support::FakeLauncher launcher;
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    ContactDetailPage *page = openDetail("dan@zelto.test");
    page->_call(QStringLiteral("+81 (90) 1234-5678"));
    ASSERT_TRUE(eventually([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open tel:+819012345678")});
    EXPECT_EQ(toastText(), QStringLiteral("Couldn't open this device's phone app."));
}

TEST_F(MailContactsTest, DeleteAsksFirstThenBumpsAndClosesWithTrue) {
    bool closed = false;
    QVariant result;
    auto *page = new ContactDetailPage(QStringLiteral("ana@x.test"));
    // Started as a coroutine because the page's result arrives through the awaited push. The task
    // writes through pointers to the two locals, so they are declared before it and outlive it.
    auto pushing = testing_support::start(awaitPush(nav, page, &result, &closed));
    ASSERT_TRUE(eventually([&] { return page->record().has_value(); }));
    pumpEvents();
    // Taken before the loop, so the final check of before + 1 covers both rounds: cancelling must
    // not raise the version, and deleting must raise it exactly once.
    const int before = state().dataVersion();
    // The cancelled round has to come first, while the page is still open to be asked again;
    // confirming closes it.
    for (const bool yes : {false, true}) {
        tap(child(QStringLiteral("ormail-contact-delete")));
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-confirm"));
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(), QStringLiteral("Delete — Ana Souza?"));
        d->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        pumpEvents();
        if (!yes) EXPECT_TRUE(posted(QStringLiteral("contacts/delete")).empty());
    }
    ASSERT_TRUE(eventually([&] { return closed; }));
    EXPECT_TRUE(result.toBool());
    EXPECT_EQ(posted(QStringLiteral("contacts/delete")).at(0), (Json{{"email", "ana@x.test"}}));
    EXPECT_EQ(toastText(), QStringLiteral("Contact deleted"));
    EXPECT_FALSE(service->contacts().find(QStringLiteral("ana@x.test")));
    EXPECT_EQ(state().dataVersion(), before + 1);
}

TEST_F(MailContactsTest, SaveSendsTheFieldsInOrderAndClosesWithTheAddress) {
    Json record = contactRecord("old@x.test", "Ana", "personal", false, "+81 1");
    record["emails"] = Json::array({"Extra@X.test", " ", "NEW@x.test", "extra@x.test"});
    record["company"] = "Lima";
    service->contacts().set({record});
    auto *page = new ContactEditPage(record);
    QVariant result;
    bool closed = false;
    auto pushing = testing_support::start(awaitPush(nav, page, &result, &closed));
    pumpEvents();
    pumpEvents();
    // A "tel:" value can be a contact's key but is not accepted as an email, so the page stops
    // before it sends anything.
    child<QLineEdit>(QStringLiteral("ormail-contact-email"))->setText(QStringLiteral("tel:+8190"));
    page->_save();
    EXPECT_EQ(toastText(), QStringLiteral("Enter a valid email"));
    EXPECT_TRUE(posted(QStringLiteral("contacts/save")).empty());
    child<QLineEdit>(QStringLiteral("ormail-contact-email"))->setText(QStringLiteral("  New@X.test "));
    child<QLineEdit>(QStringLiteral("ormail-contact-name"))->setText(QStringLiteral(" Ana Lima "));
    const int before = state().dataVersion();
    child<QPushButton>(QStringLiteral("ormail-contact-save-bottom"))->click();
    // Checked before any events are pumped: the button must be off as soon as the save begins, or
    // a second click could post the contact twice.
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("ormail-contact-save"))->isEnabled());
    ASSERT_TRUE(eventually([&] { return closed; }));
    // The page closes with the trimmed, lowercased address, which is the contact's key from now
    // on. The request also carries the former key as "old", so the service can find the record
    // being renamed.
    EXPECT_EQ(result.toString(), QStringLiteral("new@x.test"));
    const Json expected = Json::parse(R"({"email": "new@x.test", "name": "Ana Lima", "old": "old@x.test",
        "emails": ["extra@x.test", "extra@x.test"], "phone": "+81 1", "company": "Lima"})");
    EXPECT_EQ(posted(QStringLiteral("contacts/save")).at(0), expected);
    EXPECT_EQ(toastText(), QStringLiteral("Contact saved ✓"));
    EXPECT_EQ(state().dataVersion(), before + 1);
}

TEST_F(MailContactsTest, ANewContactSendsNoOldKeyAndAFailureKeepsTheFields) {
    auto *page = push(new ContactEditPage);
    EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-page-title"))->text(), QStringLiteral("New contact"));
    child<QLineEdit>(QStringLiteral("ormail-contact-email"))->setText(QStringLiteral("zed@x.test"));
    tap(child(QStringLiteral("ormail-contact-add-email")));
    pumpEvents();
    child<QLineEdit>(QStringLiteral("ormail-contact-extra-0"))->setText(QStringLiteral("ZED@x.test"));
    service->script(QStringLiteral("POST"), QStringLiteral("contacts/save"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Nope."}}, 500));
    page->_save();
    ASSERT_TRUE(eventually([&] { return !page->busy(); }));
    EXPECT_EQ(toastText(), QStringLiteral("Failed: Nope."));
    EXPECT_EQ(posted(QStringLiteral("contacts/save")).at(0),
              Json::parse(R"({"email": "zed@x.test", "name": "", "emails": [], "phone": "", "company": ""})"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-contact-email"))->text(), QStringLiteral("zed@x.test"));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("ormail-contact-save"))->isEnabled());
}

TEST_F(MailContactsTest, PhotosAreScaledPngDataUrlsUnderTheLimit) {
    testing_support::ScriptedFileDialog files;
    // A large plain picture scales to 512 wide and passes.
    QImage plain(2000, 1000, QImage::Format_RGB32);
    plain.fill(QColor(30, 120, 200));
    const QString plainPath = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(plain.save(plainPath, "JPG"));
    // Noise does not compress: it stays over the limit after scaling.
    QImage noise(1024, 1024, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run. The OR sets the top byte of each pixel, so
    // the picture is fully opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
    const QString noisePath = dir.filePath(QStringLiteral("noise.png"));
    ASSERT_TRUE(noise.save(noisePath, "PNG"));

    auto *page = push(new ContactEditPage);
    files.queuePaths({noisePath});
    page->_pickPhoto();
    // Read straight after the call, without a wait, so the test relies on the pick being finished
    // when _pickPhoto returns. The message ends in a size, and no photo is kept.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Image failed: "))) << toastText().toStdString();
    EXPECT_TRUE(toastText().endsWith(QStringLiteral(" KB")) || toastText().endsWith(QStringLiteral(" MB")));
    EXPECT_FALSE(page->editedPhoto().has_value());

    // Uses the same page after the failure, which shows that a refused picture does not block the
    // next one.
    files.queuePaths({plainPath});
    page->_pickPhoto();
    ASSERT_TRUE(page->editedPhoto().has_value());
    const QString url = *page->editedPhoto();
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_LT(url.size(), ContactEditPage::kMaxPhotoChars);
    const QImage back = QImage::fromData(*QContactPhoto::decodeDataUrl(url), "PNG");
    EXPECT_EQ(back.size(), QSize(512, 256));
    EXPECT_EQ(files.asked.back(), platform::FileKind::Image);

    // A small picture round-trips through its data URL; something that is no picture fails.
    QImage small(8, 8, QImage::Format_ARGB32);
    small.fill(QColor(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    const QImage again = QImage::fromData(*QContactPhoto::decodeDataUrl(ContactEditPage::_toDataUrl(png)));
    // PNG loses nothing, so the colour can be compared exactly.
    EXPECT_EQ(again.pixelColor(3, 3), QColor(10, 20, 30));
    EXPECT_THROW(ContactEditPage::_toDataUrl("not a picture"), std::runtime_error);
    // The file has a .png name but no picture in it. The content decides, and the failure reaches
    // the user as a toast instead of an exception.
    files.queuePaths({writeFile("x.png", "garbage")});
    page->_pickPhoto();
    EXPECT_EQ(toastText(), QStringLiteral("Image failed: decode"));
}

TEST_F(MailContactsTest, AnswersAfterThePageClosedChangeNothing) {
    // Holds answers back by 500 ms, which leaves time to close a page while its request is still
    // open. The spinner below confirms that the load had not finished.
    service->setDelay(500ms);
    auto *detail = push(new ContactDetailPage(QStringLiteral("ana@x.test")));
    ASSERT_TRUE(child(QStringLiteral("ormail-contact-spinner")));
    // A QPointer turns null when its page is destroyed, whereas the raw pointer would dangle.
    // Waiting for that makes sure the page is really gone before time moves on.
    QPointer<ContactDetailPage> gone(detail);
    nav->pop();
    ASSERT_TRUE(eventually([&] { return gone.isNull(); }));
    // 600 ms is past the 500 ms delay, so the answer has fallen due with no page left to take it.
    // Code that touched the page after its await would use freed memory here.
    advance(600ms);

    auto *edit = push(new ContactEditPage);
    child<QLineEdit>(QStringLiteral("ormail-contact-email"))->setText(QStringLiteral("late@x.test"));
    edit->_save();
    QPointer<ContactEditPage> editGone(edit);
    nav->pop();
    ASSERT_TRUE(eventually([&] { return editGone.isNull(); }));
    advance(600ms);
    pumpEvents();
    // The save did reach the service once, so closing the page does not take the request back;
    // just the toast that would follow is left out.
    EXPECT_EQ(service->count(QStringLiteral("contacts/save")), 1);
    EXPECT_EQ(toastText(), QString());
}

} // namespace
} // namespace ormail_kit::test
