/*
 * Shows the user's calendar events in one of three views and runs the actions on an event. The
 * setters change the selected day, the view mode or the workdays switch and then queue a render,
 * and render() brings the widgets in line with that state. _load() fills the event list and the
 * day index together, and the views work on pointers to both and report an event by its place in
 * the list. The actions are static coroutines that hold the screen through a QPointer and their
 * own copy of the event, so they check after a wait whether the screen still exists. An editor
 * that saved, a duplicate and a delete end in a new _load().
 */
#include "ormail_kit/src/screens/calendar_screen.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/calendar_holidays.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/calendar_editor.h"
#include "ormail_kit/src/screens/calendar_layout.h"
#include "ormail_kit/src/screens/calendar_views.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/kit_sheet.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/launcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

QString CalendarScreen::viewMode = QStringLiteral("month");
bool CalendarScreen::workdaysOnly = false;

namespace {

// The order is shared with the labels in buildToolbar() and with segments_, which are read by the
// same position; the strings also end the segments' object names.
const char *const kModes[3] = {"month", "list", "year"};

// Builds one row of the action sheet as a button with an icon and a label laid out inside it. The
// caller connects clicked and adds the row to its own layout.
QPushButton *sheetRow(const QString &objectName, const QString &icon, const QString &text, const QColor &colour) {
    auto *b = new QPushButton;
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; } QPushButton:hover { background: rgba(0,0,0,0.05); }"));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);
    row->addWidget(new QIcon(icon, 20, colour));
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(colour)));
    row->addWidget(label, 1);
    // The icon and the label lie on top of the button and would take the press themselves; letting
    // the mouse through makes the whole row clickable. This runs after both were added, since a
    // child added later would not be covered.
    for (QWidget *w : b->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

// Event texts are shown through this label as plain text, so a title such as "<b>x</b>" appears as
// typed instead of being read as markup.
QLabel *plainLabel(const QString &objectName, const QString &text, const QString &style) {
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// The date of a day key in `pattern`, or the key as it came when it is no date.
QString dayText(const L &l, const QString &key, const QString &pattern) {
    const std::optional<QDate> d = cal::_parseYmd(key);
    return d ? cal::_fmt(l, *d, pattern) : key;
}

} // namespace

// ---- texts and links of the actions

CalendarInvitation calendarInvitation(const L &l, const cal::Ev &e) {
    const CalEvent &ev = e.event;
    const QString pattern = QStringLiteral("EEEE, dd MMMM y");
    // Builds the "when" text in steps. A timed event over two days from 09:00 to 10:30 gives first
    // day, " – ", last day, the cal_at text, "09:00" and "–10:30". An event without a start time
    // gets the all-day text even when allDay is false.
    QString when = dayText(l, ev.date, pattern);
    if (e.multi()) when += QStringLiteral(" – ") + dayText(l, e.last(), pattern);
    if (!ev.allDay && !ev.start.isEmpty()) {
        when += l.t("cal_at") + ev.start;
        if (!ev.end.isEmpty()) when += QStringLiteral("–") + ev.end;
    } else {
        when += l.t("cal_allday_paren");
    }
    // Plain text at this stage; an empty string in the list becomes a blank line in the mail.
    QStringList lines{l.t("cal_hello"), QString(), l.t("cal_invite") + ev.title, l.t("cal_when") + when};
    if (!ev.location.isEmpty()) lines << l.t("cal_where") + ev.location;
    if (!ev.notes.isEmpty()) lines << QString() << ev.notes;
    lines << QString();
    // Each line is escaped before the join, so characters like "<" in a title or note stay text
    // while the "<br>" added below stays markup. Joining first would escape the line breaks as
    // well.
    for (QString &line : lines) line = escapeHtml(line);
    // The subject is no HTML, so it takes the title unescaped.
    return {l.t("cal_invite") + ev.title, lines.join(QStringLiteral("<br>"))};
}

Json calendarDuplicateMap(const L &l, const cal::Ev &e) {
    const CalEvent &ev = e.event;
    // An explicit array, so that an event without user ids is saved with an empty list.
    Json ids = Json::array();
    for (qint64 id : e.userIds()) ids.push_back(id);
    // endDate is filled only for an event over several days and is an empty string otherwise. The
    // event's own id is left out, so the copy is not tied to the original.
    return Json{{"title", (ev.title + l.t("cal_copy_suffix")).toStdString()},
                {"date", ev.date.toStdString()},
                {"endDate", e.multi() ? e.last().toStdString() : std::string()},
                {"allDay", ev.allDay},
                {"start", ev.start.toStdString()},
                {"end", ev.end.toStdString()},
                {"location", ev.location.toStdString()},
                {"notes", ev.notes.toStdString()},
                {"color", ev.color.isEmpty() ? std::string("#1a73e8") : ev.color.toStdString()},
                {"scope", e.isRevave() ? "revave" : "personal"},
                {"calendarId", e.calendarId()},
                {"audience", e.audience().toStdString()},
                {"userIds", ids}};
}

// The address is taken by value because the coroutine may outlive the caller's string: the
// read-only sheet starts it detached.
QCoro::Task<bool> openCalendarLink(QString address) {
    // The address comes from a shared agenda: only web addresses reach the system's opener.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Strict parsing refuses a malformed address instead of repairing it. The scheme is compared
    // in lower case, so "HTTPS" passes, while "file:" fails on the scheme and "https:" alone fails
    // on the empty host.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return false;
    try {
        auto opening = platform::Launcher::I().openUrl(url);
        co_return co_await std::move(opening);
    } catch (...) {
        // A failing opener counts as not opened, so the exception does not reach the detached
        // caller.
        co_return false;
    }
}

// ---- the screen

CalendarScreen::CalendarScreen(QWidget *parent)
    : KitPage(QStringLiteral("ormail-calendar"), QString(), parent), api_(AppState::I()), day_(cal::today()) {}

// The view in the scroll area has a parent, and Qt deletes it with the screen. In month mode, for
// example, the list and year views have no parent and must be deleted here. All three are null if
// localise() never ran.
CalendarScreen::~CalendarScreen() {
    // The views not shown are kept by the screen, not by the scroll area.
    for (QWidget *view : std::initializer_list<QWidget *>{month_, list_, year_})
        if (view && !view->parent()) delete view;
}

// Creates the widgets, which need the translated texts. Until it is done, ready_ stops render()
// and the null button stops placeFab(), so an early resize or queued render does no harm.
void CalendarScreen::localise(const L &l) {
    setTitle(l.t("cal_title"));
    refresh_ = new QIconButton(QStringLiteral("refresh"), [this] {
        // render() disables the button during a load, but that render is queued; this check covers
        // a click that comes in between.
        if (!loading_) reload();
    }, l.t("app_retry"));
    refresh_->setObjectName(QStringLiteral("ormail-cal-refresh"));
    addBarAction(refresh_);

    auto *frame = new QWidget;
    // Only one of the two pages is visible: errorSlot_, which render() fills with a fresh error
    // view, or content_ with the toolbar and the views.
    stack_ = new QStackedLayout(frame);
    errorSlot_ = new QWidget;
    errorSlot_->setLayout(new QVBoxLayout);
    stack_->addWidget(errorSlot_);
    content_ = new QWidget;
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    offlineBanner_ = new OfflineBanner;
    offlineBanner_->setObjectName(QStringLiteral("ormail-cal-offline"));
    column->addWidget(offlineBanner_);
    column->addWidget(buildToolbar());
    auto *rule = new QFrame;
    rule->setProperty("ormailRole", QStringLiteral("divider"));
    column->addWidget(rule);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("ormail-cal-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events over the calendar arrive at the viewport, not at the scroll area, so the pull
    // to refresh has to listen there.
    scroll_->viewport()->installEventFilter(this);
    // The screen also filters its own events, which is how F5 reaches eventFilter().
    installEventFilter(this);
    column->addWidget(scroll_, 1);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ormail-cal-progress"));
    // A range of 0 to 0 makes Qt show a busy bar without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(2);
    column->addWidget(progress_);
    stack_->addWidget(content_);
    body()->addWidget(frame, 1);

    // The views keep these callbacks, so each holds a QPointer and does nothing once the screen is
    // gone.
    QPointer<CalendarScreen> self(this);
    cal::ViewActions actions;
    actions.selectDay = [self](QDate d) {
        if (self) self->setDay(d);
    };
    actions.openDayInMonth = [self](QDate d) {
        if (!self) return;
        // Set directly, as setViewMode() queues the render that picks up both the day and the
        // mode.
        self->day_ = d;
        self->setViewMode(QStringLiteral("month"));
    };
    actions.newEvent = [self](QDate d) {
        if (self) self->_edit(std::nullopt, d);
    };
    actions.open = [self](int i) {
        // The view reports a place in events_; one outside the list is ignored. The event is
        // copied into the call, so a later reload cannot change it under the editor.
        if (self && i >= 0 && i < int(self->events_.size())) self->_edit(self->events_[size_t(i)]);
    };
    actions.menu = [self](int i) {
        if (self && i >= 0 && i < int(self->events_.size())) self->_menuFor(self->events_[size_t(i)]);
    };
    month_ = new cal::MonthView(actions);
    list_ = new cal::ListViewWidget(actions);
    year_ = new cal::YearViewWidget(actions);
    // The views are created once and stay parentless until render() puts one into the scroll area.
    // The destructor relies on this to know which ones it has to delete.
    for (QWidget *view : std::initializer_list<QWidget *>{month_, list_, year_}) view->setParent(nullptr);

    // A direct child of the screen in no layout, so it floats over the calendar. placeFab() has to
    // position it and raise() has to keep it on top.
    auto *fab = new QPushButton(this);
    fab->setObjectName(QStringLiteral("ormail-cal-fab"));
    fab->setToolTip(l.t("cal_new_event"));
    fab->setFixedSize(56, 56);
    fab->setCursor(Qt::PointingHandCursor);
    fab->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("plus"), 26, Qt::white))));
    fab->setIconSize(QSize(26, 26));
    const QTokens &t = QTokens::of(this);
    // The radius of 28 is half of the 56 pixel side, which makes the button round.
    fab->setStyleSheet(QStringLiteral("QPushButton#ormail-cal-fab { background: %1; border: none; border-radius: 28px; }").arg(cssColor(t.accent)));
    // day_ is read at the click, so the new event starts on the day selected then.
    connect(fab, &QPushButton::clicked, this, [this] { _edit(std::nullopt, day_); });
    fab_ = fab;
    placeFab();
    fab_->raise();
    fab_->show();

    // Must come before render(), which returns at once while this is false. The first render shows
    // the loading state, then the load starts.
    ready_ = true;
    render();
    reload();
}

// Lays out two rows: moving in time with the title, then the view modes and the workdays switch.
// Title, selected segment and switch state are left to render(), so they are set in one place.
QWidget *CalendarScreen::buildToolbar() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("ormail-cal-toolbar"));
    auto *lines = new QVBoxLayout(bar);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    today_ = new QPushButton(l.t("ag_today"));
    today_->setObjectName(QStringLiteral("ormail-cal-today"));
    today_->setProperty("ormailRole", QStringLiteral("outlined"));
    today_->setCursor(Qt::PointingHandCursor);
    connect(today_, &QPushButton::clicked, this, [this] { setDay(cal::today()); });
    first->addWidget(today_);
    auto *prev = new QIconButton(QStringLiteral("back"), [this] { _step(-1); }, l.t("cal_prev"));
    prev->setObjectName(QStringLiteral("ormail-cal-prev"));
    first->addWidget(prev);
    // The same arrow, mirrored.
    auto *next = new QPushButton;
    next->setObjectName(QStringLiteral("ormail-cal-next"));
    next->setToolTip(l.t("cal_next"));
    next->setFlat(true);
    next->setFixedSize(44, 44);
    next->setCursor(Qt::PointingHandCursor);
    next->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 22px; } QPushButton:hover { background: rgba(0,0,0,0.06); }"));
    next->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("back"), 20, t.muted).mirrored(true, false))));
    connect(next, &QPushButton::clicked, this, [this] { _step(1); });
    first->addWidget(next);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("ormail-cal-title"));
    title_->setTextFormat(Qt::PlainText);
    // The label's own width is ignored and it takes what the buttons leave, so a long title cannot
    // force the toolbar wider.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(cssColor(t.ink)));
    first->addWidget(title_, 1);
    lines->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(10);
    auto *group = new QFrame;
    group->setObjectName(QStringLiteral("ormail-cal-views"));
    group->setStyleSheet(QStringLiteral("QFrame#ormail-cal-views { border: 1px solid %1; border-radius: 8px; }").arg(cssColor(t.line)));
    auto *segRow = new QHBoxLayout(group);
    segRow->setContentsMargins(1, 1, 1, 1);
    segRow->setSpacing(0);
    const char *labels[3] = {"cal_month", "cal_view_list", "cal_view_year"};
    for (int i = 0; i < 3; ++i) {
        // Draws a line before each segment but the first, so three segments get two lines.
        if (i > 0) {
            auto *line = new QFrame;
            line->setFixedWidth(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(t.line)));
            segRow->addWidget(line);
        }
        auto *seg = new QPushButton(l.t(labels[i]));
        seg->setObjectName(QStringLiteral("ormail-cal-view-") + QLatin1String(kModes[i]));
        seg->setCursor(Qt::PointingHandCursor);
        seg->setFixedHeight(32);
        const QString mode = QString::fromLatin1(kModes[i]);
        connect(seg, &QPushButton::clicked, this, [this, mode] { setViewMode(mode); });
        segments_[i] = seg;
        segRow->addWidget(seg);
    }
    second->addWidget(group);
    // A first text only; render() replaces it with one that carries the filled or empty square.
    workdays_ = new QPushButton(QStringLiteral("   ") + l.t("cal_workdays_only"));
    workdays_->setObjectName(QStringLiteral("ormail-cal-workdays"));
    workdays_->setToolTip(l.t("cal_workdays_hint"));
    workdays_->setCheckable(true);
    workdays_->setFixedHeight(34);
    workdays_->setCursor(Qt::PointingHandCursor);
    // A click has already toggled the button's own checked state. The handler flips the shared
    // flag instead, and render() sets the button from that flag, so the two cannot drift apart.
    connect(workdays_, &QPushButton::clicked, this, [this] { setWorkdaysOnly(!workdaysOnly); });
    second->addWidget(workdays_);
    second->addStretch(1);
    lines->addLayout(second);
    return bar;
}

// Keeps the button 20 pixels from the right edge and 24 from the bottom. On a screen of 400 by 700
// the 56 pixel button moves to x = 324 and y = 620.
void CalendarScreen::placeFab() {
    if (!fab_) return;
    fab_->move(width() - fab_->width() - 20, height() - fab_->height() - 24);
}

void CalendarScreen::resizeEvent(QResizeEvent *event) {
    KitPage::resizeEvent(event);
    placeFab();
}

// Watches the viewport for the pull to refresh and the screen itself for F5. Wheel events are only
// counted and passed on, so normal scrolling still works.
bool CalendarScreen::eventFilter(QObject *watched, QEvent *event) {
    if (scroll_ && event->type() == QEvent::Wheel && watched == scroll_->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = scroll_->verticalScrollBar();
        // Only upward turns at the very top add up. With the usual 120 units per notch, two
        // notches reach 240 and reload; a turn down, or one made away from the top, starts the
        // count again.
        if (bar->value() == bar->minimum() && wheel->angleDelta().y() > 0) {
            pull_ += wheel->angleDelta().y();
            if (pull_ >= kPullToRefresh) {
                pull_ = 0;
                reload();
            }
        } else {
            pull_ = 0;
        }
    } else if (watched == this && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        reload();
        return true;
    }
    return KitPage::eventFilter(watched, event);
}

void CalendarScreen::reload() { framework::detach(_load(), QStringLiteral("mail calendar load")); }

void CalendarScreen::setDay(const QDate &day) {
    // An invalid date is dropped, so the selected day stays the last valid one.
    if (!day.isValid()) return;
    day_ = day;
    renderSoon();
}

// The mode is static, so another open calendar screen shows it too, but only from its own next
// render. Any text is stored; render() treats whatever is not "year" or "list" as month.
void CalendarScreen::setViewMode(const QString &mode) {
    viewMode = mode;
    renderSoon();
}

void CalendarScreen::setWorkdaysOnly(bool on) {
    workdaysOnly = on;
    renderSoon();
}

// How far a step goes depends on the view mode, and the result passes through the validity check
// in setDay().
void CalendarScreen::_step(int direction) { setDay(cal::_step(day_, direction, viewMode)); }

QCoro::Task<void> CalendarScreen::_load() {
    QPointer<CalendarScreen> self(this);
    // Tags this load. If load 1 is still waiting when load 2 starts, loadGen_ is 2, so the answer
    // to load 1 no longer matches and leaves events_, error_ and loading_ to load 2.
    const quint64 gen = ++loadGen_;
    loading_ = true;
    // Clearing the error brings the calendar page back while the retry runs.
    error_ = nullptr;
    renderSoon();
    try {
        auto reading = AppState::I().api().getCached(QStringLiteral("calendar/events"));
        CachedResult result = co_await std::move(reading);
        if (!self || gen != loadGen_) co_return;  // closed, or a newer load owns the list
        const Json &list = member(result.data, "events");
        const Json &audiences = member(result.data, "audiences");
        // Null counts as an empty calendar, while any other type that is not an array is an error.
        // The throw lands in the catch below and shows the error view.
        if (!list.is_null() && !list.is_array()) throw ApiError(200, QStringLiteral("bad_response"));
        if (!audiences.is_null() && !audiences.is_object()) throw ApiError(200, QStringLiteral("bad_response"));
        // Filled apart from events_, so an exception while reading an item leaves the old list and
        // its index intact.
        std::vector<Ev> events;
        // An item that is no object is skipped and does not fail the whole load.
        if (list.is_array())
            for (const Json &item : list)
                if (item.is_object()) events.push_back(Ev::fromJson(item));
        events_ = std::move(events);
        // The index is built from events_ and must be rebuilt whenever the list is replaced.
        index_ = cal::_byDay(events_);
        audiences_ = audiences.is_object() ? audiences : Json::object();
        offline_ = result.fromCache;
        loading_ = false;
    } catch (...) {
        // The failure of an outdated load is dropped as well, so it cannot cover the result of a
        // newer one.
        if (!self || gen != loadGen_) co_return;
        error_ = std::current_exception();
        loading_ = false;
        // Queuing is enough here, as the list did not change. It also matters for a retry:
        // render() deletes the old error view, which must not happen inside that view's own click.
        renderSoon();
        co_return;
    }
    // At once: the views keep places in the list, and a tap or a paint
    // before a queued render would meet the old places in the new list.
    render();
}

// Joins several changes into one render: a second call before the queued one has run does nothing.
void CalendarScreen::renderSoon() {
    if (renderQueued_) return;
    renderQueued_ = true;
    QPointer<CalendarScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before rendering, so a change made during render() can queue another one.
            self->renderQueued_ = false;
            self->render();
        },
        Qt::QueuedConnection);
}

// Sets the widgets from the current state and can run any number of times. An error takes over the
// whole page; otherwise the toolbar, the chosen view and the progress bar are updated.
void CalendarScreen::render() {
    if (!ready_) return;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    refresh_->setEnabled(!loading_);
    if (error_) {
        QLayout *slot = errorSlot_->layout();
        // A layout item does not own its widget, so both are deleted. Without this, each failed
        // load would add another error view.
        while (QLayoutItem *item = slot->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto *view = new QError(error_, [this] { reload(); });
        view->setObjectName(QStringLiteral("ormail-cal-error"));
        slot->addWidget(view);
        stack_->setCurrentWidget(errorSlot_);
        fab_->hide();
        // The calendar page keeps its last contents behind the error view until a new load starts.
        return;
    }
    stack_->setCurrentWidget(content_);
    fab_->show();
    offlineBanner_->setVisible(offline_);
    title_->setText(cal::_title(l, day_, viewMode));
    // Turns an unknown mode into "month", so one segment is always marked and one view chosen.
    const QString mode = viewMode == QLatin1String("year") || viewMode == QLatin1String("list") ? viewMode : QStringLiteral("month");
    for (int i = 0; i < 3; ++i) {
        const bool chosen = mode == QLatin1String(kModes[i]);
        segments_[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 0; padding: 0 14px; background: %1; color: %2; font-weight: %3; }")
                                        .arg(chosen ? QStringLiteral("#1a73e8") : cssColor(t.surface), chosen ? QStringLiteral("#ffffff") : cssColor(t.ink),
                                             chosen ? QStringLiteral("600") : QStringLiteral("400")));
    }
    // setChecked() does not emit clicked, so this does not run the handler and flip the flag
    // again.
    workdays_->setChecked(workdaysOnly);
    const QString mark = workdaysOnly ? QStringLiteral("■ ") : QStringLiteral("□ ");
    workdays_->setText(mark + l.t("cal_workdays_only"));
    if (workdaysOnly)
        workdays_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #AECBFA; border-radius: 8px; color: #1967D2; padding: 0 12px; }")
                                     .arg(t.dark ? QStringLiteral("#253248") : QStringLiteral("#E8F0FE")));
    else
        workdays_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 0 12px; }")
                                     .arg(cssColor(t.surface), cssColor(t.line), cssColor(t.ink)));

    QWidget *view = mode == QLatin1String("year") ? static_cast<QWidget *>(year_) : mode == QLatin1String("list") ? static_cast<QWidget *>(list_) : month_;
    // The view is swapped only when the mode changed; a new day or new events just update the one
    // already shown.
    if (scroll_->widget() != view) {
        // setWidget() deletes the widget it replaces, so the old view is taken out first and kept
        // for the next switch.
        if (QWidget *old = scroll_->takeWidget()) {
            old->hide();
            old->setParent(nullptr);
        }
        scroll_->setWidget(view);
        // A view that was shown before is still hidden from its last swap.
        view->show();
    }
    cal::ViewInput in;
    // The view gets pointers to the screen's own list and index, not copies, so it needs new input
    // after either has changed.
    in.events = &events_;
    in.index = &index_;
    in.day = day_;
    in.loading = loading_;
    in.workdaysOnly = workdaysOnly;
    if (view == month_) month_->setInput(in);
    else if (view == list_) list_->setInput(in);
    else year_->setInput(in);
    progress_->setVisible(loading_);
    fab_->raise();
}

// ---- event actions

void CalendarScreen::_edit(std::optional<Ev> event, std::optional<QDate> day) {
    // The check sits here so that a tap and the menu's edit entry behave alike: both lead to the
    // sheet for a read-only event.
    if (event && event->readonly()) {
        _showReadOnly(*event);
        return;
    }
    // Without a given day the editor gets the selected one, taken now and not when the editor
    // closes.
    framework::detach(editing(this, std::move(event), day.value_or(day_)), QStringLiteral("mail calendar edit"));
}

QCoro::Task<void> CalendarScreen::editing(QPointer<CalendarScreen> self, std::optional<Ev> event, QDate day) {
    if (!self) co_return;
    auto *nav = framework::Navigator::of(self);
    if (!nav) co_return;
    auto pushing = nav->pushFor(self, new EventEditor(std::move(event), day, self->audiences_));
    const std::optional<QVariant> result = co_await std::move(pushing);
    // No result, or false, means that nothing was saved, so the list is left alone. Only a true
    // result leads to a reload.
    if (!self || !result || !result->toBool()) co_return;
    co_await self->_load();
}

void CalendarScreen::_menuFor(const Ev &event) { framework::detach(menu(this, event), QStringLiteral("mail calendar menu")); }

// Shows the sheet, waits for the id of the clicked row and starts the matching action. The event
// is a copy, so a reload while the sheet is open does not affect the choice.
QCoro::Task<void> CalendarScreen::menu(QPointer<CalendarScreen> self, Ev event) {
    if (!self) co_return;
    const L l = L::of(self);
    const QTokens &t = QTokens::of(self);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    struct Entry {
        const char *id;
        const char *icon;
        const char *text;
    };
    // Each entry holds the id that the sheet returns, the icon name and the text key. The ids must
    // match the comparisons at the end of this method.
    const Entry entries[] = {{"edit", "edit", "edit"}, {"duplicate", "copy", "cal_duplicate"}, {"mail", "send", "cal_send_mail"}};
    for (const Entry &e : entries) {
        auto *row = sheetRow(QStringLiteral("ormail-cal-menu-") + QLatin1String(e.id), QString::fromLatin1(e.icon), l.t(e.text), t.ink);
        const QString id = QString::fromLatin1(e.id);
        QObject::connect(row, &QPushButton::clicked, row, [row, id] { closeKitSheet(row, id); });
        column->addWidget(row);
    }
    // Delete is left out for a read-only event; edit, duplicate and mail remain, with edit leading
    // to the read-only sheet.
    if (!event.readonly()) {
        auto *rule = new QFrame;
        rule->setProperty("ormailRole", QStringLiteral("divider"));
        column->addWidget(rule);
        const QColor danger = QColor::fromRgba(kDanger);
        auto *row = sheetRow(QStringLiteral("ormail-cal-menu-delete"), QStringLiteral("trash"), l.t("act_trash"), danger);
        QObject::connect(row, &QPushButton::clicked, row, [row] { closeKitSheet(row, QStringLiteral("delete")); });
        column->addWidget(row);
    }
    auto showing = showKitSheet(self, sheet, QStringLiteral("ormail-cal-menu"));
    const QVariant picked = co_await std::move(showing);
    // An invalid value means that the sheet closed without a choice.
    if (!self || !picked.isValid()) co_return;
    const QString choice = picked.toString();
    if (choice == QLatin1String("edit")) self->_edit(event);
    else if (choice == QLatin1String("duplicate")) self->_duplicate(event);
    else if (choice == QLatin1String("mail")) self->_emailEvent(event);
    else if (choice == QLatin1String("delete")) self->_delete(event);
}

void CalendarScreen::_showReadOnly(const Ev &event) { framework::detach(readOnly(this, event), QStringLiteral("mail calendar read-only")); }

// Shows the details of an event without any way to change it. Owner, location, notes and the open
// button appear only when the event has them, so the sheet has no empty rows.
QCoro::Task<void> CalendarScreen::readOnly(QPointer<CalendarScreen> self, Ev event) {
    if (!self) co_return;
    const L l = L::of(self);
    const QTokens &t = QTokens::of(self);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);
    column->addWidget(plainLabel(QStringLiteral("ormail-cal-ro-title"), event.event.title,
                                 QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(cssColor(t.ink))));
    auto *badge = plainLabel(QStringLiteral("ormail-cal-ro-badge"), event.calendarName().isEmpty() ? l.t("cal_readonly_shared") : event.calendarName(),
                             QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 11px; font-weight: 600;")
                                 .arg(cssColor(t.accentWeak), cssColor(t.accentInk)));
    // With wrapping off and left alignment, the badge stays on one line and its background is only
    // as wide as its text.
    badge->setWordWrap(false);
    column->addWidget(badge, 0, Qt::AlignLeft);
    column->addWidget(plainLabel(QStringLiteral("ormail-cal-ro-date"), dayText(l, event.event.date, QStringLiteral("EEEE, d MMMM y")) + cal::_timeLabel(event),
                                 QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.ink))));
    if (!event.calendarOwner().isEmpty())
        column->addWidget(plainLabel(QStringLiteral("ormail-cal-ro-owner"), event.calendarOwner(), QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted))));
    if (!event.event.location.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new QIcon(QStringLiteral("info"), 16, t.muted));
        row->addWidget(plainLabel(QStringLiteral("ormail-cal-ro-location"), event.event.location, QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.ink))), 1);
        column->addLayout(row);
    }
    if (!event.event.notes.isEmpty())
        column->addWidget(plainLabel(QStringLiteral("ormail-cal-ro-notes"), event.event.notes, QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.muted))));
    auto *buttons = new QHBoxLayout;
    if (!event.url().isEmpty()) {
        auto *open = new QPushButton(l.t("cal_open_revave"));
        open->setObjectName(QStringLiteral("ormail-cal-ro-open"));
        open->setProperty("ormailRole", QStringLiteral("elevated"));
        // The theme's raised style pads its minimum height past this button's own height.
        open->setFixedHeight(48);
        open->setStyleSheet(QStringLiteral("QPushButton { min-height: 48px; max-height: 48px; padding: 0px 22px; }"));
        open->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("external"), 16, Qt::white))));
        open->setCursor(Qt::PointingHandCursor);
        // The click handler holds its own copy of the address and so does not depend on the
        // coroutine's event.
        const QString address = event.url();
        QObject::connect(open, &QPushButton::clicked, open, [address] { framework::detach(openCalendarLink(address), QStringLiteral("mail calendar link")); });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    auto *close = new QPushButton(l.t("close"));
    close->setObjectName(QStringLiteral("ormail-cal-ro-close"));
    close->setProperty("ormailRole", QStringLiteral("text"));
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, close, [close] { closeKitSheet(close); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    auto showing = showKitSheet(self, sheet, QStringLiteral("ormail-cal-readonly"));
    co_await std::move(showing);
}

void CalendarScreen::_duplicate(const Ev &event) { framework::detach(duplicating(this, event), QStringLiteral("mail calendar duplicate")); }

QCoro::Task<void> CalendarScreen::duplicating(QPointer<CalendarScreen> self, Ev event) {
    if (!self) co_return;
    const L l = L::of(self);
    try {
        auto saving = self->api_.saveEvent(calendarDuplicateMap(l, event));
        co_await std::move(saving);
        if (!self) co_return;
        AppState::I().bump();
        toast(self, l.t("cal_ev_dup"));
    } catch (...) {
        // The error is read inside the catch, where current_exception() still refers to it. If the
        // screen is gone, there is nowhere to show the message.
        if (self) toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
        co_return;
    }
    // Outside the try, because co_await is not allowed in a catch block's handler and a failed
    // reload is no failed duplicate: _load() shows its own error view.
    co_await self->_load();
}

// Only opens the compose screen with the subject and body filled in; nothing is sent here. The
// calendar does not change, so no reload follows.
void CalendarScreen::_emailEvent(const Ev &event) {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    const CalendarInvitation invitation = calendarInvitation(L::of(this), event);
    ComposeArgs args;
    args.subject = invitation.subject;
    args.bodyHtml = invitation.html;
    args.mode = ComposeMode::newMail;
    framework::detach(nav->push(new ComposeScreen(std::move(args))), QStringLiteral("mail calendar invitation"));
}

void CalendarScreen::_delete(const Ev &event) { framework::detach(deleting(this, event), QStringLiteral("mail calendar delete")); }

// Asks first and deletes only after a yes. The event stays in the list until the reload at the
// end, so a failed delete shows a message and leaves the calendar as it was.
QCoro::Task<void> CalendarScreen::deleting(QPointer<CalendarScreen> self, Ev event) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = confirm(self, l.t("cal_ev_del_t"), l.t("cal_ev_del_m"), l.t("act_trash"), true);
    const bool confirmed = co_await std::move(asking);
    // The question may stay open for long, so the screen is checked again before its api_ is used.
    if (!self || !confirmed) co_return;
    try {
        auto deleting = self->api_.deleteEvent(event.event.id);
        co_await std::move(deleting);
        if (!self) co_return;
        AppState::I().bump();
        toast(self, l.t("cal_ev_deleted"));
    } catch (...) {
        if (self) toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
        co_return;
    }
    co_await self->_load();
}

} // namespace ormail_kit
