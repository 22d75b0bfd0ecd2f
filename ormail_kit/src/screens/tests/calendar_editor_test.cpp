/*
 * Checks the calendar event editor at two levels. The model tests build an EventEditorModel from
 * an optional event, the page's day and an audiences JSON, change it through its setters and
 * compare the JSON that saveMap() gives. The page tests push an EventEditor onto the navigator,
 * work its widgets by object name and then look at the toast, the posted request and the service's
 * stored events. Opening, saving and deleting run asynchronously, so those tests pump events or
 * wait on a condition before they check anything.
 */
#include "ormail_kit/src/screens/calendar_editor.h"
#include "ormail_kit/src/screens/calendar_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace ormail_kit::test {
namespace {

using cal::Ev;

// The ids mix strings and numbers, and "junk" and 3 stand where objects belong, so each model
// built from this also proves that both id forms are read and bad entries are skipped. Board is
// the one agenda without canContribute, which makes Sales (5) the first writable one. Tests rely
// on this order.
Json audiences(bool canPublish = true) {
    return Json{{"canPublish", canPublish},
                {"calendars", Json::array({Json{{"id", "4"}, {"name", "Board"}, {"canContribute", false}},
                                           Json{{"id", 5}, {"name", "Sales"}, {"canContribute", true}},
                                           Json{{"id", "6"}, {"name", "Office"}, {"canContribute", true}}, "junk"})},
                {"people", Json::array({Json{{"id", 11}, {"name", "Ana"}}, Json{{"id", "12"}, {"name", "Bo"}}, 3})},
                {"departments", Json::array({Json{{"id", 21}, {"name", "Sales team"}}, Json{{"id", "22"}, {"name", "Support"}}})},
                {"manageUrl", "https://revave.test/agendas"}};
}

Ev ev(Json j) { return Ev::fromJson(j); }

// Doubles as the fallback date: an event whose own date cannot be read opens on this day.
const QDate kDay(2025, 3, 4);

TEST(MailEventEditorModel, InitialStateOfNewOwnAndSharedEvents) {
    const EventEditorModel fresh(std::nullopt, kDay, audiences());
    EXPECT_EQ(fresh.date, kDay);
    EXPECT_FALSE(fresh.endDate);
    EXPECT_TRUE(fresh.allDay);
    EXPECT_EQ(fresh.color, QStringLiteral("#1a73e8"));
    EXPECT_EQ(fresh.scope, QStringLiteral("personal"));
    EXPECT_EQ(fresh.audience, QStringLiteral("everyone"));
    EXPECT_EQ(fresh.calendarId, 5) << "the first writable agenda";
    EXPECT_EQ(fresh.writable().size(), 2u);
    EXPECT_TRUE(fresh.showsVisibility());
    EXPECT_EQ(EventEditorModel(std::nullopt, kDay, Json::object()).calendarId, 0) << "none writable";
    // A "calendars" value of the wrong type must act like an empty list, not throw.
    EXPECT_EQ(EventEditorModel(std::nullopt, kDay, Json{{"calendars", "junk"}}).writable().size(), 0u);

    // No allDay is sent here: the model works it out as false for an event that has a start time.
    // The event does carry departmentId 21, to show that the model still begins with 0.
    const EventEditorModel own(ev(Json{{"id", "e1"}, {"title", "Run"}, {"date", "2025-03-10"}, {"endDate", "2025-03-12"}, {"start", "7:00"},
                                       {"end", "8:00"}, {"color", "#E37400"}, {"location", "Park"}, {"notes", "n"}, {"userIds", Json::array({11})},
                                       {"audience", "people"}, {"departmentId", 21}}),
                               kDay, audiences(false));
    EXPECT_EQ(own.date, QDate(2025, 3, 10));
    EXPECT_EQ(own.endDate, QDate(2025, 3, 12));
    EXPECT_FALSE(own.allDay);
    EXPECT_EQ(own.start, QStringLiteral("7:00"));
    EXPECT_EQ(own.color, QStringLiteral("#e37400")) << "upper-case forms of the eight count";
    EXPECT_EQ(own.people, (std::vector<qint64>{11}));
    EXPECT_EQ(own.departmentId, 0) << "never read from the event";
    EXPECT_FALSE(own.showsVisibility());
    // Three unusable values at once: "soon" is no date, #123456 is not among the offered colours,
    // and 1 March lies before the 4 March that the date falls back to. Each is replaced or dropped
    // by itself and the event still opens.
    const EventEditorModel odd(ev(Json{{"date", "soon"}, {"color", "#123456"}, {"endDate", "2025-03-01"}}), kDay, audiences());
    EXPECT_EQ(odd.date, kDay) << "a date that is none gives the page's day";
    EXPECT_EQ(odd.color, QStringLiteral("#1a73e8"));
    EXPECT_FALSE(odd.endDate);

    // Board (4) is not writable but is this event's own agenda.
    const EventEditorModel shared(ev(Json{{"id", "s1"}, {"title", "Board"}, {"date", "2025-03-04"}, {"source", "revave"}, {"calendarId", 4}}), kDay,
                                  audiences());
    EXPECT_EQ(shared.scope, QStringLiteral("revave"));
    EXPECT_EQ(shared.calendarId, 4);
    // Sales and Office, plus Board because the event already sits in it. The numeric calendarId 4
    // has to match the string id "4" for this.
    EXPECT_EQ(shared.writable().size(), 3u);
    EXPECT_TRUE(shared.showsRevaveBox());
}

TEST(MailEventEditorModel, AnEventColourCountsAsOneOfTheEightWithOrWithoutHash) {
    // The lookup ignores case and a missing hash, and the model keeps the lower-case form with the
    // hash. A well-formed colour outside the eight, such as #7986cb, ends at the default just as
    // an empty one does.
    const struct {
        const char *sent;
        const char *chosen;
    } cases[] = {
        {"d93025", "#d93025"}, {"#D93025", "#d93025"}, {"D93025", "#d93025"}, {"#7986cb", "#1a73e8"},
        {"7986cb", "#1a73e8"}, {"", "#1a73e8"},
    };
    for (const auto &c : cases) {
        const EventEditorModel m(ev(Json{{"id", "e1"}, {"date", "2025-03-10"}, {"color", c.sent}}), kDay, audiences());
        EXPECT_EQ(m.color, QString::fromUtf8(c.chosen)) << c.sent;
    }
}

TEST(MailEventEditorModel, SaveMapsOfNewOwnAndSharedEvents) {
    EventEditorModel fresh(std::nullopt, kDay, audiences());
    fresh.title = QStringLiteral("  Kick-off ");
    fresh.location = QStringLiteral(" Room 2 ");
    fresh.notes = QStringLiteral(" as typed ");
    // Set while the event is still all day, so the map must send empty times although the model
    // holds 10:00. In the same way the model's agenda 5 goes out as 0 because the scope is
    // personal.
    fresh.start = QStringLiteral("10:00");
    EXPECT_EQ(fresh.saveMap(), (Json{{"title", "Kick-off"}, {"date", "2025-03-04"}, {"endDate", ""}, {"allDay", true}, {"start", ""}, {"end", ""},
                                     {"location", "Room 2"}, {"notes", " as typed "}, {"color", "#1a73e8"}, {"scope", "personal"},
                                     {"calendarId", 0}, {"audience", "everyone"}, {"userIds", Json::array()}, {"departmentId", 0}}));

    // A personal event with agenda 0 switched to the shared calendar sends the agenda it shows.
    EventEditorModel own(ev(Json{{"id", "e1"}, {"title", "Own"}, {"date", "2025-03-04"}, {"endDate", "2025-03-04"}, {"start", "9:00"},
                                 {"end", "10:00"}, {"audience", "people"}, {"userIds", Json::array({12, 11})}}),
                         kDay, audiences());
    EXPECT_EQ(own.calendarId, 0);
    own.setScope(QStringLiteral("revave"));
    EXPECT_EQ(own.calendarId, 5);
    // 12 is in the event's list and gets removed; 13 is not and gets appended. The list [12, 11]
    // becomes [11, 13], in that order. 13 is not among the people of audiences() either, so
    // toggling does not check the id against them.
    own.togglePerson(12);
    own.togglePerson(13);
    own.endDate = QDate(2025, 3, 1);
    EXPECT_FALSE(own.shownEndDate()) << "not after the date: shown as a dash";
    EXPECT_EQ(own.saveMap(), (Json{{"id", "e1"}, {"title", "Own"}, {"date", "2025-03-04"}, {"endDate", ""}, {"allDay", false}, {"start", "9:00"},
                                   {"end", "10:00"}, {"location", ""}, {"notes", ""}, {"color", "#1a73e8"}, {"scope", "revave"},
                                   {"calendarId", 5}, {"audience", "people"}, {"userIds", Json::array({11, 13})}, {"departmentId", 0}}));
    // A department shows the first one and sends it.
    own.setAudience(QStringLiteral("department"));
    EXPECT_EQ(own.departmentId, 21);
    const Json dept = own.saveMap();
    EXPECT_EQ(dept["departmentId"], 21);
    // The picked people go out only with the "people" audience; for a department the list is sent
    // empty.
    EXPECT_EQ(dept["userIds"], Json::array());
    // An empty scope counts as personal, and the agenda chosen before is then sent as 0.
    own.setScope(QString());
    EXPECT_EQ(own.scope, QStringLiteral("personal"));
    EXPECT_EQ(own.saveMap()["calendarId"], 0);
    EXPECT_EQ(own.saveMap()["audience"], "department") << "sent for personal events too";

    // Without the right to publish the shared event keeps its scope and agenda.
    const EventEditorModel kept(ev(Json{{"id", "s1"}, {"title", "S"}, {"date", "2025-03-04"}, {"source", "revave"}, {"calendarId", 9},
                                        {"endDate", "2025-03-07"}}),
                                kDay, audiences(false));
    // Agenda 9 is not in the audiences list at all. Saving must still send it back, or an edit by
    // someone without publishing rights would move the event to another agenda.
    const Json map = kept.saveMap();
    EXPECT_EQ(map["scope"], "revave");
    EXPECT_EQ(map["calendarId"], 9);
    EXPECT_EQ(map["endDate"], "2025-03-07");
}

TEST(MailEventEditorModel, PickerRangesAndTimeRules) {
    EventEditorModel m(std::nullopt, QDate(2025, 8, 20), Json::object());
    // The range runs from 1 January five years before the year of the date to 1 January five years
    // after: 2025 gives 2020 to 2030.
    const auto range = m.dateRange();
    EXPECT_EQ(range.first, QDate(2020, 1, 1));
    EXPECT_EQ(range.last, QDate(2030, 1, 1));
    EXPECT_EQ(range.initial, QDate(2025, 8, 20));
    // An end before the date cannot be the picker's initial day, since the range begins at the
    // date. The initial day moves up to 20 August; a later end such as 2 September is used as it
    // is.
    m.endDate = QDate(2025, 8, 1);
    EXPECT_EQ(m.endDateRange().initial, QDate(2025, 8, 20));
    EXPECT_EQ(m.endDateRange().first, QDate(2025, 8, 20));
    m.endDate = QDate(2025, 9, 2);
    EXPECT_EQ(m.endDateRange().initial, QDate(2025, 9, 2));

    // Switching all day off fills in 09:00 and 10:00 only while there is no start.
    m.setAllDay(false);
    EXPECT_EQ(m.start, QStringLiteral("09:00"));
    EXPECT_EQ(m.end, QStringLiteral("10:00"));
    m.start = QStringLiteral("8:15");
    m.setAllDay(true);
    m.setAllDay(false);
    EXPECT_EQ(m.start, QStringLiteral("8:15")) << "times stay once there is a start";

    struct Pick {
        const char *end;
        QTime start;
        const char *newEnd;
    };
    // pickStart() sets the end to one hour after the start when the end is empty or not later than
    // the start, wrapping at midnight: 23:30 gives 00:30, and 15:00 against 15:00 gives 16:00. A
    // later end keeps its text untouched, even in forms like "9:5" or "25:99".
    for (const Pick &p : {Pick{"", QTime(23, 30), "00:30"}, Pick{"15:00", QTime(14, 0), "15:00"}, Pick{"15:00", QTime(15, 0), "16:00"},
                          Pick{"9:5", QTime(9, 0), "9:5"}, Pick{"25:99", QTime(9, 0), "25:99"}}) {
        m.end = QString::fromLatin1(p.end);
        m.pickStart(p.start);
        EXPECT_EQ(m.end, QString::fromLatin1(p.newEnd)) << p.end;
    }
    EXPECT_EQ(m.start, QStringLiteral("09:00"));
    // The end is not compared with the start here: 07:05 is accepted although the start is 09:00.
    m.pickEnd(QTime(7, 5));
    EXPECT_EQ(m.end, QStringLiteral("07:05"));
    m.start.clear();
    EXPECT_EQ(m.pickerStart(false), QTime(9, 0));
    // 25 hours and 99 minutes are 1599 minutes; less one day of 1440 that leaves 159, which is
    // 2:39.
    m.start = QStringLiteral("25:99");
    EXPECT_EQ(m.pickerStart(false), QTime(2, 39)) << "an impossible clock text wraps, never a crash";
}

// Adds nothing to MailPageTest; a class of its own gives the page tests their own suite name.
class MailEventEditorTest : public MailPageTest {};

TEST_F(MailEventEditorTest, TheRaisedSaveKeepsItsHeightUnderTheKitsTheme) {
    // The kit's theme gives raised buttons a minimum height and padding of their own.
    root->setStyleSheet(ormailTheme(kitThemeBrand(), false, {}, root->font().family()).styleSheet);
    framework::detach(nav->push(new EventEditor(std::nullopt, kDay, audiences())));
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(child<QPushButton>(QStringLiteral("ormail-ev-save"))->height(), 44);
}

TEST_F(MailEventEditorTest, SavesWhatTheFormShowsAndClosesWithTrue) {
    service->calendar().setAudiences(audiences());
    auto *editor = new EventEditor(std::nullopt, kDay, audiences());
    // Turns null once the page is deleted, which is how the test sees that it closed. The raw
    // pointer must not be used after that.
    QPointer<EventEditor> page(editor);
    bool closedWith = false;
    auto pushing = nav->push(editor);
    // The task from push() yields the value the page closes with. The lambda takes the task and
    // the target as parameters and captures nothing: parameters live in the coroutine frame, while
    // captures would die with the temporary lambda at the end of this statement.
    framework::detach([](QCoro::Task<QVariant> t, bool *out) -> QCoro::Task<void> { *out = (co_await std::move(t)).toBool(); }(std::move(pushing), &closedWith));
    pumpEvents();
    pumpEvents();
    // An empty title is refused before anything is sent.
    child<QPushButton>(QStringLiteral("ormail-ev-save"))->click();
    EXPECT_EQ(toastText(), QStringLiteral("enter a title"));
    EXPECT_EQ(posted(QStringLiteral("calendar/events")).size(), 0u);

    child<QLineEdit>(QStringLiteral("ormail-ev-title"))->setText(QStringLiteral("Launch"));
    auto *scope = child<QComboBox>(QStringLiteral("ormail-ev-scope"));
    ASSERT_TRUE(scope && scope->isVisible());
    scope->setCurrentIndex(1);
    // Qt emits activated() only when a user picks an entry, not on setCurrentIndex(), so the test
    // has to send it for the form to react.
    emit scope->activated(1);
    pumpEvents();
    ASSERT_TRUE(child(QStringLiteral("ormail-ev-revave")) && child(QStringLiteral("ormail-ev-revave"))->isVisible());
    EXPECT_EQ(child<QComboBox>(QStringLiteral("ormail-ev-agenda"))->currentText(), QStringLiteral("Sales"));
    child<QCheckBox>(QStringLiteral("ormail-ev-allday"))->setChecked(false);
    pumpEvents();
    ASSERT_TRUE(child(QStringLiteral("ormail-ev-start"))->isVisible());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("ormail-ev-start"))->text(), QStringLiteral("09:00"));
    // The time picker: a start of 23:30 moves the end past midnight.
    child<QPushButton>(QStringLiteral("ormail-ev-start"))->click();
    ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-time-picker")) != nullptr; }));
    dialog(QStringLiteral("ormail-time-picker"))->findChild<QTimeEdit *>(QStringLiteral("ormail-time-picker-edit"))->setTime(QTime(23, 30));
    dialog(QStringLiteral("ormail-time-picker"))->findChild<QPushButton *>(QStringLiteral("ormail-time-picker-ok"))->click();
    // The end was 10:00, no longer after the new start, so it becomes 23:30 plus one hour.
    ASSERT_TRUE(pumpUntil([&] { return child<QPushButton>(QStringLiteral("ormail-ev-end"))->text() == QStringLiteral("00:30"); }));
    QTest::mouseClick(child(QStringLiteral("ormail-ev-swatch-3")), Qt::LeftButton);

    child<QPushButton>(QStringLiteral("ormail-ev-save-bar"))->click();
    // Checked straight after the click with no events pumped in between: the button must be
    // disabled within the click itself. It is also the other save button than the one clicked, so
    // neither can start a second save.
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("ormail-ev-save"))->isEnabled()) << "disabled while saving";
    ASSERT_TRUE(eventually([&] { return !page; }));
    EXPECT_TRUE(closedWith);
    EXPECT_EQ(toastText(), QStringLiteral("Event saved ✓"));
    ASSERT_EQ(posted(QStringLiteral("calendar/events")).size(), 1u);
    // A new event is posted without an "id" key. The times are sent this time because all day was
    // switched off.
    EXPECT_EQ(posted(QStringLiteral("calendar/events"))[0],
              (Json{{"title", "Launch"}, {"date", "2025-03-04"}, {"endDate", ""}, {"allDay", false}, {"start", "23:30"}, {"end", "00:30"},
                    {"location", ""}, {"notes", ""}, {"color", "#d93025"}, {"scope", "revave"}, {"calendarId", 5}, {"audience", "everyone"},
                    {"userIds", Json::array()}, {"departmentId", 0}}));
}

TEST_F(MailEventEditorTest, AFailedSaveKeepsTheFormAndDeleteAsksFirst) {
    service->calendar().set({Json{{"id", "e1"}, {"title", "Kept"}, {"date", "2025-03-04"}}});
    // Taken from the service's own list, so that the delete further down acts on a stored event
    // with the same id.
    const Ev e = Ev::fromJson(service->calendar().events()[0]);
    auto *editor = new EventEditor(e, kDay, Json::object());
    QPointer<EventEditor> page(editor);
    framework::detach(nav->push(editor));
    pumpEvents();
    pumpEvents();
    EXPECT_FALSE(child(QStringLiteral("ormail-ev-scope"))->isVisible()) << "no right to publish";
    // The error code in the body is what the toast turns into readable text: not_found becomes
    // "Not found."
    service->script(QStringLiteral("POST"), QStringLiteral("calendar/events"), FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404));
    child<QPushButton>(QStringLiteral("ormail-ev-save"))->click();
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_EQ(toastText(), QStringLiteral("Failed: Not found."));
    // After a failure the page stays open with its text, and the save button works again so the
    // user can retry.
    EXPECT_TRUE(page);
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("ormail-ev-save"))->isEnabled());
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-ev-title"))->text(), QStringLiteral("Kept"));

    child<QPushButton>(QStringLiteral("ormail-ev-delete"))->click();
    // The delete waits for this dialog; the page closes and the event leaves the list only after
    // its OK button.
    ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
    dialog(QStringLiteral("ormail-confirm"))->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
    ASSERT_TRUE(eventually([&] { return !page; }));
    EXPECT_EQ(toastText(), QStringLiteral("Event deleted"));
    EXPECT_TRUE(service->calendar().events().empty());
}

} // namespace
} // namespace ormail_kit::test
