/*
 * Drives the linked accounts page against a fake mail service and checks what the user sees
 * together with the requests that were sent. The fixture links Ana, Bob and Carol and loads a
 * settings controller; open() then pushes a page over it and waits for its list. The tests tap the
 * cards, wait until the page is idle again and compare the cards, the toasts, the app state and
 * the service's record. Failures are produced by scripting, delaying or cutting off single service
 * paths.
 */
#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/settings/accounts_page.h"

#include <QLabel>
#include <QLineEdit>

namespace ormail_kit::test {
namespace {

using testing_support::FakeMailAccounts;

class AccountsPageTest : public SettingsPageTest {
protected:
    // The base fixture comes first because link() needs its service, and the controller last so
    // that it loads with the accounts already linked.
    void SetUp() override {
        SettingsPageTest::SetUp();
        link({QStringLiteral("bob@mail.test"), QStringLiteral("carol@mail.test")});
        ctl = std::make_unique<SettingsCtl>();
        finish(ctl->load());
    }
    // The controller is released by hand while the base fixture still stands; as a plain member it
    // would live until after the base TearDown().
    void TearDown() override {
        ctl.reset();
        SettingsPageTest::TearDown();
    }
    // Ana (the main account) and `extra` linked.
    void link(const QStringList &extra) {
        // Starts again from Ana alone, so a second call replaces the earlier accounts and does not
        // add to them. The account list and the addresses in "me" are two separate answers of the
        // service and have to name the same accounts.
        Json list = Json::array({FakeMailAccounts::account(QStringLiteral("ana@mail.test"), true, false, QStringLiteral("Ana Souza"))});
        Json me = service->me();
        me["accounts"] = Json::array({"ana@mail.test"});
        for (const QString &e : extra) {
            list.push_back(FakeMailAccounts::account(e));
            me["accounts"].push_back(e.toStdString());
        }
        service->accounts().setAccounts(list);
        service->setMe(me);
    }
    // Returns once the first list has arrived and the cards are built. EXPECT is used because the
    // ASSERT macros cannot leave a function that returns a value.
    AccountsPage *open() {
        page = push(new AccountsPage(ctl.get()));
        EXPECT_TRUE(eventually([&] { return page->accounts().has_value(); }));
        pumpEvents();
        return page;
    }
    // The lookups search afresh on each call, so they can be repeated after the page redraws its
    // cards. Tests read a null result as "not offered".
    QWidget *card(const QString &email) const { return child(QStringLiteral("acc-card-") + email); }
    QWidget *use(const QString &email) const { return child(card(email), QStringLiteral("acc-use")); }
    QWidget *removeOf(const QString &email) const { return child(card(email), QStringLiteral("acc-remove")); }
    // The paths asked since `from`, in order.
    QStringList pathsSince(size_t from) const {
        QStringList out;
        const auto &all = service->received();
        // The start index is the number of requests recorded earlier. If 7 were recorded before
        // the tap, entries from index 7 on belong to the tap; each is given as method and path
        // without the prefix, such as "GET me".
        for (size_t i = from; i < all.size(); ++i)
            out << all[i].method + QLatin1Char(' ') + all[i].path.mid(FakeMailService::kPrefix.size());
        return out;
    }

    std::unique_ptr<SettingsCtl> ctl;
    // Points to the page pushed last; tests that pop it must push another before using it again.
    AccountsPage *page = nullptr;
};

// Ana is both the active and the main account, so her card offers neither action, while Bob's
// offers both.
TEST_F(AccountsPageTest, CardsOfferWhatTheServerAllows) {
    open();
    EXPECT_FALSE(use(QStringLiteral("ana@mail.test"))) << "the active account cannot be switched to";
    EXPECT_FALSE(removeOf(QStringLiteral("ana@mail.test"))) << "the main account is not removable";
    EXPECT_TRUE(child<QLabel>(QStringLiteral("settings-pill"), card(QStringLiteral("ana@mail.test"))));
    EXPECT_TRUE(use(QStringLiteral("bob@mail.test")));
    EXPECT_TRUE(removeOf(QStringLiteral("bob@mail.test")));
    EXPECT_FALSE(child(card(QStringLiteral("bob@mail.test")), QStringLiteral("acc-detail")));
    const L l(QStringLiteral("en"));
    MailAccount a;
    a.imapHost = QStringLiteral("imap.x.test");
    EXPECT_EQ(AccountCard::detailLine(l, a), QStringLiteral("Server: imap.x.test"));
    // Once a login time and an address are known, the detail line tells about the login and drops
    // the server name it showed before.
    a.lastLogin = QDateTime(QDate(2026, 1, 15), QTime(9, 30)).toMSecsSinceEpoch();
    a.lastIp = QStringLiteral("192.0.2.1");
    EXPECT_TRUE(AccountCard::detailLine(l, a).endsWith(QStringLiteral(" · IP 192.0.2.1")));
    EXPECT_FALSE(AccountCard::detailLine(l, a).contains(QStringLiteral("imap.x.test")));
}

// Ana counts towards the limit: 3 extra accounts make 4 and leave the button enabled, 4 extra make
// 5 and disable it.
TEST_F(AccountsPageTest, TheAddButtonStopsAtFiveAccounts) {
    struct Case {
        int extra;
        bool enabled;
        const char *label;
    };
    for (const Case &c : {Case{3, true, "Add account"}, Case{4, false, "Add account (limit 5)"}}) {
        QStringList extra;
        for (int i = 0; i < c.extra; ++i) extra << QStringLiteral("x%1@mail.test").arg(i);
        link(extra);
        open();
        auto *add = child<QPushButton>(QStringLiteral("acc-add"));
        EXPECT_EQ(add->isEnabled(), c.enabled) << c.extra;
        EXPECT_EQ(add->text(), QString::fromUtf8(c.label));
        // The page is closed so that the next round opens a new one, which reads the newly linked
        // list.
        nav->pop();
        pumpEvents();
    }
}

// Compares the full list of requests, so one that is added, dropped or moved fails the test. The
// switch has to come before the reads, as these must answer for the new mailbox.
TEST_F(AccountsPageTest, SwitchChangesTheIdentityThenReloadsInOrder) {
    open();
    const int bumps = state().dataVersion();
    // Taken after open(), which keeps the page's own first requests out of the comparison.
    const size_t from = service->received().size();
    tap(use(QStringLiteral("bob@mail.test")));
    ASSERT_TRUE(eventually([&] { return !page->busyEmail(); }));
    EXPECT_EQ(pathsSince(from), (QStringList{QStringLiteral("POST accounts/switch"), QStringLiteral("GET me"),
                                             QStringLiteral("GET me"), QStringLiteral("GET settings"),
                                             QStringLiteral("GET accounts")}));
    EXPECT_EQ(posted(QStringLiteral("accounts/switch")).back(), (Json{{"email", "bob@mail.test"}}));
    EXPECT_EQ(state().me()->activeAccount, QStringLiteral("bob@mail.test"));
    EXPECT_TRUE(state().cacheScope().endsWith(QStringLiteral("|bob@mail.test"))) << "caches now follow the new mailbox";
    EXPECT_TRUE(state().identityReady());
    // Asks only for a higher version, not for an exact number of bumps.
    EXPECT_GT(state().dataVersion(), bumps);
    EXPECT_EQ(toastText(), L(QStringLiteral("en")).t("acc_switched") + QStringLiteral("bob@mail.test"));
    EXPECT_FALSE(use(QStringLiteral("bob@mail.test")));
    EXPECT_TRUE(use(QStringLiteral("ana@mail.test")));
}

TEST_F(AccountsPageTest, ASwitchThatCannotReadTheSettingsKeepsWhatASaveShowed) {
    open();
    // Waits for the active account as well, because busyEmail() is also empty before a change has
    // started.
    const auto switchTo = [&](const QString &email) {
        tap(use(email));
        return eventually([&] { return !page->busyEmail() && state().me()->activeAccount == email; });
    };
    // Bob's mailbox keeps its own stored copy of the settings from this visit.
    ASSERT_TRUE(switchTo(QStringLiteral("bob@mail.test")));
    ASSERT_TRUE(switchTo(QStringLiteral("ana@mail.test")));
    // Saved while Ana is active, so the copy stored during Bob's visit still has the earlier name.
    ASSERT_TRUE(finish(SettingsScreen::submit(page, ctl.get(), Json{{"displayName", "Ana S."}})));
    // From here on the settings cannot be read from the service, while the switch itself still
    // works. The name the controller already holds has to survive.
    offline(QStringLiteral("settings"));
    ASSERT_TRUE(switchTo(QStringLiteral("bob@mail.test")));
    EXPECT_EQ(ctl->settings()->displayName, QStringLiteral("Ana S.")) << "not the older copy of Bob's mailbox";
}

// The long delay keeps the first switch open while the page's state is examined and further
// changes are attempted.
TEST_F(AccountsPageTest, OneAccountChangeAtATime) {
    open();
    service->delayNext(QStringLiteral("accounts/switch"), {5000ms});
    tap(use(QStringLiteral("bob@mail.test")));
    // Waits until the service has received the request, so the checks below run in the middle of
    // the change.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("accounts/switch")) == 1; }));
    EXPECT_EQ(page->busyEmail(), QStringLiteral("bob@mail.test"));
    EXPECT_TRUE(child(card(QStringLiteral("bob@mail.test")), QStringLiteral("acc-busy")));
    EXPECT_FALSE(use(QStringLiteral("carol@mail.test"))) << "no other card offers a change while one runs";
    EXPECT_FALSE(removeOf(QStringLiteral("carol@mail.test")));
    // A second change asked meanwhile (a tap that was already on its way) starts nothing.
    MailAccount carol;
    carol.email = QStringLiteral("carol@mail.test");
    // Called directly because the cards offer no button at this moment. A removal that got through
    // would open its confirmation dialog, hence the check that there is none.
    framework::detach(page->switchTo(carol));
    framework::detach(page->remove(carol));
    pumpEvents();
    EXPECT_FALSE(dialog());
    ASSERT_TRUE(eventually([&] { return !page->busyEmail(); }));
    // Counted after the first switch has ended, so a change that was merely queued would show up
    // here too.
    EXPECT_EQ(service->count(QStringLiteral("accounts/switch")), 1);
    EXPECT_EQ(service->count(QStringLiteral("accounts/remove")), 0);
    EXPECT_EQ(state().me()->activeAccount, QStringLiteral("bob@mail.test"));
    EXPECT_TRUE(use(QStringLiteral("carol@mail.test"))) << "idle again";
}

// Covers the three ways a removal can end: declined in the dialog, which sends nothing, confirmed
// and carried out, and confirmed but refused by the service.
TEST_F(AccountsPageTest, RemoveAsksFirstThenUnlinks) {
    open();
    tap(removeOf(QStringLiteral("bob@mail.test")));
    answerConfirm(false);
    EXPECT_EQ(service->count(QStringLiteral("accounts/remove")), 0);
    tap(removeOf(QStringLiteral("bob@mail.test")));
    // Waits for the dialog explicitly, so its content can be checked before it is answered.
    ASSERT_TRUE(pumpUntil([] { return dialog() != nullptr; }));
    EXPECT_TRUE(dialog()->findChild<QLabel *>() != nullptr);
    answerConfirm(true);
    // Both conditions are needed: the page is idle before the removal starts, and the card
    // disappears only once the list has been updated.
    ASSERT_TRUE(eventually([&] { return !page->busyEmail() && !card(QStringLiteral("bob@mail.test")); }));
    EXPECT_EQ(posted(QStringLiteral("accounts/remove")), std::vector<Json>{(Json{{"email", "bob@mail.test"}})});
    EXPECT_EQ(toastText(), QStringLiteral("Account unlinked"));
    EXPECT_FALSE(state().me()->accounts.contains(QStringLiteral("bob@mail.test")));
    // A refused unlink keeps the card and says why.
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/remove"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Not now."}}, 409));
    tap(removeOf(QStringLiteral("carol@mail.test")));
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return toastText() == QLatin1String("Not now."); }));
    EXPECT_TRUE(card(QStringLiteral("carol@mail.test")));
    EXPECT_FALSE(page->busyEmail());
}

// The two halves differ in whether a list was there before. With one, a failed read leaves the
// three cards in place; without one, the page has nothing to show but the error view.
TEST_F(AccountsPageTest, AFailedReloadKeepsTheListAndAFirstFailureOffersRetry) {
    open();
    service->script(QStringLiteral("GET"), QStringLiteral("accounts"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    finish(page->load());
    EXPECT_EQ(page->accounts()->size(), 3u);
    EXPECT_FALSE(child(QStringLiteral("ormail-retry")));
    // A list that is not a list: the error view; its retry loads the list the service then has.
    nav->pop();
    service->accounts().setAccounts(Json{{"not", "a list"}});
    // Pushed directly instead of through open(), which would wait for a list that does not arrive
    // here.
    page = push(new AccountsPage(ctl.get()));
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-retry")) != nullptr; }));
    EXPECT_FALSE(page->accounts());
    // The service gets a valid list again, with Ana alone, before the retry is tapped.
    link({});
    tap(child(QStringLiteral("ormail-retry")));
    ASSERT_TRUE(eventually([&] { return page->accounts().has_value(); }));
}

// Goes through three submits: one stopped by the page because the address is blank, one refused by
// the service, and one that succeeds and leads on to the switch.
TEST_F(AccountsPageTest, AddLinksThenSwitchesToTheNewAccount) {
    link({QStringLiteral("bob@mail.test")});
    open();
    tap(child(QStringLiteral("acc-add")));
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<AddAccountPage *>(nav->currentPage()) != nullptr; }));
    pumpEvents();
    // A QPointer, because this page closes after a successful submit and may be deleted while the
    // test still refers to it.
    QPointer<AddAccountPage> add = qobject_cast<AddAccountPage *>(nav->currentPage());
    // Spaces alone count as an empty address, so the page answers with a toast and sends nothing.
    child<QLineEdit>(QStringLiteral("acc-email"))->setText(QStringLiteral("   "));
    child<QLineEdit>(QStringLiteral("acc-password"))->setText(QStringLiteral("pw"));
    tap(child(QStringLiteral("acc-submit")));
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Enter the e-mail and the password."));
    EXPECT_EQ(service->count(QStringLiteral("accounts/add")), 0);
    // A wrong password: the page stays with what was typed.
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/add"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "login_failed"}, {"message", ""}}, 400));
    // The spaces around the values are deliberate. The request checked at the end carries the
    // address and the host trimmed but the password as " pw ", since spaces can be part of a
    // password.
    child<QLineEdit>(QStringLiteral("acc-email"))->setText(QStringLiteral(" dan@mail.test "));
    child<QLineEdit>(QStringLiteral("acc-password"))->setText(QStringLiteral(" pw "));
    tap(child(QStringLiteral("acc-advanced")));
    child<QLineEdit>(QStringLiteral("acc-imap"))->setText(QStringLiteral(" imap.dan.test "));
    tap(child(QStringLiteral("acc-advanced")));  // closed again: the host is still sent
    tap(child(QStringLiteral("acc-submit")));
    ASSERT_TRUE(eventually([&] { return add && !add->busy() && service->count(QStringLiteral("accounts/add")) == 1; }));
    EXPECT_EQ(nav->currentPage(), add);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("acc-password"))->text(), QStringLiteral(" pw "));
    // The service's message is empty, so the expected toast is the text that belongs to the error
    // code.
    EXPECT_EQ(toastText(), errText(L(QStringLiteral("en")), std::make_exception_ptr(ApiError(400, QStringLiteral("login_failed")))));
    // Submits again without typing anything, which works only if the page kept its fields after
    // the refusal.
    tap(child(QStringLiteral("acc-submit")));
    ASSERT_TRUE(eventually([&] { return !page->busyEmail() && service->count(QStringLiteral("accounts/switch")) == 1; }));
    ASSERT_TRUE(eventually([&] { return !page->busyEmail() && state().me()->activeAccount == QLatin1String("dan@mail.test"); }));
    EXPECT_EQ(posted(QStringLiteral("accounts/add")).back(),
              (Json{{"email", "dan@mail.test"}, {"password", " pw "}, {"imapHost", "imap.dan.test"}}));
    // The add page has closed itself, and the accounts page below it shows the new card.
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_TRUE(card(QStringLiteral("dan@mail.test")));
}

} // namespace
} // namespace ormail_kit::test
