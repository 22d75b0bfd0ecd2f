#pragma once
// The demo back office's work endpoint, "api/mobile/zelto_work.php": a task
// board of 60 tasks over six people, four departments, three priorities,
// every due bucket and both scopes (some done, some archived), narrowed by
// every filter the board sends, with its counts and KPIs; a calendar range
// and year built from the same tasks; recurring rules; and reassignment,
// which changes the task until the devserver stops. A signed-in request
// only (a bearer token), else 401.
//
// Switched (--work-mode=MODE, or GET "demo/work_mode?mode=MODE"): "slow"
// answers after 2.5 s, "fail" with 500, "deny" with 403, "drop" closes the
// connection; "normal" ends it.
//
// Completing a board task ("api/tasks.php", update_status) marks it done;
// task 1005 (a team task) is linked to a quote and is refused with source_completes_task.
// GET "demo/task_status_mode?mode=refuse" makes every change a 2xx refusal
// ("ok": false, not_task_owner); any other mode ends it.
//
// One task: GET "api/tasks.php" with `id` gives the engine's record of a
// board task; "api/mobile/task_comment.php" lists and adds comments (seeded
// per task); "api/mobile/task_edit.php" gives the edit form (every third due
// in the ISO shape, a former person with id 0 among the assignees) and saves
// the changed fields with the back office's error codes. Task 1010 may be
// read but neither edited nor commented on (403). GET
// "demo/task_edit_mode?mode=refuse" makes every save and comment a 2xx
// refusal; any other mode ends it.
//
// Creating: GET "api/mobile/revave/v1/task_create.php" gives the form
// description (scopes, statuses, priorities, departments, repetitions, the
// six people and a former one with id 0, defaults and labels); a multipart
// POST adds the task to the board (and a rule when it repeats) and answers
// its id. A due date before the start, or GET "demo/task_create_mode?mode=refuse",
// is refused with 422 and the field "due_at"; any other mode ends the switch.

#include "testing/fake_server.h"

#include <QCommandLineParser>

#include <optional>

namespace devserver {

class DemoTasks {
public:
    enum class Mode { normal, slow, fail, deny, drop };
    static void addOptions(QCommandLineParser &cli);
    static void applyOptions(const QCommandLineParser &cli);
    static void setMode(Mode mode);
    static Mode mode();
    // The demo day the buckets count from.
    static void setToday(const QDate &day);
    // Puts the tasks back as they were seeded.
    static void reset();

    // The board tasks as the chat engine's task list holds them.
    static nlohmann::ordered_json engineTasks();
    // The answer for the work endpoint and its switch; none for other paths.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
};

} // namespace devserver
