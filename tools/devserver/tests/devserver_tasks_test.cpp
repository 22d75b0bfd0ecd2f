// The demo's task board: every filter narrows the seeded board, the counts
// and KPIs look past the status, reassignment changes the task, a request
// without a token is refused, and the switch delays or fails the endpoint.

#include "tools/devserver/demo_tasks.h"
#include "tools/devserver/tests/devserver_client.h"

using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

class DevserverTasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("work-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
        client->token = "demo-token";
        devserver::DemoTasks::reset();
        devserver::DemoTasks::setToday(QDate(2026, 1, 14));
    }
    void TearDown() override {
        devserver::DemoTasks::setMode(devserver::DemoTasks::Mode::normal);
        devserver::DemoTasks::reset();
    }
    QUrl work(const QString &query) const {
        QUrl url = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QStringLiteral("api/mobile/zelto_work.php")));
        url.setQuery(query + QStringLiteral("&ui_lang=en"));
        return url;
    }
    Json board(const QString &filters) {
        return client->get(work(QStringLiteral("action=tasks&view=list&archive=hide&") + filters)).json();
    }

    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

TEST_F(DevserverTasksTest, EveryFilterNarrowsTheBoard) {
    const Json all = board(QStringLiteral("period=all&tab=official&status=all"));
    const std::size_t total = all["tasks"].size();
    ASSERT_GE(total, 30u);
    EXPECT_EQ(all["kpi"]["total"], total);
    EXPECT_GT(all["kpi"]["overdue"].get<int>(), 0);
    EXPECT_GT(all["kpi"]["today"].get<int>() + all["kpi"]["next7"].get<int>(), 0);
    EXPECT_EQ(all["caps"]["kanban"], true);
    EXPECT_EQ(all["status_catalog"].size(), 4u);
    const char *filters[] = {"period=all&tab=official&status=open",  "period=all&tab=official&status=all&priority=high",
                             "period=all&tab=official&status=all&due_bucket=overdue", "period=all&tab=official&status=all&q=hikari",
                             "period=all&tab=team&status=all&assigned_user_id=3", "period=all&tab=departments&status=all&department=finance",
                             "period=daily&tab=official&status=all"};
    for (const char *f : filters) {
        const Json narrowed = board(QString::fromLatin1(f));
        EXPECT_LT(narrowed["tasks"].size(), total) << f;
    }
    EXPECT_EQ(board(QStringLiteral("period=all&tab=official&status=open&q=nothing-like-this"))["tasks"].size(), 0u);
    const Json team = board(QStringLiteral("period=all&tab=team&status=all&assigned_user_id=3"));
    for (const Json &t : team["tasks"]) {
        EXPECT_EQ(t["assigned_user_id"], 3);
    }
}

TEST_F(DevserverTasksTest, OtherActionsAndReassign) {
    const Json range = client->get(work(QStringLiteral("action=calendar&from=2026-01-01&to=2026-01-31"))).json();
    EXPECT_GT(range["events"].size(), 0u);
    EXPECT_EQ(client->get(work(QStringLiteral("action=recurring"))).json()["rules"].size(), 3u);
    EXPECT_GT(client->get(work(QStringLiteral("action=calendar_year&year=2026"))).json()["events"].size(), 0u);

    const Json first = board(QStringLiteral("period=all&tab=official&status=all"))["tasks"][0];
    QUrl post = work(QString());
    post.setQuery(QStringLiteral("ui_lang=en"));
    const auto moved = client->postJson(post, Json{{"action", "reassign"}, {"task_id", first["id"]}, {"assigned_user_id", 6}});
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.json()["message"], "Task given to Elena Ruiz.");
    const Json after = board(QStringLiteral("period=all&tab=official&status=all"));
    for (const Json &t : after["tasks"]) {
        if (t["id"] == first["id"]) {
            EXPECT_EQ(t["assigned_user_id"], 6);
        }
    }
}

TEST_F(DevserverTasksTest, TokenAndSwitch) {
    client->token.clear();
    EXPECT_EQ(client->get(work(QStringLiteral("action=tasks"))).status, 401);
    client->token = "demo-token";
    const struct {
        const char *mode;
        int status;
    } modes[] = {{"fail", 500}, {"deny", 403}, {"normal", 200}};
    for (const auto &m : modes) {
        QUrl sw = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QStringLiteral("demo/work_mode")));
        sw.setQuery(QStringLiteral("mode=") + QLatin1String(m.mode));
        EXPECT_EQ(client->get(sw).status, 200);
        EXPECT_EQ(client->get(work(QStringLiteral("action=tasks&tab=mine"))).status, m.status) << m.mode;
    }
}

} // namespace
