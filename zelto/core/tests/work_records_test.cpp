/*
 * Pins down how task and event records are read from loosely shaped JSON and written back. Each
 * row feeds one small object to fromJson and compares one field, through describe for most fields.
 * The two record types share the way a value is picked among several key names, but not the lists
 * of names, so the tables must be read side by side. The round trips then check that what toJson
 * writes is read back as the same record.
 */
#include "zelto/core/models/calendar_event.h"
#include "zelto/core/models/task_item.h"

#include "zelto/core/tests/record_describe.h"

#include <gtest/gtest.h>

namespace {

using zelto::CalendarEvent;
using zelto::Json;
using zelto::TaskItem;
using record_test::describe;
using record_test::keysOf;

// The expected value is Json so that its type counts too: a record id is the text "5", a user id
// the number 4, and a user id that could not be read is null.
struct RecordRow {
    const char *json;
    const char *field;
    Json expected;
};

// For each field the names are tried in the reader's own order, whatever their order in the JSON.
// Null, the empty text and the text "null" are skipped, while 0 and a blank count as values. With
// title null and name empty, "task" is the first usable name and gives "T".
TEST(TaskItem, PickRuleAndAliases) {
    // For user ids the name is picked first and the value parsed after, with no way back: "abc" is
    // picked, fails to parse and gives null, although owner_user_id holds 4. An empty text is
    // skipped and so does reach the 4. Text may have blanks around it, a hex form or a minus sign,
    // but the JSON number 5.0 is not taken as an integer.
    const RecordRow rows[] = {
        {R"({"id": 5, "task_id": 6})", "id", "5"},
        {R"({"id": "", "task_id": 0})", "id", "0"},
        {R"({"id": "null", "task_id": "t9"})", "id", "t9"},
        {R"({"title": "Call the client"})", "id", "task-0-Call the client"},
        {R"({"title": "", "name": "Report"})", "title", "Report"},
        {R"({"title": null, "name": "", "task": "T", "subject": "S"})", "title", "T"},
        {R"({"subject": "S"})", "title", "S"},
        {R"({"title": " "})", "title", " "},  // blanks count as text
        {R"({"details": "d", "body": "b"})", "description", "d"},
        {R"({"subtitle": "s"})", "description", "s"},
        {R"({"location": "Room 1"})", "description", ""},
        {R"({"statusKey": "done"})", "status", "DONE"},
        {R"({"status": "", "column": "doing"})", "status", "DOING"},
        {R"({"dueAt": "2024-05-01", "deadline": "x"})", "dueDate", "2024-05-01"},
        {R"({"link": "l", "url": "u"})", "siteUrl", "u"},
        {R"({"priority": "high", "priority_key": "p2"})", "priority", "p2"},
        {R"({"calendarType": "c", "kind": "k"})", "kind", "k"},
        {R"({"owner_name": "o", "assigned_user_name": "a"})", "assignedUserName", "a"},
        {R"({"start_at": "s", "startAt": "S"})", "startAt", "S"},
        {R"({"updated_at": 1714550400})", "updatedAt", "1714550400"},
        {R"({"assigned_user_id": "abc", "owner_user_id": 4})", "assignedUserId", nullptr},
        {R"({"assigned_user_id": "", "owner_user_id": 4})", "assignedUserId", 4},
        {R"({"assignedUserId": " 12 "})", "assignedUserId", 12},
        {R"({"assignedUserId": "0x1F"})", "assignedUserId", 31},
        {R"({"assignedUserId": 5.0})", "assignedUserId", nullptr},
        {R"({"assignedUserId": "null", "owner_user_id": "-3"})", "assignedUserId", -3},
        {R"({"author_id": 8})", "createdByUserId", 8},
        {R"({"created_by": 7, "author_id": 8})", "createdByUserId", 7},
        {R"({"owner_user_id": 8})", "createdByUserId", nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(describe(TaskItem::fromJson(Json::parse(r.json)))[r.field], r.expected) << r.field;
    }
    // The second argument goes into the id made up for a record without one, so two untitled or
    // equally titled tasks at different positions get different ids.
    EXPECT_EQ(TaskItem::fromJson(Json::parse(R"({"title": "Call the client"})"), 3).id,
              QStringLiteral("task-3-Call the client"));
    EXPECT_EQ(TaskItem::fromJson(Json::object(), 2).id, QStringLiteral("task-2-"));
}

TEST(TaskItem, NormalizeStatus) {
    const std::pair<const char *, const char *> rows[] = {
        {"done", "DONE"},           {"Completed", "DONE"},     {"complete", "DONE"},   {"concluida", "DONE"},
        {"Concluída", "TODO"},      {"concluded", "DONE"},     {"CLOSED", "DONE"},     {"resolved", "DONE"},
        {"finished", "DONE"},       {" done", "TODO"},         {"doing", "DOING"},     {"In Progress", "DOING"},
        {"in_progress", "DOING"},   {"ongoing", "DOING"},      {"andamento", "DOING"}, {"progress", "DOING"},
        {"InProgress", "DOING"},    {"in-progress", "TODO"},   {"todo", "TODO"},       {"", "TODO"},
        {"DONE", "DONE"},           {"DOING", "DOING"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(TaskItem::normalizeStatus(QString::fromUtf8(in)), QString::fromLatin1(out)) << in;
}

TEST(TaskItem, ToJsonOrderAndRoundTrip) {
    const TaskItem t = TaskItem::fromJson(Json::parse(R"({"task_id": 12, "name": "Quote", "body": "b",
        "state": "Finished", "deadline": "2024-05-03", "view_url": "https://bo/t/12", "priorityKey": "high",
        "itemKind": "task", "owner_name": "Rui", "start_at": "2024-05-01", "updatedAt": "2024-05-02",
        "owner_user_id": "4", "created_by": 2, "extra": true})"));
    const Json j = t.toJson();
    // The keys are compared as a list, so their order is part of the check, and the input's
    // "extra" must not show up.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "description", "status", "due_date", "site_url",
                                                    "priority", "kind", "assigned_user_id", "assigned_user_name",
                                                    "created_by_user_id", "start_at", "updated_at"}));
    EXPECT_EQ(j["status"], "DONE");
    // The text "4" came in under owner_user_id and leaves as a number under the name that toJson
    // uses.
    EXPECT_EQ(j["assigned_user_id"], 4);
    EXPECT_EQ(describe(TaskItem::fromJson(j)), describe(t));
    // An unknown creator is written as null; the key is not left out.
    EXPECT_TRUE(TaskItem::fromJson(Json::object()).toJson()["created_by_user_id"].is_null());
}

TEST(CalendarEvent, PickRuleAndAliases) {
    // Names that mean one thing for a task can mean another here: "subtitle" is the assigned
    // person, ahead of owner_name, and owner_user_id also names the creator, while author_id does
    // not. The place stands in for a missing description. For isMine a plain false is a value and
    // stops the search, null does not, and of the texts "1" counts as true but "yes" does not.
    const RecordRow rows[] = {
        {R"({"event_id": 9})", "id", "9"},
        {R"({"title": "Visit"})", "id", "event-0-Visit"},
        {R"({"task": "T"})", "title", ""},  // events have no "task" alias
        {R"({"name": "N", "subject": "S"})", "title", "N"},
        {R"({"location": "Room 1"})", "description", "Room 1"},
        {R"({"place": "Room 1"})", "description", "Room 1"},  // so that the written event reads back the same
        {R"({"body": "", "local": "Room 1", "location": "Hall"})", "description", "Hall"},
        {R"({"details": "Bring the contract", "location": "Hall"})", "description", "Bring the contract"},
        {R"({"subtitle": "Rui"})", "assignedUserName", "Rui"},
        {R"({"subtitle": "Rui", "owner_name": "Ana"})", "assignedUserName", "Rui"},
        {R"({"event_time": "09:30", "hour": "9"})", "time", "09:30"},
        {R"({"startAt": "2024-05-01T09:30:00"})", "time", ""},
        {R"({"place": "P", "local": "L"})", "location", "P"},
        {R"({"type": "meeting", "calendarType": "visit"})", "typeLabel", "visit"},
        {R"({"is_mine": false, "mine": true})", "isMine", false},
        {R"({"isMine": null, "mine": "1"})", "isMine", true},
        {R"({"related_to_me": "1"})", "isMine", true},
        {R"({"related_to_me": "yes"})", "isMine", false},
        {R"({})", "isMine", false},
        {R"({"owner_user_id": 8})", "createdByUserId", 8},
        {R"({"author_id": 8})", "createdByUserId", nullptr},
        {R"({"assigned_user_id": "abc", "owner_user_id": 4})", "assignedUserId", nullptr},
        {R"({"assigned_user_id": "", "owner_user_id": 4})", "assignedUserId", 4},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(describe(CalendarEvent::fromJson(Json::parse(r.json)))[r.field], r.expected) << r.field;
    }
}

TEST(CalendarEvent, DayKey) {
    // The cut of "startAt" fits a rule of length, not a check for a date: "2024-5-1" has 8
    // characters and is passed over for "date", while 1714550400 written as text has exactly 10
    // and becomes the key. The other names are taken whole, as "2024-05-09 extra" shows.
    const std::pair<const char *, const char *> rows[] = {
        {R"({"dateKey": "2024-05-02", "startAt": "2024-05-01T09:30:00"})", "2024-05-02"},
        {R"({"startAt": "2024-05-01T09:30:00", "date": "2024-05-09"})", "2024-05-01"},
        {R"({"startAt": "2024-05-01"})", "2024-05-01"},
        {R"({"startAt": "2024-5-1", "date": "2024-05-09", "event_date": "x"})", "2024-05-09"},
        {R"({"startAt": "2024-5-1", "event_date": "2024-05-10"})", "2024-05-10"},
        {R"({"start_at": "2024-05-01T09:30:00", "date": "d"})", "d"},  // only "startAt" is cut
        {R"({"date": "2024-05-09 extra"})", "2024-05-09 extra"},
        {R"({"dateKey": "null", "startAt": 1714550400})", "1714550400"},
        {R"({})", ""},
    };
    for (const auto &[json, key] : rows)
        EXPECT_EQ(CalendarEvent::fromJson(Json::parse(json)).dateKey, QString::fromLatin1(key)) << json;
}

TEST(CalendarEvent, EndTime) {
    // From "endAt" the five characters after the "T" are kept, so "2024-05-01T18:00" gives
    // "18:00". With a blank in place of the "T" the text stays whole, and a label given by the
    // server comes first.
    const std::pair<const char *, const char *> rows[] = {
        {R"({"endAt": "2024-05-01T18:00:00"})", "18:00"},
        {R"({"end_time": "18:00"})", "18:00"},
        {R"({"endAt": "2024-05-01 18:00:00"})", "2024-05-01 18:00:00"},
        {R"({"endAt": "2024-05-01T18:00"})", "18:00"},
        {R"({"endAt": "T2024-05-01"})", "T2024-05-01"},  // 11 characters: too short to cut
        {R"({"endTimeLabel": "19h", "endAt": "2024-05-01T18:00:00"})", "19h"},
    };
    for (const auto &[json, end] : rows)
        EXPECT_EQ(CalendarEvent::fromJson(Json::parse(json)).endTime, QString::fromLatin1(end)) << json;
}

TEST(CalendarEvent, ToJsonOrderAndRoundTrip) {
    // The input has no id, so the 5 passed in ends up in the id. Once written, that id is read
    // back as it is, which is why the second reading below needs no index.
    const CalendarEvent e = CalendarEvent::fromJson(
        Json::parse(R"({"name": "Visit", "location": "Plant 2", "startAt": "2024-05-01T09:30:00",
            "timeLabel": "09:30", "link": "https://bo/e/1", "subtitle": "Rui", "endAt": "2024-05-01T11:00:00",
            "type_label": "visit", "mine": "true", "owner_user_id": 4})"),
        5);
    const Json j = e.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "description", "dateKey", "time", "site_url",
                                                    "is_mine", "assigned_user_id", "assigned_user_name",
                                                    "end_time", "location", "typeLabel", "created_by_user_id"}));
    EXPECT_EQ(j["id"], "event-5-Visit");
    // One owner_user_id fills both the creator and the assigned user of an event.
    EXPECT_EQ(j["created_by_user_id"], 4);
    EXPECT_EQ(describe(CalendarEvent::fromJson(j)), describe(e));
}

} // namespace
