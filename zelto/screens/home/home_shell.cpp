/*
 * Assembles the home screen and keeps it in step with the application's shared state. Its width
 * decides the layout: resizeEvent, or the navigator's resize while the shell is hidden, leads to
 * reportLayout, which updates DesktopPane and then the visible parts through showTabs and
 * showPane. DesktopPane holds the panels, pages and column width; ChatController holds the open
 * and focused conversation. The shell registers as the pane's host, and an instance that has been
 * replaced must leave that shared state alone. Rows, menu items, push routes and deep links are
 * resolved into steps that end in openConversation, showPage or a call to Routes.
 */
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/status_desktop_pane.h"
#include "zelto/screens/home/stories_keeper.h"
#include "zelto/screens/stories/status_list_pane.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/screens/home/people_tab.h"  // people tab
#include "zelto/screens/home/conversation_lists.h"  // conversation lists and context tab

#include "zelto/desktop/menu_badges.h"
#include "zelto/screens/home/app_drawer.h"
#include "zelto/screens/home/desktop_rail.h"
#include "zelto/screens/home/home_banners.h"
#include "zelto/screens/home/home_header.h"
#include "zelto/screens/home/home_layout.h"
#include "zelto/screens/home/home_tab_strip.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/calls/calls_screen.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/nav.h"
#include "zelto/core/office_preferences.h"
#include "zelto/core/push_service.h"
#include "zelto/core/session.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/api/work_api.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/core/previews.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/home/conversation_menu.h"
#include "zelto/screens/purchases/my_purchases_screen.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/visitor_flow_dialogs.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListView>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace zelto {

namespace {
// A direct conversation with the user that the engine knows already.
bool knowsDirectWith(qint64 userId) {
    // A site or context conversation does not count, even when its other party is this user.
    for (const Conversation &c : ChatController::I().conversations.value())
        if (!c.isGroup() && c.otherUser && c.otherUser->id == userId && !c.isSite() && !c.isContext()) return true;
    return false;
}

// The dimmed layer under the open drawer; a click beside the drawer closes it.
class DrawerLayer : public QWidget {
public:
    explicit DrawerLayer(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(15, 23, 42, 90));
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Hiding the layer hides the drawer too, as the drawer is its child.
        if (event->button() == Qt::LeftButton) hide();
    }
};
} // namespace

// Copies what the list shows, so a row does not depend on the Conversation staying alive.
HomeConversationRow HomeConversationRow::of(const Conversation &c) {
    return {c.id, c.displayName(), c.lastMessagePreview, c.unreadCount};
}

HomeConversationModel::HomeConversationModel(QObject *parent)
    : KeyedListModel([](const HomeConversationRow &r) { return r.id; }, {}, parent) {}

QVariant HomeConversationModel::rowData(const HomeConversationRow &row, int role) const {
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case HomeConversationRow::IdRole: return row.id;
    case HomeConversationRow::PreviewRole: return row.preview;
    case HomeConversationRow::UnreadRole: return row.unread;
    default: return {};
    }
}

// The style first draws the item without text, which gives the background and selection; the two
// text lines and the unread pill are then painted by hand on top.
void HomeConversationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Left in place, the style would draw the name itself, underneath the hand-painted lines.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    const qint64 unread = index.data(HomeConversationRow::UnreadRole).toLongLong();
    const QString badge = unread > 0 ? QString::number(unread) : QString();
    const QFontMetrics fm(option.font);
    // The number gets 12 pixels of padding, and the text gives up 8 more as a gap. A number 14
    // pixels wide makes a 26-pixel pill and narrows the text by 34; with nothing unread the text
    // keeps the full width.
    const int badgeWidth = badge.isEmpty() ? 0 : fm.horizontalAdvance(badge) + 12;
    const QRect text = r.adjusted(0, 0, badgeWidth ? -(badgeWidth + 8) : 0, 0);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    // The name takes the upper half and the preview the rest, so an odd height goes in favour of
    // the preview: 33 splits into 16 and 17.
    const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, top.width()));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data(HomeConversationRow::PreviewRole).toString(), Qt::ElideRight,
                                    bottom.width()));
    if (badgeWidth) {
        const QRect pill(r.right() - badgeWidth, r.center().y() - fm.height() / 2 - 2, badgeWidth, fm.height() + 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Highlight));
        // A radius of half the height makes the ends of the pill round.
        painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter->setPen(option.palette.color(QPalette::HighlightedText));
        painter->drawText(pill, Qt::AlignCenter, badge);
    }
    painter->restore();
}

// Two text lines plus 12 pixels. With a font height of 16 that is 44, of which paint() takes 4 off
// at the top and bottom and leaves 36.
QSize HomeConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const QFontMetrics fm(option.font);
    return {fm.averageCharWidth() * 30, fm.height() * 2 + 12};
}

// Builds the widgets first, then registers hooks and listeners, then fills everything once. The
// listeners call methods that use the widgets without null checks, so widget creation has to stay
// ahead of them.
HomeShell::HomeShell(QString identityKey, QWidget *parent) : QWidget(parent), identityKey_(std::move(identityKey)) {
    setObjectName(QStringLiteral("home-shell"));
    // Microseconds to milliseconds, the unit prunePanels compares with the time of the last sync.
    createdAtMs_ = framework::Clock::I().wallMicros() / 1000;
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, Qt::white);
    setPalette(bg);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    rail_ = new DesktopRail({[this](const MenuItemData &item) { openTarget(item); },
                             [this](const MenuItemData &item) { return itemLabel(item); }, nullptr, false},
                            this);
    outer->addWidget(rail_);
    railDivider_ = verticalDivider(this);
    outer->addWidget(railDivider_);
    // The page host: the home body, or a page of the menu over it.
    pageHost_ = new RetainedStack(this);
    pageHost_->setObjectName(QStringLiteral("rail-pages"));
    outer->addWidget(pageHost_, 1);
    // Views the retained stacks take in when they first show them wait here.
    auto *waiting = new QWidget(this);
    // Hidden so that the parked views do not appear over the shell before a stack takes them.
    waiting->hide();
    homeBody_ = new QWidget(waiting);
    homeBody_->setObjectName(QStringLiteral("home-body"));
    auto *split = new QHBoxLayout(homeBody_);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    column_ = new QWidget(homeBody_);
    column_->setObjectName(QStringLiteral("home-column"));
    column_->setMinimumWidth(0);
    split->addWidget(column_, 1);
    // A drag starts from the width on screen and not from the stored one, which may lie beyond the
    // limits. With 500 stored in an 800-pixel host the column shows 400; a move of -10 then asks
    // for 390, where the stored value would give 490 and the line would seem stuck.
    divider_ = new PaneDivider(
        [](double dx) {
            DesktopPane &pane = DesktopPane::I();
            pane.setListWidth(listColumnWidth(pane.listWidth().value(), pane.hostWidth()) + dx, pane.hostWidth());
        },
        [] { DesktopPane::I().setListWidth(DesktopPane::kDefaultListWidth, DesktopPane::I().hostWidth()); }, homeBody_);
    split->addWidget(divider_);
    panes_ = new RetainedStack(homeBody_);
    panes_->setObjectName(QStringLiteral("home-panes"));
    pane_ = new DesktopPaneView(waiting);
    auto *statusPane = new StatusDesktopPane(waiting);
    // These two keys are the ones showPageHost passes to setCurrent.
    panes_->setPages({{QStringLiteral("rooms"), [this] { return static_cast<QWidget *>(pane_); }},
                      {QStringLiteral("status"), [statusPane] { return static_cast<QWidget *>(statusPane); }}});
    split->addWidget(panes_, 1);

    // Calls take over the window from the list column, in both layouts.
    auto *columnBox = new QVBoxLayout(column_);
    columnBox->setContentsMargins(0, 0, 0, 0);
    auto *columnBody = new QWidget;
    columnBody->setObjectName(QStringLiteral("home-column-body"));
    columnBox->addWidget(Routes::wrapCalls(columnBody));
    auto *layout = new QVBoxLayout(columnBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StoriesKeeper(column_));
    // The callbacks are given by position and must follow the order of HomeHeader::Actions:
    // drawer, assistant id, assistant, new conversation.
    header_ = new HomeHeader({[this] { openDrawer(); }, [this] { return assistantId(); }, [this] { openAssistant(); },
                              [this] {
                                  framework::detach(Routes::openContactPicker(this), QStringLiteral("contact picker"));
                              }},
                             column_);
    layout->addWidget(header_);
    strip_ = new HomeTabStrip([this](HomeTab tab) { selectTab(tab); }, column_);
    layout->addWidget(strip_);
    banners_ = new HomeBanners(column_);
    layout->addWidget(banners_);

    // One body per tab, kept alive by the retained stack once shown; the tabs
    // with a filter bar get their own search field. Bodies wait in a hidden
    // holder until the stack first shows them.
    bodies_ = new RetainedStack(this);
    bodies_->setObjectName(QStringLiteral("home-bodies"));
    auto *holder = new QWidget(this);
    holder->hide();
    std::map<QString, RetainedStack::Builder> builders;
    for (HomeTab tab : kHomeTabs) {
        auto *page = new QWidget(holder);
        page->setObjectName(QStringLiteral("home-body-") + homeTabName(tab));
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        // The context and status tabs get no field, so searchFields_ has no entry for them and a
        // lookup gives null.
        if (tab != HomeTab::context && tab != HomeTab::status) {
            auto *field = new QLineEdit(page);
            field->setObjectName(homeTabName(tab) + QStringLiteral("-filters-search"));
            field->setPlaceholderText(homeTabSearchHint(tab));
            field->setClearButtonEnabled(true);
            box->addWidget(field);
            box->setContentsMargins(12, 10, 12, 4);
            searchFields_.insert(tab, field);
            // textEdited reports typing but not setText(), so onSearchEdited can copy the text
            // into the other fields without setting off this handler again.
            connect(field, &QLineEdit::textEdited, this, [this, tab](const QString &t) { onSearchEdited(tab, t); });
        }
        // ---- conversation lists and context tab (begin)
        if (QWidget *body = homeListBody(this, tab, searchFields_.value(tab), [this, tab](QList<qint64> ids) {
                if (selectedTab_ == tab) visibleIds_ = std::move(ids);
            }, page)) {
            box->addWidget(body, 1);
            // list_ is set here and nowhere else in the constructor, and the signal connections
            // further down need it, so the chats tab must get a list body.
            if (tab == HomeTab::chats) list_ = static_cast<ConversationListBody *>(body)->list();
        // ---- conversation lists and context tab (end)
        // ---- people tab (begin)
        } else if (tab == HomeTab::people) {
            QLineEdit *field = searchFields_.value(tab);
            field->hide();  // the tab's own bar shows the one search text
            box->addWidget(new PeopleTab(this, field, [this](const QString &t) { onSearchEdited(HomeTab::people, t); },
                                         page), 1);
        // ---- people tab (end)
        // ---- status tab (begin)
        } else if (tab == HomeTab::status) {
            statusList_ = new StatusListPane(page);
            box->addWidget(statusList_, 1);
        // ---- status tab (end)
        } else {
            auto *placeholder = new QLabel(homeTabLabel(tab) + QStringLiteral("\n") +
                                               zelto::tr("Esta lista ainda não está disponível nesta versão.",
                                                         "この一覧はこのバージョンではまだ使えません。",
                                                         "This list is not available in this version yet."),
                                           page);
            placeholder->setObjectName(QStringLiteral("home-placeholder-") + homeTabName(tab));
            placeholder->setAlignment(Qt::AlignCenter);
            placeholder->setWordWrap(true);
            box->addWidget(placeholder, 1);
        }
        // The builder hands out the page made above instead of creating one. showTabs registers
        // the same pages again under the same names.
        builders.emplace(homeTabName(tab), [page] { return page; });
        bodyOf_.insert(tab, page);
    }
    bodies_->setPages(std::move(builders));
    layout->addWidget(bodies_, 1);
    // Never shown by this code: openConversation records the name and id of the last opened
    // conversation on it.
    open_ = new QLabel(this);
    open_->setObjectName(QStringLiteral("home-open-conversation"));
    open_->hide();
    layout->addWidget(open_);

    // The drawer of the narrow layout, over the whole shell while open.
    drawerLayer_ = new DrawerLayer(this);
    drawerLayer_->setObjectName(QStringLiteral("home-drawer-layer"));
    // The drawer closes before the target opens, so the layer does not stay on top of the new
    // view.
    drawer_ = new AppDrawer(
        [this](const MenuItemData &item) {
            closeDrawer();
            openTarget(item);
        },
        [this](const MenuItemData &item) { return itemLabel(item); }, drawerLayer_);
    drawerLayer_->hide();
    connect(list_, &QListView::activated, this, [this](const QModelIndex &index) {
        openConversation(index.data(HomeConversationRow::IdRole).toLongLong());
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = list_->indexAt(at);
        // A right click on empty space below the rows has no valid index and opens no menu.
        if (index.isValid())
            framework::detach(conversationMenu(this, index.data(HomeConversationRow::IdRole).toLongLong()));
    });
    DesktopPane &pane = DesktopPane::I();
    pane.listWidth().listen(this, [this](int) { applyListWidth(); });
    OfficePreferences::background().listen(this, [this](bool) { showPageHost(); });
    // DesktopPane::changed is a Qt signal and is cut off by hand at the start of the destructor,
    // before the pane is cleared.
    connect(&pane, &DesktopPane::changed, this, [this] { showPane(); });

    QPointer<HomeShell> self(this);
    // This listener is registered without an owner object, unlike the others here, so it tests a
    // weak pointer before touching the shell.
    conversationsSub_ = ChatController::I().conversations.listen([self](const auto &) {
        if (self) self->showConversations();
    });

    // In this order: the hooks, the focused panel, the saved panels, then the listeners.
    installPaneHooks();
    pane.focusedValue().listen(this, [this](const auto &) { onPanelFocus(); });
    // Passes the present focus on to the engine at once, ahead of the first change.
    onPanelFocus();
    // The focus listener is in place by now, so a focus that the restore changes is passed on to
    // the engine.
    pane.restorePanels(Session::I().userId());
    ChatController::I().workspaceLoading.listen(this, [this](bool) { prunePanels(); });
    MenuStore::I().menu().listen(this, [this](const auto &) { onMenuChanged(); });
    // The starting value that onStoriesChanged compares with, read before its listener is
    // attached.
    storiesEnabled_ = storiesEnabledFor();
    StoriesStore::I().enabled().listen(this, [this](bool) { onStoriesChanged(); });
    framework::detach(MenuStore::I().load(), QStringLiteral("workspace menu"));
    CallHistoryBadge::I().start();
    framework::detach(OfficePreferences::load(), QStringLiteral("office preferences"));
    PushService::I().pendingRoute().listen(this, [this](const auto &) { onPushRoute(); });
    DeepLinks::I().link().listen(this, [this](const auto &) { onDeepLink(); });

    // The first fill. showTabs must find panes_ and the tab bodies ready, and ends in showPageHost
    // itself; showPane then applies the layout, still narrow or wide as wide_ says.
    showConversations();
    showTabs();
    showRail();
    showPane();
    // After the first frame: what arrived before the shell existed.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->onPushRoute();
            // Tested a second time because handling the push route can run navigation code, after
            // which the shell may no longer exist.
            if (self) self->onDeepLink();
        },
        Qt::QueuedConnection);
}

// Gives back the shared state this shell registered. Order matters: signals are cut first, so that
// clearing the pane does not call into an object being destroyed, and the pending saves are
// written before the panels are dropped.
HomeShell::~HomeShell() {
    disconnect(&DesktopPane::I(), nullptr, this, nullptr);
    // Pages over the shell may go with it, and the navigator reports each.
    if (navigator_) navigator_->disconnect(this);
    ChatController &engine = ChatController::I();
    DesktopPane &pane = DesktopPane::I();
    // A newer shell may have registered already: its hooks and pane stay.
    if (pane.host == this || !pane.host) {
        CallHistoryBadge::I().stop();
        pane.host = nullptr;
        pane.onSearch = nullptr;
        pane.onNewConversation = nullptr;
        pane.onMoveSelection = nullptr;
        pane.isAtEnd = nullptr;
        pane.flushSaves();  // a drag just before signing out is kept
        pane.clear();
        engine.panelLayout = false;
        engine.focusedPanelId.reset();
        // openConversation enters the id in both places, so both are cleaned up here; an id left
        // in onScreen would still count as shown.
        if (engine.openConversationId) {
            engine.onScreen.remove(*engine.openConversationId);
            engine.openConversationId.reset();
        }
    }
}

void HomeShell::installPaneHooks() {
    DesktopPane &pane = DesktopPane::I();
    QPointer<HomeShell> self(this);
    // The mark of ownership: reportLayout, showPane, keepRoomInSight and the destructor compare it
    // with their own shell before they change shared state.
    pane.host = this;
    // Each hook holds the shell weakly: one left behind by mistake does nothing.
    pane.onSearch = [self] {
        if (self) self->focusSearchFromShortcut();
    };
    pane.onNewConversation = [self] {
        if (self) framework::detach(Routes::openContactPicker(self), QStringLiteral("contact picker"));
    };
    pane.onMoveSelection = [self](int step) {
        if (self) self->moveSelection(step);
    };
    // Needs no shell, so nothing is captured: the question goes to the engine and the answer is
    // reversed.
    pane.isAtEnd = [](qint64 id) { return !ChatController::I().isAwayFromEnd(id); };
}

// ---- layout

void HomeShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The drawer layer belongs to no layout, so an open one has to be resized by hand. A closed
    // one gets its size in openDrawer.
    if (drawerOpen()) {
        drawerLayer_->setGeometry(rect());
        drawer_->setFixedHeight(height());
    }
    // The shell can be placed in a navigator after construction or moved to another one, so the
    // link is checked on each resize; it costs nothing when unchanged.
    watchNavigator();
    reportLayout(width());
}

namespace {
// The conversation of a pushed room's route ("chat_room/<id>"), or none.
std::optional<qint64> roomOfRoute(const QString &route) {
    // "chat_room/42" gives 42. "chat_room/abc", "chat_room/0" and a route with another prefix give
    // none, so callers can rely on a positive id.
    const QString prefix = QStringLiteral("chat_room/");
    if (!route.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const qint64 id = route.mid(prefix.size()).toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}
} // namespace

void HomeShell::watchNavigator() {
    QWidget *nav = framework::Navigator::of(this);
    // Also prevents a second stackChanged connection to the same navigator.
    if (nav == navigator_) return;
    if (navigator_) {
        // The old navigator must stop reporting here, or its resizes and page changes would still
        // steer this shell.
        navigator_->removeEventFilter(this);
        navigator_->disconnect(this);
    }
    navigator_ = nav;
    if (!nav) return;
    nav->installEventFilter(this);
    // A room pushed while the wide layout already shows (a route handled
    // before the shell had learned its width) moves into the panels too.
    if (auto *stack = qobject_cast<framework::Navigator *>(nav))
        connect(stack, &framework::Navigator::stackChanged, this, [this, stack] {
            if (wide_ && roomOfRoute(stack->currentRouteName())) keepRoomInSight();
        });
}

bool HomeShell::eventFilter(QObject *watched, QEvent *event) {
    // A hidden shell gets no resize of its own: the pages over it have the
    // navigator's width, which the shell would have.
    if (watched == navigator_ && event->type() == QEvent::Resize && !isVisible())
        reportLayout(static_cast<QResizeEvent *>(event)->size().width());
    // The resize is just observed; the navigator still handles it.
    return QWidget::eventFilter(watched, event);
}

// The single entry for a new width. A width of exactly kWideWidth counts as wide. The tabs and the
// open room are handled again when the layout switches, while showPane runs each time because the
// list column's limits depend on the available width.
void HomeShell::reportLayout(int available) {
    DesktopPane &pane = DesktopPane::I();
    // A shell that has been replaced must not push its own width into the pane of the newer one.
    if (pane.host != this) return;
    const bool wide = available >= kWideWidth;
    const bool changed = wide != wide_;
    wide_ = wide;
    // The saved list width is loaded before setLayout announces the new layout, so the column can
    // take it up right away.
    if (wide) pane.loadListWidth();
    pane.setLayout(wide, available);
    if (changed) showTabs();
    ChatController::I().panelLayout = wide;
    // The side panel exists for the wide layout. Closing it is put off until the current resize is
    // over, and the layout is tested again then, as the window may have become wide in the
    // meantime.
    if (!wide && pane.side()) {
        QPointer<HomeShell> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !DesktopPane::I().wide()) DesktopPane::I().closeSide();
            },
            Qt::QueuedConnection);
    }
    showPane();
    // Runs after showPane, and just on a switch: carries the open conversation over from a pushed
    // page to a panel or back.
    if (changed) keepRoomInSight();
}


void HomeShell::keepRoomInSight() {
    // After the layout pass: the navigator changes pages outside of it.
    QPointer<HomeShell> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            auto *nav = self ? qobject_cast<framework::Navigator *>(self->navigator_.data()) : nullptr;
            // By the time this runs the shell, its navigator or its role as host may be gone; then
            // nothing is moved.
            if (!nav || DesktopPane::I().host != self) return;
            DesktopPane &pane = DesktopPane::I();
            if (self->wide_) {
                // The room pushed over the narrow column becomes the focused panel.
                const std::optional<qint64> id = roomOfRoute(nav->currentRouteName());
                if (!id) return;
                // The id was taken before this pop, since afterwards the current route is a
                // different one.
                nav->pop();
                // Shown again, the shell has laid itself out: still wide, the panel takes the room.
                if (self && self->wide_) self->openConversation(*id);
                return;
            }
            // The focused panel's conversation, when the home body showed it
            // with nothing over the shell, goes on as the pushed room.
            QWidget *top = nav->currentPage();
            const bool shellOnTop = top && (top == self || top->isAncestorOf(self));
            if (shellOnTop && !pane.currentPage() && pane.focused()) self->openConversation(*pane.focused());
        },
        Qt::QueuedConnection);
}

// Applies wide_ to the visible parts. Rail, dividers and panels belong to the wide layout; without
// them the list column fills the window. It is also the handler for the pane's changes, so it must
// stay cheap to repeat and give the same result when nothing changed.
void HomeShell::showPane() {
    const DesktopPane &pane = DesktopPane::I();
    const bool wide = wide_;
    if (pane.host == this) {
        ChatController &engine = ChatController::I();
        engine.panelLayout = wide;
        // The narrow layout has no panels, so the engine must not take one as focused even if the
        // pane remembers it.
        engine.focusedPanelId = wide ? pane.focused() : std::nullopt;
    }
    rail_->setVisible(wide);
    railDivider_->setVisible(wide);
    divider_->setVisible(wide);
    panes_->setVisible(wide);
    header_->setWide(wide);
    if (statusList_) statusList_->setWide(wide);
    // Widening the window hides the menu button, and the rail takes over from an open drawer.
    if (wide && drawerLayer_->isVisible()) closeDrawer();
    applyListWidth();
    showPageHost();
}

// In the wide layout the column has a fixed width and the panels take what is left.
void HomeShell::applyListWidth() {
    auto *split = static_cast<QHBoxLayout *>(homeBody_->layout());
    if (wide_) {
        DesktopPane &pane = DesktopPane::I();
        column_->setFixedWidth(listColumnWidth(pane.listWidth().value(), pane.hostWidth()));
        split->setStretchFactor(column_, 0);
    } else {
        // setFixedWidth() sets the minimum and the maximum alike, so both limits must be lifted
        // before the column can fill the window again.
        column_->setMinimumWidth(0);
        column_->setMaximumWidth(QWIDGETSIZE_MAX);
        split->setStretchFactor(column_, 1);
    }
}

// Brings the page stack in line with the pane: which pages exist, which one shows, and whether
// rooms or stories fill the panel area. It runs on tab changes, pane changes and a change of the
// background preference.
void HomeShell::showPageHost() {
    DesktopPane &pane = DesktopPane::I();
    // Without the background preference the office is disposed once left.
    const QString office = QStringLiteral("screen:office");
    if (!OfficePreferences::background().value() && pane.page(office) && pane.currentPageKey() != office) {
        pane.removePage(office);
        return;  // the pane's change shows the host again
    }
    // The pages the pane keeps, each in a slot that adopts the pane's page.
    if (hostedPages_ != pane.pageKeys() || pageHost_->kept().isEmpty()) {
        hostedPages_ = pane.pageKeys();
        std::map<QString, RetainedStack::Builder> pages;
        pages.emplace(QStringLiteral("chats"), [this] { return homeBody_; });
        // The key is captured by value because the builder runs later, after this loop variable is
        // gone.
        for (const QString &key : hostedPages_) pages.emplace(key, [key] { return new DesktopPageArea(key); });
        pageHost_->setPages(std::move(pages));
    }
    pageHost_->setDropWhenLeft(OfficePreferences::background().value() ? QSet<QString>{} : QSet<QString>{office});
    // "chats" is the home body's own key, used when no menu page is open.
    const QString current = pane.currentPage() ? pane.currentPageKey() : QStringLiteral("chats");
    pageHost_->setCurrent(current);
    // The home body is not a DesktopPageArea, so the cast gives null for it and there is nothing
    // to adopt.
    if (auto *area = qobject_cast<DesktopPageArea *>(pageHost_->page(current))) area->adopt();
    panes_->setCurrent(selectedTab_ == HomeTab::status ? QStringLiteral("status") : QStringLiteral("rooms"));
    // An empty function tells the rail that stories are not available, as for a user whose allowed
    // tabs lack the status tab.
    rail_->setStories(allowedTabs().contains(HomeTab::status) ? std::function<void()>([this] { openStoriesFromRail(); })
                                                              : std::function<void()>(),
                      selectedTab_ == HomeTab::status);
}

// Does nothing in the wide layout, where the rail does the drawer's work. The missed calls, menu
// and badges are fetched in the background, so the drawer opens at once with what is known.
void HomeShell::openDrawer() {
    if (wide_) return;
    framework::detach(CallHistoryBadge::I().refresh(), QStringLiteral("missed calls"));
    framework::detach(MenuStore::I().load(), QStringLiteral("workspace menu"));
    framework::detach(MenuBadges::I().refresh(), QStringLiteral("menu badges"));
    drawerLayer_->setGeometry(rect());
    drawer_->setFixedHeight(height());
    drawer_->move(0, 0);
    drawerLayer_->show();
    drawerLayer_->raise();
}

void HomeShell::closeDrawer() { drawerLayer_->hide(); }

// isVisible() also requires the shell itself to be shown, so a drawer inside a hidden shell counts
// as closed.
bool HomeShell::drawerOpen() const { return drawerLayer_->isVisible(); }

// The drawer lies on top and is closed first; a hosted page comes next. False means that nothing
// here used the request, and the callers pass the event on.
bool HomeShell::handleBack() {
    if (drawerOpen()) {
        closeDrawer();
        return true;
    }
    return pageHostBack();
}

void HomeShell::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Back && handleBack()) return;
    QWidget::keyPressEvent(event);
}

void HomeShell::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::BackButton && handleBack()) return;
    QWidget::mousePressEvent(event);
}

void HomeShell::openStoriesFromRail() {
    // A menu page would cover the home body, so it is closed before the tab is selected.
    DesktopPane::I().closePage();
    selectTab(HomeTab::status);
}

QString HomeShell::itemLabel(const MenuItemData &item) const { return homeItemLabel(item); }

void HomeShell::showConversations() {
    if (!model_) return;  // the conversation lists build themselves
    const auto &all = ChatController::I().conversations.value();
    const QString q = searchText_.trimmed().toLower();
    QList<HomeConversationRow> rows;
    rows.reserve(all.size());
    visibleIds_.clear();
    for (const Conversation &c : all) {
        HomeConversationRow row = HomeConversationRow::of(c);
        if (!q.isEmpty() && !row.name.toLower().contains(q) && !row.preview.toLower().contains(q)) continue;
        visibleIds_ << row.id;
        rows << std::move(row);
    }
    model_->setItems(std::move(rows));
    count_->setText(zelto::tr("%1 conversas", "%1 件のトーク", "%1 chats").arg(all.size()));
}

// ---- tabs and search

QList<HomeTab> HomeShell::allowedTabs() const {
    // Without a signed-in user the guest flag is false, and the tabs are those of an ordinary
    // user.
    const auto &user = Session::I().user();
    return allowedHomeTabs(user && user->isGuest, storiesEnabledFor());
}

// Makes the strip, the bodies and the panel area agree with selectedTab_. Set that field first and
// then call this, as selectTab and openTarget do.
void HomeShell::showTabs() {
    const QList<HomeTab> allowed = allowedTabs();
    // The selected tab can lose its permission, for example when stories are switched off while
    // the status tab shows; chats then takes its place.
    if (!allowed.contains(selectedTab_)) selectedTab_ = HomeTab::chats;
    strip_->show(allowed, selectedTab_, wide_);
    // The bodies of the allowed tabs; the hidden ones cannot take the focus.
    std::map<QString, RetainedStack::Builder> builders;
    for (HomeTab tab : allowed) {
        QWidget *page = bodyOf_.value(tab);
        builders.emplace(homeTabName(tab), [page] { return page; });
    }
    bodies_->setPages(std::move(builders));
    for (HomeTab tab : kHomeTabs)
        if (QWidget *page = bodyOf_.value(tab)) page->setEnabled(tab == selectedTab_);
    bodies_->setCurrent(homeTabName(selectedTab_));
    // The panel area and the rail's stories mark depend on the selected tab too, and showPageHost
    // updates both.
    if (panes_) showPageHost();
}

void HomeShell::selectTab(HomeTab tab) {
    // The focus is released before the old body gets disabled in showTabs.
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
    selectedTab_ = tab;
    showTabs();
}

void HomeShell::onSearchEdited(HomeTab tab, const QString &text) {
    searchText_ = text;
    // One text behind every tab's field.
    for (auto it = searchFields_.cbegin(); it != searchFields_.cend(); ++it)
        if (it.key() != tab && it.value()->text() != text) it.value()->setText(text);
    showConversations();
}

// The target is worked out from the ids in view of the selected tab and the focused panel. No
// target means no move.
void HomeShell::moveSelection(int step) {
    if (const auto id = moveSelectionTarget(visibleIds_, DesktopPane::I().focused(), step)) openConversation(*id);
}

// Uses isHidden(), which reports an explicit hide, and not isVisible(), which is also false while
// a parent is hidden. A field on a tab page that has not appeared yet is thus still found.
QLineEdit *HomeShell::shownSearchField(HomeTab tab) const {
    QLineEdit *own = searchField(tab);
    if (!own || !own->isHidden()) return own;
    // The tab's filter bar shows the search text in a field of the same name.
    const QWidget *page = bodyOf_.value(tab);
    if (!page) return nullptr;
    for (QLineEdit *field : page->findChildren<QLineEdit *>(own->objectName()))
        if (field != own && !field->isHidden()) return field;
    return nullptr;
}

void HomeShell::focusSearchFromShortcut() {
    // Context and status have no search field, so the shortcut goes to the chats tab from there.
    const HomeTab target =
        selectedTab_ == HomeTab::context || selectedTab_ == HomeTab::status ? HomeTab::chats : selectedTab_;
    QPointer<HomeShell> self(this);
    auto focusVisibleSearch = [self, target] {
        // In the queued case the user may have changed the tab already; the focus is then left
        // alone.
        if (!self || self->selectedTab_ != target) return;
        QLineEdit *field = self->shownSearchField(target);
        if (!field) return;
        field->setFocus(Qt::ShortcutFocusReason);
        // Selects the existing text, so that typing replaces it.
        field->setSelection(0, static_cast<int>(field->text().size()));
    };
    if (target == selectedTab_) {
        focusVisibleSearch();
        return;
    }
    selectTab(target);
    // Queued so that the newly selected page is in place before its field is looked up and
    // focused.
    QMetaObject::invokeMethod(this, focusVisibleSearch, Qt::QueuedConnection);
}

// ---- listeners

void HomeShell::onPanelFocus() { ChatController::I().setFocusedPanel(DesktopPane::I().focused()); }

// Restored panels may name conversations the user no longer has. They are checked once the lists
// can be relied on, and a panel whose conversation is in neither list is dropped.
void HomeShell::prunePanels() {
    DesktopPane &pane = DesktopPane::I();
    const ChatController &engine = ChatController::I();
    if (!pane.hasUnverified()) return;
    // An empty or still loading list says nothing about what exists; pruning against it would
    // close every restored panel.
    if (engine.conversations.value().isEmpty() || engine.workspaceLoading.value()) return;
    // A sync older than this shell may describe a stale list.
    if (Session::I().lastSuccessfulSyncAt() < createdAtMs_) return;
    QSet<qint64> known;
    for (const Conversation &c : engine.conversations.value()) known.insert(c.id);
    // Context conversations live in a list of their own. Left out, their panels would be taken for
    // unknown ones.
    for (const Conversation &c : engine.contextConversations.value()) known.insert(c.id);
    pane.prune([&known](qint64 id) { return known.contains(id); });
}

void HomeShell::onMenuChanged() {
    const auto &menu = MenuStore::I().menu().value();
    // No menu has arrived yet, which is no reason to remove pages.
    if (!menu) return;
    const QSet<QString> targets = menuTargets(*menu);
    DesktopPane &pane = DesktopPane::I();
    // Loops over its own list of keys, since removePage changes the pane's.
    for (const QString &key : QStringList(pane.pageKeys()))
        if (!targets.contains(key)) pane.removePage(key);
    if (targets.contains(QStringLiteral("tab:1"))) framework::detach(WorkApi::prewarmTasks(), QStringLiteral("tasks prewarm"));
    // The loop may have taken away the page that was showing; closing it leads back to the home
    // body.
    if (pane.currentPage() && !pane.page(pane.currentPageKey())) pane.closePage();
    showRail();
}

void HomeShell::onStoriesChanged() {
    const bool enabled = storiesEnabledFor();
    // The value can be announced without a change for this user, and rebuilding the tabs would
    // then be wasted.
    if (enabled == storiesEnabled_) return;
    storiesEnabled_ = enabled;
    showTabs();
}

void HomeShell::showRail() { rail_->rebuild(); }

// ---- routing

void HomeShell::openConversation(qint64 id) {
    ChatController &engine = ChatController::I();
    // The conversation opened before leaves the on-screen set, so that it is not treated as shown
    // once the new one takes over.
    if (engine.openConversationId) engine.onScreen.remove(*engine.openConversationId);
    engine.openConversationId = id;
    engine.onScreen.insert(id);
    const auto c = engine.conversation(id);
    // An id the engine does not know yet is shown as its number.
    open_->setText(c ? c->displayName() : QString::number(id));
    open_->setProperty("conversationId", id);
    selectConversationRow(list_, id);  // conversation lists
    // The room (or the panel) opens the conversation in the engine when it shows.
    Routes::openConversation(this, id);
}

void HomeShell::showPage(const QString &key) {
    // Pages pushed over the shell would hide the one opened here, so they are popped first.
    // Without a navigator this step is skipped.
    if (auto *nav = rootNavigator()) nav->popToFirst();
    DesktopPane &pane = DesktopPane::I();
    if (pane.page(key)) {
        // The pane holds this page already, so it is brought back with its state; the null view
        // says that there is nothing new to add.
        pane.openPage(key, nullptr);
        return;
    }
    QWidget *view = nullptr;
    // Calls and purchases are matched by key, and any other key ends in the agents screen. A new
    // kind of page needs its own branch ahead of that.
    if (key == QLatin1String("screen:calls"))
        view = new CallSectionTheme(new CallsScreen);
    else if (key == QLatin1String("screen:my_purchases"))
        view = new MyPurchasesScreen;
    else
        view = new CallSectionTheme(new AgentsScreen);
    pane.openPage(key, view);
}

// resolveTarget makes the decision and this switch carries it out, so rail and drawer items behave
// alike.
void HomeShell::openTarget(const MenuItemData &item) {
    const TargetStep step = resolveTarget(item);
    // Done before the step itself, because an open page would cover a tab selected below.
    if (step.closePageFirst) DesktopPane::I().closePage();
    switch (step.kind) {
    case TargetStep::nothing: break;
    case TargetStep::page: showPage(step.text); break;
    case TargetStep::selectTab:
        selectedTab_ = step.tab;
        showTabs();
        if (step.refreshWorkspace) framework::detach(ChatController::I().refreshWorkspace(), QStringLiteral("workspace"));
        break;
    case TargetStep::tasks: Routes::openTasks(); break;
    case TargetStep::calendar: Routes::openCalendar(); break;
    case TargetStep::settings: Routes::openSettings(); break;
    case TargetStep::web: framework::detach(Nav::openExternal(step.text), QStringLiteral("menu link")); break;
    case TargetStep::partners: Routes::openPartners(this); break;
    case TargetStep::myCard: Routes::openMyCard(); break;
    case TargetStep::profile: Routes::openProfile(); break;
    case TargetStep::workspace: Routes::openWorkspace(); break;
    case TargetStep::memory: Routes::openMemory(); break;
    case TargetStep::contacts: Routes::openContacts(this); break;
    case TargetStep::report: framework::detach(Routes::openReport(this, step.number), QStringLiteral("report")); break;
    case TargetStep::zizizaCase:
        framework::detach(Routes::openZizizaCase(this, step.number), QStringLiteral("case"));
        break;
    case TargetStep::module: Routes::openModule(step.text, step.label); break;
    }
}

void HomeShell::popShellNavigator() {
    if (auto *nav = framework::Navigator::of(this)) nav->popToFirst();
}

void HomeShell::onPushRoute() {
    auto &pending = PushService::I().pendingRoute();
    // Clearing the value below can notify this same listener again; that call finds nothing and
    // ends here.
    if (!pending.value()) return;
    // Copied out first, as the reset would destroy a value that is merely referred to.
    const Json route = *pending.value();
    pending.set(std::nullopt);  // consumed exactly once
    const PushRouteStep step = resolvePushRoute(route);
    switch (step.kind) {
    case PushRouteStep::nothing: break;
    case PushRouteStep::call: Routes::onPushCall(route); break;
    case PushRouteStep::conversation:
        // Returns to the shell first, so the conversation does not open beneath or on top of
        // unrelated pages.
        popShellNavigator();
        openConversation(step.id);
        break;
    case PushRouteStep::stories: framework::detach(openStoriesOfUser(this, step.id), QStringLiteral("story push")); break;
    case PushRouteStep::web: framework::detach(Nav::openExternal(step.url), QStringLiteral("push link")); break;
    }
}

void HomeShell::onDeepLink() {
    auto &link = DeepLinks::I().link();
    if (!link.value()) return;
    // A copy for the same reason as the push route: the link is reset before it is handled.
    const QUrl url = *link.value();
    link.set(std::nullopt);  // consumed exactly once
    framework::detach(handleDeepLink(QPointer<HomeShell>(this), url), QStringLiteral("deep link"));
}

// Both parameters are taken by value because the coroutine can outlive the call that started it.
// The shell is held weakly and tested before use after each wait.
QCoro::Task<void> HomeShell::handleDeepLink(QPointer<HomeShell> self, QUrl link) {
    const DeepLinkStep step = resolveDeepLink(link);
    switch (step.kind) {
    case DeepLinkStep::nothing: break;
    case DeepLinkStep::addByCode:
        if (self) framework::detach(Routes::openAddByCode(self, step.code), QStringLiteral("add by code"));
        break;
    case DeepLinkStep::officePeer: co_await openOfficePeer(self, step.id); break;
    case DeepLinkStep::chat: co_await openChatLink(self, step.id); break;
    }
}

QCoro::Task<void> HomeShell::openOfficePeer(QPointer<HomeShell> self, qint64 peer) {
    // Any web page can send this link: without a conversation with that
    // person the user is asked first.
    if (!knowsDirectWith(peer)) {
        auto ask = confirmOpenDirect(QPointer<QWidget>(self.data()), peer);
        const bool yes = co_await std::move(ask);
        // A refusal and a shell destroyed while the question was open end the same way: no
        // conversation is created.
        if (!yes || !self) co_return;
    }
    co_await openDirectId(self, peer);
}

QCoro::Task<void> HomeShell::openChatLink(QPointer<HomeShell> self, qint64 id) {
    ChatController &engine = ChatController::I();
    // An unknown id may just be newer than the local list, so the workspace is refreshed once
    // before giving up.
    if (!engine.conversation(id)) {
        auto refresh = engine.refreshWorkspace();
        co_await std::move(refresh);
    }
    if (!self) co_return;
    const auto c = engine.conversation(id);
    // Still unknown after the refresh, or known without the user taking part: the link is dropped
    // without a message.
    if (!c || !c->isParticipant) co_return;
    self->popShellNavigator();
    self->openConversation(id);
}

QCoro::Task<void> HomeShell::openDirectId(QPointer<HomeShell> self, qint64 userId) {
    auto open = ChatController::I().openDirectWith(userId);
    const std::optional<qint64> id = co_await std::move(open);
    // No id means that the conversation could not be opened, and nothing changes on screen.
    if (id && self) self->openConversation(*id);
}

QCoro::Task<void> HomeShell::conversationMenu(QPointer<HomeShell> self, qint64 id) {
    ChatController &engine = ChatController::I();
    const std::optional<Conversation> found = engine.conversation(id);
    if (!self || !found) co_return;
    // Keeps a copy, because the menu waits for the user and the engine's list may change
    // meanwhile.
    const Conversation c = *found;
    const DesktopPane &pane = DesktopPane::I();
    ConversationMenuState state;
    state.wide = pane.wide();
    state.panels = pane.panels();
    state.pinned = engine.pinnedIds.value();
    state.muted = engine.isMuted(id);
    state.canDeleteConversations = engine.canDeleteConversations;
    const std::vector<SheetAction> entries = conversationMenuEntries(c, state);
    const QString subtitle = c.context ? c.context->code() : conversationPreview(c);
    const std::optional<QString> chosen =
        co_await showItemMenu(self, QList<SheetAction>(entries.begin(), entries.end()), subtitle, c.displayName());
    if (!chosen) co_return;
    const QString &what = *chosen;
    // Actions that need a window test the shell again, since it may have closed while the menu was
    // open. Those that concern the engine alone go ahead without it.
    if (what == u"open") {
        if (self) self->openConversation(id);
    } else if (what == u"open_beside") {
        if (self) Routes::openConversationBeside(self, id);
    } else if (what == u"open_link") {
        framework::detach(Nav::openExternal(c.context->entityUrl()));
    } else if (what == u"pin") {
        engine.togglePinnedConversation(id);
        if (self) self->showConversations();
    } else if (what == u"mute" || what == u"unmute") {
        // The comparison supplies the flag: "mute" passes true and "unmute" false.
        co_await engine.setMuted(id, what == u"mute");
    } else if (what == u"site_assign" || what == u"site_resolve" || what == u"site_archive") {
        const QString action = what == u"site_assign"    ? QStringLiteral("assign_conversation")
                               : what == u"site_resolve" ? QStringLiteral("resolve_conversation")
                                                         : QStringLiteral("archive_conversation");
        co_await engine.siteAction(id, action);
    } else if (what == u"archive_for_me") {
        co_await engine.archiveForMe(id);
    } else if (what == u"leave") {
        if (self) co_await confirmAndLeaveExternal(self, c);
    } else if (what == u"delete") {
        if (self) co_await confirmAndDeleteConversation(self, c);
    }
}

QCoro::Task<bool> HomeShell::confirmOpenDirect(QPointer<QWidget> context, qint64 userId) {
    const auto user = ChatController::I().knownUser(userId);
    const QString name = user ? user->name.trimmed() : QString();
    // For user 42 without a known name the question names "user 42"; a name made of blanks is
    // trimmed to nothing and handled the same way.
    const QString question =
        name.isEmpty() ? zelto::tr("Abrir uma conversa com o usuário %1?", "ユーザー %1 との会話を開きますか？",
                                   "Open a conversation with user %1?")
                             .arg(userId)
                       : zelto::tr("Abrir uma conversa com %1?", "%1 さんとの会話を開きますか？", "Open a conversation with %1?")
                             .arg(name);
    auto ask = confirmDialog(context.data(), question, zelto::tr("Abrir", "開く", "Open"));
    co_return co_await std::move(ask);
}

qint64 HomeShell::assistantId() const {
    return assistantIdFrom(ChatController::I().assistantAgent.value(), MenuStore::I().menu().value());
}

void HomeShell::openAssistant() {
    // An id of 0 or less means there is no assistant, the same limit at which the header hides its
    // button.
    if (const qint64 id = assistantId(); id > 0)
        framework::detach(openDirectId(QPointer<HomeShell>(this), id), QStringLiteral("assistant"));
}

} // namespace zelto
