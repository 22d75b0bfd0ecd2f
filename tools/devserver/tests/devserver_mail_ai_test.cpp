// The demo mail service's AI jobs, share links and AI switch.

#include "tools/devserver/demo_mail_ai.h"

#include <gtest/gtest.h>

namespace {

using devserver::DemoMailAi;
using testing_support::RecordedRequest;
using Json = DemoMailAi::Json;

// The Host header names the same address the test later expects at the front of the share link. A
// null body leaves r.json unset, so the polls and page requests carry no JSON.
RecordedRequest demoRequest(const char *method, const char *path, Json body = Json()) {
    RecordedRequest r;
    r.method = QString::fromLatin1(method);
    r.path = QString::fromLatin1(path);
    r.headers << qMakePair(QByteArray("Host"), QByteArray("127.0.0.1:9"));
    if (!body.is_null()) r.json = std::move(body);
    return r;
}

// Parsing runs with exceptions off: a body that is not JSON gives a discarded value and a missing
// response gives null, so neither throws here.
Json demoJson(const std::optional<testing_support::FakeResponse> &r) {
    return r ? Json::parse(r->body.toStdString(), nullptr, false) : Json();
}

TEST(DevserverMailAi, JobsStayPendingThenAnswerTheirActionAndLinksComeBack) {
    DemoMailAi ai(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    // The expected answers draw on this head: "Proposta" from the subject line, "Mariana Costa"
    // from the sender line. The reply greets with the first word of that name alone.
    const char *thread = "Assunto: Proposta\nDe: Mariana Costa <m@x.com>\nData: \n\nOlá,\nSegue a proposta revisada com os valores.";
    struct Case {
        const char *action;
        const char *target;
        const char *starts;
    };
    const Case cases[] = {{"summarize", "", "**Summary:** Mariana Costa writes about “Proposta”."},
                          {"translate", "jp", "**日本語訳:** Proposta"},
                          {"reply", "", "Hello Mariana,"}};
    for (const Case &c : cases) {
        const Json queued = demoJson(ai.answer(QStringLiteral("ai"), demoRequest("POST", "/api/mobile/v1/ai",
                                                                                  Json{{"action", c.action}, {"thread", thread}, {"target", c.target}})));
        const QString job = QStringLiteral("ai/job/") + QString::fromStdString(queued.value("jobId", std::string()));
        // The job must report pending for exactly kPendingPolls polls; the poll right after them
        // carries the text.
        for (int i = 0; i < DemoMailAi::kPendingPolls; ++i)
            EXPECT_EQ(demoJson(ai.answer(job, demoRequest("GET", "/x")))["pending"], true) << c.action;
        const Json done = demoJson(ai.answer(job, demoRequest("GET", "/x")));
        EXPECT_EQ(done["pending"], false);
        // Just the opening is compared. The curly quotes and the Japanese heading lie outside
        // Latin-1, hence fromUtf8.
        EXPECT_EQ(QString::fromStdString(done.value("text", std::string())).startsWith(QString::fromUtf8(c.starts)), true)
            << done.dump();
        // Reading the finished answer uses the job up, so the same id is unknown on the next poll.
        EXPECT_EQ(ai.answer(job, demoRequest("GET", "/x"))->status, 404);
    }
    const Json link = demoJson(ai.answer(QStringLiteral("share"), demoRequest("POST", "/x", Json{{"uid", 7}, {"folder", "INBOX"}, {"ttlHours", 24}})));
    EXPECT_EQ(link["url"], "http://127.0.0.1:9/s/1");
    EXPECT_EQ(link["hasPassword"], false);
    // The service was built with 15 January, 10:00 UTC, and 24 hours on top give 16 January,
    // 10:00.
    EXPECT_EQ(link["expiresAt"], "2026-01-16T10:00:00Z");
    EXPECT_EQ(ai.page(demoRequest("GET", "/s/1"))->status, 200);
    // One link was made, so number 2 leads nowhere.
    EXPECT_EQ(ai.page(demoRequest("GET", "/s/2"))->status, 404);

    // The switch shows in the settings and in the profile.
    ai.noteSettings(Json{{"ai", Json{{"autoTranslate", true}}}});
    // The response says false while the noted setting says true; patch must let the noted one win.
    testing_support::FakeResponse settings = testing_support::FakeResponse::json(Json{{"ai", Json{{"autoTranslate", false}}}});
    ai.patch(settings);
    EXPECT_EQ(demoJson(settings)["ai"]["autoTranslate"], true);
    // A profile has no "ai" object, so here the switch must arrive at the top level.
    testing_support::FakeResponse me = testing_support::FakeResponse::json(Json{{"email", "demo@zelto.test"}});
    ai.patch(me);
    EXPECT_EQ(demoJson(me)["autoTranslate"], true);
}

} // namespace
