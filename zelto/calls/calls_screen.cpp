/*
 * Shows the call history as a searchable list of grouped calls, with the chosen call's detail
 * beside it when the screen is wide, or pushed as a page of its own when it is narrow. The data
 * lives in a CallsState: user input goes into it, and its signals bring showList and showDetail to
 * redraw from it. Loading starts on the first show; later refreshes follow a return to this page
 * or to the application, and CallController's values tell the state when a call is over. Row picks
 * and loads run as detached coroutines, so code after a wait must first check that the screen
 * still exists.
 */
#include "zelto/calls/calls_screen.h"

#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_detail_view.h"
#include "zelto/calls/call_picker.h"
#include "zelto/calls/calls_state.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/theme.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/call_history_strings.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/keyed_list_model.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelto {

// One row of the list: a run of calls with the same party.
struct CallsPageRow {
    // Stands for the whole run: name, avatar, date and call kind on the row come from this call
    // alone.
    CallRecord first;
    // Number of calls in the run; the title shows it from 2 up, as in "Name (3)".
    int size = 1;
    bool selected = false;
    // Built from the first call's id, so a row keeps its key while its size or selection changes.
    // When another call becomes the first of the run, the key changes too.
    QString key() const { return QStringLiteral("call-row-%1").arg(first.id()); }
    // Compares the first call's full map, so a change in one of its fields makes the rows differ.
    // The other calls of the run count through `size` alone.
    bool operator==(const CallsPageRow &o) const {
        return size == o.size && selected == o.selected && first.map() == o.first.map();
    }
};

namespace {

constexpr QRgb kCallMissedRed = 0xFFDC2626;
constexpr int kCallsPageRowHeight = 64;
constexpr int kCallDateWidth = 104;

// Paints a row straight from its CallsPageRow instead of asking the model for roles. The image
// store is shared with the screen, which repaints the list when an image arrives.
class CallRowDelegate final : public QStyledItemDelegate {
public:
    CallRowDelegate(TileImages *images, QObject *parent) : QStyledItemDelegate(parent), images_(images) {}

    // The height is the same for all rows, which the list's uniform item sizes setting depends on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {280, kCallsPageRowHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The cast is unchecked: the view's model must be the KeyedListModel itself. A proxy model
        // set in between would make this read the wrong type.
        const auto *rows = static_cast<const framework::KeyedListModel<CallsPageRow> *>(index.model());
        const CallsPageRow &row = rows->at(index.row());
        const CallRecord &r = row.first;
        const QRect rect = option.rect;
        // The view uses one painter for all its rows, so the pen, font and render hint changed
        // here must be put back by the restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Selection is tested first, so a selected row under the mouse keeps its tint and does not
        // get the hover fill.
        if (row.selected) {
            QColor tint = QColor::fromRgb(ThemeColors::primary);
            tint.setAlphaF(0.08);
            p->fillRect(rect, tint);
        } else if (option.state & QStyle::State_MouseOver) {
            p->fillRect(rect, QColor::fromRgb(ThemeColors::fieldFill));
        }
        const int diameter = avatarMetrics(AvatarSize::md).diameter;
        const QRectF avatar(rect.left() + 12, rect.top() + (rect.height() - diameter) / 2.0, diameter, diameter);
        paintTileAvatar(*p, avatar, AppConfig::absChat(r.avatar()), r.name(), r.peerId(), images_,
                        kitFont(14, QFont::DemiBold));
        const int left = static_cast<int>(avatar.right()) + 12;
        // The date column is laid out from the right and the text takes what remains. In a row 360
        // wide starting at 0, right() is 359, so the date starts at 359 - 12 - 104 = 243 and the
        // text ends 8 before that.
        const QRect date(rect.right() - 12 - kCallDateWidth, rect.top() + 8, kCallDateWidth, rect.height() - 16);
        const QRect text(left, rect.top() + 10, date.left() - 8 - left, rect.height() - 20);
        const QColor red = QColor::fromRgb(kCallMissedRed);
        const QColor primary = QColor::fromRgb(ThemeColors::primary);

        QString title = r.name();
        if (row.size > 1) title += QStringLiteral(" (%1)").arg(row.size);
        p->setFont(kitFont(14, QFont::DemiBold));
        p->setPen(r.missed() ? red : QColor::fromRgb(ThemeColors::ink));
        // The title has the upper half of the text box and the call kind the lower. At a row
        // height of 64 the box is 44 high, so each gets 22.
        const QRect titleBox(text.left(), text.top(), text.width(), text.height() / 2);
        p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(title, Qt::ElideRight, titleBox.width()));

        const QRect subBox(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
        const CallDirection direction = callDirection(r);
        const char32_t glyph = direction == CallDirection::Missed    ? 0xe137
                               : direction == CallDirection::Outgoing ? 0xe139
                                                                      : 0xe136;
        p->setFont(lucideFont(13));
        p->setPen(direction == CallDirection::Missed ? red : primary);
        p->drawText(QRect(subBox.left(), subBox.top(), 16, subBox.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    lucideGlyph(glyph));
        p->setFont(kitFont(12));
        p->setPen(QColor::fromRgb(ThemeColors::inkSoft));
        // The 18 clears the 16 wide glyph box and leaves a gap of 2.
        const QRect kindBox = subBox.adjusted(18, 0, 0, 0);
        p->drawText(kindBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(callKindText(r, true), Qt::ElideRight, kindBox.width()));

        p->setPen(QColor::fromRgb(ThemeColors::hint));
        p->drawText(date, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, callDateText(r));
        p->setPen(QColor::fromRgb(ThemeColors::line));
        p->drawLine(rect.left() + left, rect.bottom(), rect.right(), rect.bottom());
        p->restore();
    }

private:
    // Not owned. The pointer clears itself if the images are destroyed before the delegate.
    QPointer<TileImages> images_;
};

// The button is made without a parent, so the caller has to hand it to a bar or layout that takes
// it over.
QToolButton *callsToolButton(const QString &name, char32_t glyph, const QString &tip) {
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFont(lucideFont(18));
    b->setText(lucideGlyph(glyph));
    b->setToolTip(tip);
    return b;
}

// Whether `w` lies in the page shown on top of every navigator around it.
bool onTopOfEveryNavigator(const QWidget *w) {
    // Works outwards: after a navigator passes, the next round looks for the one around it. A page
    // on top of an inner navigator still fails if the outer one shows something else. With no
    // navigator around `w` the loop never runs and the answer is true.
    const QWidget *inner = w;
    while (framework::Navigator *nav = framework::Navigator::of(inner)) {
        const QWidget *top = nav->currentPage();
        if (top && top != inner && !top->isAncestorOf(inner)) return false;
        inner = nav;
    }
    return true;
}

} // namespace

// Holds the typed rows that the delegate and the click handler read through at(). The roles below
// serve code that knows the list only as a Qt model.
class CallsScreen::RowModel final : public framework::KeyedListModel<CallsPageRow> {
public:
    explicit RowModel(QObject *parent)
        : KeyedListModel<CallsPageRow>([](const CallsPageRow &row) { return row.key(); }, {}, parent) {}
    QVariant rowData(const CallsPageRow &row, int role) const override {
        if (role == CallsScreen::KeyRole) return row.key();
        if (role == Qt::DisplayRole) return row.first.name();
        return {};
    }
};

// Builds the widgets, then connects the signals, and only then calls showList, showDetail and
// applyWidth, because these use members created further up. No calls are loaded here; that waits
// for the first showEvent.
CallsScreen::CallsScreen(QWidget *parent) : QWidget(parent), state_(new CallsState(this)) {
    setObjectName(QStringLiteral("calls-screen"));
    QPointer<CallsScreen> guard(this);
    // Lets the state ask whether the user can see this page. The guard makes the answer false once
    // the screen is gone.
    state_->pageVisible = [guard] { return guard && guard->pageVisible(); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    newCall_ = callsToolButton(QStringLiteral("calls-new"), 0xe134, ch(QStringLiteral("new")));
    // Off at first; showList sets it from canStartCall on every redraw.
    newCall_->setEnabled(false);
    connect(newCall_, &QToolButton::clicked, this, [this] { framework::detach(newCall(), QStringLiteral("new call")); });
    bar_ = new QAppBar(ch(QStringLiteral("calls")), {newCall_});
    outer->addWidget(bar_);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    listColumn_ = new QWidget;
    auto *column = new QVBoxLayout(listColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 8, 8, 8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("calls-search"));
    search_->setPlaceholderText(ch(QStringLiteral("search")));
    search_->addAction(lucideIcon(0xe151, QColor::fromRgb(ThemeColors::hint), 16), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, state_, &CallsState::setSearch);
    auto *refresh = callsToolButton(QStringLiteral("calls-refresh"), 0xe145, ch(QStringLiteral("retry")));
    connect(refresh, &QToolButton::clicked, this, [this] { framework::detach(state_->load(), QStringLiteral("calls")); });
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(refresh);
    column->addLayout(searchRow);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("calls-progress"));
    // An empty range makes Qt show a busy bar without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(2);
    column->addWidget(progress_);
    errorRow_ = new QWidget;
    auto *errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(12, 8, 12, 8);
    errorText_ = new QLabel;
    errorText_->setObjectName(QStringLiteral("calls-error"));
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(kCallMissedRed).name()));
    auto *retry = new QPushButton(ch(QStringLiteral("retry")));
    retry->setObjectName(QStringLiteral("calls-error-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { framework::detach(state_->load(), QStringLiteral("calls")); });
    errorLine->addWidget(errorText_, 1);
    errorLine->addWidget(retry);
    column->addWidget(errorRow_);
    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("calls-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(16, 24, 16, 24);
    column->addWidget(empty_);
    images_ = new TileImages(this);
    model_ = new RowModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("calls-history-list"));
    list_->setModel(model_);
    list_->setItemDelegate(new CallRowDelegate(images_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Avatars can arrive after their row was painted, so the visible rows are drawn again.
    // QWidget::update has several overloads, and qOverload<> picks the one without arguments.
    connect(images_, &TileImages::arrived, list_->viewport(), qOverload<>(&QWidget::update));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || index.row() >= model_->rowCount()) return;
        framework::detach(select(model_->at(index.row()).first), QStringLiteral("call detail"));
    });
    column->addWidget(list_, 1);
    more_ = new QPushButton(ch(QStringLiteral("more")));
    more_->setObjectName(QStringLiteral("calls-more"));
    connect(more_, &QPushButton::clicked, this, [this] { framework::detach(state_->load(true), QStringLiteral("calls")); });
    column->addWidget(more_);
    body->addWidget(listColumn_);

    divider_ = new QWidget;
    divider_->setFixedWidth(1);
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgb(ThemeColors::line).name()));
    body->addWidget(divider_);
    detailArea_ = new QStackedWidget;
    pickDetail_ = new QLabel(ch(QStringLiteral("pick_detail")));
    pickDetail_->setObjectName(QStringLiteral("calls-pick-detail"));
    pickDetail_->setAlignment(Qt::AlignCenter);
    pickDetail_->setStyleSheet(QStringLiteral("color: #64748B;"));
    detailArea_->addWidget(pickDetail_);
    // Created without a record of its own, unlike the view on the pushed page in select(), which
    // is given the selected call.
    detail_ = new CallDetailView(state_, std::nullopt,
                                 {[this](const CallRecord &r) { message(r); },
                                  [this](const CallRecord &r, bool video) { call(r, video); }});
    detailArea_->addWidget(detail_);
    body->addWidget(detailArea_, 1);

    connect(state_, &CallsState::changed, this, &CallsScreen::showList);
    connect(state_, &CallsState::detailChanged, this, &CallsScreen::showDetail);
    connect(state_, &CallsState::toast, this, [](const QString &text) { framework::ToastHost::toast(text); });
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &CallsScreen::onPaneChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // Until the first signal the application counts as resumed. If that signal says active,
        // nothing is refreshed, so starting up does not load twice. If it says inactive, the next
        // active one finds wasResumed false and refreshes, provided the page is visible.
        const bool wasResumed = !lifecycleKnown_ || resumed_;
        lifecycleKnown_ = true;
        resumed_ = s == Qt::ApplicationActive;
        if (resumed_ && !wasResumed && pageVisible()) framework::detach(state_->refreshVisible(), QStringLiteral("calls"));
    });
    // Takes the present value, so that a call already ringing when the screen is built counts as
    // pending once it goes away.
    incomingPending_ = CallController::I().incoming().value().has_value();
    // An outcome being cleared also arrives here, as an empty value, and is passed over.
    outcomeSub_ = CallController::I().outcome().listen([guard](const std::optional<CallOutcome> &outcome) {
        if (guard && outcome) guard->onOutcome();
    });
    incomingSub_ = CallController::I().incoming().listen([guard](const std::optional<IncomingCall> &incoming) {
        if (guard) guard->onIncomingChanged(incoming.has_value());
    });
    showList();
    showDetail();
    applyWidth();
}

// The state is a child object and is deleted after this body has run, so it is still whole when
// dispose() is called.
CallsScreen::~CallsScreen() { state_->dispose(); }

void CallsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget reappears; the flag limits the first load to one.
    if (started_) return;
    started_ = true;
    // Records where the page stands now, so that onPaneChanged can tell a real switch to it from a
    // repeated notice. A screen outside a DesktopPageScope counts as current.
    pageCurrent_ = !(DesktopPageScope::of(this) != nullptr) || DesktopPane::I().currentPageKey() == kPageKey;
    framework::detach(state_->load(), QStringLiteral("calls"));
}

// Three things must hold: the desktop pane shows this page, no navigator around it has another
// page on top, and the application is active. Before the first application state signal the last
// one is taken as true.
bool CallsScreen::pageVisible() const {
    if ((DesktopPageScope::of(this) != nullptr) && DesktopPane::I().currentPageKey() != kPageKey) return false;
    if (!onTopOfEveryNavigator(this)) return false;
    return !lifecycleKnown_ || resumed_;
}

// Refreshes on the step from not current to current, so further notices while the page stays
// current do nothing. Before the first show, started_ holds it back and leaves the loading to
// showEvent.
void CallsScreen::onPaneChanged() {
    const bool current = !(DesktopPageScope::of(this) != nullptr) || DesktopPane::I().currentPageKey() == kPageKey;
    const bool became = current && !pageCurrent_;
    pageCurrent_ = current;
    if (became && started_) framework::detach(state_->refreshVisible(), QStringLiteral("calls"));
}

void CallsScreen::onOutcome() { state_->afterCallEnded(); }

void CallsScreen::onIncomingChanged(bool pending) {
    // Stores the new value and gives back the old one in a single step. Only the change from
    // pending to not pending matters. An active call means the ringing led to a call, and a filled
    // outcome is already reported by the outcome listener, so testing for both avoids telling the
    // state twice.
    const bool wasPending = std::exchange(incomingPending_, pending);
    // A declined or missed incoming call: it went away without becoming a call.
    if (wasPending && !pending && !CallController::I().active().value() && !CallController::I().outcome().value())
        state_->afterCallEnded();
}

void CallsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Switches between one and two columns; a width of exactly kWideWidth already counts as wide.
// select() reads wide_ to decide whether a detail page has to be pushed.
void CallsScreen::applyWidth() {
    wide_ = width() >= kWideWidth;
    if (wide_) {
        listColumn_->setFixedWidth(kListWidth);
    } else {
        // setFixedWidth set both the minimum and the maximum, so both must be released or the list
        // would stay narrow in a single column.
        listColumn_->setMinimumWidth(0);
        listColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    divider_->setVisible(wide_);
    detailArea_->setVisible(wide_);
}

// Redraws the whole list column from the state and keeps nothing of its own between calls, so it
// can run at any time after construction. It relies on groups without an empty run, since it takes
// the first call of each.
void CallsScreen::showList() {
    const QList<QList<CallRecord>> groups = state_->groups();
    // Zero stands for no selection. The rows below also ask for an id of at least 1, otherwise a
    // call with id 0 would be marked while nothing is selected.
    const qint64 selectedId = state_->selected() ? state_->selected()->id() : 0;
    QList<CallsPageRow> rows;
    rows.reserve(groups.size());
    for (const QList<CallRecord> &g : groups)
        rows.append(CallsPageRow{g.first(), static_cast<int>(g.size()), g.first().id() >= 1 && g.first().id() == selectedId});
    model_->setItems(std::move(rows));
    progress_->setVisible(state_->loading());
    errorRow_->setVisible(state_->error().has_value());
    errorText_->setText(state_->error().value_or(QString()));
    // The empty note waits until loading is over and stays away on an error, which has a row of
    // its own. Its text depends on whether a search is set.
    const bool nothing = groups.isEmpty() && !state_->loading() && !state_->error();
    empty_->setText(ch(state_->search().isEmpty() ? QStringLiteral("empty") : QStringLiteral("no_results")));
    empty_->setVisible(nothing);
    more_->setVisible(state_->hasMore());
    more_->setEnabled(!state_->loading());
    newCall_->setEnabled(state_->canStartCall());
}

// The page is switched even while the detail area is hidden, so it is right when the window grows
// wide. The list is redrawn as well, because the selected row's tint depends on the same
// selection.
void CallsScreen::showDetail() {
    detailArea_->setCurrentWidget(state_->selected() ? static_cast<QWidget *>(detail_) : pickDetail_);
    showList();
}

// Takes the record by value because a coroutine can outlive its caller's variable. Choosing the
// call is enough in the wide layout, where showDetail follows the state's signal; in the narrow
// one a detail page is pushed.
QCoro::Task<void> CallsScreen::select(CallRecord record) {
    QPointer<CallsScreen> self(this);
    // Read before the wait, so a resize while the call is being chosen does not change where its
    // detail appears.
    const bool wideNow = wide_;
    auto choose = state_->select(std::move(record));
    const bool chosen = co_await std::move(choose);
    // The screen may have been destroyed during the wait, so this test comes before any member is
    // used again.
    if (!self || !chosen || wideNow) co_return;
    framework::Navigator *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("call-detail-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new QAppBar(ch(QStringLiteral("detail"))));
    // The page belongs to the navigator and not to this screen, so its callbacks hold the guarded
    // pointer and do nothing once the screen is gone.
    column->addWidget(new CallDetailView(state_, state_->selected(),
                                         {[self](const CallRecord &r) { if (self) self->message(r); },
                                          [self](const CallRecord &r, bool video) { if (self) self->call(r, video); }}),
                      1);
    auto shown = nav->push(new CallSectionTheme(page), QStringLiteral("call_detail"));
    co_await std::move(shown);
}

// A call that cannot be started is dropped without a word, while group and phone calls get a toast
// with the reason. What is left is started through its conversation id.
void CallsScreen::call(const CallRecord &record, bool video) {
    if (!state_->canStartCall() || !record.canCall()) return;
    if (record.isGroup()) {
        framework::ToastHost::toast(ch(QStringLiteral("group_unavailable")));
        return;
    }
    if (record.isPhone()) {
        framework::ToastHost::toast(ch(QStringLiteral("phone_unavailable")));
        return;
    }
    Routes::startCall(record.conversationId(), video);
}

// Leaves the call section before opening the chat: a nested navigator goes back to its first page,
// the desktop page is closed, and then the conversation opens. The root navigator is not popped
// here. A record without a conversation does nothing.
void CallsScreen::message(const CallRecord &record) {
    if (record.conversationId() <= 0) return;
    framework::Navigator *nav = framework::Navigator::of(this);
    if (nav && nav != framework::Navigator::root()) nav->popToFirst();
    DesktopPane::I().closePage();
    Routes::openConversation(nullptr, record.conversationId());
}

// Opens the picker and passes the choice to select(), just as a click on a row does, so the user
// lands on the detail and the call is not started here.
QCoro::Task<void> CallsScreen::newCall() {
    QPointer<CallsScreen> self(this);
    auto dialog = showAppDialog(new CallSectionTheme(new CallPicker(CallPickerSources::current())));
    const QVariant value = co_await std::move(dialog);
    std::optional<CallRecord> pick = CallPicker::recordOf(value);
    if (!pick || !self) co_return;
    // A contact may have no conversation yet. With conversation id 0 and peer id 42, a direct chat
    // with 42 is opened and, if that gives 900, the pick goes on with 900. A pick with neither id
    // goes on unchanged.
    if (pick->conversationId() < 1 && pick->peerId() > 0) {
        auto open = ChatController::I().openDirectWith(pick->peerId());
        const std::optional<qint64> conversation = co_await std::move(open);
        // Stops when no conversation came back, and checks the screen again because this was a
        // second wait.
        if (!conversation || *conversation < 1 || !self) co_return;
        pick = pick->withConversationId(*conversation);
    }
    auto choose = select(*pick);
    co_await std::move(choose);
}

} // namespace zelto
