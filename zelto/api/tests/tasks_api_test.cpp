// The task comment and edit endpoints on the wire: what each call sends, how
// odd replies read, which fields a save sends, and refusals that come with
// a 2xx status.

#include "zelto/api/tasks_api.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;
// Replies are registered by method and path, so reading and writing at the same path are scripted
// separately.
const char *kComment = "/api/mobile/task_comment.php";
const char *kEdit = "/api/mobile/task_edit.php";

// Runs signed in and with the app language set to "ja", which goes out on the wire as `ui_lang`
// "jp"; the query checks below depend on both.
class TasksApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared by the whole process, so it is saved here and put back in
        // `TearDown`, or later tests would run in Japanese.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("ja"));
        signIn();
    }
    void TearDown() override {
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    // Turns a thrown `ApiException` into a value, so that a test can look at its code, status and
    // message. Other exceptions pass through and fail the test.
    template <typename T>
    static std::variant<T, ApiException> outcome(QCoro::Task<T> &&task) {
        try {
            return testing_support::await(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
    }
    // Builds the form by the same parsing as a real reply but without a request, so the request
    // log stays empty for the checks on saving.
    static TaskEditForm form() {
        return TaskEditForm::fromJson(Json{{"task",
                                            {{"id", 9},
                                             {"title", "Call"},
                                             {"description", "Ask for the plan"},
                                             {"priority", "high"},
                                             {"due_at", "2026-02-03T09:00:00"},
                                             {"assigned_user_id", 12}}},
                                           {"can_edit", true}},
                                      9);
    }
    QString savedLang;
};

TEST_F(TasksApiTest, CommentsAreReadAndPostedAsTheServerExpects) {
    // Of the four entries, the empty object and the bare number 3 are dropped. A comment with just
    // a body is kept with an empty author, and `mine` given as 1 reads as true.
    revaveServer.on("GET", kComment,
                    FakeResponse::json(Json{{"comments", Json::array({Json::object(), 3, {{"body", "only a body"}},
                                                                       {{"id", 5}, {"body", "Hi"}, {"author", "Ana"}, {"created_at", "2026-01-02 10:00:00"}, {"mine", 1}}})},
                                            {"can_write", true}}));
    // Two replies for the same call are used in order: the first gives id 44, the second has no id
    // and reads as 0.
    revaveServer.on("POST", kComment, FakeResponse::json(Json{{"ok", true}, {"id", 44}}));
    revaveServer.on("POST", kComment, FakeResponse::json(Json{{"ok", true}}));

    const auto [comments, canWrite] = testing_support::await(TasksApi::fetchComments(9));
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments[0].body, "only a body");
    EXPECT_EQ(comments[0].author, "");
    EXPECT_FALSE(comments[0].mine);
    EXPECT_EQ(comments[1].author, "Ana");
    EXPECT_EQ(comments[1].createdAt, "2026-01-02 10:00:00");
    EXPECT_TRUE(comments[1].mine);
    EXPECT_TRUE(canWrite);
    // The blanks around the text must survive, as the request body below shows; comments are not
    // trimmed, unlike the title of a task.
    EXPECT_EQ(testing_support::await(TasksApi::postComment(9, QStringLiteral(" as typed "))), 44);
    EXPECT_EQ(testing_support::await(TasksApi::postComment(9, QStringLiteral("x"))), 0) << "no id in the reply";

    const auto &r = revaveServer.requests();
    ASSERT_EQ(r.size(), 3u);
    // Reading names the task in the query. Posting puts `task_id` in the JSON body and leaves just
    // the language in the query.
    EXPECT_EQ(r[0].query, (Pairs{{"task_id", "9"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(r[1].method, "POST");
    EXPECT_EQ(r[1].query, (Pairs{{"ui_lang", "jp"}}));
    EXPECT_EQ(r[1].json, (Json{{"task_id", 9}, {"body", " as typed "}}));
}

TEST_F(TasksApiTest, TheEditFormReadsOddRepliesWithItsDefaults) {
    // The reply leaves out the id, the priority and the right to edit, so each falls back: to the
    // requested 31, to "normal" and to false. A list of blank priorities counts as no list and
    // gives the standard four.
    revaveServer.on("GET", kEdit,
                    FakeResponse::json(Json{{"task", {{"title", "T"}, {"due_at", "2026-02-03T09:00:00"}}},
                                            {"priorities", Json::array({" ", ""})},
                                            {"assignees", Json::array({{{"id", 0}, {"name", "Zero"}}, {{"id", "7"}, {"name", "Sete"}, {"department", "Ops"}}, {{"name", "None"}}})}}));
    // One usable entry is enough to keep the server's list, and its entries stay as they came: "
    // high " keeps its blanks.
    revaveServer.on("GET", kEdit, FakeResponse::json(Json{{"priorities", Json::array({"low", " high "})}}));
    const TaskEditForm f = testing_support::await(TasksApi::fetchEditForm(31));
    EXPECT_EQ(f.id, 31) << "the requested id stands in";
    EXPECT_EQ(f.priority, "normal");
    EXPECT_FALSE(f.canEdit);
    EXPECT_EQ(f.priorities, (QStringList{"low", "normal", "high", "urgent"}));
    // Assignees without a positive id are dropped, here id 0 and the one with no id at all. The
    // text "7" is read as a number.
    ASSERT_EQ(f.assignees.size(), 1);
    EXPECT_EQ(f.assignees[0].id, 7);
    EXPECT_EQ(f.assignees[0].department, "Ops");
    EXPECT_EQ(f.dueAt, "2026-02-03 09:00:00") << "the ISO shape reads as date, blank, time";
    const TaskEditForm g = testing_support::await(TasksApi::fetchEditForm(32));
    EXPECT_EQ(g.priorities, (QStringList{"low", " high "}));
    EXPECT_EQ(revaveServer.requests().at(0).query, (Pairs{{"task_id", "31"}, {"ui_lang", "jp"}}));
}

TEST_F(TasksApiTest, SaveSendsOnlyTheChangedFields) {
    // The due date was turned into "2026-02-03 09:00:00" when the form was read, so the cases can
    // pass either shape and still count as unchanged.
    const TaskEditForm f = form();
    struct Case {
        const char *what;
        QString title, description, priority, due;
        qint64 assignee;
        // `nullopt` means there is nothing to save. Otherwise the body holds `task_id` and the
        // changed fields.
        std::optional<Json> body;
    } cases[] = {
        {"nothing changed (blanks, the untouched ISO due)", " Call ", "Ask for the plan ", "high", "2026-02-03T09:00:00", 12, std::nullopt},
        {"the normalised due is no change either", "Call", "Ask for the plan", "high", "2026-02-03 09:00:00", 0, std::nullopt},
        {"title only, trimmed", "  New  ", "Ask for the plan", "high", "2026-02-03 09:00:00", 12, Json{{"task_id", 9}, {"title", "New"}}},
        {"assignee 0 never clears", "Call", "Ask for the plan", "high", "2026-02-03 09:00:00", 0, std::nullopt},
        {"due cleared, priority and assignee",
         "Call", "", "urgent", "", 4,
         Json{{"task_id", 9}, {"description", ""}, {"priority", "urgent"}, {"due_at", ""}, {"assigned_user_id", 4}}},
        {"a picked due", "Call", "Ask for the plan", "high", "2026-02-04 16:45:00", 12, Json{{"task_id", 9}, {"due_at", "2026-02-04 16:45:00"}}},
    };
    // An empty description or due date is a change and is sent as "", which clears it. Assignee 0
    // means no choice was made, so it is left out: with 12 in the form, 0 sends nothing while 4
    // sends 4.
    for (const Case &c : cases)
        EXPECT_EQ(TasksApi::editBody(f, c.title, c.description, c.priority, c.due, c.assignee), c.body) << c.what;

    // The reply to a save uses other key names than the edit form, such as `priorityKey` and
    // `assignedUserId`, so it needs its own reading.
    revaveServer.on("POST", kEdit,
                    FakeResponse::json(Json{{"ok", true},
                                            {"task", {{"title", "New"}, {"priorityKey", "high"}, {"dueAt", "2026-02-03 09:00:00"},
                                                      {"assignedUserId", 12}, {"assignedUserName", "Rui"}, {"updatedAt", "2026-01-05 08:00:00"}}}}));
    // A success without a `task` still gives a result, filled with defaults: an empty title,
    // "normal" and assignee 0. It differs from the empty optional, which means that no request was
    // made.
    revaveServer.on("POST", kEdit, FakeResponse::json(Json{{"ok", true}}));
    EXPECT_FALSE(testing_support::await(TasksApi::saveEdit(f, "Call", "Ask for the plan", "high", f.dueAt, 12)));
    EXPECT_TRUE(revaveServer.requests().empty()) << "nothing changed: no request";
    const auto saved = testing_support::await(TasksApi::saveEdit(f, "New", "Ask for the plan", "high", f.dueAt, 12));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "New");
    EXPECT_EQ(saved->assignedUserId, 12);
    EXPECT_EQ(saved->updatedAt, "2026-01-05 08:00:00");
    const auto bare = testing_support::await(TasksApi::saveEdit(f, "Other", "Ask for the plan", "high", f.dueAt, 12));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, "");
    EXPECT_EQ(bare->priority, "normal");
    EXPECT_EQ(bare->assignedUserId, 0);
    const auto &r = revaveServer.requests();
    // Three saves but two requests, as the unchanged one never left the client.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].query, (Pairs{{"ui_lang", "jp"}}));
    EXPECT_EQ(r[0].json, (Json{{"task_id", 9}, {"title", "New"}}));
}

TEST_F(TasksApiTest, ARefusalWithA2xxStatusIsAFailure) {
    // The replies queue up per method and path, so the first save gets this one and the second
    // save the 422, whatever happens to the comment in between.
    revaveServer.on("POST", kEdit, FakeResponse::json(Json{{"ok", false}, {"error", "invalid_due_at"}}));
    revaveServer.on("POST", kComment, FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}, {"message", "No."}}));
    revaveServer.on("POST", kEdit, FakeResponse::json(Json{{"error", "nothing_to_update"}}, 422));
    // The title, description and due date all differ from the form here. Without a change the save
    // would return early and never meet the refusal.
    const auto save = outcome(TasksApi::saveEdit(form(), "Other", "", "high", "", 12));
    ASSERT_TRUE(std::holds_alternative<ApiException>(save));
    EXPECT_EQ(std::get<ApiException>(save).code(), "invalid_due_at");
    const auto post = outcome(TasksApi::postComment(9, "x"));
    ASSERT_TRUE(std::holds_alternative<ApiException>(post));
    // The server's `message` becomes the text of the exception and its `error` the code, so
    // callers can show one and branch on the other.
    EXPECT_EQ(std::get<ApiException>(post).message, "No.");
    EXPECT_EQ(std::get<ApiException>(post).code(), "forbidden");
    const auto refused = outcome(TasksApi::saveEdit(form(), "Other", "", "high", "", 12));
    ASSERT_TRUE(std::holds_alternative<ApiException>(refused));
    // A refusal with an error status arrives as the same exception type, so callers handle both
    // kinds in one place.
    EXPECT_EQ(std::get<ApiException>(refused).status, 422);
    EXPECT_EQ(std::get<ApiException>(refused).code(), "nothing_to_update");
}

} // namespace
} // namespace zelto::test
