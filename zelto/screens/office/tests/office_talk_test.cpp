// The agent conversation of the office through the app's office source,
// against the fake back office: the order of the query and the JSON body.

#include "zelto/screens/office/office_v3_source.h"

#include "orvane_sales_design_tv/office/office_city.h"
#include "zelto/core/tests/api_fixture.h"

#include "testing/fixtures.h"

namespace zelto::test {
namespace {

using orvane_sales_design_tv::OfficeAgentChat;

// Turns UTF-8 pairs into the list type of the recorded query, where order counts in a comparison.
QList<QPair<QString, QString>> talkQuery(std::initializer_list<std::pair<const char *, const char *>> list) {
    QList<QPair<QString, QString>> out;
    for (const auto &[k, v] : list) out << qMakePair(QString::fromUtf8(k), QString::fromUtf8(v));
    return out;
}

class OfficeTalkSourceTest : public ApiFixture {};

TEST_F(OfficeTalkSourceTest, ThreadTranscriptThroughTheOfficeSource) {
    signIn();
    bool refuse = false;
    // The handler holds `refuse` by reference, so setting it later turns the later replies into
    // refusals without a new handler.
    revaveServer.setFallback([&](const RecordedRequest &r) {
        if (!r.path.endsWith(QLatin1String("/api/mobile/revave/v1/office_v3.php")))
            return FakeResponse::json(Json{{"ok", false}}, 404);
        if (refuse) return FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403);
        const QString call = r.queryValue(QStringLiteral("call"));
        // The access reply brings texts for the conversation; its `ov3_chat_unavailable` is the
        // error line expected at the end.
        if (call == QLatin1String("access"))
            return FakeResponse::json(Json{{"ok", true}, {"copy", {{"ov3_chat_unavailable", "Fora do ar"}}}, {"talk_version", 2}});
        if (r.method == QLatin1String("POST")) return FakeResponse::json(Json{{"ok", true}, {"turn", {{"state", "queued"}}}});
        return FakeResponse::json(Json{{"ok", true},
                                       {"capabilities", {{"can_talk", true}}},
                                       {"messages", Json::array({Json{{"id", 3}, {"role", "user"}, {"text", "Olá"}}})}});
    });
    OfficeAgentChat chat(std::make_shared<OfficeV3Source>(), QStringLiteral("pt"), Json{{"thread", "agent:9"}}, Json::object());
    chat.open();
    // Opening makes two requests, access and then the thread, and the input waits until both are
    // through.
    ASSERT_TRUE(drive([&] { return revaveServer.requests().size() == 2 && !chat.state().loading; }));
    chat.setInput(QStringLiteral("Olá"));
    settle(chat._send());
    const auto &sent = revaveServer.requests();
    // Four in all: the two of opening, the POST of the message and a GET that loads the thread
    // again.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].method, QStringLiteral("GET"));
    EXPECT_EQ(sent[0].query, talkQuery({{"call", "access"}, {"screen_lang", "pt"}}));
    EXPECT_EQ(sent[1].query, talkQuery({{"call", "talk"}, {"screen_lang", "pt"}, {"thread", "agent:9"}}));
    EXPECT_EQ(sent[2].method, QStringLiteral("POST"));
    EXPECT_EQ(sent[2].query, talkQuery({{"call", "talk"}, {"screen_lang", "pt"}}));
    EXPECT_EQ(sent[2].header("Authorization"), QByteArray("Bearer tok-1"));
    ASSERT_TRUE(sent[2].json.has_value());
    // The nonce is taken from the sent body itself: its length of 32 is checked here and its value
    // goes into the expected body below.
    const std::string nonce = sent[2].json->value("nonce", "");
    EXPECT_EQ(nonce.size(), 32u);
    // Comparing the dumped text also covers the order of the keys, from `op` to `nonce`.
    EXPECT_EQ(sent[2].json->dump(),
              Json({{"op", "talk"}, {"thread", "agent:9"}, {"lang", "pt"}, {"text", "Olá"}, {"nonce", nonce}}).dump());
    // The reload after sending repeats the query of the first load.
    EXPECT_EQ(sent[3].query, sent[1].query);
    ASSERT_FALSE(chat.rows().empty());
    EXPECT_EQ(chat.rows()[0].card.text, QStringLiteral("Olá"));

    // A refusal shows the error line and keeps the thread.
    refuse = true;
    // The next request comes from the idle poll, once kIdlePoll has passed on the clock; it is the
    // fifth and the first to be refused.
    advance(OfficeAgentChat::kIdlePoll);
    ASSERT_TRUE(drive([&] { return revaveServer.requests().size() == 5 && !chat.state().loading; }));
    EXPECT_EQ(chat.state().error, QStringLiteral("Fora do ar"));
    EXPECT_EQ(chat.rows()[0].card.text, QStringLiteral("Olá"));
    chat.close();
}

} // namespace
} // namespace zelto::test
