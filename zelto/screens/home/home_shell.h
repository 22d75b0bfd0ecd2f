#pragma once
// The signed-in home: the tabs the user may see with one search text for
// all of them, the conversation list, the workspace menu, and the routing of
// menu targets, deep links and push routes. It plugs the desktop shortcuts
// in through the desktop pane, restores the account's panels and prunes them
// once a sync newer than the shell has filled the list, drops pages whose
// targets left the menu, and keeps the missed-call count running.
//
// Children for widget tests: "home-user-name" (ElidedLabel, in the header),
// "home-conversations" (QListView over HomeConversationModel: one row per
// conversation, its Qt::UserRole the id, the display text the name),
// "home-count" (QLabel), "home-open-conversation" (QLabel), "home-sign-out"
// (QPushButton, in the drawer), "home-column" (the list's column),
// "home-bodies" (the RetainedStack of the tab bodies, keyed by tab name),
// "tab-<name>" (QPushButton per tab), "<name>-filters-search" (QLineEdit per
// tab with a filter bar), "home-body-<name>" (a tab's body), "home-rail"
// (DesktopRail, wide) with "rail-<item key>" items, "home-menu" (the drawer
// button, narrow), "app-drawer" inside "home-drawer-layer", "rail-pages" (the
// RetainedStack of the home body and the menu's pages), "pane-divider",
// "home-panes" ("rooms" or "status"), "desktop-pane".
//
// Whenever it lays out, the home reports the desktop layout to the desktop
// pane (from 820 px wide) and the engine's panelLayout, also while a screen
// is pushed over it; when it goes away, and only if it is still the
// registered home, it clears hooks and pane. The conversation on screen stays
// there when the layout changes: a room pushed over the narrow column moves
// into the panels when the window widens, and the focused panel's room is
// pushed when it narrows.

#include "zelto/screens/home/home_targets.h"

#include "framework/keyed_list_model.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace zelto {

class AppDrawer;
class DesktopPaneView;
class DesktopRail;
class HomeBanners;
class HomeHeader;
class HomeTabStrip;
class PaneDivider;
class RetainedStack;
class StatusListPane;

struct Conversation;

// What one row of the home list shows.
struct HomeConversationRow {
    qint64 id = 0;
    QString name;
    QString preview;
    qint64 unread = 0;
    bool operator==(const HomeConversationRow &) const = default;

    static HomeConversationRow of(const Conversation &c);
    enum Role { IdRole = Qt::UserRole, PreviewRole, UnreadRole };
};

// The engine's conversations as rows, fed with whole lists (a replaced list
// becomes row moves, inserts and changes: the view keeps its place).
class HomeConversationModel : public framework::KeyedListModel<HomeConversationRow, qint64> {
public:
    explicit HomeConversationModel(QObject *parent = nullptr);

protected:
    QVariant rowData(const HomeConversationRow &row, int role) const override;
};

// Paints a row: the name, the preview under it, the unread count on the right.
class HomeConversationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class HomeShell : public QWidget {
    Q_OBJECT
public:
    // From this width on the shell is in its wide (desktop) layout.
    static constexpr int kWideWidth = 820;

    // `identityKey` names this home: a new user or language makes a new one.
    explicit HomeShell(QString identityKey, QWidget *parent = nullptr);
    ~HomeShell() override;

    const QString &identityKey() const { return identityKey_; }

    // ---- tabs and search
    QList<HomeTab> allowedTabs() const;
    HomeTab selectedTab() const { return selectedTab_; }
    // Takes the keyboard focus away first (a search field loses it), then shows the tab.
    void selectTab(HomeTab tab);
    // The one search text of all tabs.
    const QString &searchText() const { return searchText_; }
    // The search field ("focus node") of a tab.
    QLineEdit *searchField(HomeTab tab) const { return searchFields_.value(tab); }
    // The search field the tab shows: its own filter bar's where it has one.
    QLineEdit *shownSearchField(HomeTab tab) const;
    // The ids the chats list shows, in display order.
    const QList<qint64> &visibleIds() const { return visibleIds_; }

    // ---- what the desktop shortcuts reach through the desktop pane
    void moveSelection(int step);
    void focusSearchFromShortcut();

    // ---- routing
    // Marks the conversation with this id as the open one and opens it
    // through the routes (its room, or a desktop panel when wide).
    void openConversation(qint64 id);
    // The workspace menu entry's target, by the rows of the target table.
    void openTarget(const MenuItemData &item);
    // Consumes the pending deep link / push route, if any (exactly once).
    void onDeepLink();
    void onPushRoute();
    // The assistant's user id, or 0; opens the direct conversation with it.
    qint64 assistantId() const;
    void openAssistant();
    // Opens (or creates) the direct conversation with a user; a failure shows
    // the engine's toast and opens nothing.
    static QCoro::Task<void> openDirectId(QPointer<HomeShell> self, qint64 userId);

    // Asks before a link opens a direct conversation with someone the user has
    // no conversation with, naming the person when the directory knows them.
    // True on yes. The one place the question is asked.
    static QCoro::Task<bool> confirmOpenDirect(QPointer<QWidget> context, qint64 userId);

    // The context menu of a conversation row (a right click or a long press):
    // shows the entries that apply and runs the chosen one. Leaving and
    // deleting ask first, and only while the shell still exists.
    static QCoro::Task<void> conversationMenu(QPointer<HomeShell> self, qint64 id);

    // ---- layout
    // Whether the wide layout is on (from kWideWidth).
    bool wide() const { return wide_; }
    // The narrow layout's drawer: opens it (loading the menu and refreshing
    // the counters) or closes it.
    void openDrawer();
    void closeDrawer();
    bool drawerOpen() const;
    // A system back request: handled here (true) while a page is shown.
    bool handleBack();
    // The rail's stories tile: back to the home body, on the status tab.
    void openStoriesFromRail();
    // The label of a menu entry, as the rail and the drawer show it.
    QString itemLabel(const MenuItemData &item) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The navigator's size while a screen covers the shell: the layout still follows the window.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void installPaneHooks();
    void reportLayout(int available);
    void watchNavigator();
    void keepRoomInSight();
    void showPane();
    void showConversations();
    void showTabs();
    void showRail();
    void showPageHost();
    void applyListWidth();
    void onSearchEdited(HomeTab tab, const QString &text);
    void onPanelFocus();
    void prunePanels();
    void onMenuChanged();
    void onStoriesChanged();
    void showPage(const QString &key);
    static QCoro::Task<void> handleDeepLink(QPointer<HomeShell> self, QUrl link);
    static QCoro::Task<void> openOfficePeer(QPointer<HomeShell> self, qint64 peer);
    static QCoro::Task<void> openChatLink(QPointer<HomeShell> self, qint64 conversationId);
    void popShellNavigator();

    QString identityKey_;
    HomeTab selectedTab_ = HomeTab::chats;
    QString searchText_;
    QHash<HomeTab, QLineEdit *> searchFields_;
    QList<qint64> visibleIds_;
    bool storiesEnabled_ = false;
    qint64 createdAtMs_ = 0;

    bool wide_ = false;
    QLabel *count_ = nullptr;
    QLabel *open_ = nullptr;
    QListView *list_ = nullptr;
    HomeConversationModel *model_ = nullptr;
    QWidget *column_ = nullptr;
    DesktopRail *rail_ = nullptr;
    QWidget *railDivider_ = nullptr;
    HomeHeader *header_ = nullptr;
    HomeTabStrip *strip_ = nullptr;
    StatusListPane *statusList_ = nullptr;
    HomeBanners *banners_ = nullptr;
    QWidget *drawerLayer_ = nullptr;
    AppDrawer *drawer_ = nullptr;
    RetainedStack *pageHost_ = nullptr;
    QWidget *homeBody_ = nullptr;
    PaneDivider *divider_ = nullptr;
    RetainedStack *panes_ = nullptr;
    QStringList hostedPages_;
    RetainedStack *bodies_ = nullptr;
    QHash<HomeTab, QWidget *> bodyOf_;
    DesktopPaneView *pane_ = nullptr;
    // The navigator the shell is a page of (held as a widget: it may be half
    // destroyed when its last events arrive).
    QPointer<QWidget> navigator_;
    framework::Subscription conversationsSub_;
};

} // namespace zelto
