/*
 * Keeps the calendar's state in plain fields and redraws the page from them. Navigation changes
 * the view or the anchor and starts a load; the load fills the range or the year data, recompute()
 * turns the range into kit items, and rebuild() lays out new widgets round the kept body.
 * recompute() has to run before rebuild(), which hands the kit items over as they stand. A
 * generation number taken when a load starts tells it after each wait whether a newer one has
 * begun. The coroutines hold a guarded pointer, because the screen may be gone when they resume.
 */
#include "zelto/screens/calendar/revave_calendar_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/calendar/add_event_sheet.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/retained_stack.h"

#include "doravu_virovevi/src/calendar.h"

#include "framework/task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

using doravu_virovevi::OrvaneCalendarBody;
using doravu_virovevi::QCalBodyParams;
using doravu_virovevi::QCalLabels;
using doravu_virovevi::QCalToolbar;
using doravu_virovevi::QCalToolbarParams;

namespace {

constexpr char32_t kCalScreenFilter = 0xe0dc, kCalScreenPlus = 0xe13d, kCalScreenExternal = 0xe0b9,
                   kCalScreenAlert = 0xe077;

// Picks the failures after which load() drops the data it holds. A 500 without authFailure gives
// false, so the data stays on screen.
bool calendarAccessLost(const ApiException &e) { return e.status == 401 || e.status == 403 || e.authFailure; }

// "tl" is handed to the kit as it is; for other languages the kit gets the base code instead.
QCalLabels calendarKitLabels() {
    const QString code = AppLang::current();
    return QCalLabels::of(code == u"tl" ? code : AppLang::baseCode());
}

// The centred failure of a screen with nothing to show.
QWidget *calendarErrorView(const QString &message, std::function<void()> onRetry) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-error"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(lucideIcon(kCalScreenAlert, QColor(0xDC, 0x26, 0x26), 32).pixmap(32, 32));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(message);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"));
    retry->setObjectName(QStringLiteral("calendar-error-retry"));
    retry->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #CBD5E1; border-radius: 8px; padding: 6px 14px; background: white; color: #334155; }"));
    // The box is the connection's context, so the handler goes away together with the view.
    QObject::connect(retry, &QPushButton::clicked, box, std::move(onRetry));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

// Dims the body on its white card by laying white over it: the body at a
// lower opacity, without a graphics effect (an effect over the body's many
// child widgets left shifted copies of them in the window).
class CalendarDimVeil : public QWidget {
public:
    explicit CalendarDimVeil(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("calendar-dim"));
        // The veil lies over the body, so without this it would swallow the clicks meant for the
        // items and days below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty("opacity", opacity_);
        hide();
    }
    // Takes the opacity the body should appear to have, not the veil's own, and clamps it to 0..1.
    // At 1.0 the veil is hidden, as there is nothing to lay over the body.
    void setOpacity(double opacity) {
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity == opacity_) return;
        opacity_ = opacity;
        setProperty("opacity", opacity_);
        setVisible(opacity_ < 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The white is as strong as the body is faint: at opacity 0.55 the alpha is 0.45 * 255 =
        // 114.75, rounded to 115.
        p.fillRect(rect(), QColor(255, 255, 255, qRound((1.0 - opacity_) * 255)));
    }

private:
    // Matches the hidden state set in the constructor, so a first setOpacity(1.0) can return
    // early.
    double opacity_ = 1.0;
};

RevaveCalendarScreen::RevaveCalendarScreen(QWidget *parent)
    : QWidget(parent), dim_([this](double opacity) {
          // The tween can report a value while no body is shown, and then there is no veil to set.
          if (dimVeil_) dimVeil_->setOpacity(opacity);
      }) {
    setObjectName(QStringLiteral("revave-calendar"));
    setAttribute(Qt::WA_StyledBackground);
    anchor_ = revaveNow().date();
    miniMonth_ = anchor_;
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);

    // Restore: a failed read leaves the defaults.
    const CalendarPrefs prefs = CalendarPrefs::load();
    // The list keeps the order that savePrefs() writes back; the set holds the same types for
    // lookup.
    hiddenOrder_ = prefs.hidden;
    hidden_ = QSet<QString>(prefs.hidden.begin(), prefs.hidden.end());
    hideClosed_ = prefs.hideClosed;
    workdaysOnly_ = prefs.workdaysOnly;
    view_ = prefs.view;

    QPointer<RevaveCalendarScreen> self(this);
    refresh_ = new RetainedRefresh(this, [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto reload = self->load(true);
        co_await std::move(reload);
    });
    // A language change needs no request: the held range is run through again and the widgets are
    // rebuilt with new texts.
    langSub_ = AppLang::code().listen([self](const QString &) {
        if (self) self->filtersChanged();
    });
    recompute();
    rebuild();
    // Not forced, yet it cannot take the early return in load(), as no range or year is held at
    // this point.
    startLoad(false);
}

RevaveCalendarScreen::~RevaveCalendarScreen() = default;

// Until a range has arrived, the texts come from the app language alone.
QString RevaveCalendarScreen::l(const QString &key, const char *pt, const char *ja, const char *en) const {
    const QString fallback = zelto::tr(pt, ja, en);
    return range_ ? range_->l(key, fallback) : fallback;
}

// Runs load() without waiting for it; load() turns its failures into error_. In the header force
// defaults to true here but to false in load(), so the calls spell it out.
void RevaveCalendarScreen::startLoad(bool force) { framework::detach(load(force), QStringLiteral("work calendar")); }

void RevaveCalendarScreen::savePrefs() const {
    CalendarPrefs p;
    p.hidden = hiddenOrder_;
    p.hideClosed = hideClosed_;
    p.workdaysOnly = workdaysOnly_;
    p.view = view_;
    p.save();
}

// Loads the period of the current view and anchor. The key and the kind of view are fixed before
// the first wait, since both fields can change while a request is under way. A stored copy may be
// painted first; the answer then replaces it, or the failure is sorted at the end.
QCoro::Task<void> RevaveCalendarScreen::load(bool force) {
    QPointer<RevaveCalendarScreen> self(this);
    const QString key = calendarPeriodKey(view_, anchor_);
    const bool yearView = view_ == QCalView::year;
    // The key alone is not enough: the data this view draws from must be held as well. A forced
    // load skips the check, which is how retry, refresh and a new event get fresh data for the
    // same period.
    if (!force && key == loadedKey_ && (yearView ? yearData_.has_value() : range_.has_value())) {
        rebuild();
        co_return;
    }
    // From here on an older load that resumes sees a different number and leaves the fields alone.
    const int g = ++gen_;
    loading_ = true;
    error_.reset();
    // Shows the loading state before the request: the dimmed body if there is data, else the
    // spinner. Clearing the error first takes down the warning strip.
    rebuild();

    // Both branches carry their failure out to one handler below, which first checks that the
    // screen and this load still count.
    std::exception_ptr failure;
    if (yearView) {
        const QDate anchor = anchor_;
        std::optional<CalendarRange> monthRange;
        try {
            std::function<void(const Json &)> onCached = [self, g](const Json &stored) {
                // The stored year fills only an empty screen and never replaces data already held.
                // It leaves loadedKey_ alone, so a later load of the period is not skipped on the
                // strength of a stored copy.
                if (!self || self->gen_ != g || self->yearData_) return;
                self->yearData_ = stored;
                self->loading_ = false;
                self->recompute();
                self->rebuild();
            };
            auto yearCall = WorkApi::calendarYear(anchor.year(), std::move(onCached));
            Json year = co_await std::move(yearCall);
            if (!self || self->gen_ != g) co_return;
            // The year's answer does not bring the range, which supplies the labels, the right to
            // create, the web address and the open weekdays. With none held, the anchor's month is
            // fetched too: an anchor of 2025-02-14 asks for 2025-02-01 to 2025-02-28.
            if (!self->range_) {
                const QDate first(anchor.year(), anchor.month(), 1);
                auto monthCall = WorkApi::calendar(dayKeyOf(first), dayKeyOf(first.addMonths(1).addDays(-1)));
                monthRange = co_await std::move(monthCall);
                if (!self || self->gen_ != g) co_return;
            }
            // Set only after both requests came through, so a failed month request leaves
            // yearData_ as it was.
            self->yearData_ = std::move(year);
            if (monthRange) self->range_ = std::move(*monthRange);
            self->loadedKey_ = key;
            self->loading_ = false;
            self->recompute();
            self->rebuild();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        const auto span = doravu_virovevi::qcalVisibleRange(view_, anchor_);
        try {
            std::function<void(const CalendarRange &)> onCached = [self, g](const CalendarRange &stored) {
                // A range already held, even of another period, stays in place until the answer
                // comes; the stored copy is for the empty screen.
                if (!self || self->gen_ != g || self->range_) return;
                self->range_ = stored;
                self->loading_ = false;
                self->recompute();
                self->rebuild();
            };
            auto call = WorkApi::calendar(dayKeyOf(span.start), dayKeyOf(span.end), std::move(onCached));
            CalendarRange fresh = co_await std::move(call);
            if (!self || self->gen_ != g) co_return;
            self->range_ = std::move(fresh);
            // The key was made before the wait, so it names the period that was asked for.
            self->loadedKey_ = key;
            self->loading_ = false;
            self->recompute();
            self->rebuild();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A failure of a superseded load must not put its message over the newer one.
    if (!self || self->gen_ != g) co_return;
    try {
        // Thrown again only to sort it by type. The pointer is set here, since both successful
        // paths have already returned.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (calendarAccessLost(e)) {
            // With range and year gone, rebuild() finds no data, drops the body and shows the
            // error view instead of the strip.
            self->range_.reset();
            self->yearData_.reset();
            self->loadedKey_.clear();
        }
        self->error_ = e.message;
    } catch (const std::exception &e) {
        self->error_ = QString::fromUtf8(e.what());
    } catch (...) {
        self->error_ = QStringLiteral("unknown error");
    }
    self->loading_ = false;
    // Needed after a lost access too: without a range it leaves the kit items empty.
    self->recompute();
    self->rebuild();
}

// ---- navigation

void RevaveCalendarScreen::go(int delta) {
    // The anchor is not among the saved preferences, so a new screen starts at today again.
    anchor_ = calendarStep(view_, anchor_, delta);
    miniMonth_ = anchor_;
    startLoad(false);
}

void RevaveCalendarScreen::today() {
    // Read afresh, as the page may have been alive since an earlier day.
    anchor_ = revaveNow().date();
    miniMonth_ = anchor_;
    startLoad(false);
}

// View and anchor must be set before startLoad(), because load() reads both at once, before its
// first wait.
void RevaveCalendarScreen::openDay(QDate date) {
    anchor_ = date;
    miniMonth_ = date;
    view_ = QCalView::day;
    savePrefs();
    startLoad(false);
}

void RevaveCalendarScreen::openMonth(QDate date) {
    // Any day of the month leads to its first: 2025-03-18 becomes 2025-03-01.
    anchor_ = QDate(date.year(), date.month(), 1);
    miniMonth_ = anchor_;
    view_ = QCalView::month;
    savePrefs();
    startLoad(false);
}

void RevaveCalendarScreen::setView(QCalView view) {
    view_ = view;
    savePrefs();
    startLoad(false);
}

void RevaveCalendarScreen::setWorkdays(bool on) {
    // Only the drawing changes, so neither a load nor recompute() is needed; the body gets the
    // flag with its parameters.
    workdaysOnly_ = on;
    savePrefs();
    rebuild();
}

QCoro::Task<void> RevaveCalendarScreen::newEvent(std::optional<QDate> date) {
    QPointer<RevaveCalendarScreen> self(this);
    const QString day = dayKeyOf(date.value_or(anchor_));
    auto sheet = addEventHook ? addEventHook(this, day) : showAddEventSheet(this, day);
    co_await std::move(sheet);
    // Forced, because the period's key is unchanged and a plain load would be skipped. It runs
    // however the sheet ended.
    if (self) self->startLoad(true);
}

// ---- derived values

QCalMarks RevaveCalendarScreen::marks() const {
    return calendarMarks(yearData_ ? &*yearData_ : nullptr, range_ ? &*range_ : nullptr);
}

QCalCounts RevaveCalendarScreen::yearCounts() const {
    // Counted from the year data with the same filters as the items, not from kitItems_, which
    // covers only the range.
    return calendarYearCounts(yearData_ ? &*yearData_ : nullptr, hidden_, hideClosed_);
}

void RevaveCalendarScreen::recompute() {
    // Cleared before the check, so that a lost range leaves no old items behind.
    kitItems_.clear();
    if (!range_) return;
    for (const CalItem &item : visibleCalendarItems(range_->items(), hidden_, hideClosed_))
        kitItems_.append(toKitItem(item, anchor_));
}

void RevaveCalendarScreen::filtersChanged() {
    recompute();
    rebuild();
    if (refreshSheet_) refreshSheet_();
}

// ---- layout

void RevaveCalendarScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses kWideWidth: 990 to 1010 does, 1010 to 1400 does not.
    if (wide() != wideShown_) rebuild();
}

QList<QWidget *> RevaveCalendarScreen::toolbarActions() {
    QList<QWidget *> out;
    QPointer<RevaveCalendarScreen> self(this);
    if (!wide()) {
        auto *filters = new IconBtn(kCalScreenFilter, [self] {
            if (self) framework::detach(self->openFiltersSheet(), QStringLiteral("calendar filters"));
        }, l(QStringLiteral("calendar_mobile_filters"), "Filtros", "フィルター", "Filters"), 32);
        filters->setObjectName(QStringLiteral("calendar-filters"));
        // Hiding closed items is the default, so the button is marked when that is switched off or
        // a type is hidden.
        filters->setActive(!hidden_.isEmpty() || !hideClosed_);
        out << filters;
    }
    // Without a range the right to create is not known, and the button is left out.
    if (range_ && range_->canCreate()) {
        auto *add = new IconBtn(kCalScreenPlus, [self] {
            if (self) framework::detach(self->newEvent(), QStringLiteral("new event"));
        }, l(QStringLiteral("calendar_new_event"), "Novo evento", "予定作成", "New event"), 32);
        add->setObjectName(QStringLiteral("calendar-new-event"));
        out << add;
    }
    if (range_ && !range_->webUrl().isEmpty()) {
        // Copied, so that a click needs neither the screen nor the range of that moment.
        const QString url = range_->webUrl();
        auto *web = new IconBtn(kCalScreenExternal, [url] { framework::detach(Nav::openExternal(url), QStringLiteral("open calendar web")); },
                                zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"), 32);
        web->setObjectName(QStringLiteral("calendar-web"));
        out << web;
    }
    return out;
}

// Builds the whole page anew from the fields and swaps it in; only the body's cell is carried
// over.
void RevaveCalendarScreen::rebuild() {
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        // Deleted later, because the click being handled may come from a button inside this
        // content, such as the retry button. A kept body is still its child here; adding bodyCell_
        // to the new layout below moves it out before the deletion runs.
        content_->deleteLater();
    }
    // Remembered for resizeEvent(), which compares it with the new width.
    wideShown_ = wide();
    const bool isWide = wideShown_;
    QPointer<RevaveCalendarScreen> self(this);

    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("calendar-outer"));
    outer->setAttribute(Qt::WA_StyledBackground);
    outer->setStyleSheet(isWide ? QStringLiteral("#calendar-outer { background: #F5F6F8; }")
                                : QStringLiteral("#calendar-outer { background: white; }"));
    auto *outerBox = new QVBoxLayout(outer);
    outerBox->setContentsMargins(isWide ? QMargins(12, 12, 12, 12) : QMargins());
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("calendar-card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(isWide ? QStringLiteral("#calendar-card { background: white; border: 1px solid #E3E5E8; border-radius: 10px; }")
                               : QStringLiteral("#calendar-card { background: white; }"));
    outerBox->addWidget(card);
    auto *row = new QHBoxLayout(card);
    // One pixel all round keeps the children off the card's border.
    row->setContentsMargins(isWide ? QMargins(1, 1, 1, 1) : QMargins());
    row->setSpacing(0);
    if (isWide) {
        QWidget *panel = sidebar(false);
        panel->setFixedWidth(kPanelWidth);
        row->addWidget(panel);
        auto *divider = new QWidget;
        divider->setFixedWidth(1);
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(QStringLiteral("background: #E3E5E8;"));
        row->addWidget(divider);
    }
    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(main, 1);

    const QCalLabels labels = calendarKitLabels();
    auto *toolbar = new QCalToolbar;
    toolbar->setObjectName(QStringLiteral("calendar-toolbar"));
    QCalToolbarParams tp;
    tp.view = view_;
    tp.anchor = anchor_;
    tp.labels = labels;
    tp.workdaysOnly = workdaysOnly_;
    tp.onView = [self](QCalView v) { if (self) self->setView(v); };
    tp.onToday = [self] { if (self) self->today(); };
    tp.onPrev = [self] { if (self) self->go(-1); };
    tp.onNext = [self] { if (self) self->go(+1); };
    tp.onWorkdays = [self](bool on) { if (self) self->setWorkdays(on); };
    tp.actions = toolbarActions();
    toolbar->setParams(std::move(tp));
    column->addWidget(toolbar);

    // Each view asks for its own data: the year view can be empty while a range is held, and the
    // other way round.
    const bool hasData = view_ == QCalView::year ? yearData_.has_value() : range_.has_value();
    if (error_ && hasData) {
        auto *warning = new SavedDataWarning([self] { if (self) self->startLoad(true); });
        column->addWidget(warning);
    }
    if (hasData) {
        // The body is kept while data is shown, so its views keep their own state
        // (the week grid's scroll offset) across reloads, navigation and filters.
        if (!body_) {
            bodyCell_ = new QWidget;
            auto *cell = new QGridLayout(bodyCell_);
            cell->setContentsMargins(0, 0, 0, 0);
            body_ = new OrvaneCalendarBody;
            body_->setObjectName(QStringLiteral("calendar-body"));
            cell->addWidget(body_, 0, 0);
            // The veil shares the body's cell and lies over it.
            dimVeil_ = new CalendarDimVeil(bodyCell_);
            cell->addWidget(dimVeil_, 0, 0);
        }
        QCalBodyParams bp;
        bp.view = view_;
        bp.anchor = anchor_;
        bp.today = revaveNow().date();
        bp.now = revaveNow();
        bp.items = kitItems_;
        bp.labels = labels;
        bp.marks = marks();
        // The year view can be drawn from its stored copy before any range exists; weekdays 1 to 5
        // stand in until then.
        const QList<int> open = range_ ? range_->openWeekdays() : QList<int>{1, 2, 3, 4, 5};
        bp.openWeekdays = doravu_virovevi::QCalWeekdays(open.begin(), open.end());
        bp.workdaysOnly = workdaysOnly_;
        if (view_ == QCalView::year) bp.counts = yearCounts();
        bp.onItem = [self](const QCalItem &item) {
            if (self && item.data.canConvert<CalItem>())
                framework::detach(self->openItem(item.data.value<CalItem>()), QStringLiteral("calendar item"));
        };
        bp.onOpenDay = [self](QDate d) { if (self) self->openDay(d); };
        // Left unset without the right to create, so the body has nothing to call.
        if (range_ && range_->canCreate())
            bp.onCreate = [self](QDate d) { if (self) framework::detach(self->newEvent(d), QStringLiteral("new event")); };
        bp.onOpenMonth = [self](QDate d) { if (self) self->openMonth(d); };
        body_->setParams(std::move(bp));
        // A body already shown carries on its fade; a first one starts where it belongs.
        const double opacity = loading_ ? kDimmedOpacity : 1.0;
        if (bodyShown_)
            dim_.animateTo(opacity, kDimDuration);
        else
            dim_.jumpTo(opacity);
        // A veil made in this pass starts at 1.0, so it is given the tween's present value
        // directly.
        dimVeil_->setOpacity(dim_.value());
        column->addWidget(bodyCell_, 1);
    } else if (!error_) {
        auto *spinner = new Spinner(20, QColor(0x0D, 0x6E, 0xFD));
        spinner->setObjectName(QStringLiteral("calendar-spinner"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        column->addWidget(calendarErrorView(*error_, [self] { if (self) self->startLoad(true); }), 1);
    }
    if (!hasData && bodyCell_) {
        // Without data the body is not moved to the new layout. The pointers are cleared at once,
        // so the next rebuild makes a new body instead of picking up one that is waiting to be
        // deleted.
        bodyCell_->deleteLater();
        bodyCell_.clear();
        body_.clear();
        dimVeil_.clear();
    }
    // Read by the next rebuild to choose between fading and jumping.
    bodyShown_ = hasData;
    content_ = outer;
    root_->addWidget(outer, 1);
}

} // namespace zelto
