// The demo's call history: pages of calls without repeats, every action
// answered, and a call the demo user ends with Aiko added on top.

#include "tools/devserver/demo_shell.h"

#include "testing/fixtures.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using devserver::DemoShell;
using testing_support::RecordedRequest;
using Json = nlohmann::ordered_json;

// Drives a DemoShell directly, with no network in between, through the call history's list, detail
// and contact actions. The test builds requests with the token the shell was given, follows
// next_cursor from page to page, and collects the ids and kinds of call it meets. It then tells
// the shell of a call_end and expects a new entry ahead of those already seen. The paging must
// come first, because the last check compares the new id with the ids gathered there. The helper
// leaves the HTTP status of the latest request in a member, so it has to be read before the next
// one.
class DevserverCallHistoryTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        shell.setToken(QStringLiteral("tok"));
    }
    static RecordedRequest request(const QString &method, const QString &path, QList<QPair<QString, QString>> query) {
        RecordedRequest r;
        r.method = method;
        r.path = path;
        r.query = std::move(query);
        r.headers = {{"Authorization", "Bearer tok"}};
        return r;
    }
    // The action goes in front of the caller's parameters. The fallback given to the shell answers
    // 404, so a request passed on to it would show up in status. Parsing runs without exceptions:
    // a malformed body gives a discarded value, not a throw.
    Json get(const char *action, QList<QPair<QString, QString>> params = {}) {
        params.prepend({QStringLiteral("action"), QLatin1String(action)});
        const auto answer = shell.chat(request(QStringLiteral("GET"), QStringLiteral("/modules/chat_calls/history_v1.php"), params),
                                       [](const RecordedRequest &) { return testing_support::FakeResponse::json(Json{}, 404); });
        status = answer.status;
        return Json::parse(answer.body.toStdString(), nullptr, false);
    }

    DemoShell shell;
    int status = 0;
};

TEST_F(DevserverCallHistoryTest, PagesDetailsPartiesAndAnEndedCall) {
    QSet<qint64> seen;
    qint64 cursor = 0;
    int pages = 0;
    bool more = true;
    int missed = -1;
    bool uncallable = false, group = false;
    // The cap of ten ends the loop even if has_more stays true.
    while (more && pages < 10) {
        QList<QPair<QString, QString>> params{{QStringLiteral("limit"), QStringLiteral("30")}, {QStringLiteral("q"), QString()}};
        // Zero stands for no cursor yet, so the first request carries no before_id.
        if (cursor) params << qMakePair(QStringLiteral("before_id"), QString::number(cursor));
        const Json page = get("list", params);
        ASSERT_EQ(status, 200);
        for (const Json &item : page["items"]) {
            EXPECT_FALSE(seen.contains(item["id"].get<qint64>()));
            seen.insert(item["id"].get<qint64>());
            group = group || item["is_group"].get<bool>();
            uncallable = uncallable || item["source"] == "phone" || item["conversation_id"] == 0;
        }
        cursor = page["next_cursor"].get<qint64>();
        more = page["has_more"].get<bool>();
        // Overwritten on each page, so the check after the loop sees the last page's count; the
        // initial -1 fails it if no page was read.
        missed = page["missed_unseen_count"].get<int>();
        ++pages;
    }
    EXPECT_GE(pages, 3);
    EXPECT_GT(missed, 0);
    EXPECT_TRUE(group);
    EXPECT_TRUE(uncallable);

    const Json detail = get("detail", {{QStringLiteral("id"), QStringLiteral("5")}});
    EXPECT_EQ(detail["ok"], true);
    EXPECT_TRUE(detail["item"].contains("can_call"));
    const Json party = get("contact", {{QStringLiteral("conversation_id"), QStringLiteral("102")}});
    EXPECT_EQ(party["ok"], true);
    EXPECT_EQ(party["item"]["conversation_id"], 102);
    EXPECT_EQ(party["item"]["can_call"], true);
    EXPECT_EQ(get("detail", {{QStringLiteral("id"), QStringLiteral("9999")}})["ok"], false);

    RecordedRequest end = request(QStringLiteral("POST"), QStringLiteral("/modules/chat_calls/api"),
                                  {{QStringLiteral("action"), QStringLiteral("call_end")}});
    // The request is only noted here, not answered; the shell adds the history entry from its
    // action alone, as no session id is sent.
    shell.noteCallRequest(end);
    const Json newest = get("list", {{QStringLiteral("limit"), QStringLiteral("1")}});
    EXPECT_EQ(newest["items"][0]["peer_name"], "Aiko Tanaka");
    // max_element gives end() for an empty set, so this relies on the paging having collected ids.
    EXPECT_GT(newest["items"][0]["id"].get<qint64>(), *std::max_element(seen.begin(), seen.end()));
}

} // namespace
