#pragma once
// What the task screens (detail, edit, create) and the work calendar share:
// the label and colour tables of task kinds, priorities and statuses, time
// stamp and date texts, day keys, the date and time pickers, look-ups of the
// known users, the person picker sheet, and the small form and detail views.
// Everything here depends only on its arguments, the app language and the
// clock's "now".
//
// Children for widget tests: the date picker's page holds "task-date-calendar"
// (QCalendarWidget), the time picker's "task-time-edit" (QTimeEdit); both have
// "task-picker-ok" and "task-picker-cancel". The person picker holds
// "person-picker-search" (SearchField), "person-picker-nobody" and one
// "person-picker-row-<id>" (SlimRow) per visible person.

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/task_item.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

class ElidedLabel;

// The Lucide glyphs of the task screens.
namespace task_glyphs {
inline constexpr char32_t kCalendar = 0xe2b9;
inline constexpr char32_t kClock = 0xe087;
inline constexpr char32_t kUser = 0xe19f;
inline constexpr char32_t kChevronDown = 0xe06d;
inline constexpr char32_t kCheck = 0xe06c;
inline constexpr char32_t kRefresh = 0xe145;
inline constexpr char32_t kX = 0xe1b2;
inline constexpr char32_t kEraser = 0xe18e;
inline constexpr char32_t kPencil = 0xe1f9;
inline constexpr char32_t kFlag = 0xe0e2;
inline constexpr char32_t kAlert = 0xe193;
inline constexpr char32_t kPlay = 0xe13c;
inline constexpr char32_t kGlobe = 0xe0e8;
inline constexpr char32_t kSend = 0xe152;
} // namespace task_glyphs

// The keyed text of `key` in the app language.
QString taskText(const char *key);

// ---- labels and colours

QString kindLabel(const QString &kind);
QString priorityLabel(const QString &priority);
QColor priorityBg(const QString &priority);
QColor priorityFg(const QString &priority);
// "TODO", "DOING" and "DONE" as texts; any other status unchanged.
QString taskStatusLabel(const QString &status);
// The first character upper-cased.
QString capFirst(const QString &text);

// ---- times and dates

// A server time as "dd/MM/yyyy HH:mm" in the app language's order; the date
// alone for a date-only text; an unreadable text unchanged.
QString formatStamp(const QString &serverTime);
// None for a blank text, else parseTs of the trimmed text.
std::optional<QDateTime> parseDateLoose(const QString &text);
// Due strictly before `now` and not "DONE".
bool isTaskOverdue(const TaskItem &task, const QDateTime &now);
QDateTime startOfToday();
// `text` as at most `lines` lines `width` pixels wide in `font`, the last
// one cut with an ellipsis when the text goes on.
QString elideToLines(const QString &text, const QFont &font, int width, int lines);
// The first http(s) address; a blank or ")" ends it.
std::optional<QString> extractFirstUrl(const QString &text);

// "YYYY-MM-DD" of a local day.
QString dayKeyOf(const QDate &date);
QString todayKey();
// The date at the start of `text` ("YYYY-MM-DD", the rest ignored; days and
// months past their end roll over); none when it does not start so.
std::optional<QDate> parseDayKey(const QString &text);
// Monday to Friday of the week (Monday to Sunday) holding the day; an
// unreadable key gives a list of that key alone.
QStringList weekdaysOfWeek(const QString &dayKey);
// Short and long date texts of a day key; an unreadable key unchanged.
QString formatFormDate(const QString &dayKey);
QString formatEventDate(const QString &dayKey);
// Hour and minute of a lenient "HH:mm" (hour 10 and minute 0 when unreadable).
QPair<int, int> readTimeText(const QString &time);
// One hour later, past midnight wrapping round.
QString plusOneHour(const QString &time);

// Modal date picker from `first` to `last` in the app's locale, starting on
// the key's day (today when unreadable): the chosen day key, none when
// cancelled. A double click on a day picks it as OK does.
QCoro::Task<std::optional<QString>> pickDate(QWidget *context, QString dayKey, QDate first = QDate(2000, 1, 1),
                                             QDate last = QDate(2100, 1, 1));
// Modal 24-hour time picker starting at `time`: "HH:mm", none when cancelled.
QCoro::Task<std::optional<QString>> pickTime(QWidget *context, QString time);

// ---- people

// Every known user by id, the signed-in user replacing an entry with the same id.
QHash<qint64, ChatUser> usersById();
// The known users without bots, the signed-in user first when not among them.
QList<ChatUser> assignableUsers();

// One person the picker offers.
struct PersonEntry {
    qint64 id = 0;
    QString name;
    QString sub;    // a secondary line such as a department; may be empty
    QString photo;  // avatar address; may be empty
};
// The entries of `people` that `query` matches (trimmed, any case, anywhere
// in the name or the secondary line), in their order.
QList<PersonEntry> filterPeople(const QList<PersonEntry> &people, const QString &query);
// The person picker sheet: the chosen id, 0 for the nobody row, none when dismissed.
QCoro::Task<std::optional<qint64>> showPersonPicker(QWidget *context, QList<PersonEntry> people,
                                                    bool allowNobody = false,
                                                    std::optional<qint64> selectedId = std::nullopt);

// ---- views

// The small grey caption above a form field.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString &text, QWidget *parent = nullptr);
};

// A field-like tile: icon, the small label above the value, a trailing
// view. Children: "picker-field-label", "picker-field-value".
class PickerField : public QWidget {
    Q_OBJECT
public:
    PickerField(const QString &label, const QString &value, char32_t icon, std::function<void()> onTap = {},
                QWidget *trailing = nullptr, bool placeholder = false, QWidget *parent = nullptr);
    QString value() const;
    bool placeholder() const { return placeholder_; }
    bool tappable() const { return bool(onTap_); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> onTap_;
    ElidedLabel *value_ = nullptr;
    bool placeholder_ = false;
};

// Pill chips in a flowing row; the selected one highlighted. Chips are
// QPushButtons named "choice-chip-<value>".
class ChoiceChips : public QWidget {
    Q_OBJECT
public:
    using Option = QPair<QString, QString>;  // value, label
    ChoiceChips(QList<Option> options, const QString &selected, std::function<void(const QString &)> onChange,
                bool enabled = true, QWidget *parent = nullptr);
};

// "Assign to" above a field naming the chosen assignable user (or nobody);
// a tap opens the person picker with a nobody row.
class AssigneePicker : public QWidget {
    Q_OBJECT
public:
    AssigneePicker(std::optional<qint64> selectedId, std::function<void(std::optional<qint64>)> onChange,
                   bool enabled = true, QWidget *parent = nullptr);
    PickerField *field() const { return field_; }

private:
    PickerField *field_ = nullptr;
};

// A white card with an optional upper-case caption above its rows.
// Children: "detail-card-title".
class DetailCard : public QWidget {
    Q_OBJECT
public:
    DetailCard(const QList<QWidget *> &rows, const QString &title = {}, QWidget *parent = nullptr);
};

// An icon in a rounded square, the small label above the value.
// Children: "info-row-value".
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(char32_t icon, const QString &label, const QString &value, const QColor &valueColor,
            QWidget *parent = nullptr);
};

// An avatar, the small label above the person's name (the user's, else
// the fallback, else "Not set"). Children: "person-row-name".
class PersonRow : public QWidget {
    Q_OBJECT
public:
    PersonRow(const QString &label, const std::optional<ChatUser> &user, const QString &fallbackName = {},
              QWidget *parent = nullptr);
};

} // namespace zelto
