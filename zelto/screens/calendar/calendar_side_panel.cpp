// The work calendar's side panel and filters sheet: the new-event button,
// the small month, all events, the source groups with the task sources, the
// hide-closed check and the legend. Every control changes the screen's
// filters, saves them and redraws; nothing reloads.

#include "zelto/screens/calendar/revave_calendar_screen.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"

#include "doravu_virovevi/src/calendar.h"

#include "framework/task.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// Stands in for a type that has no source in the loaded range, and colours the dot of the
// hide-closed row, which belongs to no source.
const QColor kPanelSlate(0x94, 0xA3, 0xB8);

// A filled circle of fixed size. Its colour is set once in the constructor, so a changed source
// colour shows only when the panel is built again.
class PanelDot : public QWidget {
public:
    explicit PanelDot(QColor color) : color_(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

// A check, a dot and a label; a press anywhere on the row runs its action.
class PanelCheckRow : public QWidget {
public:
    // `checked` is the filter state at build time and is not followed afterwards; a later state
    // needs a new row. `indent` is the left margin in pixels, 0 for a group and 18 for a task
    // source under its group.
    PanelCheckRow(const QString &label, QColor dot, bool checked, std::function<void()> onPress, int indent = 0)
        : onPress_(std::move(onPress)) {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(indent, 2, 0, 2);
        box->setSpacing(6);
        check_ = new QCheckBox;
        check_->setChecked(checked);
        check_->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 14px; height: 14px; }"
                                             "QCheckBox::indicator:checked { background: #7C3AED; border: 1px solid #7C3AED; border-radius: 3px;"
                                             " image: url(:/assets/icons/check.svg); }"
                                             "QCheckBox::indicator:unchecked { background: white; border: 1px solid #CBD5E1; border-radius: 3px; }"));
        // The signal is clicked, not toggled, so only a real press runs the action and the
        // setChecked call above cannot. A click that the box takes itself does not reach
        // mouseReleaseEvent of the row, which keeps it to one action per press.
        connect(check_, &QCheckBox::clicked, this, [this] { press(); });
        box->addWidget(check_);
        box->addWidget(new PanelDot(dot));
        auto *text = new QLabel(label);
        text->setObjectName(QStringLiteral("calendar-row-label"));
        text->setStyleSheet(QStringLiteral("font-size: 13px; color: #334155;"));
        box->addWidget(text, 1);
        setCursor(Qt::PointingHandCursor);
    }
    // Reads the box, not the filter. A click on the box flips it at once, while a press on the
    // label leaves it as it was until the action has run and the panel is rebuilt.
    bool checked() const { return check_->isChecked(); }
    void press() {
        // The panel is rebuilt by the action: run it after this click.
        auto fn = onPress_;
        // The queued call holds its own copy of the action and is bound to the application object,
        // so it still runs if this row is deleted first. With the row as context, Qt would drop
        // the call. The actions therefore have to check for themselves that the screen still
        // exists.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [fn] { fn(); }, Qt::QueuedConnection);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off the row before release does nothing, as with an ordinary
        // button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
    }

private:
    std::function<void()> onPress_;
    QCheckBox *check_ = nullptr;
};

QLabel *panelHeading(const QString &text) {
    auto *h = new QLabel(text);
    h->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; color: #64748B; margin-top: 10px;"));
    return h;
}

} // namespace

// Built on the first call, so kCalendarTaskTypes, which is defined elsewhere, is copied when the
// list is needed and not during this file's static initialisation. The keys are matched by
// toggleGroup, and sidebar tests for "tasks". The first type of each group gives the dot its
// colour, so a group must have at least one type and their order matters.
const QList<RevaveCalendarScreen::SourceGroup> &RevaveCalendarScreen::groups() {
    static const QList<SourceGroup> all{
        {"events", "calendar_tab_events", "Eventos", "イベント", "Events", {"event", "external", "deadline", "absence"}},
        {"meeting", "meetings_title", "Reuniões", "会議", "Meetings", {"meeting"}},
        {"visit", "calendar_event_type_visit", "Visita", "訪問", "Visit", {"visit"}},
        {"tasks", "calendar_filter_tasks", "Mostrar tarefas", "タスクを表示", "Show tasks", kCalendarTaskTypes},
        {"demand", "calendar_filter_demands", "Mostrar demandas", "案件を表示", "Show demands", {"demand"}},
    };
    return all;
}

// A group counts as on while at least one of its types shows. With "event" hidden but "external",
// "deadline" and "absence" visible, "events" is still checked, and the next press hides the
// remaining three.
bool RevaveCalendarScreen::groupOn(const SourceGroup &group) const {
    return std::any_of(group.types.begin(), group.types.end(), [this](const QString &t) { return !hidden_.contains(t); });
}

// The first source with this type wins. Before a range is loaded, or for a type the range does not
// list, the result is the slate fallback.
QColor RevaveCalendarScreen::sourceColor(const QString &type) const {
    if (range_)
        for (const CalSource &s : range_->sources())
            if (s.type == type) return s.accent;
    return kPanelSlate;
}

// Falls back to the raw type key, so a legend line has a text even when no source describes the
// type.
QString RevaveCalendarScreen::sourceLabel(const QString &type) const {
    if (range_)
        for (const CalSource &s : range_->sources())
            if (s.type == type) return s.label;
    return type;
}

// The type toggles all end here. hiddenOrder_ keeps the order in which types were hidden, and
// hidden_ is the same content as a set for quick lookup, so the two must be replaced together.
// Saving comes before the redraw.
void RevaveCalendarScreen::setHiddenTypes(QStringList order) {
    hiddenOrder_ = std::move(order);
    hidden_ = QSet<QString>(hiddenOrder_.begin(), hiddenOrder_.end());
    savePrefs();
    filtersChanged();
}

// Clears the type filters but turns hiding of closed items back on, so closed items do not appear
// through this button. The flag is set first because setHiddenTypes saves and redraws.
void RevaveCalendarScreen::showAll() {
    hideClosed_ = true;
    setHiddenTypes({});
}

// A single hidden type is enough to make this show everything; only when nothing is hidden does it
// hide the types of all groups. A type that is in no group is not hidden by it.
void RevaveCalendarScreen::toggleAllGroups() {
    if (!hidden_.isEmpty()) {
        setHiddenTypes({});
        return;
    }
    QStringList all;
    for (const SourceGroup &g : groups()) all << g.types;
    setHiddenTypes(all);
}

// Switching off appends only the types not yet hidden, so earlier ones keep their place: with
// "external" hidden, pressing "events" gives external, event, deadline, absence. Pressing again
// removes all four, so the earlier single choice is not restored. An unknown key changes nothing.
void RevaveCalendarScreen::toggleGroup(const QString &key) {
    for (const SourceGroup &g : groups()) {
        if (key != QLatin1String(g.key)) continue;
        QStringList next = hiddenOrder_;
        if (groupOn(g)) {
            for (const QString &t : g.types)
                if (!next.contains(t)) next << t;
        } else {
            for (const QString &t : g.types) next.removeAll(t);
        }
        setHiddenTypes(next);
        return;
    }
}

// Hides or shows one type on its own. The check of its group is not stored anywhere; it follows
// from groupOn when the panel is next built.
void RevaveCalendarScreen::toggleType(const QString &type) {
    QStringList next = hiddenOrder_;
    if (next.contains(type)) next.removeAll(type);
    else next << type;
    setHiddenTypes(next);
}

// The type lists stay untouched, so this skips setHiddenTypes but keeps the same order of saving
// first and redrawing second.
void RevaveCalendarScreen::toggleHideClosed() {
    hideClosed_ = !hideClosed_;
    savePrefs();
    filtersChanged();
}

// Only the small month moves. anchor_ is left alone, so paging through months here does not change
// the day the main view stands on.
void RevaveCalendarScreen::setMiniMonth(QDate month) {
    miniMonth_ = month;
    rebuild();
}

// Builds a new panel from the current state on each call and returns it without a parent, so the
// caller must place it in a layout. `sheet` leaves out the new-event button and the small month.
// The handlers capture a QPointer because many of them run from the event queue, when the screen
// may already be gone.
QWidget *RevaveCalendarScreen::sidebar(bool sheet) {
    QPointer<RevaveCalendarScreen> self(this);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("calendar-panel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("calendar-panel-body"));
    body->setStyleSheet(QStringLiteral("#calendar-panel-body { background: white; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);

    if (!sheet) {
        // Without a loaded range the right to create is unknown, so the button stays out until one
        // arrives.
        if (range_ && range_->canCreate()) {
            auto *add = new QPushButton(QStringLiteral("+  ") + l(QStringLiteral("calendar_new_event"), "Novo evento", "予定作成", "New event"));
            add->setObjectName(QStringLiteral("calendar-panel-new"));
            add->setMinimumHeight(36);
            add->setStyleSheet(QStringLiteral("QPushButton { background: #7D5BFF; color: white; border: none; border-radius: 8px; font-weight: 700; }"));
            connect(add, &QPushButton::clicked, this, [self] {
                if (self) framework::detach(self->newEvent(), QStringLiteral("new event"));
            });
            column->addWidget(add);
        }
        auto *mini = new doravu_virovevi::QCalMiniMonth;
        mini->setObjectName(QStringLiteral("calendar-mini"));
        doravu_virovevi::QCalMiniParams mp;
        mp.month = miniMonth_;
        mp.today = revaveNow().date();
        // The small month marks one day in the day view and one week in the week view; in the
        // other views both fields keep their defaults.
        if (view_ == QCalView::day) mp.selected = anchor_;
        if (view_ == QCalView::week) mp.weekStart = doravu_virovevi::qcalSunday(anchor_);
        // "tl" is passed on as it is, while any other language is reduced to its base code.
        mp.labels = doravu_virovevi::QCalLabels::of(AppLang::current() == u"tl" ? AppLang::current() : AppLang::baseCode());
        mp.marks = marks();
        // Until a range is loaded, days 1 to 5 count as open.
        const QList<int> open = range_ ? range_->openWeekdays() : QList<int>{1, 2, 3, 4, 5};
        mp.openWeekdays = doravu_virovevi::QCalWeekdays(open.begin(), open.end());
        // These callbacks come from inside the small month, and each action can replace the panel
        // that holds it, so they are queued. The screen is checked when the callback fires and
        // again when the queued call runs.
        mp.onDay = [self](QDate d) { if (self) QMetaObject::invokeMethod(self, [self, d] { if (self) self->openDay(d); }, Qt::QueuedConnection); };
        mp.onMonth = [self](QDate d) { if (self) QMetaObject::invokeMethod(self, [self, d] { if (self) self->setMiniMonth(d); }, Qt::QueuedConnection); };
        mp.onYear = [self] { if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->setView(QCalView::year); }, Qt::QueuedConnection); };
        mini->setParams(std::move(mp));
        // Read after setParams so the hint is that of the filled widget; the minimum keeps the
        // column from squeezing the month.
        mini->setMinimumHeight(mini->sizeHint().height());
        column->addWidget(mini);
    }

    auto *all = new QPushButton(l(QStringLiteral("calendar_lw_all_schedules"), "Todos os eventos", "すべての予定", "All events"));
    all->setObjectName(QStringLiteral("calendar-all"));
    all->setMinimumHeight(32);
    all->setStyleSheet(QStringLiteral("QPushButton { background: #EFF6FF; color: #1D4ED8; border: none; border-radius: 8px; font-weight: 700; text-align: left; padding-left: 10px; }"));
    connect(all, &QPushButton::clicked, this, [self] {
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->showAll(); }, Qt::QueuedConnection);
    });
    column->addSpacing(6);
    column->addWidget(all);

    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(panelHeading(l(QStringLiteral("calendar_share_system_sources"), "Fontes do sistema", "システムの予定", "System sources")), 1);
    // Uses the same test as toggleAllGroups, so the text names what the press will do. The two
    // must change together.
    auto *toggle = new QPushButton(hidden_.isEmpty() ? l(QStringLiteral("finance_bulk_deselect_all"), "Desmarcar todos", "すべて解除", "Uncheck all")
                                                     : l(QStringLiteral("select_all"), "Selecionar tudo", "すべて選択", "Select all"));
    toggle->setObjectName(QStringLiteral("calendar-toggle-all"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; min-height: 0; color: #2563EB; text-decoration: underline; font-size: 11px; margin-top: 10px; }"));
    connect(toggle, &QPushButton::clicked, this, [self] {
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->toggleAllGroups(); }, Qt::QueuedConnection);
    });
    headRow->addWidget(toggle);
    column->addWidget(head);

    for (const SourceGroup &g : groups()) {
        const QString key = QString::fromLatin1(g.key);
        auto *row = new PanelCheckRow(l(QString::fromLatin1(g.labelKey), g.pt, g.ja, g.en), sourceColor(g.types.first()), groupOn(g),
                                      [self, key] { if (self) self->toggleGroup(key); });
        row->setObjectName(QStringLiteral("calendar-group-") + key);
        column->addWidget(row);
        // Only the task group gets a row per source, and those rows need the sources of a loaded
        // range.
        if (key != u"tasks" || !range_) continue;
        // Collected from the range's items without applying the filters. If hidden types were left
        // out here, their rows would vanish and the user could not switch them on again.
        QSet<QString> present;
        for (const CalItem &item : range_->items()) present.insert(item.type());
        for (const CalSource &s : range_->sources()) {
            // A task source gets a row when the range has an item of its type; "task" gets one
            // even without items, provided the range lists that source.
            if (!isCalendarTaskType(s.type) || (!present.contains(s.type) && s.type != u"task")) continue;
            const QString type = s.type;
            auto *sub = new PanelCheckRow(s.label, s.accent, !hidden_.contains(type), [self, type] { if (self) self->toggleType(type); }, 18);
            sub->setObjectName(QStringLiteral("calendar-source-") + type);
            column->addWidget(sub);
        }
    }
    auto *closed = new PanelCheckRow(l(QStringLiteral("calendar_filter_hide_closed"), "Ocultar concluídos / encerrados", "完了・終了を隠す", "Hide completed / closed"),
                                     kPanelSlate, hideClosed_, [self] { if (self) self->toggleHideClosed(); });
    closed->setObjectName(QStringLiteral("calendar-hide-closed"));
    column->addWidget(closed);

    column->addWidget(panelHeading(l(QStringLiteral("calendar_lw_company_calendar"), "Calendário da empresa", "会社カレンダー", "Company calendar")));
    auto *company = new QLabel(QStringLiteral("REVAVE"));
    company->setStyleSheet(QStringLiteral("color: #64748B; font-size: 13px;"));
    column->addWidget(company);

    column->addWidget(panelHeading(l(QStringLiteral("ponto_calendar_legend"), "Legenda", "凡例", "Legend")));
    // The legend also ignores the filters and lists each type once. Items of visit, meeting and
    // visit give meeting, visit. Sorting goes by type key, so the order is the same in every
    // language.
    QStringList types;
    if (range_)
        for (const CalItem &item : range_->items())
            if (!types.contains(item.type())) types << item.type();
    // Keeps the legend from being empty when there is no range or it has no items.
    if (types.isEmpty()) types << QStringLiteral("event");
    std::sort(types.begin(), types.end());
    for (const QString &type : types) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("calendar-legend-") + type);
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(0, 1, 0, 1);
        box->setSpacing(6);
        box->addWidget(new PanelDot(sourceColor(type)));
        auto *label = new QLabel(sourceLabel(type));
        label->setStyleSheet(QStringLiteral("font-size: 12px; color: #475569;"));
        box->addWidget(label, 1);
        column->addWidget(line);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the body, so deleting the returned widget frees the whole
    // panel.
    scroll->setWidget(body);
    return scroll;
}

// Shows the panel as a sheet and, while it is open, offers refreshSheet_ so that a filter change
// can redraw its content. `holder` is shared by the builder and the refresh: it is empty until the
// builder has run and becomes null again when the sheet's widget is destroyed.
QCoro::Task<void> RevaveCalendarScreen::openFiltersSheet() {
    QPointer<RevaveCalendarScreen> self(this);
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto shown = showAdaptiveSheet(this, [self, holder]() -> QWidget * {
        auto *host = new QWidget;
        host->setObjectName(QStringLiteral("calendar-filters-sheet"));
        auto *box = new QVBoxLayout(host);
        box->setContentsMargins(0, 0, 0, 0);
        *holder = host;
        if (self) {
            box->addWidget(self->sidebar(true));
            const int screenHeight = self->window() ? self->window()->height() : 800;
            host->setMaximumHeight(int(screenHeight * 0.8));
            // The lower bound is capped at the upper one. A window 1000 high gives 480 to 800; one
            // 500 high gives 400 for both.
            host->setMinimumHeight(std::min(480, int(screenHeight * 0.8)));
        }
        return host;
    });
    // Replaces the panel inside the open sheet and leaves the sheet itself in place. It does
    // nothing before the host exists or after it is gone.
    refreshSheet_ = [self, holder] {
        QWidget *host = holder->data();
        if (!self || !host) return;
        // The cast holds because the builder above gives the host a QVBoxLayout and nothing else.
        auto *box = static_cast<QVBoxLayout *>(host->layout());
        // takeAt hands over the layout item but not its widget, so each is disposed of separately.
        // The old panel is hidden at once because deleteLater keeps it alive until the event loop
        // runs again.
        while (QLayoutItem *item = box->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        box->addWidget(self->sidebar(true));
    };
    co_await std::move(shown);
    // The screen may have been closed while the sheet was open, so the member is touched only
    // through the guarded pointer.
    if (self) self->refreshSheet_ = {};
}

} // namespace zelto
