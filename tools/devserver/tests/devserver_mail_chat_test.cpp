// The demo mail service's assistant and its account-wide signatures.

#include "tools/devserver/demo_mail_chat.h"

#include <gtest/gtest.h>

namespace {

using devserver::DemoMailChat;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoMailChat::Json;

// No response becomes null and unreadable JSON a discarded value, without an exception.
Json body(const std::optional<FakeResponse> &r) { return r ? Json::parse(r->body.toStdString(), nullptr, false) : Json(); }

// The question travels as a conversation of a single user message.
RecordedRequest chatRequest(const char *question) {
    RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/api/mobile/v1/chat");
    r.json = Json{{"messages", Json::array({Json{{"role", "user"}, {"content", question}}})}};
    return r;
}

TEST(DevserverMailChat, QuestionsAnswerAfterPendingPollsByWhatTheyAsk) {
    QStringList searched;
    DemoMailChat chat([&](const QString &words) {
        searched << words;
        std::vector<Json> rows;
        if (words.isEmpty() || words == QLatin1String("invoice"))
            for (int i = 1; i <= 6; ++i) rows.push_back(Json{{"uid", i}, {"subject", "Invoice"}, {"fromName", "Kenji"}});
        return rows;
    });
    struct Case {
        const char *question;
        const char *key;  // what the answer carries besides its reply
        int results;
    };
    // A count of -1 means the answer carries no result list to measure; there just the named key
    // is checked.
    const Case cases[] = {{"find the invoice please", "results", 4},
                          {"zzzz qqqq", "results", 4},
                          {"write a reply to Kenji", "draft", -1},
                          {"is this spam?", "action", -1},
                          {"the page is broken", "bugFiled", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        const Json queued = body(chat.answer(QStringLiteral("chat"), chatRequest(c.question)));
        ASSERT_EQ(queued["pending"], true);
        const QString job = QStringLiteral("chat/job/") + QString::fromStdString(queued.value("jobId", std::string()));
        RecordedRequest poll;
        poll.method = QStringLiteral("GET");
        // Polls up to kPendingPolls stay pending, and the next one brings the reply.
        for (int i = 0; i < DemoMailChat::kPendingPolls; ++i) EXPECT_EQ(body(chat.answer(job, poll))["pending"], true);
        const Json done = body(chat.answer(job, poll));
        EXPECT_EQ(done["pending"], false);
        EXPECT_FALSE(done.value("reply", std::string()).empty());
        EXPECT_TRUE(done.contains(c.key)) << done.dump();
        if (c.results >= 0) EXPECT_EQ(int(done["results"].size()), c.results);
    }
    // Words are tried one at a time until one finds mail. In "find the invoice please", "find"
    // gives nothing, "the" is passed over and "invoice" hits, so "please" is not searched and the
    // next entry is "zzzz" from the second question.
    EXPECT_EQ(searched.mid(0, 3), QStringList({"find", "invoice", "zzzz"}));
    EXPECT_EQ(searched.last(), QString());  // nothing found: the newest mails
}

TEST(DevserverMailChat, SignaturesAreTheAccountsAndMeReportsTheActiveMailboxs) {
    DemoMailChat chat([](const QString &) { return std::vector<Json>(); });
    // Null and empty differ: null leaves the support mailbox without an entry, while "" is kept as
    // a signature that is deliberately blank.
    chat.noteSettings(Json{{"signature", "<b>New</b>"}, {"mailboxSignatures", Json{{"support@zelto.test", nullptr}, {"x@zelto.test", ""}}}});
    // The mailbox's own signature in the response has to give way to the account's.
    FakeResponse settings = FakeResponse::json(Json{{"ok", true}, {"email", "demo@zelto.test"}, {"signature", "box's own"}});
    chat.patchSettings(settings);
    EXPECT_EQ(body(settings)["signature"], "<b>New</b>");
    EXPECT_EQ(body(settings)["mailboxSignatures"], (Json{{"x@zelto.test", ""}}));
    FakeResponse me = FakeResponse::json(Json{{"email", "x@zelto.test"}});
    // The capital X shows that the address is matched without regard to case. The blank entry
    // beats the account-wide signature.
    chat.patchMe(me, QStringLiteral("X@zelto.test"));
    EXPECT_EQ(body(me)["signature"], "");
    // This mailbox has no entry of its own, so it falls back to the account-wide signature,
    // overwriting the blank one from the call before.
    chat.patchMe(me, QStringLiteral("demo@zelto.test"));
    EXPECT_EQ(body(me)["signature"], "<b>New</b>");
}

} // namespace
