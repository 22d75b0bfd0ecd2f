/*
 * Drives the password-change and account-recovery pages of a kit that has a token but no host,
 * checking both what the screen shows and what the fake service received. A test opens its page on
 * the navigator, fills the fields by object name, runs the page's own action to its end and then
 * reads the toast or the recorded posts. The recovery form takes its rows from settings loaded
 * beforehand, so the stored values have to be in place before that page is built.
 */
#include "ormail_kit/src/screens/settings/tests/hostless_fixture.h"

#include "ormail_kit/src/screens/settings/hostless_password.h"

#include <QLabel>
#include <QLineEdit>

namespace ormail_kit::test {
namespace {

class HostlessPasswordTest : public HostlessPageTest {
protected:
    PasswordPage *openPassword() {
        auto *page = push(new PasswordPage);
        pumpEvents();
        return page;
    }
    // QLineEdit::setText() emits textChanged but not textEdited, which Qt keeps for typing by a
    // user. The signal is therefore emitted by hand, so that handlers bound to it run as they
    // would for real input.
    void type(const QString &name, const QString &text) {
        auto *f = child<QLineEdit>(name);
        ASSERT_TRUE(f) << name.toStdString();
        f->setText(text);
        emit f->textEdited(text);
    }
    // The settings are stored and loaded before the page is created, so it starts from filled
    // settings. The controller has `root` as its QObject parent and is deleted with it.
    RecoveryPage *openRecovery(Json recovery) {
        service->setSettings(Json{{"email", "ana@mail.test"}, {"recovery", std::move(recovery)}});
        auto *ctl = new SettingsCtl(root.get());
        finish(ctl->load());
        auto *page = push(new RecoveryPage(ctl));
        pumpEvents();
        return page;
    }
    // Probes the three possible row names and skips those that are absent. A fourth row would go
    // unnoticed here, which is why the limit is also checked through the page's own emailRows().
    QStringList emailRows() const {
        QStringList out;
        for (int i = 0; i < 3; ++i)
            if (auto *f = child<QLineEdit>(QStringLiteral("rec-email-%1").arg(i))) out << f->text();
        return out;
    }
};

TEST_F(HostlessPasswordTest, TheChecksComeBeforeAnyRequest) {
    struct Case {
        const char *next;
        const char *again;
        const char *toast;
    };
    // "1234567" is one character short of eight. The empty pair matches, yet gets the length
    // message, so length is checked before equality. The last two rows reach the comparison with
    // at least eight characters and differ in case or by one trailing blank, so neither is
    // smoothed over.
    const std::vector<Case> table{
        {"1234567", "1234567", "The new password must have at least 8 characters."},
        {"", "", "The new password must have at least 8 characters."},
        {"Password", "password", "The passwords do not match"},
        {"12345678", "12345678 ", "The passwords do not match"},
    };
    auto *page = openPassword();
    EXPECT_EQ(child<QLabel>(QStringLiteral("pw-host"))->text(), QStringLiteral("Email: ana@mail.test"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("pw-new"))->echoMode(), QLineEdit::Password);
    for (const Case &c : table) {
        type(QStringLiteral("pw-new"), QString::fromLatin1(c.next));
        type(QStringLiteral("pw-confirm"), QString::fromLatin1(c.again));
        finish(page->_go());
        EXPECT_EQ(toastText(), QString::fromLatin1(c.toast)) << c.next;
    }
    EXPECT_EQ(service->count(QStringLiteral("password/change")), 0);
}

TEST_F(HostlessPasswordTest, AChangeIsSentAsTypedAndEndsOnTheDoneState) {
    auto *page = openPassword();
    // Leading blanks are part of the passwords; a wrong current one is the server's refusal.
    type(QStringLiteral("pw-current"), QStringLiteral("wrong"));
    type(QStringLiteral("pw-new"), QStringLiteral("  new pass"));
    type(QStringLiteral("pw-confirm"), QStringLiteral("  new pass"));
    // The delay holds the request open long enough for the busy state to be looked at; with an
    // instant answer the button could be back to normal before the checks run.
    service->setDelay(std::chrono::milliseconds(300));
    child<QPushButton>(QStringLiteral("pw-go"))->click();
    ASSERT_TRUE(pumpUntil([&] { return page->busy(); }));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("pw-go"))->text(), QStringLiteral("Sending…"));
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("pw-go"))->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("pw-new"))->isEnabled());
    ASSERT_TRUE(eventually([&] { return !page->busy(); }));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("The current password is wrong."))) << toastText().toStdString();
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("pw-new"))->text(), QStringLiteral("  new pass")) << "the form stays filled";
    EXPECT_FALSE(page->done());
    service->setDelay(std::chrono::milliseconds(0));

    type(QStringLiteral("pw-current"), QStringLiteral("secret-1"));
    finish(page->_go());
    // The refused attempt was recorded as well, so two posts are expected and index 1 is the
    // accepted one. Its new password still has both leading blanks.
    const auto sent = posted(QStringLiteral("password/change"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Json{{"currentPassword", "secret-1"}, {"newPassword", "  new pass"}}));
    ASSERT_TRUE(page->done());
    EXPECT_EQ(*page->done(), QStringLiteral("Request registered."));
    pumpEvents();
    EXPECT_EQ(child<QLabel>(QStringLiteral("pw-done-text"))->text(), QStringLiteral("Request registered."));
    EXPECT_FALSE(child(QStringLiteral("pw-go")));
    EXPECT_FALSE(child(QStringLiteral("pw-new")));
}

TEST_F(HostlessPasswordTest, TheRepliesMessageIsTheDoneText) {
    service->hostless().setPasswordReply(Json{{"ok", true}, {"message", "An administrator will confirm the change."}});
    auto *page = openPassword();
    // "abcdefgh" has exactly eight characters, the shortest length that passes the local check.
    type(QStringLiteral("pw-current"), QStringLiteral("secret-1"));
    type(QStringLiteral("pw-new"), QStringLiteral("abcdefgh"));
    type(QStringLiteral("pw-confirm"), QStringLiteral("abcdefgh"));
    finish(page->_go());
    ASSERT_TRUE(page->done());
    EXPECT_EQ(*page->done(), QStringLiteral("An administrator will confirm the change."));
}

TEST_F(HostlessPasswordTest, RecoveryAddressCheck) {
    // The domain needs a dot with text on both sides: "a@b" has none, "a@b." has nothing after it
    // and "a@.b.co" nothing before the first. The row ending in a line break guards against a
    // pattern closed with `$`, which can also match just before a final newline.
    const std::vector<std::pair<const char *, bool>> table{
        {"a@b.co", true},          {"ana@mail.example.org", true}, {"a@b", false},   {"a@.b.co", false},
        {"a@@b.co", false},        {"a b@c.de", false},            {"@b.co", false}, {"a@b.", false},
        {"a@b.co\n", false},
    };
    for (const auto &[address, ok] : table) EXPECT_EQ(RecoveryPage::validAddress(QString::fromLatin1(address)), ok) << address;
}

TEST_F(HostlessPasswordTest, RecoveryRowsAddRemoveAndTheirLimits) {
    auto *page = openRecovery(Json{{"emails", Json::array()}});
    EXPECT_EQ(emailRows(), QStringList{QString()}) << "one empty row when none is stored";
    EXPECT_FALSE(child(QStringLiteral("rec-remove-0"))) << "a single row has no remove button";
    press(QStringLiteral("rec-add"));
    press(QStringLiteral("rec-add"));
    EXPECT_EQ(page->emailRows(), 3);
    EXPECT_TRUE(child(QStringLiteral("rec-remove-2")));
    // One row plus two presses makes three; this further press is refused with a toast and the
    // count stays as it was.
    press(QStringLiteral("rec-add"));
    EXPECT_EQ(page->emailRows(), 3);
    EXPECT_EQ(toastText(), QStringLiteral("maximum of 3 emails"));
    type(QStringLiteral("rec-email-0"), QStringLiteral("first@mail.test"));
    type(QStringLiteral("rec-email-1"), QStringLiteral("second@mail.test"));
    // The rows after the removed one move up with their unsaved text: {first, second, empty}
    // becomes {second, empty}.
    page->removeEmail(0);
    pumpEvents();
    EXPECT_EQ(emailRows(), (QStringList{QStringLiteral("second@mail.test"), QString()}));
    // The higher index goes first so that the second call still names an existing row. {second,
    // empty} becomes {second}, and removing that last one leaves a single blank row.
    page->removeEmail(1);
    page->removeEmail(0);
    pumpEvents();
    EXPECT_EQ(emailRows(), QStringList{QString()}) << "the list never becomes empty";
}

TEST_F(HostlessPasswordTest, RecoverySavesTrimmedLowerCasedAddressesOrRefusesABadOne) {
    auto *page = openRecovery(Json{{"emails", {"old@mail.test", "other@mail.test"}}, {"phone", "090"}, {"whatsapp", ""}});
    EXPECT_EQ(emailRows(), (QStringList{QStringLiteral("old@mail.test"), QStringLiteral("other@mail.test")}));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("rec-phone"))->text(), QStringLiteral("090"));
    // A bad address: its text in the toast, nothing sent.
    type(QStringLiteral("rec-email-1"), QStringLiteral("  Bad@Host "));
    // The text is trimmed and lower-cased before it is checked, hence "bad@host" in the toast. It
    // fails for want of a dot in the domain, and the valid address in row 0 is not sent on its
    // own.
    finish(page->_save());
    EXPECT_EQ(toastText(), QStringLiteral("Error: bad@host"));
    EXPECT_TRUE(posted(QStringLiteral("settings")).empty());

    type(QStringLiteral("rec-email-0"), QStringLiteral("  Ana.Backup@Example.ORG "));
    // A row holding just blanks is dropped from the list, not refused as a bad address.
    type(QStringLiteral("rec-email-1"), QStringLiteral("   "));
    type(QStringLiteral("rec-whatsapp"), QStringLiteral(" +81 90 "));
    press(QStringLiteral("settings-save"));
    // The service records the post before the page has handled the answer, so both conditions are
    // awaited. The untouched phone number travels too, since the recovery block is sent whole.
    ASSERT_TRUE(eventually([&] { return !posted(QStringLiteral("settings")).empty() && !page->busy(); }));
    EXPECT_EQ(posted(QStringLiteral("settings")).front(),
              (Json{{"recovery", {{"emails", {"ana.backup@example.org"}}, {"phone", "090"}, {"whatsapp", "+81 90"}}}}));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Settings saved ✓"); }));
    EXPECT_EQ(service->settings()["recovery"]["emails"], Json::array({"ana.backup@example.org"}));
    // Every row empty: an empty list clears the stored addresses.
    type(QStringLiteral("rec-email-0"), QString());
    finish(page->_save());
    EXPECT_EQ(posted(QStringLiteral("settings")).back()["recovery"]["emails"], Json::array());
}

} // namespace
} // namespace ormail_kit::test
