#pragma once
// The home shell's chats, website and groups lists. Each list is computed
// from the engine's shared values (nothing here owns data): which
// conversations a tab shows and in which order, how the one search text and
// the website status filter narrow them, and what each row is told. The
// views rebuild once per event-loop turn however many of their sources
// changed, and at once when the search text changes.
//
// Children for widget tests, per tab body "home-list-<tab>": the list
// "home-conversations" (chats), "site-conversations", "groups-conversations"
// (QListView over ConversationListModel), "home-count" (chats), the buttons
// "chat-contacts" (chats) and "groups-new" (groups), the website tab's own
// filter bar "site-filters-*" (CompactFilterBar with the status group), "home-list-queue" (the waiting
// visitors' box), "home-list-skeleton", "home-list-empty" (EmptyState).

#include "zelto/core/chat_types.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/widgets/coalesced_call.h"
#include "zelto/screens/home/home_targets.h"
#include "zelto/widgets/conversation_tile.h"

#include "framework/clock.h"
#include "framework/keyed_list_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QListView>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class HomeShell;
class EmptyState;
class CompactFilterBar;
class TopPullRefresh;

// ---- what the lists compute

// What the lists read of each conversation, worked out once per version of
// its record (and again after a language change): the tab it lists under,
// the lower-cased search texts, the website bucket and the parts of its row
// that do not depend on the desktop panels. Filtering and building rows then
// allocate nothing for conversations that did not change.
struct RowKeys {
    // What the entry was made from.
    JsonPtr raw;
    QString type;
    QString name;
    QString preview;
    QString siteStatus;
    std::optional<qint64> assignedUserId;
    QString assignedUserName;
    qint64 otherId = 0;
    QString otherName;
    bool otherBot = false;
    // What it gives.
    QString tab;            // Conversation::listTab()
    bool self = false;
    QString foldedName;     // lower-cased display name
    QString foldedPreview;  // lower-cased preview line
    QString bucket;         // website status bucket
    qint64 storyUserId = 0; // the person whose stories may ring the avatar, else 0
    ConversationTileData tile;  // name, chip, preview and avatar; website status and assignee
};

class RowKeyCache {
public:
    const RowKeys &of(const Conversation &c);
    const QString &lowerPreview(const Conversation &c) { return of(c).foldedPreview; }
    void clear() { entries_.clear(); }
    // Forgets conversations no longer listed once the cache holds far more than `listed`.
    void trim(qsizetype listed);

private:
    QHash<qint64, RowKeys> entries_;
    QString lang_;
};

// `query` is already trimmed and lower-cased; empty keeps everything.
bool conversationMatches(const Conversation &c, const QString &query, RowKeyCache &keys);

// The chats tab: direct chats and groups; the self memo first, then pinned,
// then the newest last message. The rows point into `all`.
QList<const Conversation *> chatsTabRowRefs(const QList<Conversation> &all, const QSet<qint64> &pinned,
                                            const QString &query, RowKeyCache &keys);
QList<Conversation> chatsTabRows(const QList<Conversation> &all, const QSet<qint64> &pinned, const QString &query,
                                 RowKeyCache &keys);

struct SiteTabRows {
    QList<Conversation> rows;             // in the engine's order
    QList<ExternalQueueItem> waiting;     // the waiting visitors still shown
    SiteBucketCounts counts;              // over the tab's conversations and all waiting visitors
    QString filter;                       // the effective status filter
};
// The website tab: its conversations and waiting visitors narrowed by the
// remembered status filter ("site") and the query (which hides the queue).
SiteTabRows siteTabRows(const QList<Conversation> &all, const std::optional<ExternalQueue> &queue,
                        const QString &query, RowKeyCache &keys);

// The groups tab: the group entries matching the query, each as the engine's
// conversation when it has one, then the other group conversations matching.
QList<Conversation> groupsTabRows(const QList<GroupItem> &groups, const QList<Conversation> &all, const QString &query);

// The fixed row height of the chats (64) and website (84) lists at text scale `scale`.
int conversationRowHeight(bool website, double scale);

// Where the desktop panels stand, as the row marks read it.
struct RowMarks {
    bool wide = false;
    std::optional<qint64> focused;
    QList<qint64> panels;
    QMap<qint64, int> attention;
    bool selected(qint64 id) const { return wide && focused == id; }
    bool open(qint64 id) const { return wide && panels.contains(id) && focused != id; }
    int attentionOf(qint64 id) const { return wide ? attention.value(id, 0) : 0; }
};

// A direct conversation with a person (not a bot) who has stories.
bool showsStoryRing(const Conversation &c);

// The typing line for the current activities, empty when nobody types.
QString typingLine(const QList<Activity> &activity);

// What a row shows.
ConversationTileData tileFor(const Conversation &c, const RowMarks &marks, bool pinned, bool muted,
                             const QList<Activity> &activity, bool website);
// The same from the conversation's cached keys.
ConversationTileData tileFor(const Conversation &c, const RowKeys &keys, const RowMarks &marks, bool pinned,
                             bool muted, const QList<Activity> &activity, bool website);

// Opens a tapped row: with Ctrl on the wide layout beside the open panels,
// else as the shell's open conversation.
void tapConversation(HomeShell *shell, qint64 id, Qt::KeyboardModifiers modifiers);

// Makes the row of conversation `id` the current row of a list of tiles (when listed).
void selectConversationRow(QListView *list, qint64 id);

// ---- dragging a row onto the desktop panels: PanelDragData (desktop_pane.h)


// ---- the views

class ConversationListModel : public framework::KeyedListModel<ConversationTileData, qint64> {
public:
    explicit ConversationListModel(QObject *parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QVariant rowData(const ConversationTileData &row, int role) const override;
};

// The list: a tap opens (Ctrl beside), a long press or a secondary click
// shows the conversation menu, and on the wide layout a row can be dragged.
class ConversationListView : public QListView {
    Q_OBJECT
public:
    explicit ConversationListView(QPointer<HomeShell> shell, QWidget *parent = nullptr);
    // The card that follows the pointer while a row is dragged.
    static QPixmap dragCard(const ConversationTileData &tile, TileImages *images = nullptr);
    // Where the rows' and the drag card's photos come from.
    void setImages(TileImages *images) { images_ = images; }
    qint64 draggingId() const { return dragging_; }
    // The person whose story ring a row's avatar shows (0 for none), by conversation id.
    std::function<qint64(qint64 conversationId)> storyUserOf;
    // Whether `at` (viewport coordinates) falls on the avatar of the row in `rowRect`.
    static bool onAvatar(const QRect &rowRect, QPoint at) { return at.x() - rowRect.left() < kAvatarHitWidth; }
    static constexpr int kAvatarHitWidth = 64;
    // The press became something else (a pull from the top): no tap, no long press.
    void forgetPress();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions actions) override;
    // Rows of one height: a changed row repaints alone, without a new layout of the list.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = {}) override;

private:
    QPointer<HomeShell> shell_;
    qint64 pressed_ = 0;
    bool longPressed_ = false;
    qint64 dragging_ = 0;
    framework::Timer longPress_;
    QPointer<TileImages> images_;
};

// The body of the chats, website or groups tab.
class ConversationListBody : public QWidget {
    Q_OBJECT
public:
    using VisibleIds = std::function<void(QList<qint64>)>;
    // `search` is the shell's field of this tab (its text is the query);
    // `visibleIds` receives the shown ids after every build.
    ConversationListBody(QPointer<HomeShell> shell, HomeTab tab, QLineEdit *search, VisibleIds visibleIds,
                         QWidget *parent = nullptr);

    HomeTab tab() const { return tab_; }
    ConversationListView *list() const { return list_; }
    ConversationListModel *model() const { return model_; }
    // The ids shown by the last build, in order.
    const QList<qint64> &shownIds() const { return shown_; }
    // Builds now (what a coalesced rebuild runs).
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void listen();
    QString query() const;

    QPointer<HomeShell> shell_;
    HomeTab tab_;
    QPointer<QLineEdit> search_;
    VisibleIds visibleIds_;
    CoalescedCall rebuildSoon_{this, [this] {
        if (dirty_) rebuild();
    }};
    bool dirty_ = true;
    bool revealFocused_ = false;  // bring the focused conversation into view at the next build
    RowKeyCache keys_;
    QList<qint64> shown_;

    QLabel *count_ = nullptr;
    CompactFilterBar *siteBar_ = nullptr;
    QWidget *queueBox_ = nullptr;
    QVBoxLayout *queueLayout_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *skeleton_ = nullptr;
    EmptyState *empty_ = nullptr;
    QWidget *emptyHolder_ = nullptr;
    ConversationListView *list_ = nullptr;
    ConversationListModel *model_ = nullptr;
    ConversationTile *delegate_ = nullptr;
    TileImages *images_ = nullptr;
    // What the queue section was built from: the items' maps and the language of its texts.
    QList<Json> waitingShown_;
    QString waitingLang_;
    TopPullRefresh *pull_ = nullptr;
};

// Refreshing a list by going on past its top, as a desktop user does it:
// the wheel or the touchpad scrolling up while the list already stands at its
// first row (kWheelDistance in one gesture; a pause of kGesturePause, a scroll
// down or the end of a touchpad gesture starts over), or the mouse pressed at
// the top and dragged down by kDragDistance, mostly straight down, then
// released. Once per gesture the refresh runs; a round mark at the top grows
// with the pull. It watches a list's viewport and the view shown instead of
// the list (the empty text), which has nothing to scroll.
class TopPullRefresh : public QObject {
public:
    static constexpr int kWheelDistance = 240;  // wheel units, 120 a notch
    static constexpr int kDragDistance = 72;    // pixels
    static constexpr framework::Duration kGesturePause{350};

    using Refresh = std::function<QCoro::Task<void>()>;
    // While the refresh that a pull started runs, the mark stays and further pulls do nothing.
    TopPullRefresh(QWidget *indicatorHost, Refresh refresh, QObject *parent = nullptr);
    // Watches `target`; `scrolled` (may be null) says whether it stands at its top.
    // `claimed` runs when a mouse drag becomes a pull (the list forgets its press).
    void watch(QWidget *target, QAbstractScrollArea *scrolled, std::function<void()> claimed = {});
    // How far the current gesture has gone, 0 to 1.
    double progress() const { return progress_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Target {
        QPointer<QAbstractScrollArea> scrolled;
        std::function<void()> claimed;
    };
    bool atTop(const Target &t) const;
    void setProgress(double p);
    void fire();
    static QCoro::Task<void> run(QPointer<TopPullRefresh> self, QCoro::Task<void> refresh);

    Refresh refresh_;
    bool busy_ = false;
    QHash<QObject *, Target> targets_;
    QWidget *mark_ = nullptr;
    // wheel gesture
    int wheel_ = 0;
    bool wheelFired_ = false;
    framework::TimePoint lastWheel_{};
    // mouse drag
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
    double progress_ = 0;
};

// The loading placeholder: five grey rows.
class SkeletonList : public QWidget {
public:
    explicit SkeletonList(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The body of a home tab built in this file (chats, website, groups, context),
// or null for the others.
QWidget *homeListBody(HomeShell *shell, HomeTab tab, QLineEdit *search, ConversationListBody::VisibleIds visibleIds,
                      QWidget *parent);

} // namespace zelto
