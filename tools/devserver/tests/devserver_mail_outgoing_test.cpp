// The demo mailbox's outgoing mail: drafts kept in Drafts under one uid,
// sends put in Sent (taking their draft along), schedules in the scheduled
// list, the flaky-send switch, and the read-only mailbox refusing all three.

#include "tools/devserver/demo_mailbox.h"

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using devserver::DemoMailbox;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;
using Json = DemoMailbox::Json;

const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);

// The service dates what it is sent by the clock.
qint64 msFromNow(qint64 seconds) { return framework::Clock::I().wallNow().addSecs(seconds).toMSecsSinceEpoch(); }

RecordedRequest post(Json body) {
    RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.json = std::move(body);
    return r;
}

// A multipart send of `subject` to one address, continuing `draftUid` when given.
RecordedRequest sendForm(const QString &subject, std::optional<qint64> draftUid = {},
                         const QByteArray &to = "ana@zelto.test") {
    RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.parts.push_back(RecordedPart{QStringLiteral("to"), {}, {}, to});
    r.parts.push_back(RecordedPart{QStringLiteral("subject"), {}, {}, subject.toUtf8()});
    r.parts.push_back(RecordedPart{QStringLiteral("body"), {}, {}, "See the file."});
    if (draftUid) r.parts.push_back(RecordedPart{QStringLiteral("draftUid"), {}, {}, QByteArray::number(*draftUid)});
    r.parts.push_back(RecordedPart{QStringLiteral("files"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), "abc"});
    return r;
}

struct Reply {
    int status = 0;
    Json json;
};

Reply ask(DemoMailbox &box, const QString &path, const RecordedRequest &request) {
    const auto r = box.answer(path, request);
    if (!r) return {};
    return {r->status, Json::parse(r->body.toStdString(), nullptr, false)};
}

// The rows of a folder (all of them, on one page).
std::vector<Json> folder(DemoMailbox &box, const char *name) {
    RecordedRequest r;
    r.method = QStringLiteral("GET");
    r.query = {{QStringLiteral("folder"), QString::fromLatin1(name)}, {QStringLiteral("size"), QStringLiteral("200")}};
    const Json page = ask(box, QStringLiteral("messages"), r).json;
    return page.value("messages", Json::array()).get<std::vector<Json>>();
}

std::vector<Json> withSubject(const std::vector<Json> &rows, const std::string &subject) {
    std::vector<Json> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [&](const Json &row) { return row["subject"] == subject; });
    return out;
}

std::vector<Json> scheduled(DemoMailbox &box) {
    RecordedRequest r;
    r.method = QStringLiteral("GET");
    return ask(box, QStringLiteral("scheduled"), r).json.value("scheduled", Json::array()).get<std::vector<Json>>();
}

// Every uid of the mailbox's main folders, counted once per message.
std::multiset<qint64> uids(DemoMailbox &box) {
    std::multiset<qint64> out;
    for (const char *f : {"INBOX", "INBOX.Sent", "INBOX.Drafts", "INBOX.Archive", "INBOX.Trash"})
        for (const Json &row : folder(box, f)) out.insert(row["uid"].get<qint64>());
    return out;
}

Json draftBody(const char *subject) {
    return Json{{"to", "ana@zelto.test"}, {"cc", ""}, {"bcc", ""}, {"subject", subject}, {"body", "Hi"}, {"bodyHtml", "<p>Hi</p>"}};
}

TEST(DevserverMailOutgoing, DraftsAreReplacedByUidAndGoWhenSentOrScheduled) {
    DemoMailbox box(kNow);
    const size_t draftsBefore = folder(box, "INBOX.Drafts").size();
    ASSERT_GT(draftsBefore, 0u);

    // A new draft gets a uid no other message of the mailbox has; saving it again replaces it.
    const Reply first = ask(box, QStringLiteral("draft"), post(draftBody("Offsite menu")));
    ASSERT_EQ(first.status, 200) << first.json.dump();
    const qint64 uid = first.json["draftUid"].get<qint64>();
    Json again = draftBody("Offsite menu, second try");
    again["draftUid"] = uid;
    EXPECT_EQ(ask(box, QStringLiteral("draft"), post(again)).json["draftUid"], uid);
    auto drafts = folder(box, "INBOX.Drafts");
    EXPECT_EQ(drafts.size(), draftsBefore + 1);
    EXPECT_TRUE(withSubject(drafts, "Offsite menu").empty());
    ASSERT_EQ(withSubject(drafts, "Offsite menu, second try").size(), 1u);
    EXPECT_EQ(withSubject(drafts, "Offsite menu, second try")[0]["uid"], uid);

    // A seeded demo draft saved under its own uid is replaced, not doubled.
    const Json seeded = drafts.back().value("uid", Json()) == uid ? drafts.front() : drafts.back();
    Json edited = draftBody("Edited demo draft");
    edited["draftUid"] = seeded["uid"];
    ask(box, QStringLiteral("draft"), post(edited));
    drafts = folder(box, "INBOX.Drafts");
    EXPECT_EQ(drafts.size(), draftsBefore + 1);
    EXPECT_EQ(withSubject(drafts, "Edited demo draft").size(), 1u);
    EXPECT_TRUE(withSubject(drafts, seeded["subject"].get<std::string>()).empty());

    // Sending the new draft puts the mail in Sent and takes the draft away.
    const Reply sent = ask(box, QStringLiteral("send"), sendForm(QStringLiteral("Offsite menu, final"), uid));
    ASSERT_EQ(sent.status, 200) << sent.json.dump();
    EXPECT_EQ(sent.json["savedToSent"], true);
    drafts = folder(box, "INBOX.Drafts");
    EXPECT_EQ(drafts.size(), draftsBefore);
    EXPECT_TRUE(std::none_of(drafts.begin(), drafts.end(), [uid](const Json &r) { return r["uid"] == uid; }));
    const auto inSent = withSubject(folder(box, "INBOX.Sent"), "Offsite menu, final");
    ASSERT_EQ(inSent.size(), 1u);
    EXPECT_EQ(inSent[0]["toAddr"], "ana@zelto.test");

    // Scheduling the edited demo draft lists it and takes the draft away.
    Json schedule = draftBody("Edited demo draft");
    schedule["draftUid"] = seeded["uid"];
    schedule["fireAt"] = msFromNow(86400);
    ASSERT_EQ(ask(box, QStringLiteral("schedule"), post(schedule)).status, 200);
    EXPECT_TRUE(withSubject(folder(box, "INBOX.Drafts"), "Edited demo draft").empty());
    const auto later = withSubject(scheduled(box), "Edited demo draft");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["fireAt"], schedule["fireAt"]);
    // A time in the past is refused and lists nothing.
    schedule["subject"] = "Too late";
    schedule["fireAt"] = msFromNow(-60);
    EXPECT_EQ(ask(box, QStringLiteral("schedule"), post(schedule)).status, 400);
    EXPECT_TRUE(withSubject(scheduled(box), "Too late").empty());

    // After drafts and sends, no two messages share a uid, also a draft begun after a send.
    ASSERT_EQ(ask(box, QStringLiteral("draft"), post(draftBody("Another one"))).status, 200);
    const auto all = uids(box);
    EXPECT_EQ(std::set<qint64>(all.begin(), all.end()).size(), all.size());
}

TEST(DevserverMailOutgoing, SentMailListsItsFirstRecipientByNameAndReadsWithTheWholeLine) {
    struct Case {
        const char *to, *name, *address;
        int count;
    };
    const Case cases[] = {
        {"ana@zelto.test", "", "ana@zelto.test", 1},
        {"Daniel Park <daniel.park@zelto.test>", "Daniel Park", "daniel.park@zelto.test", 1},
        {"\"Lima, Ana\" <ana@zelto.test>, bo@zelto.test", "Lima, Ana", "ana@zelto.test", 2},
    };
    DemoMailbox box(kNow);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const std::string subject = std::string("To ") + c.to;
        ASSERT_EQ(ask(box, QStringLiteral("send"), sendForm(QString::fromStdString(subject), {}, c.to)).status, 200);
        const auto rows = withSubject(folder(box, "INBOX.Sent"), subject);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["toName"], c.name);
        EXPECT_EQ(rows[0]["toAddr"], c.address);
        EXPECT_EQ(rows[0]["toCount"], c.count);
        RecordedRequest read;
        read.method = QStringLiteral("GET");
        read.query = {{QStringLiteral("folder"), QStringLiteral("INBOX.Sent")}};
        const Json mail = ask(box, QStringLiteral("message/%1").arg(rows[0]["uid"].get<qint64>()), read).json;
        EXPECT_EQ(mail.value("to", Json()), c.to) << mail.dump().substr(0, 300);
        EXPECT_EQ(mail.value("allRecipients", Json::array()).size(), size_t(c.count));
    }
}

TEST(DevserverMailOutgoing, EveryNthSendIsRefusedAndLeavesSentAlone) {
    DemoMailbox box(kNow);
    devserver::setFlakyMailSends(3);
    std::vector<int> statuses;
    for (int i = 1; i <= 6; ++i) statuses.push_back(ask(box, QStringLiteral("send"), sendForm(QStringLiteral("Try %1").arg(i))).status);
    devserver::setFlakyMailSends(0);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503, 200, 200, 503}));
    const auto sent = folder(box, "INBOX.Sent");
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(withSubject(sent, QStringLiteral("Try %1").arg(i).toStdString()).size(), i % 3 == 0 ? 0u : 1u) << i;
    // Drafts are never refused by the switch.
    devserver::setFlakyMailSends(1);
    EXPECT_EQ(ask(box, QStringLiteral("draft"), post(draftBody("Kept"))).status, 200);
    devserver::setFlakyMailSends(0);
}

TEST(DevserverMailOutgoing, TheReadOnlyMailboxRefusesDraftsSendsAndSchedules) {
    DemoMailbox box(kNow);
    ASSERT_EQ(ask(box, QStringLiteral("accounts/switch"), post(Json{{"email", "archive@zelto.test"}})).status, 200);
    const size_t drafts = folder(box, "INBOX.Drafts").size();
    const size_t sent = folder(box, "INBOX.Sent").size();
    const size_t waiting = scheduled(box).size();
    Json schedule = draftBody("Later");
    schedule["fireAt"] = msFromNow(86400);
    // The refusal comes first, also with the flaky switch refusing every send.
    devserver::setFlakyMailSends(1);
    const std::pair<QString, RecordedRequest> asks[] = {{QStringLiteral("draft"), post(draftBody("Note"))},
                                                        {QStringLiteral("send"), sendForm(QStringLiteral("Hello"))},
                                                        {QStringLiteral("schedule"), post(schedule)}};
    for (const auto &[path, request] : asks) {
        const Reply r = ask(box, path, request);
        EXPECT_EQ(r.status, 403) << path.toStdString();
        EXPECT_EQ(r.json["error"], "read_only_mailbox") << path.toStdString();
        EXPECT_EQ(r.json["ok"], false) << path.toStdString();
    }
    devserver::setFlakyMailSends(0);
    EXPECT_EQ(folder(box, "INBOX.Drafts").size(), drafts);
    EXPECT_EQ(folder(box, "INBOX.Sent").size(), sent);
    EXPECT_EQ(scheduled(box).size(), waiting);

    // Back in a writable mailbox the same send goes out.
    ASSERT_EQ(ask(box, QStringLiteral("accounts/switch"), post(Json{{"email", "demo@zelto.test"}})).status, 200);
    EXPECT_EQ(ask(box, QStringLiteral("send"), sendForm(QStringLiteral("Hello"))).status, 200);
}

} // namespace
