#pragma once
// The mail calendar: every event of the user in one cached request, shown
// as a month grid with the selected day's agenda, a month list or a year
// overview, with the Japanese public holidays marked. The bar's refresh, a
// pull past the top (the wheel at the top), F5, the error view's retry and
// an editor that saved reload it. Tapping an event opens the editor (or,
// for a read-only shared event, its sheet); a long press, a right click or
// an agenda row's more button opens the event's actions.
//
// Loads are tagged: only the newest one's answer is applied, so a slow
// older answer never replaces the list after a change.
//
// Children for widget tests: "ormail-cal-refresh", "ormail-cal-fab",
// "ormail-cal-error" (QError), "ormail-cal-offline" (OfflineBanner),
// "ormail-cal-progress", "ormail-cal-today", "ormail-cal-prev",
// "ormail-cal-next", "ormail-cal-title", "ormail-cal-view-month", "-list",
// "-year", "ormail-cal-workdays", "ormail-cal-scroll", and the views of
// calendar_views.h. Sheets: "ormail-cal-menu" with "ormail-cal-menu-edit",
// "-duplicate", "-mail", "-delete"; "ormail-cal-readonly" with
// "ormail-cal-ro-title", "-badge", "-date", "-owner", "-location",
// "-notes", "-open", "-close".

#include "ormail_kit/src/core/calendar_events.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <exception>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace ormail_kit {

class QIconButton;

namespace cal {
class MonthView;
class ListViewWidget;
class YearViewWidget;
} // namespace cal

// The invitation mail of an event: its subject and HTML body.
struct CalendarInvitation {
    QString subject;
    QString html;
};
CalendarInvitation calendarInvitation(const L &l, const cal::Ev &e);
// The map a duplicate is saved with (no id, no department).
Json calendarDuplicateMap(const L &l, const cal::Ev &e);
// Opens an http or https address of a shared agenda in the system's
// browser; any other address (file:, custom schemes, none) does nothing.
// False when it was not opened.
QCoro::Task<bool> openCalendarLink(QString address);

class CalendarScreen : public KitPage {
    Q_OBJECT
public:
    using Ev = cal::Ev;
    static constexpr int kPullToRefresh = 240;  // wheel units past the top

    // Kept for the life of the process, shared by every calendar screen.
    static QString viewMode;  // "month", "list" or "year"
    static bool workdaysOnly;

    explicit CalendarScreen(QWidget *parent = nullptr);
    ~CalendarScreen() override;

    const QDate &day() const { return day_; }
    const std::vector<Ev> &events() const { return events_; }
    const Json &audiences() const { return audiences_; }
    bool loading() const { return loading_; }
    bool offline() const { return offline_; }
    std::exception_ptr error() const { return error_; }

    void setDay(const QDate &day);
    void setViewMode(const QString &mode);
    void setWorkdaysOnly(bool on);
    void _step(int direction);

    QCoro::Task<void> _load();
    // A read-only event opens its sheet; else the editor, for a new event
    // without one (on `day`, else the selected day).
    void _edit(std::optional<Ev> event, std::optional<QDate> day = {});
    void _menuFor(const Ev &event);
    void _showReadOnly(const Ev &event);
    void _duplicate(const Ev &event);
    void _emailEvent(const Ev &event);
    void _delete(const Ev &event);

    cal::MonthView *monthView() const { return month_; }
    cal::ListViewWidget *listView() const { return list_; }
    cal::YearViewWidget *yearView() const { return year_; }

protected:
    void localise(const L &l) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderSoon();
    void placeFab();
    QWidget *buildToolbar();
    void reload();
    static QCoro::Task<void> editing(QPointer<CalendarScreen> self, std::optional<Ev> event, QDate day);
    static QCoro::Task<void> menu(QPointer<CalendarScreen> self, Ev event);
    static QCoro::Task<void> readOnly(QPointer<CalendarScreen> self, Ev event);
    static QCoro::Task<void> duplicating(QPointer<CalendarScreen> self, Ev event);
    static QCoro::Task<void> deleting(QPointer<CalendarScreen> self, Ev event);

    MailApi api_;
    QDate day_;
    std::vector<Ev> events_;
    cal::DayIndex index_;
    Json audiences_ = Json::object();
    bool loading_ = true;
    bool offline_ = false;
    std::exception_ptr error_;
    quint64 loadGen_ = 0;
    bool ready_ = false;
    bool renderQueued_ = false;
    int pull_ = 0;

    QIconButton *refresh_ = nullptr;
    QWidget *fab_ = nullptr;
    QStackedLayout *stack_ = nullptr;
    QWidget *errorSlot_ = nullptr;
    QWidget *content_ = nullptr;
    QWidget *offlineBanner_ = nullptr;
    QLabel *title_ = nullptr;
    QPushButton *today_ = nullptr;
    QPushButton *segments_[3] = {nullptr, nullptr, nullptr};
    QPushButton *workdays_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QStackedLayout *views_ = nullptr;
    cal::MonthView *month_ = nullptr;
    cal::ListViewWidget *list_ = nullptr;
    cal::YearViewWidget *year_ = nullptr;
    QProgressBar *progress_ = nullptr;
};

} // namespace ormail_kit
