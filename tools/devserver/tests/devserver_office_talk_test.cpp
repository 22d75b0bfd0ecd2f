// The demo office's agent conversation: the panel's texts on "access", the
// thread protocol's turns, replies and proposals, and the note protocol's
// receipts, on a FakeClock.

#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_office_talk.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using devserver::DemoOfficeTalk;

// Holds the agent conversation to its two protocols, with requests built by hand, answered by a
// DemoOffice and parsed as JSON. Threads run over the "talk" call and notes over the "chat" call;
// in both, a post starts something that later reads show further along as the test moves the clock
// with advance(). The conversation state and the protocol switch belong to DemoOfficeTalk as a
// whole and not to the office member, so they are reset around each test.
class DevserverOfficeTalk : public testing_support::FakeClockTest {
protected:
    // The base set-up comes first here and the base tear-down last below, so both resets run while
    // the base fixture is in place.
    void SetUp() override {
        FakeClockTest::SetUp();
        DemoOfficeTalk::reset();
        office.setToken(QStringLiteral("t1"));
    }
    void TearDown() override {
        // The access test switches the note protocol on and leaves it so; without this line the
        // next test would start with it.
        DemoOfficeTalk::setNoteProtocol(false);
        DemoOfficeTalk::reset();
        FakeClockTest::TearDown();
    }
    // Values in extra are read as UTF-8 and their names as Latin-1. The token is fixed to the one
    // SetUp gives the office.
    testing_support::RecordedRequest request(const char *method, const char *call,
                                             std::initializer_list<std::pair<const char *, const char *>> extra = {}) const {
        testing_support::RecordedRequest r;
        r.method = QString::fromLatin1(method);
        r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
        r.query = {{QStringLiteral("call"), QString::fromLatin1(call)}, {QStringLiteral("screen_lang"), QStringLiteral("en")}};
        for (const auto &[k, v] : extra) r.query.append({QString::fromLatin1(k), QString::fromUtf8(v)});
        r.headers = {{"Authorization", "Bearer t1"}};
        return r;
    }
    Json get(const char *call, std::initializer_list<std::pair<const char *, const char *>> extra = {}) const {
        return Json::parse(office.answer(request("GET", call, extra))->body.toStdString());
    }
    // The body is parsed whatever the status, so refusals such as 400 and 404 have to be JSON too.
    std::pair<int, Json> post(const char *call, const Json &body) const {
        auto r = request("POST", call);
        r.json = body;
        const auto answer = office.answer(r);
        return {answer->status, Json::parse(answer->body.toStdString())};
    }
    Json thread(const char *id) const { return get("talk", {{"thread", id}}); }
    // Adds up the stages of one turn. Advancing the clock by this much after a message is enough
    // to have its reply in the thread.
    int turnMillis() const {
        int total = 0;
        for (const auto &s : DemoOfficeTalk::kTurn) total += s.millis;
        return total;
    }

    devserver::DemoOffice office;
};

TEST_F(DevserverOfficeTalk, AccessGivesThePanelsTextsAndProtocol) {
    const Json access = get("access");
    EXPECT_EQ(access["talk_version"], 2);
    EXPECT_EQ(access["copy"]["ov3_chat_write"], "Your message");
    EXPECT_TRUE(access["copy"].contains("ov3_load_title")) << "the office's own texts stay";
    DemoOfficeTalk::setNoteProtocol(true);
    // The key is gone, not set to another number, when the note protocol is on.
    EXPECT_FALSE(get("access").contains("talk_version"));
}

TEST_F(DevserverOfficeTalk, AMessageGetsATurnThatEndsInAReply) {
    const Json empty = thread("agent:101");
    EXPECT_EQ(empty["subject"]["name"], "Report agent");
    EXPECT_TRUE(empty["messages"].empty());
    EXPECT_FALSE(empty.contains("turn"));
    EXPECT_EQ(thread("agent:104")["capabilities"]["bridge"]["available"], false);

    const Json message{{"op", "talk"}, {"thread", "agent:101"}, {"lang", "en"}, {"text", "Hi"}, {"nonce", "n1"}};
    const auto [status, sent] = post("talk", message);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(sent["turn"]["state"], DemoOfficeTalk::kTurn[0].state);
    // The same nonce again is the same message.
    post("talk", message);
    EXPECT_EQ(thread("agent:101")["messages"].size(), 1u);
    // Keeps a state only when it differs from the last one kept, so samples a, a, b become a, b.
    // Sampling starts at time 0 and stops before the full length, while the turn is still running;
    // a total of 250 ms would be sampled at 0, 100 and 200, leaving the clock at 300. A stage has
    // to last long enough for a 100 ms step to meet it.
    std::vector<std::string> states;
    for (int t = 0; t < turnMillis(); t += 100) {
        const Json doc = thread("agent:101");
        const std::string state = doc["turn"]["state"];
        if (states.empty() || states.back() != state) states.push_back(state);
        EXPECT_TRUE(doc.contains("live"));
        advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(states.size(), std::size(DemoOfficeTalk::kTurn));
    const Json done = thread("agent:101");
    EXPECT_EQ(done["turn"]["state"], "done");
    ASSERT_EQ(done["messages"].size(), 2u);
    EXPECT_EQ(done["messages"][1]["role"], "agent");
    EXPECT_FALSE(done.contains("live"));

    // Every third reply holds a proposal; answering it closes it with a line.
    for (int i = 2; i <= DemoOfficeTalk::kProposalEvery; ++i) {
        post("talk", Json{{"op", "talk"}, {"thread", "agent:101"}, {"lang", "en"}, {"text", "More"}, {"nonce", "n" + std::to_string(i)}});
        advance(std::chrono::milliseconds(turnMillis()));
    }
    const Json third = thread("agent:101")["messages"].back();
    ASSERT_EQ(third["proposal"]["status"], "open");
    EXPECT_EQ(post("talk", Json{{"op", "confirm"}, {"mode", "task"}, {"message_id", third["id"]}, {"lang", "en"}}).first, 200);
    const Json after = thread("agent:101")["messages"];
    // The answer to the proposal is appended as one line, which moves the proposal to second from
    // the end. With a proposal on the third reply, six messages become seven and the proposal
    // stays at index 5.
    EXPECT_EQ(after[after.size() - 2]["proposal"]["status"], "accepted");
    EXPECT_EQ(after.back()["role"], "agent");
    EXPECT_EQ(post("talk", Json{{"op", "dismiss"}, {"message_id", 999}, {"lang", "en"}}).first, 404);
    EXPECT_EQ(post("talk", Json{{"op", "talk"}, {"thread", "agent:101"}, {"text", ""}}).first, 400);
}

TEST_F(DevserverOfficeTalk, NotesGetReceiptsThatMoveOn) {
    const Json note{{"op", "note"}, {"key", "k1"}, {"lang", "en"}, {"text", "Check it"}, {"nonce", "a"}};
    const auto [status, sent] = post("chat", note);
    EXPECT_EQ(status, 200);
    const std::string receipt = sent["receipt"];
    // Posting the same nonce again returns the first receipt instead of opening another.
    EXPECT_EQ(post("chat", note).second["receipt"], receipt);
    std::vector<std::string> seen;
    // Samples at 0 to 7 seconds and keeps only changes, so the receipt has to pass through all
    // three states, in order, within that time.
    for (int t = 0; t < 8; ++t) {
        const Json doc = get("chat", {{"key", "k1"}, {"receipt", receipt.c_str()}});
        const std::string s = doc["receipt"]["status"];
        if (seen.empty() || seen.back() != s) seen.push_back(s);
        advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"pending", "delivered", "read"}));
    const Json doc = get("chat", {{"key", "k1"}});
    EXPECT_FALSE(doc.contains("receipt"));
    // The repeated post above brought no second thanks, or there would be three messages.
    EXPECT_EQ(doc["agent"]["messages"].size(), 2u) << "a greeting and the thanks for the note";
}

} // namespace
