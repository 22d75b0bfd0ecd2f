// The task kit's tables, texts, day keys, pickers and user look-ups.

#include "zelto/screens/tasks/task_common.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"

#include "framework/clock.h"
#include "framework/glyph_icons.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// Turns the raw values of a task into what the screens show, and reads the user's choices back.
// Dates pass between the functions as day-key text: parseDayKey reads a key into a QDate, dayKeyOf
// writes one, and the week, form and event texts as well as the date picker are built on that
// pair. Values that can't be read mostly come back as they were given or as a default instead of
// an error. The two pickers are coroutines that share one page with OK and Cancel, and they yield
// nullopt when the dialog closes without a value. Language, clock, contacts and the signed-in user
// are read afresh from app-wide objects on each call, so no state is kept here.
bool isLang(const char *code) { return AppLang::code().value() == QLatin1String(code); }

} // namespace

QString taskText(const char *key) { return s(QString::fromLatin1(key)); }

// ---- labels and colours

QString capFirst(const QString &text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

// Takes the English and Portuguese spellings in either case. An unknown kind is shown as it came,
// with its first letter raised, so a new one still has a readable label.
QString kindLabel(const QString &kind) {
    const QString k = kind.toLower();
    if (k == u"operational" || k == u"operacional") return taskText("task_kind_operational");
    if (k == u"service" || k == u"servico" || k == u"serviço") return taskText("task_kind_service");
    if (k == u"general" || k == u"geral") return taskText("task_kind_general");
    return capFirst(kind);
}

namespace {
// The one place where priority spellings are mapped; label, background and text colour all switch
// on it and so agree. Unknown or empty text counts as normal.
enum class Prio { urgent, high, low, normal };
Prio prioOf(const QString &priority) {
    const QString p = priority.toLower();
    if (p == u"urgent" || p == u"urgente") return Prio::urgent;
    if (p == u"high" || p == u"alta") return Prio::high;
    if (p == u"low" || p == u"baixa") return Prio::low;
    return Prio::normal;
}
} // namespace

QString priorityLabel(const QString &priority) {
    switch (prioOf(priority)) {
    case Prio::urgent: return taskText("task_priority_urgent");
    case Prio::high: return taskText("task_priority_high");
    case Prio::low: return taskText("task_priority_low");
    case Prio::normal: break;
    }
    return taskText("task_priority_normal");
}

QColor priorityBg(const QString &priority) {
    switch (prioOf(priority)) {
    case Prio::urgent:
    // Urgent and high share this background; only their text colours in priorityFg set them apart.
    case Prio::high: return QColor(0xFE, 0xF2, 0xF2);
    case Prio::low: return QColor(0xEC, 0xFD, 0xF5);
    case Prio::normal: break;
    }
    return QColor(0xF1, 0xF5, 0xF9);
}

QColor priorityFg(const QString &priority) {
    switch (prioOf(priority)) {
    case Prio::urgent: return QColor(0xB9, 0x1C, 0x1C);
    case Prio::high: return QColor(0xDC, 0x26, 0x26);
    case Prio::low: return QColor(0x04, 0x78, 0x57);
    case Prio::normal: break;
    }
    return QColor(0x47, 0x55, 0x69);
}

// The match is exact and case-sensitive, unlike that of kinds and priorities; any other status is
// returned unchanged.
QString taskStatusLabel(const QString &status) {
    if (status == u"TODO") return taskText("task_status_todo");
    if (status == u"DOING") return taskText("task_status_doing");
    if (status == u"DONE") return taskText("task_status_done");
    return status;
}

// ---- times and dates

QString formatStamp(const QString &serverTime) {
    const QString t = serverTime.trimmed();
    if (t.isEmpty()) return t;
    const std::optional<QDateTime> at = parseTs(Json(t.toStdString()));
    // Text that can't be parsed is shown trimmed instead of being dropped.
    if (!at) return t;
    // Japanese puts the year first, English the month, and every other language the day.
    const QString pattern = isLang("ja")   ? QStringLiteral("yyyy/MM/dd")
                            : isLang("en") ? QStringLiteral("MM/dd/yyyy")
                                           : QStringLiteral("dd/MM/yyyy");
    QString out = at->date().toString(pattern);
    // A bare date such as yyyy-MM-dd is exactly 10 characters long, so only longer text is taken
    // to carry a time. With "T09:30" behind it the length is 16 and the time is added.
    if (t.size() > 10) out += QLatin1Char(' ') + at->time().toString(QStringLiteral("HH:mm"));
    return out;
}

std::optional<QDateTime> parseDateLoose(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return parseTs(Json(t.toStdString()));
}

bool isTaskOverdue(const TaskItem &task, const QDateTime &now) {
    const std::optional<QDateTime> due = parseDateLoose(task.dueDate);
    // A missing or unreadable due date never counts as overdue, nor does a task that is DONE. A
    // due time equal to now is not yet late.
    return due && *due < now && task.status != u"DONE";
}

QDateTime startOfToday() { return framework::Clock::I().wallNow().date().startOfDay(); }

// Lays the text out at the given width and cuts it on the last line allowed. The result holds no
// added line breaks, so the caller must draw it with word wrap, the same font and the same width
// to get these lines again. A count or width of zero or less returns the text whole.
QString elideToLines(const QString &text, const QFont &font, int width, int lines) {
    if (lines <= 0 || width <= 0) return text;
    QTextLayout layout(text, font);
    // Lines can be created only between beginLayout and endLayout.
    layout.beginLayout();
    QString shown;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // Text is left over behind the last line allowed. With two lines and text that needs
        // three, the first is copied as it is, and everything from the start of the second is
        // elided to one width.
        if (n == lines - 1 && end < text.size()) {
            // The whole remainder is passed on, not just this line, so that it is too wide and
            // gets its ellipsis. simplified() folds line breaks into spaces to keep it on one
            // line.
            shown += QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        // The slice keeps the spaces at the wrap point, so joined lines don't run their words
        // together.
        shown += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return shown;
}

std::optional<QString> extractFirstUrl(const QString &text) {
    // The match stops before white space or a closing parenthesis, so a link written in
    // parentheses comes out without the bracket.
    static const QRegularExpression url(QStringLiteral("https?://[^\\s)]+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = url.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0);
}

QString dayKeyOf(const QDate &date) {
    // The year is padded to four digits because parseDayKey accepts only the 4-2-2 digit shape.
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(_pad(date.month()), _pad(date.day()));
}

QString todayKey() { return dayKeyOf(framework::Clock::I().wallNow().date()); }

std::optional<QDate> parseDayKey(const QString &text) {
    // Anchored at the start only: a time behind the day is accepted and ignored.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Days and months past their end roll over, as date arithmetic does.
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    // Starting from 1 January keeps each step on a real date. Month 13 adds 12 months and lands in
    // January of the next year; 30 February of a leap year is 1 February plus 29 days, which is 1
    // March.
    const QDate first = QDate(y, 1, 1).addMonths(mo - 1);
    return first.addDays(d - 1);
}

QStringList weekdaysOfWeek(const QString &dayKey) {
    const std::optional<QDate> day = parseDayKey(dayKey);
    // An unreadable key comes back as the only entry, so the list is never empty.
    if (!day) return {dayKey};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. Wednesday gives 1 - 3 = -2 days; Sunday
    // gives -6, so it belongs to the week that began before it.
    const QDate monday = day->addDays(1 - day->dayOfWeek());
    QStringList out;
    for (int i = 0; i < 5; ++i) out << dayKeyOf(monday.addDays(i));
    return out;
}

namespace {
QString formatDay(const QString &dayKey, bool longForm) {
    const std::optional<QDate> day = parseDayKey(dayKey);
    if (!day) return dayKey;
    const QDateTime at = day->startOfDay();
    if (isLang("ja")) return formatPattern(at, QStringLiteral("ja"), longForm ? QStringLiteral("yyyy年M月d日(E)") : QStringLiteral("yyyy/MM/dd(E)"));
    if (isLang("en"))
        return formatPattern(at, QStringLiteral("en_US"), longForm ? QStringLiteral("EEEE, MM/dd/yyyy") : QStringLiteral("EEE, MM/dd/yyyy"));
    // Portuguese weekday names are written in lower case, hence capFirst for a text that starts
    // with one.
    if (isLang("pt"))
        return capFirst(formatPattern(at, QStringLiteral("pt_BR"), longForm ? QStringLiteral("EEEE, dd/MM/yyyy") : QStringLiteral("EEE, dd/MM/yyyy")));
    // For the remaining languages the skeleton names only the fields wanted; the locale decides
    // their order and punctuation.
    return capFirst(formatSkeleton(at, AppLang::intlLocale(), longForm ? QStringLiteral("yMMMMEEEEd") : QStringLiteral("yMMMEd")));
}
} // namespace

QString formatFormDate(const QString &dayKey) { return formatDay(dayKey, false); }
QString formatEventDate(const QString &dayKey) { return formatDay(dayKey, true); }

// An unreadable hour becomes 10 and a missing or unreadable minute 0, so empty text reads as
// 10:00. Ranges are not checked: "25:70" yields 25 and 70, and a caller that needs a valid time
// must bound them itself, as pickTime does.
QPair<int, int> readTimeText(const QString &time) {
    const QStringList parts = time.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hour = 10;
    int minute = parts.size() > 1 ? parts.value(1).trimmed().toInt(&ok) : 0;
    // Without a second part, ok still tells about the hour, so the size has to be tested again.
    if (parts.size() > 1 && !ok) minute = 0;
    return {hour, minute};
}

QString plusOneHour(const QString &time) {
    const auto [hour, minute] = readTimeText(time);
    // The second modulo keeps the hour in 0 to 23 for negative input too: 23 becomes 0, and -5
    // gives -4, then 20. The day change is not reported.
    return _pad(((hour + 1) % 24 + 24) % 24) + QLatin1Char(':') + _pad(minute);
}

// ---- pickers

namespace {

// OK and Cancel under a picker; OK closes the page with `answer()`.
QWidget *pickerPage(QWidget *picker, std::function<QVariant()> answer) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("task-picker"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);
    // The page owns the picker from here on, so the two are destroyed together.
    picker->setParent(page);
    column->addWidget(picker);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(taskText("common_cancel"), page);
    cancel->setObjectName(QStringLiteral("task-picker-cancel"));
    cancel->setFlat(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), page);
    ok->setObjectName(QStringLiteral("task-picker-ok"));
    ok->setDefault(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; font-weight: 600; border: none;"
                                     " border-radius: 8px; padding: 8px 18px; }"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #475569; border: none; padding: 8px 12px; }"));
    QObject::connect(cancel, &QPushButton::clicked, page, [page] { closeDialog(page); });
    // answer() runs before closeDialog is entered, so the picker is read while the page is still
    // open.
    QObject::connect(ok, &QPushButton::clicked, page, [page, answer] { closeDialog(page, answer()); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    return page;
}

} // namespace

// The context is used only to find the navigator, before the first suspension; keep it so, since
// the widget may be gone by the time the dialog closes.
QCoro::Task<std::optional<QString>> pickDate(QWidget *context, QString dayKey, QDate first, QDate last) {
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("task-date-calendar"));
    calendar->setLocale(AppLang::locale());
    calendar->setFirstDayOfWeek(AppLang::locale().firstDayOfWeek());
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    framework::useGlyphArrows(calendar);
    // An unreadable key selects today. The range must be set first, because the calendar holds its
    // selection within it.
    calendar->setSelectedDate(parseDayKey(dayKey).value_or(framework::Clock::I().wallNow().date()));
    // The guard turns null if the calendar is destroyed; the answer is then an invalid QVariant,
    // which reads as cancelled.
    QPointer<QCalendarWidget> guard(calendar);
    QWidget *page = pickerPage(calendar, [guard] { return guard ? QVariant(dayKeyOf(guard->selectedDate())) : QVariant(); });
    // Double-click or Enter on a day answers at once, with the same key text that OK would give.
    QObject::connect(calendar, &QCalendarWidget::activated, page, [page](QDate day) { closeDialog(page, dayKeyOf(day)); });
    DialogOptions options;
    options.navigator = context ? framework::Navigator::of(context) : nullptr;
    if (!options.navigator) options.navigator = framework::Navigator::root();
    auto shown = showAppDialog(page, options);
    const QVariant chosen = co_await std::move(shown);
    // An invalid result means that no choice was made; it must stay distinct from a chosen text.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<std::optional<QString>> pickTime(QWidget *context, QString time) {
    const auto [hour, minute] = readTimeText(time);
    auto *edit = new QTimeEdit;
    edit->setObjectName(QStringLiteral("task-time-edit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setLocale(AppLang::locale());
    // Stepping up from 23 goes on to 00 instead of stopping.
    edit->setWrapping(true);
    // readTimeText may return values out of range, and QTime would be invalid with them; 25 and 70
    // become 23:59.
    edit->setTime(QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
    edit->setStyleSheet(QStringLiteral("QTimeEdit { font-size: 28px; padding: 8px 12px; }"));
    QPointer<QTimeEdit> guard(edit);
    QWidget *page = pickerPage(edit, [guard] { return guard ? QVariant(guard->time().toString(QStringLiteral("HH:mm"))) : QVariant(); });
    DialogOptions options;
    options.navigator = context ? framework::Navigator::of(context) : nullptr;
    if (!options.navigator) options.navigator = framework::Navigator::root();
    auto shown = showAppDialog(page, options);
    const QVariant chosen = co_await std::move(shown);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

// ---- people

QHash<qint64, ChatUser> usersById() {
    QHash<qint64, ChatUser> out;
    for (const ChatUser &u : ChatController::I().contacts.value()) out.insert(u.id, u);
    // Inserted last, so the session's own record replaces a contact with the same id.
    if (const std::optional<ChatUser> &me = Session::I().user()) out.insert(me->id, *me);
    return out;
}

QList<ChatUser> assignableUsers() {
    QList<ChatUser> out;
    const std::optional<ChatUser> &me = Session::I().user();
    bool meListed = false;
    for (const ChatUser &u : ChatController::I().contacts.value()) {
        // Checked before the bot filter, so the user's own entry counts as listed wherever it
        // stands in the contacts.
        if (me && u.id == me->id) meListed = true;
        if (!u.isBot) out << u;
    }
    // The user goes first only when the contacts lack them; otherwise they keep their place and
    // appear once.
    if (me && !meListed) out.prepend(*me);
    return out;
}

QList<PersonEntry> filterPeople(const QList<PersonEntry> &people, const QString &query) {
    const QString q = query.trimmed().toLower();
    // A blank query filters nothing. Otherwise a match anywhere in name or sub is enough,
    // regardless of case, and the order of the list is kept.
    if (q.isEmpty()) return people;
    QList<PersonEntry> out;
    for (const PersonEntry &p : people)
        if (p.name.toLower().contains(q) || p.sub.toLower().contains(q)) out << p;
    return out;
}

} // namespace zelto
