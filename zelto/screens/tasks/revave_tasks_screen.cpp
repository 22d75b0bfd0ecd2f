/*
 * Draws a task board screen and handles the actions on it. A user choice changes the query q_
 * through set, which redraws at once and starts a load; the load swaps in a new immutable board_
 * and calls rebuild, which draws the page from q_, board_, error_ and loading_. Several loads can
 * overlap, so a generation counter lets just the newest one write its result. Work that waits runs
 * in coroutines that hold a QPointer to the screen and test it after a wait before touching the
 * screen. Completing a task marks it done locally before the server has answered, and a later load
 * replaces that mark.
 */
#include "zelto/screens/tasks/revave_tasks_screen.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_plan.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/screens/tasks/task_create_screen.h"
#include "zelto/screens/tasks/task_detail_screen.h"
#include "zelto/screens/tasks/task_edit_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/task_status_dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/clock.h"
#include "framework/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace zelto {

Q_LOGGING_CATEGORY(lcTasksPerf, "zelto-perf")

using namespace detail;
using namespace detail::board_colors;
using namespace detail::glyph;

namespace {


// The line has no parent yet; the layout it is added to gives it one, and with it an owner.
QFrame *boardDivider() {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    return line;
}

// Wraps a row so that a narrow window can scroll it sideways without showing scroll bars. The
// height is fixed from the size hint at this moment, so the content must already hold its children
// when it is passed in.
QWidget *hScroller(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(content->sizeHint().height());
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    return scroll;
}

// Empties a layout one level deep: widgets and spacers that sit directly in it. Widgets go through
// retireWidget instead of a plain delete, because a rebuild can be started by a click on one of
// the very widgets being replaced.
void dropParts(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
}

// Tells a refusal of the user from an ordinary failure. runLoad drops the board it already shows
// for the former and keeps it for the latter.
bool boardAccessLost(const ApiException &e) { return e.status == 401 || e.status == 403 || e.authFailure; }

// The 2-pixel line above the content while a load runs.
QWidget *progressLine() {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("tasks-progress"));
    line->setFixedHeight(2);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0A58CA, stop:0.6 #93C5FD, stop:1 #EFF6FF);"));
    return line;
}

} // namespace

// Builds the fixed frame once: a scroll area around a column whose layout is page_. What changes
// later is the content of page_ and the app bar above the scroll area, both made by rebuild.
RevaveTasksScreen::RevaveTasksScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("revave-tasks"));
    // A QWidget subclass paints a style sheet background only with this attribute set. The
    // selector by object name keeps the colour from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#revave-tasks { background: #F1F5F9; }"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("tasks-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("tasks-page"));
    column->setAttribute(Qt::WA_StyledBackground);
    column->setStyleSheet(QStringLiteral("#tasks-page { background: #F1F5F9; }"));
    page_ = new QVBoxLayout(column);
    page_->setContentsMargins(12, 12, 12, 16);
    page_->setSpacing(0);
    scroll_->setWidget(column);
    root_->addWidget(scroll_, 1);

    // The callbacks below capture this guarded pointer because they can be called by objects whose
    // lifetime is not tied to a single line here; it turns null once the screen is destroyed.
    QPointer<RevaveTasksScreen> self(this);
    refresh_ = new RetainedRefresh(this, [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto reload = self->load();
        co_await std::move(reload);
    });
    // Pull-to-refresh of a desktop window: F5 reloads.
    auto *reload = new QShortcut(QKeySequence(QKeySequence::Refresh), this);
    // The key works only while the focus is on this screen or a widget inside it, so another
    // screen in the same window does not trigger a reload here.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { startLoad(); });
    // A language change redraws the texts from the data at hand and sends no request.
    langSub_ = AppLang::code().listen([self](const QString &) {
        if (self) self->rebuild();
    });
    // Must precede the first load's redraws and any resize check, since resizeEvent compares
    // against this value to see whether the layout has to change.
    wide_ = boardIsWide(width());
    rebuild();
    startLoad();
}

RevaveTasksScreen::~RevaveTasksScreen() = default;

// board_ is null until something has been loaded, and boardLabel then gets a null board. The three
// texts go in the order Portuguese, Japanese, English.
QString RevaveTasksScreen::l(const QString &key, const char *pt, const char *ja, const char *en) const {
    return boardLabel(board_.get(), key, pt, ja, en);
}

// Starts a load without waiting for it. Its failures are kept in error_ by runLoad and drawn by
// rebuild, so callers have nothing to handle.
void RevaveTasksScreen::startLoad() { framework::detach(load(), QStringLiteral("task board")); }

// The one way in which user choices reach the query. The redraw comes first so that the pressed
// tab or chip changes at once, while the old board stays on view until the new answer arrives.
void RevaveTasksScreen::set(const std::function<void(TaskBoardQuery &)> &change) {
    change(q_);
    rebuild();
    startLoad();
}

// Hands over to runLoad with a guarded pointer as an argument, which is copied into the coroutine
// frame and so stays readable even if the screen goes away during the request.
QCoro::Task<void> RevaveTasksScreen::load() { return runLoad(QPointer<RevaveTasksScreen>(this)); }

// Runs one load from start to end: marks the screen as loading, asks for the board and, on the
// recurring tab, the rules, then stores either the results or an error. Nothing is written after a
// wait unless the screen still exists and this load is still the newest.
QCoro::Task<void> RevaveTasksScreen::runLoad(QPointer<RevaveTasksScreen> self) {
    if (!self) co_return;
    // Each load takes the next number. If load 4 is waiting when a tab click starts load 5,
    // loadGen_ is 5, so the late answer of load 4 no longer matches and is dropped.
    const int generation = ++self->loadGen_;
    self->loading_ = true;
    self->error_.reset();
    self->rebuild();
    const auto started = framework::Clock::I().now();
    // The tab and parameters are copied now because q_ can change during the wait; this load must
    // finish with the values it started with.
    const QString tab = self->q_.tab;
    const WorkQuery params = self->q_.params();

    // A QCoro task starts running when it is called, not when it is awaited, so the rules request
    // is already under way while the board is being fetched.
    std::optional<QCoro::Task<QList<RecurringRule>>> recurring;
    if (tab == u"recurring") recurring.emplace(WorkApi::recurring());

    std::optional<TasksBoard> fresh;
    std::optional<QList<RecurringRule>> rules;
    // Failures are stored instead of handled on the spot: C++ forbids co_await inside a catch
    // block, and the rules request still has to be awaited after a failed board request.
    std::exception_ptr failure;
    try {
        // Temporaries stay out of the awaited expressions (the compiler mishandles them across the suspension).
        std::function<void(const TasksBoard &)> showSaved = [self, generation](const TasksBoard &saved) {
            // A saved copy can arrive after a newer load has begun, so it passes the same test as
            // the final answer.
            if (!self || self->loadGen_ != generation) return;
            self->board_ = std::make_shared<const TasksBoard>(saved);
            // The saved board is only a stopgap: loading_ stays true, so rebuild shows it with the
            // progress line until the server's answer replaces it.
            self->loading_ = true;
            self->rebuild();
        };
        auto request = WorkApi::tasks(params, std::move(showSaved));
        fresh = co_await std::move(request);
        // Measured before the rules are awaited, so the logged time is that of the board request
        // alone.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now() - started);
        qCInfo(lcTasksPerf).noquote() << QStringLiteral("tasks tab=%1 %2ms (%3 items)")
                                              .arg(tab)
                                              .arg(elapsed.count())
                                              .arg(fresh->tasks().size());
    } catch (...) {
        failure = std::current_exception();
    }
    // The rules request runs to its end either way; its failure fails the load too.
    if (recurring) {
        try {
            rules = co_await std::move(*recurring);
        } catch (...) {
            // When both requests fail, the board's failure is the one reported.
            if (!failure) failure = std::current_exception();
        }
    }
    // An outdated load leaves here without touching loading_ or error_, which by now belong to the
    // newer load.
    if (!self || self->loadGen_ != generation) co_return;

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            // Once access is refused, the data on view must go too. With board_ empty, rebuild
            // shows the error box; after other errors the old board stays, with a warning above
            // it.
            if (boardAccessLost(e)) {
                self->board_.reset();
                self->rules_.reset();
            }
            self->error_ = e.message;
        } catch (const std::exception &e) {
            self->error_ = QString::fromUtf8(e.what());
        } catch (...) {
            self->error_ = QStringLiteral("unknown error");
        }
        self->loading_ = false;
        self->rebuild();
        co_return;
    }

    // With no failure recorded, the awaited request has assigned fresh, so it can be dereferenced.
    // The board is shared as const, which lets the list card hold the same object while a later
    // load replaces board_.
    self->board_ = std::make_shared<const TasksBoard>(std::move(*fresh));
    // On tabs other than the recurring one no rules were asked for, so this empties rules_.
    self->rules_ = std::move(rules);
    QSet<qint64> kept;
    // The fresh board now states which tasks are done, so local marks can go, except those whose
    // request is still running and which this answer may not include. With doneIds_ {7, 9} and
    // completingIds_ {9}, just 9 is kept.
    for (qint64 id : std::as_const(self->doneIds_))
        if (self->completingIds_.contains(id)) kept.insert(id);
    self->doneIds_ = kept;
    self->loading_ = false;
    // The board decides whether kanban is allowed. Without it viewAndKpis offers no kanban tab, so
    // a view left on it would have no selected tab to match.
    if (self->q_.view == u"kanban" && !self->board_->canKanban()) self->q_.view = QStringLiteral("list");
    // Adopts the month the server chose only while the user has none, so a reload does not throw
    // away a month reached with shiftMonth.
    if (self->q_.cronMonth.isEmpty()) self->q_.cronMonth = self->board_->cronMonth();
    self->rebuild();
}

void RevaveTasksScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A rebuild is costly, so it happens only when the width crosses the limit between the narrow
    // and the wide layout, not on each step of a resize.
    if (boardIsWide(width()) != wide_) rebuild();
}

// ---- page

void RevaveTasksScreen::rebuild() {
    // A rebuild would replace the cards in the middle of a drag. The request is remembered, and
    // setDragTaskId carries it out once when the drag ends, however many came in meanwhile.
    if (dragTaskId_) {
        rebuildAfterDrag_ = true;
        return;
    }
    // Stored before anything is built, because headerCard, viewAndKpis and content read wide_ to
    // pick their layout.
    wide_ = boardIsWide(width());

    if (appBar_) {
        retireWidget(appBar_);
        appBar_ = nullptr;
    }
    // The narrow layout carries title and actions in an app bar outside the scroll area. The wide
    // one puts both in the title row of headerCard instead.
    if (!wide_) {
        appBar_ = new QAppBar(l(QStringLiteral("tasks_title"), "Tarefas", "タスク", "Tasks"), headerActions(false));
        appBar_->setObjectName(QStringLiteral("tasks-app-bar"));
        root_->insertWidget(0, appBar_);
    }

    // The list card is kept across rebuilds so the list keeps its rows and place.
    if (list_) page_->removeWidget(list_);
    // The list card must be out of the layout by this point, since dropParts retires every widget
    // it finds there.
    dropParts(page_);

    page_->addWidget(headerCard());
    page_->addSpacing(10);
    // A failed load with a board still at hand: the old data stays usable, and the warning offers
    // another try.
    if (error_ && board_) {
        auto *warning = new SavedDataWarning([this] { startLoad(); });
        page_->addWidget(warning);
        page_->addSpacing(8);
    }
    bool listShown = false;
    if (error_ && !board_) {
        page_->addWidget(new BoardErrorBox(*error_, [this] { startLoad(); }));
    } else if (!board_) {
        auto *spinner = new Spinner(20);
        spinner->setObjectName(QStringLiteral("tasks-spinner"));
        page_->addSpacing(24);
        page_->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        if (loading_) page_->addWidget(progressLine());
        // A null view is not an error; it stands for the list card, which is handled apart because
        // it outlives a rebuild.
        QWidget *view = content();
        if (view) {
            page_->addWidget(view);
        } else {
            if (!list_) {
                // The actions are set once, when the card is made. They capture the screen and
                // read its state when called, so a card that is kept needs no new ones after a
                // load.
                TaskListCard::Actions actions;
                actions.pickStatus = [this] { pickStatus(); };
                actions.open = [this](const WorkTask &t) { framework::detach(open(t), QStringLiteral("open task")); };
                actions.menu = [this](const WorkTask &t, QWidget *anchor, QPoint at) { showRowMenu(t, anchor, at); };
                actions.complete = [this](const WorkTask &t) { framework::detach(complete(t), QStringLiteral("complete task")); };
                actions.quickComplete = [this](const WorkTask &t) { return canQuickComplete(t); };
                list_ = new TaskListCard(std::move(actions));
            }
            list_->setTasks(board_, visibility().visible(board_->tasks()), statusFilterText(board_.get(), q_.status), wide_);
            list_->setVisible(true);
            page_->addWidget(list_);
            listShown = true;
        }
    }
    // The card survives only from one list view to the next. When another view, the spinner or the
    // error box takes its place it is dropped, and a later list starts afresh. deleteLater is used
    // because this rebuild may have been started from one of the card's own callbacks.
    if (list_ && !listShown) {
        list_->setVisible(false);
        list_->setParent(nullptr);
        list_->deleteLater();
        list_ = nullptr;
    }
    page_->addStretch(1);
}

// Picks the view for the current query. The recurring tab overrides whatever view is selected, and
// null tells rebuild to show the list card, which is also what an unknown view name leads to.
QWidget *RevaveTasksScreen::content() {
    const QString key = q_.tab == u"recurring" ? QStringLiteral("recurring") : q_.view;
    if (key == u"list") return nullptr;
    // The hook comes before the built-in views and may decline a key by returning an empty
    // function. It is not asked about the list.
    if (contentHook)
        if (const ContentView build = contentHook(key)) return build(*this, wide_);
    if (key == u"recurring") return buildRecurringCard(*this);
    if (key == u"kanban") return buildKanbanView(*this);
    if (key == u"cronograma") return buildTimelineView(*this, wide_);
    return nullptr;
}

// ---- header

QWidget *RevaveTasksScreen::headerCard() {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("tasks-header"));
    card->setStyleSheet(QStringLiteral("#tasks-header { background: white; border-top: 3px solid #0F172A;"
                                       " border-radius: 12px; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 3, 0, 0);
    column->setSpacing(0);

    if (wide_) {
        auto *titleRow = new QWidget;
        auto *row = new QHBoxLayout(titleRow);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *badge = new QLabel(lucideGlyph(kListChecks));
        badge->setFont(lucideFont(18));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(38, 38);
        badge->setStyleSheet(QStringLiteral("background: #0F172A; color: white; border-radius: 9px;"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *caption = new QLabel(zelto::tr("GESTÃO DE TAREFAS", "タスク管理", "WORK MANAGEMENT"));
        caption->setFont(kitFont(10, QFont::Bold, 1.2));
        caption->setStyleSheet(QStringLiteral("color: #0A58CA;"));
        auto *title = new QLabel(l(QStringLiteral("tasks_title"), "Tarefas", "タスク", "Tasks"));
        title->setObjectName(QStringLiteral("tasks-title"));
        title->setFont(kitFont(20, QFont::ExtraBold));
        title->setStyleSheet(QStringLiteral("color: #0F172A;"));
        texts->addWidget(caption);
        texts->addWidget(title);
        row->addWidget(badge);
        row->addLayout(texts);
        row->addStretch(1);
        for (QWidget *action : headerActions(true)) row->addWidget(action);
        column->addWidget(titleRow);
        column->addWidget(boardDivider());
    }

    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(6, 0, 6, 0);
    tabRow->setSpacing(0);
    for (const BoardTab &tab : boardTabs()) {
        const QString key = QString::fromLatin1(tab.key);
        // Without a board the counter shows 0.
        auto *item = new TabItem(tab.icon, l(QString::fromLatin1(tab.labelKey), tab.pt, tab.ja, tab.en),
                                 board_ ? board_->count(tab.key) : 0, q_.tab == key, [this, key] {
                                     set([key](TaskBoardQuery &q) {
                                         q.tab = key;
                                         // Person and department are dropped on a tab change
                                         // because their pickers appear only on the team and
                                         // departments tabs. A value carried along would go on
                                         // filtering with no control on view to remove it.
                                         q.assignedUserId = 0;
                                         q.department.clear();
                                     });
                                 });
        item->setObjectName(QStringLiteral("tasks-tab-") + key);
        tabRow->addWidget(item);
    }
    tabRow->addStretch(1);
    // The tabs are complete at this point, as hScroller needs for its fixed height.
    column->addWidget(hScroller(tabs));

    // Period, view and figures do not apply to the recurring rules, so the card ends after the
    // tabs.
    if (q_.tab == u"recurring") return card;

    column->addWidget(boardDivider());
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("tasks-period-strip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#tasks-period-strip { background: #F8FAFC; }"));
    auto *flow = new ChipFlowLayout(strip, 6);
    flow->setContentsMargins(14, 8, 14, 8);
    auto *periodCaption = new QWidget;
    auto *captionRow = new QHBoxLayout(periodCaption);
    captionRow->setContentsMargins(0, 0, 6, 0);
    captionRow->setSpacing(6);
    auto *icon = new QLabel(lucideGlyph(kCalendarDays));
    icon->setFont(lucideFont(13));
    icon->setStyleSheet(QStringLiteral("color: #64748B;"));
    auto *captionText = new QLabel(l(QStringLiteral("tasks_filter_period"), "Período", "期間", "Period").toUpper());
    captionText->setFont(kitFont(10, QFont::Bold, 0.6));
    captionText->setStyleSheet(QStringLiteral("color: #64748B;"));
    captionRow->addWidget(icon);
    captionRow->addWidget(captionText);
    periodCaption->setFixedHeight(30);
    flow->addWidget(periodCaption);
    for (const BoardPeriod &period : boardPeriods()) {
        const QString key = QString::fromLatin1(period.key);
        auto *chip = new PeriodChip(l(QString::fromLatin1(period.labelKey), period.pt, period.ja, period.en), q_.period == key,
                                    [this, key] { set([key](TaskBoardQuery &q) { q.period = key; }); });
        chip->setObjectName(QStringLiteral("tasks-period-") + key);
        flow->addWidget(chip);
    }
    // Both pickers read the board's lists without testing for null, so they are built only when
    // there is a board.
    if (board_ && q_.tab == u"team") flow->addWidget(personPicker());
    if (board_ && q_.tab == u"departments") flow->addWidget(deptPicker());
    column->addWidget(strip);
    column->addWidget(boardDivider());
    column->addWidget(viewAndKpis());
    return card;
}

// Puts the view tabs, the total and the figure cells in a single row when wide. When narrow, the
// tabs and total come first and the cells follow in two rows of two.
QWidget *RevaveTasksScreen::viewAndKpis() {
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(6, 0, 6, 0);
    tabRow->setSpacing(0);
    struct View {
        QString key;
        QString label;
        char32_t icon;
    };
    const QString listLabel = board_ && !board_->labels().value(QStringLiteral("view_list")).isEmpty()
                                  ? board_->labels().value(QStringLiteral("view_list"))
                                  : QStringLiteral("Lista");
    QList<View> views = {{QStringLiteral("list"), listLabel, kList},
                         {QStringLiteral("cronograma"), l(QStringLiteral("tasks_view_cronograma"), "Cronograma", "スケジュール", "Timeline"), kGantt}};
    // Offered only when the board allows it; runLoad moves a query that still asks for kanban back
    // to the list.
    if (board_ && board_->canKanban()) views.append({QStringLiteral("kanban"), QStringLiteral("Kanban"), kKanban});
    for (const View &v : views) {
        auto *tab = new ViewTab(v.icon, v.label, q_.view == v.key, [this, key = v.key] {
            set([key](TaskBoardQuery &q) { q.view = key; });
        });
        tab->setObjectName(QStringLiteral("tasks-view-") + v.key);
        tabRow->addWidget(tab);
    }
    auto *total = new QLabel(QStringLiteral("<b style='color:#0F172A; font-size:15px'>%1 </b><span style='color:#64748B; font-size:12px'>%2</span>")
                                 .arg(board_ ? board_->kpi("total") : 0)
                                 .arg(zelto::tr("Tarefa", "タスク", "Task").toHtmlEscaped()));
    total->setObjectName(QStringLiteral("tasks-total"));
    total->setTextFormat(Qt::RichText);
    total->setContentsMargins(8, 0, 12, 0);

    QList<QWidget *> cells;
    for (const BoardKpi &kpi : boardKpis()) {
        const QString bucket = kpi.bucket ? QString::fromLatin1(kpi.bucket) : QString();
        Tap tap;
        // A cell without a bucket keeps an empty tap, so it shows a number and filters nothing.
        if (kpi.bucket)
            tap = [this, bucket] {
                set([bucket](TaskBoardQuery &q) { q.dueBucket = q.dueBucket == bucket ? QString() : bucket; });
            };
        auto *cell = new Kpi(kpi.icon, kpi.accent, l(QString::fromLatin1(kpi.labelKey), kpi.pt, kpi.ja, kpi.en),
                             board_ ? board_->kpi(kpi.payloadKey) : 0, kpi.bucket && q_.dueBucket == bucket, tap);
        cell->setObjectName(QStringLiteral("tasks-kpi-") + QString::fromLatin1(kpi.payloadKey));
        cells << cell;
    }

    if (wide_) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(tabs);
        row->addWidget(total);
        for (QWidget *cell : cells) {
            row->addWidget(verticalDivider(box));
            row->addWidget(cell, 1);
        }
        outer->addLayout(row);
        return box;
    }
    tabRow->addStretch(1);
    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->addWidget(hScroller(tabs), 1);
    first->addWidget(total);
    outer->addLayout(first);
    outer->addWidget(boardDivider());
    // Pair 0 places cells 0 and 1, pair 1 places cells 2 and 3, so boardKpis must supply at least
    // four entries.
    for (int pair = 0; pair < 2; ++pair) {
        if (pair == 1) outer->addWidget(boardDivider());
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(cells[pair * 2], 1);
        row->addWidget(verticalDivider(box));
        row->addWidget(cells[pair * 2 + 1], 1);
        outer->addLayout(row);
    }
    return box;
}

QWidget *RevaveTasksScreen::personPicker() {
    // The caption falls back to the text for everyone when no person is chosen, or when the chosen
    // one is not among the people of this board.
    QString value = l(QStringLiteral("all"), "Todos", "すべて", "All");
    for (const WorkPerson &p : board_->people())
        if (p.id == q_.assignedUserId) {
            value = p.name;
            break;
        }
    const QString title = l(QStringLiteral("tasks_filter_person"), "Pessoa", "担当者", "Person");
    auto *picker = new LabeledDropdown(kUser, title, value, [this, title] {
        // Id 0 is the row for everyone and matches the value q_ holds when no person is set.
        QList<PickRow> rows = {{QVariant::fromValue<qint64>(0), l(QStringLiteral("all"), "Todos", "すべて", "All"), {}}};
        for (const WorkPerson &p : board_->people()) rows.append({QVariant::fromValue<qint64>(p.id), p.name, p.department});
        framework::detach(
            [](QPointer<RevaveTasksScreen> self, QList<PickRow> rows, QString title) -> QCoro::Task<void> {
                auto pick = self->pickFrom(rows, QVariant::fromValue<qint64>(self->q_.assignedUserId), title);
                const auto chosen = co_await std::move(pick);
                if (!self || !chosen) co_return;
                const qint64 id = chosen->toLongLong();
                self->set([id](TaskBoardQuery &q) { q.assignedUserId = id; });
            }(QPointer<RevaveTasksScreen>(this), rows, title),
        QStringLiteral("task board sheet"));
    });
    picker->setObjectName(QStringLiteral("tasks-person"));
    return picker;
}

// Works like personPicker but with text keys, where the empty key stands for all departments. The
// list is copied into the click handler, so the sheet shows the departments this button was built
// from.
QWidget *RevaveTasksScreen::deptPicker() {
    QString value = l(QStringLiteral("all"), "Todos", "すべて", "All");
    const QList<BoardDepartment> departments = board_->departments();
    for (const BoardDepartment &d : departments)
        if (d.key == q_.department) {
            value = d.label;
            break;
        }
    const QString title = l(QStringLiteral("department"), "Departamento", "部署", "Department");
    auto *picker = new LabeledDropdown(kBuilding, title, value, [this, title, departments] {
        QList<PickRow> rows = {{QString(), l(QStringLiteral("all"), "Todos", "すべて", "All"), {}}};
        // A department without tasks gets no hint instead of a 0, which also leaves room for the
        // check mark in pickFrom.
        for (const BoardDepartment &d : departments)
            rows.append({d.key, d.label, d.count > 0 ? QString::number(d.count) : QString()});
        framework::detach(
            [](QPointer<RevaveTasksScreen> self, QList<PickRow> rows, QString title) -> QCoro::Task<void> {
                auto pick = self->pickFrom(rows, self->q_.department, title);
                const auto chosen = co_await std::move(pick);
                if (!self || !chosen) co_return;
                const QString key = chosen->toString();
                self->set([key](TaskBoardQuery &q) { q.department = key; });
            }(QPointer<RevaveTasksScreen>(this), rows, title),
        QStringLiteral("task board sheet"));
    });
    picker->setObjectName(QStringLiteral("tasks-department"));
    return picker;
}

// Offers the two fixed choices first and then the statuses the board defines. Without a board the
// sheet still opens with the fixed ones.
void RevaveTasksScreen::pickStatus() {
    QList<PickRow> rows = {{QStringLiteral("open"), l(QStringLiteral("tasks_filter_open"), "Abertas", "未完了", "Open"), {}},
                           {QStringLiteral("all"), l(QStringLiteral("all"), "Todos", "すべて", "All"), {}}};
    if (board_)
        for (const CatalogEntry &e : board_->statuses()) rows.append({e.key, e.label, {}});
    const QString title = l(QStringLiteral("tasks_sort_label"), "Ordenar", "並び替え", "Sort");
    framework::detach(
        [](QPointer<RevaveTasksScreen> self, QList<PickRow> rows, QString title) -> QCoro::Task<void> {
            auto pick = self->pickFrom(rows, self->q_.status, title);
            const auto chosen = co_await std::move(pick);
            if (!self || !chosen) co_return;
            const QString status = chosen->toString();
            self->set([status](TaskBoardQuery &q) { q.status = status; });
        }(QPointer<RevaveTasksScreen>(this), rows, title),
    QStringLiteral("task board sheet"));
}

// The same buttons serve both layouts: with captions in the wide title row, as bare icons in the
// app bar. Creating and opening the web page depend on the board, so before a load just the filter
// button is there.
QList<QWidget *> RevaveTasksScreen::headerActions(bool withLabels) {
    QList<QWidget *> out;
    auto *filters = new OutlineBtn(kFunnel, withLabels ? std::optional(zelto::tr("Filtros", "フィルター", "Filters")) : std::nullopt,
                                   [this] { framework::detach(openFilters(), QStringLiteral("task filters")); },
                                   q_.filtersActive());
    filters->setObjectName(QStringLiteral("tasks-filters"));
    out << filters;
    if (board_ && board_->canCreate()) {
        auto *create = new FilledBtn(kPlus, withLabels ? std::optional(l(QStringLiteral("task_create"), "Nova tarefa", "タスク作成", "New task")) : std::nullopt,
                                     [this] { framework::detach(createTask(), QStringLiteral("task create")); });
        create->setObjectName(QStringLiteral("tasks-create"));
        create->setContentsMargins(6, 0, 0, 0);
        out << create;
    }
    if (board_ && !board_->webUrl().isEmpty()) {
        // The address is copied into the handler, so the button does not need the board it came
        // from to stay in place.
        const QString url = board_->webUrl();
        auto *web = new IconBtn(kExternal, [url] { framework::detach(Nav::openExternal(url), QStringLiteral("board web page")); },
                                zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"), 34, 16, false);
        web->setObjectName(QStringLiteral("tasks-web"));
        out << web;
    }
    return out;
}

// ---- sheets

QCoro::Task<std::optional<QVariant>> RevaveTasksScreen::pickFrom(QList<PickRow> rows, QVariant current, QString title) {
    QPointer<RevaveTasksScreen> self(this);
    auto builder = [rows, current, title]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("tasks-picker"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 14, 16, 12);
        column->setSpacing(4);
        auto *heading = new QLabel(title);
        heading->setFont(kitFont(15, QFont::ExtraBold));
        column->addWidget(heading);
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 4, 0, 0);
        listColumn->setSpacing(0);
        for (const PickRow &row : rows) {
            // The caller's current value must have the same form as the row values, an id or a
            // key, for the marked row to be found.
            const bool isCurrent = row.value == current;
            auto *button = new QPushButton;
            button->setObjectName(QStringLiteral("tasks-picker-") + row.value.toString());
            button->setCursor(Qt::PointingHandCursor);
            button->setFlat(true);
            button->setFixedHeight(38);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0 6px; }"
                                                 " QPushButton:hover { background: #F1F5F9; border-radius: 6px; }"));
            auto *line = new QHBoxLayout(button);
            line->setContentsMargins(6, 0, 6, 0);
            auto *label = new QLabel(row.label);
            label->setFont(kitFont(14, isCurrent ? QFont::Bold : QFont::Medium));
            label->setStyleSheet(isCurrent ? QStringLiteral("color: #0A58CA;") : QStringLiteral("color: #0F172A;"));
            // The label lies on top of the button and would swallow clicks; with this attribute
            // they pass through to the button. The hint and check mark need it for the same
            // reason.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(label, 1);
            // The hint and the check mark share one place, and the hint wins. A current row with a
            // hint is recognised by its bold blue label alone.
            if (!row.hint.isEmpty()) {
                auto *hint = new QLabel(row.hint);
                hint->setFont(kitFont(12));
                hint->setStyleSheet(QStringLiteral("color: #64748B;"));
                hint->setAttribute(Qt::WA_TransparentForMouseEvents);
                line->addWidget(hint);
            } else if (isCurrent) {
                auto *check = new QLabel(lucideGlyph(kCheck));
                check->setFont(lucideFont(16));
                check->setStyleSheet(QStringLiteral("color: #0A58CA;"));
                check->setAttribute(Qt::WA_TransparentForMouseEvents);
                line->addWidget(check);
            }
            const QVariant value = row.value;
            QObject::connect(button, &QPushButton::clicked, button, [button, value] { closeDialog(button, value); });
            listColumn->addWidget(button);
        }
        auto *scroll = new QScrollArea;
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Short lists get their full height and long ones scroll. Five rows of 38 plus the top
        // margin of 4 ask for 194 pixels, while twenty would ask for 764 and are held to 420.
        scroll->setMinimumHeight(std::min(list->sizeHint().height(), 420));
        column->addWidget(scroll);
        return content;
    };
    auto sheet = showAdaptiveSheet(this, builder);
    const QVariant result = co_await std::move(sheet);
    // Validity, not emptiness, tells a choice from a closed sheet: the rows for \"all\" carry 0 or
    // an empty string, and both are valid variants.
    if (!self || !result.isValid()) co_return std::nullopt;
    co_return result;
}

namespace {

// The filters sheet's working copies: they reach the board only with Apply.
struct FilterDraft {
    // The order matters, since openFilters fills this struct by position and all members have the
    // same type; a swapped pair would compile and mix up two filters.
    QString query, status, priority, dueBucket, archive;
};

struct FilterOption {
    QString value;
    QString label;
};

struct FilterGroup {
    QString id;
    QString caption;
    // Points at the draft member that this group edits, which lets one loop draw and update all
    // the groups.
    QString FilterDraft::*field;
    QList<FilterOption> options;
};

} // namespace

// Opens the filter sheet on a copy of the current filters and writes them back in one step.
// Closing the sheet any other way than with Apply leaves the query untouched and starts no load.
QCoro::Task<void> RevaveTasksScreen::openFilters() {
    QPointer<RevaveTasksScreen> self(this);
    // Shared, because the sheet's handlers write to it and this coroutine reads it after the sheet
    // has closed.
    auto draft = std::make_shared<FilterDraft>(FilterDraft{q_.query, q_.status, q_.priority, q_.dueBucket, q_.archive});
    const auto all = l(QStringLiteral("all"), "Todos", "すべて", "All");
    QList<FilterGroup> groups;
    {
        FilterGroup status{QStringLiteral("status"), l(QStringLiteral("status"), "Status", "ステータス", "Status"), &FilterDraft::status,
                           {{QStringLiteral("open"), l(QStringLiteral("tasks_filter_open"), "Abertas", "未完了", "Open")},
                            {QStringLiteral("all"), all}}};
        FilterGroup priority{QStringLiteral("priority"), l(QStringLiteral("priority"), "Prioridade", "優先度", "Priority"),
                             &FilterDraft::priority, {{QString(), all}}};
        // Before a board is loaded the status and priority groups hold just their fixed choices.
        if (board_) {
            for (const CatalogEntry &e : board_->statuses()) status.options.append({e.key, e.label});
            for (const CatalogEntry &e : board_->priorities()) priority.options.append({e.key, e.label});
        }
        groups << status << priority;
        groups << FilterGroup{QStringLiteral("due"), l(QStringLiteral("tasks_filter_due_label"), "Prazo", "期限", "Due"), &FilterDraft::dueBucket,
                              {{QString(), all},
                               {QStringLiteral("overdue"), l(QStringLiteral("tasks_bucket_overdue"), "Atrasadas", "期限切れ", "Overdue")},
                               {QStringLiteral("today"), l(QStringLiteral("tasks_bucket_today"), "Hoje", "今日", "Today")},
                               {QStringLiteral("next7"), l(QStringLiteral("tasks_bucket_next7"), "Próximos 7 dias", "7日以内", "Next 7 days")},
                               {QStringLiteral("later"), l(QStringLiteral("tasks_bucket_later"), "Mais tarde", "それ以降", "Later")},
                               {QStringLiteral("unscheduled"), l(QStringLiteral("tasks_bucket_unscheduled"), "Sem prazo", "期限なし", "No due date")}}};
        groups << FilterGroup{QStringLiteral("archive"), l(QStringLiteral("tasks_archive_filter_label"), "Arquivadas", "アーカイブ", "Archived"),
                              &FilterDraft::archive,
                              {{QStringLiteral("hide"), l(QStringLiteral("tasks_archive_filter_hide"), "Ocultar arquivadas", "アーカイブを隠す", "Hide archived")},
                               {QStringLiteral("only"), l(QStringLiteral("tasks_archive_filter_only"), "Só arquivadas", "アーカイブのみ", "Archived only")},
                               {QStringLiteral("all"), l(QStringLiteral("tasks_archive_filter_all"), "Todas", "すべて", "All")}}};
    }
    const QString hint = l(QStringLiteral("tasks_search_placeholder"), "Buscar tarefa, responsável ou departamento",
                           "タスク・担当者・部署を検索", "Search task, person or department");
    const QString clearText = l(QStringLiteral("clear"), "Limpar", "クリア", "Clear");
    const QString applyText = l(QStringLiteral("tasks_filter_apply"), "Aplicar filtros", "フィルターを適用", "Apply filters");

    auto builder = [draft, groups, hint, clearText, applyText]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("tasks-filters-sheet"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(18, 16, 18, 14);
        column->setSpacing(10);
        auto *heading = new QLabel(zelto::tr("Filtros", "フィルター", "Filters"));
        heading->setFont(kitFont(16, QFont::ExtraBold));
        column->addWidget(heading);
        auto *search = new SearchField(hint, [draft](const QString &text) { draft->query = text; });
        search->setObjectName(QStringLiteral("tasks-filter-search"));
        // The search text goes straight into the draft as it is typed, but redraw does not touch
        // this field, so it has to be filled here.
        search->lineEdit()->setText(draft->query);
        column->addWidget(search);
        auto *chips = new QWidget;
        auto *chipColumn = new QVBoxLayout(chips);
        chipColumn->setContentsMargins(0, 0, 0, 0);
        chipColumn->setSpacing(10);
        column->addWidget(chips);
        // Draws the groups from the working copies again.
        auto redraw = std::make_shared<std::function<void()>>();
        *redraw = [chipColumn, draft, groups, weak = std::weak_ptr<std::function<void()>>(redraw)] {
            // The groups are rebuilt as a whole because choosing one chip also has to unmark
            // another in its group.
            discardLayoutItems(chipColumn);
            for (const FilterGroup &g : groups) {
                auto *caption = new QLabel(g.caption);
                caption->setFont(kitFont(12, QFont::Bold));
                caption->setStyleSheet(QStringLiteral("color: #334155;"));
                chipColumn->addWidget(caption);
                auto *box = new QWidget;
                auto *flow = new ChipFlowLayout(box, 6);
                for (const FilterOption &o : g.options) {
                    // The chip holds the redraw function weakly. That function creates the chips,
                    // so a strong reference from within it to itself would form a cycle and never
                    // be freed.
                    auto *chip = new PeriodChip(o.label, (*draft).*(g.field) == o.value, [draft, field = g.field, value = o.value, weak] {
                        (*draft).*field = value;
                        // The draft is changed before this call, as redraw compares each option
                        // with the draft to find the selected one.
                        if (auto again = weak.lock()) (*again)();
                    });
                    chip->setObjectName(QStringLiteral("tasks-filter-%1-%2").arg(g.id, o.value));
                    flow->addWidget(chip);
                }
                chipColumn->addWidget(box);
            }
        };
        (*redraw)();
        auto *buttons = new QHBoxLayout;
        auto *clear = new QPushButton(clearText);
        clear->setObjectName(QStringLiteral("tasks-filter-clear"));
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        clear->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #0A58CA; font-weight: 600; border: none; padding: 6px 8px; }"));
        // This handler holds the strong reference that keeps redraw alive while the sheet is open.
        // Without it the weak pointers in the chips would expire as soon as the builder returns,
        // and clicks would no longer update the marks.
        QObject::connect(clear, &QPushButton::clicked, content, [draft, search, redraw] {
            *draft = FilterDraft{QString(), QStringLiteral("open"), QString(), QString(), QStringLiteral("hide")};
            search->lineEdit()->clear();
            (*redraw)();
        });
        auto *apply = new QPushButton(applyText);
        apply->setObjectName(QStringLiteral("tasks-filter-apply"));
        apply->setCursor(Qt::PointingHandCursor);
        apply->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; font-weight: 700; border: none;"
                                            " border-radius: 8px; padding: 8px 16px; }"));
        QObject::connect(apply, &QPushButton::clicked, apply, [apply] { closeDialog(apply, true); });
        buttons->addWidget(clear);
        buttons->addStretch(1);
        buttons->addWidget(apply);
        column->addLayout(buttons);
        return content;
    };
    auto sheet = showAdaptiveSheet(this, builder);
    const QVariant result = co_await std::move(sheet);
    // Apply closes the sheet with true. Any other way out gives an invalid variant, which reads as
    // false.
    if (!self || !result.toBool()) co_return;
    const FilterDraft chosen = *draft;
    // All five values go in with one change, so the screen sends a single request for them.
    self->set([chosen](TaskBoardQuery &q) {
        q.query = chosen.query;
        q.status = chosen.status;
        q.priority = chosen.priority;
        q.dueBucket = chosen.dueBucket;
        q.archive = chosen.archive;
    });
}

// ---- tasks

QCoro::Task<void> RevaveTasksScreen::createTask(std::optional<qint64> assignedUserId) {
    QPointer<RevaveTasksScreen> self(this);
    const QString scope = q_.tab == u"personal" ? QStringLiteral("personal") : QStringLiteral("official");
    auto screen = createTaskHook ? createTaskHook(this, scope, assignedUserId)
                                 : TaskCreateScreen::open(this, scope, assignedUserId);
    const std::optional<qint64> created = co_await std::move(screen);
    if (self && created) self->startLoad();
}

// Moves a task to the user of another kanban column. The column is taken by value since the
// coroutine can outlive the caller's copy.
QCoro::Task<void> RevaveTasksScreen::reassign(qint64 taskId, KanbanColumn column) {
    if (!board_) co_return;
    const std::optional<WorkTask> task = board_->byId(taskId);
    // A task that is no longer on the board, or that is put back into its own column, causes no
    // request.
    if (!task || task->assignedId() == column.userId()) co_return;
    QPointer<RevaveTasksScreen> self(this);
    try {
        auto call = WorkApi::reassign(taskId, column.userId());
        const QString message = co_await std::move(call);
        toast(message.isEmpty() ? zelto::tr("Tarefa reatribuída", "タスクを再割り当てしました", "Task reassigned") : message);
    } catch (const ApiException &e) {
        toast(e.message);
    } catch (...) {
        co_return;  // not a request failure: nothing to report, nothing to reload
    }
    // Reached after a refused request as well, so the board returns to what the server holds.
    if (self) self->startLoad();
}

// Marks the start of a drag with a task id and its end with an empty value. While an id is set,
// rebuild only takes note that it was asked for.
void RevaveTasksScreen::setDragTaskId(std::optional<qint64> id) {
    if (dragTaskId_ == id) return;
    dragTaskId_ = id;
    for (KanbanCard *card : findChildren<KanbanCard *>()) card->setDragging(id && card->task().id() == *id);
    // dragTaskId_ is already empty here, or rebuild would put itself off again. The exchange
    // clears the note, so the delayed rebuild runs once, and it is read only at the end of a drag.
    if (!id && std::exchange(rebuildAfterDrag_, false)) rebuild();
}

// Returns the button without a parent, for the calling view to place. The handler keeps its own
// copy of the task and ends in complete, so the guards there cover this button too.
QWidget *RevaveTasksScreen::doneButton(const WorkTask &task, int size) {
    auto *button = new TaskDoneButton(task, size, [self = QPointer<RevaveTasksScreen>(this), task] {
        if (self) framework::detach(self->complete(task), QStringLiteral("complete task"));
    });
    return button;
}

void RevaveTasksScreen::shiftMonth(int months) {
    // The query has no month yet while a saved board is on view during the first load; the step
    // then starts from that board's month.
    const QString key = q_.cronMonth.isEmpty() && board_ ? board_->cronMonth() : q_.cronMonth;
    const QString next = shiftMonthKey(key, months, framework::Clock::I().wallNow().toLocalTime().date());
    set([next](TaskBoardQuery &q) { q.cronMonth = next; });
}

// Reloads whenever the detail screen closes, since it returns nothing here that would tell whether
// the task was changed.
QCoro::Task<void> RevaveTasksScreen::open(WorkTask task) {
    QPointer<RevaveTasksScreen> self(this);
    auto screen = TaskDetailScreen::open(this, QString::number(task.id()));
    co_await std::move(screen);
    if (self) self->startLoad();
}

// Lists the actions that fit this task at the moment the menu opens. The values are the words
// rowChoice compares with, so an entry added here needs a branch there.
QList<MenuEntry> RevaveTasksScreen::rowMenuEntries(const WorkTask &task) const {
    const auto entry = [](const char *value, QString label, char32_t icon) {
        MenuEntry e;
        e.value = QString::fromLatin1(value);
        e.label = std::move(label);
        e.icon = icon;
        return e;
    };
    QList<MenuEntry> entries;
    entries << entry("open", zelto::tr("Abrir", "開く", "Open"), kExternal);
    if (board_ && board_->canEdit()) entries << entry("edit", zelto::tr("Editar", "編集", "Edit"), kPencil);
    // A blocked task still gets this entry under another caption; complete then shows the notice
    // about its source instead of sending a request.
    if (canQuickComplete(task))
        entries << entry("done",
                         task.completeBlocked() ? zelto::tr("Concluir na origem", "元の情報で完了", "Complete at the source")
                                                : zelto::tr("Concluir", "完了にする", "Complete"),
                         kCheck);
    if (!task.sourceUrl().isEmpty())
        entries << entry("source", l(QStringLiteral("tasks_source_label"), "Origem", "元", "Source") + QStringLiteral(": ") + task.sourceLabel(),
                         kLink);
    entries << entry("web", zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"), kGlobe);
    return entries;
}

void RevaveTasksScreen::showRowMenu(const WorkTask &task, QWidget *anchor, QPoint at) {
    MenuOptions options;
    options.anchor = anchor;
    options.at = at;
    framework::detach(
        [](QPointer<RevaveTasksScreen> self, WorkTask task, QList<MenuEntry> entries, MenuOptions options) -> QCoro::Task<void> {
            auto menu = showAdaptiveMenu(self, entries, options);
            const auto chosen = co_await std::move(menu);
            // The task was copied into the coroutine, so the choice applies to the row that was
            // clicked even if a load replaced the board while the menu was open.
            if (self && chosen) self->rowChoice(task, *chosen);
        }(QPointer<RevaveTasksScreen>(this), task, rowMenuEntries(task), options),
        QStringLiteral("task board sheet"));
}

// Carries out a menu value made by rowMenuEntries. A value without a branch does nothing.
void RevaveTasksScreen::rowChoice(const WorkTask &task, const QString &value) {
    if (value == u"open") framework::detach(open(task), QStringLiteral("open task"));
    else if (value == u"edit") framework::detach(edit(task), QStringLiteral("edit task"));
    else if (value == u"done") framework::detach(complete(task), QStringLiteral("complete task"));
    else if (value == u"source") framework::detach(Nav::openExternal(task.sourceUrl()), QStringLiteral("task source"));
    else if (value == u"web") framework::detach(Nav::openExternal(task.webUrl()), QStringLiteral("task web page"));
}

QCoro::Task<void> RevaveTasksScreen::edit(WorkTask task) {
    QPointer<RevaveTasksScreen> self(this);
    auto screen = TaskEditScreen::open(this, QString::number(task.id()));
    co_await std::move(screen);
    if (self) self->startLoad();
}

// The check of doneIds_ covers the time between a confirmed completion and the next load, when the
// task object still carries its old status.
bool RevaveTasksScreen::canQuickComplete(const WorkTask &task) const {
    return task.canComplete() && task.status() != u"done" && !doneIds_.contains(task.id());
}

// Completes a task after a confirmation, showing it as done before the server answers and taking
// that back if the request fails. The task is held by value because its title is needed after
// several waits, when the caller's object may be gone.
QCoro::Task<void> RevaveTasksScreen::complete(WorkTask task) {
    const qint64 id = task.id();
    if (completingIds_.contains(id)) co_return;
    // For a short time after any confirmation further attempts are ignored, for other tasks too:
    // right after confirming task 7, a click on task 9 does nothing.
    if (framework::Clock::I().now() < completeGuardUntil_) co_return;
    QPointer<RevaveTasksScreen> self(this);
    const QString idText = QString::number(id);
    // Such a task cannot be completed from here, so the user gets a notice with a way to the task
    // and to its source, and no state is changed.
    if (task.completeBlocked()) {
        auto openTask = [self, task] {
            if (self) framework::detach(self->open(task), QStringLiteral("open task"));
        };
        auto notice = showTaskCompletesAtSource(this, idText, task.completeBlockMessage(), openTask, task.completeSourceUrl(),
                                                task.title());
        co_await std::move(notice);
        co_return;
    }
    auto asking = confirmTaskComplete(this, idText, task.title());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;

    // The marks are set before the rebuild so that it already draws the task as done. doneIds_
    // holds the look and completingIds_ the running request, and runLoad needs both to keep the
    // mark if a load finishes in between.
    self->completeGuardUntil_ = framework::Clock::I().now() + kCompleteGuard;
    self->doneIds_.insert(id);
    self->completingIds_.insert(id);
    self->rebuild();

    std::exception_ptr failure;
    try {
        Api::PostOptions options;
        options.form = Json{{"action", "update_status"}, {"id", idText.toStdString()}, {"task_id", idText.toStdString()}, {"status", "done"}};
        options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}};
        auto post = Api::I().revavePost(kStatusPath, std::move(options));
        const Json reply = co_await std::move(post);
        // A 2xx reply holding "ok": false refused the change.
        if (answerRefused(reply)) throw ApiException(200, asStr(json_fields::at(reply, "message")), reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        // Only the running mark is removed. The id stays in doneIds_ so that the task does not
        // flip back to open before the load at the end brings its new status.
        self->completingIds_.remove(id);
        self->rebuild();
        if (framework::ToastHost *bar = messenger()) {
            bar->hideCurrent();
            framework::SnackBar done;
            done.text = zelto::tr("Concluída", "完了しました", "Completed") + QStringLiteral(" · #") + idText + QLatin1Char(' ') + task.title();
            // Two lines at most, at the width the bar gets over this window.
            const QLabel *label = bar->findChild<QLabel *>(QStringLiteral("toast-text"));
            // The text width is the bar's width, at most 720, less 24 for its padding. A window of
            // 400 gives 368 - 24 = 344 pixels and one of 1000 gives 720 - 24 = 696. Without the
            // label to take the font from, the text is left whole.
            if (label && bar->parentWidget())
                done.text = elideToLines(done.text, label->font(), std::min(bar->parentWidget()->width() - 32, 720) - 24, 2);
            done.background = QColor(0x06, 0x5F, 0x46);
            done.duration = framework::ToastHost::kToastDuration;
            bar->showSnackBar(std::move(done));
        }
    } else {
        // Both marks go and the rebuild follows before the error is shown, so the task is already
        // back in its earlier state behind the message.
        self->completingIds_.remove(id);
        self->doneIds_.remove(id);
        self->rebuild();
        auto shown = showTaskStatusError(self, failure);
        co_await std::move(shown);
        if (!self) co_return;
    }
    // Runs after success and failure alike, so the local marks give way to the server's view of
    // the task.
    self->startLoad();
}

} // namespace zelto
