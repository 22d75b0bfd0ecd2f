#pragma once
// The add-event sheet of the work calendar: one event, or a short series
// (every day, every week, Monday to Friday), with title, description, date,
// times, kind and assignee, scheduled through ChatController::addEventSeries.
// When none of the dates could be scheduled the sheet stays open with
// everything typed and says so; otherwise it closes. Also the rule that
// tells whether a calendar event is the signed-in user's.
//
// Children for widget tests: "add-event-close", "add-event-title",
// "add-event-description", "add-event-date", "add-event-start",
// "add-event-end" (PickerField), "add-event-type" / "add-event-repeat"
// (ChoiceChips, chips "choice-chip-<value>"), "add-event-minus",
// "add-event-plus", "add-event-count", "add-event-preview",
// "add-event-assignee" (AssigneePicker), "add-event-error",
// "add-event-submit".

#include "zelto/core/models/calendar_event.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelto {

// The day keys a series creates from `date` ("none", "daily", "weekly",
// "weekdays"; any other rule a single date). An unreadable date is repeated
// as it stands.
QStringList addEventDates(const QString &date, const QString &repeat, int count);
// "4 event(s): <first three dates> …" in the app language.
QString addEventPreview(const QStringList &dates);
// The event's own flag, else its assignee compared with the signed-in user.
bool eventIsMine(const CalendarEvent &event);

class AddEventSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCount = 12;
    // The pickers the sheet asks (task_common's dialogs unless a test replaced them).
    using PickFn = std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)>;
    static inline PickFn pickDateHook;
    static inline PickFn pickTimeHook;

    explicit AddEventSheet(QString initialDate, QWidget *parent = nullptr);

    QString date() const { return date_; }
    QString start() const { return start_; }
    QString end() const { return end_; }
    QString type() const { return type_; }
    QString repeat() const { return repeat_; }
    int count() const { return count_; }
    std::optional<qint64> assigneeId() const { return assigneeId_; }
    bool saving() const { return saving_; }
    QStringList dates() const { return addEventDates(date_, repeat_, count_); }
    bool canSubmit() const;
    QSize sizeHint() const override;

    void setType(const QString &type);
    void setRepeat(const QString &repeat);
    void stepCount(int delta);
    void setAssignee(std::optional<qint64> id);
    QCoro::Task<void> pickDate();
    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickEnd();
    // Schedules the series; closes the sheet unless nothing was scheduled.
    QCoro::Task<void> submit();

private:
    void rebuild();
    void closeSheet();

    QString date_;
    QString start_ = QStringLiteral("10:00");
    QString end_ = QStringLiteral("11:00");
    QString type_ = QStringLiteral("event");
    QString repeat_ = QStringLiteral("none");
    int count_ = 4;
    std::optional<qint64> assigneeId_;
    bool saving_ = false;
    bool failed_ = false;

    QLineEdit *title_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    QVBoxLayout *form_ = nullptr;
    QPushButton *submit_ = nullptr;
};

// Shows the sheet for `dayKey`; completes when it closed, however.
QCoro::Task<void> showAddEventSheet(QWidget *context, QString dayKey);

} // namespace zelto
