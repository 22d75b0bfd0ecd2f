// The calendar kit's views and toolbar over one made-up month: holidays, a
// special working day, multi-day bars in several lanes, a crowded day, past
// days and overlapping timed items.

#include "tools/screenshots/shots.h"

#include "doravu_virovevi/src/calendar.h"

namespace shots {

namespace {

using namespace doravu_virovevi;

// Renders one fixed data set through every view in a small table, so the pictures differ by view
// and not by content. calendarFixture makes the items, day marks and per-day counts around a set
// "today", and calItem fills in the single items. shootCalendarKit then builds a fresh window with
// toolbar and body for each view and size, giving both the same view, anchor and labels, and ends
// each size with a mini month.
constexpr char32_t kCheckGlyph = 0xe06c; // lucide "check"

// The title doubles as the id, so two items with the same title would share an id; keep titles
// unique in the fixture. An item without an end passes std::nullopt, and only tasks get an icon.
QCalItem calItem(const QString &title, QDateTime start, std::optional<QDateTime> end, QRgb color, bool allDay,
                 bool timed, bool task = false, bool closed = false, const QString &subtitle = {}) {
    QCalItem i;
    i.id = title;
    i.title = title;
    i.start = std::move(start);
    i.end = std::move(end);
    i.color = color;
    i.allDay = allDay;
    i.timed = timed;
    i.task = task;
    i.closed = closed;
    i.subtitle = subtitle;
    i.icon = task ? kCheckGlyph : 0;
    return i;
}

struct Fixture {
    // A fixed Wednesday instead of the system date, so the pictures do not change with the day of
    // the run.
    QDate today{2026, 3, 11};
    QList<QCalItem> items;
    QCalMarks marks;
    QCalCounts counts;
};

Fixture calendarFixture() {
    Fixture f;
    // Hour and minute default to zero, so d(3, 3) is midnight on 3 March 2026 and d(3, 11, 9, 30)
    // is 9:30 on the 11th.
    const auto d = [](int m, int day, int h = 0, int min = 0) { return QDateTime(QDate(2026, m, day), QTime(h, min)); };
    const QRgb blue = 0xFF1A73E8, green = 0xFF0B8043, orange = 0xFFE37400, purple = 0xFF8E24AA, teal = 0xFF00897B;
    // The dates are chosen to collide. Trade fair, Site survey and Team offsite all cover 6 March,
    // Night shift crosses midnight, and Client call (9:30 to 10:30) overlaps Design review (10:00
    // to 11:00). Moving one of them can remove the case it stands for.
    f.items = {
        calItem("Trade fair", d(3, 3), d(3, 7), orange, true, false),
        calItem("Site survey", d(3, 5), d(3, 10), purple, true, false),
        calItem("Team offsite", d(3, 6, 9), d(3, 9, 18), teal, false, true),
        calItem("Audit week", d(3, 16), d(3, 21), green, true, false),
        calItem("Night shift", d(3, 12, 22), d(3, 13, 6), blue, false, true),
        calItem("Weekly review", d(3, 10, 9), d(3, 10, 10), blue, false, true, false, true, "Room 3"),
        calItem("Standup", d(3, 11, 9), d(3, 11, 9, 15), blue, false, true),
        calItem("Client call", d(3, 11, 9, 30), d(3, 11, 10, 30), green, false, true, false, false, "Hamada Trading"),
        calItem("Design review", d(3, 11, 10), d(3, 11, 11), purple, false, true),
        calItem("Lunch with sales", d(3, 11, 12), d(3, 11, 13), orange, false, true),
        calItem("Send quote", d(3, 11, 17), std::nullopt, green, false, true, true),
        calItem("Evening deploy", d(3, 12, 19), d(3, 12, 20, 30), teal, false, true),
        calItem("Plan Q2", d(3, 13), std::nullopt, blue, false, false),
        calItem("Invoice run", d(3, 2, 10), d(3, 2, 11), green, false, true, false, true),
    };
    // Nine one-hour visits back to back on 18 March, from 8:00 to 17:00 and inside Audit week,
    // make the crowded day. The number in the title keeps the ids apart.
    for (int i = 0; i < 9; ++i)
        f.items << calItem(QStringLiteral("Visit %1").arg(i + 1), d(3, 18, 8 + i), d(3, 18, 9 + i), i % 2 ? blue : teal,
                           false, true);
    f.marks.insert(QStringLiteral("2026-03-20"), QCalDayMark{QStringLiteral("Vernal Equinox Day"), true, 0xFFD93025});
    // 28 March 2026 is a Saturday, outside the Monday to Friday set as open below; unlike the
    // holidays, this mark has no name and carries false.
    f.marks.insert(QStringLiteral("2026-03-28"), QCalDayMark{QString(), false, 0xFF137333});
    // Gives every day of the year a repeatable count from 0 to 5. For 1 March, 7*3 + 3*1 = 24
    // divides by 6, so the count is 0; for 2 March the sum is 27, so it is (3 + 2) % 6 = 5. Zeros
    // are stored too, not left out.
    for (int m = 1; m <= 12; ++m)
        for (int day = 1; day <= QDate(2026, m, 1).daysInMonth(); ++day)
            f.counts.insert(qcalKey(QDate(2026, m, day)), (m * 7 + day * 3) % 6 == 0 ? 0 : (m + day) % 6);
    f.marks.insert(QStringLiteral("2026-01-01"), QCalDayMark{QStringLiteral("New Year's Day"), true, 0xFFD93025});
    return f;
}

} // namespace

void shootCalendarKit(Shooter &shots) {
    zelto::loadIconFonts();
    const Fixture f = calendarFixture();
    const QCalLabels labels = QCalLabels::of(QStringLiteral("en"));
    // Month is listed twice, with and without the workdays-only setting. The name becomes the
    // start of the file name, so it must be unique or a later picture overwrites an earlier one.
    const struct {
        QCalView view;
        bool workdaysOnly;
        const char *name;
    } views[] = {{QCalView::month, false, "calendar-month"}, {QCalView::month, true, "calendar-month-workdays"},
                 {QCalView::week, false, "calendar-week"},   {QCalView::day, false, "calendar-day"},
                 {QCalView::list, false, "calendar-list"},   {QCalView::year, false, "calendar-year"}};
    for (const Size &size : kSizes) {
        for (const auto &v : views) {
            QWidget window;
            window.resize(size.width, size.height);
            auto *box = new QVBoxLayout(&window);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
            auto *bar = new QCalToolbar(&window);
            auto *body = new OrvaneCalendarBody(&window);
            box->addWidget(bar);
            box->addWidget(body, 1);
            QCalToolbarParams tp;
            tp.view = v.view;
            tp.anchor = f.today;
            tp.labels = labels;
            tp.workdaysOnly = v.workdaysOnly;
            bar->setParams(tp);
            QCalBodyParams bp;
            bp.view = v.view;
            bp.anchor = f.today;
            bp.today = f.today;
            // At 10:40 Standup and Client call are over, Design review is running and Lunch with
            // sales is still to come, so one day holds past, current and future items.
            bp.now = QDateTime(f.today, QTime(10, 40));
            bp.items = f.items;
            bp.labels = labels;
            bp.marks = f.marks;
            bp.openWeekdays = {1, 2, 3, 4, 5};
            bp.workdaysOnly = v.workdaysOnly;
            bp.counts = f.counts;
            bp.onCreate = [](QDate) {};
            window.show();
            body->setParams(bp);
            pumpEvents();
            shots.shoot(&window, size, QString::fromLatin1(v.name));
        }
        // The mini month as a side panel shows it, in Japanese with its English line.
        QWidget panel;
        panel.resize(260, 260);
        panel.setStyleSheet(QStringLiteral("background:white;"));
        auto *mini = new QCalMiniMonth(&panel);
        // 236 pixels leave a margin of 12 on both sides of the 260 wide panel.
        mini->setGeometry(12, 12, 236, mini->sizeHint().height());
        QCalMiniParams mp;
        mp.month = f.today;
        mp.today = f.today;
        // 17 March lies in the week after the one that holds today, so the week passed in and
        // today fall in different rows.
        mp.weekStart = qcalSunday(QDate(2026, 3, 17));
        mp.labels = QCalLabels::of(QStringLiteral("ja"));
        mp.marks = f.marks;
        mp.openWeekdays = {1, 2, 3, 4, 5};
        mini->setParams(mp);
        panel.show();
        // The panel is the same for both sizes; here the size only supplies the end of the file
        // name.
        shots.shoot(&panel, size, QStringLiteral("calendar-mini-month"));
    }
}

} // namespace shots
