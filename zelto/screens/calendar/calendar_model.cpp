/*
 * Turns calendar data into what the calendar widget draws: it filters items, converts them to
 * QCalItem, reads holiday marks and year counts from JSON, and works out period keys and the next
 * anchor day. It also loads and saves the user's view settings. The functions keep no state
 * between calls and take the filters as arguments, so visibleCalendarItems() and
 * calendarYearCounts() agree only when given the same ones. JSON that isn't an object gives an
 * empty result, not an error.
 */
#include "zelto/screens/calendar/calendar_model.h"

#include "zelto/api/work_records.h"
#include "zelto/screens/tasks/task_common.h"

#include "platform/preferences.h"

namespace zelto {

namespace {

// These strings name the stored settings; changing one makes load() miss what was saved under the
// old name.
const QString kPrefHidden = QStringLiteral("cal_hidden_types");
const QString kPrefHideClosed = QStringLiteral("cal_hide_closed");
const QString kPrefWorkdays = QStringLiteral("cal_workdays");
const QString kPrefView = QStringLiteral("cal_view");

// Glyphs of the icon font the calendar items carry.
constexpr char32_t kCalGlyphBug = 0xe20c, kCalGlyphBulb = 0xe1c2, kCalGlyphDiagram = 0xe425,
                   kCalGlyphHandshake = 0xe5c0, kCalGlyphRoute = 0xe53e, kCalGlyphUmbrella = 0xe199,
                   kCalGlyphWrench = 0xe1b1, kCalGlyphLanguages = 0xe0fe, kCalGlyphChecklist = 0xe1d0,
                   kCalGlyphCalendar = 0xe063;

QString calModelText(const Json &map, const char *key) {
    const QString v = asStr(json_fields::at(map, key)).trimmed();
    return v == u"null" ? QString() : v;
}

} // namespace

// "demand" isn't in this list, though toKitItem() draws it as a task too.
const QStringList kCalendarTaskTypes{"task",     "task_bug",        "task_board",      "task_maintenance",
                                     "task_idea", "task_suggestion", "task_translation"};

bool isCalendarTaskType(const QString &type) { return kCalendarTaskTypes.contains(type); }

CalendarPrefs CalendarPrefs::load() {
    CalendarPrefs p;
    platform::Preferences &store = platform::Preferences::I();
    // A setting that was never stored keeps the default of the struct.
    if (auto v = store.getStringList(kPrefHidden)) p.hidden = *v;
    if (auto v = store.getBool(kPrefHideClosed)) p.hideClosed = *v;
    if (auto v = store.getBool(kPrefWorkdays)) p.workdaysOnly = *v;
    // The view is stored by name; a name that isn't recognised falls back to month.
    if (auto v = store.getString(kPrefView)) p.view = doravu_virovevi::qcalViewFromName(*v).value_or(QCalView::month);
    return p;
}

void CalendarPrefs::save() const {
    platform::Preferences &store = platform::Preferences::I();
    store.setStringList(kPrefHidden, hidden);
    store.setBool(kPrefHideClosed, hideClosed);
    store.setBool(kPrefWorkdays, workdaysOnly);
    store.setString(kPrefView, doravu_virovevi::qcalViewName(view));
}

QString calendarPeriodKey(QCalView view, QDate anchor) {
    // The year 2025 gives "Y2025". Other views join the first and last visible day, so two anchors
    // within the same visible range share one key.
    if (view == QCalView::year) return QStringLiteral("Y") + QString::number(anchor.year());
    const auto range = doravu_virovevi::qcalVisibleRange(view, anchor);
    return doravu_virovevi::qcalKey(range.start) + QLatin1Char('|') + doravu_virovevi::qcalKey(range.end);
}

QList<CalItem> visibleCalendarItems(const QList<CalItem> &items, const QSet<QString> &hidden, bool hideClosed) {
    QList<CalItem> out;
    for (const CalItem &item : items) {
        if (hidden.contains(item.type())) continue;
        if (hideClosed && item.closed()) continue;
        out.append(item);
    }
    return out;
}

char32_t calendarFaIcon(const QString &name) {
    const QString n = name.toLower();
    const auto has = [&n](const char *word) { return n.contains(QLatin1String(word)); };
    // The first match wins, so the order matters: "bug-list" gives the bug, not the checklist. A
    // name with no known word gets the calendar glyph.
    if (has("bug")) return kCalGlyphBug;
    if (has("lightbulb")) return kCalGlyphBulb;
    if (has("diagram") || has("project")) return kCalGlyphDiagram;
    if (has("handshake")) return kCalGlyphHandshake;
    if (has("route")) return kCalGlyphRoute;
    if (has("umbrella")) return kCalGlyphUmbrella;
    if (has("wrench") || has("tools")) return kCalGlyphWrench;
    if (has("language")) return kCalGlyphLanguages;
    if (has("list") || has("check")) return kCalGlyphChecklist;
    return kCalGlyphCalendar;
}

QCalItem toKitItem(const CalItem &item, QDate anchor) {
    // The start falls back in steps: the item's own start, then midnight of its date key, then
    // midnight of the anchor, so the result has a day whenever the anchor is valid. UTC has no
    // clock changes, so midnight exists on each day.
    QDateTime start;
    if (const auto s = item.start()) {
        start = *s;
    } else if (const auto day = parseDayKey(item.dateKey())) {
        start = QDateTime(*day, QTime(0, 0), Qt::UTC);
    } else {
        start = QDateTime(anchor, QTime(0, 0), Qt::UTC);
    }
    const QString type = item.type();
    const bool isTask = isCalendarTaskType(type) || type == u"demand";
    // A start at 23:59 doesn't count as a time of day: such an event gets timed = false, while one
    // at 10:00 stays timed if it has a time and isn't all-day.
    const bool lastMinute = start.time().hour() == 23 && start.time().minute() == 59;

    QCalItem k;
    k.id = item.id();
    k.title = item.title();
    k.start = start;
    // Tasks get no end and are neither all-day nor timed, even when the item carries a time.
    if (!isTask) k.end = item.end();
    k.allDay = !isTask && item.allDay();
    k.timed = !isTask && item.hasTime() && !item.allDay() && !lastMinute;
    k.task = isTask;
    k.color = item.accent().rgba();
    k.icon = calendarFaIcon(calModelText(item.raw(), "icon"));
    k.closed = item.closed();
    QStringList sub;
    const QString typeLabel = item.typeLabel().trimmed();
    const QString who = item.assignedName().trimmed().isEmpty() ? item.subtitle().trimmed() : item.assignedName().trimmed();
    if (!typeLabel.isEmpty()) sub << typeLabel;
    if (!who.isEmpty()) sub << who;
    k.subtitle = sub.join(QStringLiteral(" · "));
    // The source item travels with the converted one, so code holding a QCalItem can get back to
    // the full record.
    k.data = QVariant::fromValue(item);
    return k;
}

QCalMarks calendarMarksFrom(const Json &holidays) {
    QCalMarks out;
    if (!holidays.is_object()) return out;
    for (const auto &[key, value] : holidays.items()) {
        doravu_virovevi::QCalDayMark mark;
        mark.label = calModelText(value, "name");
        // An entry without this flag counts as a holiday, and one without a usable colour gets
        // opaque red.
        mark.isHoliday = asBool(json_fields::at(value, "is_holiday"), true);
        mark.color = hexColor(calModelText(value, "color"), QColor::fromRgba(0xFFDC2626)).rgba();
        out.insert(QString::fromStdString(key), mark);
    }
    return out;
}

QCalMarks calendarMarks(const Json *yearData, const CalendarRange *range) {
    QCalMarks out;
    if (yearData) out = calendarMarksFrom(json_fields::at(*yearData, "holidays"));
    if (range) {
        const QCalMarks more = calendarMarksFrom(json_fields::at(range->raw(), "holidays"));
        // Marks from the loaded range replace those of the year data for the same day; other days
        // keep theirs.
        for (auto it = more.begin(); it != more.end(); ++it) out.insert(it.key(), it.value());
    }
    return out;
}

QCalCounts calendarYearCounts(const Json *yearData, const QSet<QString> &hidden, bool hideClosed) {
    QCalCounts out;
    if (!yearData) return out;
    const Json &counts = json_fields::at(*yearData, "counts");
    if (!counts.is_object()) return out;
    for (const auto &[day, byType] : counts.items()) {
        if (!byType.is_object()) continue;
        qint64 sum = 0;
        for (const auto &[type, pair] : byType.items()) {
            if (hidden.contains(QString::fromStdString(type))) continue;
            if (!pair.is_array()) continue;
            // The first number is always added, the second only when closed items are shown. With
            // task [3, 2] and demand [1], a day gives 6, or 4 with hideClosed, or 1 with the task
            // type hidden.
            if (!pair.empty()) sum += asInt(pair[0]);
            if (!hideClosed && pair.size() > 1) sum += asInt(pair[1]);
        }
        // Days that add up to zero are left out of the map.
        if (sum != 0) out.insert(QString::fromStdString(day), int(sum));
    }
    return out;
}

QDate calendarStep(QCalView view, QDate anchor, int delta) {
    switch (view) {
    case QCalView::month:
    case QCalView::list: {
        // Going to the first of the month before adding keeps the day from being cut: 31 January
        // plus one month gives 1 February, not the 28th.
        const QDate first(anchor.year(), anchor.month(), 1);
        return first.addMonths(delta);
    }
    case QCalView::week:
        return anchor.addDays(7 * delta);
    case QCalView::day:
        return anchor.addDays(delta);
    case QCalView::year:
        // Keeps the month but moves to day 1, so stepping from 29 February gives a valid date in
        // any year.
        return QDate(anchor.year() + delta, anchor.month(), 1);
    }
    return anchor;
}

} // namespace zelto
