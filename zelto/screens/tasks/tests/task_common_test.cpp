// The task kit: its label and colour tables, time stamps and day keys with
// the time zone pinned, the lenient time texts, the user look-ups, the date
// and time pickers answered like a user, and the person picker's search,
// highlight and result.

#include "zelto/screens/tasks/task_common.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimeEdit>

using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Switches the app-wide language for the length of a block. The member initialiser reads the
// current code before the body sets the new one, so the destructor puts back what was there.
// Scopes may nest because locals die in reverse order: a "ja" scope opened inside an "en" one
// returns to "en" first.
class LangScope {
public:
    explicit LangScope(const char *code) : saved_(AppLang::current()) { AppLang::code().set(QString::fromLatin1(code)); }
    ~LangScope() { AppLang::code().set(saved_); }

private:
    QString saved_;
};

// Kinds and priorities are matched in Portuguese or English and in either case, while the status
// look-up is exact: "DOING" becomes "In progress", but "done" and "REVIEW" come back as given. An
// empty kind stays empty, whereas an empty priority counts as normal.
TEST(TaskKitTables, LabelsAndColoursFollowTheirTables) {
    LangScope en("en");
    struct Case {
        QString (*fn)(const QString &);
        const char *in;
        const char *out;
    } cases[] = {
        {kindLabel, "SERVIÇO", "Service"},      {kindLabel, "operacional", "Operational"}, {kindLabel, "maintenance", "Maintenance"},
        {kindLabel, "", ""},                    {priorityLabel, "Normal", "Normal"},       {priorityLabel, "medium", "Normal"},
        {priorityLabel, "", "Normal"},          {priorityLabel, "URGENTE", "Urgent"},       {priorityLabel, "baixa", "Low"},
        {taskStatusLabel, "DOING", "In progress"}, {taskStatusLabel, "done", "done"},     {taskStatusLabel, "REVIEW", "REVIEW"},
    };
    // The table holds "SERVIÇO" as UTF-8 bytes; reading it as Latin-1 would turn the Ç into two
    // characters and the look-up would miss.
    for (const Case &c : cases) EXPECT_EQ(c.fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(priorityFg(QStringLiteral("HIGH")), QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(priorityBg(QStringLiteral("alta")), QColor(0xFE, 0xF2, 0xF2));
    EXPECT_EQ(priorityFg(QStringLiteral("urgent")), QColor(0xB9, 0x1C, 0x1C));
    // An unknown priority still gets a usable colour from the fallback.
    EXPECT_EQ(priorityFg(QStringLiteral("whatever")), QColor(0x47, 0x55, 0x69));
    // Opened while the English scope is still alive, which shows that the labels follow the
    // language at the time of the call.
    LangScope ja("ja");
    EXPECT_EQ(taskStatusLabel(QStringLiteral("DOING")), QStringLiteral("対応中"));
    EXPECT_EQ(priorityLabel(QStringLiteral("normal")), QStringLiteral("普通"));
}

class TaskKitDates : public testing_support::FakeClockTest {
protected:
    // Japan's server texts shown in São Paulo (UTC-3), twelve hours behind.
    testing_support::ScopedTz tz{"America/Sao_Paulo"};
};

// Server text is read as Japan time (UTC+9). 21:30 there is 12:30 UTC and so 09:30 in São Paulo,
// and 01:05 on the 11th falls back to 13:05 on the 10th. A text with a day but no time is not
// shifted, since midnight in Japan would otherwise show as the day before. Blank text gives an
// empty string and unreadable text comes back unchanged.
TEST_F(TaskKitDates, StampsShowTheLocalTimeInTheLanguagesOrder) {
    struct Case {
        const char *lang;
        const char *in;
        const char *out;
    } cases[] = {
        {"pt", "2026-03-10 21:30:00", "10/03/2026 09:30"},
        {"en", "2026-03-10T21:30:00", "03/10/2026 09:30"},
        {"ja", "2026-03-11 01:05", "2026/03/10 13:05"},
        {"pt", "2026-03-10", "10/03/2026"},
        {"pt", "  ", ""},
        {"en", "next week", "next week"},
    };
    for (const Case &c : cases) {
        // Made anew on each pass, so the language is restored before the next row sets its own.
        LangScope lang(c.lang);
        EXPECT_EQ(formatStamp(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.lang << " " << c.in;
    }
}

TEST_F(TaskKitDates, DayKeysWeeksAndFormDates) {
    // Days past the end of the month roll over instead of being refused: February 2024 has 29
    // days, so the 30th becomes 1 March. The leading blank and the time after the day are ignored.
    EXPECT_EQ(parseDayKey(QStringLiteral(" 2024-02-30 10:00")), QDate(2024, 3, 1));
    EXPECT_EQ(parseDayKey(QStringLiteral("2026-03-10T09:00:00")), QDate(2026, 3, 10));
    // Only dashes separate the parts of a key; slashes give no date.
    EXPECT_EQ(parseDayKey(QStringLiteral("2026/03/10")), std::nullopt);
    // The 11th is a Wednesday, and the result runs from the Monday to the Friday around it,
    // leaving out the weekend.
    EXPECT_EQ(weekdaysOfWeek(QStringLiteral("2026-03-11")),
              (QStringList{"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"}));
    // A Sunday closes its week, so the 15th yields the five days before it and not those that
    // start on the 16th.
    EXPECT_EQ(weekdaysOfWeek(QStringLiteral("2026-03-15")),
              (QStringList{"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"}));
    // A key that is no date is handed back as the only entry, so the list is not empty.
    EXPECT_EQ(weekdaysOfWeek(QStringLiteral("soon")), QStringList{"soon"});
    // The year is padded to four digits, which keeps keys in date order when they are compared as
    // text.
    EXPECT_EQ(dayKeyOf(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
    // The form date uses the short weekday and the event date the long one; both follow the day
    // order of the language.
    struct Case {
        const char *lang;
        QString (*fn)(const QString &);
        const char *out;
    } cases[] = {
        {"ja", formatFormDate, "2026/03/10(火)"},           {"ja", formatEventDate, "2026年3月10日(火)"},
        {"en", formatFormDate, "Tue, 03/10/2026"},          {"en", formatEventDate, "Tuesday, 03/10/2026"},
        {"pt", formatFormDate, "Ter., 10/03/2026"},         {"pt", formatEventDate, "Terça-feira, 10/03/2026"},
    };
    for (const Case &c : cases) {
        LangScope lang(c.lang);
        EXPECT_EQ(c.fn(QStringLiteral("2026-03-10")), QString::fromUtf8(c.out)) << c.lang;
    }
    // Only the start is compared here: the Spanish weekday has to come first and with a capital
    // letter.
    LangScope es("es");
    EXPECT_TRUE(formatEventDate(QStringLiteral("2026-03-10")).startsWith(QStringLiteral("Martes"))) << formatEventDate(QStringLiteral("2026-03-10")).toStdString();
    EXPECT_EQ(formatFormDate(QStringLiteral("no day")), QStringLiteral("no day"));
}

TEST_F(TaskKitDates, OverdueTimeTextsAndLinks) {
    // 15:00 UTC is noon on the 10th in São Paulo but already midnight of the 11th in Japan, so the
    // expected key for today below holds only if the local day is used.
    clock.setWall(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    TaskItem task;
    task.status = QStringLiteral("DOING");
    // 18:00 in Japan is 06:00 in São Paulo, still on the 9th, so the task is late by either clock.
    task.dueDate = QStringLiteral("2026-03-09 18:00:00");
    EXPECT_TRUE(isTaskOverdue(task, startOfToday()));
    // The due date stays in the past; finishing the task is enough to stop it being overdue.
    task.status = QStringLiteral("DONE");
    EXPECT_FALSE(isTaskOverdue(task, startOfToday()));
    task.status = QStringLiteral("TODO");
    task.dueDate.clear();
    EXPECT_FALSE(isTaskOverdue(task, startOfToday()));
    // A date that can't be read counts like a missing one and never makes a task late.
    task.dueDate = QStringLiteral("whenever");
    EXPECT_FALSE(isTaskOverdue(task, startOfToday()));
    EXPECT_EQ(todayKey(), QStringLiteral("2026-03-10"));

    // The hour wraps at midnight and the day change is lost, so an end time can be smaller than
    // its start. A bare "9" reads as 09:00, and empty text counts as 10:00, which gives 11:00.
    EXPECT_EQ(plusOneHour(QStringLiteral("23:30")), QStringLiteral("00:30"));
    EXPECT_EQ(plusOneHour(QStringLiteral("9")), QStringLiteral("10:00"));
    EXPECT_EQ(plusOneHour(QString()), QStringLiteral("11:00"));
    // Seconds are accepted and dropped.
    EXPECT_EQ(readTimeText(QStringLiteral("14:45:00")), qMakePair(14, 45));

    // The scheme matches in any case but the text keeps its own spelling. The closing bracket is
    // not part of the link, and the second address is ignored.
    EXPECT_EQ(extractFirstUrl(QStringLiteral("See (HTTPS://x.example/a?b=1) then http://y.example")),
              QStringLiteral("HTTPS://x.example/a?b=1"));
    // Neither another scheme nor a bare "www" counts as a link.
    EXPECT_EQ(extractFirstUrl(QStringLiteral("ftp://x.example and www.y.example")), std::nullopt);
}

TEST(TaskKitText, ElidingToLinesKeepsAShortTextAndCutsALongOne) {
    QFont font;
    // A size in pixels keeps the text width from depending on the screen's DPI, which matters as
    // the limits below are pixels too.
    font.setPixelSize(14);
    const QString shortText = QStringLiteral("Completed · #12 Call");
    EXPECT_EQ(elideToLines(shortText, font, 400, 2), shortText);
    const QString longText = QStringLiteral("Completed · #12 ") + QStringLiteral("a very long task title ").repeated(40);
    const QString shown = elideToLines(longText, font, 300, 2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Completed · #12 a very")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // Lays the result out again with the same font and width to count its lines independently of
    // the function under test.
    QTextLayout check(shown, font);
    check.beginLayout();
    int lines = 0;
    for (QTextLine l = check.createLine(); l.isValid(); l = check.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next line
        // is created. The loop ends when no text is left and createLine returns an invalid line.
        l.setLineWidth(300);
        ++lines;
    }
    check.endLayout();
    EXPECT_LE(lines, 2);
}

TEST(TaskKitPeople, FilterIgnoresCaseAndBlanksAndLooksAnywhere) {
    // Two entries share id 2 on purpose: the filter works on entries and must not merge them.
    const QList<PersonEntry> people = {{1, QStringLiteral("Aiko Tanaka"), QStringLiteral("Sales"), {}},
                                       {2, QStringLiteral("Bruno Costa"), QStringLiteral("Engineering"), {}},
                                       {2, QStringLiteral("Bruno C."), QString(), {}}};
    const auto ids = [&](const char *q) {
        QList<qint64> out;
        for (const PersonEntry &p : filterPeople(people, QString::fromLatin1(q))) out << p.id;
        return out;
    };
    EXPECT_EQ(ids("  TANAKA "), QList<qint64>{1});
    // Found in the middle of "Engineering", so the second text is searched as well as the name.
    // The other entry with id 2 has no such text and drops out.
    EXPECT_EQ(ids("neer"), QList<qint64>{2});
    EXPECT_EQ(ids("bruno"), (QList<qint64>{2, 2}));
    EXPECT_EQ(ids(""), (QList<qint64>{1, 2, 2}));
    EXPECT_EQ(ids("zz"), QList<qint64>{});
}

// Gives the widget tests a shown window with a navigator and one pushed page. The pickers are
// opened from that page, and look-ups start at the navigator so that they also reach what opens
// outside the page.
class TaskKitViews : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        nav = new framework::Navigator(window.get());
        nav->resize(700, 800);
        nav->makeRoot();
        host = new QWidget;
        // SetUp is no coroutine and can't await the push, so the task is left to run by itself.
        framework::detach(nav->push(host, QStringLiteral("home")));
        window->show();
        pumpEvents();
    }
    void TearDown() override {
        // The controller is a singleton that outlives the test, so contacts forced by one test
        // would leak into the next.
        ChatController::I().contacts.force({});
        // Deletes the navigator too, as a child of the window. Events left over from this are
        // handled before the base class tears down what they may still use.
        window.reset();
        pumpEvents();
        ApiFixture::TearDown();
    }
    template <typename T>
    T *find(const QString &name) const {
        return nav->findChild<T *>(name);
    }
    void click(QWidget *w) {
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on
        // without the click.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    QWidget *host = nullptr;
};

TEST_F(TaskKitViews, TimePickerStartsAtTheGivenTimeAndAnswersOrCancels) {
    // The two layers mean different things: an empty outer optional says the picker has not
    // answered yet, an empty inner one says it was cancelled.
    std::optional<std::optional<QString>> answer;
    // The lambda takes its values as parameters and captures nothing. Parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda, which is gone by the
    // time the picker answers.
    framework::detach([](QWidget *host, auto *answer) -> QCoro::Task<void> {
        auto picking = pickTime(host, QStringLiteral("14:45"));
        *answer = co_await std::move(picking);
    }(host, &answer));
    ASSERT_TRUE(pumpUntil([&] { return find<QTimeEdit>(QStringLiteral("task-time-edit")) != nullptr; }));
    auto *edit = find<QTimeEdit>(QStringLiteral("task-time-edit"));
    EXPECT_EQ(edit->time(), QTime(14, 45));
    EXPECT_EQ(edit->displayFormat(), QStringLiteral("HH:mm"));
    edit->setTime(QTime(16, 5));
    click(find<QPushButton>(QStringLiteral("task-picker-ok")));
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("16:05"));

    // Without this the wait for the second answer would end at once on the first one.
    answer.reset();
    framework::detach([](QWidget *host, auto *answer) -> QCoro::Task<void> {
        // Text that is no time makes the picker start at 10:00.
        auto picking = pickTime(host, QStringLiteral("x"));
        *answer = co_await std::move(picking);
    }(host, &answer));
    ASSERT_TRUE(pumpUntil([&] { return find<QTimeEdit>(QStringLiteral("task-time-edit")) != nullptr; }));
    EXPECT_EQ(find<QTimeEdit>(QStringLiteral("task-time-edit"))->time(), QTime(10, 0));
    click(find<QPushButton>(QStringLiteral("task-picker-cancel")));
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(TaskKitViews, DatePickerKeepsToItsRangeAndStartsOnTheKeysDay) {
    std::optional<std::optional<QString>> answer;
    framework::detach([](QWidget *host, auto *answer) -> QCoro::Task<void> {
        // Only the day of the key matters; the time after it is ignored.
        auto picking = pickDate(host, QStringLiteral("2026-05-20 10:00:00"));
        *answer = co_await std::move(picking);
    }(host, &answer));
    ASSERT_TRUE(pumpUntil([&] { return find<QCalendarWidget>(QStringLiteral("task-date-calendar")) != nullptr; }));
    auto *calendar = find<QCalendarWidget>(QStringLiteral("task-date-calendar"));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 5, 20));
    EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    // Selecting a day gives no answer by itself; the OK button below does.
    calendar->setSelectedDate(QDate(2026, 6, 2));
    click(find<QPushButton>(QStringLiteral("task-picker-ok")));
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("2026-06-02"));
}

TEST_F(TaskKitViews, PersonPickerSearchesHighlightsAndAnswers) {
    LangScope en("en");
    const QList<PersonEntry> people = {{4, QStringLiteral("Aiko Tanaka"), QStringLiteral("Sales"), {}},
                                       {7, QStringLiteral("Bruno Costa"), QStringLiteral("Engineering"), {}},
                                       {7, QStringLiteral("Bruno (2nd desk)"), QString(), {}}};
    // Both an empty selection and id 0 highlight the nobody row. An id that is in no entry, such
    // as 99, highlights nothing, and 7 highlights both rows that carry it.
    struct Case {
        bool allowNobody;
        std::optional<qint64> selected;
        bool nobodyHighlighted;
    } cases[] = {{true, std::nullopt, true}, {true, 0, true}, {true, 99, false}, {false, 7, false}};
    for (const Case &c : cases) {
        std::optional<std::optional<qint64>> answer;
        // The people and the case are passed by value, so the coroutine does not depend on the
        // loop variable it was started from.
        framework::detach([](QWidget *host, QList<PersonEntry> people, Case c, auto *answer) -> QCoro::Task<void> {
            auto sheet = showPersonPicker(host, people, c.allowNobody, c.selected);
            *answer = co_await std::move(sheet);
        }(host, people, c, &answer));
        ASSERT_TRUE(pumpUntil([&] { return find<SearchField>(QStringLiteral("person-picker-search")) != nullptr; }));
        auto *nobody = find<SlimRow>(QStringLiteral("person-picker-nobody"));
        EXPECT_EQ(nobody != nullptr, c.allowNobody);
        if (nobody) {
            EXPECT_EQ(nobody->selected(), c.nobodyHighlighted);
        }
        const QList<SlimRow *> sevens = nav->findChildren<SlimRow *>(QStringLiteral("person-picker-row-7"));
        ASSERT_EQ(sevens.size(), 2);
        // Comparing an empty optional with 7 is false, so this also covers the case without a
        // selection.
        for (SlimRow *r : sevens) EXPECT_EQ(r->selected(), c.selected == 7);

        // Blanks and case are ignored as in the plain filter; only the entry with id 4 has
        // "Sales", so both rows with id 7 must go.
        find<SearchField>(QStringLiteral("person-picker-search"))->lineEdit()->setText(QStringLiteral(" SALES "));
        pumpEvents();
        EXPECT_NE(find<SlimRow>(QStringLiteral("person-picker-row-4")), nullptr);
        EXPECT_EQ(find<SlimRow>(QStringLiteral("person-picker-row-7")), nullptr);
        EXPECT_EQ(find<SlimRow>(QStringLiteral("person-picker-nobody")) != nullptr, c.allowNobody) << "the nobody row stays";
        if (c.allowNobody) {
            click(find<SlimRow>(QStringLiteral("person-picker-nobody")));
            ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
            // Choosing nobody answers with id 0, not with an empty optional.
            EXPECT_EQ(*answer, 0);
        } else {
            click(find<SlimRow>(QStringLiteral("person-picker-row-4")));
            ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(*answer, 4);
        }
    }
}

TEST_F(TaskKitViews, AssignableUsersAndTheAssigneePicker) {
    LangScope en("en");
    signIn();
    const qint64 me = Session::I().userId();
    ChatUser bot = ChatUser::fromJson(Json{{"id", 50}, {"name", "Helper bot"}, {"is_bot", true}});
    // Set directly too, so the user is a bot whatever fromJson makes of the flag.
    bot.isBot = true;
    ChatUser aiko = ChatUser::fromJson(Json{{"id", 4}, {"name", "Aiko"}, {"avatar_url", "https://x.example/a.png"}});
    ChatController::I().contacts.force({bot, aiko});
    const QList<ChatUser> users = assignableUsers();
    // The bot is left out and the signed-in user is added, so two known contacts still give two
    // users.
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0].id, me) << "the signed-in user first when not among the known users";
    EXPECT_EQ(users[1].id, 4);
    EXPECT_TRUE(usersById().contains(50)) << "look-ups keep bots";

    // The callback may pass an empty optional, so -1 stands for "not called yet".
    std::optional<qint64> changed = -1;
    auto *picker = new AssigneePicker(123, [&](std::optional<qint64> id) { changed = id; }, true, host);
    // A child created after its parent was shown stays hidden until it is shown itself, and it has
    // to be visible to be clicked.
    picker->show();
    EXPECT_TRUE(picker->field()->placeholder()) << "an id nobody has shows the nobody text";
    EXPECT_EQ(picker->field()->value(), QStringLiteral("Nobody"));
    click(picker->field());
    ASSERT_TRUE(pumpUntil([&] { return find<SlimRow>(QStringLiteral("person-picker-row-4")) != nullptr; }));
    EXPECT_EQ(find<SlimRow>(QStringLiteral("person-picker-row-50")), nullptr) << "no bots";
    click(find<SlimRow>(QStringLiteral("person-picker-row-4")));
    ASSERT_TRUE(pumpUntil([&] { return changed != std::optional<qint64>(-1); }));
    EXPECT_EQ(changed, 4);

    // The callback fails the test if it runs at all. Id 4 belongs to a known user, so the field
    // still shows the name while disabled.
    auto *disabled = new AssigneePicker(4, [&](std::optional<qint64>) { FAIL() << "disabled"; }, false, host);
    disabled->show();
    EXPECT_EQ(disabled->field()->value(), QStringLiteral("Aiko"));
    click(disabled->field());
    pumpEvents();
    // Also relies on the first picker's sheet being gone after its answer, as the search looks
    // through the whole navigator.
    EXPECT_EQ(find<SearchField>(QStringLiteral("person-picker-search")), nullptr);
}

// A known user wins over the fallback text, and the fallback wins over the "Not set" text.
// Initials come from whichever name is shown, and only the last case is muted.
TEST_F(TaskKitViews, APersonRowNamesTheUserTheFallbackOrNobody) {
    ChatUser bruno;
    bruno.id = 12;
    bruno.name = QStringLiteral("Bruno Costa");
    struct Case {
        std::optional<ChatUser> user;
        QString fallback, shown, initials;
        bool muted;
    } cases[] = {
        {bruno, QStringLiteral("Other"), QStringLiteral("Bruno Costa"), QStringLiteral("BC"), false},
        {std::nullopt, QStringLiteral("Chloe"), QStringLiteral("Chloe"), QStringLiteral("C"), false},
        {std::nullopt, QString(), QStringLiteral("Not set"), QString(), true},
    };
    for (const Case &c : cases) {
        auto *row = new PersonRow(QStringLiteral("Created by"), c.user, c.fallback, host);
        // Looked up inside the row, because the rows of earlier passes are still on the page under
        // the same object names.
        auto *name = row->findChild<QLabel *>(QStringLiteral("person-row-name"));
        auto *letters = row->findChild<QLabel *>(QStringLiteral("avatar-initials"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(letters, nullptr);
        EXPECT_EQ(name->text(), c.shown);
        EXPECT_EQ(letters->text(), c.initials) << "nobody shows an avatar without letters, not a dot";
        // The muted look is read from the style sheet, which must contain the colour in the form
        // that QColor::name() gives.
        EXPECT_EQ(name->styleSheet().contains(palette::kMuted.name()), c.muted) << qPrintable(c.shown);
    }
}

TEST_F(TaskKitViews, ChipsAndFieldsWithoutAnActionIgnoreTaps) {
    QStringList chosen;
    auto *on = new ChoiceChips({{QStringLiteral("low"), QStringLiteral("Low")}, {QStringLiteral("high"), QStringLiteral("High")}},
                               QStringLiteral("high"), [&](const QString &v) { chosen << v; }, true, host);
    // The prefix would show which row a stray answer came from.
    auto *off = new ChoiceChips({{QStringLiteral("low"), QStringLiteral("Low")}}, QStringLiteral("high"),
                                [&](const QString &v) { chosen << QStringLiteral("off:") + v; }, false, host);
    on->show();
    off->show();
    // This chip is already selected; clicking it must still report "high", which is why the list
    // below starts with it.
    click(on->findChild<QPushButton *>(QStringLiteral("choice-chip-high")));
    click(on->findChild<QPushButton *>(QStringLiteral("choice-chip-low")));
    click(off->findChild<QPushButton *>(QStringLiteral("choice-chip-low")));
    EXPECT_EQ(chosen, (QStringList{"high", "low"})) << "the selected chip answers too; a disabled row does not";
    EXPECT_TRUE(on->findChild<QPushButton *>(QStringLiteral("choice-chip-high"))->isChecked()) << "the owner moves the selection";

    // The field is enabled but has a null action, and that alone makes it not tappable.
    auto *field = new PickerField(QStringLiteral("Due"), QStringLiteral("none"), 0xe2b9, {}, nullptr, true, host);
    field->show();
    EXPECT_FALSE(field->tappable());
    click(field);  // nothing to run, nothing breaks
}

} // namespace
} // namespace zelto::test
