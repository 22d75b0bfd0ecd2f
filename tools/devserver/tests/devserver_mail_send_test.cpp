// The demo mailbox's outgoing mail: drafts kept in Drafts under one uid, a
// send that moves its draft into Sent, the refused sends of
// --mail-flaky-sends, and a schedule that joins the scheduled list.

#include "tools/devserver/demo_mailbox.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

using devserver::DemoMailbox;
using testing_support::FakeResponse;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;
using Json = DemoMailbox::Json;

// One helper serves both kinds of post: JSON calls pass a body, multipart sends pass parts and a
// null body, which leaves r.json unset.
RecordedRequest post(const char *path, Json body = Json(), std::vector<RecordedPart> parts = {}) {
    RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/api/mobile/v1/") + QLatin1String(path);
    if (!body.is_null()) r.json = std::move(body);
    r.parts = std::move(parts);
    return r;
}

RecordedRequest get(const char *pathAndQuery) {
    RecordedRequest r;
    r.method = QStringLiteral("GET");
    const QUrl url(QStringLiteral("http://x/") + QLatin1String(pathAndQuery));
    r.path = url.path();
    for (const auto &[k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) r.query.append({k, v});
    return r;
}

Json answer(DemoMailbox &box, const RecordedRequest &r, int *status = nullptr) {
    const std::optional<FakeResponse> reply = box.answer(r.path.mid(15), r);
    // A status of 0 stands for no reply at all, which no HTTP answer can have.
    if (status) *status = reply ? reply->status : 0;
    return reply ? Json::parse(reply->body.toStdString(), nullptr, false) : Json();
}

std::vector<std::string> subjects(DemoMailbox &box, const char *folder) {
    std::vector<std::string> out;
    for (const Json &m : answer(box, get((std::string("messages?page=1&size=200&folder=") + folder).c_str()))["messages"])
        out.push_back(m.value("subject", std::string()));
    return out;
}

// Subjects must match in full: a list holding "Budget 2027" does not hold "Budget". The check that
// the first draft is gone relies on this.
bool holds(const std::vector<std::string> &list, const char *subject) {
    return std::find(list.begin(), list.end(), subject) != list.end();
}

TEST(DevserverMailSend, DraftsStayOneRowUntilSentAndEveryNthSendIsRefused) {
    DemoMailbox box(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    const Json first = answer(box, post("draft", Json{{"to", "bo@x.test"}, {"cc", ""}, {"bcc", ""}, {"subject", "Budget"},
                                                      {"body", "Draft one"}, {"bodyHtml", ""}}));
    // The type is asserted before the uid is read, because get<qint64> throws on a value that is
    // not a number.
    ASSERT_TRUE(first["draftUid"].is_number_integer()) << first.dump();
    const qint64 uid = first["draftUid"].get<qint64>();
    // Passing the uid back is what makes this save a replacement; without it the request would
    // look like a new draft.
    answer(box, post("draft", Json{{"to", "bo@x.test"}, {"cc", ""}, {"bcc", ""}, {"subject", "Budget 2027"},
                                   {"body", "Draft two"}, {"bodyHtml", ""}, {"draftUid", uid}}));
    std::vector<std::string> drafts = subjects(box, "INBOX.Drafts");
    EXPECT_TRUE(holds(drafts, "Budget 2027"));
    EXPECT_FALSE(holds(drafts, "Budget")) << "the second save replaced the first";

    // With 2, the first send passes and the second gets 503. The switch is a free function, not a
    // setting of this box, so it outlives the box unless it is set back.
    devserver::setFlakyMailSends(2);
    // Each form names the same draft and carries one file. The first send takes that draft away,
    // so "Second" names a draft that is already gone.
    const auto sendParts = [uid](const char *subject) {
        return std::vector<RecordedPart>{{"to", {}, {}, "bo@x.test"}, {"subject", {}, {}, subject}, {"body", {}, {}, "Hello"},
                                         {"draftUid", {}, {}, QByteArray::number(uid)}, {"files", "a.txt", {}, "abc"}};
    };
    int status = 0;
    EXPECT_EQ(answer(box, post("send", Json(), sendParts("Budget 2027")), &status)["savedToSent"], true);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(holds(subjects(box, "INBOX.Sent"), "Budget 2027"));
    EXPECT_FALSE(holds(subjects(box, "INBOX.Drafts"), "Budget 2027")) << "the sent draft goes";
    // This is the second send since the switch was set, hence the refusal.
    EXPECT_EQ(answer(box, post("send", Json(), sendParts("Second")), &status)["error"], "send_failed");
    EXPECT_EQ(status, 503);
    EXPECT_FALSE(holds(subjects(box, "INBOX.Sent"), "Second"));
    // Switched off here, so the next refusal can come from the attachment count alone and other
    // tests start without it.
    devserver::setFlakyMailSends(0);

    // Eleven files are refused whatever their size.
    std::vector<RecordedPart> eleven = sendParts("Many");
    // The form already holds one file, so ten more make eleven.
    for (int i = 0; i < 10; ++i) eleven.push_back({"files", "f.txt", {}, "x"});
    EXPECT_EQ(answer(box, post("send", Json(), eleven), &status)["error"], "attachment_count_limit");

    // The time is in milliseconds since the epoch, 22 hours after the moment the box was built
    // with.
    const qint64 fireAt = QDateTime(QDate(2026, 1, 16), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    answer(box, post("schedule", Json{{"to", "bo@x.test"}, {"subject", "Tomorrow"}, {"body", "Later"}, {"fireAt", fireAt}}), &status);
    EXPECT_EQ(status, 200);
    // Subject and time must match on the same row, so two different rows cannot satisfy the check
    // between them.
    bool scheduled = false;
    for (const Json &s : answer(box, get("scheduled"))["scheduled"])
        scheduled = scheduled || (s.value("subject", std::string()) == "Tomorrow" && s.value("fireAt", qint64(0)) == fireAt);
    EXPECT_TRUE(scheduled);
}

} // namespace
