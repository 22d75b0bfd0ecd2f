// The demo's task board: every filter narrows the seeded board, the counts
// and KPIs look past the status, reassignment changes the task, a request
// without a token is refused, and the switch delays or fails the endpoint;
// one task's record, its comments and its edit form with their refusals.

#include "tools/devserver/demo_tasks.h"
#include "tools/devserver/tests/devserver_client.h"

using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// The servers and the client are new for each test, but the task board is reached through static
// functions of DemoTasks and outlives them. That is why it is reset on both sides of a test.
class DevserverTasksTest : public ::testing::Test {
protected:
    // The client is built from the running servers, so the start comes first. The token is set
    // directly, without a sign-in. Fixing the day at 14 January 2026 keeps the overdue, today and
    // next-seven-days counts from depending on the real date.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("work-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
        client->token = "demo-token";
        devserver::DemoTasks::reset();
        devserver::DemoTasks::setToday(QDate(2026, 1, 14));
    }
    // Without this, a failing mode or an edited task would carry over into the next test of the
    // same process.
    void TearDown() override {
        devserver::DemoTasks::setMode(devserver::DemoTasks::Mode::normal);
        devserver::DemoTasks::reset();
    }
    // Expects a query that is not empty, since the language is joined on with an ampersand. A
    // caller with no query of its own has to replace the whole query afterwards, as the reassign
    // test does.
    QUrl work(const QString &query) const {
        QUrl url = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QStringLiteral("api/mobile/zelto_work.php")));
        url.setQuery(query + QStringLiteral("&ui_lang=en"));
        return url;
    }
    // Accepts an empty query, unlike work(): "id=1003" becomes "id=1003&ui_lang=en", and no query
    // becomes just "ui_lang=en". The path is resolved against the back office base, so it is given
    // without a leading slash.
    QUrl revave(const char *path, const QString &query = QString()) const {
        QUrl url = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QString::fromLatin1(path)));
        url.setQuery(query.isEmpty() ? QStringLiteral("ui_lang=en") : query + QStringLiteral("&ui_lang=en"));
        return url;
    }
    // The filters are appended as they are, so they must already be written as key=value pairs
    // joined by ampersands.
    Json board(const QString &filters) {
        return client->get(work(QStringLiteral("action=tasks&view=list&archive=hide&") + filters)).json();
    }

    // Declared before the client so that it is destroyed after it. The client is optional because
    // it can be built only once the servers have started.
    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

TEST_F(DevserverTasksTest, EveryFilterNarrowsTheBoard) {
    // The baseline for the comparisons below: with every period and status included, the KPI total
    // has to equal the number of rows.
    const Json all = board(QStringLiteral("period=all&tab=official&status=all"));
    const std::size_t total = all["tasks"].size();
    ASSERT_GE(total, 30u);
    EXPECT_EQ(all["kpi"]["total"], total);
    EXPECT_GT(all["kpi"]["overdue"].get<int>(), 0);
    // Summed because either bucket may be empty by itself; the board only needs something due
    // within the coming week.
    EXPECT_GT(all["kpi"]["today"].get<int>() + all["kpi"]["next7"].get<int>(), 0);
    EXPECT_EQ(all["caps"]["kanban"], true);
    EXPECT_EQ(all["status_catalog"].size(), 4u);
    const char *filters[] = {"period=all&tab=official&status=open",  "period=all&tab=official&status=all&priority=high",
                             "period=all&tab=official&status=all&due_bucket=overdue", "period=all&tab=official&status=all&q=hikari",
                             "period=all&tab=team&status=all&assigned_user_id=3", "period=all&tab=departments&status=all&department=finance",
                             "period=daily&tab=official&status=all"};
    // The comparison is strict, so a filter the endpoint ignored would return all the rows and
    // fail here.
    for (const char *f : filters) {
        const Json narrowed = board(QString::fromLatin1(f));
        EXPECT_LT(narrowed["tasks"].size(), total) << f;
    }
    EXPECT_EQ(board(QStringLiteral("period=all&tab=official&status=open&q=nothing-like-this"))["tasks"].size(), 0u);
    const Json team = board(QStringLiteral("period=all&tab=team&status=all&assigned_user_id=3"));
    // A smaller list does not show that the right rows stayed, so this filter is also checked row
    // by row.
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
    // Replaces the query that work() made from the empty string, which would begin with an
    // ampersand. The action itself travels in the JSON body.
    post.setQuery(QStringLiteral("ui_lang=en"));
    const auto moved = client->postJson(post, Json{{"action", "reassign"}, {"task_id", first["id"]}, {"assigned_user_id", 6}});
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.json()["message"], "Task given to Elena Ruiz.");
    const Json after = board(QStringLiteral("period=all&tab=official&status=all"));
    // The board is fetched again to show that the change was stored and not just confirmed in the
    // reply. The task is looked up by id, so its place in the list does not matter.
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
    // The switch's own address has to answer 200 even while the board fails or denies, or the mode
    // could not be changed back. Normal comes last, which shows that the endpoint recovers.
    for (const auto &m : modes) {
        QUrl sw = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QStringLiteral("demo/work_mode")));
        sw.setQuery(QStringLiteral("mode=") + QLatin1String(m.mode));
        EXPECT_EQ(client->get(sw).status, 200);
        EXPECT_EQ(client->get(work(QStringLiteral("action=tasks&tab=mine"))).status, m.status) << m.mode;
    }
}

TEST_F(DevserverTasksTest, OneTaskItsCommentsAndItsEditForm) {
    // This endpoint gives the task's id as a string but the assigned user as a number, and the
    // checks hold it to both types.
    const Json single = client->get(revave("api/tasks.php", QStringLiteral("id=1003"))).json();
    EXPECT_EQ(single["task"]["id"], "1003");
    EXPECT_EQ(single["task"]["assigned_user_id"], 1);
    EXPECT_EQ(client->get(revave("api/tasks.php", QStringLiteral("id=77"))).status, 404);

    const Json comments = client->get(revave("api/mobile/task_comment.php", QStringLiteral("task_id=1003"))).json();
    EXPECT_EQ(comments["comments"].size(), 3u);
    EXPECT_EQ(comments["can_write"], true);
    // The spaces around the text are deliberate: the comment has to come back trimmed, as
    // "Checked".
    const auto added = client->postJson(revave("api/mobile/task_comment.php"), Json{{"task_id", 1003}, {"body", " Checked "}});
    EXPECT_EQ(added.status, 200);
    EXPECT_GT(added.json()["id"].get<int>(), 0);
    const Json after = client->get(revave("api/mobile/task_comment.php", QStringLiteral("task_id=1003"))).json();
    // Stops the test on a wrong count, because the next lines read the fourth entry by index.
    ASSERT_EQ(after["comments"].size(), 4u);
    EXPECT_EQ(after["comments"][3]["body"], "Checked");
    EXPECT_EQ(after["comments"][3]["mine"], true);
    // Task 1010 exists but is closed to the demo user, so the answer is 403 and not 404; its edit
    // form below likewise says it cannot be edited.
    EXPECT_EQ(client->postJson(revave("api/mobile/task_comment.php"), Json{{"task_id", 1010}, {"body", "x"}}).status, 403);

    const Json form = client->get(revave("api/mobile/task_edit.php", QStringLiteral("task_id=1002"))).json();
    EXPECT_EQ(form["can_edit"], true);
    EXPECT_NE(form["task"]["due_at"].get<std::string>().find('T'), std::string::npos) << "every third due in the ISO shape";
    EXPECT_EQ(form["assignees"][0]["id"], 0) << "a person the client leaves out";
    EXPECT_EQ(client->get(revave("api/mobile/task_edit.php", QStringLiteral("task_id=1010"))).json()["can_edit"], false);

    // The 422 cases each use the editable task 1003 with a single fault, so the error code can
    // only come from that field. A title of two spaces counts as empty. Task 1010 is known but
    // forbidden, while task 4 does not exist.
    const struct {
        Json body;
        int status;
        const char *error;
    } refusals[] = {{Json{{"task_id", 1003}}, 422, "nothing_to_update"},
                    {Json{{"task_id", 1003}, {"title", "  "}}, 422, "title_required"},
                    {Json{{"task_id", 1003}, {"due_at", "soon"}}, 422, "invalid_due_at"},
                    {Json{{"task_id", 1003}, {"priority", "medium"}}, 422, "invalid_priority"},
                    {Json{{"task_id", 1003}, {"assigned_user_id", 99}}, 422, "invalid_assignee"},
                    {Json{{"task_id", 1010}, {"title", "x"}}, 403, "forbidden"},
                    {Json{{"task_id", 4}, {"title", "x"}}, 404, "task_not_found"}};
    for (const auto &r : refusals) {
        const auto answer = client->postJson(revave("api/mobile/task_edit.php"), r.body);
        EXPECT_EQ(answer.status, r.status) << r.error;
        EXPECT_EQ(answer.json()["error"], r.error);
    }
    // Changes four fields in one request. The reply names them differently from the form:
    // priorityKey and dueAt here, priority and due_at there. The name in the reply shows that user
    // id 4 was resolved to a person.
    const auto saved = client->postJson(revave("api/mobile/task_edit.php"),
                                        Json{{"task_id", 1003}, {"title", "Renamed"}, {"priority", "urgent"}, {"due_at", "2026-01-20 16:45:00"}, {"assigned_user_id", 4}});
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.json()["task"]["title"], "Renamed");
    EXPECT_EQ(saved.json()["task"]["priorityKey"], "urgent");
    EXPECT_EQ(saved.json()["task"]["dueAt"], "2026-01-20 16:45:00");
    EXPECT_EQ(saved.json()["task"]["assignedUserName"], "Carla Mendes");
    // Reads the form again, since the reply alone would not prove that the values were kept.
    const Json again = client->get(revave("api/mobile/task_edit.php", QStringLiteral("task_id=1003"))).json();
    EXPECT_EQ(again["task"]["title"], "Renamed");
    EXPECT_EQ(again["task"]["priority"], "urgent");

    // Comes after the successful save, because edits are turned down from here on. The refusal
    // arrives with status 200 and ok set to false, so a client has to look at the body as well as
    // the status.
    EXPECT_EQ(client->get(revave("demo/task_edit_mode", QStringLiteral("mode=refuse"))).status, 200);
    const auto refused = client->postJson(revave("api/mobile/task_edit.php"), Json{{"task_id", 1003}, {"title", "Again"}});
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.json()["ok"], false);
}

} // namespace

namespace {

// Made for calling DemoTasks::answer directly, without the HTTP client, so it has to carry the
// full path and the bearer token itself. Each field becomes a part without a file name.
testing_support::RecordedRequest createRequest(std::initializer_list<std::pair<const char *, const char *>> fields, int files) {
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/api/mobile/revave/v1/task_create.php");
    r.headers = {{"Authorization", "Bearer demo-token"}};
    for (const auto &[name, value] : fields) r.parts.push_back({QString::fromLatin1(name), {}, {}, QByteArray(value)});
    // All files share one field name and differ in file name only: two files give f0.txt and
    // f1.txt.
    for (int i = 0; i < files; ++i) r.parts.push_back({QStringLiteral("task_attachments[]"), QStringLiteral("f%1.txt").arg(i), {}, "x"});
    return r;
}

} // namespace

TEST_F(DevserverTasksTest, TheCreateFormAndTheMultipartCreation) {
    const Json form = client->get(revave("api/mobile/revave/v1/task_create.php", QStringLiteral("task_scope=official"))).json();
    EXPECT_EQ(form["scopes"].size(), 2u);
    EXPECT_EQ(form["assignees"].size(), 7u);
    EXPECT_EQ(form["recurrences"][0]["value"], "none");
    EXPECT_FALSE(form["defaults"]["start_at"].get<std::string>().empty());

    // The direct call changes the same static board that the servers read, so the new task can be
    // checked over HTTP below.
    const auto made = devserver::DemoTasks::answer(createRequest(
        {{"task_scope", "official"}, {"title", "Plan the fair"}, {"status", "todo"}, {"priority", "high"}, {"assigned_user_id", "3"},
         {"start_at", "2026-01-20T09:00"}, {"due_at", "2026-02-03T10:00"}, {"recurrence_frequency", "weekly"}, {"recurrence_time", "09:00"}},
        2));
    ASSERT_TRUE(made.has_value());
    const Json reply = Json::parse(made->body.toStdString());
    ASSERT_EQ(made->status, 200);
    EXPECT_GT(reply["task_id"].get<int>(), 1060);
    // The exact number holds because the board was reset in SetUp; a task created earlier in this
    // test would take 1061 first.
    EXPECT_EQ(reply["message"], "Task #1061 created with 2 file(s).");
    const Json first = board(QStringLiteral("period=all&tab=official&status=all"))["tasks"][0];
    EXPECT_EQ(first["title"], "Plan the fair");
    EXPECT_EQ(first["assigned_user_id"], 3);
    // The form's "2026-01-20T09:00" is stored with a space and seconds added.
    EXPECT_EQ(first["start_at"], "2026-01-20 09:00:00");
    // The weekly recurrence adds one rule to the three the board starts with.
    EXPECT_EQ(client->get(work(QStringLiteral("action=recurring"))).json()["rules"].size(), 4u);

    // Due two weeks before its start, so it is refused, and the reply names the field at fault for
    // the form to mark.
    const auto late = devserver::DemoTasks::answer(createRequest({{"title", "Late"}, {"start_at", "2026-02-03T10:00"}, {"due_at", "2026-01-20T09:00"}}, 0));
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->status, 422);
    EXPECT_EQ(Json::parse(late->body.toStdString())["field"], "due_at");
}
