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
// "chat-contacts" (chats) and "groups-new" (groups), the status chips
// "site-status" (FilterChips, website), "home-list-queue" (the waiting
// visitors' box), "home-list-skeleton", "home-list-empty" (EmptyState).

#include "zelto/core/chat_types.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/screens/home/home_targets.h"
#include "zelto/widgets/conversation_tile.h"

#include "framework/clock.h"
#include "framework/keyed_list_model.h"

#include <QHash>
#include <QListView>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class HomeShell;
class EmptyState;
class FilterChips;

// ---- what the lists compute

// The lower-cased preview line of each conversation, kept per (id, preview text).
class PreviewCache {
public:
    const QString &lowerPreview(const Conversation &c);
    void clear() { entries_.clear(); }

private:
    struct Entry {
        QString source;
        QString lower;
    };
    QHash<qint64, Entry> entries_;
};

// `query` is already trimmed and lower-cased; empty keeps everything.
bool conversationMatches(const Conversation &c, const QString &query, PreviewCache &previews);

// The chats tab: direct chats and groups; the self memo first, then pinned,
// then the newest last message.
QList<Conversation> chatsTabRows(const QList<Conversation> &all, const QSet<qint64> &pinned, const QString &query,
                                 PreviewCache &previews);

struct SiteTabRows {
    QList<Conversation> rows;             // in the engine's order
    QList<ExternalQueueItem> waiting;     // the waiting visitors still shown
    SiteBucketCounts counts;              // over the tab's conversations and all waiting visitors
    QString filter;                       // the effective status filter
};
// The website tab: its conversations and waiting visitors narrowed by the
// remembered status filter ("site") and the query (which hides the queue).
SiteTabRows siteTabRows(const QList<Conversation> &all, const std::optional<ExternalQueue> &queue,
                        const QString &query, PreviewCache &previews);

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

// Opens a tapped row: with Ctrl on the wide layout beside the open panels,
// else as the shell's open conversation.
void tapConversation(HomeShell *shell, qint64 id, Qt::KeyboardModifiers modifiers);

// Makes the row of conversation `id` the current row of a list of tiles (when listed).
void selectConversationRow(QListView *list, qint64 id);

// ---- dragging a row onto the desktop panels

struct PanelDragData {
    static inline const QString kMimeType = QStringLiteral("application/x-zelto-panel-conversation");
    qint64 conversationId = 0;
    QMimeData *toMime() const;
    static std::optional<PanelDragData> fromMime(const QMimeData *mime);
};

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
    static QPixmap dragCard(const ConversationTileData &tile);
    qint64 draggingId() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    QPointer<HomeShell> shell_;
    qint64 pressed_ = 0;
    bool longPressed_ = false;
    qint64 dragging_ = 0;
    framework::Timer longPress_;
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
    bool scheduled_ = false;
    bool dirty_ = true;
    PreviewCache previews_;
    QList<qint64> shown_;

    QLabel *count_ = nullptr;
    FilterChips *status_ = nullptr;
    QWidget *queueBox_ = nullptr;
    QVBoxLayout *queueLayout_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *skeleton_ = nullptr;
    EmptyState *empty_ = nullptr;
    QWidget *emptyHolder_ = nullptr;
    ConversationListView *list_ = nullptr;
    ConversationListModel *model_ = nullptr;
    ConversationTileDelegate *delegate_ = nullptr;
    QList<qint64> waitingShown_;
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
