// The contacts screen against a scripted chat server: the list reply's
// shapes, every action's replies (acceptances, refusals in a 2xx answer,
// error pages), the search by ID with stale answers, adding by link, and the
// own card with its dialog, switch, new link, copy and share.

#include "zelto/screens/contacts/tests/contacts_fixture.h"

#include "zelto/screens/contacts/contacts_screen.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/qr_code.h"

#include "platform/clipboard.h"
#include "testing/fake_share.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The status decides what a row offers: in the cases below, "incoming" gets accept and decline,
// "outgoing" gets cancel, and "accepted" gets neither.
Json contactRow(qint64 id, const char *name, const char *status) {
    return Json{{"id", id}, {"name", name}, {"contact_status", status}};
}

// The default server state for these tests. The blocked entry carries its id as the string "31"
// while the contacts carry numbers, so the lists are read with both forms; either way the id ends
// up in widget names such as contacts-unblock-31.
Json listReply() {
    return Json{{"ok", true},
                {"me", {{"handle", "aiko"}, {"link_url", "https://chat.test/workspace/add.php?c=AIKOCODE1"},
                        {"eligible", true}, {"allow_id_search", true}}},
                {"personal_contacts", Json::array({contactRow(21, "Bruno", "incoming"), contactRow(22, "Carla", "outgoing"),
                                                   contactRow(23, "Davi", "accepted")})},
                {"blocked", Json::array({Json{{"id", "31"}, {"name", "Eva"}}})}};
}

// The helpers are public because the action table calls them through a ContactsScreenTest
// reference from lambdas inside a test body. That body belongs to a derived class, and C++ does
// not let it reach protected members through a reference to the base.
class ContactsScreenTest : public ContactsFixture {
protected:
    // The base runs first, since it installs the scripted server. A single answer repeats, so
    // every reload gets the same lists until a test replaces them.
    void SetUp() override {
        ContactsFixture::SetUp();
        answer("contacts_list", {FakeResponse::json(listReply())});
    }

public:

    // Pushes a new screen and waits until its first load is over. The screen's callback writes
    // conversation ids into opened, and the screen member moves on to the new instance, so the
    // helpers below always look into the latest one.
    ContactsScreen *open() {
        screen = new ContactsScreen([this](qint64 id) { opened.push_back(id); });
        framework::detach(nav->push(screen, QStringLiteral("contacts")));
        pumpEvents();
        EXPECT_TRUE(pumpUntil([&] { return !screen->loading(); }));
        return screen;
    }
    // Looks up by object name below the current screen, and gives null when there is no such child
    // or it has another type. Dialogs hang under the navigator instead, so tests search for those
    // through nav.
    template <typename T = QWidget>
    T *find(const QString &name) const {
        return screen->findChild<T *>(name);
    }
    // Visibility is judged relative to the screen, so the result does not depend on whether the
    // windows above it are showing. A widget that was never built counts as not shown, which lets
    // the "absent" lists cover both hidden and missing widgets.
    bool shown(const QString &name) const {
        auto *w = find(name);
        return w && w->isVisibleTo(screen);
    }
    // A hidden notice reads as empty even if its label still holds an old text.
    QString noticeText() const {
        auto *l = find<QLabel>(QStringLiteral("contacts-notice"));
        return l && l->isVisibleTo(screen) ? l->text() : QString();
    }
    // The assertion leaves this helper but not the calling test, which goes on after a missing
    // button. Qt ignores click() on a disabled button, so a press during a running action sends
    // nothing and shows up as a failed waitFor.
    void click(const QString &name) {
        auto *b = find<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
    }
    // Pumps inside the condition so that busy() is read after queued events have run. It returns
    // at once when nothing is running yet, which is why tests wait for the request with waitFor
    // before they call it.
    bool settled() {
        return pumpUntil([&] {
            pumpEvents();
            return !screen->busy();
        });
    }

    // Set by open() and owned by the navigator's stack. After a pop the pointer must not be used
    // until the next open().
    ContactsScreen *screen = nullptr;
    std::vector<qint64> opened;
};

// Runs one screen per reply shape and checks which sections and buttons appear, so that malformed
// parts of a reply drop out without taking the well-formed rows with them.
TEST_F(ContactsScreenTest, TheListReplyDecidesTheSections) {
    struct Case {
        const char *name;
        Json reply;
        QStringList present;
        QStringList absent;
    };
    // A reply that is complete except for the account's own data.
    Json noMe = listReply();
    noMe.erase("me");
    // Mixes unusable entries with usable ones in the same list: a string, a number and an empty
    // array next to real rows. Contact 41 has a status the screen has no section for, so neither
    // its accept nor its cancel button may appear, while 42 and 51 must still be listed.
    Json odd{{"ok", true},
             {"me", {{"eligible", false}, {"link_url", "https://x.test/a"}}},
             {"personal_contacts", Json::array({"text", 5, contactRow(41, "Fabio", "pending"), contactRow(42, "Gil", "incoming")})},
             {"blocked", Json::array({Json::array(), Json{{"id", 51}, {"name", "Hana"}}})}};
    // Every container has the wrong type here: a string for "me", an object where an array
    // belongs, and a string for the blocked list.
    Json notLists{{"ok", true}, {"me", "none"}, {"personal_contacts", Json::object()}, {"blocked", "x"}};
    const Case cases[] = {
        {"full", listReply(),
         {"contacts-accept-21", "contacts-decline-21", "contacts-cancel-22", "contacts-unblock-31", "contacts-my-id",
          "contacts-email-input"},
         {"contacts-accept-23", "contacts-cancel-23", "contacts-not-eligible"}},
        // Without "me" the account counts as eligible, but has no link to show.
        {"me missing", noMe, {"contacts-accept-21"}, {"contacts-my-id", "contacts-email-input", "contacts-not-eligible"}},
        {"entries that are not maps, unknown status, not eligible", odd,
         {"contacts-accept-42", "contacts-unblock-51", "contacts-not-eligible"},
         {"contacts-accept-41", "contacts-cancel-41", "contacts-my-id"}},
        {"values that are not lists", notLists, {}, {"contacts-received", "contacts-sent", "contacts-blocked", "contacts-my-id"}},
    };
    // Each case replaces the list answer before opening, because the screen loads while it is
    // being opened.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer("contacts_list", {FakeResponse::json(c.reply)});
        open();
        for (const QString &name : c.present) EXPECT_TRUE(shown(name)) << name.toStdString();
        for (const QString &name : c.absent) EXPECT_FALSE(shown(name)) << name.toStdString();
        // Returns to the home page so that the next case starts with a single contacts screen.
        nav->popToFirst();
        pumpEvents();
    }
    // The list request carries no field of its own besides the language, which the fixture pins to
    // "en".
    EXPECT_EQ(fieldsOf(sent("contacts_list")[0]), (Fields{{"ui_lang", "en"}}));
}

// Each action: what it sends, and what an acceptance, a refusal inside a
// 2xx answer, an error page and a server failure do to the screen.
TEST_F(ContactsScreenTest, ActionsSucceedOnlyOnAnAcceptance) {
    // One row per action: how to trigger it, the exact form fields expected in order, the success
    // notice and whether an acceptance reloads the lists.
    struct Action {
        const char *name;
        QString action;
        std::function<void(ContactsScreenTest &)> press;
        Fields fields;
        QString okNotice;   // empty: the reply's message
        bool reloads;
    };
    // User ids go out as strings although the list holds numbers. Reset link has no target, so its
    // form has the language alone.
    const Action actions[] = {
        {"accept", "contacts_accept", [](ContactsScreenTest &t) { t.click("contacts-accept-21"); },
         {{"user_id", "21"}, {"ui_lang", "en"}}, {}, true},
        {"decline", "contacts_decline", [](ContactsScreenTest &t) { t.click("contacts-decline-21"); },
         {{"user_id", "21"}, {"ui_lang", "en"}}, {}, true},
        {"cancel a request sent", "contacts_remove", [](ContactsScreenTest &t) { t.click("contacts-cancel-22"); },
         {{"user_id", "22"}, {"ui_lang", "en"}}, {}, true},
        {"unblock", "contacts_unblock", [](ContactsScreenTest &t) { t.click("contacts-unblock-31"); },
         {{"user_id", "31"}, {"ui_lang", "en"}}, {}, true},
        {"new link", "contacts_reset_link", [](ContactsScreenTest &t) { t.click("contacts-new-link"); },
         {{"ui_lang", "en"}}, "New link created. The old one no longer works.", true},
        {"invite by e-mail", "contacts_invite_email",
         [](ContactsScreenTest &t) {
             // The spaces are deliberate: the request must carry the trimmed address, while a
             // refused invitation must leave the field exactly as typed.
             t.find<QLineEdit>("contacts-email-input")->setText(" eva@x.test ");
             t.click("contacts-email-send");
         },
         {{"email", "eva@x.test"}, {"ui_lang", "en"}}, "Invitation sent.", false},
        {"add by link", "contacts_add",
         [](ContactsScreenTest &t) {
             // The whole link is typed in, but only the value of its "c" parameter is sent, as
             // "code".
             t.find<QLineEdit>("contacts-link-input")->setText("https://chat.test/workspace/add.php?c=BRUNO123");
             t.click("contacts-link-add");
         },
         {{"code", "BRUNO123"}, {"source", "link"}, {"ui_lang", "en"}}, {}, true},
    };
    struct Reply {
        const char *name;
        FakeResponse response;
        bool ok;
        QString notice;
    };
    // The first refusal carries conversation_id 77 just like the acceptance, so a screen that
    // looked at the id without checking "ok" would open a conversation and fail. The bodies that
    // are not JSON share one general notice, with status 200 as well as 502, whereas a JSON body
    // keeps its message even with status 500.
    const Reply replies[] = {
        {"accepted", FakeResponse::json(Json{{"ok", true}, {"message", "Done."}, {"conversation_id", 77}}), true, "Done."},
        {"refused in a 2xx answer", FakeResponse::json(Json{{"ok", false}, {"message", "Not allowed."}, {"conversation_id", 77}}),
         false, "Not allowed."},
        {"refused with only an error", FakeResponse::json(Json{{"ok", false}, {"error", "limit_reached"}}), false,
         "limit_reached"},
        {"an error page with 200", FakeResponse::text("<html><body>Gateway</body></html>", 200, "text/html"), false,
         "Could not complete"},
        {"server failure", FakeResponse::json(Json{{"ok", false}, {"message", "Try later."}}, 500), false, "Try later."},
        {"an error page with 502", FakeResponse::text("<html>Bad gateway</html>", 502, "text/html"), false,
         "Could not complete"},
    };
    // Crosses seven actions with six replies, 42 runs in all, each on a new screen.
    for (const Action &a : actions) {
        for (const Reply &r : replies) {
            SCOPED_TRACE(std::string(a.name) + ", " + r.name);
            // Drops the previous run's answers, then scripts the lists again, because clearing
            // removes those from SetUp too.
            script.clear();
            answer("contacts_list", {FakeResponse::json(listReply())});
            answer(a.action, {r.response});
            opened.clear();
            open();
            // Forgets the requests of the first load, so that the count of list requests below
            // measures the reload alone.
            chatServer.clearRequests();
            a.press(*this);
            // Waiting for the request first makes sure the action has begun; settled() on its own
            // could return before it starts.
            ASSERT_TRUE(waitFor(a.action, 1));
            ASSERT_TRUE(settled());
            EXPECT_EQ(fieldsOf(sent(a.action)[0]), a.fields);
            // An action's own text wins only on success. An accepted invitation shows "Invitation
            // sent." instead of "Done.", and a refused one shows "Not allowed." from the reply.
            const QString notice = r.ok && !a.okNotice.isEmpty() ? a.okNotice : r.notice;
            EXPECT_EQ(noticeText(), notice);
            EXPECT_EQ(screen->noticeOk(), r.ok);
            // Only an acceptance reloads the lists, opens a conversation or clears a field.
            EXPECT_EQ(sent("contacts_list").size(), r.ok && a.reloads ? 2 : 0);  // the screen's and the engine's
            // Decline, cancel and the others also receive id 77 in the accepted reply, yet must
            // not open it.
            const bool opens = r.ok && (a.action == "contacts_accept" || a.action == "contacts_add");
            EXPECT_EQ(opened, opens ? std::vector<qint64>{77} : std::vector<qint64>{});
            if (a.action == "contacts_invite_email") {
                // The untrimmed text must survive a refusal, so the user can correct it and send
                // again.
                EXPECT_EQ(find<QLineEdit>("contacts-email-input")->text(), r.ok ? "" : " eva@x.test ");
            }
            if (a.action == "contacts_add") {
                EXPECT_EQ(find<QLineEdit>("contacts-link-input")->text().isEmpty(), r.ok);
            }
            nav->popToFirst();
            pumpEvents();
        }
    }
}

// Holds one action open and checks what can still be used meanwhile.
TEST_F(ContactsScreenTest, BusyDisablesTheButtonsButNotEnter) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    // The answer stays out until the test advances the clock by the same five seconds, which keeps
    // the screen busy for all the checks in between.
    slow.delay = 5s;
    answer("contacts_decline", {slow});
    open();
    click("contacts-decline-21");
    ASSERT_TRUE(waitFor("contacts_decline", 1));
    pumpEvents();
    EXPECT_TRUE(screen->busy());
    EXPECT_TRUE(shown("contacts-busy"));
    // One button per group is checked, so a running decline locks the search, the forms, the other
    // rows and the own card's new link alike.
    for (const char *name : {"contacts-search", "contacts-link-add", "contacts-email-send", "contacts-accept-21",
                             "contacts-cancel-22", "contacts-unblock-31", "contacts-new-link"})
        EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
    // The change-ID button and the switch stay usable.
    EXPECT_TRUE(find<QPushButton>("contacts-change-id")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("contacts-find-by-id")->isEnabled());
    // Enter in the field reaches the search without going through the disabled button, so the
    // request must arrive while the decline is still pending.
    auto *id = find<QLineEdit>("contacts-id-input");
    id->setText("bruno");
    emit id->returnPressed();
    EXPECT_TRUE(waitFor("contacts_search", 1));
    // Releases the decline's answer; with both requests finished the buttons have to come back.
    advance(5s);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(find<QPushButton>("contacts-search")->isEnabled());
}

// Sends two searches in a row and expects the second one's person to be on the card, whichever
// answer arrives first.
TEST_F(ContactsScreenTest, SearchByIdAppliesOnlyTheNewestAnswer) {
    for (const bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "first answer late" : "answers at once");
        FakeResponse first = FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 5}, {"name", "Old"}}}});
        // In the delayed round the older answer arrives ten seconds after the newer one, which is
        // the order that could overwrite a good result.
        if (delayed) first.delay = 10s;
        answer("contacts_search", {first, FakeResponse::json(Json{{"ok", true},
                                                                  {"user", {{"id", 6}, {"name", "New"}, {"handle", "nina"},
                                                                            {"company_name", "Acme"}}}})});
        open();
        chatServer.clearRequests();
        auto *id = find<QLineEdit>("contacts-id-input");
        // Spaces alone count as no input and must not produce a request; the count of two further
        // down proves it.
        id->setText("   ");
        emit id->returnPressed();
        pumpEvents();
        id->setText(" old ");
        emit id->returnPressed();
        ASSERT_TRUE(waitFor("contacts_search", 1));
        id->setText("nina");
        emit id->returnPressed();
        ASSERT_TRUE(waitFor("contacts_search", 2));
        if (delayed) {
            // The newer answer has to show without waiting for the older one. Advancing the clock
            // afterwards delivers the stale reply, which must leave the card alone.
            ASSERT_TRUE(pumpUntil([&] { return screen->found().has_value(); }));
            advance(10s);
        }
        ASSERT_TRUE(settled());
        const auto searches = sent("contacts_search");
        ASSERT_EQ(searches.size(), 2);  // the blank one sent nothing
        // The typed " old " goes out as "old", so the ID is trimmed before sending.
        EXPECT_EQ(fieldsOf(searches[0]), (Fields{{"handle", "old"}, {"ui_lang", "en"}}));
        ASSERT_TRUE(screen->found());
        EXPECT_EQ(asStr(json_fields::at(*screen->found(), "name")), "New");
        // Company and handle are joined by a middle dot, and the handle gets its @ sign here, not
        // from the server.
        EXPECT_EQ(foundSubtitle(*screen->found()), "Acme · @nina");
        EXPECT_TRUE(shown("contacts-add-found"));
        nav->popToFirst();
        pumpEvents();
    }
    EXPECT_EQ(foundSubtitle(Json{{"handle", ""}, {"company_name", ""}}), "");
    EXPECT_EQ(foundSubtitle(Json{{"handle", "x"}}), "@x");
}

// A relation that already exists shows its pill at once. Otherwise the card offers Add, and the
// pill then follows the status in the add reply.
TEST_F(ContactsScreenTest, TheFoundCardShowsTheRelationAndAddsWithTheReplyStatus) {
    struct Case {
        const char *relation;
        const char *addStatus;  // nullptr: no Add button
        QString pill;           // after adding, or at once
    };
    // The last two rows differ in the add status alone: "accepted" makes the person a contact
    // right away, "pending" leaves the request waiting.
    const Case cases[] = {
        {"accepted", nullptr, "Already a contact"},
        {"company", nullptr, "Your company"},
        {"outgoing", nullptr, "Waiting"},
        {"none", "accepted", "Already a contact"},
        {"", "pending", "Waiting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relation);
        answer("contacts_search", {FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 9}, {"name", "Ivo"}, {"relation", c.relation}}}})});
        answer("contacts_add", {FakeResponse::json(Json{{"ok", true}, {"status", c.addStatus ? c.addStatus : ""}})});
        open();
        find<QLineEdit>("contacts-id-input")->setText("ivo");
        click("contacts-search");
        // Waits for the result and for the end of the busy state, because the Add button ignores
        // clicks while the screen is busy.
        ASSERT_TRUE(pumpUntil([&] { return screen->found().has_value() && !screen->busy(); }));
        pumpEvents();
        if (c.addStatus) {
            ASSERT_TRUE(shown("contacts-add-found"));
            chatServer.clearRequests();
            click("contacts-add-found");
            ASSERT_TRUE(waitFor("contacts_add", 1));
            ASSERT_TRUE(settled());
            // Adding from a search sends the user's id with the source "id", unlike adding by
            // link, which sends a code with the source "link".
            EXPECT_EQ(fieldsOf(sent("contacts_add")[0]), (Fields{{"user_id", "9"}, {"source", "id"}, {"ui_lang", "en"}}));
        }
        // Checked in every case: for the first three rows this is the pill from the search itself,
        // for the others the one set by the add reply.
        auto *pill = find<Pill>("contacts-found-pill");
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->text(), c.pill);
        nav->popToFirst();
        pumpEvents();
    }
}

// A first search fills the card and a second one, with the same text, is refused; the old result
// must not remain beside the error.
TEST_F(ContactsScreenTest, ASearchFailureRemovesTheCardAndSaysWhy) {
    // The answers are used in order, so the first click finds Ivo and the second is turned down.
    answer("contacts_search", {FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 9}, {"name", "Ivo"}}}}),
                               FakeResponse::json(Json{{"ok", false}, {"message", "No one has this ID."}})});
    open();
    find<QLineEdit>("contacts-id-input")->setText("ivo");
    click("contacts-search");
    ASSERT_TRUE(pumpUntil([&] { return screen->found().has_value() && !screen->busy(); }));
    click("contacts-search");
    ASSERT_TRUE(waitFor("contacts_search", 2));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(screen->found());
    EXPECT_EQ(noticeText(), "No one has this ID.");
    EXPECT_FALSE(screen->noticeOk());
}

// Full links, app links and bare codes all lead to the same request, while text that yields no
// code is stopped on the screen.
TEST_F(ContactsScreenTest, InviteLinksAreReadBeforeAnythingIsSent) {
    const struct {
        QString text;
        QString code;  // empty: refused locally
    } cases[] = {
        {"https://chat.test/workspace/add.php?c=CODE_1234", "CODE_1234"},
        {"zelto://add?c=APPCODE99", "APPCODE99"},
        {"  BARECODE-7  ", "BARECODE-7"},
        {"abc", ""},
    };
    // One screen serves all the cases, so leftovers from a previous case are part of what is
    // tested.
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Requests are cleared per case; otherwise the check that nothing was sent would find the
        // earlier ones.
        chatServer.clearRequests();
        find<QLineEdit>("contacts-link-input")->setText(c.text);
        click("contacts-link-add");
        if (c.code.isEmpty()) {
            // Gives a wrongly sent request the chance to reach the server before its absence is
            // checked.
            pumpEvents();
            EXPECT_EQ(noticeText(), "Invalid invite link.");
            EXPECT_TRUE(sent("contacts_add").isEmpty());
            continue;
        }
        ASSERT_TRUE(waitFor("contacts_add", 1));
        ASSERT_TRUE(settled());
        // The code is the first field of the form. value(0) yields an empty pair when there are no
        // fields, so the comparison fails instead of reading out of range.
        EXPECT_EQ(fieldsOf(sent("contacts_add")[0]).value(0).second, c.code);
        // No conversation came back: the field keeps its text.
        EXPECT_EQ(find<QLineEdit>("contacts-link-input")->text(), c.text);
    }
}

// Walks through the own card on one screen, in an order the scripted answers depend on.
TEST_F(ContactsScreenTest, TheOwnCardChangesTheIdSwitchesAndIssuesANewLink) {
    Json renewed = listReply();
    renewed["me"]["link_url"] = "https://chat.test/workspace/add.php?c=NEWCODE22";
    renewed["me"]["handle"] = "aiko2";
    // The last answer repeats. Opening, saving the ID and using the switch each load the lists at
    // least once, so by the time the new link is requested the server is already on the renewed
    // data.
    answer("contacts_list", {FakeResponse::json(listReply()), FakeResponse::json(listReply()), FakeResponse::json(renewed)});
    // The first answer belongs to the ID dialog and the second, a refusal, to the switch.
    answer("contacts_set_profile", {FakeResponse::json(Json{{"ok", true}}),
                                    FakeResponse::json(Json{{"ok", false}, {"message", "Try again later."}})});
    open();
    EXPECT_EQ(find<QLabel>("contacts-my-id")->text(), "@aiko");
    EXPECT_EQ(find<QrCodeView>("qr-code")->text(), "https://chat.test/workspace/add.php?c=AIKOCODE1");

    // Save without editing sends the handle again.
    chatServer.clearRequests();
    click("contacts-change-id");
    // The cast only gives auto its pointer type. The condition below assigns the field as soon as
    // the dialog exists, so it must stay in scope after the wait.
    auto *field = static_cast<QLineEdit *>(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return (field = nav->findChild<QLineEdit *>("contacts-handle-input")) != nullptr; }));
    EXPECT_EQ(field->text(), "aiko");
    nav->findChild<QPushButton *>("contacts-handle-save")->click();
    // Waits for the reload, not for the profile request, because the reload follows the profile's
    // answer.
    ASSERT_TRUE(waitFor("contacts_list", 1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(fieldsOf(sent("contacts_set_profile")[0]), (Fields{{"handle", "aiko"}, {"ui_lang", "en"}}));
    EXPECT_EQ(noticeText(), "ID updated.");

    // A refused switch leaves it where the server's value puts it, after the reload.
    chatServer.clearRequests();
    auto *sw = find<QCheckBox>("contacts-find-by-id");
    // The click does not leave the switch flipped: it still reads as checked right after, although
    // the request asks for "0".
    sw->click();
    EXPECT_TRUE(sw->isChecked());
    ASSERT_TRUE(waitFor("contacts_list", 1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(fieldsOf(sent("contacts_set_profile")[0]), (Fields{{"allow_id_search", "0"}, {"ui_lang", "en"}}));
    EXPECT_EQ(noticeText(), "Try again later.");
    // Looked up again instead of reusing sw, since the reload may have rebuilt the card.
    EXPECT_TRUE(find<QCheckBox>("contacts-find-by-id")->isChecked());

    // The new link's reload brings the new QR code.
    click("contacts-new-link");
    ASSERT_TRUE(waitFor("contacts_reset_link", 1));
    ASSERT_TRUE(settled());
    // Lets the reloaded card settle before its code and ID are read.
    pumpEvents();
    EXPECT_EQ(find<QrCodeView>("qr-code")->text(), "https://chat.test/workspace/add.php?c=NEWCODE22");
    EXPECT_EQ(find<QLabel>("contacts-my-id")->text(), "@aiko2");
    EXPECT_EQ(noticeText(), "New link created. The old one no longer works.");

    // Cancel in the dialog sends nothing.
    chatServer.clearRequests();
    click("contacts-change-id");
    QPushButton *cancel = nullptr;
    // The first dialog was closed by saving, so this waits for the one that was just opened.
    ASSERT_TRUE(pumpUntil([&] { return (cancel = nav->findChild<QPushButton *>("contacts-handle-cancel")) != nullptr; }));
    cancel->click();
    pumpEvents();
    EXPECT_TRUE(sent("contacts_set_profile").isEmpty());
}

TEST_F(ContactsScreenTest, CopyAndShareTheLink) {
    open();
    const QString link = "https://chat.test/workspace/add.php?c=AIKOCODE1";
    // A known marker makes it visible whether a step has written to the clipboard.
    platform::Clipboard::setText("before");
    click("contacts-copy-link");
    EXPECT_EQ(platform::Clipboard::text(), link);
    EXPECT_EQ(toasts->currentText(), "Copied!");
    {
        // With a working share sheet the link and the title go there as a pair, and the clipboard
        // keeps its marker. The inner block ends this fake before the next one is installed.
        testing_support::FakeShare share(true);
        platform::Clipboard::setText("before");
        click("contacts-share");
        EXPECT_EQ(share.shared, (QList<QPair<QString, QString>>{{link, "ZELTO"}}));
        EXPECT_EQ(platform::Clipboard::text(), "before");
    }
    {
        // No share sheet on this system: the link is copied and the toast says so.
        testing_support::FakeShare share(false);
        // The clipboard still holds "before" from the block above, so finding the link there
        // proves that the failed share copied it.
        click("contacts-share");
        EXPECT_EQ(platform::Clipboard::text(), link);
        EXPECT_EQ(toasts->currentText(), "Sharing is not available here; the link was copied.");
    }
}

// Closes the screen while an accept is under way; the reply then names conversation 5, which must
// not be opened.
TEST_F(ContactsScreenTest, LateRepliesToAClosedScreenChangeNothing) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}, {"conversation_id", 5}});
    slow.delay = 5s;
    answer("contacts_accept", {slow});
    open();
    click("contacts-accept-21");
    ASSERT_TRUE(waitFor("contacts_accept", 1));
    // Becomes null when the screen is destroyed, which the raw member pointer could not tell.
    QPointer<ContactsScreen> gone(screen);
    nav->pop();
    ASSERT_TRUE(pumpUntil([&] {
        pumpEvents();
        return gone.isNull();
    }));
    advance(5s);
    // The condition never holds, so this simply pumps events for 200 ms to let the late reply be
    // handled; its false result is expected.
    pumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(opened.empty());
}

// Draws the widget and reads the picture back module by module, so a shifted, scaled or mirrored
// painting shows up as mismatches.
TEST(QrCodeViewTest, ThePaintedModulesAreTheEncodersMatrix) {
    const QString link = QStringLiteral("https://chat.orvane.jp/workspace/add.php?c=AbC_123-xyz");
    QrCodeView view(link, 190);
    const QrMatrix &m = view.matrix();
    ASSERT_FALSE(m.isEmpty());
    // Version 3, for example, has 17 + 4 * 3 = 29 modules a side, and 29 % 4 is 1.
    EXPECT_EQ(m.size() % 4, 1);  // 17 + 4 per version
    const QImage image = view.grab().toImage();
    const QRect at = view.symbolRect();
    const int unit = view.moduleSide();
    // Modules of at least two pixels have a sampling point away from their leading edge.
    ASSERT_GE(unit, 2);
    EXPECT_TRUE(QRect(0, 0, 190, 190).contains(at));
    // The widget measures in logical pixels and the image in device pixels, so every sampling
    // point is multiplied by this ratio.
    const qreal ratio = image.devicePixelRatio();
    int mismatches = 0;
    for (int y = 0; y < m.size(); ++y)
        for (int x = 0; x < m.size(); ++x) {
            // Samples the middle of the module. With the symbol at x = 10 and a module side of 4,
            // column 2 is read at 10 + 8 + 2 = 20, or at 40 when the ratio is 2.
            const QPoint centre(int((at.x() + x * unit + unit / 2) * ratio), int((at.y() + y * unit + unit / 2) * ratio));
            const bool dark = qGray(image.pixel(centre)) < 128;
            if (dark != m.dark(x, y)) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // The quiet zone stays white.
    EXPECT_EQ(qGray(image.pixel(QPoint(int((at.x() - 1) * ratio), int((at.y() - 1) * ratio)))), 255);
    // The finder pattern's corner is dark, as every QR symbol's is.
    EXPECT_TRUE(m.dark(0, 0));
    EXPECT_TRUE(QrMatrix::encode(QString()).isEmpty());
}

} // namespace
} // namespace zelto::test
