/*
 * Drives the mail API against a fake service and a fake clock, checking what goes out and what
 * comes back. A test scripts replies by method and path, starts a coroutine, settles it, and then
 * reads the recorded requests or the failure. Time moves only when a test or a helper advances it,
 * which makes poll pauses and deadlines exact. Several tests also follow the identity state of
 * AppState, which decides whether a send may still leave after the mailbox has changed. Queued
 * replies outlive the call they were meant for, so tests that queue spare ones clear them.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/core/mail_api.h"

#include "testing/scoped_tz.h"

#include <QFile>

namespace ormail_kit::test {
namespace {

using Query = std::vector<std::pair<const char *, const char *>>;

// Starts every test signed in and remembers how many requests that took, so a test can look at its
// own traffic alone.
class MailApiEndpointsTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
        // Built here and not as a plain member, since it takes the app state, which the base
        // set-up and the sign-in have to prepare first.
        api.emplace(AppState::I());
        // Taken after the sign-in; any earlier and the sign-in's own requests would be counted as
        // the test's.
        before = service->received().size();
    }
    // The requests after sign-in, as "METHOD path" without the API prefix.
    std::vector<RecordedRequest> sent() const {
        // Skips the first "before" entries. With 2 sign-in requests and 5 in all, the last 3 are
        // returned.
        return {service->received().begin() + qsizetype(before), service->received().end()};
    }
    // Lets each reply arrive, then moves the clock to the poll pause that
    // follows it (the only timer due within 1.2 s), until `done`.
    bool stepUntil(const std::function<bool()> &done, int steps = 100) {
        // A negative due time does not count as a pause, and neither does one longer than the poll
        // pause, such as a long timeout. Advancing to such a timer would expire it instead of
        // reaching the next poll.
        const auto pausing = [&] {
            const auto next = clock.nextDue();
            return next.count() >= 0 && next <= MailApi::kJobPause;
        };
        for (int i = 0; i < steps; ++i) {
            // Waits for either end or pause. If neither comes, the work is stuck, and the helper
            // gives up rather than moving the clock blindly.
            if (!pumpUntil([&] { return done() || pausing(); })) return false;
            if (done()) return true;
            // Moves exactly to the due time, so the moment of each poll can be measured by the
            // caller.
            advance(std::chrono::duration_cast<std::chrono::milliseconds>(clock.nextDue()));
        }
        // The last advance may have finished the work, so the condition is asked once more after
        // the steps run out.
        return done();
    }
    static QString pathOf(const RecordedRequest &r) { return r.path.mid(FakeMailService::kPrefix.size()); }

    size_t before = 0;
    std::optional<MailApi> api;
};

// One operation, the request it must send, and the reply it gets.
struct Shape {
    const char *name;
    // Results are thrown away here: this table is about requests, and the replies are checked in
    // the next test.
    std::function<QCoro::Task<void>(MailApi &)> call;
    const char *method;
    const char *path;
    Query query;
    Json body;  // null: no JSON body expected
};

TEST_F(MailApiEndpointsTest, EveryOperationSendsItsShape) {
    const Json ok = Json{{"ok", true}};
    MailAttachment att;
    att.part = QStringLiteral("2.1");
    att.filename = QStringLiteral("a b.pdf");
    // The instant is 10:00 UTC on 1 January 2026. The same number is expected unchanged as
    // "fireAt" below.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767261600000, Qt::UTC);
    MailDraft draft;
    draft.to = QStringLiteral("b@x.com");
    draft.subject = QStringLiteral("S");
    draft.body = QStringLiteral("B");
    // Differs from the first draft in its uid alone, so the two save rows show that the key
    // appears just when a uid is set.
    MailDraft draftWithUid = draft;
    draftWithUid.draftUid = 9;
    // Empty cc, bcc and bodyHtml are still sent as empty strings in the JSON form of a draft,
    // unlike in the multipart send further down.
    const Json draftBody = Json{{"to", "b@x.com"}, {"cc", ""}, {"bcc", ""}, {"subject", "S"}, {"body", "B"}, {"bodyHtml", ""}};
    Json draftBodyUid = draftBody;
    draftBodyUid["draftUid"] = 9;
    Json scheduleBody = draftBody;
    scheduleBody["fireAt"] = 1767261600000;

    // Gives calls with different result types one common type by awaiting them and dropping the
    // value. The inner lambda is a coroutine that reads f from its closure, so the closure must
    // outlive the run; it does, because the table holds it until the test ends.
    const auto v = [](auto f) {
        return std::function<QCoro::Task<void>(MailApi &)>([f](MailApi &a) -> QCoro::Task<void> { co_await f(a); });
    };
    // Pairs of rows show when a key is left out: no "dest" without a target folder, no "password"
    // for an open share, no "tab" outside the inbox, "fresh" just on a forced load. A move to the
    // top is the exception and sends "parent" as an explicit null, since leaving it out would say
    // nothing about the new place.
    const std::vector<Shape> shapes = {
        {"messages sent folder drops tab", v([](MailApi &a) { return a.messages("INBOX.Sent", 1, QStringLiteral("principal")); }),
         "GET", "messages", {{"folder", "INBOX.Sent"}, {"page", "1"}, {"size", "50"}}, Json()},
        {"messages inbox fresh", v([](MailApi &a) { return a.messages("INBOX", 2, QStringLiteral("social"), true); }), "GET",
         "messages", {{"folder", "INBOX"}, {"tab", "social"}, {"page", "2"}, {"size", "50"}, {"fresh", "1"}}, Json()},
        {"message", v([](MailApi &a) { return a.message(41); }), "GET", "message/41", {{"folder", "INBOX"}}, Json()},
        {"thread", v([](MailApi &a) { return a.thread("INBOX", "Re: hi"); }), "GET", "thread",
         {{"folder", "INBOX"}, {"subject", "Re: hi"}}, Json()},
        {"search", v([](MailApi &a) { return a.search("ana", "INBOX"); }), "GET", "search", {{"q", "ana"}, {"folder", "INBOX"}}, Json()},
        {"counts", v([](MailApi &a) { return a.counts(); }), "GET", "counts", {}, Json()},
        {"action without dest", v([](MailApi &a) { return a.action(5, "trash", "INBOX"); }), "POST", "action", {},
         Json{{"uid", 5}, {"op", "trash"}, {"folder", "INBOX"}}},
        {"action move", v([](MailApi &a) { return a.action(5, "move", "INBOX", QStringLiteral("Work")); }), "POST", "action", {},
         Json{{"uid", 5}, {"op", "move"}, {"folder", "INBOX"}, {"dest", "Work"}}},
        {"bulk", v([](MailApi &a) { return a.bulkAction({1, 2}, "read", "INBOX"); }), "POST", "action/bulk", {},
         Json{{"uids", {1, 2}}, {"op", "read"}, {"folder", "INBOX"}}},
        {"share without password", v([](MailApi &a) { return a.share(5, "INBOX", 24); }), "POST", "share", {},
         Json{{"uid", 5}, {"folder", "INBOX"}, {"ttlHours", 24}}},
        {"share with password", v([](MailApi &a) { return a.share(5, "INBOX", 24, "pw"); }), "POST", "share", {},
         Json{{"uid", 5}, {"folder", "INBOX"}, {"ttlHours", 24}, {"password", "pw"}}},
        {"ai without refs", v([](MailApi &a) { return a.ai("translate", "T", std::nullopt, QStringLiteral("ja")); }), "POST", "ai",
         {}, Json{{"action", "translate"}, {"thread", "T"}, {"target", "ja"}}},
        {"ai with refs", v([](MailApi &a) { return a.ai("reply", "T", QStringLiteral("short"), std::nullopt,
                                                        Json::array({Json{{"folder", "INBOX"}, {"uid", 3}}})); }),
         "POST", "ai", {}, Json{{"action", "reply"}, {"thread", "T"}, {"instruction", "short"}, {"refs", {{{"folder", "INBOX"}, {"uid", 3}}}}}},
        {"folders", v([](MailApi &a) { return a.folders(); }), "GET", "folders", {}, Json()},
        {"create folder", v([](MailApi &a) { return a.createFolder("Work"); }), "POST", "folders", {}, Json{{"name", "Work"}}},
        {"create subfolder", v([](MailApi &a) { return a.createFolder("Q1", QStringLiteral("Work")); }), "POST", "folders", {},
         Json{{"name", "Q1"}, {"parent", "Work"}}},
        {"rename folder", v([](MailApi &a) { return a.renameFolder("Work", "Job"); }), "POST", "folders/rename", {},
         Json{{"path", "Work"}, {"name", "Job"}}},
        {"move folder", v([](MailApi &a) { return a.moveFolder("Q1", "Job"); }), "POST", "folders/move", {},
         Json{{"path", "Q1"}, {"parent", "Job"}}},
        {"move folder to the top", v([](MailApi &a) { return a.moveFolder("Job.Q1", std::nullopt); }), "POST", "folders/move", {},
         Json{{"path", "Job.Q1"}, {"parent", nullptr}}},
        {"delete folder", v([](MailApi &a) { return a.deleteFolder("Job"); }), "POST", "folders/delete", {}, Json{{"path", "Job"}}},
        {"folder colour", v([](MailApi &a) { return a.folderColor("Job", "#ff0000"); }), "POST", "folders/color", {},
         Json{{"path", "Job"}, {"color", "#ff0000"}}},
        {"folder order", v([](MailApi &a) { return a.folderOrder({QStringLiteral("B"), QStringLiteral("A")}); }), "POST",
         "folders/order", {}, Json{{"order", {"B", "A"}}}},
        {"save draft", v([draft](MailApi &a) { return a.saveDraft(draft); }), "POST", "draft", {}, draftBody},
        {"save draft again", v([draftWithUid](MailApi &a) { return a.saveDraft(draftWithUid); }), "POST", "draft", {}, draftBodyUid},
        {"schedule", v([draft, when](MailApi &a) { return a.schedule(draft, when); }), "POST", "schedule", {}, scheduleBody},
        {"scheduled", v([](MailApi &a) { return a.scheduled(); }), "GET", "scheduled", {}, Json()},
        {"send now", v([](MailApi &a) { return a.sendScheduledNow("s1"); }), "POST", "scheduled/send-now", {}, Json{{"id", "s1"}}},
        {"reschedule", v([when](MailApi &a) { return a.rescheduleScheduled("s1", when); }), "POST", "scheduled/reschedule", {},
         Json{{"id", "s1"}, {"fireAt", 1767261600000}}},
        {"cancel scheduled", v([](MailApi &a) { return a.cancelScheduled("s1"); }), "POST", "scheduled/cancel", {}, Json{{"id", "s1"}}},
        {"contacts", v([](MailApi &a) { return a.contacts("an"); }), "GET", "contacts", {{"q", "an"}}, Json()},
        {"all contacts", v([](MailApi &a) { return a.allContacts(); }), "GET", "contacts/all", {}, Json()},
        {"save contact", v([](MailApi &a) { return a.saveContact(Json{{"email", "c@x.com"}, {"name", "C"}}); }), "POST",
         "contacts/save", {}, Json{{"email", "c@x.com"}, {"name", "C"}}},
        {"delete contact", v([](MailApi &a) { return a.deleteContact("c@x.com"); }), "POST", "contacts/delete", {},
         Json{{"email", "c@x.com"}}},
        {"chat", v([](MailApi &a) { return a.chat(Json::array({Json{{"role", "user"}, {"content", "hi"}}})); }), "POST", "chat", {},
         Json{{"messages", {{{"role", "user"}, {"content", "hi"}}}}}},
        {"accounts", v([](MailApi &a) { return a.accounts(); }), "GET", "accounts", {}, Json()},
        {"add account", v([](MailApi &a) { return a.addAccount("d@x.com", "pw", QStringLiteral("imap.x.com")); }), "POST",
         "accounts/add", {}, Json{{"email", "d@x.com"}, {"password", "pw"}, {"imapHost", "imap.x.com"}}},
        {"devices", v([](MailApi &a) { return a.devices(); }), "GET", "auth/devices", {}, Json()},
        {"revoke device", v([](MailApi &a) { return a.revokeDevice("d 1"); }), "POST", "auth/devices/d 1/revoke", {}, Json::object()},
        {"change password", v([](MailApi &a) { return a.changePassword("old", "new"); }), "POST", "password/change", {},
         Json{{"currentPassword", "old"}, {"newPassword", "new"}}},
        {"delete account", v([](MailApi &a) { return a.deleteAccount("bye"); }), "POST", "account/delete", {}, Json{{"reason", "bye"}}},
        {"settings", v([](MailApi &a) { return a.settings(); }), "GET", "settings", {}, Json()},
        {"save settings", v([](MailApi &a) { return a.saveSettings(Json{{"remoteImages", "always"}}); }), "POST", "settings", {},
         Json{{"remoteImages", "always"}}},
        {"quota", v([](MailApi &a) { return a.quota(); }), "GET", "quota", {}, Json()},
        {"backup preview", v([](MailApi &a) { return a.backupPreview(); }), "GET", "backup/preview", {}, Json()},
        {"save event", v([](MailApi &a) { return a.saveEvent(Json{{"title", "T"}}); }), "POST", "calendar/events", {},
         Json{{"title", "T"}}},
        {"delete event", v([](MailApi &a) { return a.deleteEvent("e1"); }), "POST", "calendar/events/delete", {}, Json{{"id", "e1"}}},
    };
    // Operations run one after the other, each settled before the next starts, so the order of the
    // recorded requests is the order of the table.
    for (const Shape &s : shapes) {
        service->script(QString::fromLatin1(s.method), QString::fromLatin1(s.path), FakeResponse::json(ok));
        auto running = testing_support::start(s.call(*api));
        settle(running);
        EXPECT_FALSE(running.error()) << s.name;
    }
    const std::vector<RecordedRequest> got = sent();
    // Must stop the test on a mismatch: the loop below pairs requests with rows by index, and one
    // extra request would shift all later pairs.
    ASSERT_EQ(got.size(), shapes.size()) << "a request the table did not expect";
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Shape &s = shapes[i];
        const RecordedRequest &r = got[i];
        EXPECT_EQ(r.method, QString::fromLatin1(s.method)) << s.name;
        EXPECT_EQ(pathOf(r), QString::fromLatin1(s.path)) << s.name;
        // Compared as a list of pairs and not as a map, so the order of the parameters and any
        // repeated key count too.
        QList<QPair<QString, QString>> query;
        for (const auto &[k, val] : s.query) query.append({QString::fromLatin1(k), QString::fromUtf8(val)});
        EXPECT_EQ(r.query, query) << s.name;
        // A null body skips the check, while an empty object does not: revoking a device must
        // really send {}.
        if (!s.body.is_null()) {
            ASSERT_TRUE(r.json) << s.name;
            EXPECT_EQ(*r.json, s.body) << s.name << ": " << r.json->dump();
        }
        EXPECT_EQ(r.header("Authorization"), "Bearer mail-tok-1") << s.name;
    }
}

TEST_F(MailApiEndpointsTest, RepliesBecomeRecords) {
    // "Junk" holds a bare number instead of an object. That entry is dropped, and the good one
    // beside it survives.
    service->script(QStringLiteral("GET"), QStringLiteral("counts"),
                    FakeResponse::json(Json{{"counts", {{"INBOX", {{"unread", 3}}}, {"Junk", 4}}}}));
    const auto counts = finish(api->counts());
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.at(QStringLiteral("INBOX")).unread, 3);

    service->script(QStringLiteral("POST"), QStringLiteral("draft"), FakeResponse::json(Json{{"ok", true}}));
    // A reply without a uid is a success with no value, not an error.
    EXPECT_FALSE(finish(api->saveDraft(MailDraft{})));
    // The uid arrives as text here and must still be read as the number 77.
    service->script(QStringLiteral("POST"), QStringLiteral("draft"), FakeResponse::json(Json{{"draftUid", "77"}}));
    EXPECT_EQ(finish(api->saveDraft(MailDraft{})), 77);

    // The stray 5 in the list is skipped, so one bad element does not cost the whole list.
    service->script(QStringLiteral("GET"), QStringLiteral("scheduled"),
                    FakeResponse::json(Json{{"scheduled", {{{"id", "s1"}, {"fireAt", 1000}}, 5}}}));
    const auto scheduled = finish(api->scheduled());
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].fireAt, 1000);

    service->script(QStringLiteral("POST"), QStringLiteral("contacts/save"), FakeResponse::json(Json{{"ok", true}}));
    // A reply without a contact gives an empty record rather than a failure.
    EXPECT_TRUE(finish(api->saveContact(Json::object())).email.isEmpty());

    // A list where a list belongs is a format failure, not an ApiError.
    service->script(QStringLiteral("GET"), QStringLiteral("accounts"), FakeResponse::json(Json{{"accounts", 3}}));
    auto wrong = testing_support::start(api->accounts());
    settle(wrong);
    // Rethrown directly because failureOf is for ApiError, and this failure has another type.
    EXPECT_THROW(std::rethrow_exception(wrong.error()), FormatError);
}

TEST_F(MailApiEndpointsTest, CachedPagesServeOfflineOnlyForTheSameRequest) {
    // This page is fetched online first, which is what stores the copy served later.
    service->script(QStringLiteral("GET"), QStringLiteral("messages"),
                    FakeResponse::json(Json{{"messages", {{{"uid", 1}}}}, {"total", 1}}));
    EXPECT_FALSE(finish(api->messages(QStringLiteral("INBOX"), 1)).fromCache);
    FakeResponse down;
    down.dropConnection = true;
    // Six drops are queued because the two calls below share them and a repeated attempt uses up
    // another. What remains is cleared at the end.
    for (int i = 0; i < 6; ++i) service->script(QStringLiteral("GET"), QStringLiteral("messages"), down);
    // Same folder and page as the stored request, so the lost connection is hidden and the copy is
    // marked as coming from the cache.
    const MessagesPage offline = finish(api->messages(QStringLiteral("INBOX"), 1));
    EXPECT_TRUE(offline.fromCache);
    ASSERT_EQ(offline.messages.size(), 1u);
    // A forced reload is a request of its own: no copy of it was ever stored.
    auto forced = testing_support::start(api->messages(QStringLiteral("INBOX"), 1, std::nullopt, true));
    settle(forced);
    // The forced load adds "fresh" to its query, so the stored page does not match it and the
    // connection failure comes through with status 0.
    EXPECT_EQ(failureOf(forced).status, 0);
    service->clearScripts();
}

TEST_F(MailApiEndpointsTest, AiJobsArePolledOnTheClock) {
    // A reply with a job id instead of an answer switches the call to polling. The id is a number
    // here and becomes part of the path.
    service->script(QStringLiteral("POST"), QStringLiteral("ai"), FakeResponse::json(Json{{"jobId", 7}}));
    service->script(QStringLiteral("GET"), QStringLiteral("ai/job/7"), FakeResponse::json(Json{{"pending", true}}));
    service->script(QStringLiteral("GET"), QStringLiteral("ai/job/7"), FakeResponse::json(Json{{"pending", "true"}, {"text", "S"}}));
    auto running = testing_support::start(api->ai(QStringLiteral("summarize"), QStringLiteral("T")));
    // The start time is taken only after the first request has arrived, so the measured pause does
    // not include the time before it.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("ai")) == 1; }));
    const auto start = clock.now();
    std::vector<std::chrono::milliseconds> polls;
    // The condition also does the recording: it is asked again after every clock step, and a newly
    // counted poll is noted with the time at which it was seen.
    ASSERT_TRUE(stepUntil([&] {
        if (int(polls.size()) < service->count(QStringLiteral("ai/job/7")))
            polls.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
        return running.done();
    }));
    // "pending" as the text "true" is not pending: that reply is the answer.
    EXPECT_EQ(running.value().text, QStringLiteral("S"));
    // Needed before the indexing below; one poll fewer would read past the end.
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_GE(polls[0], std::chrono::milliseconds(1200)) << "the first poll waits 1.2 s";
    // The upper bound shows that the first poll is not late either: a pause counted twice would
    // give 2400 ms.
    EXPECT_LT(polls[0], std::chrono::milliseconds(1300));
    EXPECT_GE(polls[1] - polls[0], std::chrono::milliseconds(1200)) << "1.2 s between a reply and the next poll";
}

TEST_F(MailApiEndpointsTest, AiJobStillPendingAtTheDeadlineTimesOut) {
    // This job id is text, where the previous test used a number; both forms end up in the path.
    service->script(QStringLiteral("POST"), QStringLiteral("chat"), FakeResponse::json(Json{{"jobId", "j"}}));
    // More pending replies than the deadline allows, so that the call ends by its own time limit
    // and not for want of a scripted answer.
    for (int i = 0; i < 200; ++i)
        service->script(QStringLiteral("GET"), QStringLiteral("chat/job/j"), FakeResponse::json(Json{{"pending", true}}));
    auto running = testing_support::start(api->chat(Json::array()));
    // One step covers about one pause, so the default of 100 would stop short of the 125 polls.
    ASSERT_TRUE(stepUntil([&] { return running.done(); }, 2000));
    const ApiError e = failureOf(running);
    // Status 0 marks a failure made on the client's side: the service answered each poll normally.
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.code, QStringLiteral("ai_timeout"));
    // 150 s at 1.2 s a poll: the 125th poll is the last before the deadline.
    EXPECT_EQ(service->count(QStringLiteral("chat/job/j")), 125);
    // 200 replies were queued and 125 used, which leaves 75 to drop.
    service->clearScripts();
}

TEST_F(MailApiEndpointsTest, SendIsMultipartWithProgressAndTheIdentityGuard) {
    QTemporaryDir files;
    QFile onDisk(files.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(onDisk.open(QIODevice::WriteOnly));
    onDisk.write("from disk");
    onDisk.close();
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"ok", true}, {"savedToSent", true}}));
    MailDraft d;
    d.to = QStringLiteral("b@x.com");
    d.subject = QStringLiteral("S");
    d.body = QStringLiteral("B");
    d.draftUid = 12;
    // The two uploads show both sources: the first carries its bytes in memory, the second has
    // none and names a file to be read from disk.
    std::vector<MailUpload> uploads{{QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("PNG"), {}},
                                    {QStringLiteral("b.txt"), QStringLiteral("text/plain"), {}, onDisk.fileName()}};
    qint64 lastSent = 0, lastTotal = 0;
    // Keeps just the latest report, which is enough to check that progress ends at the full size.
    const Json reply = finish(api->send(d, uploads, std::nullopt, [&](qint64 sent, qint64 total) {
        lastSent = sent;
        lastTotal = total;
    }));
    EXPECT_TRUE(_b(member(reply, "savedToSent")));
    const auto sends = service->requestsTo(QStringLiteral("send"));
    ASSERT_EQ(sends.size(), 1u);
    QStringList names;
    for (const auto &part : sends[0].parts) names << part.name;
    // Empty cc and bcc get no part at all. The order is checked as well, and both files share one
    // field name, so they are told apart by position.
    EXPECT_EQ(names, (QStringList{"to", "subject", "body", "draftUid", "files", "files"}));
    // The numeric uid travels as decimal text, since a form part is plain bytes.
    EXPECT_EQ(sends[0].parts[3].bytes, "12");
    EXPECT_EQ(sends[0].parts[4].fileName, QStringLiteral("a.png"));
    EXPECT_EQ(sends[0].parts[5].bytes, "from disk");
    EXPECT_GT(lastTotal, 0);
    // The last report must reach the total, or a progress bar would stop short of its end.
    EXPECT_EQ(lastSent, lastTotal);

    // A snapshot taken before the mailbox changed is refused before anything goes out.
    const MailIdentity old = state().captureMailIdentity();
    // Makes the snapshot above out of date without a real switch, which is enough for the send to
    // be refused.
    state().invalidatePendingSends();
    auto refused = testing_support::start(api->send(d, {}, old));
    settle(refused);
    // The 409 is raised locally: no reply was scripted for this send, and the count below still
    // stands at the one from before.
    EXPECT_EQ(failureOf(refused).status, 409);
    EXPECT_EQ(failureOf(refused).code, QStringLiteral("mail_identity_changed"));
    EXPECT_EQ(service->count(QStringLiteral("send")), 1);
}

TEST_F(MailApiEndpointsTest, SendRacingASwitchIsRefusedBeforeItLeavesAgain) {
    // The first attempt is refused with 401; while the kit signs in again a
    // switch of mailbox begins, so the hook run right before the repeat
    // leaves refuses it.
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"error", "unauthorized"}}, 401));
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/switch"), FakeResponse::json(Json{{"ok", true}}));
    // Stretches the second sign-in to a second of test time, which leaves room to start the switch
    // in the middle of it.
    host.delay = std::chrono::milliseconds(1000);
    MailDraft d;
    d.to = QStringLiteral("b@x.com");
    auto sending = testing_support::start(api->send(d, {}));
    // Waits for the exact moment of the race: the first attempt has arrived and the second token
    // request has begun (the first belonged to the sign-in in SetUp). Starting the switch earlier
    // would test a plain refusal, not the one before the repeat.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("send")) == 1 && host.mints == 2; }));
    auto switching = testing_support::start(api->switchAccount(QStringLiteral("team@mail.test")));
    // Both calls have to end before the checks, as the depth below returns to zero only once the
    // switch is over.
    settle(sending);
    settle(switching);
    // The caller sees the identity conflict and not the 401 that started the repeat.
    EXPECT_EQ(failureOf(sending).status, 409);
    EXPECT_EQ(failureOf(sending).code, QStringLiteral("mail_identity_changed"));
    EXPECT_EQ(service->count(QStringLiteral("send")), 1) << "the repeat never left";
    EXPECT_EQ(state().identityChangeDepth(), 0);
}

TEST_F(MailApiEndpointsTest, SwitchEndsTheIdentityChangeOnFailure) {
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/switch"),
                    FakeResponse::json(Json{{"error", "not_found"}}, 404));
    // Noted before the switch begins, because the switch raises it.
    const int generation = state().sendGeneration();
    auto running = testing_support::start(api->switchAccount(QStringLiteral("x@mail.test")));
    settle(running);
    EXPECT_EQ(failureOf(running).status, 404);
    // The depth must come back to zero on the error path too; a leftover level would look like a
    // switch that is still running.
    EXPECT_EQ(state().identityChangeDepth(), 0);
    // Ending the change is not the same as being ready: after a failed switch the identity stays
    // unconfirmed.
    EXPECT_FALSE(state().identityReady());
    // The failure does not put the old generation back, so the attempt remains visible to anything
    // that noted the earlier number.
    EXPECT_GT(state().sendGeneration(), generation);
}

TEST_F(MailApiEndpointsTest, FireAtIsTheInstantInAnyZone) {
    // 09:00 on a day is one wall time but two instants in two zones: fireAt
    // carries the instant chosen, so the same wall time differs by the offsets.
    qint64 tokyo = 0, lisbon = 0;
    {
        testing_support::ScopedTz z("Asia/Tokyo");
        // Converted inside the block, while the zone is still in force: a local QDateTime is
        // resolved against the zone current at the time of conversion.
        tokyo = MailApi::fireAtOf(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime));
    }
    {
        testing_support::ScopedTz z("Europe/Lisbon");
        lisbon = MailApi::fireAtOf(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime));
    }
    // In January Lisbon is at UTC and Tokyo nine hours ahead, so 09:00 comes 32,400,000 ms later
    // in Lisbon.
    EXPECT_EQ(lisbon - tokyo, 9LL * 3600 * 1000);
    // 09:00 in Tokyo is midnight UTC on the same day, which ties the value to a fixed instant and
    // not just to a difference.
    EXPECT_EQ(tokyo, QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    // An instant is the same number whatever zone reads it.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    // One millisecond before the epoch: negative values pass through and are not clamped or taken
    // for "no time".
    EXPECT_EQ(MailApi::fireAtOf(instant), -1);
}

TEST_F(MailApiEndpointsTest, DownloadAndFreeCalls) {
    QTemporaryDir out;
    MailAttachment att;
    att.part = QStringLiteral("2");
    att.filename = QStringLiteral("r.pdf");
    service->script(QStringLiteral("GET"), QStringLiteral("attachment/5"), FakeResponse::text("PDFDATA", 200, "application/pdf"));
    // The final flag asks for the acknowledgement and shows up as "ack" in the query checked
    // below.
    finish(api->downloadAttachment(5, att, QStringLiteral("INBOX"), out.filePath(QStringLiteral("r.pdf")), true));
    QFile f(out.filePath(QStringLiteral("r.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read back from disk, since the download writes to the given path instead of returning the
    // bytes.
    EXPECT_EQ(f.readAll(), "PDFDATA");
    const auto gets = service->requestsTo(QStringLiteral("attachment/5"));
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].query, (QList<QPair<QString, QString>>{{"folder", "INBOX"}, {"part", "2"}, {"filename", "r.pdf"}, {"ack", "1"}}));
    // The flag of this function has another meaning than the one above: it adds "inline" as the
    // number 1, and no "ack".
    EXPECT_EQ(MailApi::attachmentQuery(att, QStringLiteral("INBOX"), true),
              (Json{{"folder", "INBOX"}, {"part", "2"}, {"filename", "r.pdf"}, {"inline", 1}}));

    FreeApi freeApi(state());
    service->script(QStringLiteral("POST"), QStringLiteral("free/discover"), FakeResponse::json(Json{{"source", "guess"}}));
    // The address is passed with blanks around it and must arrive trimmed. A "source" of "guess"
    // in the reply is what makes guess() true.
    EXPECT_TRUE(finish(freeApi.discover(QStringLiteral(" a@gmail.com "), QStringLiteral("tl"))).guess());
    const auto discover = service->requestsTo(QStringLiteral("free/discover"));
    ASSERT_EQ(discover.size(), 1u);
    EXPECT_FALSE(discover[0].hasHeader("Authorization")) << "discovery goes out without the token";
    EXPECT_EQ(*discover[0].json, (Json{{"email", "a@gmail.com"}, {"lang", "tl"}}));

    FreeServer imap;
    // The host gets blanks on purpose too; the expected body has it trimmed, and "security" comes
    // from the default because it is not set here.
    imap.host = QStringLiteral(" imap.gmail.com ");
    imap.port = 993;
    // An empty object gives a server with defaults, not an error: no host, port 465 and "ssl".
    FreeServer smtp = FreeServer::fromJson(Json::object(), false);
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/add"), FakeResponse::json(Json{{"ok", true}}));
    finish(freeApi.addMailbox(QStringLiteral("a@gmail.com "), QStringLiteral("pw"), imap, smtp, QStringLiteral(" a "), QStringLiteral("en")));
    // Takes the newest request to the path. Address, host and user name are trimmed, and the two
    // servers go out as nested objects, unlike the flat "imapHost" of the other way to add an
    // account.
    EXPECT_EQ(*service->requestsTo(QStringLiteral("accounts/add")).back().json,
              (Json{{"email", "a@gmail.com"},
                    {"password", "pw"},
                    {"imap", {{"host", "imap.gmail.com"}, {"port", 993}, {"security", "ssl"}}},
                    {"smtp", {{"host", ""}, {"port", 465}, {"security", "ssl"}}},
                    {"username", "a"},
                    {"lang", "en"}}));

    // Filipino is renamed from "fil" to "tl"; ja, pt and en stay as they are. The last three rows
    // show the fallback to English, even for "zh", which longDate accepts as a language.
    for (const auto &[code, lang] : std::vector<std::pair<const char *, const char *>>{
             {"fil", "tl"}, {"ja", "ja"}, {"pt", "pt"}, {"en", "en"}, {"zh", "en"}, {"vi", "en"}, {"es", "en"}})
        EXPECT_EQ(FreeApi::langOfCode(QString::fromLatin1(code)), QString::fromLatin1(lang)) << code;
}

} // namespace
} // namespace ormail_kit::test
