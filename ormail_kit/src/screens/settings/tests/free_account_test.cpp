/*
 * Drives the free account pages and the account deletion page through their widgets, against a
 * scripted service and a test clock. A test puts its data into the service first, then opens a
 * page, taps child widgets found by object name, and checks both the request bodies and what the
 * page shows. The add page uses one button for two steps, discovery and then the add itself, so
 * the order of taps decides which request goes out. Widgets, navigation, toasts and session state
 * come from the shared settings fixture.
 */
#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/screens/settings/delete_account_screen.h"
#include "ormail_kit/src/screens/settings/free_account_screen.h"
#include "platform/api_transport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ormail_kit::test {
namespace {

// Builds one mailbox entry with gaps on purpose: IMAP has no port and SMTP has no security, so the
// page has to derive them. The SMTP port is a string, which checks that "2525" is read as a number
// would be.
Json mailbox(const char *email, bool primary) {
    return Json{{"email", email},
                {"primary", primary},
                {"imap", {{"host", "imap.x.test"}, {"security", "starttls"}}},
                {"smtp", {{"host", "smtp.x.test"}, {"port", "2525"}}}};
}

class FreeAccountTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // The account has to be in place before a test calls open(), because the screen loads it
        // then. The bare string "junk" sits beside a real mailbox to show that one bad entry does
        // not spoil the list.
        makeFree(Json{{"email", "free@mail.test"}, {"mailboxes", Json::array({mailbox("ana@mail.test", true), "junk"})}});
    }
    // Returns once the account has loaded, so callers can dereference screen->account(). The check
    // is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    FreeAccountScreen *open() {
        screen = push(new FreeAccountScreen);
        EXPECT_TRUE(eventually([&] { return screen->account().has_value(); }));
        pumpEvents();
        return screen;
    }
    // Needs the account page on top with its add button showing, so it works only below the
    // mailbox limit. The cast yields null if another page is on top.
    AddFreeMailboxScreen *openAdd() {
        tap(child(QStringLiteral("free_add_mailbox")));
        EXPECT_TRUE(pumpUntil([&] { return qobject_cast<AddFreeMailboxScreen *>(nav->currentPage()) != nullptr; }));
        pumpEvents();
        return qobject_cast<AddFreeMailboxScreen *>(nav->currentPage());
    }
    // Presses the page's single action button and waits for the step to end. The same call runs
    // discovery the first time and the add after that. A failed ASSERT here leaves only this
    // helper, and the calling test carries on.
    void go(AddFreeMailboxScreen *add) {
        // A successful add leaves the page, which may be destroyed while the wait is still
        // running. QPointer turns null in that case, so the condition ends the wait instead of
        // calling busy() on a dead object.
        QPointer<AddFreeMailboxScreen> page(add);
        tap(child(QStringLiteral("free-go")));
        ASSERT_TRUE(eventually([&] { return !page || !page->busy(); }));
        pumpEvents();
    }
    // The incoming and outgoing groups contain fields of the same name, such as free-port. The
    // search therefore starts inside the named group, as a search from the page could return the
    // other server's field.
    QLineEdit *field(const char *server, const char *name) const {
        return child<QLineEdit>(QString::fromLatin1(name), child(QString::fromLatin1(server)));
    }

    // Set by open() and replaced by each further open(), so it must not be used before the first
    // one.
    FreeAccountScreen *screen = nullptr;
};

TEST_F(FreeAccountTest, TheAccountListsItsMailboxesUpToItsLimit) {
    open();
    EXPECT_EQ(child<QLabel>(QStringLiteral("free-email-title"))->text(), QStringLiteral("free@mail.test"));
    // The account data names no limit here, and the page then shows 3.
    EXPECT_EQ(child<QLabel>(QStringLiteral("free-mb-hint"))->text(), QStringLiteral("Up to 3 mailboxes on Free."));
    EXPECT_EQ(screen->account()->mailboxes.size(), 1u) << "entries that are not maps are skipped";
    auto *row = child(QStringLiteral("free-mailbox-ana@mail.test"));
    EXPECT_FALSE(child(row, QStringLiteral("free-remove"))) << "the primary mailbox cannot be disconnected";
    // Both gaps are filled from the other value or a default: STARTTLS without a port gives IMAP
    // 143, and SMTP without a security setting reads as SSL/TLS while keeping its own port 2525.
    EXPECT_EQ(child<QLabel>(QStringLiteral("free-mb-servers"), row)->text(),
              QStringLiteral("IMAP imap.x.test:143 (STARTTLS)\nSMTP smtp.x.test:2525 (SSL/TLS)"));
    EXPECT_TRUE(child(QStringLiteral("free_add_mailbox")));
    EXPECT_TRUE(child(QStringLiteral("free_profile")));
    // At the limit the add button goes.
    nav->pop();
    // The limit arrives as the string "2" and two mailboxes fill it, so 2 of 2 leaves no room for
    // another. The data changes between the pop and the next open() so that a new screen loads it.
    service->accounts().setFreeAccount(Json{{"email", "free@mail.test"}, {"maxMailboxes", "2"},
                                            {"mailboxes", {mailbox("ana@mail.test", true), mailbox("b@x.test", false)}}});
    open();
    EXPECT_FALSE(child(QStringLiteral("free_add_mailbox")));
    EXPECT_TRUE(child(child(QStringLiteral("free-mailbox-b@x.test")), QStringLiteral("free-remove")));
}

TEST_F(FreeAccountTest, DiscoveryThenAddWithinTheTimeLimit) {
    // The answer is sparse and untidy on purpose: an empty provider name, no ports, no SMTP
    // security, and a user name with spaces around it. Later checks show what the page makes of
    // each.
    service->accounts().setDiscovery(QStringLiteral("gmail.test"),
                                     Json{{"source", "guess"},
                                          {"provider", {{"name", ""}}},
                                          {"imap", {{"host", "imap.g.test"}, {"security", "starttls"}}},
                                          {"smtp", {{"host", "smtp.g.test"}}},
                                          {"username", " joe "},
                                          {"appPassword", true}});
    open();
    auto *add = openAdd();
    child<QLineEdit>(QStringLiteral("free-email"))->setText(QStringLiteral(" joe@gmail.test "));
    go(add);
    const auto discover = service->requestsTo(QStringLiteral("free/discover"));
    ASSERT_EQ(discover.size(), 1u);
    // The address was typed with spaces around it and is sent trimmed.
    EXPECT_EQ(*discover[0].json, (Json{{"email", "joe@gmail.test"}, {"lang", "en"}}));
    EXPECT_TRUE(discover[0].header("Authorization").isEmpty()) << "discovery goes without the bearer token";
    // With an empty provider name the text falls back to the IMAP host.
    EXPECT_EQ(child<QLabel>(QStringLiteral("free-result"))->text(), QStringLiteral("Server found: imap.g.test"));
    EXPECT_TRUE(child(QStringLiteral("free-apppw"))->isVisible());
    EXPECT_TRUE(add->advancedOpen()) << "a guess opens the servers";
    // The address is locked once discovery has answered, since the server fields now belong to it.
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("free-email"))->isEnabled());
    // No port came with the answer, so each follows its security: STARTTLS gives 143 for IMAP, and
    // SMTP without a security setting gets 465.
    EXPECT_EQ(field("free-in", "free-port")->text(), QStringLiteral("143"));
    EXPECT_EQ(field("free-out", "free-port")->text(), QStringLiteral("465"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("free-security"), child(QStringLiteral("free-in")))->currentData(), QStringLiteral("starttls"));

    // The service takes longer than the limit: the page says so and keeps every field.
    child<QLineEdit>(QStringLiteral("free-password"))->setText(QStringLiteral(" app pw "));
    // One port is not a number and the other is empty. Both are left like this through the timeout
    // and the retry, where the request body shows the numbers sent in their place.
    field("free-in", "free-port")->setText(QStringLiteral("abc"));
    field("free-out", "free-port")->setText(QString());
    // The delay applies to the next add request only, so the retry further down is answered at
    // once.
    service->delayNext(QStringLiteral("accounts/add"), {100000ms});
    // The clock moves only once the request is out and its answer is awaited:
    // until then the longer sending limit would still be the one running.
    const std::uint64_t sentBefore = platform::HttpClient::requestsSent();
    tap(child(QStringLiteral("free-go")));
    ASSERT_TRUE(pumpUntil([&] { return platform::HttpClient::requestsSent() > sentBefore; }));
    ASSERT_TRUE(eventually([&] { return !add->busy(); }));
    pumpEvents();
    ASSERT_EQ(nav->currentPage(), add);
    EXPECT_TRUE(child(QStringLiteral("free-error"))->isVisible());
    EXPECT_FALSE(child<QLabel>(QStringLiteral("free-error"))->text().isEmpty());
    EXPECT_EQ(nav->currentPage(), add);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("free-password"))->text(), QStringLiteral(" app pw "));
    EXPECT_EQ(field("free-in", "free-port")->text(), QStringLiteral("abc"));
    // Again, answered in time.
    go(add);
    ASSERT_TRUE(eventually([&] { return nav->currentPage() == screen && toastText() == QLatin1String("Mailbox connected"); }));
    // The attempt that ran out of time may have been recorded too, so the last body is the one
    // that belongs to the retry.
    const Json sent = posted(QStringLiteral("accounts/add")).back();
    // The password goes out exactly as typed, spaces included, while the user name " joe " is
    // trimmed. The port text "abc" becomes 993 and the empty one 465, and both are numbers rather
    // than strings.
    EXPECT_EQ(sent, (Json{{"email", "joe@gmail.test"},
                          {"password", " app pw "},
                          {"imap", {{"host", "imap.g.test"}, {"port", 993}, {"security", "starttls"}}},
                          {"smtp", {{"host", "smtp.g.test"}, {"port", 465}, {"security", "ssl"}}},
                          {"username", "joe"},
                          {"lang", "en"}}));
    EXPECT_TRUE(child(QStringLiteral("free-mailbox-joe@gmail.test")));
    // The session's own account list has to gain the mailbox as well, not just the list on this
    // page.
    EXPECT_TRUE(state().me()->accounts.contains(QStringLiteral("joe@gmail.test")));
}

// No discovery answer is set up for this domain, so the page falls back to manual entry. Each
// refusal after that must leave the user on the add step with a text for its error code.
TEST_F(FreeAccountTest, NothingFoundAndRefusalsStayOnTheirStep) {
    open();
    auto *add = openAdd();
    child<QLineEdit>(QStringLiteral("free-email"))->setText(QStringLiteral("me@nowhere.test"));
    go(add);
    EXPECT_TRUE(add->discovery()->manual());
    EXPECT_EQ(child<QLabel>(QStringLiteral("free-result"))->text(),
              QStringLiteral("We could not find the settings for this domain. Fill in your server details (your provider lists them)."));
    EXPECT_TRUE(add->advancedOpen());
    EXPECT_FALSE(child(QStringLiteral("free-apppw"))->isVisible());
    const std::vector<std::pair<const char *, const char *>> codes{
        {"imap_failed", "Could not connect to your mail server. Please try again shortly."},
        {"tls_failed", "Could not open a secure connection to your mail server."},
        {"rate", "Too many attempts. Please wait a little and try again."}};
    for (const auto &[code, text] : codes) {
        // The message is empty, so the page has to pick its text from the error code alone. The
        // answer is scripted anew in each round, just before the tap that uses it.
        service->script(QStringLiteral("POST"), QStringLiteral("accounts/add"),
                        FakeResponse::json(Json{{"ok", false}, {"error", code}, {"message", ""}}, 400));
        go(add);
        EXPECT_EQ(child<QLabel>(QStringLiteral("free-error"))->text(), QString::fromUtf8(text)) << code;
        EXPECT_EQ(nav->currentPage(), add);
    }
}

TEST_F(FreeAccountTest, DisconnectAsksFirstAndRefreshesWithoutAToast) {
    service->accounts().setFreeAccount(Json{{"email", "free@mail.test"},
                                            {"mailboxes", {mailbox("ana@mail.test", true), mailbox("b@x.test", false)}}});
    Json me = service->me();
    // The session's account list must name the second mailbox too, so that it agrees with the free
    // account before the removal.
    me["accounts"].push_back("b@x.test");
    service->setMe(me);
    open();
    // The button is looked up again at each call, so no pointer to a row is kept while the list
    // may be rebuilt.
    auto remove = [&] { tap(child(child(QStringLiteral("free-mailbox-b@x.test")), QStringLiteral("free-remove"))); };
    remove();
    answerConfirm(false);
    EXPECT_EQ(service->count(QStringLiteral("accounts/remove")), 0);
    remove();
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return !child(QStringLiteral("free-mailbox-b@x.test")); }));
    // Comparing the whole list also proves that exactly one removal was sent, although the button
    // was tapped twice.
    EXPECT_EQ(posted(QStringLiteral("accounts/remove")), std::vector<Json>{(Json{{"email", "b@x.test"}})});
    EXPECT_EQ(toastText(), QString());
}

class DeleteAccountTest : public SettingsPageTest {
protected:
    DeleteAccountScreen *open() {
        // With this page in between, going back a single step would land here and not on the first
        // page. That lets the success test tell a return to the start from a plain pop.
        push(new QWidget);  // a page between the first one and the deletion
        page = push(new DeleteAccountScreen);
        return page;
    }
    DeleteAccountScreen *page = nullptr;
};

// The typed word is trimmed and compared without regard to case, but it must be the word of the
// current language: " delete " passes in English, while "DELETE" fails in Portuguese. An empty
// field never matches, so the button starts disabled.
TEST_F(DeleteAccountTest, TheTypedWordGatesTheButtonPerLanguage) {
    const std::vector<std::tuple<const char *, const char *, bool>> cases{
        {"en", " delete ", true}, {"en", "EXCLUIR", false}, {"pt", "DELETE", false}, {"pt", "excluir", true},
        {"vi", "xóa", true},      {"ja", "削除", true},     {"ja", "さくじょ", false}, {"en", "", false}};
    for (const auto &[lang, typed, ok] : cases)
        EXPECT_EQ(DeleteAccountScreen::typedOk(L(QString::fromLatin1(lang)), QString::fromUtf8(typed)), ok) << lang << " " << typed;
    open();
    auto *button = child<QPushButton>(QStringLiteral("del-submit"));
    EXPECT_FALSE(button->isEnabled());
    child<QLineEdit>(QStringLiteral("del-confirm"))->setText(QStringLiteral(" delete "));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(child<QLabel>(QStringLiteral("del-sub"))->text(), QStringLiteral("Disconnects every device and files the closure request."));
    EXPECT_EQ(child<QLabel>(QStringLiteral("del-public-url"))->text(), DeleteAccountScreen::publicPage().toString());
    EXPECT_TRUE(DeleteAccountScreen::publicPage().toString().endsWith(QStringLiteral("/modules/email/excluir-conta.php")));
    auto *reason = child<QPlainTextEdit>(QStringLiteral("del-reason"));
    reason->setPlainText(QString(600, QLatin1Char('r')));
    EXPECT_EQ(reason->toPlainText().size(), 500) << "the reason stops at 500 characters";
}

// Walks one page through three outcomes in turn: a declined question sends nothing, a refusal
// keeps the session and the typed word, and a success ends both the session and the page stack.
// The request counts build on each other, so the order matters.
TEST_F(DeleteAccountTest, ARefusalKeepsThePageThenSuccessSignsOutToTheFirstPage) {
    makeFree(Json{{"email", "ana@mail.test"}});
    open();
    EXPECT_TRUE(child<QLabel>(QStringLiteral("del-warning"))->text().startsWith(QStringLiteral("This deletes your OrMail Free account")));
    child<QLineEdit>(QStringLiteral("del-confirm"))->setText(QStringLiteral("DELETE"));
    tap(child(QStringLiteral("del-submit")));
    answerConfirm(false);
    EXPECT_EQ(service->count(QStringLiteral("account/delete")), 0);

    service->script(QStringLiteral("POST"), QStringLiteral("account/delete"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "blocked"}, {"message", ""}}, 403));
    tap(child(QStringLiteral("del-submit")));
    answerConfirm(true);
    // The count alone rises while the answer is still on its way. Waiting for busy() to drop as
    // well makes sure the refusal has been handled before the page is checked.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("account/delete")) == 1 && !page->busy(); }));
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("del-confirm"))->text(), QStringLiteral("DELETE"));
    EXPECT_FALSE(toastText().isEmpty());

    // Holding the answer back for 2000 ms leaves a moment in which the page is busy and its locked
    // fields can be checked.
    service->delayNext(QStringLiteral("account/delete"), {2000ms});
    tap(child(QStringLiteral("del-submit")));
    answerConfirm(true);
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("account/delete")) == 2; }));
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(child(QStringLiteral("del-reason"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("del-confirm"))->isEnabled());
    ASSERT_TRUE(eventually([&] { return nav->currentPage() == first; }))
        << nav->currentPage()->objectName().toStdString() << " signed in " << state().signedIn() << " toast " << toastText().toStdString();
    EXPECT_FALSE(state().signedIn());
    // The reason is optional, and an untouched field is sent as an empty string rather than left
    // out.
    EXPECT_EQ(posted(QStringLiteral("account/delete")).back(), (Json{{"reason", ""}}));
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 0) << "the service already ended the session";
    EXPECT_EQ(toastText(), QStringLiteral("Account deleted."));
}

TEST_F(DeleteAccountTest, ThePublicPageOpensInTheBrowser) {
    // The launcher has to exist before the tap, as it records the call instead of a browser being
    // opened.
    testing_support::FakeLauncher launcher;
    open();
    tap(child(QStringLiteral("del-public")));
    ASSERT_TRUE(pumpUntil([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + DeleteAccountScreen::publicPage().toString(QUrl::FullyEncoded)});
    // The public page must live on the same host as the service, whatever host that is configured
    // to be.
    EXPECT_EQ(DeleteAccountScreen::publicPage().host(), SaasApi::url(QStringLiteral("x")).host());
}

} // namespace
} // namespace ormail_kit::test
