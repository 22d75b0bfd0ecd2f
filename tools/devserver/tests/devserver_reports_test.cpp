// The demo report centre on the devserver: only for the signed-in demo
// user, the folders with their counts and pages, the stored-copy revision,
// one report's page, the actions that change it (a refused reopening
// without a reason among them), and the files with the short video.

#include "tools/devserver/demo_reports.h"
#include "tools/devserver/tests/devserver_client.h"

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

class DevserverReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("reports-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
    }
    QUrl at(const QString &pathAndQuery) const { return client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(pathAndQuery)); }
    Json view(int id) { return client->get(at(QStringLiteral("api/mobile/revave/v1/report_view_page.php?ui_lang=en&id=%1").arg(id))).json(); }

    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

TEST_F(DevserverReportsTest, TheReportsAnswerTheSignedInUserAndChange) {
    const QString list = QStringLiteral("api/mobile/revave/v1/reports_page.php?ui_lang=en&folder=sent&page=%1");
    EXPECT_EQ(client->get(at(list.arg(1))).status, 401);
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("reports-password")).status, 200);

    const Json first = client->get(at(list.arg(1))).json();
    EXPECT_EQ(first["items"].size(), 20u);
    EXPECT_EQ(first["total_pages"], 2);
    EXPECT_EQ(first["folders"][0]["key"], "sent");
    EXPECT_EQ(client->get(at(list.arg(2))).json()["items"].size(), first["total"].get<size_t>() - 20);
    const Json bugs = client->get(at(QStringLiteral("api/mobile/revave/v1/reports_page.php?folder=sent&ftype=bug&q=price&page=1"))).json();
    ASSERT_EQ(bugs["items"].size(), 1u);
    EXPECT_EQ(bugs["items"][0]["id"], 101);

    Json awaiting = view(101);
    EXPECT_TRUE(awaiting["can"]["confirm"].get<bool>());
    EXPECT_TRUE(awaiting["report"]["is_awaiting"].get<bool>());
    const QUrl act = at(QStringLiteral("api/mobile/revave/v1/report_view_page.php?ui_lang=en"));
    EXPECT_EQ(client->postJson(act, Json{{"id", 101}, {"action", "reopen"}, {"reopen_reason", " "}}).json()["ok"], false);
    EXPECT_EQ(client->postJson(act, Json{{"id", 101}, {"action", "reopen"}, {"reopen_reason", "still cut"}}).json()["ok"], true);
    awaiting = view(101);
    EXPECT_EQ(awaiting["report"]["reopen_count"], 2);
    EXPECT_EQ(awaiting["report"]["status"], "open");
    EXPECT_EQ(awaiting["timeline"][1]["text"], "still cut");
    // The page changed, so the stored copy of the list is no longer current.
    EXPECT_NE(client->get(at(list.arg(1))).json()["_snapshot_revision"], first["_snapshot_revision"]);

    // The reporter cannot move a status; the manager can, with minutes where asked.
    EXPECT_EQ(client->postJson(act, Json{{"id", 101}, {"action", "status"}, {"status", "hold"}}).json()["ok"], false);
    EXPECT_EQ(client->postJson(act, Json{{"id", 102}, {"action", "status"}, {"status", "resolved"}, {"resolution_minutes", ""}}).json()["ok"], false);
    EXPECT_EQ(client->postJson(act, Json{{"id", 102}, {"action", "status"}, {"status", "resolved"}, {"resolution_minutes", "30"}}).json()["ok"], true);
    EXPECT_EQ(view(102)["report"]["resolution_minutes"], 30);

    const Json files = client->get(at(QStringLiteral("api/mobile/files.php?kind=report&id=101"))).json();
    ASSERT_EQ(files["items"].size(), 3u);
    const Answer video = client->get(at(QStringLiteral("api/mobile/file.php?kind=report&id=101&att=2")));
    EXPECT_EQ(video.status, 200);
    EXPECT_EQ(video.body, devserver::DemoReports::clip());
    EXPECT_FALSE(video.body.isEmpty());
}

} // namespace
