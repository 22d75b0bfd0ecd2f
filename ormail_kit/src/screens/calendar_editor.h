#pragma once
// The page on which one event of the mail calendar is created or changed:
// title, day or days, all day or times, location, colour, notes and, for a
// user who may publish, the shared agenda it goes into and who else gets it.
// Its push answers true after a save or a delete (the calendar reloads),
// nothing when the user leaves with the back arrow.
//
// EventEditorModel is the page's state and rules without a window: the
// initial values of a new, an own and a shared event, the pickers' ranges
// and the end-time rule, and the map a save sends.
//
// Children for widget tests: "ormail-ev-title", "ormail-ev-scope",
// "ormail-ev-date", "ormail-ev-end-date", "ormail-ev-end-clear",
// "ormail-ev-allday", "ormail-ev-start", "ormail-ev-end", "ormail-ev-location",
// "ormail-ev-swatch-<i>", "ormail-ev-notes", "ormail-ev-save" (and
// "ormail-ev-save-bar"), "ormail-ev-delete", "ormail-ev-revave" (the box)
// with "ormail-ev-agenda", "ormail-ev-audience", "ormail-ev-person-<id>",
// "ormail-ev-department", "ormail-ev-manage".

#include "ormail_kit/src/core/calendar_events.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QTime>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

class QIconButton;

// What the editor reads of the events answer's "audiences" object.
struct CalendarAudiences {
    struct Entry {
        qint64 id = 0;
        QString name;
        bool canContribute = false;
    };
    bool canPublish = false;
    std::vector<Entry> calendars;
    std::vector<Entry> people;
    std::vector<Entry> departments;
    QString manageUrl;

    static CalendarAudiences fromJson(const Json &audiences);
};

class EventEditorModel {
public:
    // The eight colours, in order.
    static const QStringList &swatches();

    EventEditorModel(std::optional<cal::Ev> event, QDate day, const Json &audiences);

    const std::optional<cal::Ev> &event() const { return event_; }
    const CalendarAudiences &audiences() const { return audiences_; }
    // The agendas the event may go into: those the user contributes to and its own.
    const std::vector<CalendarAudiences::Entry> &writable() const { return writable_; }
    // The Visibility choice shows (the user may publish into a writable agenda).
    bool showsVisibility() const { return audiences_.canPublish && !writable_.empty(); }
    // The shared-agenda box shows.
    bool showsRevaveBox() const { return showsVisibility() && scope == QLatin1String("revave"); }
    bool showsDepartments() const {
        return showsRevaveBox() && audience == QLatin1String("department") && !audiences_.departments.empty();
    }

    void setScope(const QString &value);
    void setAudience(const QString &value);
    void setCalendarId(qint64 id) { calendarId = id; }
    void setDepartmentId(qint64 id) { departmentId = id; }
    void togglePerson(qint64 id);
    // Off while there is no start: 09:00 to 10:00.
    void setAllDay(bool on);
    // The end date, when it is after the date.
    std::optional<QDate> shownEndDate() const;

    struct Range {
        QDate first, initial, last;
    };
    Range dateRange() const;
    Range endDateRange() const;
    // Where the start or end picker opens: the text's minutes, 09:00 when empty.
    QTime pickerStart(bool end) const;
    // A start moves an end that is empty or not later to an hour after it.
    void pickStart(const QTime &t);
    void pickEnd(const QTime &t);

    // The map a save sends.
    Json saveMap() const;

    QString title, location, notes;
    QDate date;
    std::optional<QDate> endDate;
    bool allDay = true;
    QString start, end;
    QString color = QStringLiteral("#1a73e8");
    QString scope = QStringLiteral("personal");
    QString audience = QStringLiteral("everyone");
    qint64 calendarId = 0;
    qint64 departmentId = 0;
    std::vector<qint64> people;
    bool saving = false;

private:
    // What the drop-downs show is what a save sends.
    void settleShown();

    std::optional<cal::Ev> event_;
    CalendarAudiences audiences_;
    std::vector<CalendarAudiences::Entry> writable_;
};

class EventEditor : public KitPage {
    Q_OBJECT
public:
    EventEditor(std::optional<cal::Ev> event, QDate day, Json audiences, QWidget *parent = nullptr);
    EventEditorModel &model() { return m_; }

    QCoro::Task<void> _save();
    QCoro::Task<void> _delete();
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _pickEndDate();
    QCoro::Task<void> _pickTime(bool end);

protected:
    void localise(const L &l) override;

private:
    void build(const L &l);
    void sync();
    void rebuildRevaveBox();

    MailApi api_;
    EventEditorModel m_;
    bool built_ = false;
    QPushButton *saveBar_ = nullptr;
    QLineEdit *title_ = nullptr;
    QWidget *visibility_ = nullptr;
    QComboBox *scope_ = nullptr;
    QWidget *revave_ = nullptr;
    QVBoxLayout *revaveColumn_ = nullptr;
    QPushButton *date_ = nullptr;
    QPushButton *endDate_ = nullptr;
    QIconButton *endClear_ = nullptr;
    QCheckBox *allDay_ = nullptr;
    QWidget *times_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *end_ = nullptr;
    QLineEdit *location_ = nullptr;
    std::vector<QPushButton *> swatches_;
    QPlainTextEdit *notes_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *delete_ = nullptr;
};

} // namespace ormail_kit
