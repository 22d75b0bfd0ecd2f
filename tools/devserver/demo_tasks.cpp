/*
 * Answers the task board, task form, comment, calendar and recurring-rule requests of the demo
 * from tasks held in memory. Requests enter through DemoTasks::answer, which takes the /demo
 * switches first, then status changes, then checks the sign-in header and picks the handler by
 * path and action. The handlers read and change the same lists behind tasks(), comments() and
 * ruleList(), so an edit, a comment or a new task shows in later answers until reset() seeds them
 * again. Due, start and creation dates are stored as day offsets from today(), which setToday can
 * move. The refuse flags and the work mode make chosen requests fail on demand.
 */
#include "tools/devserver/demo_tasks.h"

#include "tools/devserver/demo_calendar.h"
#include "tools/devserver/demo_replies.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = nlohmann::ordered_json;

namespace {

// Read by answer() for "/api/mobile/zelto_work.php" alone; comments, edit forms, creation and
// single-task reads return before the mode is looked at.
DemoTasks::Mode workMode = DemoTasks::Mode::normal;

// `department` holds a key of kDepartments such as "sales", not the label. The board's department
// filter and its counts compare these keys, so a new person needs a key from that table.
struct Person {
    int id;
    const char *name;
    const char *department;
};
// The demo user is id 1, as in the demo workspace.
constexpr std::array<Person, 6> kTaskPeople = {{{1, "Demo User", "sales"},
                                            {2, "Aiko Tanaka", "sales"},
                                            {3, "Bruno Costa", "engineering"},
                                            {4, "Carla Mendes", "engineering"},
                                            {5, "Daichi Sato", "finance"},
                                            {6, "Elena Ruiz", "support"}}};
// Key and label of each department. The board sends both with a count, while the creation form
// sends just the labels.
constexpr std::array<std::pair<const char *, const char *>, 4> kDepartments = {
    {{"sales", "Sales"}, {"engineering", "Engineering"}, {"finance", "Finance"}, {"support", "Support"}}};
// One row of the priority catalogue: the key goes into queries and answers, the label is for
// display, and the two colours are the strong tone and its pale background.
struct Priority {
    const char *key, *label, *accent, *surface;
};
// Task::priority is an index into this table: 0 high, 1 medium, 2 low. The numbers are also
// written out in editPriority, editAnswer and createTask, so reordering the rows means changing
// those as well.
constexpr std::array<Priority, 3> kPriorities = {{{"high", "High", "#DC2626", "rgba(220, 38, 38, 0.10)"},
                                                  {"medium", "Medium", "#D97706", "rgba(217, 119, 6, 0.10)"},
                                                  {"low", "Low", "#0A58CA", "rgba(10, 88, 202, 0.10)"}}};
// Same layout as Priority, for the states of a task.
struct Status {
    const char *key, *label, *accent, *surface;
};
constexpr std::array<Status, 4> kStatuses = {{{"todo", "To do", "#475569", "rgba(71, 85, 105, 0.10)"},
                                              {"doing", "In progress", "#0A58CA", "rgba(10, 88, 202, 0.10)"},
                                              {"review", "In review", "#7C3AED", "rgba(124, 58, 237, 0.10)"},
                                              {"done", "Done", "#059669", "rgba(5, 150, 105, 0.12)"}}};
// Twelve subjects against ten clients. seed() steps through both at once, and the pair repeats
// after 60 tasks, the least common multiple of 12 and 10, so the 60 seeded titles all differ.
constexpr std::array<const char *, 12> kSubjects = {
    "Send the quote to", "Call back", "Prepare the invoice for", "Check the delivery of", "Update the contract of",
    "Review the order of", "Plan the visit to", "Collect the documents of", "Fix the login issue of",
    "Approve the expenses of", "Write the monthly report for", "Book the meeting with"};
constexpr std::array<const char *, 10> kTaskClients = {"Hikari Foods", "Nova Log", "Sakura Motors", "Rio Verde", "Kaze Design",
                                                   "Porto Seguro", "Midori Farm", "Tokai Steel", "Atlas Imports",
                                                   "Yama Clinic"};

// One task in memory. `priority` must stay within 0 to 2 and `status` within 0 to 3, because they
// index the tables above without a range check.
struct Task {
    int id;
    QString title, description;
    int assignee;       // 0: nobody
    int creator;
    int priority;
    int status;
    // Kept as an offset, so the due date moves along when setToday changes the day. A negative
    // value is overdue: -3 was due three days ago.
    std::optional<int> dueIn;  // days from today; none: no due date
    // Days since creation, from 1 to 30 for seeded tasks and 0 for one made by createTask.
    int createdAgo;
    bool personal;
    bool archived;
    // Ids of further people on the task. They put it into their "mine" tab, and an id without a
    // person is left out of the board's answer.
    QList<int> participants;
    // The board's three priorities have no "urgent", so the edit form keeps it here, on top of
    // priority 0. The board then shows such a task as "high".
    bool urgent = false;
    // Time of day that goes with dueIn, in the form HH:mm:ss. dueText appends it as it stands.
    QString dueTime = QStringLiteral("18:00:00");
    // Empty until editAnswer stamps it; engineJson derives a date from createdAgo meanwhile.
    QString updatedAt;
    std::optional<int> startIn;  // days from today; none: no start date
};

// The back office's day: its clock is Japan time (UTC+9) wherever the client runs.
QDate &today() {
    // Worked out once, on the first call, and kept: a server left running past midnight stays on
    // the same day unless setToday writes through this reference.
    static QDate day = QDateTime::currentDateTimeUtc().addSecs(9 * 3600).date();
    return day;
}

// Builds the 60 tasks from arithmetic on their number, with no randomness, so ids 1001 to 1060
// come out the same on each run and tests can rely on single tasks. The moduli differ so that the
// cases mix.
std::vector<Task> seed() {
    std::vector<Task> tasks;
    for (int i = 1; i <= 60; ++i) {
        Task t;
        t.id = 1000 + i;
        // Task 1001 takes subject 1 and client 7; task 1002 takes subject 2 and client 4, since 14
        // % 10 is 4.
        t.title = QStringLiteral("%1 %2").arg(QLatin1String(kSubjects[i % kSubjects.size()]), QLatin1String(kTaskClients[(i * 7) % kTaskClients.size()]));
        if (i % 3 == 0) t.description = QStringLiteral("Follow the steps agreed with the client.\nKeep the manager in copy.");
        // The test for nobody comes first: 1051 is divisible by 17 and by 3 in its last two digits
        // and stays unassigned. Multiples of 3 go to the demo user, the rest to people 2, 3, 5 and
        // 6, so person 4 starts without a task of her own.
        t.assignee = i % 17 == 0 ? 0 : (i % 3 == 0 ? 1 : kTaskPeople[size_t(i % 6)].id);
        t.creator = kTaskPeople[size_t((i + 2) % 6)].id;
        t.priority = i % 3;
        // The order of the tests decides when several match: number 35 is divisible by 7 and by 5
        // and becomes done (3), not doing (1).
        t.status = i % 7 == 0 ? 3 : (i % 5 == 0 ? 1 : (i % 11 == 0 ? 2 : 0));
        // Spreads the due dates from 10 days ago to 29 days ahead. Number 1 gives 37 - 10 = 27 and
        // number 2 gives 74 % 40 - 10 = 24. Multiples of 9 get no date, which fills the
        // "unscheduled" bucket.
        if (i % 9 != 0) t.dueIn = (i * 37) % 40 - 10;
        t.createdAgo = (i * 13) % 30 + 1;
        t.personal = i % 4 == 0;
        t.archived = i % 13 == 0;
        if (i % 5 == 0) t.participants = {kTaskPeople[size_t((i + 1) % 6)].id};
        // Every other dated task starts a few days before its due date (the timeline's spans).
        if (t.dueIn && i % 2 == 0) t.startIn = *t.dueIn - (i % 6) - 1;
        // The start is set just before this and falls 1, 3 or 5 days ahead of the due date, as an
        // even number leaves 0, 2 or 4 modulo 6. Number 2, due in 24 days, starts in 21.
        tasks.push_back(t);
    }
    return tasks;
}

// The one live list, seeded on first use. createTask inserts into it and reset() replaces its
// contents, so a pointer or iterator into it must not be kept across either.
std::vector<Task> &tasks() {
    static std::vector<Task> all = seed();
    return all;
}

// Null for 0 (nobody) and for an id outside kTaskPeople. Callers either turn that into an empty
// name or use it to refuse the id.
const Person *person(int id) {
    for (const Person &p : kTaskPeople)
        if (p.id == id) return &p;
    return nullptr;
}

// Places a task by its state first, so a done task is "done" even when its date has passed. Day 0
// is "today", days 1 to 7 are "next7" and day 8 is already "later".
QString bucketOf(const Task &t) {
    if (t.status == 3) return QStringLiteral("done");
    if (!t.dueIn) return QStringLiteral("unscheduled");
    if (*t.dueIn < 0) return QStringLiteral("overdue");
    if (*t.dueIn == 0) return QStringLiteral("today");
    if (*t.dueIn <= 7) return QStringLiteral("next7");
    return QStringLiteral("later");
}

QString dueBucketOf(const Task &t) {  // the due filter counts done tasks by their date too
    if (!t.dueIn) return QStringLiteral("unscheduled");
    if (*t.dueIn < 0) return QStringLiteral("overdue");
    if (*t.dueIn == 0) return QStringLiteral("today");
    if (*t.dueIn <= 7) return QStringLiteral("next7");
    return QStringLiteral("later");
}

// An undated task would come out as due today, so callers test dueIn before they use the result.
QDate dueDate(const Task &t) { return today().addDays(t.dueIn.value_or(0)); }

// One open task is linked to a quote and completes when the quote does.
bool blockedAtSource(const Task &t) { return t.id == 1005 && t.status != 3; }

// Set by /demo/task_status_mode and read by statusChange.
bool refuseStatus = false;

// "api/tasks.php" update_status for a board task: done, or the switch's refusal (a 2xx "ok": false).
std::optional<FakeResponse> statusChange(const RecordedRequest &r) {
    // Other requests get no answer here, so that answer() can go on to its remaining routes.
    if (r.method != u"POST" || r.path != u"/api/tasks.php" || formField(r, "action") != u"update_status") return std::nullopt;
    const int id = formField(r, "task_id").toInt();
    auto found = std::find_if(tasks().begin(), tasks().end(), [id](const Task &t) { return t.id == id; });
    if (found == tasks().end()) return std::nullopt;  // the engine's own tasks
    // The flag is tested after the lookup, so just the board's own tasks are refused.
    if (refuseStatus) return FakeResponse::json({{"ok", false}, {"error", "not_task_owner"}, {"message", "not_task_owner"}});
    // The linked task keeps its status here whatever status was posted, with a 409 and the address
    // of the quote that completes it.
    if (blockedAtSource(*found))
        return FakeResponse::json({{"ok", false}, {"error", "source_completes_task"}, {"source_url", "https://revave.example/quotes/1004"}}, 409);
    const QString status = formField(r, "status");
    found->status = status == u"done" ? 3 : (status == u"doing" ? 1 : 0);
    // The answer echoes the posted status in capitals, "doing" as "DOING", unlike the lower-case
    // keys that the board sends.
    return FakeResponse::json({{"ok", true}, {"task", {{"id", id}, {"status", status.toUpper().toStdString()}}}});
}

// ---- one task: the engine's record, its comments and its edit form

// Task 1010 may be read but not edited or commented on.
bool editable(const Task &t) { return t.id != 1010; }
// Set by /demo/task_edit_mode. It refuses posted comments and posted edits alike, while reading
// them still works.
bool refuseEdits = false;

// Points into the list behind tasks(), so writing through it changes the task itself. The pointer
// holds until a task is inserted or the list is seeded again.
Task *taskById(int id) {
    auto found = std::find_if(tasks().begin(), tasks().end(), [id](const Task &t) { return t.id == id; });
    return found == tasks().end() ? nullptr : &*found;
}

// The edit form's own names for priorities, lowest first. They differ from the board's: "normal"
// is the board's "medium", and "urgent" has no row there.
const char *kEditPriorities[] = {"low", "normal", "high", "urgent"};

// The urgent flag wins over the index. Without it 0, 1 and 2 give "high", "normal" and "low";
// editAnswer does the reverse when it stores a choice.
QString editPriority(const Task &t) {
    if (t.urgent) return QStringLiteral("urgent");
    return QString::fromLatin1(t.priority == 0 ? "high" : t.priority == 1 ? "normal" : "low");
}

// Empty without a due date. Otherwise date and dueTime are joined by "T" or by a space, and
// editAnswer accepts both shapes back.
QString dueText(const Task &t, bool isoShape) {
    if (!t.dueIn) return {};
    return dueDate(t).toString(Qt::ISODate) + (isoShape ? QLatin1Char('T') : QLatin1Char(' ')) + t.dueTime;
}

// Takes the real clock in Japan time, not today(), so stamps made after setToday still carry the
// actual date.
QString nowStamp() { return QDateTime::currentDateTimeUtc().addSecs(9 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Follows from the id, so a task keeps its kind: 1002 is divisible by 3 and "operational", 1003 is
// "service", 1001 is "general".
const char *kindOf(const Task &t) {
    static const char *kinds[] = {"operational", "service", "general"};
    return kinds[t.id % 3];
}

// The task as the chat engine reads "api/tasks.php".
Json engineJson(const Task &t) {
    const Person *a = person(t.assignee);
    QString description = t.description;
    // Ids ending in 2, such as 1012, get a link within their text, and ids ending in 4 get a
    // site_url below. The link goes into a copy, so the edit form shows the stored description
    // without it.
    if (t.id % 10 == 2) description += QStringLiteral("\nDetails: https://revave.example/clients/%1 (shared folder)").arg(t.id);
    // The id is sent as a string here, while the board sends a number. Until the first edit
    // updated_at lies halfway back to creation: task 1001 was created 14 days ago and reads as
    // updated 7 days ago.
    return Json{{"id", QString::number(t.id).toStdString()},
                {"title", t.title.toStdString()},
                {"description", description.toStdString()},
                {"status", kStatuses[size_t(t.status)].key},
                {"due_date", dueText(t, false).toStdString()},
                {"site_url", t.id % 10 == 4 ? QStringLiteral("https://revave.example/sites/%1").arg(t.id).toStdString() : ""},
                {"priority", editPriority(t).toStdString()},
                {"kind", kindOf(t)},
                {"assigned_user_id", t.assignee},
                {"assigned_user_name", a ? a->name : ""},
                {"created_by_user_id", t.creator},
                {"start_at", today().addDays(-t.createdAgo).toString(Qt::ISODate).toStdString() + " 09:00:00"},
                {"updated_at", t.updatedAt.isEmpty() ? today().addDays(-(t.createdAgo / 2)).toString(Qt::ISODate).toStdString() + " 11:30:00"
                                                     : t.updatedAt.toStdString()}};
}

// `author` is a person's id; commentJson marks a comment as the demo user's own when it is 1.
// `createdAt` is finished text, so unlike the due dates it does not move when setToday is called.
struct Comment {
    int id;
    int author;
    QString body;
    QString createdAt;
};

// Starts from a new seed() and not from tasks(), so earlier edits or new tasks have no influence
// on the result.
std::map<int, std::vector<Comment>> seedComments() {
    {
        static const char *lines[] = {"I called the client, they expect an answer by Friday.",
                                      "The documents are in the shared folder.",
                                      "Can you check the numbers before we send it?",
                                      "Done on my side, waiting for the manager's approval."};
        std::map<int, std::vector<Comment>> out;
        // One counter runs through all tasks, which makes the ids unique across the whole list and
        // not just within a task.
        int next = 1;
        for (const Task &t : seed()) {
            // Zero to three comments by id: 1003 gets three, 1004 none. They fall three, two and
            // one days ago at 10:15, 11:25 and 12:35, so the list is already oldest first.
            const int n = t.id % 4;
            for (int k = 0; k < n; ++k)
                out[t.id].push_back({next++, kTaskPeople[size_t((t.id + k) % 6)].id, QString::fromLatin1(lines[(t.id + k) % 4]),
                                     today().addDays(-(3 - k)).toString(Qt::ISODate) + QStringLiteral(" 1%1:%2:00").arg(k).arg(15 + k * 10)});
        }
        return out;
    }
}

// Keyed by task id and seeded on first use, with dates counted from the day that holds at that
// moment.
std::map<int, std::vector<Comment>> &comments() {
    static std::map<int, std::vector<Comment>> all = seedComments();
    return all;
}

Json commentJson(const Comment &c) {
    const Person *p = person(c.author);
    return Json{{"id", c.id}, {"body", c.body.toStdString()}, {"author", p ? p->name : ""},
                {"created_at", c.createdAt.toStdString()}, {"mine", c.author == 1}};
}

// The common shape of a refusal. `message` is left out when it is null, so a client that shows
// text must cope with the code alone. Called with 200 it gives a refusal that has to be recognised
// by "ok": false.
FakeResponse refusal(int status, const char *code, const char *message = nullptr) {
    Json body{{"ok", false}, {"error", code}};
    if (message) body["message"] = message;
    return FakeResponse::json(body, status);
}

// "api/mobile/task_comment.php": GET the comments of `task_id`, POST one.
FakeResponse commentsAnswer(const RecordedRequest &r) {
    const bool post = r.method == u"POST";
    const Json body = r.json.value_or(Json::object());
    // A POST carries the id in its JSON body, other methods in the query. A missing id becomes 0,
    // which no task has, and ends in the 404 below.
    const int id = post ? body.value("task_id", 0) : r.queryValue(QStringLiteral("task_id")).toInt();
    Task *t = taskById(id);
    if (!t) return refusal(404, "task_not_found");
    if (!post) {
        Json list = Json::array();
        // A task without comments gets an empty entry in the map by this lookup and answers with
        // an empty list.
        for (const Comment &c : comments()[id]) list.push_back(commentJson(c));
        return FakeResponse::json({{"ok", true}, {"comments", list}, {"can_write", editable(*t)}});
    }
    // A read-only task is refused before the switch and before the text is looked at, so it
    // answers 403 even for an empty comment.
    if (!editable(*t)) return refusal(403, "forbidden");
    if (refuseEdits) return refusal(200, "not_task_owner", "Only the task's owner can comment here.");
    const QString text = QString::fromStdString(body.value("body", std::string())).trimmed();
    if (text.isEmpty()) return refusal(422, "body_required");
    // The seeded comments take ids 1 to 90, so the first posted one, 5001, cannot meet them. The
    // counter goes on through reset().
    static int nextComment = 5000;
    comments()[id].push_back({++nextComment, 1, text, nowStamp()});
    return FakeResponse::json({{"ok", true}, {"id", nextComment}});
}

// Fills the edit form for one task: current values, whether it may be edited, and the choices for
// priority and assignee.
Json editFormJson(const Task &t) {
    const Person *a = person(t.assignee);
    Json assignees = Json::array();
    // A person who left (id 0) stands in the list as the back office sends it.
    assignees.push_back({{"id", 0}, {"name", "Former staff"}, {"department", ""}});
    // Person 6 is missing from the list of odd ids. Task 1005 is hers and odd, so its current
    // assignee is not among the choices and has to be shown from assigned_user_name.
    for (const Person &p : kTaskPeople)
        if (p.id != 6 || t.id % 2 == 0) assignees.push_back({{"id", p.id}, {"name", p.name}, {"department", p.department}});
    Json priorities = Json::array();
    for (const char *p : kEditPriorities) priorities.push_back(p);
    // Every third task gives its due in the ISO shape ("…T18:00:00").
    return Json{{"ok", true},
                {"task", {{"id", t.id}, {"title", t.title.toStdString()}, {"description", t.description.toStdString()},
                          {"priority", editPriority(t).toStdString()}, {"due_at", dueText(t, t.id % 3 == 0).toStdString()},
                          {"assigned_user_id", t.assignee}, {"assigned_user_name", a ? a->name : ""}}},
                {"can_edit", editable(t)},
                {"priorities", priorities},
                {"assignees", assignees}};
}

// "api/mobile/task_edit.php": GET the form of `task_id`, POST the changed fields.
FakeResponse editAnswer(const RecordedRequest &r) {
    // Reading the form needs no edit right: a read-only task still answers here, with can_edit
    // false.
    if (r.method != u"POST") {
        Task *t = taskById(r.queryValue(QStringLiteral("task_id")).toInt());
        if (!t) return refusal(404, "task_not_found");
        return FakeResponse::json(editFormJson(*t));
    }
    const Json body = r.json.value_or(Json::object());
    Task *t = taskById(body.value("task_id", 0));
    if (!t) return refusal(404, "task_not_found");
    if (!editable(*t)) return refusal(403, "forbidden", "You cannot edit this task.");
    if (refuseEdits) return refusal(200, "not_task_owner", "Only the task's owner can edit it.");
    // The id itself is one member of the body, so a size of 1 means that no field was sent to
    // change.
    if (body.size() <= 1) return refusal(422, "nothing_to_update");
    // Changes are collected in a copy and stored at the end, after the last check. A request with
    // a valid title and an invalid date therefore leaves the task as it was.
    Task next = *t;
    if (body.contains("title")) {
        next.title = QString::fromStdString(body["title"].get<std::string>()).trimmed();
        if (next.title.isEmpty()) return refusal(422, "title_required");
    }
    if (body.contains("description")) next.description = QString::fromStdString(body["description"].get<std::string>());
    if (body.contains("priority")) {
        const QString p = QString::fromStdString(body["priority"].get<std::string>());
        // Both names lead to index 0; the flag below tells them apart. Setting it with each
        // priority change also clears it when an urgent task becomes "normal".
        if (p == u"urgent" || p == u"high") next.priority = 0;
        else if (p == u"normal") next.priority = 1;
        else if (p == u"low") next.priority = 2;
        else return refusal(422, "invalid_priority");
        next.urgent = p == u"urgent";
    }
    if (body.contains("due_at")) {
        const QString due = QString::fromStdString(body["due_at"].get<std::string>()).trimmed();
        // An empty text removes the due date, while a missing "due_at" leaves it alone.
        if (due.isEmpty()) {
            next.dueIn.reset();
        } else {
            // With "T" turned into a space one format reads both shapes that dueText sends.
            // Seconds are required: a text ending in "18:00" is refused, "18:00:00" is accepted.
            const QDateTime at = QDateTime::fromString(QString(due).replace(QLatin1Char('T'), QLatin1Char(' ')), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!at.isValid()) return refusal(422, "invalid_due_at");
            // Back to an offset from today(): a date two days ahead is stored as 2, yesterday as
            // -1.
            next.dueIn = int(today().daysTo(at.date()));
            next.dueTime = at.time().toString(QStringLiteral("HH:mm:ss"));
        }
    }
    if (body.contains("assigned_user_id")) {
        // Text or null in place of a number becomes 0, which is nobody. So this form can pass a
        // task on but not leave it unassigned, and "Former staff" (id 0) is refused too.
        const int id = body["assigned_user_id"].is_number() ? body["assigned_user_id"].get<int>() : 0;
        if (!person(id)) return refusal(422, "invalid_assignee");
        next.assignee = id;
    }
    next.updatedAt = nowStamp();
    *t = next;
    const Person *a = person(t->assignee);
    // The names differ from those of the form (dueAt, priorityKey), and the date comes with a
    // space even for tasks whose form gave a "T".
    return FakeResponse::json({{"ok", true},
                               {"task", {{"title", t->title.toStdString()}, {"description", t->description.toStdString()},
                                         {"priorityKey", editPriority(*t).toStdString()}, {"dueAt", dueText(*t, false).toStdString()},
                                         {"assignedUserName", a ? a->name : ""}, {"updatedAt", t->updatedAt.toStdString()},
                                         {"assignedUserId", t->assignee}}}});
}

// The board's view of a task, with labels and colours already looked up so that the client need
// not know the catalogues.
Json taskJson(const Task &t) {
    const Person *a = person(t.assignee);
    const Person *c = person(t.creator);
    const Priority &p = kPriorities[size_t(t.priority)];
    const Status &s = kStatuses[size_t(t.status)];
    Json participants = Json::array();
    for (int id : t.participants)
        if (const Person *pp = person(id)) participants.push_back({{"id", pp->id}, {"name", pp->name}, {"photo", ""}, {"department", pp->department}});
    // can_complete says that the task is still open and complete_blocked that its source must
    // finish it: linked task 1005 has both true. An unassigned task sends id 0 and empty names.
    Json j = {{"id", t.id},
              {"title", t.title.toStdString()},
              {"description", t.description.toStdString()},
              {"status", s.key},
              {"status_label", s.label},
              {"status_accent", s.accent},
              {"status_surface", s.surface},
              {"priority", p.key},
              {"priority_label", p.label},
              {"priority_accent", p.accent},
              {"priority_surface", p.surface},
              {"bucket", bucketOf(t).toStdString()},
              {"due_label", t.dueIn ? dueDate(t).toString(QStringLiteral("dd MMM yyyy")).toStdString() : ""},
              {"due_at", t.dueIn ? (dueDate(t).toString(Qt::ISODate) + QStringLiteral(" 18:00:00")).toStdString() : ""},
              {"start_at", t.startIn ? (today().addDays(*t.startIn).toString(Qt::ISODate) + QStringLiteral(" 09:00:00")).toStdString() : ""},
              {"created_label", today().addDays(-t.createdAgo).toString(QStringLiteral("dd MMM")).toStdString()},
              {"created_by_name", c ? c->name : ""},
              {"created_by_photo", ""},
              {"assigned_user_id", a ? a->id : 0},
              {"assigned_name", a ? a->name : ""},
              {"assigned_photo", ""},
              {"web_url", QStringLiteral("https://revave.example/tasks/%1").arg(t.id).toStdString()},
              {"source_url", blockedAtSource(t) ? QStringLiteral("https://revave.example/quotes/%1").arg(t.id).toStdString() : ""},
              {"source_label", blockedAtSource(t) ? "Quote" : ""},
              {"complete_blocked", blockedAtSource(t)},
              {"complete_block_message", blockedAtSource(t) ? "This task completes when its quote is approved." : ""},
              {"can_complete", t.status != 3},
              {"scope", t.personal ? "personal" : "official"},
              {"scope_label", ""},
              {"archived", t.archived},
              {"participants", participants}};
    return j;
}

// Membership of a tab before further filters. "team" and "departments" hold the same tasks as
// "official"; board() narrows them by person or department. An unknown or empty tab lets
// everything through.
bool inTab(const Task &t, const QString &tab, int me) {
    if (tab == u"mine") return t.assignee == me || t.participants.contains(me);
    if (tab == u"personal") return t.personal && (t.assignee == me || t.creator == me);
    if (tab == u"official") return !t.personal;
    if (tab == u"team" || tab == u"departments") return !t.personal;
    return true;
}

// An undated task passes with "all" or no period and fails with the rest, as it belongs to no day,
// week or month.
bool inPeriod(const Task &t, const QString &period) {
    if (period == u"all" || period.isEmpty()) return true;
    if (!t.dueIn) return false;
    if (period == u"daily") return *t.dueIn == 0;
    if (period == u"weekly") {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday. On a Wednesday (3) this goes back 2
        // days, on a Sunday 6, so the week starts on Monday and ends before the next one.
        const QDate day = dueDate(t), monday = today().addDays(1 - today().dayOfWeek());
        return day >= monday && day < monday.addDays(7);
    }
    // The year is compared too, otherwise a task due in the same month of another year would
    // count.
    if (period == u"monthly") return dueDate(t).month() == today().month() && dueDate(t).year() == today().year();
    return true;
}

// Everything but the tab and the status, which the counts and KPIs look past.
bool matches(const Task &t, const RecordedRequest &r, bool withDue) {
    if (!inPeriod(t, r.queryValue(QStringLiteral("period")))) return false;
    const QString priority = r.queryValue(QStringLiteral("priority"));
    if (!priority.isEmpty() && priority != QLatin1String(kPriorities[size_t(t.priority)].key)) return false;
    // `withDue` lets board() ask twice: without the due filter for the KPIs, with it for the list.
    // The KPI numbers so stay put while the user switches between due buckets.
    const QString due = r.queryValue(QStringLiteral("due_bucket"));
    if (withDue && !due.isEmpty() && due != dueBucketOf(t)) return false;
    const QString archive = r.queryValue(QStringLiteral("archive"));
    // Archived tasks are hidden by default. "only" turns that round, and another value shows both
    // kinds.
    if ((archive.isEmpty() || archive == u"hide") && t.archived) return false;
    if (archive == u"only" && !t.archived) return false;
    const QString q = r.queryValue(QStringLiteral("q")).trimmed();
    if (!q.isEmpty()) {
        const Person *a = person(t.assignee);
        // A search looks through the title, the assignee's name and the department key, so "sales"
        // finds the tasks of that department. The description is not searched.
        const QString hay = t.title + QLatin1Char(' ') + (a ? QString::fromLatin1(a->name) + QLatin1Char(' ') + QLatin1String(a->department) : QString());
        if (!hay.contains(q, Qt::CaseInsensitive)) return false;
    }
    return true;
}

// No status means open, which leaves out done tasks; they appear with "all" or "done".
bool statusMatches(const Task &t, const QString &status) {
    if (status == u"all") return true;
    if (status == u"open" || status.isEmpty()) return t.status != 3;
    return status == QLatin1String(kStatuses[size_t(t.status)].key);
}

// The server names a card's source in the asker's language, as the real one does.
Json boardLabels(const QString &lang) {
    const char *source = lang == u"pt" ? "Origem" : (lang == u"jp" || lang == u"ja") ? "元" : "Source";
    return {{"tasks_source_label", source}};
}

// One pass over the tasks fills the list, the KPIs and the kanban columns; the tab and department
// counts come from passes of their own that ignore the request's filters.
Json board(const RecordedRequest &r, int me) {
    const QString tab = r.queryValue(QStringLiteral("tab"));
    const QString status = r.queryValue(QStringLiteral("status"));
    // A missing or unreadable number gives 0, which counts as no person chosen.
    const qint64 who = r.queryValue(QStringLiteral("assigned_user_id")).toLongLong();
    const QString department = r.queryValue(QStringLiteral("department"));
    // Tab, person and department: the limits that hold for the KPIs as well as for the list. An
    // unassigned task has no department and drops out once one is chosen.
    auto scoped = [&](const Task &t) {
        if (!inTab(t, tab, me)) return false;
        if (tab == u"team" && who > 0 && t.assignee != who) return false;
        if (tab == u"departments" && !department.isEmpty()) {
            const Person *a = person(t.assignee);
            if (!a || department != QLatin1String(a->department)) return false;
        }
        return true;
    };
    Json list = Json::array();
    Json kpi = {{"total", 0}, {"overdue", 0}, {"today", 0}, {"next7", 0}, {"done_month", 0}};
    std::map<int, Json> columns;
    for (const Task &t : tasks()) {
        if (!scoped(t) || !matches(t, r, false)) continue;
        const QString due = dueBucketOf(t);
        if (t.status == 3) {
            // No finishing date is stored, so one is made up at a third of the task's age: 1056
            // was created 9 days ago and counts as done 3 days ago. Early in a month that may fall
            // into the previous one and is then not counted.
            if (today().addDays(-t.createdAgo / 3).month() == today().month()) kpi["done_month"] = kpi["done_month"].get<int>() + 1;
        } else if (due == u"overdue" || due == u"today" || due == u"next7") {
            kpi[due.toStdString()] = kpi[due.toStdString()].get<int>() + 1;
        }
        // The status and due filters come after the KPIs on purpose. What passes them is listed
        // and makes up "total", the one KPI that follows the list.
        if (!statusMatches(t, status) || !matches(t, r, true)) continue;
        list.push_back(taskJson(t));
        kpi["total"] = kpi["total"].get<int>() + 1;
        // Unassigned tasks are in the list but have no kanban column.
        if (t.assignee) {
            Json &column = columns[t.assignee];
            // The lookup has just created a null value for a person met for the first time, so the
            // column's header is filled in once, before its first card.
            if (column.is_null()) {
                const Person *a = person(t.assignee);
                column = {{"user_id", a->id}, {"name", a->name}, {"photo", ""}, {"overdue", 0}, {"color", "#0A58CA"}, {"items", Json::array()}};
            }
            column["items"].push_back({{"id", t.id}, {"secondary", false}});
            // bucketOf and not dueBucketOf, so a done task with a past date does not count as
            // overdue in its column.
            if (bucketOf(t) == u"overdue") column["overdue"] = column["overdue"].get<int>() + 1;
        }
    }
    Json counts = Json::object();
    for (const char *key : {"mine", "personal", "official", "team", "departments"}) {
        int n = 0;
        for (const Task &t : tasks())
            if (inTab(t, QString::fromLatin1(key), me) && t.status != 3 && !t.archived) ++n;
        counts[key] = n;
    }
    counts["recurring"] = 3;
    Json departments = Json::array();
    for (const auto &[key, label] : kDepartments) {
        int n = 0;
        for (const Task &t : tasks())
            if (const Person *a = person(t.assignee); a && QLatin1String(a->department) == QLatin1String(key) && t.status != 3) ++n;
        departments.push_back({{"key", key}, {"label", label}, {"count", n}});
    }
    Json people = Json::array();
    for (const Person &p : kTaskPeople)
        people.push_back({{"id", p.id}, {"name", p.name}, {"photo", ""}, {"department", p.department}});
    Json statuses = Json::array(), priorities = Json::array(), kanban = Json::array();
    for (const Status &s : kStatuses) statuses.push_back({{"key", s.key}, {"label", s.label}});
    for (const Priority &p : kPriorities) priorities.push_back({{"key", p.key}, {"label", p.label}});
    // The map is ordered by user id, so the columns keep their order whichever task comes first.
    for (auto &[id, column] : columns) kanban.push_back(column);
    // The month asked for is sent back unchanged; without one it is the month of today().
    const QString cron = r.queryValue(QStringLiteral("cron_month"));
    return {{"ok", true},
            {"tasks", list},
            {"kanban", kanban},
            {"people", people},
            {"labels", boardLabels(r.queryValue(QStringLiteral("ui_lang")))},
            {"status_catalog", statuses},
            {"priority_catalog", priorities},
            {"departments", departments},
            {"kpi", kpi},
            {"counts", counts},
            {"caps", {{"edit", true}, {"kanban", true}, {"create", true}}},
            {"web_url", "https://revave.example/tasks"},
            {"cron_month", (cron.isEmpty() ? today().toString(QStringLiteral("yyyy-MM")) : cron).toStdString()},
            {"today", today().toString(Qt::ISODate).toStdString()}};
}

// Both ends of the range are included. Done and archived tasks appear too, the done ones marked
// isClosed, and undated tasks have no day to stand on.
Json calendarEvents(const QDate &from, const QDate &to) {
    Json events = Json::array();
    for (const Task &t : tasks()) {
        if (!t.dueIn) continue;
        const QDate day = dueDate(t);
        if (day < from || day > to) continue;
        const Person *a = person(t.assignee);
        const QString key = day.toString(Qt::ISODate);
        events.push_back({{"id", QStringLiteral("task-%1").arg(t.id).toStdString()},
                          {"title", t.title.toStdString()},
                          {"calendarType", "task"},
                          {"typeLabel", "Task"},
                          {"source", "task"},
                          {"sourceId", t.id},
                          {"dateKey", key.toStdString()},
                          {"startAt", (key + QStringLiteral(" 09:00:00")).toStdString()},
                          {"endAt", (key + QStringLiteral(" 18:00:00")).toStdString()},
                          {"timeLabel", "09:00"},
                          {"time", "09:00 - 18:00"},
                          {"isClosed", t.status == 3},
                          {"assignedUserName", a ? a->name : ""},
                          {"view_url", QStringLiteral("https://revave.example/tasks/%1").arg(t.id).toStdString()},
                          {"accent", kPriorities[size_t(t.priority)].accent},
                          {"statusLabel", kStatuses[size_t(t.status)].label}});
    }
    // The calendar's own items follow the tasks. They are given today() so that both halves agree
    // on the day after setToday.
    for (const Json &item : demoCalendarItems(from, to, today())) events.push_back(item);
    return events;
}

Json calendar(const QDate &from, const QDate &to) {
    return {{"ok", true},
            {"events", calendarEvents(from, to)},
            {"sources", demoCalendarSources()},
            {"labels", Json::object()},
            {"open_weekdays", Json::array({1, 2, 3, 4, 5})},
            {"holidays", demoCalendarHolidays(from, to)},
            {"caps", {{"create", true}}},
            {"web_url", "https://revave.example/calendar"}};
}

Json seedRules() {
    return Json::array({{{"id", 1}, {"title", "Weekly sales report"}, {"frequency_label", "Every Monday"}, {"run_time", "09:00"}, {"assigned_name", "Aiko Tanaka"}, {"next_run_at", ""}, {"active", true}},
                        {{"id", 2}, {"title", "Month-end closing"}, {"frequency_label", "Monthly, last day"}, {"run_time", "17:00"}, {"assigned_name", "Daichi Sato"}, {"next_run_at", ""}, {"active", true}},
                        {{"id", 3}, {"title", "Backup check"}, {"frequency_label", "Every day"}, {"run_time", "08:00"}, {"assigned_name", "Bruno Costa"}, {"next_run_at", ""}, {"active", false}}});
}

// createTask appends a rule here when the new task repeats; reset() goes back to the seeded three.
Json &ruleList() {
    static Json all = seedRules();
    return all;
}

Json rules() { return {{"ok", true}, {"rules", ruleList()}}; }

// ---- task creation: the form description and the multipart creation

bool refuseCreate = false;

// Value and label of each choice. createForm offers them, and createTask uses the same table to
// turn the posted value into the rule's label.
const char *const kRecurrences[][2] = {{"none", "Does not repeat"}, {"daily", "Every day"}, {"weekly", "Every week"}, {"monthly", "Every month"}};

// Describes the creation form: its choices, defaults and texts. The value of each status and
// priority is the key that createTask reads back. The default start has no seconds, the shape that
// createTask expects for its times.
Json createForm(const QString &scope) {
    Json assignees = Json::array();
    for (const Person &p : kTaskPeople) assignees.push_back({{"id", p.id}, {"name", p.name}, {"sub", p.department}, {"photo", ""}});
    assignees.push_back({{"id", 0}, {"name", "Former staff"}, {"sub", ""}, {"photo", ""}});
    Json statuses = Json::array(), priorities = Json::array(), departments = Json::array(), recurrences = Json::array();
    for (const Status &st : kStatuses) statuses.push_back({{"value", st.key}, {"label", st.label}, {"color", st.accent}});
    for (const Priority &pr : kPriorities) priorities.push_back({{"value", pr.key}, {"label", pr.label}, {"color", pr.accent}});
    for (const auto &[key, label] : kDepartments) departments.push_back(label);
    for (const auto &r : kRecurrences) recurrences.push_back({{"value", r[0]}, {"label", r[1]}});
    return {{"ok", true},
            {"title", ""},
            {"labels", {{"estimated_placeholder", "e.g. 90"}, {"estimated_help", "Minutes you expect the task to take."},
                        {"optional", "Optional"}, {"secondary_help", "They follow the task and may complete it."}}},
            {"scopes", Json::array({{{"value", "official"}, {"label", "Official"}, {"color", "#0A58CA"}, {"help", "Shared with the people you assign."}},
                                    {{"value", "personal"}, {"label", "Personal"}, {"color", "#7C3AED"}, {"help", "Only you see personal tasks."}}})},
            {"statuses", statuses},
            {"priorities", priorities},
            {"departments", departments},
            {"recurrences", recurrences},
            {"assignees", assignees},
            {"defaults", {{"status", "todo"}, {"priority", "medium"}, {"start_at", (today().toString(Qt::ISODate) + QStringLiteral("T09:00")).toStdString()}}},
            {"task_scope", scope.toStdString()}};
}

// Finds the first text field of that name in the multipart body and skips parts with a file name.
// A missing field and an empty one look the same to the caller.
QString createPart(const RecordedRequest &r, const char *name) {
    for (const auto &part : r.parts)
        if (part.fileName.isEmpty() && part.name == QLatin1String(name)) return QString::fromUtf8(part.bytes);
    return {};
}

// Reads just the first ten characters, the date, and ignores the time after it. Empty or
// unreadable text gives none, so the task is left without that date.
std::optional<int> daysFromToday(const QString &moment) {
    const QDate day = QDate::fromString(moment.left(10), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return int(today().daysTo(day));
}

FakeResponse createTask(const RecordedRequest &r, int me) {
    const QString title = createPart(r, "title").trimmed();
    if (title.isEmpty()) return FakeResponse::json({{"ok", false}, {"error", "title_required"}, {"message", "The title is required."}}, 422);
    const QString start = createPart(r, "start_at"), due = createPart(r, "due_at");
    // ISO dates sort as text, so comparing the strings is enough when both have the same shape;
    // equal moments pass. The switch borrows this refusal, but a missing title is reported before
    // it.
    if (refuseCreate || (!start.isEmpty() && !due.isEmpty() && due < start))
        return FakeResponse::json({{"ok", false}, {"error", "invalid_due_at"}, {"field", "due_at"},
                                   {"message", "The due date must come after the start."}}, 422);
    Task t;
    int top = 1000;
    for (const Task &x : tasks()) top = std::max(top, x.id);
    // One above the highest id in use, so the first created task after a seed is 1061.
    t.id = top + 1;
    t.title = title;
    t.description = createPart(r, "description");
    const bool personal = createPart(r, "task_scope") == u"personal";
    t.personal = personal;
    // A personal task goes to its creator whatever assignee was posted. For an official one an
    // empty field reads as 0, nobody.
    t.assignee = personal ? me : createPart(r, "assigned_user_id").toInt();
    t.creator = me;
    const QString priority = createPart(r, "priority");
    t.priority = priority == u"high" ? 0 : priority == u"low" ? 2 : 1;
    const QString status = createPart(r, "status");
    t.status = status == u"doing" ? 1 : status == u"review" ? 2 : status == u"done" ? 3 : 0;
    t.dueIn = daysFromToday(due);
    // Sixteen characters are a date, "T" and HH:mm. From a text ending in "T14:30" this takes
    // "14:30" and stores "14:30:00"; a bare date keeps 18:00:00.
    if (due.size() >= 16) t.dueTime = due.mid(11, 5) + QStringLiteral(":00");
    t.startIn = daysFromToday(start);
    t.createdAgo = 0;
    t.personal = personal;
    t.archived = false;
    for (const QString &id : createPart(r, "secondary_user_ids").split(QLatin1Char(','), Qt::SkipEmptyParts)) t.participants << id.toInt();
    // Put at the front so that the new task is the first one in the board's list.
    tasks().insert(tasks().begin(), t);
    // Attachments are counted for the message and not stored.
    int files = 0;
    for (const auto &part : r.parts)
        if (part.name == u"task_attachments[]" && !part.fileName.isEmpty()) ++files;
    const QString recurrence = createPart(r, "recurrence_frequency");
    if (!recurrence.isEmpty() && recurrence != u"none") {
        // A value outside the table is shown as it was sent.
        QString label = recurrence;
        for (const auto &rr : kRecurrences)
            if (recurrence == QLatin1String(rr[0])) label = QLatin1String(rr[1]);
        const Person *who = person(t.assignee);
        // The new rule is numbered by the length of the list, 4 after the seeded three, and takes
        // the task's start as its next run.
        ruleList().push_back({{"id", int(ruleList().size()) + 1}, {"title", title.toStdString()}, {"frequency_label", label.toStdString()},
                              {"run_time", createPart(r, "recurrence_time").toStdString()}, {"assigned_name", who ? who->name : ""},
                              {"next_run_at", start.isEmpty() ? "" : QString(start).replace(QLatin1Char('T'), QLatin1Char(' ')).toStdString()},
                              {"active", true}});
    }
    const QString message = files > 0 ? QStringLiteral("Task #%1 created with %2 file(s).").arg(t.id).arg(files)
                                       : QStringLiteral("Task #%1 created.").arg(t.id);
    return FakeResponse::json({{"ok", true}, {"task_id", t.id}, {"message", message.toStdString()}});
}

// Hands a task to another person for the board's "reassign" action. An unknown person ends in the
// same 404 as an unknown task, and nothing is changed in either case.
FakeResponse reassign(const RecordedRequest &r) {
    const Json body = r.json.value_or(Json::object());
    const qint64 taskId = body.value("task_id", Json(0)).is_number_integer() ? body["task_id"].get<qint64>() : 0;
    const qint64 to = body.value("assigned_user_id", Json(0)).is_number_integer() ? body["assigned_user_id"].get<qint64>() : 0;
    const Person *p = person(int(to));
    for (Task &t : tasks())
        if (t.id == taskId && p) {
            t.assignee = p->id;
            return FakeResponse::json({{"ok", true}, {"message", QStringLiteral("Task given to %1.").arg(QLatin1String(p->name)).toStdString()}});
        }
    return FakeResponse::json({{"ok", false}, {"error", "task_not_found"}, {"message", "Task not found."}}, 404);
}

} // namespace

void DemoTasks::addOptions(QCommandLineParser &cli) {
    cli.addOption(QCommandLineOption(QStringLiteral("work-mode"),
                                     QStringLiteral("How the task board answers: normal, slow, fail, deny or drop "
                                                    "(GET /demo/work_mode?mode=normal ends it)."),
                                     QStringLiteral("mode"), QStringLiteral("normal")));
}

namespace {
// None for an unknown name, so each caller decides: the command line falls back to normal, the
// /demo/work_mode switch answers 400.
std::optional<DemoTasks::Mode> modeNamed(const QString &name) {
    if (name == u"normal") return DemoTasks::Mode::normal;
    if (name == u"slow") return DemoTasks::Mode::slow;
    if (name == u"fail") return DemoTasks::Mode::fail;
    if (name == u"deny") return DemoTasks::Mode::deny;
    if (name == u"drop") return DemoTasks::Mode::drop;
    return std::nullopt;
}
} // namespace

void DemoTasks::applyOptions(const QCommandLineParser &cli) {
    setMode(modeNamed(cli.value(QStringLiteral("work-mode"))).value_or(Mode::normal));
}
void DemoTasks::setMode(Mode m) { workMode = m; }
DemoTasks::Mode DemoTasks::mode() { return workMode; }
// Tasks follow at once because they store offsets. Comments already seeded keep their dates, so
// call reset() after this when they should match the new day.
void DemoTasks::setToday(const QDate &day) { today() = day; }
// Brings back the seeded tasks, comments and rules and lets edits and creation through again. The
// day and the work mode stay as they are.
void DemoTasks::reset() {
    tasks() = seed();
    comments() = seedComments();
    refuseEdits = false;
    refuseCreate = false;
    ruleList() = seedRules();
}

// The board's tasks in the shape of the chat engine's records, built anew on each call. Archived
// ones are left out, done ones are not.
Json DemoTasks::engineTasks() {
    Json list = Json::array();
    for (const Task &t : tasks())
        if (!t.archived) list.push_back(engineJson(t));
    return list;
}

// None means that the request is not for the task demo. The order matters: switches first, then
// status changes, sign-in, the single-task paths, and the work mode last.
std::optional<FakeResponse> DemoTasks::answer(const RecordedRequest &r) {
    if (r.path == u"/demo/work_mode") {
        const auto m = modeNamed(r.queryValue(QStringLiteral("mode")));
        if (!m) return FakeResponse::json({{"ok", false}, {"error", "unknown_mode"}}, 400);
        setMode(*m);
        return FakeResponse::json({{"ok", true}});
    }
    if (r.path == u"/demo/task_status_mode") {
        // "refuse" turns the switch on; another value or none turns it off. The two switches below
        // work the same way.
        refuseStatus = r.queryValue(QStringLiteral("mode")) == u"refuse";
        return FakeResponse::json({{"ok", true}});
    }
    if (r.path == u"/demo/task_create_mode") {
        refuseCreate = r.queryValue(QStringLiteral("mode")) == u"refuse";
        return FakeResponse::json({{"ok", true}});
    }
    if (r.path == u"/demo/task_edit_mode") {
        refuseEdits = r.queryValue(QStringLiteral("mode")) == u"refuse";
        return FakeResponse::json({{"ok", true}});
    }
    // Has to come before the path test: "/api/tasks.php" is accepted there for GET alone, so a
    // posted status change would leave without an answer.
    if (auto change = statusChange(r)) return change;
    const bool comment = r.path == u"/api/mobile/task_comment.php", edit = r.path == u"/api/mobile/task_edit.php";
    const bool single = r.method == u"GET" && r.path == u"/api/tasks.php";
    const bool create = r.path == u"/api/mobile/revave/v1/task_create.php";
    if (r.path != u"/api/mobile/zelto_work.php" && !comment && !edit && !single && !create) return std::nullopt;
    const QByteArray auth = r.header("Authorization");
    // "Bearer " is seven characters long, so a header of that length carries no token and gets a
    // 401. The token's value is not compared with anything.
    if (!auth.startsWith("Bearer ") || auth.size() <= 7) return FakeResponse::json({{"ok", false}, {"error", "unauthorized"}}, 401);
    if (comment) return commentsAnswer(r);
    // One path serves both steps: POST creates the task for the demo user (id 1), other methods
    // get the form's description.
    if (create) return r.method == u"POST" ? createTask(r, 1) : FakeResponse::json(createForm(r.queryValue(QStringLiteral("task_scope"))));
    if (edit) return editAnswer(r);
    if (single) {
        const Task *t = taskById(r.queryValue(QStringLiteral("id")).toInt());
        if (!t) return refusal(404, "task_not_found");
        return FakeResponse::json({{"ok", true}, {"task", engineJson(*t)}});
    }
    // Fail, deny and drop answer before the action is read, so they hit the board, the calendar
    // and the rules alike. Slow and normal go on below.
    switch (workMode) {
    case Mode::fail: return FakeResponse::json({{"ok", false}, {"error", "server_error"}, {"message", "The board is not available right now."}}, 500);
    case Mode::deny: return FakeResponse::json({{"ok", false}, {"error", "forbidden"}, {"message", "You cannot see this board."}}, 403);
    case Mode::drop: {
        FakeResponse dropped;
        dropped.dropConnection = true;
        return dropped;
    }
    default: break;
    }
    // Slow mode still gives the right answer, 2.5 seconds late; unknown actions are delayed as
    // well.
    const std::chrono::milliseconds delay{workMode == Mode::slow ? 2500 : 0};
    // A POST with a JSON body names its action there; otherwise it is taken from the query, also
    // for a POST without JSON.
    const QString action = r.method == u"POST" && r.json ? QString::fromStdString(r.json->value("action", std::string())) :
                                                         r.queryValue(QStringLiteral("action"));
    FakeResponse out;
    if (action == u"tasks") out = FakeResponse::json(board(r, 1));
    else if (action == u"calendar")
        out = FakeResponse::json(calendar(QDate::fromString(r.queryValue(QStringLiteral("from")), Qt::ISODate),
                                          QDate::fromString(r.queryValue(QStringLiteral("to")), Qt::ISODate)));
    else if (action == u"calendar_year") {
        const int year = r.queryValue(QStringLiteral("year")).toInt();
        // Fetched once and used twice, so the year's counts are made from the very events sent
        // with them.
        const Json events = calendarEvents(QDate(year, 1, 1), QDate(year, 12, 31));
        out = FakeResponse::json({{"ok", true},
                                  {"year", year},
                                  {"events", events},
                                  {"holidays", demoCalendarHolidays(QDate(year, 1, 1), QDate(year, 12, 31))},
                                  {"counts", demoCalendarCounts(events)}});
    } else if (action == u"recurring") out = FakeResponse::json(rules());
    else if (action == u"reassign" && r.method == u"POST") out = reassign(r);
    else out = FakeResponse::json({{"ok", false}, {"error", "unknown_action"}}, 400);
    out.delay = delay;
    return out;
}

} // namespace devserver
