// The add-by-code screen's states, the safety bar's remove and block, and
// the report sheet: fallback reasons, the block flag, the conversation it
// names and a refusal that keeps it open.

#include "zelto/screens/contacts/tests/contacts_fixture.h"

#include "zelto/screens/contacts/add_by_code_screen.h"
#include "zelto/screens/contacts/contact_safety.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The screen is held by a QPointer, which turns null when the widget is deleted; the tests read
// that as the screen having closed. The vector records every conversation id handed to the open
// callback, in order.
class AddByCodeTest : public ContactsFixture {
protected:
    // Returns after the code has been looked up: the wait ends once the screen holds either a user
    // or an error. A timeout is recorded without stopping the test, because EXPECT does not
    // return.
    AddByCodeScreen *open(const QString &code = QStringLiteral("CODE12345")) {
        screen = new AddByCodeScreen(code, [this](qint64 id) { opened.push_back(id); });
        framework::detach(nav->push(screen, QStringLiteral("add_by_code")));
        EXPECT_TRUE(pumpUntil([&] { return screen->user() || screen->error(); }));
        pumpEvents();
        return screen;
    }
    // isVisibleTo asks whether the widget would show if the screen did, so the answer does not
    // depend on a window being on display. A missing child counts as not shown, so a negative
    // check passes for both an absent and a hidden widget. The screen must still exist.
    bool shown(const char *name) const {
        auto *w = screen->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisibleTo(screen);
    }
    QPointer<AddByCodeScreen> screen;
    std::vector<qint64> opened;
};

TEST_F(AddByCodeTest, WhatTheCodeResolvesTo) {
    struct Case {
        const char *name;
        FakeResponse reply;
        const char *shows;
        const char *hides;
        QString error = {};
    };
    const Json user{{"id", 8}, {"name", "Rui"}, {"company_name", ""}, {"handle", "rui"}, {"relation", "none"}};
    Json company = user;
    company["relation"] = "company";
    company["company_name"] = "Acme";
    // The second case sends relation "company" together with is_self, and the own-link panel must
    // win. The two failures differ in where the text comes from: the 404 ignores the server's "x"
    // for a fixed sentence, while ok false in a 2xx answer shows the server's message.
    const Case cases[] = {
        {"addable", FakeResponse::json(Json{{"ok", true}, {"user", user}}), "addbycode-add", "addbycode-company"},
        {"own link wins over the relation", FakeResponse::json(Json{{"ok", true}, {"user", company}, {"is_self", true}}),
         "addbycode-self", "addbycode-add"},
        {"same company", FakeResponse::json(Json{{"ok", true}, {"user", company}}), "addbycode-already", "addbycode-add"},
        {"gone", FakeResponse::json(Json{{"ok", false}, {"message", "x"}}, 404), "addbycode-error", "addbycode-add",
         "This contact link is no longer valid. Ask for a new one."},
        {"refused in a 2xx answer", FakeResponse::json(Json{{"ok", false}, {"message", "Blocked link."}}), "addbycode-error",
         "addbycode-add", "Blocked link."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer("contacts_resolve_code", {c.reply});
        // Forgets the previous case's requests, so index 0 below belongs to this one.
        chatServer.clearRequests();
        open();
        EXPECT_EQ(fieldsOf(sent("contacts_resolve_code")[0]), (Fields{{"code", "CODE12345"}, {"ui_lang", "en"}}));
        EXPECT_TRUE(shown(c.shows));
        EXPECT_FALSE(shown(c.hides));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("addbycode-error"))->text(), c.error);
        }
        nav->popToFirst();
        pumpEvents();
    }
}

TEST_F(AddByCodeTest, AddingClosesTheScreenAndOpensTheConversationOnlyOnSuccess) {
    struct Case {
        const char *name;
        FakeResponse reply;
        bool ok;
        std::vector<qint64> opened;
    };
    // The refused reply carries conversation_id 44 as well, so a screen that looked at the id
    // without checking ok would open it and fail here. The last reply has status 200 but an HTML
    // body, which must count as a failure too.
    const Case cases[] = {
        {"with a conversation", FakeResponse::json(Json{{"ok", true}, {"message", "Added!"}, {"conversation_id", 44}}), true, {44}},
        {"without one", FakeResponse::json(Json{{"ok", true}}), true, {}},
        {"refused in a 2xx answer", FakeResponse::json(Json{{"ok", false}, {"message", "Limit reached."}, {"conversation_id", 44}}),
         false, {}},
        {"an error page", FakeResponse::text("<html>proxy</html>", 200, "text/html"), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stores the code as a pending invitation again for each case, since a successful add uses
        // it up and the check on pendingCode needs one to start from.
        DeepLinks::I().accept(QUrl(QStringLiteral("zelto://add?c=CODE12345")));
        answer("contacts_resolve_code", {FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 8}, {"name", "Rui"}}}})});
        answer("contacts_add", {c.reply});
        opened.clear();
        chatServer.clearRequests();
        open();
        screen->findChild<QPushButton *>(QStringLiteral("addbycode-add"))->click();
        ASSERT_TRUE(waitFor("contacts_add", 1));
        EXPECT_EQ(fieldsOf(sent("contacts_add")[0]), (Fields{{"code", "CODE12345"}, {"source", "qr"}, {"ui_lang", "en"}}));
        // Two ends are possible: the screen is deleted after success, or it is idle again with an
        // error. The null test comes first because the other calls go through the pointer.
        ASSERT_TRUE(pumpUntil([&] {
            pumpEvents();
            return screen.isNull() || (!screen->busy() && screen->error());
        }));
        EXPECT_EQ(screen.isNull(), c.ok);
        EXPECT_EQ(opened, c.opened);
        // The invitation is used up only by a contact really added.
        EXPECT_EQ(DeepLinks::I().pendingCode().isEmpty(), c.ok);
        // Guarded by the expected result, as shown() would go through a null screen after a
        // success.
        if (!c.ok) {
            EXPECT_TRUE(shown("addbycode-error"));
        }
        // Of the successful cases, just the one with a conversation has a message in its reply, so
        // the toast is compared there alone.
        if (c.ok && c.opened.size()) {
            EXPECT_EQ(toasts->currentText(), "Added!");
        }
        // A refused add leaves its screen on the navigator; it has to go before the next case
        // opens another.
        nav->popToFirst();
        pumpEvents();
    }
}

class SafetyTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // Two conversations have user 12 as the other side, and the one with source "site" comes
        // first. A lookup that matched the user id alone would return 4, while the tests expect 5,
        // the direct one.
        ChatController::I().conversations.force(
            {Conversation::fromJson(Json{{"id", 3}, {"type", "group"}, {"name", "Team"}}),
             Conversation::fromJson(Json{{"id", 4}, {"source", "site"}, {"other_user", {{"id", 12}, {"name", "Lia"}}}}),
             Conversation::fromJson(Json{{"id", 5}, {"other_user", {{"id", 12}, {"name", "Lia"}}}})});
    }

    // The bar for user 12 inside a page of the navigator; every question answered `yes`.
    ContactSafetyBar *bar(bool isPersonal, bool yes = true) {
        // The page is the bar's parent and so deletes it; a returned bar must not be used once its
        // page is popped.
        auto *page = new QWidget;
        auto *b = new ContactSafetyBar(12, QStringLiteral("Lia"), isPersonal, 0,
                                       [this, yes](QString q) -> QCoro::Task<bool> {
                                           // Keeps the question for later comparison and answers
                                           // at once, without suspending.
                                           questions << q;
                                           co_return yes;
                                       },
                                       [this] { ++changed; }, page);
        framework::detach(nav->push(page, QStringLiteral("user")));
        pumpEvents();
        return b;
    }
    // Searches the whole navigator, so null means that no sheet is open; the tests wait on this
    // for both opening and closing.
    QWidget *sheet() const { return nav->findChild<QWidget *>(QStringLiteral("report-sheet")); }

    QStringList questions;
    int changed = 0;
};

TEST_F(SafetyTest, RemoveAndBlockCallOnChangedOnlyOnSuccess) {
    struct Case {
        const char *button;
        const char *action;
        FakeResponse reply;
        int changed;
        QString toast;
    };
    // An empty toast text means the toast is not compared, as in the first case. The successful
    // block reply has no message, so "Blocked." is the client's own text, whereas the refusals
    // show what the server sent, whether with status 200 or 500.
    const Case cases[] = {
        {"safety-remove", "contacts_remove", FakeResponse::json(Json{{"ok", true}}), 1, {}},
        // A refused removal leaves the host screen open.
        {"safety-remove", "contacts_remove", FakeResponse::json(Json{{"ok", false}, {"message", "Cannot remove."}}), 0,
         "Cannot remove."},
        {"safety-remove", "contacts_remove", FakeResponse::json(Json{{"message", "Down."}}, 500), 0, "Down."},
        {"safety-block", "contacts_block", FakeResponse::json(Json{{"ok", true}}), 1, "Blocked."},
        {"safety-block", "contacts_block", FakeResponse::json(Json{{"ok", false}, {"message", "Cannot block."}}), 0,
         "Cannot block."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.toast.toStdString());
        answer(c.action, {c.reply});
        changed = 0;
        chatServer.clearRequests();
        ContactSafetyBar *b = bar(true);
        b->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        ASSERT_TRUE(waitFor(c.action, 1));
        EXPECT_EQ(fieldsOf(sent(c.action)[0]), (Fields{{"user_id", "12"}, {"ui_lang", "en"}}));
        // Ends at the first sign of a result, be it the callback or a toast.
        pumpUntil([&] { return changed > 0 || !toasts->currentText().isEmpty(); });
        // The condition never holds, so this runs the event loop for the full 100 ms. It gives a
        // late or second callback time to arrive before the count is compared.
        pumpUntil([] { return false; }, 100ms);
        EXPECT_EQ(changed, c.changed);
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(toasts->currentText(), c.toast);
        }
        // A toast left over from this case would end the next case's wait before its reply had
        // been handled.
        toasts->hideCurrent();
        nav->popToFirst();
        pumpEvents();
    }
    // A "no" sends nothing.
    chatServer.clearRequests();
    bar(true, false)->findChild<QPushButton *>(QStringLiteral("safety-block"))->click();
    // There is no event to wait for when nothing should happen, so a fixed time passes before the
    // request list is checked. The recorded question then proves that the click did reach the
    // confirmation.
    pumpUntil([] { return false; }, 100ms);
    EXPECT_TRUE(sent("contacts_block").isEmpty());
    EXPECT_EQ(questions.last(), "Block this person? They won't be able to message you or find you by ID.");
}

TEST_F(SafetyTest, ANonPersonalUserCanOnlyBeReported) {
    ContactSafetyBar *b = bar(false);
    EXPECT_FALSE(b->findChild<QPushButton *>(QStringLiteral("safety-remove")));
    EXPECT_FALSE(b->findChild<QPushButton *>(QStringLiteral("safety-block")));
    b->findChild<QPushButton *>(QStringLiteral("safety-report"))->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet() != nullptr; }));
    EXPECT_FALSE(sheet()->findChild<QCheckBox *>(QStringLiteral("report-block")));
    // Sent without touching the form, so the fields show the defaults: the preselected reason
    // "spam", an empty note and, with no block box on the sheet, block "0". Conversation 5 was not
    // passed in by the test; it is the direct one with user 12 from SetUp.
    sheet()->findChild<QPushButton *>(QStringLiteral("report-send"))->click();
    ASSERT_TRUE(waitFor("contacts_report", 1));
    EXPECT_EQ(fieldsOf(sent("contacts_report")[0]), (Fields{{"user_id", "12"},
                                                            {"reason", "spam"},
                                                            {"note", ""},
                                                            {"conversation_id", "5"},
                                                            {"message_id", "0"},
                                                            {"block", "0"},
                                                            {"ui_lang", "en"}}));
}

TEST_F(SafetyTest, ReportReasonsFallBackWhenTheServerGivesNone) {
    // The first three replies give no usable list: a string in place of an array, an array without
    // maps, and a 500. Each must yield spam and other. The last shows that valid entries replace
    // the fallback rather than being added to it.
    const struct {
        const char *name;
        FakeResponse reply;
        QStringList keys;
    } cases[] = {
        {"no list", FakeResponse::json(Json{{"ok", true}, {"reasons", "spam"}}), {"spam", "other"}},
        {"only entries that are not maps", FakeResponse::json(Json{{"ok", true}, {"reasons", Json::array({1, "x"})}}),
         {"spam", "other"}},
        {"failure", FakeResponse::json(Json{{"message", "no"}}, 500), {"spam", "other"}},
        {"the server's", FakeResponse::json(Json{{"ok", true}, {"reasons", Json::array({Json{{"key", "abuse"}, {"label", "Abuse"}},
                                                                                      Json{{"key", "fraud"}, {"label", "Fraud"}}})}}),
         {"abuse", "fraud"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer("contacts_report_reasons", {c.reply});
        framework::detach(showReportSheet(nullptr, 0, true, 12, QStringLiteral("Lia")));
        ASSERT_TRUE(pumpUntil([&] { return sheet() != nullptr; }));
        QStringList keys;
        // Cuts the common prefix from the object name, so "report-reason-abuse" becomes "abuse".
        // The lists are compared as a whole, which also checks their order and that there are no
        // extra reasons.
        for (auto *r : sheet()->findChildren<QRadioButton *>()) keys << r->objectName().mid(QStringLiteral("report-reason-").size());
        EXPECT_EQ(keys, c.keys);
        auto *first = sheet()->findChild<QRadioButton *>(QStringLiteral("report-reason-") + c.keys[0]);
        EXPECT_TRUE(first->isChecked());
        // True for the fallback lists alone, since the server's second key is "fraud". The label
        // checked is therefore the client's own.
        if (c.keys[1] == QLatin1String("other")) {
            EXPECT_EQ(sheet()->findChild<QRadioButton *>(QStringLiteral("report-reason-other"))->text(), "Other");
        }
        EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("report-title"))->text(), "Report: Lia");
        nav->popToFirst();
        pumpEvents();
        // The old sheet must be gone first, or the next case's wait would find it and read the
        // wrong reasons.
        pumpUntil([&] { return sheet() == nullptr; });
    }
}

TEST_F(SafetyTest, ARefusedReportKeepsTheSheetAndABlockingOneTellsTheHost) {
    // Replies are used in order: the first send is refused, the second accepted with blocked set.
    answer("contacts_report", {FakeResponse::json(Json{{"ok", false}, {"message", "Slow down."}}),
                               FakeResponse::json(Json{{"ok", true}, {"message", "Thanks."}, {"blocked", true}})});
    int blocked = 0;
    framework::detach(showReportSheet(nullptr, 9, true, 12, QStringLiteral("Lia"), 300, [&] { ++blocked; }));
    ASSERT_TRUE(pumpUntil([&] { return sheet() != nullptr; }));
    sheet()->findChild<QRadioButton *>(QStringLiteral("report-reason-other"))->click();
    sheet()->findChild<QPlainTextEdit *>(QStringLiteral("report-note"))->setPlainText(" rude ");
    EXPECT_TRUE(sheet()->findChild<QCheckBox *>(QStringLiteral("report-block"))->isChecked());
    auto *send = sheet()->findChild<QPushButton *>(QStringLiteral("report-send"));
    send->click();
    ASSERT_TRUE(waitFor("contacts_report", 1));
    // The button becoming enabled again marks the end of the refused request. The second send
    // needs it too, because click() does nothing on a disabled button.
    ASSERT_TRUE(pumpUntil([&] { return send->isEnabled(); }));
    EXPECT_EQ(toasts->currentText(), "Slow down.");
    ASSERT_TRUE(sheet());
    EXPECT_EQ(blocked, 0);
    // Conversation 9 and message 300 come from the call, so a given conversation is kept although
    // 5 is the direct one with user 12. The note goes out with its outer spaces, and block is "1"
    // because the box starts checked.
    EXPECT_EQ(fieldsOf(sent("contacts_report")[0]), (Fields{{"user_id", "12"},
                                                            {"reason", "other"},
                                                            {"note", " rude "},
                                                            {"conversation_id", "9"},
                                                            {"message_id", "300"},
                                                            {"block", "1"},
                                                            {"ui_lang", "en"}}));
    // Nothing is entered again: the sheet kept its form after the refusal. The host's callback
    // runs for this accepted reply and not for the earlier one, where the count stayed 0.
    send->click();
    ASSERT_TRUE(pumpUntil([&] { return blocked == 1; }));
    EXPECT_EQ(toasts->currentText(), "Thanks.");
    ASSERT_TRUE(pumpUntil([&] {
        pumpEvents();
        return sheet() == nullptr;
    }));
    // User 12 resolves to 5, passing over the "site" conversation. User 99 has no conversation in
    // the list, so the second argument, 7, comes back as the fallback.
    EXPECT_EQ(directConversationWith(12, 0), 5);
    EXPECT_EQ(directConversationWith(99, 7), 7);
}

} // namespace
} // namespace zelto::test
